// A user control: a composite control with its own controls, declared like a form (derive,
// add controls in the constructor). It raises its events with RaiseEvent, which calls the
// typed event's handlers and then delivers the same event by name through ObjectEvent, with
// the arguments as positional variants: a holder that added the control at run time
// (Controls.Add) handles it there, and by-reference arguments it changes flow back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <automation/error.h>

#include "forms/ControlHost.h"

namespace forms {

// One event delivered by name.
struct EventInfo {
    std::string Name;
    std::vector<automation::Variant> Arguments;  // positional, 0-based

    automation::Variant& argument(std::size_t position);
};

namespace detail {
template <typename T>
T fromVariant(const automation::Variant& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value.toBool();
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return value.toByte();
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
        return value.toInteger();
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return value.toLong();
    } else if constexpr (std::is_same_v<T, float>) {
        return value.toSingle();
    } else if constexpr (std::is_same_v<T, double>) {
        return value.toDouble();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return value.toString();
    } else {
        return value;
    }
}
}  // namespace detail

class UserControl : public ControlHost {
  public:
    // The control's object, as the extender hands it out.
    automation::ObjectPtr object() { return shared_from_this(); }

    // 0 transparent (only the constituent controls are drawn), 1 opaque; anything else
    // raises 380.
    std::int16_t BackStyle() const { return backStyle_; }
    void BackStyle(std::int16_t value) {
        if (value != 0 && value != 1) {
            automation::raise(380);
        }
        backStyle_ = value;
    }

    // Events delivered by name, for holders that reach the control through its extender.
    automation::Event<EventInfo&> ObjectEvent;

    // The focus moved onto one of its controls from outside, or away from all of them.
    automation::Event<> EnterFocus;
    automation::Event<> ExitFocus;

  protected:
    UserControl(std::string typeName, double width = 2400, double height = 1800)
        : ControlHost(std::move(typeName), width, height) {
        BackColor(sysButtonFace);
    }

    // RaiseEvent name(args...): typed handlers first, then ObjectEvent.
    template <typename... Params, typename... Args>
    void RaiseEvent(const automation::Event<Params...>& event, std::string_view name,
                    Args&&... args) {
        event.raise(args...);
        if (ObjectEvent.handlerCount() == 0) {
            return;
        }
        EventInfo info{std::string(name), {automation::Variant(args)...}};
        ObjectEvent.raise(info);
        std::size_t position = 0;
        (copyBack<Params>(args, info.Arguments[position++]), ...);
    }

  private:
    std::int16_t backStyle_ = 1;

    template <typename Param, typename Arg>
    static void copyBack(Arg& arg, const automation::Variant& value) {
        if constexpr (std::is_lvalue_reference_v<Param> &&
                      !std::is_const_v<std::remove_reference_t<Param>>) {
            arg = detail::fromVariant<std::remove_cvref_t<Param>>(value);
        }
    }
};

}  // namespace forms
