// Feeds a native advert's texts and its AdChoices picture answer, both the network's, through the
// Audience Network adapter: the texts land in the game's view as they are, and the picture is a
// texture within the decoder's limits or none. The input is the texts separated by newlines, a
// NUL, then the picture's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/LocationPlacementIdMap.h"
#include "ads/NativeAdObject.h"
#include "ads/NativeFanWrapper.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/PngDecoder.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/sdk/audience_network/AudienceNetwork.h"

namespace {

// Unlike assert, this still aborts in builds that define NDEBUG, and the fuzzer reports the abort
// as a crash.
void Check(bool condition) {
    if (!condition) std::abort();
}

// Builds a fresh view with its texts, pictures and button filled in. The elements hang below one
// root, so destroying the root's object removes them together.
engine::Ref<kl::NativeAdObject> MakeView() {
    engine::GameObject* root = engine::ui::CreateElement("NativeView");
    auto* view = root->AddComponent<kl::NativeAdObject>();
    auto text = [&](const char* name) {
        return engine::Ref<engine::Text>(engine::ui::CreateElement(name, root->transform())->AddComponent<engine::Text>());
    };
    view->Title = text("Title");
    view->SocialContext = text("Social");
    view->Body = text("Body");
    view->Sponsored = text("Sponsored");
    view->AdChoicesText = text("ChoicesText");
    view->MediaView =
        engine::Ref<engine::Image>(engine::ui::CreateElement("Media", root->transform())->AddComponent<engine::Image>());
    view->AdChoicesImage =
        engine::Ref<engine::Image>(engine::ui::CreateElement("Choices", root->transform())->AddComponent<engine::Image>());
    engine::GameObject* button = engine::ui::CreateElement("Cta", root->transform());
    view->CallToActionButton = engine::Ref<engine::Button>(button->AddComponent<engine::Button>());
    // The button's caption sits in a child element, where the check on the call-to-action text
    // looks for it.
    engine::ui::CreateElement("Label", button->transform())->AddComponent<engine::Text>();
    return engine::Ref<kl::NativeAdObject>(view);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One engine for the whole run; it is never torn down.
    static auto* h = [] {
        engine::Log::SetLevel(engine::LogLevel::Error);
        auto* made = new engine::testing::HeadlessEngine();
        // Loads take zero seconds, so the two short frames stepped after PrepareAd are enough for
        // the advert to be shown.
        sdk::audience_network::AudienceNetworkService::Configure(
            nlohmann::json::parse(R"({"default": {"load": {"seconds": 0}}})"));
        made->Step();
        return made;
    }();
    static auto adapter = [] {
        auto map = std::make_shared<kl::LocationPlacementIdMap::PlacementMap>();
        // The placement id must match the one given to SetNativeContent, or the fuzzed texts would
        // not reach this location.
        map->Set(kl::AdLocation("Home"), "N1");
        return std::make_shared<kl::NativeFanWrapper>("facebookaudience",
                                                      std::make_shared<const kl::LocationPlacementIdMap>(map));
    }();
    const kl::AdLocation home("Home");

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without a NUL, find returns npos: the whole input becomes texts and the picture stays empty.
    const std::size_t split = input.find('\0');
    const std::string_view head = input.substr(0, split);
    const std::string_view picture = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    std::vector<std::string> texts;
    // Takes at most six texts, dropping what follows the sixth. For example, "a\n\nb" gives "a",
    // an empty text and "b"; empty input gives one empty text.
    for (std::size_t at = 0; texts.size() < 6;) {
        const std::size_t end = head.find('\n', at);
        texts.emplace_back(head.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    // Short inputs are padded with empty texts, so the indexing up to 5 below stays in range.
    texts.resize(6);
    sdk::audience_network::NativeAdContent content{texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], "", false};
    // The content is set before PrepareAd, so the load that follows can pick it up.
    sdk::audience_network::AudienceNetworkService::SetNativeContent("N1", content);

    adapter->PrepareAd(home);
    h->Step(2, 0.01);
    engine::Ref<kl::NativeAdObject> view = MakeView();
    engine::Ref<kl::NativeAdObject> shown = adapter->ShowAd(home, view);
    // The adapter must fill and return the view it was given, not another one.
    Check(shown == view);
    Check(view->Title->text() == texts[0] && view->Body->text() == texts[2] && view->AdChoicesText->text() == texts[5]);
    Check(view->CallToActionButton->gameObject()->GetComponentInChildren<engine::Text>()->text() == texts[4]);

    // A picture that cannot be decoded gives no texture, which is an accepted outcome; the limits
    // apply only to a texture that was made.
    if (auto texture = kl::NativeFanWrapper::DecodeAdChoicesImage(picture)) {
        // Widening one factor first makes the multiplication 64-bit, so large dimensions cannot
        // overflow int before the limit is checked.
        const std::int64_t pixels = static_cast<std::int64_t>(texture->width()) * texture->height();
        Check(texture->width() > 0 && texture->height() > 0 && pixels <= engine::PngDecoder::MAX_PIXELS);
        // Each pixel takes four bytes: a 2 x 3 texture must hold 24.
        Check(texture->pixels().size() == static_cast<std::size_t>(pixels) * 4);
    }
    // View and advert belong to one input while engine and adapter outlive it, so both are given
    // up here before the next input.
    engine::DestroyImmediate(view->gameObject());
    adapter->ClearAd(home);
    h->Step();
    // The stand-in records every call; a long run keeps none of them.
    sdk::audience_network::AudienceNetworkService::CallLog().Clear();
    return 0;
}
