#pragma once
// The transform of a scene object: its parent, its ordered children and its pose. Poses live on
// the x-y plane: a position (z kept for depth), a rotation about the viewer axis in degrees,
// and a scale. World values compose the parents' affine transforms; lossyScale is the product
// of the scales up the chain (exact while no rotated parent scales unevenly).
//
// A subclass (the UI's rect transform) can stand in for it: GameObject::CreateWith<T>().

#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"

namespace engine {

class Transform : public Component {
public:
    Transform() = default;

    // --- hierarchy ---
    Transform* parent() const { return parent_; }
    // Keeps the world pose when worldPositionStays (the local values change), else the local
    // values. A parent of nullptr makes the object a root of its scene. Refused (logged) for a
    // parent inside this object's own subtree, or a destroyed one.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    // Position among the siblings (the scene's roots for a root).
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // A descendant by a "/"-separated path of child names ("Panel/Button"); nullptr if none.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* ancestor) const;
    void DetachChildren();

    // --- local pose ---
    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 value);
    // Degrees about the viewer axis, in [0, 360).
    float localRotation() const;
    void SetLocalRotation(float degrees);
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 value);

    // --- world pose ---
    Vector3 position() const;
    void SetPosition(Vector3 value);
    float rotation() const;
    void SetRotation(float degrees);
    Vector3 lossyScale() const;

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

    // The pose as a matrix, for passes that walk a tree top-down (parent's world times a child's
    // local gives the child's world without walking up again).
    struct Affine {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + b y + tx; y' = c x + d y + ty
        double sz = 1, tz = 0;                              // z' = sz z + tz
        Affine operator*(const Affine& m) const;
        Vector3 Apply(Vector3 p) const {
            return {static_cast<float>(a * p.x + b * p.y + tx), static_cast<float>(c * p.x + d * p.y + ty),
                    static_cast<float>(sz * p.z + tz)};
        }
    };
    Affine LocalMatrix() const;
    Affine WorldMatrix() const;

    // A RectTransform (a UI element), known without a cast.
    bool isRect() const { return isRect_; }

protected:
    // Called after the local pose or the parent changed (for subclasses that cache layout).
    virtual void OnPoseChanged() {}
    bool isRect_ = false;

private:
    friend struct detail::EngineInternals;

    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{};
    float localRotation_ = 0;
    Vector3 localScale_ = Vector3::one();
};

}  // namespace engine

#include "platform/engine/GameObject.h"
