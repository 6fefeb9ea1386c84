// Reads arbitrary bytes as a bundle file. The first byte picks the layer the fuzzer writes:
// 0 hands the rest over as it is (the gzip layer and its checks), anything else gzip-compresses
// the rest first, so that mutations reach the tar layer and the index. A refusal must come with
// an error text; an accepted bundle must hold only valid names and paths.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/engine/bundles/BundleArchive.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::uint8_t> Gzip(std::span<const std::uint8_t> in) {
    z_stream z{};
    Check(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::vector<std::uint8_t> out(deflateBound(&z, in.size()) + 32);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    Check(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    auto result = data[0] == 0 ? engine::BundleArchive::Read(rest) : engine::BundleArchive::Read(Gzip(rest));
    if (!result.Ok()) {
        Check(!result.Error().empty());
        return 0;
    }
    const engine::BundleContents& bundle = *result;
    Check(engine::BundleArchive::IsValidBundleName(bundle.name));
    for (const auto& [path, bytes] : bundle.files) Check(engine::BundleArchive::IsValidFilePath(path));
    return 0;
}
