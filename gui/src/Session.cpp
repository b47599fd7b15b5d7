#include "Session.h"

#include <cerrno>
#include <clocale>
#include <cmath>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <glib.h>
#include <xcb/xcb.h>

#include <automation/error.h>
#include <forms/Application.h>
#include <forms/Desktop.h>
#include <forms/Form.h>
#include <forms/OperatorError.h>
#include <forms/Screen.h>
#include <forms/WindowPlacement.h>
#include <platform/atomic_file.h>
#include <platform/clock.h>
#include <platform/error.h>
#include <platform/own_folder.h>
#include <platform/trace.h>

#include "Convert.h"
#include "FormWindow.h"
#include "LockWaitNotice.h"
#include "ModalKeys.h"
#include "PersonOperator.h"
#include "Views.h"
#include "WindowSystem.h"

namespace gui {

// The X connection, watched so that a broken one (the display server ended, the window killed
// by the window system) ends the session's part in the loop, not the process: Qt's xcb layer
// exits with "The X11 connection broke" when it finds the connection broken while it
// processes events. Every pump asks first; and while the loop waits in Qt's dispatcher, a
// source of higher priority than Qt's own is ready as soon as the connection breaks, and
// glib then dispatches only it in that iteration, so the dispatcher returns before Qt sees
// the break. Nothing to watch offscreen or on another window system.
class DisplayWatch {
  public:
    DisplayWatch() {
        const auto* x11 =
            qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        connection_ = x11 ? x11->connection() : nullptr;
        const auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
        // Qt's glib dispatcher of the main thread runs glib's default context.
        if (connection_ == nullptr || dispatcher == nullptr ||
            !dispatcher->inherits("QEventDispatcherGlib")) {
            return;
        }
        static GSourceFuncs functions{&prepare, &check, &dispatch, nullptr, nullptr, nullptr};
        source_ = reinterpret_cast<Source*>(g_source_new(&functions, sizeof(Source)));
        source_->connection = connection_;
        g_source_set_priority(&source_->source, G_PRIORITY_HIGH);
        g_source_set_can_recurse(&source_->source, TRUE);
        g_source_attach(&source_->source, g_main_context_default());
    }
    ~DisplayWatch() {
        if (source_ != nullptr) {
            g_source_destroy(&source_->source);
            g_source_unref(&source_->source);
        }
    }
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    bool lost() const { return connection_ != nullptr && xcb_connection_has_error(connection_); }

  private:
    struct Source {
        GSource source;
        xcb_connection_t* connection;
    };
    static gboolean broken(GSource* source) {
        return xcb_connection_has_error(reinterpret_cast<Source*>(source)->connection) != 0;
    }
    static gboolean prepare(GSource* source, gint* timeout) {
        *timeout = -1;
        return broken(source);
    }
    static gboolean check(GSource* source) { return broken(source); }
    // Ready for good once the connection broke: it keeps Qt's sources from being dispatched.
    static gboolean dispatch(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }

    xcb_connection_t* connection_ = nullptr;
    Source* source_ = nullptr;
};

// Windows destroyed by another program (`xdotool windowclose`, any client's XDestroyWindow):
// the window system takes such a window without asking, and Qt, which handles no destruction
// it did not ask for, keeps the widget as if it still showed: nothing would be on the screen
// and nobody could close it. Each is taken as closed by its close box (the session's
// windowDestroyed), and Qt's complaints about windows it no longer has are dropped.
class DestroyWatch final : public QAbstractNativeEventFilter {
  public:
    DestroyWatch() {
        if (qApp && qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            qApp->installNativeEventFilter(this);
        }
    }
    ~DestroyWatch() override {
        if (qApp) {
            qApp->removeNativeEventFilter(this);
        }
    }
    DestroyWatch(const DestroyWatch&) = delete;
    DestroyWatch& operator=(const DestroyWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7F;
        if (kind == 0) {
            return gone_.count(static_cast<const xcb_generic_error_t*>(message)->resource_id) != 0;
        }
        if (kind != XCB_DESTROY_NOTIFY) {
            return false;
        }
        const xcb_window_t destroyed =
            static_cast<const xcb_destroy_notify_event_t*>(message)->window;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->internalWinId() == destroyed) {
                gone_.insert(destroyed);
                // Handled from the loop, not inside Qt's handling of the window system's
                // events: closing runs the form's handlers, which may show a box and wait.
                forms::Application::instance().post([held = QPointer<QWidget>(widget)] {
                    if (Session* session = Session::current(); session && held) {
                        session->windowDestroyed(*held);
                    }
                });
            }
        }
        return false;
    }

  private:
    std::set<xcb_window_t> gone_;
};

// Qt's events as the forms loop serves them, until the display is lost: from then on the loop
// runs without Qt.
class QtEvents final : public forms::NativeEvents {
  public:
    explicit QtEvents(Session& session)
        : session_(session),
          dispatcher_(QAbstractEventDispatcher::instance(QThread::currentThread())) {}

    bool processReady() override {
        if (leaveIfLost()) {
            return false;
        }
        // A window shown or hidden from code appears at once, even when no pump finds work
        // before it goes again (a scripted action on a modal window).
        session_.synchronizeWindowsIfShownChanged();
        QCoreApplication::sendPostedEvents();
        dispatcher_->processEvents(QEventLoop::AllEvents);
        session_.rethrowPending();
        // Work is what reached a model (a person's input), not Qt's own painting and timers:
        // otherwise a busy Qt would keep virtual time from moving.
        return session_.takeActed();
    }

    bool waitFor(std::uint32_t timeoutMs) override {
        if (leaveIfLost()) {
            return true;
        }
        QTimer bound;
        bound.setSingleShot(true);
        bool timedOut = false;
        if (timeoutMs != platform::kInfinite) {
            QObject::connect(&bound, &QTimer::timeout, [&] { timedOut = true; });
            bound.start(static_cast<int>(std::min<std::uint32_t>(timeoutMs, 1u << 30)));
        }
        dispatcher_->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        session_.rethrowPending();
        return !timedOut;
    }

    void wake() override {
        std::lock_guard lock(mutex_);
        if (dispatcher_) {
            dispatcher_->wakeUp();
        }
    }

    void catchUp() override { session_.synchronize(); }

    void detach() {
        std::lock_guard lock(mutex_);
        dispatcher_ = nullptr;
    }

  private:
    // Once the display is lost the loop goes on without Qt: Qt would end the process at its
    // next look at the connection.
    bool leaveIfLost() {
        if (!session_.displayLost()) {
            return false;
        }
        forms::Application::instance().setNativeEvents(nullptr);
        detach();
        return true;
    }

    Session& session_;
    std::mutex mutex_;  // wake() comes from any thread
    QAbstractEventDispatcher* dispatcher_;
};

namespace {

Session* theSession = nullptr;

// Text measured as it is drawn, so sizes the system computes match the windows. Line heights
// are kept per font: grids ask for them for every row at every look.
class QtFontMetric final : public forms::FontMetric {
  public:
    int textWidthPixels(const forms::Font& font, std::string_view text) const override {
        const QFontMetrics metrics(qfont(font));
        return metrics.horizontalAdvance(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    int lineHeightPixels(const forms::Font& font) const override {
        for (const auto& [known, height] : lineHeights_) {
            if (known == font) {
                return height;
            }
        }
        // Baseline to baseline as a label of several lines sets them, which is a fraction of
        // a pixel over the whole-pixel height: rounded up, so a fitted label holds its lines.
        const int height = static_cast<int>(std::ceil(QFontMetricsF(qfont(font)).lineSpacing()));
        lineHeights_.emplace_back(font, height);
        return height;
    }

  private:
    mutable std::vector<std::pair<forms::Font, int>> lineHeights_;
};

// The window system's clipboard, selection and bell for the forms' text boxes, so that text
// goes to and comes from other programs. X holds a line break as LF, a box as CR LF. Where the
// window system keeps no selection (offscreen), the session keeps it.
class QtDesktop final : public forms::Desktop {
  public:
    std::string text(forms::Board board) override {
        if (board == forms::Board::selection && !selectionShared()) {
            return selection_;
        }
        return QGuiApplication::clipboard()->text(modeOf(board)).toStdString();
    }
    void setText(forms::Board board, const std::string& text) override {
        if (board == forms::Board::selection && !selectionShared()) {
            selection_ = text;
            return;
        }
        QString shared = QString::fromStdString(text);
        shared.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        QGuiApplication::clipboard()->setText(shared, modeOf(board));
    }
    void bell() override { QApplication::beep(); }

  private:
    static QClipboard::Mode modeOf(forms::Board board) {
        return board == forms::Board::selection ? QClipboard::Selection : QClipboard::Clipboard;
    }
    static bool selectionShared() { return QGuiApplication::clipboard()->supportsSelection(); }

    std::string selection_;
};

// The offscreen platform has no window manager and notes each raise, keyboard grab and size
// hint it cannot pass on ("This plugin does not support raise()"). Pictures need none of
// them: those notes are dropped, every other message goes where it went.
QtMessageHandler earlierHandler = nullptr;
bool offscreenNotesDropped = false;

void withoutOffscreenNotes(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    if (earlierHandler != nullptr) {
        earlierHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

Session::Session() {
    if (!QApplication::instance()) {
        ownedApp_ = startQt();
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            earlierHandler = qInstallMessageHandler(withoutOffscreenNotes);
            offscreenNotesDropped = true;
        }
    }
    // Qt sets the C library's locale from the environment as it starts (whoever started it):
    // numbers go through the system's own reading and formatting, and a C library call that
    // still meets one reads and writes it as "C", not as the person's "2,5".
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    forms::setFontMetric(std::make_shared<QtFontMetric>());
    forms::setDesktop(std::make_shared<QtDesktop>());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        forms::Screen::setSizePixels(screen->geometry().width(), screen->geometry().height());
    }
    person_ = std::make_shared<PersonOperator>(*this);
    lockWait_ = std::make_unique<LockWaitNotice>(*this);
    modalKeys_ = std::make_unique<ModalKeys>();
    display_ = std::make_unique<DisplayWatch>();
    destroyed_ = std::make_unique<DestroyWatch>();
    events_ = std::make_shared<QtEvents>(*this);
    forms::Application::instance().setNativeEvents(events_);
    theSession = this;
    cursorMovesSeen_ = forms::cursorMoves();
    // Only an X display has a pointer the program may move; offscreen nothing is moved.
    pointerOnScreen_ = QGuiApplication::platformName() == QLatin1String("xcb");
    synchronize();
}

Session::~Session() {
    forms::Application::instance().setNativeEvents(nullptr);
    events_->detach();
    if (theSession == this) {
        theSession = nullptr;
    }
    lockWait_.reset();
    modalKeys_.reset();
    windows_.clear();
    forms::setFontMetric(std::make_shared<forms::TableFontMetric>());
    forms::setDesktop(nullptr);
    if (offscreenNotesDropped && ownedApp_) {
        qInstallMessageHandler(earlierHandler);
        offscreenNotesDropped = false;
    }
}

void Session::tellLockWait(const std::string& told) {
    lockWait_->tell(told);
}

QWidget* Session::lockWaitNotice() const {
    return lockWait_->window();
}

Session* Session::current() {
    return theSession;
}

std::shared_ptr<forms::Operator> Session::person() {
    return person_;
}

bool Session::displayLost() const {
    return display_ && display_->lost();
}

std::string Session::unseenPlatform() const {
    return unseenQtPlatform();
}

std::string Session::networkedPlatform() const {
    return networkedQtPlatform();
}

void makePicturesFolder(const std::filesystem::path& folder, const std::string& variable) {
    platform::makeOwnFolder(folder, "the pictures' folder", variable,
                            folder.has_parent_path() ? folder.parent_path() : ".", false);
}

void Session::setShotsFolder(const std::string& folder, const std::string& variable) {
    shotsFolder_ = folder;
    if (folder.empty()) {
        return;
    }
    // The pictures' own folder only, never one in the installation: a folder that cannot be had
    // is told once, in the words of the program that shows the windows, and each picture then
    // says why it was not saved.
    try {
        makePicturesFolder(folder, variable);
    } catch (const platform::PlatformError& error) {
        std::cerr << program_invocation_short_name << ": " << error.what() << "\n";
    }
}

FormWindow* Session::windowOf(const forms::Form& form) const {
    for (const auto& [weak, window] : windows_) {
        if (weak.lock().get() == &form) {
            return window.get();
        }
    }
    return nullptr;
}

void Session::synchronize() {
    if (synchronizing_ || displayLost()) {
        return;
    }
    synchronizing_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{synchronizing_};
    const auto loaded = forms::Forms();
    // Windows of forms that were unloaded or destroyed go; pages of other forms docked in one
    // are taken back first, so they do not go with it.
    const auto leaving = [&](const auto& entry) {
        const auto form = entry.first.lock();
        return !form || std::find(loaded.begin(), loaded.end(), form) == loaded.end();
    };
    for (const auto& gone : windows_) {
        if (leaving(gone)) {
            for (const auto& other : windows_) {
                if (!leaving(other)) {
                    other.second->reclaimFrom(*gone.second);
                }
            }
        }
    }
    const bool activeLeaves = std::any_of(windows_.begin(), windows_.end(), [&](const auto& entry) {
        return leaving(entry) && entry.second->isActiveWindow();
    });
    std::erase_if(windows_, leaving);
    for (const auto& form : loaded) {
        if (!windowOf(*form)) {
            windows_.emplace_back(form, std::make_unique<FormWindow>(*this, form));
        }
    }
    const auto pointer = pointerPut();
    for (const auto& entry : windows_) {
        reported([&] { entry.second->synchronize(); });
    }
    if (FormWindow* window = pointer ? windowOf(*pointer->form) : nullptr) {
        window->pointAt(QPoint(pointer->x, pointer->y));
    }
    if (activeLeaves) {
        activateTopWindow();
    }
}

std::optional<Session::PutPointer> Session::pointerPut() {
    const std::uint64_t moves = forms::cursorMoves();
    if (moves == cursorMovesSeen_ || !pointerOnScreen_) {
        return std::nullopt;
    }
    cursorMovesSeen_ = moves;
    const forms::ScreenPoint at = forms::cursorPosition();
    const auto loaded = forms::Forms();
    // The form shown there that came last, as the window on top.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        const auto within = (*it)->Visible() ? forms::pointWithin(**it, at) : std::nullopt;
        if (within) {
            return PutPointer{*it, within->x, within->y};
        }
    }
    return std::nullopt;
}

QWidget* Session::topWindow() const {
    // The window loaded last that still shows: the one a modal window was shown over.
    const auto loaded = forms::Forms();
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        FormWindow* window = windowOf(**it);
        if (window != nullptr && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

void Session::activateTopWindow() {
    if (QWidget* window = topWindow()) {
        window->activateWindow();
    }
}

void Session::windowDestroyed(QWidget& widget) {
    // As its close box: a form's window unloads the form as its control menu does, a box
    // answers as its close box does.
    QPointer<QWidget> held(&widget);
    widget.close();
    synchronize();
    if (!held || !held->isVisible()) {
        return;
    }
    // It stays (its form would not unload, a box that cannot be closed): a new window, shown
    // again by the next look for a form's, at once for a box.
    held->hide();
    if (QWindow* window = held->windowHandle()) {
        window->destroy();
    }
    if (dynamic_cast<FormWindow*>(held.data()) == nullptr) {
        held->show();
    }
    synchronize();
}

View* Session::viewOf(const forms::Control& control) const {
    for (const auto& [weak, window] : windows_) {
        if (View* view = window->viewOf(control)) {
            return view;
        }
    }
    return nullptr;
}

QWidget* Session::dockingParent(const forms::Control& holder) const {
    if (const auto* form = dynamic_cast<const forms::Form*>(&holder)) {
        const FormWindow* window = windowOf(*form);
        return window != nullptr ? window->clientArea() : nullptr;
    }
    // The form at the top of holder's hosts (a control of a user control on a form).
    const forms::ControlHost* top = holder.Host();
    while (top != nullptr && top->ParentHost() != nullptr) {
        top = top->ParentHost();
    }
    const auto* form = dynamic_cast<const forms::Form*>(top);
    const FormWindow* window = form ? windowOf(*form) : nullptr;
    const View* view = window ? window->viewOf(holder) : nullptr;
    return view ? view->inner() : nullptr;
}

void Session::synchronizeWindowsIfShownChanged() {
    std::vector<std::pair<const forms::Form*, bool>> shown;
    for (const auto& form : forms::Forms()) {
        shown.emplace_back(form.get(), form->Visible());
    }
    if (shown != lastShown_) {
        lastShown_ = std::move(shown);
        synchronize();
    }
}

void Session::guarded(const std::function<void()>& action) {
    acted_ = true;
    reported(action);
    // A loop the action ran (a menu, a box) took the mark as its views caught up; what the
    // action did after it (the menu's Paste) shows too.
    acted_ = true;
}

void Session::reported(const std::function<void()>& action) {
    try {
        action();
    } catch (const automation::Error& error) {
        ++reportedErrors_;
        const std::string text =
            "run-time error " + std::to_string(error.number()) + ": " + error.description();
        platform::traceLine("gui: " + text);
        std::cerr << "ovant: " << text << "\n";
    } catch (...) {
        if (!pending_) {
            pending_ = std::current_exception();
        }
    }
}

void Session::rethrowPending() {
    if (pending_) {
        std::rethrow_exception(std::exchange(pending_, nullptr));
    }
}

void Session::shoot(QWidget& widget, const std::string& name) {
    if (shotsFolder_.empty() || displayLost()) {
        return;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%03d-", ++shotNumber_);
    QString safe = qs(name);
    for (QChar& c : safe) {
        if (!c.isLetterOrNumber() && c != '-' && c != '_') {
            c = '_';
        }
    }
    const std::string file =
        (std::filesystem::path(shotsFolder_) / (number + safe.toStdString() + ".png")).string();
    if (const std::string problem = savePicture(widget.grab().toImage(), file); !problem.empty()) {
        ++picturesNotSaved_;
        // In the words of the program that shows the windows (ovant, a gallery).
        std::cerr << program_invocation_short_name << ": cannot save the picture " << file << ": "
                  << problem << "\n";
    }
}

std::string savePicture(const QImage& image, const std::filesystem::path& file) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return "it could not be made";
    }
    try {
        platform::AtomicSaveOptions save;
        save.chosenName = true;  // the pictures' names are the program's
        const auto saved = platform::saveFile(
            file, std::string_view(png.constData(), static_cast<std::size_t>(png.size())), save);
        // Saved: what the picture replaced had and this one has not is told all the same.
        for (const std::string& words : saved.notKept) {
            std::cerr << program_invocation_short_name << ": " << file.string() << ": " << words
                      << "\n";
        }
        return {};
    } catch (const platform::FileError& error) {
        return error.reason();
    }
}

}  // namespace gui

AUTOMATION_REGISTER_CLASS("OvantGui.Session", gui::Session);
