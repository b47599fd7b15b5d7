// The host's call-back for pages and views that are not shown in a host dialog: it keeps the
// notifications it receives.
#pragma once

#include <string>
#include <vector>

#include "host/ICallBack.h"

namespace host {

class DefaultCallBack : public ICallBack {
  public:
    void Notify(const std::string& eventName, const automation::VariantArray&) override {
        notifications_.push_back(eventName);
    }
    const std::vector<std::string>& Notifications() const { return notifications_; }

  private:
    std::vector<std::string> notifications_;
};

}  // namespace host
