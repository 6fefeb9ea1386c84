/*
 * Fills gaps in a remote configuration value from its default. Complement sorts both texts into
 * plain, node or invalid, settles the simple cases by choosing one of them, and merges two nodes
 * member by member before writing the result as text. Remote values win where the kinds agree;
 * where they differ, the mismatch is logged and the default is used.
 */
#include "engagement/RemoteConfigFallbackStrategy.h"

#include "engagement/IRemoteConfig.h"
#include "frame/Extensions.h"
#include "frame/KLDebug.h"

namespace kl {
namespace {

enum class NodeKind { Object, Array, Plain };

NodeKind KindOf(const KLJson& node) {
    if (node.is_object()) return NodeKind::Object;
    if (node.is_array()) return NodeKind::Array;
    return NodeKind::Plain;
}

// A plain value's own text; empty for objects and arrays.
std::string PlainText(const KLJson& node) {
    // Mismatch messages for nested members thus show an empty text in place of an object or array.
    if (node.is_structured()) return {};
    if (node.is_string()) return node.get<std::string>();
    return node.dump();
}

void WriteInto(std::string& out, const KLJson& node) {
    if (node.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : node.items()) {
            if (!first) out += ',';
            first = false;
            // Dumping the key as a JSON string adds the quotes and escapes it needs.
            out += KLJson(key).dump();
            out += ':';
            WriteInto(out, member);
        }
        out += '}';
    } else if (node.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : node) {
            if (!first) out += ',';
            first = false;
            WriteInto(out, element);
        }
        out += ']';
    } else {
        // Plain values are written as JSON strings whatever their type: 5 becomes "5" and true
        // becomes "true". A string is unwrapped first, so it is not quoted twice.
        out += KLJson(PlainText(node)).dump();
    }
}

}  // namespace

RemoteConfigFallbackStrategy::Parsed RemoteConfigFallbackStrategy::Parse(std::string_view text) {
    const auto scan = remote_value_detail::ScanBrackets(text);
    // Depth is limited before parsing because the merge and the writer call themselves once per
    // level.
    if (!scan.balanced || scan.maxDepth > MAX_DEPTH) return {};
    // Text without brackets skips the parser, so a bare word such as hello counts as plain
    // although it is not valid JSON.
    if (!scan.hasBrackets) return {Parsed::Kind::Plain, {}};
    // The last argument turns exceptions off; a parse failure comes back as a discarded value
    // instead.
    KLJson node = KLJson::parse(text, nullptr, false);
    if (node.is_discarded()) return {};
    if (!node.is_structured()) return {Parsed::Kind::Plain, {}};
    return {Parsed::Kind::Node, std::move(node)};
}

std::string RemoteConfigFallbackStrategy::Write(const KLJson& node) {
    std::string out;
    WriteInto(out, node);
    return out;
}

std::optional<std::string> RemoteConfigFallbackStrategy::Complement(const std::optional<std::string>& remoteValue,
                                                                    const std::optional<std::string>& defaultValue) {
    if (!remoteValue) return defaultValue;
    // An empty remote text is kept as a value in its own right, unlike a missing one, which gives
    // the default. With no default to merge, the remote text is returned unparsed.
    if (remoteValue->empty() || !defaultValue || defaultValue->empty()) return remoteValue;

    Parsed parsedDefault = Parse(*defaultValue);
    Parsed parsedRemote = Parse(*remoteValue);
    if (parsedRemote.kind == Parsed::Kind::Invalid) {
        if (parsedDefault.kind == Parsed::Kind::Invalid) return std::nullopt;
        return defaultValue;
    }
    if (parsedDefault.kind == Parsed::Kind::Invalid) return remoteValue;

    const bool remoteNode = parsedRemote.kind == Parsed::Kind::Node;
    const bool defaultNode = parsedDefault.kind == Parsed::Kind::Node;
    // Two plain values need no merge, so the remote text is returned unchanged, without the
    // quoting that Write would add.
    if (!remoteNode && !defaultNode) return remoteValue;
    if (remoteNode != defaultNode) {
        ThrowTypeMismatch(*remoteValue, *defaultValue);
        return defaultValue;
    }
    return Write(ComplementObjects(std::move(parsedRemote.node), parsedDefault.node));
}

// Remote {"a":1} with default {"a":5,"b":2} gives {"a":1,"b":2}, which Write turns into
// {"a":"1","b":"2"}. The loop walks the default, so adding members to the remote node does not
// disturb it.
KLJson RemoteConfigFallbackStrategy::ComplementObjects(KLJson remoteNode, const KLJson& defaultNode) {
    if (KindOf(remoteNode) != KindOf(defaultNode)) {
        ThrowTypeMismatch(PlainText(remoteNode), PlainText(defaultNode));
        return defaultNode;
    }
    // Arrays are taken whole from the remote side: [1] over [1,2] stays [1].
    if (!remoteNode.is_object()) return remoteNode;
    for (const auto& [key, member] : defaultNode.items()) {
        auto found = remoteNode.find(key);
        if (found != remoteNode.end()) {
            *found = ComplementObjects(std::move(*found), member);
        } else {
            remoteNode[key] = member;
        }
    }
    return remoteNode;
}

// Logs and returns without throwing, so the caller must return the default itself.
void RemoteConfigFallbackStrategy::ThrowTypeMismatch(std::string_view remoteText, std::string_view defaultText) {
    KLDebug::LogError(Extensions::FormatInvariant(
        "[RemoteConfig] Type mismatch between remote ({0}) and default ({1}) values. Using default value.", remoteText,
        defaultText));
}

}  // namespace kl
