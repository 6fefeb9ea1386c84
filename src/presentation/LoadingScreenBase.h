#pragma once
// The base of every loading screen and splash. A loading-screen template is a template
// (engine::Prefab) whose root object carries this component or a subclass; the loading-screen
// manager instantiates it, calls Show once, and Hide when the screen is to go. A subclass may
// override both, for instance to fade in and out; its Hide must still get rid of the object in
// the end (the base's Hide does that).

#include "platform/engine/Component.h"

namespace kl {

class LoadingScreenBase : public engine::Behaviour {
public:
    // Right after the screen was instantiated. Does nothing here.
    virtual void Show();
    // Gives the screen's object back through the instance manager: to its pool when its template
    // is pooled, else it is destroyed at the end of the frame.
    virtual void Hide();
};

}  // namespace kl
