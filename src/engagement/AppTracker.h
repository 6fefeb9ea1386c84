#pragma once
// Starts the attribution SDK when the engine starts the component: the application identifier
// and the build configuration's attribution key, push sender number and App Store id, then the
// SDK's debug flag, key, app id, start, conversion data and sender number, in that order.

#include <string>

#include "platform/engine/Component.h"

namespace kl {

class AppTracker : public engine::Behaviour {
public:
    // Set in the scene; turns on the SDK's own debug logging.
    bool isDebug = false;

    void Start() override;

    const std::string& appBundle() const { return appBundle_; }
    const std::string& callbackClassName() const { return callbackClassName_; }

private:
    std::string appsFlyerKey_;
    std::string gcmNumber_;
    std::string iosAppID_;
    std::string appBundle_;
    std::string callbackClassName_ = "AppTracker";
};

}  // namespace kl
