#include "CaptionLine.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <cstdlib>
#include <memory>
#include <string_view>

#include <xcb/xcb.h>

namespace gui {
namespace {

// Whether the X server's root window names a window manager (_NET_SUPPORTING_WM_CHECK, which
// every manager of the freedesktop hints sets); true off X, where the platform frames windows
// or draws no screen.
bool windowManagerDrawsCaptions() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return true;
    }
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return true;
    }
    constexpr std::string_view name = "_NET_SUPPORTING_WM_CHECK";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.data()),
                              nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    return property && xcb_get_property_value_length(property.get()) > 0;
}

}  // namespace

CaptionLine* CaptionLine::addTo(QWidget& window) {
    if (windowManagerDrawsCaptions()) {
        return nullptr;
    }
    return new CaptionLine(window);  // owned by the window
}

CaptionLine::CaptionLine(QWidget& window) : QLabel(window.windowTitle(), &window) {
    setObjectName(QStringLiteral("CaptionLine"));
    setTextFormat(Qt::PlainText);
    setMargin(4);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    // Drawn as a title bar: the highlight's colours across the window's width.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Highlight));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::HighlightedText));
    setPalette(colours);
    window.installEventFilter(this);
}

bool CaptionLine::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange && watched == parentWidget()) {
        setText(parentWidget()->windowTitle());
    }
    return QLabel::eventFilter(watched, event);
}

}  // namespace gui
