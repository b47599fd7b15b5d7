// A test element that keeps what it stores in the host's element core: identity, texts,
// filter, configuration, limits and result are the core's. The elements add their runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <host/ITestElement.h>
#include <host/TestElementCore.h>

namespace testlib {

class CoreElement : public virtual host::ITestElement {
  public:
    std::string PlugInID() const override { return core_->PlugInID(); }
    std::int32_t TestID() const override { return core_->TestID(); }
    std::string ID() const override { return core_->ID(); }
    void ID(const std::string& id) override { core_->ID(id); }
    std::shared_ptr<host::ITestElement> Parent() const override { return core_->Parent(); }
    void Parent(const std::shared_ptr<host::ITestElement>& parent) override {
        core_->Parent(parent);
    }
    std::shared_ptr<host::IElementInfo> Info() const override { return core_->Info(); }
    std::shared_ptr<host::IElementFilter> Filter() const override { return core_->Filter(); }
    std::shared_ptr<host::IResultData> Result() const override { return core_->Result(); }
    std::shared_ptr<host::ILimitData> Limits() const override { return core_->Limits(); }
    std::shared_ptr<host::IConfigData> Configuration() const override {
        return core_->Configuration();
    }

  protected:
    CoreElement() : core_(std::make_shared<host::TestElementCore>()) {}

    std::shared_ptr<host::TestElementCore> core_;
};

}  // namespace testlib
