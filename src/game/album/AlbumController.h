#pragma once
// The album's paging: the current page, which pages are drawn (the current one and two on each
// side), and which drawn page plays its music. A page that is loading counts as not drawn; when
// its load ends the rule is applied to it at once (its music when it is current, taken down when
// it is out of range), so that the album never starts silent or keeps more pages than the rule
// allows. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/engine/ui/ScrollSnap.h"
#include "platform/engine/ui/UIEvent.h"

namespace game {

class AlbumPageController;

class AlbumController {
public:
    static constexpr std::int32_t PAGE_LOAD_BUFFER = 2;

    explicit AlbumController(engine::ScrollSnap* scroller);
    ~AlbumController();
    AlbumController(const AlbumController&) = delete;
    AlbumController& operator=(const AlbumController&) = delete;

    std::int32_t CurrentPageIndex = -1;
    std::int32_t TotalPageCount = 0;

    void OnPageCreated(std::shared_ptr<AlbumPageController> page);
    void OnPageScrolling(std::int32_t targetPageIndex);
    void GoToPage(std::int32_t index);
    void OnPageChanged();

    const std::vector<std::shared_ptr<AlbumPageController>>& pages() const { return pages_; }

private:
    // Music, then drawing, for one page.
    void Apply(std::size_t index);
    bool InRange(std::size_t index) const;

    std::vector<std::shared_ptr<AlbumPageController>> pages_;
    engine::Ref<engine::ScrollSnap> screenScrollController_;
    engine::ListenerId listener_ = 0;
    bool listening_ = false;
};

}  // namespace game
