#pragma once
// The game's loading overlay. Not counted: any number of shows is undone by one hide.

namespace game {

class ILoadingIndicator {
public:
    virtual ~ILoadingIndicator() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

}  // namespace game
