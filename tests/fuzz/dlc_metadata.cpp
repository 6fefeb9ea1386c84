// Reads arbitrary bytes as a content-pack metadata answer. Only a record that can really be used
// may come out: every member present and sound, a version and a check value that parse, and a
// text form that never shows the download address.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "content/DLCManager.h"
#include "content/DLCRequest.h"
#include "content/IDLCAnalytics.h"
#include "data/IKLObjectSerializer.h"

namespace {

// The metadata path reads JSON only.
class JsonOnly final : public kl::IKLObjectSerializer {
public:
    std::string WriteJson(const kl::KLJson& document) override { return document.dump(); }
    kl::KLJson ReadJson(std::string_view text) override { return kl::KLJson::parse(text); }
    bool SaveText(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> LoadText(const std::string&) override { return std::nullopt; }
};

class NoAnalytics final : public kl::IDLCAnalytics {
public:
    void LogMetadataDownload(const std::string&, const std::string&, double, const std::string&, const std::string&) override {}
    void LogContentError(const std::string&, const std::string&, const std::string&) override {}
    void LogContentDownload(const std::string&, float, double, const std::string&, float) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static JsonOnly serializer;
    static auto manager = std::make_shared<kl::DLCManager>(&serializer, std::make_shared<NoAnalytics>());
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<const kl::DLCMetadata> metadata = manager->DeserializeFromJson(text);
    if (!metadata) return 0;
    if (metadata->IsInvalid() || !metadata->Version() || !metadata->Version()->isValid() || !metadata->Crc()) std::abort();
    if (metadata->DlcSize <= 0 || metadata->RawSize <= 0 || metadata->Url.empty()) std::abort();
    const int timeout = kl::DLCRequest::TimeoutSecondsFor(metadata->RawSize);
    if (timeout < kl::DLCRequest::MINIMUM_TIMEOUT_SECONDS || timeout > kl::DLCRequest::MAXIMUM_TIMEOUT_SECONDS) std::abort();
    const std::string shown = metadata->ToString();
    if (shown.find("url=<hidden>,") == std::string::npos) std::abort();
    if (metadata->Url != "<hidden>" && shown.find("url=" + metadata->Url + ",") != std::string::npos) std::abort();
    return 0;
}
