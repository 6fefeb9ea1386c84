#pragma once
// The single-touch interaction in course: one at a time across the game.

#include <cstdint>
#include <memory>

namespace kl {

class Interaction;

class KLInteractionLib {
public:
    // True while an interaction is watched.
    static inline bool singleInteractionInCourse = false;

    // A new touch interaction for the first touch; none when there is no touch or one is
    // already watched.
    static std::shared_ptr<Interaction> GetSingleTouchInteraction();

private:
    friend class Interaction;
    // The watch that set the flag; only it (or a later one) releases it.
    static std::uint64_t BeginWatch();
    static void EndWatch(std::uint64_t watch);
    static inline std::uint64_t currentWatch_ = 0;
    static inline std::uint64_t lastWatch_ = 0;
};

}  // namespace kl
