// A lock wait told at the screen. While the UI thread waits for a lock another process holds
// (the registry's, the message bus's), the loop serves no window: a notice over the top
// window says why they do not answer and for how long at most, and the windows keep being
// drawn at every look of the wait (what a person presses meanwhile, the close box too, is
// dropped, as the notice says). It goes when the wait ends. A wait on another thread is told
// on the standard error only.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

namespace gui {

class Session;

class LockWaitNotice {
  public:
    // Tells the process's lock waits for its lifetime.
    explicit LockWaitNotice(Session& session);
    ~LockWaitNotice();
    LockWaitNotice(const LockWaitNotice&) = delete;
    LockWaitNotice& operator=(const LockWaitNotice&) = delete;

    // The wait's text while it lasts; empty once it ended.
    void tell(const std::string& told);
    // The notice while a wait is told (nullptr: none).
    QWidget* window() const { return notice_.data(); }

  private:
    void show(const std::string& told);

    Session& session_;
    std::unique_ptr<QObject> dropInput_;  // while the notice stands
    QPointer<QWidget> notice_;
    QPointer<QLabel> text_;
};

}  // namespace gui
