#pragma once
// The album's signals on the game's signal dispatcher.

#include <cstdint>

#include "frame/SignalDispatcher.h"

namespace game {

// A page was taken down; its draggable stickers, which live outside its template, go with it.
class PageHidden : public kl::Signal {
public:
    explicit PageHidden(std::int32_t pageId) : PageId(pageId) {}
    std::int32_t PageId;
};

// The server refused a glue (or its confirmation failed) and the local glue was undone: the
// sticker's page gives it back as a draggable sticker, its slot lets its card go.
class GlueOperationReverted : public kl::Signal {
public:
    explicit GlueOperationReverted(std::int32_t id) : stickerId(id) {}
    std::int32_t stickerId;
};

}  // namespace game
