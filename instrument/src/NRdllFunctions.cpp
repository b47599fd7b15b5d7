#include "instrument/NRdllFunctions.h"

#include <platform/dynamic_library.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace instrument {

namespace {
std::atomic<const NRdllFunctions*> installed{nullptr};

constexpr const char* kLibraryFile = "libOvantNRDll.so";

const NRdllFunctions& loadedTable() {
    static NRdllFunctions table;
    static std::once_flag once;
    static std::atomic<bool> loaded{false};
    // Withheld by the program for now (a command that reaches no detector): an empty table,
    // and the library may still be loaded later.
    static const NRdllFunctions none{};
    if (!loaded && platform::DynamicLibrary::withheld(kLibraryFile)) {
        return none;
    }
    std::call_once(once, [] {
        loaded = true;
        // Unloaded with this library's statics at exit: the protocol library then closes
        // its registration and threads while its own statics still stand.
        static const std::unique_ptr<platform::DynamicLibrary> library =
            platform::DynamicLibrary::load(kLibraryFile);
        if (!library) {
            return;
        }
#define INSTRUMENT_NR_RESOLVE(name) table.name = library->function<decltype(&::name)>(#name);
        INSTRUMENT_NR_EXPORTS(INSTRUMENT_NR_RESOLVE)
#undef INSTRUMENT_NR_RESOLVE
    });
    return table;
}
}  // namespace

const NRdllFunctions& nrdll() {
    if (const NRdllFunctions* table = installed.load()) {
        return *table;
    }
    return loadedTable();
}

namespace testing {
void installNRdll(const NRdllFunctions* table) {
    installed.store(table);
}
}  // namespace testing

}  // namespace instrument
