/*
 * Routes scroll, wheel and header notices of forms controls to the CListView2 objects that asked
 * for them, which then raise their own events. Each Init method enters its object in the registry
 * of one hook kind, under the window's handle, and connects the control's notices. A later notice
 * looks the owner up by that handle and calls its raising method. The matching UnInit must name
 * the hooked handle and the same variant to release it. All instances share this process-wide
 * state, and the registry's shared pointers keep an owner alive while it is entered.
 */
#include "testlib/CListView2.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <automation/error.h>
#include <forms/Control.h>
#include <forms/FlexGrid.h>
#include <forms/InputEvents.h>
#include <forms/ListView.h>

namespace testlib {

namespace {

// One kind's state: the owner registry (none until first used, dropped when it empties)
// and, per variant, the hooked window and the connections that stand for its replaced
// window procedure.
struct Variant {
    // 0 stands for no hooked window.
    std::int32_t hwnd = 0;
    std::vector<automation::ScopedConnection> hooks;
};

struct KindState {
    std::optional<std::map<std::string, std::shared_ptr<CListView2>>> registry;
    std::array<Variant, 2> variants;  // plain, test-guide
};

// The kind's numeric value is the index, so HookKind must stay within 0 to 3; a further kind needs
// a larger array.
KindState& state(HookKind kind) {
    static std::array<KindState, 4> states;
    return states[static_cast<std::size_t>(kind)];
}

// Handle 4660 becomes "H4660". The variant is not part of the key, so the plain and the test-guide
// hook of one window share one entry.
std::string ownerKey(std::int32_t hwnd) {
    return "H" + std::to_string(hwnd);
}

// The owner of a window at the time of a notice; none when the registry is missing or empty.
std::shared_ptr<CListView2> ownerOf(HookKind kind, std::int32_t hwnd) {
    const auto& registry = state(kind).registry;
    if (!registry || registry->empty()) {
        return nullptr;
    }
    const auto it = registry->find(ownerKey(hwnd));
    // The shared pointer handed back keeps the owner alive through the notice, even if a listener
    // unhooks it meanwhile.
    return it == registry->end() ? nullptr : it->second;
}

void removeOwner(KindState& s, std::size_t variant, std::int32_t hwnd) {
    if (s.registry) {
        s.registry->erase(ownerKey(hwnd));
        if (s.registry->empty()) {
            s.registry.reset();
            // 1 - variant is the other variant's index (0 gives 1, 1 gives 0). With no owner left,
            // its window counts as unhooked too. If plain holds window 100 and test-guide 200,
            // releasing 100 leaves "H200", and this step is not reached.
            s.variants[1 - variant].hwnd = 0;
        }
    }
}

// Connects the kind's notices of the control behind hwnd; nothing for a handle of no
// control.
std::vector<automation::ScopedConnection> connect(HookKind kind, bool testGuide,
                                                  std::int32_t hwnd) {
    std::vector<automation::ScopedConnection> hooks;
    const auto control = forms::controlFromHandle(hwnd);
    if (!control) {
        return hooks;
    }
    // Each cast gives null when the control does not offer that type, and the cases below connect
    // only what is there.
    auto* mouse = dynamic_cast<forms::MouseInput*>(control.get());
    auto* list = dynamic_cast<forms::ListView*>(control.get());
    auto* grid = dynamic_cast<forms::FlexGrid*>(control.get());
    // Looks the owner up at every notice instead of binding it now, so a notice without an entry
    // does nothing. Kind and handle are captured by value because the handlers outlive this call.
    const auto owned = [kind, hwnd](auto member) {
        return [kind, hwnd, member](auto&&... args) {
            if (const auto owner = ownerOf(kind, hwnd)) {
                member(*owner, args...);
            }
        };
    };
    switch (kind) {
        case HookKind::listView:
            if (list) {
                hooks.emplace_back(list->Scroll.connect(owned([](CListView2& o) { o.SetText(); })));
                if (testGuide) {
                    // The header does not start resizing a column of width 0.
                    hooks.emplace_back(list->BeginColumnResize.connect(
                        [](forms::ColumnHeader& column, bool& cancel) {
                            if (column.Width() == 0) {
                                cancel = true;
                            }
                        }));
                }
            } else if (grid) {
                hooks.emplace_back(
                    grid->OperatorScroll.connect(owned([](CListView2& o) { o.SetText(); })));
            }
            if (mouse) {
                hooks.emplace_back(mouse->MouseWheel.connect(owned([](CListView2& o, int r) {
                    // The owner's method takes a reference; with this local copy, a listener's
                    // change to the rotation does not reach the control.
                    std::int32_t rotation = r;
                    o.MouseWheel(rotation);
                })));
            }
            break;
        case HookKind::mqsaGrid:
            if (mouse) {
                hooks.emplace_back(mouse->MouseWheel.connect(owned([](CListView2& o, int r) {
                    std::int32_t rotation = r;
                    o.MouseWheelMQSA(rotation);
                })));
            }
            break;
        case HookKind::mqsaTextBox:
            if (mouse) {
                hooks.emplace_back(mouse->MouseWheel.connect(
                    owned([](CListView2& o, int) { o.MouseWheelMQSATB(); })));
            }
            break;
        case HookKind::header:
            // The handle must be the header's own, not that of the list it belongs to; otherwise
            // nothing is connected.
            if (list && list->headerhWnd() == hwnd) {
                hooks.emplace_back(list->HeaderMouseDown.connect(
                    owned([](CListView2& o) { o.ListViewHeaderClick(); })));
            }
            break;
    }
    return hooks;
}

void unhookVariant(KindState& s, std::size_t variant) {
    Variant& v = s.variants[variant];
    const std::int32_t hooked = v.hwnd;
    // Disconnects first, because erasing the owner's entry may release the last reference and
    // destroy the CListView2.
    v.hooks.clear();
    removeOwner(s, variant, hooked);
    v.hwnd = 0;
}

void hook(HookKind kind, bool testGuide, CListView2& owner, std::int32_t hwnd) {
    KindState& s = state(kind);
    const std::size_t variant = testGuide ? 1 : 0;
    if (!s.registry) {
        s.registry.emplace();
        s.variants[0].hwnd = 0;
        s.variants[1].hwnd = 0;
    }
    // A variant holds one window at a time, so hooking another releases the earlier one.
    if (s.variants[variant].hwnd != 0) {
        unhookVariant(s, variant);
    }
    // The release above drops the registry when it removes the last owner, so it may have to be
    // created again before the new entry.
    if (!s.registry) {
        s.registry.emplace();
    }
    // The lock gives nothing for an object that no shared pointer owns; no entry is then made for
    // it.
    if (auto self = owner.weak_from_this().lock()) {
        (*s.registry)[ownerKey(hwnd)] = self;
    }
    s.variants[variant].hooks = connect(kind, testGuide, hwnd);
    // Recorded even when no notice could be connected, so that unhook still finds the window and
    // removes its entry.
    s.variants[variant].hwnd = hwnd;
}

void unhook(HookKind kind, bool testGuide, std::int32_t hwnd) {
    KindState& s = state(kind);
    const std::size_t variant = testGuide ? 1 : 0;
    // Only the window that is hooked is released.
    if (s.variants[variant].hwnd != 0 && s.variants[variant].hwnd == hwnd) {
        unhookVariant(s, variant);
    }
}

}  // namespace

// The returned Variant is empty whether or not a control was found behind the handle, so it tells
// the caller nothing about success.
automation::Variant CListView2::Init(std::int32_t hwnd, bool bTestGuide) {
    automation::skipOnError([&] { hook(HookKind::listView, bTestGuide, *this, hwnd); });
    return {};
}
// The registry may hold the last reference to this object, so no member may be used after the
// unhook.
automation::Variant CListView2::UnInit(std::int32_t hwnd, bool bTestGuide) {
    automation::skipOnError([&] { unhook(HookKind::listView, bTestGuide, hwnd); });
    return {};
}
automation::Variant CListView2::InitMQSA(std::int32_t hwnd, bool bTestGuide) {
    automation::skipOnError([&] { hook(HookKind::mqsaGrid, bTestGuide, *this, hwnd); });
    return {};
}
automation::Variant CListView2::UnInitMQSA(std::int32_t hwnd, bool bTestGuide) {
    automation::skipOnError([&] { unhook(HookKind::mqsaGrid, bTestGuide, hwnd); });
    return {};
}
automation::Variant CListView2::InitMQSATB(std::int32_t hwnd, bool bTestGuide) {
    automation::skipOnError([&] { hook(HookKind::mqsaTextBox, bTestGuide, *this, hwnd); });
    return {};
}
automation::Variant CListView2::UnInitMQSATB(std::int32_t hwnd, bool bTestGuide) {
    automation::skipOnError([&] { unhook(HookKind::mqsaTextBox, bTestGuide, hwnd); });
    return {};
}
automation::Variant CListView2::InitChild(std::int32_t hwnd) {
    automation::skipOnError([&] { hook(HookKind::header, false, *this, hwnd); });
    return {};
}
automation::Variant CListView2::UnInitChild(std::int32_t hwnd) {
    automation::skipOnError([&] { unhook(HookKind::header, false, hwnd); });
    return {};
}

// Sets no text: it is the scroll notice's target and only raises ListViewScrolled.
void CListView2::SetText() {
    automation::skipOnError([&] { ListViewScrolled.raise(); });
}
void CListView2::MouseWheel(std::int32_t& Rotation) {
    automation::skipOnError([&] { MouseWheelEvent.raise(Rotation); });
}
void CListView2::MouseWheelMQSA(std::int32_t& Rotation) {
    automation::skipOnError([&] { MouseWheelEventMQSA.raise(Rotation); });
}
void CListView2::MouseWheelMQSATB() {
    automation::skipOnError([&] { MouseWheelEventMQSATB.raise(); });
}
void CListView2::ListViewHeaderClick() {
    automation::skipOnError([&] { ListViewHeaderClicked.raise(); });
}

// Reports the plain variant only; a window hooked for the test guide does not show here. 0 means
// none.
std::int32_t HookedListViewHwnd() {
    return state(HookKind::listView).variants[0].hwnd;
}

std::shared_ptr<CListView2> HookOwner(HookKind kind, std::int32_t hwnd) {
    return ownerOf(kind, hwnd);
}

// Tells whether the registry has been created, which is not the same as holding an owner.
bool HookRegistryExists(HookKind kind) {
    return state(kind).registry.has_value();
}

}  // namespace testlib
