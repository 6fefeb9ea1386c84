#pragma once
// The game's view of one native advert: labels and images set on its template, which a native
// network fills. The view keeps the network's release action and runs it once, when disposed or
// destroyed.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

namespace kl {

// A required part of a view is missing when it starts.
class NullReferenceException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NativeAdObject : public engine::Behaviour {
public:
    // Set on the template; Title, CallToActionButton, AdChoicesImage and one of IconImage and
    // MediaView are required.
    engine::Ref<engine::Text> Title;
    engine::Ref<engine::Text> SocialContext;
    engine::Ref<engine::Text> Body;
    engine::Ref<engine::Text> Sponsored;
    // Not read: the call to action goes to the button's label.
    engine::Ref<engine::Text> CallToAction;
    engine::Ref<engine::Image> IconImage;
    engine::Ref<engine::Image> MediaView;
    engine::Ref<engine::Button> CallToActionButton;
    engine::Ref<engine::Image> AdChoicesImage;
    engine::Ref<engine::Text> AdChoicesText;
    engine::Ref<engine::CanvasGroup> AdChoicesCanvasGroup;

    // Writes each text into its label when the label is there; keeps onDestroy when one is given.
    void Set(const std::string& title, const std::string& social, const std::string& body, const std::string& sponsored,
             const std::string& callToAction, const std::string& adChoicesText, std::function<void()> onDestroy = nullptr);
    // Runs the stored release action once and forgets it.
    void Dispose();

    // Throw ArgumentNullException naming the missing part.
    void Awake() override;
    // Throws NullReferenceException when both images are missing.
    void Start() override;
    void OnDestroy() override { Dispose(); }

private:
    static void SetText(const engine::Ref<engine::Text>& label, const std::string& text);
    void CheckRequiredParts() const;

    std::function<void()> onDestroyCallback_;
};

}  // namespace kl
