#include "LockWaitNotice.h"

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <platform/lock_wait.h>

#include "CaptionLine.h"
#include "Convert.h"
#include "Session.h"

namespace gui {

namespace {

// "Another process (process 1234) holds ...; waiting up to 9 s." and what it means here.
QString noticeText(const std::string& told) {
    QString text = qs(told);
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text + QStringLiteral(".\n\nThe windows do not answer until the wait ends.");
}

// What a person does to the windows: dropped inside a wait. (Left to the window system's
// own holding back of input, a close box pressed inside the wait was seen to leave the windows
// deaf to their close boxes after it on a loaded machine.)
class DropInput final : public QObject {
  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!event->spontaneous()) {
            return false;  // the program's own, not the person's
        }
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::Close:
                event->ignore();
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

LockWaitNotice::LockWaitNotice(Session& session) : session_(session) {
    platform::setLockWaitTeller([this](const std::string& told) {
        // The notice is the UI thread's: a wait on another thread does not hold the windows.
        if (QThread::currentThread() == qApp->thread()) {
            tell(told);
        }
    });
}

LockWaitNotice::~LockWaitNotice() {
    platform::setLockWaitTeller({});
    delete notice_.data();
}

void LockWaitNotice::tell(const std::string& told) {
    if (told.empty()) {
        delete notice_.data();
        dropInput_.reset();
        return;
    }
    if (!notice_) {
        show(told);
    } else if (text_ && text_->text() != noticeText(told)) {
        text_->setText(noticeText(told));
    }
    // The windows are drawn meanwhile; nothing a person presses acts inside the wait.
    QCoreApplication::processEvents();
}

void LockWaitNotice::show(const std::string& told) {
    QWidget* owner = session_.topWindow();
    auto* notice = new QWidget(owner, Qt::Dialog);
    notice->setObjectName(QStringLiteral("LockWaitNotice"));
    notice->setWindowTitle(QStringLiteral("Waiting for a lock"));
    auto* layout = new QVBoxLayout(notice);
    auto* text = new QLabel(noticeText(told), notice);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(420);
    layout->addWidget(text);
    if (CaptionLine* caption = CaptionLine::addTo(*notice)) {
        // Across the top, as a title bar stands.
        layout->insertWidget(0, caption);
        layout->setContentsMargins(0, 0, 0, layout->contentsMargins().bottom());
        const QMargins sides = layout->contentsMargins();
        text->setContentsMargins(sides.bottom(), 0, sides.bottom(), 0);
    }
    notice->adjustSize();
    if (owner != nullptr) {
        notice->move(owner->frameGeometry().center() - notice->rect().center());
    }
    notice->show();
    notice->raise();
    notice_ = notice;
    text_ = text;
    dropInput_ = std::make_unique<DropInput>();
    qApp->installEventFilter(dropInput_.get());
}

}  // namespace gui
