// gui_system_gallery FOLDER: pictures of the system's own windows and pages, drawn offscreen by
// the renderer in the states a person meets (gui/system stages them, as the window table test
// sees them), named "<nnn>-<state>.png" in one sequence. A window that belongs to another (a
// notice over the modal test window) is pictured where it stands over that one. Only the
// pictures drawn are written (an earlier run's of the same name replaced, through the one
// writer's rules); nothing else in the folder is touched, and pictures there that this run did
// not draw are named on the standard error.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>

#include <forms/ControlHost.h>
#include <forms/Form.h>

#include "Convert.h"
#include "FormWindow.h"
#include "Session.h"
#include "SystemWindows.h"

namespace {

const QRegularExpression kPicture("^(\\d{3})-.*\\.png$");

// Tells the pictures of the folder's sequence that this run did not draw: an earlier run's
// of states gone or renamed, left as they are.
void tellOthers(const QDir& folder, const std::set<QString>& drawn) {
    for (const QString& name : folder.entryList({"*.png"}, QDir::Files)) {
        if (kPicture.match(name).hasMatch() && !drawn.contains(name)) {
            std::cerr << "gui_system_gallery: " << folder.filePath(name).toStdString()
                      << " was not drawn by this run; it is left as it is\n";
        }
    }
}

// The window as it stands: alone, or drawn over the window it belongs to, edged as a frame
// would edge it.
QImage picture(QWidget& window) {
    const QWindow* owner =
        window.windowHandle() != nullptr ? window.windowHandle()->transientParent() : nullptr;
    QWidget* under = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (owner != nullptr && top->windowHandle() == owner) {
            under = top;
        }
    }
    if (under == nullptr) {
        return window.grab().toImage();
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
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gui_system_gallery FOLDER\n";
        return 2;
    }
    try {
        gui::Session session;
        const QDir folder(gui::qs(argv[1]));
        QDir().mkpath(folder.path());
        std::set<QString> drawn;
        int number = 0;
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
                if (const std::string problem = gui::savePicture(picture(*window), file);
                    !problem.empty()) {
                    throw std::runtime_error("cannot save " + file + ": " + problem);
                }
                drawn.insert(name);
            });
        tellOthers(folder, drawn);
    } catch (const std::exception& error) {
        std::cerr << "gui_system_gallery: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
