// A test element that keeps what it stores in the host's element core: identity, texts,
// filter, configuration, limits and result are the core's. The elements add their runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/error.h>
#include <host/ErrorReporter.h>
#include <host/HostErrors.h>
#include <host/IDataElement.h>
#include <host/ITestElement.h>
#include <host/TestElementCore.h>

namespace testlib {

// A node handed to an element's Load that is neither its "TestElement" nor its "ResultItem".
inline constexpr std::int32_t kForeignNode = host::errors::hostError(0x8004A2C8u);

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

    // Ends a failed Load, from its catch block: the host's errors about the node itself reach
    // the caller; any other is logged and the load stops there.
    static void endFailedLoad(const automation::Error& error, const char* logSource) {
        const std::int32_t number = error.number();
        if (number == host::errors::kElementWrongNode ||
            number == host::errors::kElementNotCreatable ||
            number == host::errors::kElementNodeInvalid || number == kForeignNode) {
            throw;
        }
        // What the stored element holds after the failing part is not read: said with it.
        host::errorReporter().LogError(
            automation::Error(
                number, error.source(),
                error.description() + "; the stored element is read only up to there"),
            logSource);
    }

    // Saves through the core: the host's "not saved" reaches the caller; any other failure is
    // logged and gives no element.
    std::shared_ptr<host::IDataElement> saveThroughCore(
        const std::shared_ptr<host::IDataDocument>& document, std::int32_t flags,
        const char* logSource) {
        try {
            return core_->Save(document, flags);
        } catch (const automation::Error& error) {
            if (error.number() == host::errors::kElementNotSaved) {
                throw;
            }
            host::errorReporter().LogError(error, logSource);
            return nullptr;
        }
    }

    std::shared_ptr<host::TestElementCore> core_;
};

}  // namespace testlib
