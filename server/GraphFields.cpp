/*
 * Parses a field expression by recursive descent into a tree of names and optional sub-lists.
 * ParseList reads fields separated by commas, and ParseField reads a name with its suffixes and
 * calls ParseList again for nested ones. They share one position that moves forward only, and a
 * failure anywhere makes the whole result empty.
 */
#include "GraphFields.h"

namespace studio {
namespace {

constexpr size_t MAX_TEXT = 4096;
// The outermost list is depth 0, so eight levels may nest inside it. This also bounds the
// recursion.
constexpr int MAX_DEPTH = 8;

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<std::vector<FieldSelection>> ParseAll() {
        auto list = ParseList(0);
        SkipBlanks();
        // Text left over after a complete list, such as the bracket in "id}", makes the whole
        // expression malformed.
        if (!list || pos_ != text_.size()) return std::nullopt;
        return list;
    }

private:
    std::optional<std::vector<FieldSelection>> ParseList(int depth) {
        if (depth > MAX_DEPTH) return std::nullopt;
        std::vector<FieldSelection> list;
        while (true) {
            // A field is required at the start and after each comma, so "", "id," and "picture{}"
            // all fail.
            auto field = ParseField(depth);
            if (!field) return std::nullopt;
            list.push_back(std::move(*field));
            SkipBlanks();
            if (!Accept(',')) return list;
        }
    }

    std::optional<FieldSelection> ParseField(int depth) {
        FieldSelection field;
        SkipBlanks();
        field.name = ParseName();
        if (field.name.empty()) return std::nullopt;
        // Suffixes may follow one another: "picture.limit(2){url}" drops the limit and then takes
        // url as sub-field. With two sub-lists the later replaces the earlier.
        while (true) {
            SkipBlanks();
            if (Accept('{')) {
                auto sub = ParseList(depth + 1);
                SkipBlanks();
                if (!sub || !Accept('}')) return std::nullopt;
                field.fields = std::move(sub);
            } else if (Accept('.')) {
                // Blanks are not skipped here: the name has to touch the dot and the opening
                // parenthesis.
                std::string modifier = ParseName();
                if (modifier.empty() || !Accept('(')) return std::nullopt;
                if (modifier == "fields") {
                    auto sub = ParseList(depth + 1);
                    SkipBlanks();
                    if (!sub || !Accept(')')) return std::nullopt;
                    field.fields = std::move(sub);
                } else if (!SkipArguments()) {
                    return std::nullopt;
                }
            } else {
                // The character that ended the field stays unread for the caller, which expects a
                // comma or its own closing bracket.
                return field;
            }
        }
    }

    // The arguments of a modifier we do not use, up to its closing parenthesis.
    bool SkipArguments() {
        // The opening parenthesis is already read, so counting starts at 1. For "f(1))" it goes to
        // 2, back to 1, then 0 at the last one.
        int open = 1;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '(')
                ++open;
            else if (c == ')' && --open == 0)
                return true;
        }
        return false;
    }

    std::string ParseName() {
        size_t start = pos_;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            if (!ok) break;
            ++pos_;
        }
        // Empty when no name character stands here; callers treat that as malformed.
        return std::string(text_.substr(start, pos_ - start));
    }

    bool Accept(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void SkipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::optional<std::vector<FieldSelection>> GraphFields::Parse(std::string_view text) {
    // Counted in bytes and checked before any parsing.
    if (text.size() > MAX_TEXT) return std::nullopt;
    return Parser(text).ParseAll();
}

}  // namespace studio
