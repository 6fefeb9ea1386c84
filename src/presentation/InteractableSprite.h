#pragma once
// A base for sprites the player touches: its box collider follows the sprite renderer's size,
// so hits match what is drawn. Subclasses react through the three actions (empty here).

#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Vector.h"

namespace engine {
class BoxCollider2D;
class SpriteRenderer;
}  // namespace engine

namespace kl {

class Interaction;

class InteractableSprite : public engine::Behaviour {
public:
    // Not read here; for subclasses.
    float arbitraryFactor = 0;
    bool userInteracting = false;
    // Its own sprite renderer when none is set.
    engine::Ref<engine::SpriteRenderer> renderer;

    bool drageable() const { return drageable_; }
    engine::BoxCollider2D* collider() const { return bCollider.get(); }

    virtual void DraggedAction(Interaction& interaction, engine::Vector3 clickOffset) {
        (void)interaction;
        (void)clickOffset;
    }
    virtual void TapAction() {}
    virtual void TouchEndAction() {}

    // The collider (on the renderer's object) takes the size of the renderer's world box.
    void CorrectColliderBounds();

    void Start() override;
    void Update() override;

protected:
    void SetDrageable(bool value) { drageable_ = value; }

    engine::Ref<engine::BoxCollider2D> bCollider;

private:
    bool drageable_ = false;
};

}  // namespace kl
