/*
 * Builds a function table whose entries record each call and then run the test's hook, or return a
 * zero result if none is set. Constructing the object installs the table for the code under test,
 * and destroying it removes the table, so one instance should live at a time.
 */
#include "FakeNRdll.h"

#include <cassert>

namespace instrument::testing {

namespace {
// The table holds plain function pointers, whose lambdas cannot capture; they reach the instance
// through this pointer.
FakeNRdll* active = nullptr;
}

FakeNRdll& FakeNRdll::current() {
    assert(active);
    return *active;
}

FakeNRdll::FakeNRdll() {
#define FAKE_NR_ENTRY(name)                                                \
    table_.name = [](auto... a) {                                          \
        using R = std::invoke_result_t<decltype(&::name), decltype(a)...>; \
        FakeNRdll& fake = FakeNRdll::current();                            \
        fake.record(#name, a...);                                          \
        if (fake.name) {                                                   \
            return fake.name(a...);                                        \
        }                                                                  \
        return ::instrument::zeroResult<R>();                              \
    };
    INSTRUMENT_NR_EXPORTS(FAKE_NR_ENTRY)
#undef FAKE_NR_ENTRY
    active = this;
    installNRdll(&table_);
}

FakeNRdll::~FakeNRdll() {
    // Uninstalled first, so no table entry is reachable once active is null.
    installNRdll(nullptr);
    active = nullptr;
}

std::vector<std::string> FakeNRdll::callsOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& call : calls) {
        if (call.rfind(prefix, 0) == 0) {
            out.push_back(call);
        }
    }
    return out;
}

}  // namespace instrument::testing
