/*
 * Hands over the queued events in push order and empties the queue.
 */
#include "platform/engine/backends/headless/HeadlessBackend.h"

namespace engine {

void HeadlessBackend::PollEvents(std::vector<BackendEvent>& out) {
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

}  // namespace engine
