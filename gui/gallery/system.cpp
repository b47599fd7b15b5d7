// gui_system_gallery FOLDER: pictures of the system's own windows, drawn offscreen by the
// renderer in the states a person meets (gui/system/SystemWindows.cpp stages them), named
// "<nn>-<state>.png". No detector is connected: a stand-in protocol library lists two.
#include <QDir>
#include <QWidget>

#include <cstdio>
#include <iostream>

#include <forms/ControlHost.h>
#include <forms/Form.h>

#include "Convert.h"
#include "FormWindow.h"
#include "Session.h"
#include "SystemWindows.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gui_system_gallery FOLDER\n";
        return 2;
    }
    try {
        gui::Session session;
        QDir().mkpath(gui::qs(argv[1]));
        int number = 0;
        forms::ScopedOperator person(session.person());
        gallery::showSystemWindows(session, [&](const std::string& state,
                                                forms::ControlHost& host) {
            const auto* form = dynamic_cast<const forms::Form*>(&host);
            QWidget* window = form ? session.windowOf(*form) : nullptr;
            if (window == nullptr) {
                return;  // a docked page is pictured in its host's window
            }
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "%03d-", ++number);
            window->grab().save(QDir(gui::qs(argv[1])).filePath(gui::qs(prefix + state + ".png")));
        });
    } catch (const std::exception& error) {
        std::cerr << "gui_system_gallery: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
