#pragma once
// The splash's bar: fills with the hub's start-up progress (0 to 1).

#include "platform/async/Event.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Image.h"

namespace app {

class SplashProgressBar : public engine::Behaviour {
public:
    explicit SplashProgressBar(engine::Image* fill) : fill_(fill) {}

    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Ref<engine::Image> fill_;
    async::Subscription progress_;
};

}  // namespace app
