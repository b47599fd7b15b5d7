// The keys stay with the window a person must answer. While a modal window (a box, a modal
// form's window) waits, a window it blocks that gets the keys (a click on it: the window
// manager activates it, or Qt does where there is none) gives them back to the modal window,
// raised above it: one Return then answers the box.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <set>

namespace gui {

class ModalKeys final : public QObject {
  public:
    ModalKeys();
    ~ModalKeys() override;
    ModalKeys(const ModalKeys&) = delete;
    ModalKeys& operator=(const ModalKeys&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void focused(QWindow* window);

    std::set<const QObject*> blocked_;  // windows a modal one blocks, as Qt tells them
};

}  // namespace gui
