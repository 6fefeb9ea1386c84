#pragma once
// One touch or mouse interaction, watched frame by frame by a routine on a host component:
//
//   if (auto interaction = KLInteractionLib::GetSingleTouchInteraction()) {
//       interaction->MonitorTouch(this, [](Interaction& i) { Follow(i.position()); },
//                                 [](Interaction& i) { if (i.tap()) Select(); });
//   }
//
// While a watch runs no other single-touch interaction is handed out. The watch ends when the
// pointer is up, and also when its host is disabled, deactivated or destroyed, or a callback
// throws: the in-course flag is released in every case. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/engine/GameObject.h"
#include "platform/engine/Routine.h"
#include "platform/engine/input/TouchInput.h"

namespace kl {

enum class InteractionType : std::int32_t { touch = 0, click = 1 };

class Interaction : public std::enable_shared_from_this<Interaction> {
public:
    using InteractionCallback = std::function<void(Interaction&)>;
    static constexpr float TAP_THRESHOLD = 0.01f;

    explicit Interaction(InteractionType type, engine::Touch touch = {});

    InteractionType type;
    // The touch that created the interaction.
    engine::Touch touch;
    // A fraction of the screen's size.
    float tapThreshold = TAP_THRESHOLD;
    float distance = 0;

    // Screen pixels.
    engine::Vector2 position() const { return position_; }
    engine::Vector2 initialPosition() const { return initialPosition_; }
    // Seconds, summed frame by frame while watched.
    float duration() const { return duration_; }

    // Moved less than 1 % of the screen on both axes since the watch began.
    bool tap() const;

    // Sets the in-course flag and starts the watch on the host. The interaction must be owned
    // by a shared_ptr (GetSingleTouchInteraction gives one); the watch keeps it alive.
    void MonitorTouch(engine::Behaviour* host, InteractionCallback moved, InteractionCallback ended);

private:
    friend class KLInteractionLib;
    engine::Routine Watch(std::shared_ptr<Interaction> self, InteractionCallback moved, InteractionCallback ended,
                          std::uint64_t watch);

    engine::Vector2 position_{};
    engine::Vector2 initialPosition_{};
    float duration_ = 0;
};

}  // namespace kl
