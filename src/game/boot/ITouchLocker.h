#pragma once
// A full-screen layer that takes every touch while it is on. Not counted: any number of locks
// is undone by one release.

namespace game {

class ITouchLocker {
public:
    virtual ~ITouchLocker() = default;
    virtual void LockTouch() = 0;
    virtual void ReleaseTouch() = 0;
    virtual bool IsLocked() const = 0;
};

}  // namespace game
