#include "WindowSystem.h"

#include <fcntl.h>
#include <glob.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QScreen>
#include <QStyleHints>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include <automation/error.h>
#include <platform/unix_socket.h>

namespace gui {
namespace {

const std::string kPicturesOnly = "QT_QPA_PLATFORM=offscreen for pictures only";
const std::string kUseX =
    "set QT_QPA_PLATFORM=xcb and DISPLAY to a display that is served (or "
    "run under xvfb-run), or " +
    kPicturesOnly;

// One platform Qt would try: "linuxfb:fb=/dev/fb1" is linuxfb with its arguments.
struct Platform {
    QByteArray entry;  // as written, passed on to Qt
    QByteArray name;   // lower case, without arguments
    std::string source;
};

std::string quoted(const QByteArray& text) {
    return "\"" + text.toStdString() + "\"";
}

// The platforms Qt would try, in turn: those QT_QPA_PLATFORM names, else the session's as Qt
// orders them (Wayland first where the session is Wayland's, X where DISPLAY is set, X last).
std::vector<Platform> platformsToTry() {
    std::vector<Platform> platforms;
    const QByteArray named = qgetenv("QT_QPA_PLATFORM");
    if (!named.isEmpty()) {
        for (const QByteArray& entry : named.split(';')) {
            const QByteArray name = entry.split(':').constFirst().trimmed().toLower();
            if (!name.isEmpty()) {
                platforms.push_back({entry.trimmed(), name, "QT_QPA_PLATFORM"});
            }
        }
        return platforms;
    }
    if (!qgetenv("WAYLAND_DISPLAY").isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland") {
        platforms.push_back(
            {"wayland", "wayland",
             qgetenv("WAYLAND_DISPLAY").isEmpty() ? "XDG_SESSION_TYPE" : "WAYLAND_DISPLAY"});
    }
    platforms.push_back({"xcb", "xcb", "Qt's default"});
    return platforms;
}

// The platforms whose plug-ins Qt finds, by the keys their metadata gives (read without
// loading them).
std::set<QString> installedPlatforms() {
    QStringList folders;
    if (const QByteArray own = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty()) {
        folders << QString::fromLocal8Bit(own);
    }
    for (const QString& path : QCoreApplication::libraryPaths()) {
        folders << path + QStringLiteral("/platforms");
    }
    std::set<QString> keys;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            for (const auto key : meta.value(QStringLiteral("MetaData"))
                                      .toObject()
                                      .value(QStringLiteral("Keys"))
                                      .toArray()) {
                keys.insert(key.toString().toLower());
            }
        }
    }
    return keys;
}

// The check's own connection to the X display, held until Qt has its own: an X server resets
// when its last client leaves and refuses those that come meanwhile, so a check that let go
// first would leave Qt to meet that reset.
using XConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;
XConnection heldDisplay(nullptr, &xcb_disconnect);

// A connection to the display DISPLAY names. One refused is asked again a few times, 100 ms
// apart: the server may be resetting as another program, its last client, just left.
XConnection connectX11() {
    constexpr int kTries = 10;
    for (int tried = 1;; ++tried) {
        XConnection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
        if (xcb_connection_has_error(connection.get()) != XCB_CONN_ERROR || tried == kTries) {
            return connection;
        }
        connection.reset();
        ::usleep(100'000);
    }
}

// Why the X display named by DISPLAY cannot be reached; empty when it answers (its connection
// is then held: heldDisplay).
std::string unreachableX11() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        return "no window system (DISPLAY is not set)";
    }
    XConnection connection = connectX11();
    const char* why = nullptr;
    switch (xcb_connection_has_error(connection.get())) {
        case 0:
            heldDisplay = std::move(connection);
            return {};
        case XCB_CONN_CLOSED_PARSE_ERR:
            why = "it is no display's name (a display is named as :0 or HOST:0)";
            break;
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            why = "that display has no such screen";
            break;
        default:
            why = "no display server answers there, or it refused this program";
            break;
    }
    return "the display " + quoted(display) + " (DISPLAY) cannot be reached: " + why;
}

// Why no Wayland compositor answers where Qt would look for it; empty when one does.
std::string unreachableWayland() {
    if (!qgetenv("WAYLAND_SOCKET").isEmpty()) {
        return {};
    }
    QByteArray socketName = qgetenv("WAYLAND_DISPLAY");
    if (socketName.isEmpty()) {
        socketName = "wayland-0";
    }
    QByteArray path = socketName;
    if (!socketName.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            return "no Wayland compositor: XDG_RUNTIME_DIR, the folder of its socket " +
                   quoted(socketName) + ", is not set";
        }
        path = runtime + "/" + socketName;
    }
    if (platform::connectUnix(path.toStdString())) {
        return {};
    }
    const int error = errno;
    if (error == ENAMETOOLONG) {
        return "no Wayland compositor: its socket's path " + quoted(path) + " is too long";
    }
    return "no Wayland compositor answers at " + quoted(path) + " (" + std::strerror(error) + ")";
}

// Why the framebuffer linuxfb draws on cannot be opened; empty when it can.
std::string unopenableFramebuffer(const QByteArray& entry) {
    std::vector<QByteArray> devices = {"/dev/fb0", "/dev/graphics/fb0"};
    for (const QByteArray& argument : entry.split(':').mid(1)) {
        if (argument.startsWith("fb=")) {
            devices = {argument.mid(3)};
        }
    }
    int error = 0;
    for (const QByteArray& device : devices) {
        const int fd = ::open(device.constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return {};
        }
        error = errno;
    }
    return "its framebuffer " + quoted(devices.front()) + " cannot be opened (" +
           std::strerror(error) + ")";
}

// Whether the machine has a display device a platform may draw on straight.
bool hasDisplayDevice() {
    for (const char* pattern : {"/dev/dri/card*", "/dev/fb*"}) {
        glob_t found{};
        const bool any = ::glob(pattern, 0, nullptr, &found) == 0;
        globfree(&found);
        if (any) {
            return true;
        }
    }
    return false;
}

// Why the platform will not start, as far as it can be told before Qt is asked; empty when
// it may.
std::string wontStart(const Platform& platform, const std::set<QString>& installed) {
    if (!installed.empty() && installed.count(QString::fromLatin1(platform.name)) == 0) {
        QString names;
        for (const QString& name : installed) {
            names += (names.isEmpty() ? "" : ", ") + name;
        }
        return "Qt has no platform " + quoted(platform.name) +
               " here (its platforms: " + names.toStdString() + ")";
    }
    if (platform.name == "xcb") {
        return unreachableX11();
    }
    if (platform.name.startsWith("wayland")) {
        return unreachableWayland();
    }
    if (platform.name == "linuxfb") {
        return unopenableFramebuffer(platform.entry);
    }
    // Qt's Vulkan display platform shows Vulkan surfaces alone: a window of widgets is no such
    // surface, and Qt only warns while nothing is drawn.
    if (platform.name == "vkkhrdisplay") {
        return "it shows Vulkan surfaces only, never windows of controls such as these";
    }
    // eglfs draws on a display device unless told to draw through another window system.
    if (platform.name == "eglfs" && qgetenv("QT_QPA_EGLFS_INTEGRATION").isEmpty() &&
        !hasDisplayDevice()) {
        return "the machine has no display device for it (/dev/dri/card*, /dev/fb*)";
    }
    return {};
}

// What would work, after why none started.
std::string whatWouldWork(const std::vector<Platform>& tried) {
    for (const Platform& platform : tried) {
        if (platform.name != "xcb") {
            return kUseX;
        }
    }
    return qgetenv("DISPLAY").isEmpty()
               ? "set DISPLAY (or run under xvfb-run), or " + kPicturesOnly
               : "set DISPLAY to a display that is served (or run under xvfb-run), or " +
                     kPicturesOnly;
}

// While Qt starts: what it says is kept, and its fatal end (a platform that failed inside)
// becomes the system's words and exit code 1 in place of an abort.
std::string startingPlatforms;
QString startNotes;
QtMessageHandler beforeStart = nullptr;

void catchFatalStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        startNotes +=
            (startNotes.isEmpty() ? "" : "\n") + qFormatLogMessage(type, context, message);
        return;
    }
    // Qt's last line before its end says why; where its runtime folder is, is no part of it.
    QString said = message.simplified();
    const QStringList lines = startNotes.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->trimmed().isEmpty() && !line->startsWith(QLatin1String("QStandardPaths"))) {
            said = line->simplified() + "; " + said;
            break;
        }
    }
    std::cout.flush();
    std::fflush(nullptr);
    // A display this program reached just before is served: pointing DISPLAY elsewhere is
    // no help there.
    const std::string advice =
        heldDisplay ? "the display " + quoted(qgetenv("DISPLAY")) +
                          " (DISPLAY) answered this program just before: start it again, and "
                          "if it fails again, Qt's words say what it lacks; or " +
                          kPicturesOnly
                    : kUseX;
    std::fprintf(stderr, "%s: the windows cannot be shown: the Qt platform %s (Qt said: %s); %s\n",
                 program_invocation_short_name, startingPlatforms.c_str(), qPrintable(said),
                 advice.c_str());
    std::_Exit(1);
}

// Qt's command line: the program and the platforms chosen. Qt keeps a reference to the count.
int qtArgc = 3;
char qtProgram[] = "ovant";
char qtPlatformOption[] = "-platform";
std::string qtPlatforms;
char* qtArgv[] = {qtProgram, qtPlatformOption, nullptr, nullptr};

}  // namespace

std::unique_ptr<QApplication> startQt() {
    const std::vector<Platform> tried = platformsToTry();
    if (tried.empty()) {
        automation::raise(5, "OvantGui.Session",
                          "QT_QPA_PLATFORM is " + quoted(qgetenv("QT_QPA_PLATFORM")) +
                              ", which names no platform (a platform's name, or several "
                              "separated by \";\"); " +
                              kUseX);
    }
    const std::set<QString> installed = installedPlatforms();
    std::string why;
    qtPlatforms.clear();
    startingPlatforms.clear();
    for (const Platform& platform : tried) {
        const std::string refused = wontStart(platform, installed);
        if (!refused.empty()) {
            why += (why.empty() ? "" : "; ") + (tried.size() > 1 || platform.name != "xcb"
                                                    ? "the platform " + quoted(platform.name) +
                                                          " (" + platform.source + "): " + refused
                                                    : refused);
            continue;
        }
        // Qt tries them in turn; one that fails inside ends Qt before the next is tried.
        startingPlatforms +=
            qtPlatforms.empty() ? quoted(platform.name) + " (" + platform.source + ") did not start"
                                : ", and Qt ended before it tried " + quoted(platform.name);
        qtPlatforms += (qtPlatforms.empty() ? "" : ";") + platform.entry.toStdString();
    }
    if (qtPlatforms.empty()) {
        automation::raise(5, "OvantGui.Session", why + "; " + whatWouldWork(tried));
    }
    qtArgc = 3;
    qtArgv[2] = qtPlatforms.data();
    startNotes.clear();
    beforeStart = qInstallMessageHandler(catchFatalStart);
    auto app = std::make_unique<QApplication>(qtArgc, qtArgv);
    heldDisplay.reset();  // Qt has its own connection now
    // A steady caret: a blinking one wakes an idle window twice a second.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    qInstallMessageHandler(beforeStart);
    if (!startNotes.isEmpty()) {
        std::cerr << startNotes.toStdString() << "\n";
    }
    if (QGuiApplication::primaryScreen() == nullptr) {
        automation::raise(5, "OvantGui.Session",
                          "the Qt platform " + quoted(QGuiApplication::platformName().toUtf8()) +
                              " started without a screen to show them on; " + kUseX);
    }
    return app;
}

std::string unseenQtPlatform() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return platform.toStdString();
    }
    // These draw on the machine's own display device: without one no one sees them.
    if (platform == QLatin1String("eglfs") || platform == QLatin1String("linuxfb") ||
        platform == QLatin1String("minimalegl")) {
        return hasDisplayDevice() ? std::string() : platform.toStdString();
    }
    return {};
}

// Qt's VNC platform listens on every network interface, on its "port=" argument (5900
// unless set): whoever reaches the machine there sees and works the windows.
std::string networkedQtPlatform() {
    if (QGuiApplication::platformName() != QLatin1String("vnc")) {
        return {};
    }
    QByteArray port = "5900";
    for (const Platform& platform : platformsToTry()) {
        if (platform.name != "vnc") {
            continue;
        }
        for (const QByteArray& argument : platform.entry.split(':')) {
            if (argument.trimmed().startsWith("port=")) {
                port = argument.trimmed().mid(5);
            }
        }
        break;
    }
    return "the windows are shown by Qt's VNC server (QT_QPA_PLATFORM), which listens on port " +
           port.toStdString() +
           " of every network interface: whoever reaches this machine there sees and works "
           "them; connect a VNC viewer to it, or set QT_QPA_PLATFORM=xcb to show them on this "
           "machine's display";
}

}  // namespace gui
