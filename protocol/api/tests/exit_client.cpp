// A client that leaves the library in one of the ways a program can: loaded by name or linked,
// after loading only, registering, closing, a scan still running or a detector connected, with
// or without unloading. Its exit status is the verdict: 0 when the process ended cleanly.
//
//   nrdll_exit_client[_linked] load|register|close|scan|connect [dlclose]
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "OvantNRDll.h"

namespace {

// The exports this client uses.
#define EXIT_CLIENT_EXPORTS(X) \
    X(NRRegisterApplication)   \
    X(NRCloseApplication)      \
    X(NRScanForDetectors)      \
    X(NRGetNumberOfDetectors)  \
    X(NRGetDetectorInfoOfType) \
    X(NRConnectToDetectors)    \
    X(NREnableMeasurement)

struct Api {
#define NR_MEMBER(name) decltype(&::name) name = nullptr;
    EXIT_CLIENT_EXPORTS(NR_MEMBER)
#undef NR_MEMBER
};

#ifdef NRDLL_EXIT_CLIENT_LINKED
bool resolve(Api& api, void*&) {
#define NR_TAKE(name) api.name = &::name;
    EXIT_CLIENT_EXPORTS(NR_TAKE)
#undef NR_TAKE
    return true;
}
#else
bool resolve(Api& api, void*& handle) {
    handle = ::dlopen("libOvantNRDll.so", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", ::dlerror());
        return false;
    }
    bool complete = true;
#define NR_TAKE(name)                                                       \
    api.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
    complete = complete && api.name != nullptr;
    EXIT_CLIENT_EXPORTS(NR_TAKE)
#undef NR_TAKE
    return complete;
}
#endif

// Connects the first USB detector found (kind 4, the all-in-one detector with an mAs meter);
// false when none.
bool connectFirst(const Api& api) {
    api.NRScanForDetectors();
    // The radio scan may still run: the USB one finds the detector first.
    for (int i = 0; i < 2000 && api.NRGetNumberOfDetectors(4) == 0; ++i) {
        struct timespec pause = {0, 5'000'000};
        ::nanosleep(&pause, nullptr);
    }
    if (api.NRGetNumberOfDetectors(4) == 0)
        return false;
    NRDetectorInfo info[8] = {};  // more than the simulator of the test presents
    if (api.NRGetDetectorInfoOfType(4, info) != 1)
        return false;
    std::free(info[0].Calibration.Entries);  // the caller's copy of the filter list
    uint32_t id = info[0].NameSerial;
    const uint8_t kinds[] = {4};
    if (api.NRConnectToDetectors(&id, kinds, 1) != 1)
        return false;
    api.NREnableMeasurement(id);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string scenario = argv[1];
    const bool unload = argc > 2 && std::strcmp(argv[2], "dlclose") == 0;
    Api api;
    void* handle = nullptr;
    if (!resolve(api, handle))
        return 3;
    if (scenario != "load")
        api.NRRegisterApplication(NR_MODE_DETECTORS);
    if (scenario == "close") {
        api.NRCloseApplication();
    } else if (scenario == "scan") {
        api.NRScanForDetectors();
    } else if (scenario == "connect") {
        if (!connectFirst(api))
            return 4;
    }
    if (unload && handle != nullptr && ::dlclose(handle) != 0)
        return 5;
    return 0;
}
