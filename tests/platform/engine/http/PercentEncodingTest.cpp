/*
 * Checks percent-encoding in both directions and the process-wide reachability override. Encoding
 * works byte by byte, so a two-byte UTF-8 letter becomes two escapes, and decoding reports a
 * broken escape as nullopt instead of partial text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/engine/http/NetworkReachability.h"
#include "platform/engine/http/PercentEncoding.h"

TEST(PercentEncoding, KeepsOnlyUnreservedCharactersAndDecodesBack) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // The binary case passes its length of 2 because a plain literal would end at the leading NUL
    // and test an empty string.
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"/?#[]@!$&'()*+,;=%", "%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%25"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {std::string("\0\xFF", 2), "%00%FF"},
        {"../etc", "..%2Fetc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(engine::PercentEncode(c.text), c.encoded);
        EXPECT_EQ(engine::PercentDecode(c.encoded), c.text);
    }
    EXPECT_EQ(engine::PercentDecode("%c3%a9+"), "\xC3\xA9+") << "lower-case hex; '+' is no space";
    for (const char* bad : {"%", "%2", "%G1", "abc%2"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(engine::PercentDecode(bad), std::nullopt);
    }
}

TEST(NetworkReachability, AnOverrideWinsUntilCleared) {
    // The real state depends on the machine, so it is read first and only compared with itself
    // after the override is cleared.
    const auto system = engine::GetNetworkReachability();
    engine::SetNetworkReachabilityOverride(engine::NetworkReachability::NotReachable);
    EXPECT_EQ(engine::GetNetworkReachability(), engine::NetworkReachability::NotReachable);
    engine::SetNetworkReachabilityOverride(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(engine::GetNetworkReachability(), engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    // Clearing also keeps the override from leaking into later tests in the same process.
    engine::SetNetworkReachabilityOverride(std::nullopt);
    EXPECT_EQ(engine::GetNetworkReachability(), system);
}
