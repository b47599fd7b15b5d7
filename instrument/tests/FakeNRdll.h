// A recording stand-in for the protocol library: every call is written down as
// "Name(arg,arg)" (records as "*"), and a test gives any export a behaviour of its own.
// Exports without one give the zero result.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "instrument/NRdllFunctions.h"

namespace instrument::testing {

class FakeNRdll {
  public:
    FakeNRdll();
    ~FakeNRdll();
    FakeNRdll(const FakeNRdll&) = delete;
    FakeNRdll& operator=(const FakeNRdll&) = delete;

#define FAKE_NR_HOOK(name) std::function<std::remove_pointer_t<decltype(&::name)>> name;
    INSTRUMENT_NR_EXPORTS(FAKE_NR_HOOK)
#undef FAKE_NR_HOOK

    std::vector<std::string> calls;
    // The calls whose text starts with prefix.
    std::vector<std::string> callsOf(const std::string& prefix) const;

    static FakeNRdll& current();

    template <typename... A>
    void record(const char* name, const A&... args) {
        std::string text = std::string(name) + "(";
        bool first = true;
        ((text += (first ? "" : ","), text += argText(args), first = false), ...);
        calls.push_back(text + ")");
    }

  private:
    template <typename T>
    static std::string argText(const T& value) {
        if constexpr (std::is_pointer_v<T>) {
            return "*";
        } else {
            return std::to_string(value);
        }
    }
    NRdllFunctions table_;
};

}  // namespace instrument::testing
