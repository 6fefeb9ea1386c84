#pragma once
// How a server value and the shipped default of one key combine, so that a partial or malformed
// server value never removes a default:
//  - only one side exists, or it is the empty text: that side;
//  - one side is malformed: the other (none when both are);
//  - both plain values: the server's; a plain value against an object or array: the default
//    (a type mismatch, logged);
//  - both objects: the server's object with every member it lacks taken from the default,
//    recursively; members only the server has stay; arrays are taken whole from the server.
// Combined objects are written back with every plain value as a JSON string, as the defaults are.
//
// A text is malformed when its quotation marks do not pair up, when it closes more brackets than
// it opens, when it nests deeper than MAX_DEPTH, or when it holds brackets and is not JSON. A
// text without brackets (a number, a word, a quoted string, the empty text) is a plain value.

#include <optional>
#include <string>
#include <string_view>

#include "data/KLJson.h"
#include "engagement/IRemoteConfig.h"

namespace kl {

class RemoteConfigFallbackStrategy {
public:
    static constexpr int MAX_DEPTH = REMOTE_VALUE_MAX_DEPTH;

    static std::optional<std::string> Complement(const std::optional<std::string>& remoteValue,
                                                 const std::optional<std::string>& defaultValue);

    // The reading of one text: malformed, a plain value, or an object or array.
    struct Parsed {
        enum class Kind { Invalid, Plain, Node };
        Kind kind = Kind::Invalid;
        KLJson node;
    };
    static Parsed Parse(std::string_view text);
    // JSON text with every plain value as a JSON string ({"a":"5","b":["true"]}); a plain value
    // on its own is written the same way ("5").
    static std::string Write(const KLJson& node);

private:
    static KLJson ComplementObjects(KLJson remoteNode, const KLJson& defaultNode);
    // Logs the mismatch (it is reported, never thrown); the default is used.
    static void ThrowTypeMismatch(std::string_view remoteText, std::string_view defaultText);
};

}  // namespace kl
