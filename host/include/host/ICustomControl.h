// A page the host embeds in its dialogs.
#pragma once

#include <cstdint>
#include <memory>

#include <automation/object.h>
#include <automation/variant.h>

namespace host {

class ICallBack;

class ICustomControl : public virtual automation::Object {
  public:
    virtual std::shared_ptr<ICallBack> CallBack() const = 0;
    virtual void CallBack(const std::shared_ptr<ICallBack>& callBack) = 0;
    virtual std::int64_t hWnd() const = 0;
    virtual bool Visible() const = 0;
    virtual void Visible(bool visible) = 0;
    virtual bool Locked() const = 0;
    virtual void Locked(bool locked) = 0;
    virtual void Initialize(const automation::Variant& data) = 0;
    virtual void Refresh() = 0;
    virtual void SetFocus() = 0;
};

}  // namespace host
