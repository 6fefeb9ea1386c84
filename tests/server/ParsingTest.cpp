// The server's parsers of untrusted text, alone: the cases where splitting or decoding could go
// wrong in a way a whole request would hide.
#include <gtest/gtest.h>

#include "server/HttpParsing.h"
#include "server/InputChecks.h"

namespace {

using namespace studio::http;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Names and values are split before decoding, so an encoded character cannot create a new
// parameter.
TEST(Parsing, QueryValuesKeepEverythingAfterTheirFirstEquals) {
    struct Case {
        std::string query;
        Pairs params;
    };
    // Empty pieces between ampersands are dropped, but "=x" stays as a value with an empty name. A
    // plus becomes a space while %2B becomes a real plus, and broken escapes such as %zz or a
    // cut-off %4 stay as written.
    for (const Case& c : std::vector<Case>{
             {"fb_ids=x%0d%0aSet-Cookie:%20a=b", {{"fb_ids", "x\r\nSet-Cookie: a=b"}}},
             {"a=1=2&b", {{"a", "1=2"}, {"b", ""}}},
             {"&&a=&=x&", {{"a", ""}, {"", "x"}}},
             {"k+1=v+1%2B%zz%4", {{"k 1", "v 1+%zz%4"}}},
             {"", {}},
         }) {
        EXPECT_EQ(ParseQuery(c.query), c.params) << c.query;
    }
}

TEST(Parsing, IdListsHoldOnlyIds) {
    using Ids = std::vector<std::string>;
    struct Case {
        std::string text;
        std::optional<Ids> ids;
    };
    // Accepts a comma list or a JSON array of strings, with spaces around the ids ignored. Empty
    // text is an empty list and not an error, whereas one bad item, even an empty one as in "a,",
    // refuses the whole list. An id of 129 characters is too long.
    for (const Case& c : std::vector<Case>{
             {"100001", Ids{"100001"}},
             {" a , b_2 ", Ids{"a", "b_2"}},
             {R"([ "a", "b" ])", Ids{"a", "b"}},
             {"[  ]", Ids{}},
             {"", Ids{}},
             {"a,,b", std::nullopt},
             {"a,", std::nullopt},
             {"a-b", std::nullopt},
             {"x\r\nSet-Cookie: a=b", std::nullopt},
             {R"(["a", 1])", std::nullopt},
             {R"(["a b"])", std::nullopt},
             {"[", std::nullopt},
             {std::string(129, 'a'), std::nullopt},
         }) {
        EXPECT_EQ(ParseIdList(c.text), c.ids) << c.text;
    }
}

TEST(Parsing, AHeadReadsTheSameFedAByteAtATime) {
    // Starts with a blank line, which must be skipped, and ends with five body bytes, which must
    // not be taken as part of the head.
    const std::string bytes = "\r\nPOST /a%2Fb?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nX-Empty:\r\n\r\nhello";
    HeadScanner scanner;
    size_t end = 0;
    // The scanner is shown the buffer from its start each time, one byte longer, as when input
    // gathers in a connection's buffer.
    for (size_t i = 1; i <= bytes.size() && end == 0; ++i) {
        if (scanner.Scan(std::string_view(bytes).substr(0, i)) == HeadScanner::Result::Complete) end = scanner.End();
    }
    ASSERT_EQ(end, bytes.size() - 5);
    RequestHead head;
    auto result = ParseRequestHead(bytes, head);
    ASSERT_EQ(result.kind, HeadResult::Kind::Complete);
    EXPECT_EQ(result.consumed, end);
    EXPECT_EQ(head.method, "POST");
    EXPECT_EQ(head.path, "/a/b");
    EXPECT_EQ(head.query, "x=1");
    EXPECT_EQ(head.headers.size(), 3u);
    // Header names match whatever their case, and a header without a value is kept as an empty
    // string.
    EXPECT_EQ(head.Values("content-length"), std::vector<std::string_view>{"5"});
    EXPECT_EQ(head.Values("X-Empty"), std::vector<std::string_view>{""});
    auto framing = ReadFraming(head);
    EXPECT_EQ(framing.status, 0);
    EXPECT_EQ(framing.framing.length, 5u);

    RequestHead partial;
    // Without the closing blank line the head is unfinished, not malformed.
    EXPECT_EQ(ParseRequestHead("GET / HTTP/1.1\r\nHost: h\r\n", partial).kind, HeadResult::Kind::NeedMore);
}

TEST(Parsing, ChunksDecodeTheSameWhateverTheirSplitAndStopAtTheEnd) {
    // Holds a chunk extension and a trailer, neither of which may reach the data, then bytes that
    // belong to whatever follows.
    const std::string body = "3;ext=1\r\nabc\r\n1\r\nd\r\n0\r\nTrailer: x\r\n\r\nNEXT";
    for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, body.size()}) {
        ChunkedDecoder decoder;
        std::string data;
        auto status = ChunkedDecoder::Status::More;
        size_t consumed = 0;
        // Moves on by what the decoder used, not by the piece size. On the last piece it must stop
        // at the end of the body, so that "NEXT" is left over.
        while (status == ChunkedDecoder::Status::More && consumed < body.size()) {
            size_t used = 0;
            status = decoder.Feed(std::string_view(body).substr(consumed, piece), used, [&](std::string_view d) {
                data += d;
                return true;
            });
            consumed += used;
        }
        EXPECT_EQ(status, ChunkedDecoder::Status::Done) << piece;
        EXPECT_EQ(data, "abcd") << piece;
        EXPECT_EQ(body.substr(consumed), "NEXT") << piece;
    }
    // In turn: a size that is not hexadecimal, data not followed by a line end, a size of 17 hex
    // digits that overflows 64 bits, a space inside the size line, and a sign.
    for (const std::string bad : {"g\r\n", "3\r\nabcX", "11111111111111111\r\n", "3 x\r\nabc\r\n", "-1\r\n"}) {
        ChunkedDecoder decoder;
        size_t used = 0;
        EXPECT_EQ(decoder.Feed(bad, used, [](std::string_view) { return true; }), ChunkedDecoder::Status::Malformed) << bad;
    }
}

}  // namespace
