/*
 * Holds a set of controls and runs what they share: lookup, control arrays, alignment, focus, tab
 * order, window keys and pop-up menus. The focus is kept in focused_ of one host per window, the
 * one focusWindow reaches through containers and hosts, so focus calls go to that host. tabOrder
 * flattens nested hosts, docked controls of other forms and in-place editors into one list,
 * canTabTo filters it, and setFocusTo stores the choice before raising the events.
 */
#include "forms/ControlHost.h"

#include <algorithm>

#include <automation/error.h>
#include <automation/strings.h>

#include "forms/Application.h"
#include "forms/CommandButton.h"
#include "forms/Form.h"
#include "forms/InputEvents.h"
#include "forms/Menu.h"
#include "forms/Operator.h"
#include "forms/OptionButton.h"
#include "forms/TextBox.h"
#include "forms/UserControl.h"

namespace forms {

namespace {

// The visible items of a menu as pop-up entries; commands number the items depth first.
std::vector<PopupEntry> popupEntries(const Menu& menu, const Menu* defaultMenu,
                                     std::vector<Menu*>& byCommand) {
    // byCommand is shared by the whole recursion, and a command is the item's 1-based place in it,
    // which leaves 0 free for no choice. Separators and items with a submenu get no number. A
    // submenu holding Open and Close, followed by Quit, gives Open 1, Close 2 and Quit 3.
    std::vector<PopupEntry> entries;
    for (Menu* item : menu.Items()) {
        if (!item->Visible()) {
            continue;
        }
        PopupEntry entry;
        entry.caption = item->Caption();
        entry.separator = item->isSeparator();
        entry.enabled = item->Enabled();
        entry.checked = item->Checked();
        entry.isDefault = item == defaultMenu;
        if (!item->Items().empty()) {
            entry.submenu = popupEntries(*item, defaultMenu, byCommand);
        } else if (!entry.separator) {
            byCommand.push_back(item);
            entry.command = static_cast<std::int32_t>(byCommand.size());
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace
namespace {

constexpr std::int32_t kControlNotFound = 730;
constexpr std::int32_t kNameInUse = 727;
constexpr std::int32_t kNoSuchElement = 340;
constexpr std::int32_t kAlreadyLoaded = 360;

bool sameName(std::string_view a, std::string_view b) {
    return automation::LCase(a) == automation::LCase(b);
}

bool canTabTo(const VisualControl& control, bool tabStopsOnly);

// True when control sits (directly or further down) inside container.
bool isInside(const VisualControl& control, const VisualControl& container) {
    for (const VisualControl* c = &control; c; c = c->Container()) {
        if (c == &container) {
            return true;
        }
    }
    return false;
}

}  // namespace

Control* Controls::find(std::string_view name, std::int32_t index) const {
    for (const auto& control : items_) {
        // A negative index matches whatever index the control has, so a bare name finds the first
        // element in holding order, which need not be the one with the lowest index.
        if (sameName(control->Name(), name) && (index < 0 || control->Index() == index)) {
            return control.get();
        }
    }
    return nullptr;
}

Control& Controls::Item(const automation::Variant& indexOrName) const {
    if (indexOrName.isString()) {
        Control* found = find(indexOrName.toString());
        if (!found) {
            automation::raise(kControlNotFound);
        }
        return *found;
    }
    // A number is the zero-based position in holding order, not the control's Index within its
    // array.
    const std::int32_t position = indexOrName.toLong();
    requireIndex(position >= 0 && position < Count());
    return *items_[static_cast<std::size_t>(position)];
}

Control& Controls::Item(std::string_view name, std::int32_t index) const {
    Control* found = find(name, index);
    if (!found) {
        automation::raise(kControlNotFound);
    }
    return *found;
}

std::shared_ptr<UserControl> Controls::Add(std::string_view progId, const std::string& name,
                                           VisualControl* container) {
    // Tested before the object is created, so a name in use costs no construction. With no index
    // given, an element of a control array blocks its name too.
    if (find(name)) {
        automation::raise(kNameInUse);
    }
    auto control = automation::createObjectAs<UserControl>(progId);
    if (!control) {
        automation::raise(automation::err::kCannotCreateObject);
    }
    host_.adopt(control, name, -1, container);
    control->Visible(false);
    // Sited at its own size: it lays its parts out for it, as when it is resized.
    control->raiseResize();
    return control;
}

void Controls::Remove(std::string_view name) {
    Control* found = find(name);
    if (!found) {
        automation::raise(kControlNotFound);
    }
    host_.release(*found);
}

ControlHost::ControlHost(std::string typeName, double width, double height)
    : VisualControl(std::move(typeName), width, height), controls_(*this) {}

ControlHost::~ControlHost() {
    for (const auto& control : controls_.items_) {
        // Controls can outlive the host through other owners, so their pointers to it are cleared.
        // host_ goes first: with it null, the Container setter below skips the focus handling,
        // which would otherwise reach into a host being destroyed.
        control->host_ = nullptr;
        if (auto* visual = dynamic_cast<VisualControl*>(control.get())) {
            if (visual->Container() == this) {
                visual->Container(nullptr);
            }
        }
    }
}

void ControlHost::adopt(const std::shared_ptr<Control>& control, const std::string& name,
                        std::int32_t index, VisualControl* container) {
    // With index -1 a control of the same name is refused whatever its index; with index 1 only an
    // existing element 1 is, so it can join an array that holds element 0.
    if (controls_.find(name, index)) {
        automation::raise(kNameInUse);
    }
    control->name_ = name;
    control->index_ = index;
    control->host_ = this;
    if (auto* visual = dynamic_cast<VisualControl*>(control.get())) {
        // Without an explicit container the host itself is the container, which is what
        // alignControls looks for.
        visual->Container(container ? container : this);
        // Counted before the control is stored: the first one gets 0, the fourth 3.
        visual->TabIndex(controls_.Count());
    }
    controls_.items_.push_back(control);
}

const Control& ControlHost::firstElement(const std::string& name, std::int32_t index) const {
    const auto array = elements(name);
    if (array.empty()) {
        automation::raise(kNoSuchElement);
    }
    // A negative index is refused with the same error as one already taken. Past this check the
    // caller gets the element with the lowest index, because elements sorts by it.
    if (index < 0 || controls_.find(name, index)) {
        automation::raise(kAlreadyLoaded);
    }
    return *array.front();
}

std::vector<Control*> ControlHost::elements(std::string_view name) const {
    std::vector<Control*> array;
    for (const auto& control : controls_) {
        // An Index below zero marks a control that belongs to no array.
        if (control->Index() >= 0 && sameName(control->Name(), name)) {
            array.push_back(control.get());
        }
    }
    std::sort(array.begin(), array.end(),
              [](const Control* a, const Control* b) { return a->Index() < b->Index(); });
    return array;
}

void ControlHost::unloadElement(const std::string& name, std::int32_t index) {
    Control* element = index >= 0 ? controls_.find(name, index) : nullptr;
    if (!element) {
        automation::raise(kNoSuchElement);
    }
    release(*element);
}

void ControlHost::release(Control& control) {
    if (auto* visual = dynamic_cast<VisualControl*>(&control)) {
        // Done while the control is still held, because focusLeaving needs the focused control's
        // place in the tab order to find its successor.
        focusWindow(*visual).focusLeaving(*visual);
    }
    auto& items = controls_.items_;
    // Looked up only after the focus events, since their handlers may have changed items_ and made
    // an earlier iterator invalid.
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const auto& item) { return item.get() == &control; });
    if (it != items.end()) {
        const auto keep = *it;  // alive until it has let go of everything
        control.host_ = nullptr;
        items.erase(it);
        control.onRemoved();
    }
}

void ControlHost::onMoved(bool resized) {
    if (resized) {
        raiseResize();
    }
}

void ControlHost::raiseResize() {
    // Aligned controls are placed first, so a Resize handler already sees their final positions.
    alignControls();
    Resize.raise();
}

void ControlHost::alignControls() {
    // Strips are stacked in holding order, earlier ones further out. With a ScaleHeight of 300, a
    // top strip of 20 stands at 0, a first bottom strip of 30 at 270 and a second one of 40 at
    // 230. Heights are kept, while the width becomes ScaleWidth.
    double top = 0;
    double bottom = ScaleHeight();
    for (const auto& item : controls_.items_) {
        auto* visual = dynamic_cast<VisualControl*>(item.get());
        if (!visual || visual->Container() != this || visual->Align() == alignNone) {
            continue;
        }
        const double height = visual->Height();
        if (visual->Align() == alignTop) {
            visual->Move(0, top, ScaleWidth(), height);
            top += height;
        } else {
            // Bottom strips do not climb over the top ones: with top at 30 and bottom at 40, a
            // strip of 20 would start at 20 but is put at 30.
            bottom = std::max(top, bottom - height);
            visual->Move(0, bottom, ScaleWidth(), height);
        }
    }
}

ControlHost* ControlHost::ParentHost() const {
    return Host();
}

ControlHost& ControlHost::topHost() {
    // Follows hosts only. For a docked control this leads to the form that holds it, whereas
    // focusWindow leads to the window it is shown in.
    ControlHost* top = this;
    while (top->Host()) {
        top = top->Host();
    }
    return *top;
}

ControlHost& focusWindow(const VisualControl& control) {
    const VisualControl* at = &control;
    for (;;) {
        // The container goes before the host, so a control docked into another form ends at that
        // form. A control that is its own container counts as having none, which keeps the walk
        // from standing still.
        const VisualControl* next = at->Container();
        if (next == nullptr || next == at) {
            next = at->Host();
        }
        if (next == nullptr) {
            break;
        }
        at = next;
    }
    if (const auto* window = dynamic_cast<const ControlHost*>(at)) {
        return const_cast<ControlHost&>(*window);
    }
    // Containers that end at a loose control (on no form): the top of the control's hosts.
    const auto* top = control.Host() ? control.Host() : dynamic_cast<const ControlHost*>(&control);
    while (top->Host() != nullptr) {
        top = top->Host();
    }
    return const_cast<ControlHost&>(*top);
}

VisualControl* ControlHost::ActiveControl() const {
    // Answers for the whole window, even when a nested host is asked, so the result may lie
    // outside this host.
    return dynamic_cast<VisualControl*>(focusWindow(*this).focused_.lock().get());
}

namespace {
// The user controls around a control, innermost first.
std::vector<UserControl*> userControlsAround(Control* control) {
    std::vector<UserControl*> around;
    // Starts at the control's host, so a user control is not counted as being around itself.
    for (ControlHost* host = control ? control->Host() : nullptr; host; host = host->Host()) {
        if (auto* user = dynamic_cast<UserControl*>(host)) {
            around.push_back(user);
        }
    }
    return around;
}
}  // namespace

void ControlHost::setFocusTo(VisualControl* control) {
    // The lock keeps the old control alive until its LostFocus and the events after it are done.
    const auto previous = focused_.lock();
    if (previous.get() == control) {
        return;
    }
    if (control) {
        // Stored before the events are raised, so handlers already see the new focus and may move
        // it again.
        focused_ = control->weak_from_this();
    } else {
        focused_.reset();
    }
    const auto left = userControlsAround(previous.get());
    const auto entered = userControlsAround(control);
    const auto contains = [](const std::vector<UserControl*>& list, UserControl* user) {
        return std::find(list.begin(), list.end(), user) != list.end();
    };
    // Events run from the inside out and back in: LostFocus, ExitFocus innermost first, EnterFocus
    // outermost first, GotFocus. User controls around both controls get neither: moving from user
    // control A to B, both inside U, raises ExitFocus on A and EnterFocus on B but nothing on U.
    if (auto* old = dynamic_cast<VisualControl*>(previous.get())) {
        old->LostFocus.raise();
    }
    for (UserControl* user : left) {
        if (!contains(entered, user)) {
            user->ExitFocus.raise();
        }
    }
    for (auto it = entered.rbegin(); it != entered.rend(); ++it) {
        if (!contains(left, *it)) {
            (*it)->EnterFocus.raise();
        }
    }
    // A handler above may have sent the focus elsewhere. That nested call raised its own events,
    // so a late GotFocus here would name the wrong control.
    if (control && focused_.lock().get() == control) {
        control->GotFocus.raise();
    }
}

void ControlHost::focusLeaving(VisualControl& control) {
    auto* focused = dynamic_cast<VisualControl*>(focused_.lock().get());
    // Reacts only when the focus is on the leaving control or inside it; otherwise the focus stays
    // where it is.
    if (!focused || !isInside(*focused, control)) {
        return;
    }
    // The next in tab order outside the control that goes (hidden, disabled or taken away).
    const std::vector<VisualControl*> order = tabOrder();
    const auto at = std::find(order.begin(), order.end(), focused);
    VisualControl* next = nullptr;
    // Goes once round the circle from the focused control: at position 3 of 5 it tries 4, 0, 1, 2.
    // If no candidate fits, or the focused control is not in the order, next stays null and the
    // window is left without focus.
    for (std::size_t step = 1; at != order.end() && step < order.size() && next == nullptr;
         ++step) {
        VisualControl* candidate =
            order[(static_cast<std::size_t>(at - order.begin()) + step) % order.size()];
        // The isInside test is needed because a control being removed or moved is still visible
        // and enabled here, and so are its contents.
        if (canTabTo(*candidate, true) && !isInside(*candidate, control)) {
            next = candidate;
        }
    }
    setFocusTo(next);
}

namespace {

// The controls of other forms docked into window (their container lies in it), each with its
// container, in the order their forms hold them.
DockedControls dockedInto(const ControlHost& window) {
    DockedControls docked;
    for (const auto& form : Forms()) {
        if (form.get() == &window) {
            continue;
        }
        for (const auto& control : form->Controls()) {
            auto* visual = dynamic_cast<VisualControl*>(control.get());
            const VisualControl* container = visual ? visual->Container() : nullptr;
            // A control lying directly in its own form is skipped before the longer walk of
            // focusWindow. Only controls held by the forms themselves are examined; what a docked
            // host contains is added by collectInTabOrder.
            if (container != nullptr && container != form.get() &&
                &focusWindow(*visual) == &window) {
                docked.emplace_back(container, visual);
            }
        }
    }
    // Stable, so docked controls with equal TabIndex keep the order in which they were found.
    std::stable_sort(docked.begin(), docked.end(), [](const auto& a, const auto& b) {
        return a.second->TabIndex() < b.second->TabIndex();
    });
    return docked;
}

bool canTabTo(const VisualControl& control, bool tabStopsOnly) {
    // With tabStopsOnly false, TabStop and the option group rule below are ignored, which is how
    // SetFocus on a user control searches.
    if (!control.canTakeFocus() || (!control.TabStop() && tabStopsOnly) || !control.Enabled() ||
        !control.isShowing()) {
        return false;
    }
    // A group of option buttons is one stop; the arrows move within it.
    const auto* option = dynamic_cast<const OptionButton*>(&control);
    return !tabStopsOnly || option == nullptr || option->isGroupTabStop();
}

}  // namespace

void ControlHost::collectFocusable(std::vector<VisualControl*>& out,
                                   const DockedControls& docked) const {
    // TabIndex is compared only among the controls of one host, so a nested host's contents form a
    // block at its place: A(0), U(1) holding X(0) and Y(1), then B(2) give A, X, Y, B. Nothing is
    // filtered here; that is left to canTabTo.
    std::vector<VisualControl*> mine;
    for (const auto& control : controls_) {
        if (auto* visual = dynamic_cast<VisualControl*>(control.get())) {
            mine.push_back(visual);
        }
    }
    std::stable_sort(mine.begin(), mine.end(), [](const VisualControl* a, const VisualControl* b) {
        return a->TabIndex() < b->TabIndex();
    });
    for (VisualControl* visual : mine) {
        collectInTabOrder(*visual, out, docked);
    }
}

void ControlHost::collectInTabOrder(VisualControl& control, std::vector<VisualControl*>& out,
                                    const DockedControls& docked) {
    // A nested host contributes its contents but is not in the list itself.
    if (auto* host = dynamic_cast<ControlHost*>(&control)) {
        host->collectFocusable(out, docked);
    } else {
        out.push_back(&control);
    }
    // Controls docked into this one follow it and its contents directly.
    collectDockedInto(control, out, docked);
}

void ControlHost::collectDockedInto(const VisualControl& container,
                                    std::vector<VisualControl*>& out,
                                    const DockedControls& docked) {
    for (const auto& [at, foreign] : docked) {
        if (at == &container) {
            // Goes back through collectInTabOrder, so a control docked into an already docked one
            // is found as well.
            collectInTabOrder(*foreign, out, docked);
        }
    }
}

std::vector<VisualControl*> ControlHost::tabOrder() const {
    const DockedControls docked = dockedInto(*this);
    std::vector<VisualControl*> order;
    // Controls docked directly into the window come before the window's own.
    collectDockedInto(*this, order, docked);
    collectFocusable(order, docked);
    // In-place editors stand right after the control they edit.
    for (std::size_t i = 0; i < order.size(); ++i) {
        VisualControl* editor = order[i];
        const VisualControl* edited = editor->tabsAfter();
        const auto at = std::find(order.begin(), order.end(), edited);
        if (edited == nullptr || at == order.end()) {
            continue;
        }
        const auto target = static_cast<std::size_t>(at - order.begin());
        if (target + 1 == i) {
            continue;
        }
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
        // Erasing at i moves everything behind it one place forward. In A, B, E with E editing A,
        // target 0 gives place 1 and A, E, B. In E, A, B with E editing B, B slips from 2 to 1, so
        // place 2 is already right behind it.
        const std::size_t place = target < i ? target + 1 : target;
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(place), editor);
        if (place > i) {
            // At i = 0 the unsigned index wraps round, and the loop's increment brings it back to
            // 0.
            --i;  // the one now at i comes next
        }
    }
    return order;
}

VisualControl* ControlHost::firstInTabOrder(bool tabStopsOnly) const {
    std::vector<VisualControl*> order;
    // A window uses its full order, with docked controls and editors in place. A nested host must
    // search only its own contents, or it could answer with a control that lies outside it.
    if (&focusWindow(*this) == this) {
        order = tabOrder();
    } else {
        collectFocusable(order, dockedInto(focusWindow(*this)));
    }
    for (VisualControl* candidate : order) {
        if (canTabTo(*candidate, tabStopsOnly)) {
            return candidate;
        }
    }
    return nullptr;
}

VisualControl* ControlHost::nextInTabOrder(const VisualControl& after, bool forward) const {
    const std::vector<VisualControl*> order = tabOrder();
    const auto at = std::find(order.begin(), order.end(), &after);
    if (at == order.end()) {
        return nullptr;
    }
    const auto start = static_cast<std::size_t>(at - order.begin());
    // Stops one short of a full circle, so the control asked about is not offered as its own
    // successor. Going back adds the size first to keep the unsigned sum from dropping below zero:
    // from 1 of 5, step 2 gives (1 + 5 - 2) % 5 = 4.
    for (std::size_t step = 1; step < order.size(); ++step) {
        VisualControl* candidate =
            order[(forward ? start + step : start + order.size() - step) % order.size()];
        if (canTabTo(*candidate, true)) {
            return candidate;
        }
    }
    return nullptr;
}

bool ControlHost::windowKey(VisualControl& control, std::int16_t keyCode, std::int16_t shift) {
    ControlHost& window = focusWindow(control);
    // The result says whether the window used the key; false leaves it to the control.
    // Combinations with Ctrl or Alt are always left to it.
    if ((shift & (ctrlMask | altMask)) != 0) {
        return false;
    }
    if (keyCode == keyTab) {
        VisualControl* next = window.nextInTabOrder(control, (shift & shiftMask) == 0);
        if (next == nullptr || next == &control) {
            return false;  // nowhere to go: the control has the key
        }
        window.setFocusTo(next);
        // A focus event may have moved the focus on, and then next must not be treated as reached
        // by Tab.
        if (next->hasFocus()) {
            next->onFocusedByTab();
        }
        return true;
    }
    if ((keyCode != keyReturn && keyCode != keyEscape) ||
        (keyCode == keyReturn && control.takesEnter()) ||
        (keyCode == keyEscape && control.takesEscape())) {
        return false;
    }
    // The form that holds the control is asked first, and the window showing it only if that form
    // has no matching button.
    ControlHost& own = control.Host() ? control.Host()->topHost() : window;
    if (own.pressWindowButton(keyCode)) {
        return true;
    }
    // A docked page's control reaches the buttons of the window it is shown in.
    return &own != &window && window.pressWindowButton(keyCode);
}

bool ControlHost::pressWindowButton(std::int16_t keyCode) {
    for (const auto& item : controls_) {
        auto* button = dynamic_cast<CommandButton*>(item.get());
        if (button && (keyCode == keyReturn ? button->Default() : button->Cancel())) {
            // The first matching button uses up the key even when it is disabled or hidden, so
            // neither a later button nor the surrounding window gets it.
            if (button->Enabled() && button->isShowing()) {
                button->Value(true);
            }
            return true;
        }
    }
    return false;
}

void ControlHost::PopupMenu(Menu& menu, std::int32_t flags, std::optional<double> x,
                            std::optional<double> y, Menu* defaultMenu) {
    std::vector<Menu*> byCommand;
    PopupMenuRequest request{Name(), popupEntries(menu, defaultMenu, byCommand), {}, {}, {}};
    // Both coordinates are needed; with one missing, or no screen point to be had, the request
    // carries no position.
    if (x && y) {
        if (const auto point = popupScreenPoint(*x, *y)) {
            request.screenX = point->first;
            request.screenY = point->second;
        }
    }
    // The menu closes when its owner goes away meanwhile.
    const std::weak_ptr<Control> owner = weak_from_this();
    // An owner that was not open at the start cannot close the menu by not being open. In the test
    // below, expired() comes first because it guards the use of this.
    const bool wasOpen = popupOwnerOpen();
    const std::int32_t command = Application::instance().trackPopupMenu(
        request,
        [owner, wasOpen, this] { return !owner.expired() && (popupOwnerOpen() || !wasOpen); });
    // 0 means the menu closed without a choice. Command 2 stands for byCommand[1], and a number
    // outside the list is ignored.
    if (command >= 1 && command <= static_cast<std::int32_t>(byCommand.size())) {
        byCommand[static_cast<std::size_t>(command - 1)]->Click.raise();
    }
}

}  // namespace forms
