#include "presentation/KLInteractionLib.h"

#include "platform/base/ResetRegistry.h"
#include "platform/engine/input/TouchInput.h"
#include "presentation/Interaction.h"

namespace kl {

std::shared_ptr<Interaction> KLInteractionLib::GetSingleTouchInteraction() {
    if (singleInteractionInCourse || engine::TouchInput::touchCount() == 0) return nullptr;
    engine::Touch first = engine::TouchInput::GetTouch(0);
    auto interaction = std::make_shared<Interaction>(InteractionType::touch, first);
    interaction->position_ = first.position;
    return interaction;
}

std::uint64_t KLInteractionLib::BeginWatch() {
    singleInteractionInCourse = true;
    currentWatch_ = ++lastWatch_;
    return currentWatch_;
}

void KLInteractionLib::EndWatch(std::uint64_t watch) {
    // A watch that ended late must not release the flag of a watch started after it.
    if (watch != currentWatch_) return;
    currentWatch_ = 0;
    singleInteractionInCourse = false;
}

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_KLINTERACTIONLIB{"KLInteractionLib",
                                                     [] { KLInteractionLib::singleInteractionInCourse = false; }};
}  // namespace

}  // namespace kl
