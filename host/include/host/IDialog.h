// A dialog of the system that the host docks, shows, moves and closes.
#pragma once

#include <cstdint>
#include <memory>

#include <automation/object.h>
#include <automation/variant.h>

namespace host {

class ICallBack;

class IDialog : public virtual automation::Object {
  public:
    virtual std::shared_ptr<ICallBack> CallBack() const = 0;
    virtual void CallBack(const std::shared_ptr<ICallBack>& callBack) = 0;
    virtual bool IsDocked() const = 0;
    virtual bool Locked() const = 0;
    virtual void Locked(bool locked) = 0;
    virtual void Initialize(const automation::Variant& data) = 0;
    virtual void Hide() = 0;
    virtual void Show(std::int32_t mode) = 0;
    virtual void Dock(std::int64_t parentWindow) = 0;
    virtual void UnDock() = 0;
    virtual void Unload() = 0;
    virtual void Move(float left, float top, float width, float height) = 0;
    virtual void Refresh() = 0;
    virtual void SetFocus() = 0;
};

}  // namespace host
