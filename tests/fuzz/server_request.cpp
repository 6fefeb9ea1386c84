// Reads arbitrary bytes as a request: the head, the framing of its body, and a chunked body
// after it. The head reads the same whether its bytes came at once or in two parts; an accepted
// head holds no control character where one could cut or inject text; the decoders never
// claim more bytes than they were given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/HttpParsing.h"

using namespace studio::http;

namespace {

bool HasControl(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RequestHead head;
    HeadResult result = ParseRequestHead(bytes, head);

    HeadScanner whole;
    auto once = whole.Scan(bytes);
    HeadScanner parts;
    auto twice = parts.Scan(bytes.substr(0, size / 2));
    if (twice == HeadScanner::Result::More) twice = parts.Scan(bytes);
    if (once != twice || (once == HeadScanner::Result::Complete && whole.End() != parts.End())) std::abort();
    if (result.kind != HeadResult::Kind::Complete) return 0;
    if (once != HeadScanner::Result::Complete || result.consumed != whole.End() || result.consumed > size) std::abort();
    if (head.headers.size() > MAX_HEADER_FIELDS || head.path.empty() || HasControl(head.path) ||
        head.path.find('\t') != std::string::npos) {
        std::abort();
    }
    for (const auto& field : head.headers) {
        if (field.name.empty() || HasControl(field.value)) std::abort();
    }

    FramingResult framing = ReadFraming(head);
    if (framing.status != 0 || framing.framing.kind != BodyFraming::Kind::Chunked) return 0;
    ChunkedDecoder decoder;
    std::string_view body = bytes.substr(result.consumed);
    size_t dataBytes = 0;
    size_t used = 0;
    decoder.Feed(body, used, [&](std::string_view piece) {
        dataBytes += piece.size();
        return true;
    });
    if (used > body.size() || dataBytes > used) std::abort();
    return 0;
}
