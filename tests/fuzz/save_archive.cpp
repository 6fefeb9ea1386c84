// Decodes arbitrary bytes as a save archive. A refusal must be one of the decoder's own failures;
// an accepted archive must hold only plain paths under the root, fit inside the input, and
// survive being encoded and decoded again unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "data/SaveFileEncoder.h"
#include "frame/ArgumentException.h"
#include "frame/InvalidOperationException.h"

namespace {

const std::string ROOT = "/fuzz-root/data";

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kl::SaveFileEncoder encoder(ROOT);
    kl::SaveFile save;
    try {
        save = encoder.Decode(std::span<const std::uint8_t>(data, size));
    } catch (const kl::FormatException&) {
        return 0;
    } catch (const kl::EndOfStreamException&) {
        return 0;
    } catch (const kl::ArgumentNullException&) {
        return 0;
    }
    std::size_t total = 0;
    Check(save.Header.FilesOrder.size() == save.FilesInSave.size());
    for (const std::string& path : save.Header.FilesOrder) {
        const std::string relative = kl::SaveFileEncoder::RelativeUnder(path, ROOT);
        Check(!relative.empty() && kl::SaveFileEncoder::IsPlainRelativePath(relative));
        Check(ROOT + "/" + relative == path);
        total += save.FilesInSave.at(path).size();
        Check(static_cast<std::size_t>(save.Header.FileSizes.at(path)) == save.FilesInSave.at(path).size());
    }
    Check(total <= size);

    if (save.Header.CloudSaveID.empty() || save.Header.GameEngine.empty() || save.FilesInSave.empty()) return 0;
    const auto files = save.FilesInSave;
    kl::SaveFile copy = save;
    const kl::SaveFileBytes bytes = encoder.Encode(copy);
    const kl::SaveFile again = encoder.Decode(bytes);
    Check(again.FilesInSave == files);
    Check(again.Header.FilesOrder == save.Header.FilesOrder);
    Check(again.Header.CloudSaveID == save.Header.CloudSaveID);
    return 0;
}
