// gui_system_gallery FOLDER: pictures of the system's own windows and pages, drawn offscreen by
// the renderer in the states a person meets (gui/system stages them, as the window table test
// sees them), named "<nnn>-<state>.png" in one sequence. A window that belongs to another (a
// notice over the modal test window) is pictured where it stands over that one. Where the
// program moved the pointer since the picture before (a window puts it on its button), the
// pointer is drawn where it stands. The folder shows this run's pictures alone: the numbered
// pictures an earlier run left (files named as this program names them) are removed before
// any is drawn; nothing else in the folder is touched, and an entry of that name that is no
// file (a folder, a link) is left and named on the standard error.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <forms/ControlHost.h>
#include <forms/Form.h>
#include <forms/WindowPlacement.h>

#include "Convert.h"
#include "FormWindow.h"
#include "Session.h"
#include "SystemWindows.h"
#include "command_line.h"

namespace {

// The names this program gives its pictures: "<nnn>-<state>.png", three digits or more.
const QRegularExpression kPicture("^\\d{3,}-.*\\.png$");

// Removes the numbered pictures an earlier run left, so that none stands beside this run's
// with its number; an entry of that name that is no file is left. Raises when one cannot go.
void removeEarlierPictures(const QDir& folder) {
    const auto entries = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& entry : folder.entryInfoList(entries)) {
        if (!kPicture.match(entry.fileName()).hasMatch()) {
            continue;
        }
        if (entry.isSymLink() || !entry.isFile()) {
            std::cerr << "gui_system_gallery: " << entry.filePath().toStdString()
                      << " is named as a picture of this program but is no file; it is left as "
                         "it is\n";
            continue;
        }
        QFile picture(entry.filePath());
        if (!picture.remove()) {
            throw std::runtime_error("cannot remove the earlier picture " +
                                     entry.filePath().toStdString() + ": " +
                                     picture.errorString().toStdString());
        }
    }
}

// The pointer drawn at a point of image, as the arrow stands on a screen.
void drawPointer(QImage& image, QPoint at) {
    const QPolygon arrow({at, at + QPoint(0, 16), at + QPoint(4, 12), at + QPoint(7, 19),
                          at + QPoint(9, 18), at + QPoint(6, 11), at + QPoint(11, 11)});
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::black);
    painter.drawPolygon(arrow);
}

// The window as it stands: alone, or drawn over the window it belongs to, edged as a frame
// would edge it; with the pointer at that point of its client area.
QImage picture(QWidget& window, std::optional<QPoint> pointer) {
    const QWindow* owner =
        window.windowHandle() != nullptr ? window.windowHandle()->transientParent() : nullptr;
    QWidget* under = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (owner != nullptr && top->windowHandle() == owner) {
            under = top;
        }
    }
    if (under == nullptr) {
        QImage alone = window.grab().toImage();
        if (pointer) {
            drawPointer(alone, *pointer);
        }
        return alone;
    }
    const QRect over = window.geometry().adjusted(-1, -1, 1, 1);
    const QRect whole = under->geometry().united(over);
    QImage image(whole.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(under->geometry().topLeft() - whole.topLeft(), under->grab());
    painter.drawPixmap(window.geometry().topLeft() - whole.topLeft(), window.grab());
    painter.setPen(Qt::black);
    painter.drawRect(over.translated(-whole.topLeft()).adjusted(0, 0, -1, -1));
    painter.end();
    if (pointer) {
        drawPointer(image, window.geometry().topLeft() - whole.topLeft() + *pointer);
    }
    return image;
}

// Where the pointer stands in the form's client area when the program moved it since the last
// look (none: not moved, or outside it).
std::optional<QPoint> pointerPut(const forms::Form& form, std::uint64_t& moves) {
    const std::uint64_t now = forms::cursorMoves();
    if (std::exchange(moves, now) == now) {
        return std::nullopt;
    }
    const auto within = forms::pointWithin(form, forms::cursorPosition());
    return within ? std::optional(QPoint(within->x, within->y)) : std::nullopt;
}

// A box or notice that is no form's window (a message box, the lock-wait notice) standing over
// window: pictured over it, as a notice form is.
QWidget* standingOver(const QWidget& window) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const QWindow* handle = top->windowHandle();
        if (top != &window && top->isVisible() && dynamic_cast<gui::FormWindow*>(top) == nullptr &&
            handle != nullptr && handle->transientParent() == window.windowHandle()) {
            return top;
        }
    }
    return nullptr;
}

// A menu open over window (a text box's menu of the right button) drawn where it stands.
void withOpenMenu(QImage& image, const QWidget& window) {
    QWidget* menu = QApplication::activePopupWidget();
    if (menu == nullptr || !menu->isVisible()) {
        return;
    }
    QPainter painter(&image);
    painter.drawPixmap(menu->geometry().topLeft() - window.geometry().topLeft(), menu->grab());
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = gallery::readCommandLine(
            "gui_system_gallery",
            "Draws every window of the system in each of its states and saves a picture of each "
            "in FOLDER (made when missing).",
            argc, argv)) {
        return *done;
    }
    try {
        gui::Session session;
        gui::makePicturesFolder(argv[1], {});
        const QDir folder(gui::qs(argv[1]));
        removeEarlierPictures(folder);
        int number = 0;
        std::uint64_t pointerMoves = forms::cursorMoves();
        forms::ScopedOperator person(session.person());
        gallery::showSystemWindows(
            session, [&](const std::string& state, forms::ControlHost& host) {
                const auto* form = dynamic_cast<const forms::Form*>(&host);
                QWidget* window = form ? session.windowOf(*form) : nullptr;
                if (window == nullptr) {
                    return;  // a docked page is pictured in its host's window
                }
                char prefix[16];
                std::snprintf(prefix, sizeof prefix, "%03d-", ++number);
                const QString name = gui::qs(prefix + state + ".png");
                const std::string file = folder.filePath(name).toStdString();
                QWidget* over = standingOver(*window);
                QImage image = over != nullptr ? picture(*over, std::nullopt)
                                               : picture(*window, pointerPut(*form, pointerMoves));
                if (over == nullptr) {
                    withOpenMenu(image, *window);
                }
                if (const std::string problem = gui::savePicture(image, file); !problem.empty()) {
                    throw std::runtime_error("cannot save " + file + ": " + problem);
                }
            });
    } catch (const std::exception& error) {
        std::cerr << "gui_system_gallery: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
