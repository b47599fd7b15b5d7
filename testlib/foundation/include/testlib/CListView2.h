// Notices that list views, grids and in-place text boxes give their user controls: scrolled,
// wheel turned, header pressed, and, in the test-guide window, no dragging open of a column
// of width 0. A CListView2 hooks one window, found by its handle, by connecting to the
// control's notices; unhooking disconnects. Per kind of window and variant (plain or
// test-guide) one window is hooked at a time; its owner is kept in the kind's registry under
// "H" and the handle. The owner's member runs before the control acts on the input.
#pragma once

#include <cstdint>
#include <memory>

#include <automation/event.h>
#include <automation/object.h>
#include <automation/variant.h>

namespace testlib {

class CListView2 : public virtual automation::Object,
                   public std::enable_shared_from_this<CListView2> {
  public:
    // List views and flex grids: scroll and wheel.
    automation::Variant Init(std::int32_t hwnd, bool bTestGuide);
    automation::Variant UnInit(std::int32_t hwnd, bool bTestGuide);
    void SetText();
    void MouseWheel(std::int32_t& Rotation);
    // MQSA grids: wheel.
    automation::Variant InitMQSA(std::int32_t hwnd, bool bTestGuide);
    automation::Variant UnInitMQSA(std::int32_t hwnd, bool bTestGuide);
    void MouseWheelMQSA(std::int32_t& Rotation);
    // MQSA in-place text boxes: wheel.
    automation::Variant InitMQSATB(std::int32_t hwnd, bool bTestGuide);
    automation::Variant UnInitMQSATB(std::int32_t hwnd, bool bTestGuide);
    void MouseWheelMQSATB();
    // A list view's header (its header handle): pressed.
    automation::Variant InitChild(std::int32_t hwnd);
    automation::Variant UnInitChild(std::int32_t hwnd);
    void ListViewHeaderClick();

    automation::Event<> ListViewScrolled;
    automation::Event<std::int32_t&> MouseWheelEvent;
    automation::Event<std::int32_t&> MouseWheelEventMQSA;
    automation::Event<> MouseWheelEventMQSATB;
    automation::Event<> ListViewHeaderClicked;
};

// The window hooked by Init in the plain variant; 0 when none.
std::int32_t HookedListViewHwnd();

// The hook kinds and the owner kept for a window (for tests and diagnostics).
enum class HookKind { listView, mqsaGrid, mqsaTextBox, header };
std::shared_ptr<CListView2> HookOwner(HookKind kind, std::int32_t hwnd);
// Whether the kind's owner registry exists (it is dropped when it becomes empty).
bool HookRegistryExists(HookKind kind);

}  // namespace testlib
