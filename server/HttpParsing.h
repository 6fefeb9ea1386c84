#pragma once
// The request side of HTTP/1.1 as the server reads it: the request head, the query string, the
// framing of a body and the chunked transfer coding. Pure functions over bytes, so that each one
// is fuzzed alone; every limit is checked here, before anything is kept.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace studio::http {

// The request line and the header fields together; beyond it the answer is 431.
constexpr size_t MAX_HEAD_BYTES = 65536;
constexpr size_t MAX_REQUEST_LINE = 32768;
constexpr size_t MAX_HEADER_FIELDS = 100;

struct HeaderField {
    std::string name;
    std::string value;
};

struct RequestHead {
    std::string method;
    std::string target;  // as sent
    std::string path;    // percent-decoded
    std::string query;   // after the first "?", still encoded
    int minorVersion = 1;
    std::vector<HeaderField> headers;

    // Every value of a header, in the order sent; names compare without case.
    std::vector<std::string_view> Values(std::string_view name) const;
};

// Finds where a request head ends as its bytes arrive, looking at each byte once. Empty lines
// before the request line are skipped, as clients may send one after a body.
class HeadScanner {
public:
    enum class Result { More, Complete, LineTooLong, TooLarge };

    // `bytes`: everything received for this request so far (the same start each call).
    Result Scan(std::string_view bytes);
    // After Complete: the bytes of the head, blank line included.
    size_t End() const { return end_; }

private:
    static constexpr size_t NONE = static_cast<size_t>(-1);

    size_t scanned_ = 0;
    bool inBlanks_ = true;
    size_t start_ = 0;
    size_t lastNewline_ = NONE;
    size_t end_ = 0;
};

struct HeadResult {
    enum class Kind { NeedMore, Complete, Error };
    Kind kind = Kind::NeedMore;
    size_t consumed = 0;  // Complete: the head's bytes, blank line included
    int status = 0;       // Error: the answer to give (400, 414, 431, 505)
    std::string detail;
};

// Reads one request head from the start of the bytes received so far: NeedMore until its blank
// line came, an error for a head over the limits or malformed.
HeadResult ParseRequestHead(std::string_view bytes, RequestHead& head);

// "%41" becomes "A"; an escape that is not two hexadecimal digits stays as written.
std::string PercentDecode(std::string_view text, bool plusIsSpace);

// "a=1&b=x%20y": each value keeps everything after its key's first "="; a piece without "="
// is a key with an empty value. Keys and values are percent-decoded, "+" read as a space.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query);

struct BodyFraming {
    enum class Kind { None, Length, Chunked };
    enum class Coding { Identity, Gzip, Deflate };
    Kind kind = Kind::None;
    uint64_t length = 0;
    Coding coding = Coding::Identity;
    bool expectContinue = false;
};

struct FramingResult {
    BodyFraming framing;
    int status = 0;  // non-zero: refused with this answer (400, 415, 417, 501)
    std::string detail;
};

// How the body of a request is delimited and coded, from its headers. A length that is not
// plain digits (at most 18) or comes twice, or a length beside a transfer coding, is refused.
FramingResult ReadFraming(const RequestHead& head);

// The chunked transfer coding, fed as bytes arrive. Chunk extensions and trailer fields are read
// and dropped, within bounds.
class ChunkedDecoder {
public:
    // Receives the data of each chunk; false stops the decoding.
    using Sink = std::function<bool(std::string_view data)>;

    enum class Status { More, Done, Malformed, Stopped };

    // Consumes bytes up to the end of the body at most; `used` tells how many. After Done the
    // rest of the input belongs to the next request.
    Status Feed(std::string_view input, size_t& used, const Sink& sink);

private:
    enum class State { Size, Data, DataEnd, Trailer, Done, Failed };
    static constexpr size_t MAX_LINE = 4096;
    static constexpr size_t MAX_TRAILER = 8192;

    bool EndSizeLine();

    State state_ = State::Size;
    std::string line_;
    uint64_t remaining_ = 0;
    size_t trailerBytes_ = 0;
};

}  // namespace studio::http
