#include "x_fixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <forms/Application.h>

#include "FormWindow.h"
#include "Views.h"
#include "child_process.h"
#include "own_display.h"

namespace gui {
namespace {

using ovant::testing::ChildProcess;
using ovant::testing::Display;

std::string displayName;
bool managed = false;
// Set when an xdotool command of the running case failed: no input it sent will come.
bool xdotoolFailed = false;
// Why the X cases cannot run: a program this machine lacks (they skip), or one installed that
// did not start (they fail).
std::string xUnavailable;
std::string xFailed;

// The screen's size ("1280x1024" unless OVANT_X_SCREEN names another) and whether openbox
// manages it (unless OVANT_X_MANAGER is "none"): one test program runs under several.
std::string screenSize() {
    const char* size = std::getenv("OVANT_X_SCREEN");
    return size != nullptr && *size != '\0' ? size : "1280x1024";
}
bool withManager() {
    const char* manager = std::getenv("OVANT_X_MANAGER");
    return manager == nullptr || std::string(manager) != "none";
}

// Xvfb on the first free display with openbox managing it (or none); the test program's
// QApplication draws there. Ready once openbox has started (its start-up command writes to a
// FIFO).
class XDisplay : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string missing;
        for (const std::string program : {"Xvfb", "openbox", "xdotool"}) {
            if ((program != "openbox" || withManager()) &&
                platform::testing::findProgram(program).empty()) {
                missing += (missing.empty() ? "" : ", ") + program;
            }
        }
        if (!missing.empty()) {
            xUnavailable = "not installed: " + missing + " (scripts/setup.sh installs them)";
            return;
        }
        // Servers started together by other test programs may take the same display: a server
        // that does not take a connection is started again, a few times at most.
        for (int tries = 0; tries < 3 && (!server_ || server_->name().empty()); ++tries) {
            server_.emplace(Display::Options{screenSize(), false});
        }
        if (server_->name().empty()) {
            xFailed = server_->failed();
            return;
        }
        if (withManager()) {
            xFailed = startManager(server_->name());
            if (!xFailed.empty()) {
                return;
            }
            managed = true;
        }
        start(server_->name());
    }
    void start(const std::string& display) {
        displayName = display;
        keepKeysFromRepeating();
        setenv("DISPLAY", displayName.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No session bus: libdbus leaks what it allocates when Qt finds none to reach.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        app_.reset();
        manager_.reset();
        server_.reset();
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
    }

  private:
    // Starts openbox on the display: empty once its start-up command ran, else what it did.
    std::string startManager(const std::string& display) {
        const std::string program = platform::testing::findProgram("openbox");
        char folder[] = "/tmp/ovant-x-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            return std::string("no folder for openbox's start-up signal: ") + std::strerror(errno);
        }
        folder_ = folder;
        const std::string ready = folder_ + "/ready";
        ::mkfifo(ready.c_str(), 0600);
        const int readyFd = ::open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        manager_.emplace(std::vector<std::string>{program, "--startup",
                                                  "/bin/sh -c 'echo ready > " + ready + "'"},
                         std::vector<std::string>{"DISPLAY=" + display});
        // Until its start-up command writes, or it ends (its output closes), or a minute passed.
        pollfd watched[2] = {{readyFd, POLLIN, 0}, {manager_->output(), POLLIN, 0}};
        std::string said;
        bool started = false;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (readyFd >= 0 && !started && !ended && std::chrono::steady_clock::now() < deadline &&
               ::poll(watched, 2, 1000) >= 0) {
            started = (watched[0].revents & POLLIN) != 0;
            if (watched[1].revents != 0) {
                char buffer[512];
                const ssize_t n = ::read(manager_->output(), buffer, sizeof buffer);
                ended = n <= 0;
                said.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            }
        }
        if (readyFd >= 0) {
            ::close(readyFd);
        }
        if (started) {
            return {};
        }
        const int exit = ended ? manager_->finish({}, 10) : -1;
        return program + " did not start on " + display + ": " +
               (ended ? "it ended with exit code " + std::to_string(exit)
                      : "its start-up command did not run within 60 s") +
               (said.empty() ? "; it said nothing" : "; it said: " + said);
    }
    // A key xdotool holds down while a loaded machine keeps it from letting go would repeat:
    // one key pressed is one key typed.
    static void keepKeysFromRepeating() {
        xcb_connection_t* server = xcb_connect(displayName.c_str(), nullptr);
        const std::uint32_t off = XCB_AUTO_REPEAT_MODE_OFF;
        std::free(xcb_request_check(
            server, xcb_change_keyboard_control_checked(server, XCB_KB_AUTO_REPEAT_MODE, &off)));
        xcb_disconnect(server);
    }

    std::optional<Display> server_;
    std::optional<ChildProcess> manager_;
    std::string folder_;
    int argc_ = 1;
    char program_[12] = "gui_x_tests";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const xDisplay =
    ::testing::AddGlobalTestEnvironment(new XDisplay);  // gtest owns it

// A connection of the test's own to the server, for what the server has.
class ServerConnection {
  public:
    ServerConnection() : connection_(xcb_connect(displayName.c_str(), nullptr)) {}
    ~ServerConnection() { xcb_disconnect(connection_); }
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const {
        return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }

  private:
    xcb_connection_t* connection_;
};

// An xcb reply, freed with the holder.
template <typename Reply>
using Held = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Held<Reply> held(Reply* reply) {
    return Held<Reply>(reply, &std::free);
}

}  // namespace

const std::string& xDisplayName() {
    return displayName;
}

bool xManaged() {
    return managed;
}

bool xdotool(const std::string& arguments) {
    const std::string command = "DISPLAY=" + displayName + " timeout 60 xdotool " + arguments;
    const int status = std::system(command.c_str());
    if (status != 0) {
        // No input follows: the case fails here, naming what failed, and its waits end.
        xdotoolFailed = true;
        ADD_FAILURE() << "xdotool " << arguments << " failed ("
                      << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                            : "status " + std::to_string(status))
                      << ")";
    }
    return status == 0;
}

namespace {

// The windows a property of the root window lists (the window manager keeps them).
std::vector<xcb_window_t> rootWindowList(const char* name) {
    std::vector<xcb_window_t> windows;
    const ServerConnection server;
    const auto atom = held(xcb_intern_atom_reply(
        server.get(),
        xcb_intern_atom(server.get(), 1, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    if (atom) {
        const auto reply = held(xcb_get_property_reply(
            server.get(),
            xcb_get_property(server.get(), 0, server.root(), atom->atom, XCB_ATOM_WINDOW, 0, 1024),
            nullptr));
        if (reply) {
            const auto* listed =
                static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
            windows.assign(listed, listed + xcb_get_property_value_length(reply.get()) / 4);
        }
    }
    return windows;
}

}  // namespace

std::vector<xcb_window_t> stacking() {
    return rootWindowList("_NET_CLIENT_LIST_STACKING");
}

xcb_window_t activeWindow() {
    const auto active = rootWindowList("_NET_ACTIVE_WINDOW");
    return active.empty() ? xcb_window_t{XCB_WINDOW_NONE} : active.front();
}

std::string shownWindows() {
    std::string names;
    const ServerConnection server;
    for (const xcb_window_t window : stacking()) {
        const auto reply = held(xcb_get_property_reply(
            server.get(),
            xcb_get_property(server.get(), 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
            nullptr));
        const char* name =
            reply ? static_cast<const char*>(xcb_get_property_value(reply.get())) : nullptr;
        names += (names.empty() ? "\"" : ", \"") +
                 (name != nullptr ? std::string(name, xcb_get_property_value_length(reply.get()))
                                  : std::string()) +
                 "\"";
    }
    return names.empty() ? "no window" : names;
}

std::string screenMiddleOf(Session& session, const forms::VisualControl& control) {
    const View* view = session.viewOf(control);
    const QWidget* widget = view != nullptr ? view->widget() : nullptr;
    if (widget == nullptr) {
        return "0 0";
    }
    const QPoint middle = widget->mapToGlobal(widget->rect().center());
    return std::to_string(middle.x()) + " " + std::to_string(middle.y());
}

// Whether the window manager is told that a window may be closed from its frame
// (_MOTIF_WM_HINTS: with no functions hint, every function is; MWM_FUNC_ALL lists those left out).
bool closeBoxOffered(WId window) {
    const ServerConnection server;
    const char name[] = "_MOTIF_WM_HINTS";
    const auto atom = held(xcb_intern_atom_reply(
        server.get(), xcb_intern_atom(server.get(), 1, sizeof name - 1, name), nullptr));
    if (!atom) {
        return true;
    }
    const auto reply = held(
        xcb_get_property_reply(server.get(),
                               xcb_get_property(server.get(), 0, static_cast<xcb_window_t>(window),
                                                atom->atom, XCB_ATOM_ANY, 0, 5),
                               nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 8) {
        return true;
    }
    const auto* hints = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    constexpr std::uint32_t kFunctionsHint = 1;
    constexpr std::uint32_t kAll = 1;
    constexpr std::uint32_t kClose = 32;
    if ((hints[0] & kFunctionsHint) == 0) {
        return true;
    }
    return (hints[1] & kAll) != 0 ? (hints[1] & kClose) == 0 : (hints[1] & kClose) != 0;
}

ServerRect serverRect(WId window) {
    const ServerConnection server;
    const auto id = static_cast<xcb_window_t>(window);
    const auto geometry =
        held(xcb_get_geometry_reply(server.get(), xcb_get_geometry(server.get(), id), nullptr));
    const auto origin = held(xcb_translate_coordinates_reply(
        server.get(), xcb_translate_coordinates(server.get(), id, server.root(), 0, 0), nullptr));
    if (!geometry || !origin) {
        return {};
    }
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

ServerRect framedRect(WId window) {
    ServerRect rect = serverRect(window);
    const ServerConnection server;
    const char name[] = "_NET_FRAME_EXTENTS";
    const auto atom = held(xcb_intern_atom_reply(
        server.get(), xcb_intern_atom(server.get(), 1, sizeof name - 1, name), nullptr));
    if (!atom) {
        return rect;
    }
    const auto reply = held(
        xcb_get_property_reply(server.get(),
                               xcb_get_property(server.get(), 0, static_cast<xcb_window_t>(window),
                                                atom->atom, XCB_ATOM_CARDINAL, 0, 4),
                               nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 16) {
        return rect;
    }
    // left, right, top, bottom
    const auto* extents = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const auto left = static_cast<int>(extents[0]);
    const auto top = static_cast<int>(extents[2]);
    return {rect.x - left, rect.y - top, rect.width + left + static_cast<int>(extents[1]),
            rect.height + top + static_cast<int>(extents[3])};
}

QPoint serverPointer() {
    const ServerConnection server;
    const auto pointer = held(xcb_query_pointer_reply(
        server.get(), xcb_query_pointer(server.get(), server.root()), nullptr));
    return pointer ? QPoint(pointer->root_x, pointer->root_y) : QPoint(-1, -1);
}

// The releases of keys and mouse buttons the windows of this program took, as the window
// system delivered them: an input sent has arrived once they grew by its own.
class XDisplayTest::Arrivals : public QObject {
  public:
    Arrivals() { QCoreApplication::instance()->installEventFilter(this); }
    ~Arrivals() override { QCoreApplication::instance()->removeEventFilter(this); }
    Arrivals(const Arrivals&) = delete;
    Arrivals& operator=(const Arrivals&) = delete;

    int keys = 0;
    int buttons = 0;

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (qobject_cast<QWindow*>(receiver) != nullptr) {
            keys += event->type() == QEvent::KeyRelease ? 1 : 0;
            buttons += event->type() == QEvent::MouseButtonRelease ? 1 : 0;
        }
        return false;
    }
};

void XDisplayTest::SetUp() {
    ASSERT_EQ(xFailed, "") << "the X server or its window manager did not start";
    if (!xUnavailable.empty()) {
        GTEST_SKIP() << "the X cases need Xvfb, openbox and xdotool; " << xUnavailable;
    }
    xdotoolFailed = false;
    session_ = std::make_unique<Session>();
    arrivals_ = std::make_shared<Arrivals>();
}

bool XDisplayTest::type(const std::string& keys) {
    // One release for each key named: "shift+Tab" lets go of Tab and of Shift.
    int count = 0;
    bool inName = false;
    for (const char c : keys) {
        count += !inName && c != ' ' && c != '+' ? 1 : 0;
        inName = c != ' ' && c != '+';
    }
    const int before = arrivals_->keys;
    const bool sent = xdotool("key --clearmodifiers " + keys);
    return sent && arrived(runUntil([&] { return arrivals_->keys >= before + count; }), keys);
}

bool XDisplayTest::clickAt(const std::string& where, int button) {
    // Not --sync: it waits for a motion that never comes when the pointer is there already.
    const int before = arrivals_->buttons;
    const bool sent = xdotool("mousemove " + where + " click " + std::to_string(button));
    return sent &&
           arrived(runUntil([&] { return arrivals_->buttons > before; }), "a click at " + where);
}

bool XDisplayTest::arrived(bool came, const std::string& input) {
    if (!came) {
        const QWindow* keys = QGuiApplication::focusWindow();
        ADD_FAILURE() << "waited 60 s for " << input << " to reach a window of this program; "
                      << "the screen showed (bottom to top) " << shownWindows()
                      << ", the keys with "
                      << (keys != nullptr ? keys->title().toStdString()
                                          : std::string("none of it"));
    }
    return came;
}

bool XDisplayTest::runUntil(const std::function<bool()>& done) {
    auto& application = forms::Application::instance();
    bool late = false;
    const auto guard = application.setTimeout(60'000, [&] { late = true; });
    application.runUntil([&] { return done() || late || xdotoolFailed; }, "the window system");
    application.killTimer(guard);
    return !late && !xdotoolFailed;
}

QWindow* XDisplayTest::exposedWindowOf(const forms::Form& form) {
    QWindow* window = nullptr;
    runUntil([&] {
        FormWindow* widget = session_->windowOf(form);
        window = widget ? widget->windowHandle() : nullptr;
        return window != nullptr && window->isExposed();
    });
    return window;
}

bool XDisplayTest::activate(const QWindow& window) {
    // Without a window manager the keys are given as a window manager gives them.
    const std::string how = managed ? "windowactivate --sync " : "windowfocus --sync ";
    return xdotool(how + std::to_string(window.winId())) &&
           runUntil([&] { return QGuiApplication::focusWindow() == &window; });
}

void XDisplayTest::onActiveModal(const std::string& formName,
                                 const std::function<void(forms::Form&, QWindow&)>& look) {
    script_->onModal(formName, [this, look](forms::Form& window) {
        struct Hide {
            forms::Form& window;
            ~Hide() { window.Hide(); }
        } hide{window};
        QWindow* frame = exposedWindowOf(window);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(activate(*frame));
        look(window, *frame);
    });
}

}  // namespace gui
