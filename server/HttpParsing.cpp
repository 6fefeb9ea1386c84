/*
 * Turns the raw bytes of a request into its method, path, query and header fields, works out how
 * its body is framed, and decodes chunked bodies. ParseRequestHead waits until the scanner finds
 * the blank line that ends the head, then parses line by line and reports how many bytes the head
 * took. ReadFraming needs that finished head. The scanner and the chunk decoder keep their state
 * between calls, so input may arrive cut at any byte. Malformed heads and framing are refused with
 * a status, not repaired.
 */
#include "HttpParsing.h"

#include "InputChecks.h"

#include "platform/base/StringUtils.h"

#include <algorithm>

namespace studio::http {
namespace {

bool IsTokenChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Empty text is no token, which is how a missing method or header name gets refused.
bool IsToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar); }

// Control characters other than a tab: a value holding one is refused, never cut or kept.
bool IsControl(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
    // cast lets UTF-8 text through.
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Callers test for a negative value, since 0 is a valid digit.
    return -1;
}

HeadResult Refuse(int status, std::string detail) {
    HeadResult result;
    result.kind = HeadResult::Kind::Error;
    result.status = status;
    result.detail = std::move(detail);
    return result;
}

FramingResult RefuseFraming(int status, std::string detail) {
    // Starts from a fresh result, so framing details gathered before the refusal are dropped.
    FramingResult result;
    result.status = status;
    result.detail = std::move(detail);
    return result;
}

// Splits at the first and last space, so extra spaces end up inside the target and are refused
// there: "GET /a b HTTP/1.1" gives the target "/a b". On failure the head may already be partly
// filled and must not be used.
bool ParseRequestLine(std::string_view line, RequestHead& head, HeadResult& error) {
    auto firstSpace = line.find(' ');
    auto lastSpace = line.rfind(' ');
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace) {
        error = Refuse(400, "malformed request line");
        return false;
    }
    std::string_view method = line.substr(0, firstSpace);
    std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    std::string_view version = line.substr(lastSpace + 1);
    if (!IsToken(method) || method.size() > 32) {
        error = Refuse(400, "malformed method");
        return false;
    }
    // Requiring a leading slash rules out full URLs and "*" as targets.
    bool targetOk = !target.empty() && target.front() == '/' &&
                    std::none_of(target.begin(), target.end(), [](char c) { return c == ' ' || IsControl(c); });
    if (!targetOk) {
        error = Refuse(400, "malformed request target");
        return false;
    }
    // Takes exactly "HTTP/d.d". HexValue also accepts letters, so values above 9 are refused
    // separately.
    if (version.size() != 8 || version.compare(0, 5, "HTTP/") != 0 || version[6] != '.' || HexValue(version[5]) < 0 ||
        HexValue(version[5]) > 9 || HexValue(version[7]) < 0 || HexValue(version[7]) > 9) {
        error = Refuse(400, "malformed version");
        return false;
    }
    if (version[5] != '1') {
        error = Refuse(505, "only HTTP/1.0 and HTTP/1.1 are served");
        return false;
    }
    head.method = std::string(method);
    head.target = std::string(target);
    // Any minor version other than 0 counts as 1: "HTTP/1.7" is handled as 1.1.
    head.minorVersion = version[7] == '0' ? 0 : 1;
    // Split before decoding, so an escaped question mark stays in the path: "/a%3Fb?x=1" gives
    // path "/a?b" and query "x=1". The query stays encoded, because ParseQuery has to split it
    // first.
    auto question = target.find('?');
    std::string_view rawPath = target.substr(0, question);
    head.query = question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));
    head.path = PercentDecode(rawPath, false);
    // The path reaches logs and file names: no decoded control character gets that far.
    if (std::any_of(head.path.begin(), head.path.end(), [](char c) { return c == '\t' || IsControl(c); })) {
        error = Refuse(400, "control character in the path");
        return false;
    }
    return true;
}

bool ParseField(std::string_view line, RequestHead& head, HeadResult& error) {
    // The line must not be empty here; ParseRequestHead stops at the blank line before calling.
    if (line.front() == ' ' || line.front() == '\t') {
        error = Refuse(400, "folded header line");
        return false;
    }
    auto colon = line.find(':');
    // A space before the colon, as in "Host : a", fails too, because a space is no token
    // character.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
        error = Refuse(400, "malformed header field");
        return false;
    }
    std::string_view value = line.substr(colon + 1);
    if (std::any_of(value.begin(), value.end(), IsControl)) {
        error = Refuse(400, "control character in a header value");
        return false;
    }
    head.headers.push_back(HeaderField{std::string(line.substr(0, colon)), std::string(base::Trim(value))});
    return true;
}

}  // namespace

std::vector<std::string_view> RequestHead::Values(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const auto& field : headers) {
        // Repeated fields are all returned in the order sent, so callers can refuse duplicates.
        // The views point into this head and end with it.
        if (base::EqualsIgnoreCase(field.name, name)) values.emplace_back(field.value);
    }
    return values;
}

// Takes the whole buffer from its first byte on every call, since the stored positions count from
// there. Bytes seen by an earlier call that returned More are not looked at again.
HeadScanner::Result HeadScanner::Scan(std::string_view bytes) {
    for (size_t i = scanned_; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (inBlanks_) {
            if (c == '\r' || c == '\n') {
                // Line ends before the request line are skipped, and start_ moves past them so
                // that they do not count towards its length.
                start_ = i + 1;
            } else {
                inBlanks_ = false;
            }
        } else if (c == '\n') {
            if (lastNewline_ != NONE) {
                // The text between the last two newlines. For "\r\nGET / HTTP/1.1\r\n\r\n" the
                // newlines after the request line are at 17 and 19, so the line is "\r" and the
                // head ends at 20.
                std::string_view line = bytes.substr(lastNewline_ + 1, i - lastNewline_ - 1);
                if (line.empty() || line == "\r") {
                    end_ = i + 1;
                    scanned_ = i + 1;
                    return Result::Complete;
                }
            }
            lastNewline_ = i;
        }
        // Applies until the first newline after the request line has begun, so a line that never
        // ends is refused without waiting for the rest.
        if (!inBlanks_ && lastNewline_ == NONE && i - start_ >= MAX_REQUEST_LINE) return Result::LineTooLong;
        // Skipped blank lines count here, so endless ones are stopped as well. A head that ends on
        // this very byte has already returned as complete.
        if (i >= MAX_HEAD_BYTES) return Result::TooLarge;
    }
    scanned_ = bytes.size();
    return Result::More;
}

HeadResult ParseRequestHead(std::string_view bytes, RequestHead& head) {
    HeadScanner scanner;
    switch (scanner.Scan(bytes)) {
        case HeadScanner::Result::More:
            // A default result tells the caller to read more and try again; the head is left
            // untouched.
            return HeadResult{};
        case HeadScanner::Result::LineTooLong:
            return Refuse(414, "request line too long");
        case HeadScanner::Result::TooLarge:
            return Refuse(431, "header fields too large");
        case HeadScanner::Result::Complete:
            break;
    }
    // Clears what an earlier request may have left in the same object.
    head = RequestHead{};
    size_t pos = 0;
    while (pos < bytes.size() && (bytes[pos] == '\r' || bytes[pos] == '\n')) ++pos;
    // Drops whatever follows the head, which may be the body or the next request.
    std::string_view rest = bytes.substr(pos, scanner.End() - pos);
    bool first = true;
    HeadResult error;
    while (true) {
        auto newline = rest.find('\n');
        if (newline == std::string_view::npos) break;  // not reached: the head ends with a blank line
        std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline + 1);
        // Lines may end in CR LF or in LF alone. One CR is removed; another one left in a header
        // value is refused as a control character.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;
        if (first) {
            if (!ParseRequestLine(line, head, error)) return error;
            first = false;
            continue;
        }
        // Tested before the field is parsed, so exactly MAX_HEADER_FIELDS of them pass.
        if (head.headers.size() == MAX_HEADER_FIELDS) return Refuse(431, "too many header fields");
        if (!ParseField(line, head, error)) return error;
    }
    if (first) return Refuse(400, "malformed request line");
    HeadResult result;
    result.kind = HeadResult::Kind::Complete;
    // Counted from the start of bytes, skipped blank lines included: the body begins here.
    result.consumed = scanner.End();
    return result;
}

// Works in one pass, so decoded text is not decoded again: "%2541" gives "%41". Broken escapes
// such as "%zz" or a final "%" stay as they are.
std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int high = HexValue(text[i + 1]);
            int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                // Skips the plus rule below, so an escaped "%2B" stays a plus even where a bare
                // plus means a space.
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

// Splits first and decodes each part after, so an escaped "&" or "=" stays inside its name or
// value. "a=1&&b&=2" gives a with "1", b with an empty value, and an empty name with "2". Repeated
// names are kept in order.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> params;
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
        if (piece.empty()) continue;
        auto equals = piece.find('=');
        std::string_view key = piece.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        params.emplace_back(PercentDecode(key, true), PercentDecode(value, true));
    }
    return params;
}

FramingResult ReadFraming(const RequestHead& head) {
    FramingResult result;
    BodyFraming& framing = result.framing;
    auto lengths = head.Values("Content-Length");
    auto transfer = head.Values("Transfer-Encoding");
    if (lengths.size() > 1) return RefuseFraming(400, "Content-Length sent more than once");
    if (!transfer.empty()) {
        // Both at once is how requests are smuggled past a proxy: never guess which one holds.
        if (!lengths.empty()) return RefuseFraming(400, "Content-Length beside Transfer-Encoding");
        // The whole value is compared, so a list such as "gzip, chunked" is refused as well.
        if (transfer.size() > 1 || !base::EqualsIgnoreCase(transfer.front(), "chunked")) {
            return RefuseFraming(501, "only the chunked transfer coding is served");
        }
        framing.kind = BodyFraming::Kind::Chunked;
    } else if (!lengths.empty()) {
        auto length = ParseCount(lengths.front());
        if (!length) return RefuseFraming(400, "Content-Length malformed");
        framing.length = static_cast<uint64_t>(*length);
        // A length of 0 is treated as no body at all.
        framing.kind = *length > 0 ? BodyFraming::Kind::Length : BodyFraming::Kind::None;
    }
    auto codings = head.Values("Content-Encoding");
    if (codings.size() > 1) return RefuseFraming(415, "more than one content coding");
    if (!codings.empty()) {
        std::string_view coding = codings.front();
        if (base::EqualsIgnoreCase(coding, "gzip") || base::EqualsIgnoreCase(coding, "x-gzip")) {
            framing.coding = BodyFraming::Coding::Gzip;
        } else if (base::EqualsIgnoreCase(coding, "deflate")) {
            // An empty value or "identity" passes both tests and leaves the coding at its default.
            framing.coding = BodyFraming::Coding::Deflate;
        } else if (!coding.empty() && !base::EqualsIgnoreCase(coding, "identity")) {
            return RefuseFraming(415, "content coding not supported");
        }
    }
    auto expectations = head.Values("Expect");
    if (!expectations.empty()) {
        if (expectations.size() > 1 || !base::EqualsIgnoreCase(expectations.front(), "100-continue")) {
            return RefuseFraming(417, "only 100-continue is expected");
        }
        // An HTTP/1.0 client does not know the interim answer, so its expectation is ignored.
        framing.expectContinue = head.minorVersion >= 1;
    }
    return result;
}

// Reads the size line collected in line_ and picks the next state. "1A;x=y" has two digits and
// gives 1 * 16 + 10 = 26; the extension after the semicolon is checked for control characters and
// dropped.
bool ChunkedDecoder::EndSizeLine() {
    std::string_view line = line_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t digits = 0;
    uint64_t size = 0;
    while (digits < line.size() && HexValue(line[digits]) >= 0) {
        // Sixteen hex digits fill 64 bits exactly, so one more is refused before the size can
        // overflow. Leading zeros count as digits too.
        if (digits == 16) return false;
        size = size * 16 + static_cast<uint64_t>(HexValue(line[digits]));
        ++digits;
    }
    if (digits == 0) return false;
    std::string_view rest = line.substr(digits);
    if (std::any_of(rest.begin(), rest.end(), IsControl)) return false;
    rest = base::Trim(rest);
    if (!rest.empty() && rest.front() != ';') return false;
    line_.clear();
    remaining_ = size;
    // Size 0 marks the last chunk, so the data state is entered with at least one byte to come.
    state_ = size == 0 ? State::Trailer : State::Data;
    return true;
}

// Consumes input until it runs out, the body ends, or an error or the sink stops it. On return
// used tells how much was taken; after Done the remaining bytes belong to whatever follows the
// body.
ChunkedDecoder::Status ChunkedDecoder::Feed(std::string_view input, size_t& used, const Sink& sink) {
    size_t i = 0;
    auto fail = [&] {
        state_ = State::Failed;
        used = i;
        return Status::Malformed;
    };
    while (i < input.size() && state_ != State::Done && state_ != State::Failed) {
        switch (state_) {
            case State::Size: {
                char c = input[i++];
                if (c == '\n') {
                    if (!EndSizeLine()) return fail();
                } else if (line_.size() >= MAX_LINE) {
                    return fail();
                } else {
                    line_ += c;
                }
                break;
            }
            case State::Data: {
                // Hands over what is present and does not wait for the whole chunk: with 26 bytes
                // due and 10 at hand, the sink gets 10 and 16 remain.
                size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, input.size() - i));
                std::string_view data = input.substr(i, take);
                i += take;
                remaining_ -= take;
                // Position and state are updated before the sink runs, so after Stopped the
                // decoder still stands right behind the bytes it delivered.
                if (remaining_ == 0) state_ = State::DataEnd;
                if (!sink(data)) {
                    used = i;
                    return Status::Stopped;
                }
                break;
            }
            case State::DataEnd: {
                char c = input[i++];
                if (c == '\n') {
                    // After the data only LF or CR LF may come; line_ remembers a CR whose LF may
                    // arrive with the next input. Anything else means that the size did not match
                    // the data.
                    if (!line_.empty() && line_ != "\r") return fail();
                    line_.clear();
                    state_ = State::Size;
                } else if (c != '\r' || !line_.empty()) {
                    return fail();
                } else {
                    line_ += c;
                }
                break;
            }
            case State::Trailer: {
                char c = input[i++];
                // Counts all trailer bytes together, line ends included, so many short lines are
                // bounded as well as one long line.
                if (++trailerBytes_ > MAX_TRAILER) return fail();
                if (c == '\n') {
                    // A blank line ends the body; trailer fields before it are read and dropped.
                    // For "0\r\n\r\n" the trailer is just that blank line.
                    if (line_.empty() || line_ == "\r") state_ = State::Done;
                    line_.clear();
                } else {
                    line_ += c;
                }
                break;
            }
            case State::Done:
            case State::Failed:
                break;
        }
    }
    used = i;
    // Also reached when feeding goes on after a failure: the loop is skipped, nothing is used and
    // the answer stays Malformed.
    if (state_ == State::Failed) return Status::Malformed;
    return state_ == State::Done ? Status::Done : Status::More;
}

}  // namespace studio::http
