// A plug-in's preferences as the host sees them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/object.h>
#include <automation/variant.h>

namespace host {

// Moves a plug-in's preferences in two ways: as a single Variant through Settings, or through
// RegLoad and RegSave, which take the same hKey and sRegKey pair. IPlugIn::Setup hands this object
// to the host.
class IDialog;

class ISetup : public virtual automation::Object {
  public:
    virtual bool HasDialog() const = 0;
    virtual automation::Variant Settings() const = 0;
    virtual void Settings(const automation::Variant& RHS) = 0;
    virtual std::shared_ptr<IDialog> CreateDialog() = 0;
    virtual void RegLoad(std::uint32_t hKey, const std::string& sRegKey) = 0;
    virtual void RegSave(std::uint32_t hKey, const std::string& sRegKey) = 0;
};

}  // namespace host
