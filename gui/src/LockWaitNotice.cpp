#include "LockWaitNotice.h"

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <platform/lock_wait.h>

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
        return;
    }
    if (!notice_) {
        show(told);
    } else if (text_ && text_->text() != noticeText(told)) {
        text_->setText(noticeText(told));
    }
    // The windows are drawn meanwhile; nothing a person presses acts inside the wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
    notice->adjustSize();
    if (owner != nullptr) {
        notice->move(owner->frameGeometry().center() - notice->rect().center());
    }
    notice->show();
    notice->raise();
    notice_ = notice;
    text_ = text;
}

}  // namespace gui
