/*
 * Computes poses and maintains the object tree. Only local values are stored: world values are
 * worked out on each call by walking up the parent_ pointers, and the world setters convert back
 * to local ones. Each link has two sides, parent_ and an entry in the parent's children_, or in
 * the scene's root list when there is no parent. EngineInternals::SetParent changes both sides
 * together, then reports the new pose, notifies the behaviours of the subtree and passes on the
 * active state.
 */
#include "platform/engine/Transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/EngineState.h"
#include "platform/engine/Log.h"

namespace engine {
namespace {

constexpr double DEG = std::numbers::pi / 180.0;

float Normalize(double degrees) {
    double r = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its input, so -90 arrives here as -90 and leaves as 270.
    if (r < 0) r += 360.0;
    // A tiny negative remainder plus 360 can round to exactly 360, which has to read as 0.
    if (r >= 360.0) r -= 360.0;
    return static_cast<float>(r);
}

}  // namespace

// --- matrices ---------------------------------------------------------------------------------

Transform::Affine Transform::Affine::operator*(const Affine& m) const {
    Affine r;
    r.a = a * m.a + b * m.c;
    r.b = a * m.b + b * m.d;
    r.c = c * m.a + d * m.c;
    r.d = c * m.b + d * m.d;
    // m's translation passes through this matrix before its own is added: in a product, the right
    // operand acts on the point first.
    r.tx = a * m.tx + b * m.ty + tx;
    r.ty = c * m.tx + d * m.ty + ty;
    r.sz = sz * m.sz;
    r.tz = sz * m.tz + tz;
    return r;
}

Transform::Affine Transform::LocalMatrix() const {
    // Most elements are not turned: spare them the trigonometry.
    const double c = localRotation_ == 0 ? 1.0 : std::cos(localRotation_ * DEG);
    const double s = localRotation_ == 0 ? 0.0 : std::sin(localRotation_ * DEG);
    Affine m;
    // Scale acts first, then rotation, then translation. With scale (2, 1) and a turn of 90, the
    // point (1, 0) goes to (2, 0), then (0, 2), then moves by the local position.
    m.a = c * localScale_.x;
    m.b = -s * localScale_.y;
    m.c = s * localScale_.x;
    m.d = c * localScale_.y;
    m.tx = localPosition_.x;
    m.ty = localPosition_.y;
    m.sz = localScale_.z;
    m.tz = localPosition_.z;
    return m;
}

Transform::Affine Transform::WorldMatrix() const {
    Affine m = LocalMatrix();
    // Ancestors multiply from the left, nearest first, which ends as root * ... * parent * local.
    for (const Transform* p = parent_; p != nullptr; p = p->parent_) m = p->LocalMatrix() * m;
    return m;
}

Vector3 Transform::TransformPoint(Vector3 local) const { return WorldMatrix().Apply(local); }

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Affine m = WorldMatrix();
    double det = m.a * m.d - m.b * m.c;
    // A zero scale flattens an axis and leaves no inverse. The zero vector stands in for it, so
    // SetPosition under such a parent puts the object at the parent's origin.
    if (det == 0 || m.sz == 0) return Vector3::zero();
    double x = world.x - m.tx;
    double y = world.y - m.ty;
    return {static_cast<float>((m.d * x - m.b * y) / det), static_cast<float>((-m.c * x + m.a * y) / det),
            static_cast<float>((world.z - m.tz) / m.sz)};
}

// --- local and world pose ---------------------------------------------------------------------

void Transform::SetLocalPosition(Vector3 value) {
    localPosition_ = value;
    OnPoseChanged();
}

float Transform::localRotation() const { return Normalize(localRotation_); }

void Transform::SetLocalRotation(float degrees) {
    // Stored as given: 450 stays 450 here, and localRotation() reads it as 90.
    localRotation_ = degrees;
    OnPoseChanged();
}

void Transform::SetLocalScale(Vector3 value) {
    localScale_ = value;
    OnPoseChanged();
}

Vector3 Transform::position() const { return TransformPoint(Vector3::zero()); }

void Transform::SetPosition(Vector3 value) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(value) : value); }

float Transform::rotation() const {
    // Adds the raw angles up the chain and folds once at the end: 180 under a parent at 270 sums
    // to 450 and reads 90. Scales play no part.
    double sum = localRotation_;
    for (const Transform* p = parent_; p != nullptr; p = p->parent_) sum += p->localRotation_;
    return Normalize(sum);
}

void Transform::SetRotation(float degrees) {
    double parentRotation = parent_ ? parent_->rotation() : 0.0;
    // A world angle of 30 under a parent at 90 gives -60, stored as 300.
    SetLocalRotation(Normalize(degrees - parentRotation));
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (const Transform* p = parent_; p != nullptr; p = p->parent_) s = Vector3::Scale(s, p->localScale_);
    return s;
}

// --- hierarchy --------------------------------------------------------------------------------

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_ != nullptr) t = t->parent_;
    return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[index];
}

int Transform::GetSiblingIndex() const {
    if (parent_ != nullptr) {
        auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
        return static_cast<int>(it - parent_->children_.begin());
    }
    // A root's siblings are in its scene's root list, which holds game objects rather than
    // transforms.
    GameObject* go = gameObject();
    if (go == nullptr || go->IsDestroyed()) return 0;
    auto& roots = detail::EngineInternals::SceneRoots(go->scene().handle());
    auto it = std::find(roots.begin(), roots.end(), go);
    return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
}

namespace {
template <class T>
void MoveTo(std::vector<T*>& list, T* item, int index) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    // Clamped after the removal, so the index counts places among the other items. In [A, B, C],
    // moving A to 2 gives [B, C, A], and so does any larger index.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, item);
}
}  // namespace

void Transform::SetSiblingIndex(int index) {
    if (parent_ != nullptr) {
        MoveTo(parent_->children_, this, index);
        detail::MarkLayoutChanged(parent_->gameObject());
        return;
    }
    GameObject* go = gameObject();
    if (go == nullptr || go->IsDestroyed()) return;
    MoveTo(detail::EngineInternals::SceneRoots(go->scene().handle()), go, index);
}

// The huge index relies on the clamp in MoveTo to mean the end of the list.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        // Only direct children are compared, and the first match is final: with two children named
        // "A", "A/B" searches the first one alone.
        for (Transform* child : at->children_) {
            if (child->gameObject() != nullptr && child->gameObject()->name() == part) {
                next = child;
                break;
            }
        }
        if (next == nullptr) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    // An empty path never leaves this transform and gives nullptr; a trailing slash is ignored, so
    // "A/" finds "A".
    return at == this ? nullptr : const_cast<Transform*>(at);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    // The walk starts at this transform, so it counts as its own child. SetParent depends on that
    // to refuse an object as its own parent.
    for (const Transform* t = this; t != nullptr; t = t->parent_) {
        if (t == ancestor) return true;
    }
    return false;
}

void Transform::DetachChildren() {
    // Works on a copy, because each SetParent call erases the child from children_.
    auto children = children_;
    for (Transform* child : children) child->SetParent(nullptr, true);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    detail::EngineInternals::SetParent(this, parent, worldPositionStays);
}

namespace detail {

// Gives the scene's own list for editing in place. An unknown handle gets a shared list, emptied
// on each call so that nothing pushed into it earlier shows up.
std::vector<GameObject*>& EngineInternals::SceneRoots(int handle) {
    Engine::Impl& e = Require();
    auto it = e.scenes.find(handle);
    if (it == e.scenes.end()) {
        static std::vector<GameObject*> none;
        none.clear();
        return none;
    }
    return it->second.roots;
}

void EngineInternals::MoveToScene(GameObject* go, int handle) {
    go->sceneHandle_ = handle;
    for (Transform* child : go->transform_->children_) MoveToScene(child->gameObject(), handle);
}

void EngineInternals::NotifyParentChanged(GameObject* go) {
    // Indexed, with the size read again each turn, because a callback may add components and so
    // invalidate iterators.
    for (std::size_t i = 0; i < go->components_.size(); ++i) {
        auto* b = dynamic_cast<Behaviour*>(go->components_[i].get());
        if (b != nullptr && b->awoken_ && !b->IsDestroyed())
            Guard(b, "OnTransformParentChanged", [b] { b->OnTransformParentChanged(); });
    }
    // Copied because callbacks further down may reparent objects and change the list during the
    // loop.
    auto children = go->transform_->children_;
    for (Transform* child : children) NotifyParentChanged(child->gameObject());
}

void EngineInternals::SetParent(Transform* t, Transform* parent, bool worldPositionStays) {
    GameObject* go = t->gameObject();
    if (go == nullptr || go->IsDestroyed() || go->destroying_) return;
    // Setting the same parent again does nothing: the sibling order stays and no callback runs.
    if (parent == t->parent_) return;
    if (parent != nullptr) {
        GameObject* pgo = parent->gameObject();
        if (pgo == nullptr || pgo->IsDestroyed() || pgo->destroying_) {
            Log::Error("[Transform] cannot parent '" + go->name() + "' to a destroyed object");
            return;
        }
        if (parent->IsChildOf(t)) {
            Log::Error("[Transform] cannot parent '" + go->name() + "' to its own descendant '" + pgo->name() + "'");
            return;
        }
    }
    // Read before the links change, since these values are computed through parent_.
    Vector3 worldPosition = t->position();
    float worldRotation = t->rotation();
    Vector3 worldScale = t->lossyScale();

    // Out of the old place.
    MarkLayoutChanged(go);
    if (t->parent_ != nullptr) {
        MarkLayoutChanged(t->parent_->gameObject());
        std::erase(t->parent_->children_, t);
    } else {
        std::erase(SceneRoots(go->sceneHandle_), go);
    }
    // Into the new one.
    t->parent_ = parent;
    if (parent != nullptr) {
        parent->children_.push_back(t);
        int scene = parent->gameObject()->sceneHandle_;
        // A subtree lies in one scene, so every descendant takes the new parent's handle. An
        // object that becomes a root stays in the scene it was in.
        if (scene != go->sceneHandle_) MoveToScene(go, scene);
    } else {
        SceneRoots(go->sceneHandle_).push_back(go);
    }

    if (worldPositionStays) {
        // The fields are written directly rather than through the setters, so OnPoseChanged runs
        // once, when the parent and all three values are in place.
        t->localPosition_ = parent ? parent->InverseTransformPoint(worldPosition) : worldPosition;
        t->localRotation_ = Normalize(worldRotation - (parent ? parent->rotation() : 0.0f));
        Vector3 ps = parent ? parent->lossyScale() : Vector3::one();
        // A world scale of 3 under a parent scale of 2 gives 1.5. Under a parent scale of 0 no
        // local value can restore it, so the current one is kept.
        auto divide = [](float w, float p, float fallback) { return p != 0 ? w / p : fallback; };
        t->localScale_ = {divide(worldScale.x, ps.x, t->localScale_.x), divide(worldScale.y, ps.y, t->localScale_.y),
                          divide(worldScale.z, ps.z, t->localScale_.z)};
    }
    t->OnPoseChanged();

    // Runs after the links and pose are final, so callbacks see the new place. The parent's active
    // state is read afterwards and so includes what they changed.
    NotifyParentChanged(go);
    bool parentActive = parent == nullptr || parent->gameObject()->activeInHierarchy_;
    PropagateActive(go, parentActive);
}

}  // namespace detail
}  // namespace engine
