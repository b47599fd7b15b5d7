// The operator for a person: message boxes and pop-up menus drawn by Qt and answered at the
// screen, while the forms loop keeps running (timers tick; no nested Qt loop). Modal windows
// need nothing here: their windows are modal and the person acts on them.
#pragma once

#include <functional>

#include <forms/Operator.h>

namespace gui {

class Session;

class PersonOperator final : public forms::Operator {
  public:
    explicit PersonOperator(Session& session) : session_(session) {}

    std::int32_t messageBox(const forms::MessageBoxRequest& request) override;
    void modalShown(forms::Form&) override {}
    forms::PopupMenuAnswer popupMenu(const forms::PopupMenuRequest& request) override;
    void messageBoxAnswered(const forms::MessageBoxRequest& request, std::int32_t answer) override;
    void withdraw(std::function<std::int32_t(const forms::MessageBoxRequest&)> answer) override;

  private:
    Session& session_;
    std::function<std::int32_t(const forms::MessageBoxRequest&)> withdrawn_;
};

}  // namespace gui
