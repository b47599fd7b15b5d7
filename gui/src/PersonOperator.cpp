#include "PersonOperator.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <forms/Application.h>
#include <forms/Form.h>

#include "Convert.h"
#include "FormWindow.h"
#include "Session.h"
#include "Views.h"

namespace gui {
namespace {

struct BoxButton {
    const char* text;
    std::int32_t answer;
};

// The buttons of each button set, in order.
std::vector<BoxButton> buttonsOf(std::int32_t set) {
    switch (set) {
        case forms::okCancel:
            return {{"OK", forms::answerOK}, {"Cancel", forms::answerCancel}};
        case forms::abortRetryIgnore:
            return {{"&Abort", forms::answerAbort},
                    {"&Retry", forms::answerRetry},
                    {"&Ignore", forms::answerIgnore}};
        case forms::yesNoCancel:
            return {{"&Yes", forms::answerYes},
                    {"&No", forms::answerNo},
                    {"Cancel", forms::answerCancel}};
        case forms::yesNo:
            return {{"&Yes", forms::answerYes}, {"&No", forms::answerNo}};
        case forms::retryCancel:
            return {{"&Retry", forms::answerRetry}, {"Cancel", forms::answerCancel}};
        default:
            return {{"OK", forms::answerOK}};
    }
}

QMessageBox::Icon iconOf(std::int32_t icon) {
    switch (icon) {
        case forms::iconCritical:
            return QMessageBox::Critical;
        case forms::iconQuestion:
            return QMessageBox::Question;
        case forms::iconExclamation:
            return QMessageBox::Warning;
        case forms::iconInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

void addEntries(QMenu& menu, const std::vector<forms::PopupEntry>& entries, std::int32_t& chosen) {
    for (const forms::PopupEntry& entry : entries) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        QString caption = qs(entry.caption);
        if (!entry.submenu.empty()) {
            QMenu* sub = menu.addMenu(caption);
            sub->setEnabled(entry.enabled);
            addEntries(*sub, entry.submenu, chosen);
            continue;
        }
        QAction* action = menu.addAction(caption);
        action->setEnabled(entry.enabled);
        action->setCheckable(entry.checked);
        action->setChecked(entry.checked);
        if (entry.isDefault) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
        const std::int32_t command = entry.command;
        QObject::connect(action, &QAction::triggered, [&chosen, command] { chosen = command; });
    }
}

// A message box as the person sees it, with its buttons' answers. It sits on the active
// window, which may go while the box is up (its form unloaded): then the box goes with it.
struct DrawnBox {
    QPointer<QMessageBox> box;
    std::map<QAbstractButton*, std::int32_t> answers;

    DrawnBox() = default;
    DrawnBox(const DrawnBox&) = delete;
    DrawnBox& operator=(const DrawnBox&) = delete;
    ~DrawnBox() { delete box.data(); }
};

// The window a box belongs to: the active one, unless that is the window of a form hidden or
// unloaded before the box came (a notice the same code just closed), which goes at the next
// look and would take the box with it unanswered; then the session's top window.
QWidget* ownerOfBox(const Session& session) {
    QWidget* active = QApplication::activeWindow();
    if (dynamic_cast<FormWindow*>(active) != nullptr) {
        const auto loaded = forms::Forms();
        const bool stays = std::any_of(loaded.begin(), loaded.end(), [&](const auto& form) {
            return form->Visible() && session.windowOf(*form) == active;
        });
        active = stays ? active : nullptr;
    }
    return active != nullptr ? active : session.topWindow();
}

// Opens the box centred on its window, frame on frame, as the notices stand: Qt's own place
// allows for a title bar it guesses and stands the box above the middle. The box's frame is
// taken as wide as its window's, which the same window manager drew.
void openCentred(QMessageBox& box) {
    const QWidget* owner = box.parentWidget() != nullptr ? box.parentWidget()->window() : nullptr;
    const auto centre = [&] {
        const QRect frame = owner->frameGeometry();
        const QRect client = owner->geometry();
        const QSize margins(frame.width() - client.width(), frame.height() - client.height());
        const QSize framed = box.size() + margins;
        box.move(frame.center() - QPoint((framed.width() - 1) / 2, (framed.height() - 1) / 2));
    };
    if (owner != nullptr) {
        box.adjustSize();
        centre();  // before it shows: Qt then leaves its place alone
    }
    box.open();
    if (owner != nullptr) {
        centre();  // the box takes its last size as it shows
    }
}

void drawBox(const forms::MessageBoxRequest& request, DrawnBox& drawn, const Session& session) {
    drawn.box = new QMessageBox(ownerOfBox(session));
    QMessageBox* box = drawn.box.data();
    auto& answers = drawn.answers;
    box->setWindowTitle(qs(request.title));
    box->setTextFormat(Qt::PlainText);
    box->setText(qs(request.prompt));
    box->setIcon(iconOf(request.icon()));
    box->setWindowModality(Qt::ApplicationModal);
    QPushButton* cancel = nullptr;
    QPushButton* no = nullptr;
    QPushButton* defaultButton = nullptr;
    const std::int32_t defaultAnswer = request.defaultAnswer();
    for (const BoxButton& button : buttonsOf(request.buttonSet())) {
        // Action roles only: Qt must not guess an Escape button; the box's set decides.
        QPushButton* added =
            box->addButton(QString::fromUtf8(button.text), QMessageBox::ActionRole);
        answers[added] = button.answer;
        if (button.answer == forms::answerCancel) {
            cancel = added;
        }
        if (button.answer == forms::answerNo) {
            no = added;
        }
        if (button.answer == defaultAnswer) {
            defaultButton = added;
        }
    }
    if (cancel) {
        box->setEscapeButton(cancel);
    } else if (answers.size() == 1) {
        box->setEscapeButton(answers.begin()->first);  // an OK-only box closes with Escape
    } else if (no != nullptr) {
        // A window manager may offer the close box whatever the box asks: Escape and the close
        // box answer a question without Cancel as its safe answer, No.
        box->setEscapeButton(no);
    } else {
        // Abort/Retry/Ignore must be answered by a button: no close box is offered that would
        // do nothing.
        box->setWindowFlags((box->windowFlags() | Qt::CustomizeWindowHint) &
                            ~Qt::WindowCloseButtonHint);
    }
    if (defaultButton) {
        box->setDefaultButton(defaultButton);
    }
}

}  // namespace

std::int32_t PersonOperator::messageBox(const forms::MessageBoxRequest& request) {
    if (withdrawn_) {
        return withdrawn_(request);
    }
    DrawnBox drawn;
    drawBox(request, drawn, session_);
    QMessageBox* box = drawn.box.data();
    auto& answers = drawn.answers;
    std::int32_t answer = 0;
    QObject::connect(box, &QMessageBox::buttonClicked, [&](QAbstractButton* clicked) {
        answer = answers.count(clicked) ? answers[clicked] : 0;
    });
    // The close box and Escape end the box through its Escape button without a click.
    QObject::connect(box, &QDialog::finished, [&](int) {
        QAbstractButton* pressed =
            box->clickedButton() ? box->clickedButton() : box->escapeButton();
        if (answer == 0 && answers.count(pressed) != 0) {
            answer = answers[pressed];
        }
    });
    openCentred(*box);
    // Raised and active, whatever window had the keys before (none, after the window under it
    // was resized): the keys go to the box from the start.
    box->raise();
    box->activateWindow();
    session_.shoot(*box, "msgbox");
    forms::Application::instance().runUntil(
        [&] { return answer != 0 || withdrawn_ || drawn.box.isNull(); },
        "an answer to a message box");
    if (drawn.box) {
        drawn.box->hide();
    }
    if (answer == 0 && !withdrawn_) {
        // The box went with its window before anyone answered: as its close box would.
        for (const auto& [button, value] : answers) {
            if (value == forms::answerCancel || answers.size() == 1) {
                return value;
            }
        }
        return request.defaultAnswer();
    }
    if (answer == 0) {
        answer = withdrawn_(request);  // nobody answered: the run went on without the person
    }
    return answer;
}

void PersonOperator::messageBoxAnswered(const forms::MessageBoxRequest& request, std::int32_t) {
    if (!session_.shooting()) {
        return;  // only a picture is wanted of it
    }
    DrawnBox drawn;
    drawBox(request, drawn, session_);
    openCentred(*drawn.box);
    session_.shoot(*drawn.box, "msgbox");
    drawn.box->hide();
}

void PersonOperator::withdraw(std::function<std::int32_t(const forms::MessageBoxRequest&)> answer) {
    withdrawn_ = std::move(answer);
}

forms::PopupMenuAnswer PersonOperator::popupMenu(const forms::PopupMenuRequest& request) {
    if (withdrawn_) {
        return {};
    }
    QMenu menu;
    std::int32_t chosen = 0;
    bool closed = false;
    addEntries(menu, request.entries, chosen);
    QObject::connect(&menu, &QMenu::aboutToHide, [&] { closed = true; });
    // In a control, where it is drawn (the window may be scrolled, its frame the window
    // manager's); else where the forms place it, or at the pointer.
    const View* view = request.control != nullptr ? session_.viewOf(*request.control) : nullptr;
    const QPoint at =
        view != nullptr && view->widget() != nullptr
            ? view->widget()->mapToGlobal(QPoint(px(request.controlX), px(request.controlY)))
        : request.screenX && request.screenY ? QPoint(*request.screenX, *request.screenY)
                                             : QCursor::pos();
    menu.popup(at);
    session_.shoot(menu, "menu-" + request.owner);
    const auto ownerGone = [&] { return request.stillOpen && !request.stillOpen(); };
    forms::Application::instance().runUntil(
        [&] { return chosen != 0 || closed || ownerGone() || withdrawn_; },
        "a choice in a pop-up menu");
    menu.hide();
    return forms::PopupMenuAnswer{ownerGone() || withdrawn_ ? 0 : chosen, 0};
}

}  // namespace gui
