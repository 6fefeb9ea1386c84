/*
 * Builds plain UI elements and records which pointer, drag and drop events reach them. A test owns
 * one Journal and hands its address to several recorder components; each appends a tagged line as
 * its handler is called, so the journal shows the order across objects. The recorders hold only
 * that address, so the journal must outlive every event they can still receive.
 */
#pragma once
// Small builders and a handler journal for the UI tests.

#include <string>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/input/EventHandlers.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"

namespace uitest {

// An element whose rectangle is centred at `centre` in its parent's lower-left-based space
// (screen pixels when the parent is a root overlay canvas), with an Image unless told not to.
inline engine::GameObject* Box(const std::string& name, engine::Transform* parent, engine::Vector2 centre, engine::Vector2 size,
                               bool image = true) {
    engine::GameObject* go = engine::ui::CreateElement(name, parent);
    auto* rt = engine::ui::RectOf(go);
    // With both anchors on the parent's lower left corner, the size delta is the full size and the
    // anchored position is the distance from that corner. A 600 x 600 box at (540, 960) covers x
    // 240 to 840 and y 660 to 1260.
    rt->SetAnchors({0, 0}, {0, 0});
    rt->SetPivot({0.5f, 0.5f});
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(centre);
    if (image) go->AddComponent<engine::Image>();
    return go;
}

struct Journal {
    std::vector<std::string> lines;
    void Add(std::string line) { lines.push_back(std::move(line)); }
    void Clear() { lines.clear(); }
    // Compares whole lines, so the tag must be given too: "A.Drag" counts neither "A.DragX" nor
    // "B.Drag". A line that was never written gives 0.
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& l : lines) n += l == line ? 1 : 0;
        return n;
    }
};

// Writes "<tag>.<Event>" for every pointer event it gets.
class PointerRecorder : public engine::Behaviour,
                        public engine::IPointerDownHandler,
                        public engine::IPointerUpHandler,
                        public engine::IPointerClickHandler,
                        public engine::IPointerEnterHandler,
                        public engine::IPointerExitHandler {
public:
    // The journal is borrowed and not checked for null; the tag is what tells several recorders in
    // one journal apart.
    PointerRecorder(Journal* j, std::string tag) : j_(j), tag_(std::move(tag)) {}
    void OnPointerDown(engine::PointerEventData&) override { j_->Add(tag_ + ".Down"); }
    void OnPointerUp(engine::PointerEventData&) override { j_->Add(tag_ + ".Up"); }
    void OnPointerClick(engine::PointerEventData&) override { j_->Add(tag_ + ".Click"); }
    void OnPointerEnter(engine::PointerEventData&) override { j_->Add(tag_ + ".Enter"); }
    void OnPointerExit(engine::PointerEventData&) override { j_->Add(tag_ + ".Exit"); }

protected:
    // Protected, so that the drag recorder derived from this class writes into the same journal
    // under the same tag.
    Journal* j_;
    std::string tag_;
};

// Also receives drags and drops.
class DragRecorder : public PointerRecorder,
                     public engine::IInitializePotentialDragHandler,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler,
                     public engine::IEndDragHandler,
                     public engine::IDropHandler {
public:
    using PointerRecorder::PointerRecorder;
    void OnInitializePotentialDrag(engine::PointerEventData&) override { j_->Add(tag_ + ".InitDrag"); }
    void OnBeginDrag(engine::PointerEventData&) override { j_->Add(tag_ + ".BeginDrag"); }
    void OnDrag(engine::PointerEventData& e) override {
        j_->Add(tag_ + ".Drag");
        // The journal keeps only event names, so the last pointer position is kept here. It stays
        // (0, 0) until the first drag event.
        lastDrag = e.position;
    }
    void OnEndDrag(engine::PointerEventData&) override { j_->Add(tag_ + ".EndDrag"); }
    void OnDrop(engine::PointerEventData&) override { j_->Add(tag_ + ".Drop"); }
    engine::Vector2 lastDrag{};
};

// Receives drops only.
class DropRecorder : public engine::Behaviour, public engine::IDropHandler {
public:
    // It is no PointerRecorder, so it handles no press, click or drag, and an object with this
    // component alone can only add drop lines.
    DropRecorder(Journal* j, std::string tag) : j_(j), tag_(std::move(tag)) {}
    void OnDrop(engine::PointerEventData&) override { j_->Add(tag_ + ".Drop"); }

private:
    Journal* j_;
    std::string tag_;
};

}  // namespace uitest
