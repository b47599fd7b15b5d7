/*
 * Remembers in a set which windows a modal one blocks, as an event filter on the whole application
 * sees it, and looks there on each change of the focus window: a blocked window that gets the
 * focus loses it to the modal one, if that is visible.
 */
#include "ModalKeys.h"

#include <QEvent>
#include <QGuiApplication>

namespace gui {

ModalKeys::ModalKeys() {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ModalKeys::focused);
}

ModalKeys::~ModalKeys() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

bool ModalKeys::eventFilter(QObject* watched, QEvent* event) {
    // Qt tells a window when a modal one starts or stops blocking it.
    if (watched->isWindowType()) {
        if (event->type() == QEvent::WindowBlocked) {
            blocked_.insert(watched);
        } else if (event->type() == QEvent::WindowUnblocked || event->type() == QEvent::Destroy) {
            blocked_.erase(watched);
        }
    }
    // Only listens: false lets the event go on.
    return false;
}

void ModalKeys::focused(QWindow* window) {
    QWindow* modal = QGuiApplication::modalWindow();
    if (window == nullptr || modal == nullptr || blocked_.count(window) == 0 ||
        !modal->isVisible()) {
        return;
    }
    modal->raise();
    modal->requestActivate();
}

}  // namespace gui
