/*
 * Keeps a panel fitted to the safe area by laying it out each time the hub raises its screen-size
 * event. Waking and enabling only ask for that event, so the layout comes with the event rather
 * than in those calls. The subscription lasts from enable to disable, and the cached parent is
 * taken again whenever the panel is reparented.
 */
#include "presentation/KLSafeArea.h"

#include "frame/ArgumentException.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Screen.h"

namespace kl {

void KLSafeArea::Awake() {
    rectTransform_ = engine::ui::RectOf(this);
    TakeReferences();
    KLApp::ForceScreenResizeEvent();
}

void KLSafeArea::OnEnable() {
    TakeReferences();
    // Drops an older subscription first, so enabling twice does not run the layout twice per
    // event.
    screenSizeChanged_.Unsubscribe();
    screenSizeChanged_ = KLApp::ScreenSizeChangedEvent().Subscribe([self = engine::Ref<KLSafeArea>(this)] {
        if (self) self->UpdateSafeArea();
    });
    KLApp::ForceScreenResizeEvent();
}

void KLSafeArea::OnDisable() { screenSizeChanged_.Unsubscribe(); }

void KLSafeArea::OnDestroy() { screenSizeChanged_.Unsubscribe(); }

void KLSafeArea::OnTransformParentChanged() { TakeReferences(); }

void KLSafeArea::TakeReferences() {
    engine::Transform* parent = transform()->parent();
    if (parent == nullptr) throw ArgumentNullException("Parent transform is null");
    if (parent->gameObject()->GetComponent<engine::Canvas>() == nullptr) throw ArgumentNullException("Must have Parent Canvas");
    parentRectTransform_ = engine::ui::RectOf(parent);
}

void KLSafeArea::UpdateSafeArea() {
    const float screenWidth = static_cast<float>(engine::Screen::width());
    const float screenHeight = static_cast<float>(engine::Screen::height());
    engine::RectTransform* panel = rectTransform_.get();
    engine::RectTransform* parent = parentRectTransform_.get();
    if (screenWidth <= 0 || screenHeight <= 0 || panel == nullptr || parent == nullptr) return;
    const engine::Rect area = engine::Screen::safeArea();
    const engine::Vector2 position{area.x / screenWidth, area.y / screenHeight};
    const engine::Vector2 size{area.width / screenWidth, area.height / screenHeight};
    // The parent's real size: its size delta is that only for a root canvas.
    const engine::Vector2 parentSize = parent->rect().size();
    // With pivot and anchors at the lower left corner, the offset is a plain position and the size
    // delta a true size. A 1000x2000 screen with a full-width safe area at y 100, 1800 high, in a
    // parent of 500x1000, gives offset (0, 50) and size (500, 900).
    panel->SetPivot({0, 0});
    panel->SetAnchors({0, 0}, {0, 0});
    panel->SetAnchoredPosition({0, 0});
    panel->SetOffsetMin({position.x * parentSize.x, position.y * parentSize.y});
    panel->SetSizeDelta({size.x * parentSize.x, size.y * parentSize.y});
}

engine::RectOffset KLSafeArea::GetSafeAreaOffsets() const {
    const engine::Rect area = engine::Screen::safeArea();
    const int x = static_cast<int>(area.x);
    const int y = static_cast<int>(area.y);
    engine::RectOffset offsets;
    offsets.left = x;
    // Subtracts the already truncated x, so left and right agree: a 1000 wide screen with an area
    // 900 wide at x 40 gives 1000 - 900 - 40 = 60.
    offsets.right = static_cast<int>(static_cast<float>(engine::Screen::width()) - area.width - static_cast<float>(x));
    offsets.top = static_cast<int>(static_cast<float>(engine::Screen::height()) - area.height - static_cast<float>(y));
    offsets.bottom = y;
    return offsets;
}

}  // namespace kl
