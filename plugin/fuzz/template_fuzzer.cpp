// Arbitrary template documents through the template load: a library, a host error raised or
// an entry in the error log, never a crash.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <automation/error.h>
#include <host/ErrorReporter.h>
#include <host/TestContainerCore.h>
#include <host/testing/ErrorStateReset.h>
#include <platform/testing/PrivateRuntime.h>

#include "../tests/StandIns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::testing::PrivateRuntime runtime;
    static const bool registered = [] {
        plugin::testing::registerStandIns();
        return true;
    }();
    (void)registered;
    const host::testing::ErrorStateReset reset;
    const auto path = runtime.folder() / "template.mpc";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto plugIn = std::make_shared<plugin::CHalvexPlugIn>();
    try {
        if (const auto library = plugIn->LoadTemplate(path.string())) {
            library->Terminate();
        } else if (host::errorReporter().Entries().empty()) {
            __builtin_trap();  // a load that gave nothing must say why
        }
    } catch (const automation::HostError&) {
    }
    return 0;
}
