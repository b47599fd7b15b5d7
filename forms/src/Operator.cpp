#include "forms/Operator.h"

#include <mutex>

#include "forms/OperatorError.h"

namespace forms {
namespace {

// Stands in when no operator is installed: every request is an error.
class AbsentOperator final : public Operator {
  public:
    std::int32_t messageBox(const MessageBoxRequest& request) override {
        throw OperatorError("no operator for the message box \"" + request.prompt + "\"");
    }
    void modalShown(Form&) override {}
    PopupMenuAnswer popupMenu(const PopupMenuRequest& request) override {
        throw OperatorError("no operator for the pop-up menu of " + request.owner);
    }
};

std::mutex gOperatorMutex;
std::shared_ptr<Operator> gOperator;

std::shared_ptr<Operator> installed() {
    std::lock_guard lock(gOperatorMutex);
    return gOperator;
}

}  // namespace

// Rows are button sets and columns the default button held in bits 8 and 9 of buttons. Set 4 with
// 0x100 gives row 4, column 1: answerNo. A set above 5 uses row 0, and a fourth default button
// falls back to the first.
std::int32_t MessageBoxRequest::defaultAnswer() const {
    static const std::int32_t kAnswers[6][3] = {
        {answerOK, answerOK, answerOK},           {answerOK, answerCancel, answerCancel},
        {answerAbort, answerRetry, answerIgnore}, {answerYes, answerNo, answerCancel},
        {answerYes, answerNo, answerNo},          {answerRetry, answerCancel, answerCancel}};
    const std::int32_t set = buttonSet() <= 5 ? buttonSet() : 0;
    const std::int32_t which = (buttons & 0x300) >> 8;
    return kAnswers[set][which <= 2 ? which : 0];
}

Operator& currentOperator() {
    static AbsentOperator absent;
    // The installed operator lives until it is replaced, which only the UI thread does.
    Operator* op = installed().get();
    return op ? *op : absent;
}

void setOperator(std::shared_ptr<Operator> op) {
    std::lock_guard lock(gOperatorMutex);
    gOperator = std::move(op);
}

// The former operator is saved before the new one is installed, so nested scopes must end in
// reverse order to restore the right one.
ScopedOperator::ScopedOperator(std::shared_ptr<Operator> op) : previous_(installed()) {
    setOperator(std::move(op));
}

ScopedOperator::~ScopedOperator() {
    setOperator(std::move(previous_));
}

std::int32_t MsgBox(const std::string& prompt, std::int32_t buttons, const std::string& title) {
    return currentOperator().messageBox(MessageBoxRequest{prompt, buttons, title});
}

}  // namespace forms
