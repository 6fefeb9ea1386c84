#pragma once
// The stand-in store's question to the player: a placeholder dialog over everything else with
// the product's title and price and two buttons, "Buy" and "Cancel". It stays across scene loads
// and goes away when answered. Main thread.

#include <functional>
#include <string>

namespace engine {
class GameObject;
}

namespace sdk::iap {

class PurchaseDialog {
public:
    static constexpr const char* OBJECT_NAME = "PurchaseDialog";
    static constexpr const char* BUY_BUTTON = "BuyButton";
    static constexpr const char* CANCEL_BUTTON = "CancelButton";
    static constexpr int SORTING_ORDER = 32000;

    // Shows the dialog; answer(true) on Buy, answer(false) on Cancel, called once.
    static void Show(const std::string& title, const std::string& price, std::function<void(bool bought)> answer);
    // The dialog's root, or null when none is shown.
    static engine::GameObject* Current();
    // Takes the dialog away without an answer.
    static void Dismiss();
};

}  // namespace sdk::iap
