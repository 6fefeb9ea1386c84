#pragma once
// A store button for one pack product: it shows the product's price, and a purchase locks touch
// and shows the loading indicator until the store answers (released on every path, also when the
// purchase cannot start). The store adds the bought credits to the wallet's outbox itself; the
// widget raises the "Premium" count by exactly what the outbox gained and starts the sync.

#include <memory>
#include <string>

#include "game/premium/PackStore.h"
#include "platform/async/Lifetime.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Text.h"

namespace game {

class ShopWidget : public engine::Behaviour {
public:
    static constexpr const char* UNAVAILABLE_LABEL = "Unavailable";

    // Set by the scene.
    std::string packName;
    engine::Ref<engine::Text> buttonLabel;
    engine::Ref<engine::GameObject> successPopup;
    engine::Ref<engine::GameObject> failurePopup;
    // The shop unless a test sets another before the widget wakes.
    std::shared_ptr<IPackStore> store;

    void Awake() override;
    void Start() override;
    void OnEnable() override;

    // Bound to the button.
    void PurchasePack();

private:
    void UpdateLabel();
    void Failed(const std::string& why);
    engine::Button* Button() const;

    async::Lifetime lifetime_;
};

}  // namespace game
