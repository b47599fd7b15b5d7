#include "FormWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include <forms/ControlHost.h>

#include "CaptionLine.h"
#include "Convert.h"
#include "Session.h"
#include "Views.h"

namespace gui {
namespace {

// Every visual control of a host, depth first (a user control's parts after it).
void collect(
    const forms::ControlHost& host,
    std::vector<std::pair<std::shared_ptr<forms::VisualControl>, const forms::ControlHost*>>& out) {
    for (const auto& control : host.Controls()) {
        if (auto visual = std::dynamic_pointer_cast<forms::VisualControl>(control)) {
            out.emplace_back(visual, &host);
            if (const auto* inner = dynamic_cast<const forms::ControlHost*>(visual.get())) {
                collect(*inner, out);
            }
        }
    }
}

// Whether the widgets of order already lie in that order among parent's children (bottom to
// top); other children in between do not count.
bool stackedAs(const QWidget* parent, const std::vector<std::pair<std::int32_t, QWidget*>>& order) {
    if (parent == nullptr) {
        return true;
    }
    auto wanted = order.begin();
    for (const QObject* child : parent->children()) {
        if (wanted == order.end()) {
            break;
        }
        if (child == wanted->second) {
            ++wanted;
        } else if (std::any_of(wanted, order.end(),
                               [child](const auto& entry) { return entry.second == child; })) {
            return false;
        }
    }
    return wanted == order.end();
}

}  // namespace

FormWindow::FormWindow(Session& session, const std::shared_ptr<forms::Form>& form)
    : QWidget(nullptr, Qt::Window), session_(session), form_(form) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    setObjectName(qs(form->Name()));
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(false);
    scroller_->setAutoFillBackground(false);
    scroller_->viewport()->setAutoFillBackground(false);
    canvas_ = new QWidget;
    canvas_->setAutoFillBackground(false);
    scroller_->setWidget(canvas_);
    caption_ = CaptionLine::addTo(*this);
    // The control that gets the keys is scrolled into sight, however it got them.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && canvas_->isAncestorOf(now)) {
            bringKeysIntoSight();
        }
    });
}

FormWindow::~FormWindow() {
    views_.clear();  // views delete their widgets before the window goes
}

View* FormWindow::viewOf(const forms::Control& control) const {
    const auto found = views_.find(&control);
    return found == views_.end() ? nullptr : found->second.get();
}

void FormWindow::synchronize() {
    const auto form = form_.lock();
    if (!form) {
        return;
    }
    applying_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{applying_};

    if (windowTitle() != qs(form->Caption())) {
        setWindowTitle(qs(form->Caption()));
    }
    // A window that comes up over a running modal one (a notice) is answered before it: it
    // blocks that window as the modal one blocks the rest, so a click behind it gives it back
    // the keys and nothing behind it acts.
    const auto owner = form->owner();
    const bool overModal = owner && owner->isModal() && owner->Visible();
    const Qt::WindowModality modality =
        form->isModal() || overModal ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() != modality && !isVisible()) {
        setWindowModality(modality);
    }
    const bool topMost = (windowFlags() & Qt::WindowStaysOnTopHint) != 0;
    if (topMost != form->TopMost()) {
        setWindowFlag(Qt::WindowStaysOnTopHint, form->TopMost());
    }
    const QString icon = form->Icon() ? qs(form->Icon()->source()) : QString();
    if (property("icon").toString() != icon) {
        setProperty("icon", icon);
        setWindowIcon(icon.isEmpty() ? QIcon() : QIcon(icon));
    }
    const QPoint place(px(form->Left()), px(form->Top()));
    fit(QSize(px(form->ScaleWidth()), px(form->ScaleHeight())), place);
    QPalette palette = this->palette();
    if (palette.color(QPalette::Window) != qcolor(form->BackColor())) {
        palette.setColor(QPalette::Window, qcolor(form->BackColor()));
        setPalette(palette);
    }
    synchronizeViews();

    // The control with the keyboard focus shows it as the style draws focus reached by the
    // keyboard, whether a click or a key brought it there: the system's windows are worked by
    // either, and the keys go to that control in both cases. Qt clears the mark as it changes
    // a window's modality or flags, so it is looked at every time.
    if (!testAttribute(Qt::WA_KeyboardFocusChange)) {
        setAttribute(Qt::WA_KeyboardFocusChange);
    }
    const bool visible = form->Visible() && form->isLoaded();
    if (visible != isVisible()) {
        QWindow* ownerShown = nullptr;
        if (visible) {
            // A modal form's window is modal while shown; modality is set before showing.
            setWindowModality(modality);
            ownerShown = ownerWindow(*form);
            own(ownerShown);
        }
        const bool wasActive = isActiveWindow();
        setVisible(visible);
        if (wasActive && !visible) {
            session_.activateTopWindow();
        }
        if (ownerShown != nullptr) {
            // The person's next step: above the window it belongs to, with the keys.
            raise();
            activateWindow();
        }
    }
    if (visible && !shown_) {
        shown_ = true;
        session_.shoot(*this, form->Name());
    } else if (!visible) {
        shown_ = false;
    }
    // The keyboard goes where the model's focus is (a control of a page docked here has its
    // view in its own form's window).
    if (visible) {
        if (forms::VisualControl* active = form->ActiveControl()) {
            if (View* view = session_.viewOf(*active);
                view && view->widget() && focusWidget() != view->widget()) {
                view->widget()->setFocus(Qt::OtherFocusReason);
            }
        }
        bringKeysIntoSight();
    }
}

void FormWindow::bringKeysIntoSight() {
    const auto form = form_.lock();
    forms::VisualControl* active = form ? form->ActiveControl() : nullptr;
    const View* view = active != nullptr ? session_.viewOf(*active) : nullptr;
    QWidget* widget = view != nullptr ? view->widget() : nullptr;
    if (widget == nullptr || !canvas_->isAncestorOf(widget) || !widget->isVisible()) {
        return;
    }
    const QRect inWidget = view->keysPlace();
    const QRect place(widget->mapTo(canvas_, inWidget.topLeft()), inWidget.size());
    if (place == keysShown_) {
        return;
    }
    keysShown_ = place;
    // The place's middle with half its size and a pixel around it (Qt keeps the margin short
    // of the viewport's far edge), as much as the viewport holds.
    const QSize room = scroller_->viewport()->size();
    const auto show = [&](const QRect& rect) {
        scroller_->ensureVisible(rect.center().x(), rect.center().y(),
                                 std::max(0, std::min(rect.width(), room.width() - 2) / 2 + 1),
                                 std::max(0, std::min(rect.height(), room.height() - 2) / 2 + 1));
    };
    // The whole control first where the window holds it (a box, not only its caret), then
    // where the keys work in it.
    const QRect whole(widget->mapTo(canvas_, QPoint(0, 0)), widget->size());
    if (whole.width() <= room.width() - 2 && whole.height() <= room.height() - 2) {
        show(whole);
    }
    show(place);
}

namespace {

// The frame the window manager puts around a window: this one's once it has one, else that of
// another window shown (the same window manager frames them alike); none offscreen.
QMargins frameOf(const QWidget& window) {
    if (const QWindow* handle = window.windowHandle(); handle != nullptr && window.isVisible()) {
        if (const QMargins margins = handle->frameMargins(); !margins.isNull()) {
            return margins;
        }
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        const QWindow* handle = other->windowHandle();
        if (other != &window && other->isVisible() && handle != nullptr &&
            !handle->frameMargins().isNull()) {
            return handle->frameMargins();
        }
    }
    return {};
}

}  // namespace

void FormWindow::fit(QSize client, QPoint place) {
    if (canvas_->size() != client) {
        canvas_->resize(client);
    }
    const QScreen* screen = QGuiApplication::screenAt(place + QPoint(1, 1));
    if (screen == nullptr) {
        screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    }
    // A window's place is its frame's (move(), pos()); the frame is kept on the screen.
    const QMargins frame = frameOf(*this);
    const QSize edges(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect free = screen != nullptr ? screen->availableGeometry() : QRect(place, client);
    // The program sized the form (or shows it): the window takes that size, as far as the
    // screen holds it; else it keeps the size the person gave it.
    const bool sized = client != laidOut_;
    if (sized) {
        least_ = client;
        laidOut_ = client;
    }
    if (sized || (isVisible() && frame != frame_)) {
        // Room for the scroll bar across a side that is cut, where the screen has it: then
        // only that side scrolls.
        const QSize room = free.size() - edges - QSize(0, captionHeight());
        QSize shown = client.boundedTo(room);
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (shown.width() < client.width()) {
            shown.setHeight(std::min(room.height(), client.height() + bar));
        }
        if (shown.height() < client.height()) {
            shown.setWidth(std::min(room.width(), client.width() + bar));
        }
        shown.rheight() += captionHeight();
        if (!sized) {
            shown = shown.boundedTo(size());  // a window the person made smaller stays so
        }
        if (shown != fitted_ || size() != shown) {
            fitted_ = shown;
            resize(shown);
        }
    }
    const QSize shown = size();
    placeParts();
    // The model's place, moved on to the screen where the window would leave it; where the
    // window manager put the window, or the person moved it, it stays.
    const QSize whole = shown + edges;
    const auto onScreen = [&](QPoint at) {
        return QPoint(std::clamp(at.x(), free.left(),
                                 std::max(free.left(), free.right() + 1 - whole.width())),
                      std::clamp(at.y(), free.top(),
                                 std::max(free.top(), free.bottom() + 1 - whole.height())));
    };
    // Where the window is kept elsewhere than the form says, the form is told where it stands
    // (its dialogs come up over it from there), once this change of the form is done. Until
    // then the form holds its old place: only a place the program gave it since moves the
    // window. A window left to the window manager is not moved before the manager placed it:
    // Qt would hand the manager that move as a place the person chose, the corner.
    const bool placedByProgram = place != modelPlace_ && place != placed_;
    modelPlace_ = place;
    standing_ = standing_ || placedByProgram;
    if (placedByProgram || (standing_ && isVisible() && frame != frame_)) {
        placed_ = onScreen(placedByProgram ? place : pos());
        move(placed_);  // the frame came: the window stays on the screen with it
        if (placed_ != place) {
            QTimer::singleShot(0, this, [this] { tellFormWhereItIs(); });
        }
    }
    frame_ = frame;
}

int FormWindow::captionHeight() const {
    return caption_ != nullptr ? caption_->sizeHint().height() : 0;
}

void FormWindow::placeParts() {
    const int top = captionHeight();
    if (caption_ != nullptr && caption_->geometry() != QRect(0, 0, width(), top)) {
        caption_->setGeometry(0, 0, width(), top);
    }
    if (const QRect client = rect().adjusted(0, top, 0, 0); scroller_->geometry() != client) {
        scroller_->setGeometry(client);
    }
}

void FormWindow::tellFormWhereItIs() {
    session_.guarded([&] {
        if (const auto form = form_.lock()) {
            form->Move(twips(placed_.x()), twips(placed_.y()));
        }
    });
}

QWindow* FormWindow::ownerWindow(const forms::Form& form) const {
    const auto owner = form.owner();
    const FormWindow* window = owner ? session_.windowOf(*owner) : nullptr;
    return window != nullptr && window->isVisible() ? window->windowHandle() : nullptr;
}

void FormWindow::own(QWindow* owner) {
    // A window belongs to the window it came up over (its form's owner), as an owned window
    // does: the owner's modality does not block it, and the window
    // manager keeps it above its owner (a transient dialog; a plain window gets no such hint).
    const Qt::WindowType type = owner != nullptr ? Qt::Dialog : Qt::Window;
    if (windowType() != type) {
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | type);
        setAttribute(Qt::WA_KeyboardFocusChange);
    }
    create();
    if (QWindow* window = windowHandle(); window != nullptr && window->transientParent() != owner) {
        window->setTransientParent(owner);
    }
}

void FormWindow::pointAt(QPoint point) {
    pointer_ = point;
    QWindow* window = windowHandle();
    if (window == nullptr || !window->isExposed()) {
        // Where the window stands is known once it is on the screen (the window manager
        // places and frames it first).
        if (window != nullptr) {
            window->installEventFilter(this);
        }
        return;
    }
    QCursor::setPos(canvas_->mapToGlobal(*pointer_));
    pointer_.reset();
}

bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
    if (pointer_ && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        pointAt(*pointer_);
    }
    return QWidget::eventFilter(watched, event);
}

void FormWindow::synchronizeViews() {
    const auto form = form_.lock();
    std::vector<std::pair<std::shared_ptr<forms::VisualControl>, const forms::ControlHost*>> all;
    collect(*form, all);
    // Views of controls that left go (their widgets with them).
    std::erase_if(views_, [&](const auto& entry) {
        return std::none_of(all.begin(), all.end(),
                            [&](const auto& item) { return item.first.get() == entry.first; });
    });
    // Where a control's widget sits: in its container's view, else in its user control's,
    // else in the window; nullptr while that view does not exist yet.
    auto parentOf = [&](const forms::VisualControl& control,
                        const forms::ControlHost* host) -> QWidget* {
        const forms::Control* holder = control.Container();
        if (!holder && host != form.get()) {
            holder = dynamic_cast<const forms::Control*>(host);
        }
        if (!holder || holder == form.get()) {
            return canvas_;
        }
        if (const View* view = viewOf(*holder)) {
            return view->inner();
        }
        // A page docked into another form's window (or a control of it) sits there.
        return session_.dockingParent(*holder);
    };
    // New views, a container's before the controls placed in it (a control may be added
    // before the control that later holds it).
    for (bool made = true; made;) {
        made = false;
        for (const auto& [control, host] : all) {
            if (views_.count(control.get()) != 0) {
                continue;
            }
            if (QWidget* parent = parentOf(*control, host)) {
                views_.emplace(control.get(), makeView(session_, control, parent));
                made = true;
            }
        }
    }
    // Controls moved into another container since (a page taken into a pane, given back).
    for (const auto& [control, host] : all) {
        const auto found = views_.find(control.get());
        QWidget* parent = parentOf(*control, host);
        if (found == views_.end()) {
            views_.emplace(control.get(), makeView(session_, control, canvas_));
        } else if (QWidget* widget = found->second->widget();
                   widget && parent && widget->parentWidget() != parent) {
            widget->setParent(parent);
        }
    }
    for (const auto& [control, host] : all) {
        views_.at(control.get())->synchronize();
    }
    // Z-order: siblings stacked by rank, higher in front. Restacked only where the order
    // differs: a raise repaints, and a window in line with its model must stay idle.
    std::map<QWidget*, std::vector<std::pair<std::int32_t, QWidget*>>> siblings;
    for (const auto& [control, host] : all) {
        if (QWidget* widget = views_.at(control.get())->widget()) {
            siblings[widget->parentWidget()].emplace_back(control->zOrderRank(), widget);
        }
    }
    for (auto& [parent, order] : siblings) {
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (!stackedAs(parent, order)) {
            for (const auto& [rank, widget] : order) {
                widget->raise();
            }
        }
    }
}

void FormWindow::reclaimFrom(const QWidget& leaving) {
    for (const auto& [control, view] : views_) {
        QWidget* widget = view->widget();
        if (widget && widget->parentWidget() != nullptr && leaving.isAncestorOf(widget)) {
            widget->hide();
            widget->setParent(canvas_);
        }
    }
}

void FormWindow::closeEvent(QCloseEvent* event) {
    // The close box unloads the form as its control menu does; the form decides (QueryUnload
    // may cancel), and the window follows the model.
    event->ignore();
    session_.guarded([&] {
        if (const auto form = form_.lock()) {
            forms::Unload(*form, forms::unloadFromControlMenu);
        }
    });
}

void FormWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    standing_ = standing_ || (event->spontaneous() && isVisible());
    // The window manager framed the window (it moves it as it does): with the frame it is
    // fitted to the screen anew, or its frame would pass the screen's edge.
    if (!applying_ && isVisible() && frameOf(*this) != frame_) {
        applying_ = true;
        struct Leave {
            bool& flag;
            ~Leave() { flag = false; }
        } leave{applying_};
        if (const auto form = form_.lock()) {
            fit(QSize(px(form->ScaleWidth()), px(form->ScaleHeight())), placed_);
        }
    }
    if (applying_ || !event->spontaneous() || pos() == placed_) {
        return;
    }
    // The window manager placed the window, or the person moved it: the form is told where it
    // is (its pop-up menus and screen rectangles count from there), and the window is not
    // moved back.
    placed_ = pos();
    tellFormWhereItIs();
}

void FormWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeParts();
    // The size fit() gave a form larger than the screen is not the form's: its layout stays.
    if (applying_ || !event->spontaneous() || event->size() == fitted_) {
        return;
    }
    // The person sized the window: the form follows, down to the size it was laid out at;
    // smaller, the window scrolls.
    const QSize client = laidOutFor(event->size() - QSize(0, captionHeight()));
    fitted_ = event->size();
    if (client == laidOut_) {
        return;
    }
    laidOut_ = client;
    session_.guarded([&] {
        if (const auto form = form_.lock()) {
            const double frameWidth = form->Width() - form->ScaleWidth();
            const double frameHeight = form->Height() - form->ScaleHeight();
            form->Move(form->Left(), form->Top(), twips(client.width()) + frameWidth,
                       twips(client.height()) + frameHeight);
        }
    });
}

QSize FormWindow::laidOutFor(QSize room) const {
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    bool cutWidth = room.width() < least_.width();
    bool cutHeight = room.height() < least_.height();
    // A bar across one side takes its room from the other, which it may cut too.
    cutWidth = cutWidth || (cutHeight && room.width() - bar < least_.width());
    cutHeight = cutHeight || (cutWidth && room.height() - bar < least_.height());
    cutWidth = cutWidth || (cutHeight && room.width() - bar < least_.width());
    return (room - QSize(cutHeight ? bar : 0, cutWidth ? bar : 0)).expandedTo(least_);
}

}  // namespace gui
