#include "instrument/NRdllFunctions.h"

#include <platform/dynamic_library.h>

#include <atomic>
#include <mutex>

namespace instrument {

namespace {
std::atomic<const NRdllFunctions*> installed{nullptr};

const NRdllFunctions& loadedTable() {
    static NRdllFunctions table;
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept for the life of the process: the protocol library keeps its registration and
        // threads until the process ends, and unloading it under them would be unsafe.
        static const platform::DynamicLibrary* library =
            platform::DynamicLibrary::load("libOvantNRDll.so").release();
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
