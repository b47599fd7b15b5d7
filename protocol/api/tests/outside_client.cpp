// A client of the library written from its interface alone, as a third party writes one: it
// loads the library by its path, registers, scans and connects the first detector it finds, or,
// finding none, checks that every export answers as without a detector. It may live anywhere
// (the tests run it from a temporary folder). What it saw goes to its standard output, a line a
// step; its exit status is 0 when it could ask everything.
//
//   nrdll_outside_client LIBRARY SCAN_SECONDS
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "OvantNRDll.h"

namespace {

#define OUTSIDE_CLIENT_EXPORTS(X) \
    X(NRRegisterApplication)      \
    X(NRCloseApplication)         \
    X(NRScanForDetectors)         \
    X(NRGetScanCompleteStatus)    \
    X(NRGetNumberOfDetectors)     \
    X(NRGetDetectorInfoOfType)    \
    X(NRConnectToDetectors)       \
    X(NRDeviceChanged)            \
    X(NRGetUSBStatus)             \
    X(NRGetZigBeeStatus)          \
    X(NRGetDetectorInfoOfAll)     \
    X(NRGetDetectorStatus)        \
    X(NRSetDetectorMode)          \
    X(NREnableMeasurementToAll)   \
    X(NRStartWFDownload)          \
    X(NRSetmAsZero)

struct Api {
#define OUTSIDE_MEMBER(name) decltype(&::name) name = nullptr;
    OUTSIDE_CLIENT_EXPORTS(OUTSIDE_MEMBER)
#undef OUTSIDE_MEMBER
};

void pause10ms() {
    struct timespec pause = {0, 10'000'000};
    ::nanosleep(&pause, nullptr);
}

// The detectors of every kind the scan found.
unsigned foundDetectors(const Api& api) {
    unsigned found = 0;
    for (uint32_t kind = 1; kind <= 5; ++kind)
        found += api.NRGetNumberOfDetectors(kind);
    return found;
}

// Every export as the library answers without a detector: a number as the interface gives it
// for an id that is not connected; the first that answers otherwise, or empty.
std::string answerOtherThanWithoutDetector(const Api& api) {
    constexpr uint32_t kNotConnected = 12345678;
    NRDetectorInfo infos[2] = {};
    uint32_t id = kNotConnected;
    const uint8_t kinds[] = {4};
    const struct {
        const char* name;
        long answered;
        long expected;
    } answers[] = {
        {"NRGetDetectorInfoOfType", api.NRGetDetectorInfoOfType(4, infos), 0},
        {"NRConnectToDetectors", api.NRConnectToDetectors(&id, kinds, 1), 0},
        {"NRGetDetectorInfoOfAll", api.NRGetDetectorInfoOfAll(infos), 1},
        {"NRGetDetectorStatus",
         static_cast<long>(api.NRGetDetectorStatus(kNotConnected).ConnectionState), 0},
        {"NRSetDetectorMode", api.NRSetDetectorMode(kNotConnected, 1), 0},
        {"NRDeviceChanged", api.NRDeviceChanged(kNotConnected), 1},
        {"NRStartWFDownload", api.NRStartWFDownload(kNotConnected, 0), 1},
        {"NRSetmAsZero", api.NRSetmAsZero(kNotConnected), 1},
        {"NRGetUSBStatus", api.NRGetUSBStatus(), 0},
        {"NRGetZigBeeStatus", api.NRGetZigBeeStatus(), 0},
    };
    for (const auto& answer : answers) {
        if (answer.answered != answer.expected)
            return std::string(answer.name) + " answered " + std::to_string(answer.answered) +
                   ", not " + std::to_string(answer.expected);
    }
    api.NREnableMeasurementToAll();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::printf("dlopen: %s\n", ::dlerror());
        return 3;
    }
    Api api;
#define OUTSIDE_TAKE(name)                                                   \
    api.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
    if (api.name == nullptr) {                                               \
        std::printf("no export " #name "\n");                                \
        return 3;                                                            \
    }
    OUTSIDE_CLIENT_EXPORTS(OUTSIDE_TAKE)
#undef OUTSIDE_TAKE
    const long scanMs = std::atol(argv[2]) * 1000;

    api.NRRegisterApplication(NR_MODE_DETECTORS);
    api.NRScanForDetectors();
    int32_t status = api.NRGetScanCompleteStatus();
    for (long waited = 0; status != 2 && waited < scanMs; waited += 10) {
        pause10ms();
        status = api.NRGetScanCompleteStatus();
    }
    if (status != 2) {
        std::printf("scan: not completed in %s s (status %d)\n", argv[2], status);
    } else {
        std::printf("scan: completed\n");
        std::printf("then: %d\n", api.NRGetScanCompleteStatus());
    }
    const unsigned found = foundDetectors(api);
    std::printf("found: %u\n", found);
    if (found > 0 && api.NRGetNumberOfDetectors(4) > 0) {
        NRDetectorInfo infos[8] = {};
        if (api.NRGetDetectorInfoOfType(4, infos) == 1) {
            uint32_t id = infos[0].NameSerial;
            const uint8_t kinds[] = {4};
            if (api.NRConnectToDetectors(&id, kinds, 1) == 1)
                std::printf("connected: %u\n", id);
            std::free(infos[0].Calibration.Entries);
        }
    } else if (found == 0) {
        const std::string other = answerOtherThanWithoutDetector(api);
        std::printf("without a detector: %s\n",
                    other.empty() ? "every export answered so" : other.c_str());
    }
    api.NRCloseApplication();
    std::fflush(stdout);
    return ::dlclose(library) == 0 ? 0 : 4;
}
