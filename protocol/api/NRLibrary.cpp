#include "NRLibrary.h"

#include <NRUSBInterface.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include "CCommunicationHandler.h"
#include "CDeviceUpgrade.h"
#include "CTestHandler.h"
#include "NotificationThread.h"
#include "devices/runtime_folder.h"
#include "platform/clock.h"
#include "platform/environment_problem.h"
#include "platform/error.h"
#include "platform/single_instance.h"
#include "protocol/engine/ThreadBody.h"
#include "protocol/engine/TimerManager.h"
#include "protocol/transport/CUSBDetector.h"
#include "protocol/transport/CUSBEnumerate.h"
#include "protocol/transport/CZigBeeHandler.h"

extern "C" {
extern void* __dso_handle;
int __cxa_atexit(void (*handler)(void*), void* argument, void* dso);
}

namespace protocol {

namespace {

// Time the close sequence leaves the notification thread's last broadcasts and refreshes.
constexpr std::uint32_t kCloseSettleMs = 400;

struct LibraryState {
    std::atomic<std::uint16_t> registrationFlag{0};
    std::atomic<std::uint8_t> mode{NoApplicationMode};
    // Held from load to unload; without it the library stays unregistered.
    std::unique_ptr<platform::SingleInstanceLock> instanceLock;
    std::mutex handlersLock;
    std::shared_ptr<CCommunicationHandler> communication;
    std::shared_ptr<CDeviceUpgrade> upgrade;
    std::shared_ptr<CTestHandler> test;
    std::atomic<bool> open{false};  // something to close on unload
    // Why the lock was not taken, so that no detector can be reached; empty while it is held.
    std::string cutOff;
};

LibraryState& library() {
    static LibraryState state;
    return state;
}

template <class Handler>
std::shared_ptr<Handler> getOrMake(std::shared_ptr<Handler>& slot) {
    std::lock_guard guard(library().handlersLock);
    if (!slot) {
        try {
            slot = std::make_shared<Handler>();
        } catch (...) {
            platform::noteResourceFailure(kLibraryName);
            return nullptr;
        }
        library().open = true;
    }
    return slot;
}

template <class Handler>
std::shared_ptr<Handler> existing(const std::shared_ptr<Handler>& slot) {
    std::lock_guard guard(library().handlersLock);
    return slot;
}

// Deletes a handler outside the handlers lock (its destructor waits for its threads).
template <class Handler>
void deleteHandler(std::shared_ptr<Handler>& slot) {
    std::shared_ptr<Handler> handler;
    {
        std::lock_guard guard(library().handlersLock);
        handler = std::move(slot);
    }
}

bool instanceOwned() {
    return library().instanceLock && library().instanceLock->owned();
}

// An exit handler that belongs to this library: it runs at process exit, or when the library
// is unloaded, whichever comes first (plain atexit from a library is not tied to it under
// every run-time, and would then run after an unload, in unmapped code).
void atUnloadOrExit(void (*handler)(void*)) {
    __cxa_atexit(handler, nullptr, &__dso_handle);
}

// Set once the process exits: the library's static objects are being destroyed, and the
// unload function must not touch them.
std::atomic<bool> processExiting{false};

void closeIfOpen() {
    try {
        if (library().open)
            CloseApplication();
    } catch (...) {
    }
}

// A process that ends without unloading the library (no dlclose, or linked directly) runs its
// exit handlers, which destroy the library's static objects, before the unload function. The
// close therefore runs as an exit handler, registered at the first registration, after every
// static object it uses was made: exit handlers run in reverse order, so those objects are
// still whole when it runs.
void closeAtProcessExit(void*) {
    closeIfOpen();
    processExiting = true;
}

std::once_flag exitHandlerArmed;

void armExitHandler() {
    std::call_once(exitHandlerArmed, [] {
        // Objects made on first use are made now, before the handler is registered.
        platform::clock();
        PrepareNotificationThread();
        CZigBeeHandler::ExistingZigBeeHandler();
        TimerManager::ExistingTimerManager();
        NRUSBCloseDevice(NRUSB_INVALID_HANDLE);
        atUnloadOrExit(closeAtProcessExit);
    });
}

void markProcessExiting(void*) {
    processExiting = true;
}

// Why another program keeps this one from the detectors: it holds the lock.
std::string heldElsewhere(const std::filesystem::path& devices) {
    const std::string holder = platform::SingleInstanceLock::holderElsewhere("OVANTNRDLL", devices);
    return (holder.empty() ? std::string("another program") : "another program, " + holder) +
           ", holds the detectors (the detector library's lock), so this one reaches none: wait "
           "for it to end, or end it, then start this one again";
}

__attribute__((constructor)) void takeInstanceLock() {
    // A lock that cannot be taken (another program holds it, the runtime folder unusable, its
    // file no lock) cuts the library off from every detector: it still serves its program,
    // which finds none and is told why at its registration. The USB device folder is locked
    // too: programs with runtime folders of their own may share it (one NRUSB_DIR), and then
    // its detectors. The system's own folder not there yet is made first, as the library's
    // device watch makes it; one NRUSB_DIR names is the simulator's to make.
    const auto devices = devices::usbDeviceFolder();
    try {
        if (std::error_code error; devices::usbDeviceFolderIsOurs() &&
                                   !std::filesystem::exists(devices, error) && !error) {
            devices::ensurePrivateFolder(devices);
        }
        library().instanceLock =
            std::make_unique<platform::SingleInstanceLock>("OVANTNRDLL", devices);
        if (!library().instanceLock->owned())
            library().cutOff = heldElsewhere(devices);
    } catch (const platform::PlatformError& error) {
        library().instanceLock.reset();
        library().cutOff = error.what();
    } catch (...) {
        platform::noteResourceFailure(kLibraryName);
        library().instanceLock.reset();
        library().cutOff = "it could not take its lock: memory ran out as it loaded";
    }
    // Runs at exit before the library state made above is destroyed, so the unload function
    // that follows the exit handlers knows to leave it alone.
    atUnloadOrExit(markProcessExiting);
}

// An unload (dlclose) runs this before the library's static objects are destroyed; at process
// exit the exit handler above has already closed.
__attribute__((destructor)) void releaseInstanceLock() {
    if (processExiting)
        return;
    closeIfOpen();
    library().instanceLock.reset();
}

}  // namespace

std::uint8_t CurrentApplicationMode() {
    return library().mode;
}

std::shared_ptr<CCommunicationHandler> GetCommunicationHandler() {
    return getOrMake(library().communication);
}
std::shared_ptr<CDeviceUpgrade> GetDeviceUpgrade() {
    return getOrMake(library().upgrade);
}
std::shared_ptr<CTestHandler> GetTestHandler() {
    return getOrMake(library().test);
}
std::shared_ptr<CCommunicationHandler> ExistingCommunicationHandler() {
    return existing(library().communication);
}
std::shared_ptr<CDeviceUpgrade> ExistingDeviceUpgrade() {
    return existing(library().upgrade);
}

bool DevicesReachable() {
    return instanceOwned();
}

void RegisterApplication(std::uint8_t mode) {
    auto& state = library();
    if (state.registrationFlag)
        return;
    const bool reachable = DevicesReachable();
    if (!reachable && mode >= DetectorMode && mode <= ProductionTestMode) {
        // Told once, where any program sees it: a client that knows nothing of the platform
        // would otherwise meet only scans that find nothing.
        platform::tellEnvironmentProblem(
            "libOvantNRDll",
            state.instanceLock ? platform::Refused::heldElsewhere : platform::Refused::runtimeFile,
            state.cutOff.empty() ? "it cannot reach any detector" : state.cutOff);
    }
    state.open = true;
    if (reachable)
        StartNotificationThread();
    switch (mode) {
        case DetectorMode:
            if (reachable)
                CZigBeeHandler::GetZigBeeHandler();
            state.mode = DetectorMode;
            state.registrationFlag = 1;
            if (auto handler = GetCommunicationHandler())
                handler->SetApplicationMode(mode);
            break;
        case FirmwareUpgradeMode:
            GetDeviceUpgrade();
            state.mode = FirmwareUpgradeMode;
            state.registrationFlag = 1;
            break;
        case ProductionTestMode:
            GetTestHandler();
            if (reachable)
                CZigBeeHandler::GetZigBeeHandler();
            state.mode = ProductionTestMode;
            state.registrationFlag = 1;
            break;
        default:
            break;
    }
    armExitHandler();
}

void CloseApplication() {
    auto& state = library();
    StopNotificationThread();
    platform::sleepMs(kCloseSettleMs);
    deleteHandler(state.communication);
    deleteHandler(state.upgrade);
    deleteHandler(state.test);
    CZigBeeHandler::ReleaseZigBeeHandler();
    state.open = false;
}

void OnDeviceChanged() {
    switch (CurrentApplicationMode()) {
        case DetectorMode:
            if (auto handler = ExistingCommunicationHandler())
                handler->CheckUsbDevicesPresent();
            break;
        case FirmwareUpgradeMode:
            if (auto handler = ExistingDeviceUpgrade())
                handler->PickUsbDevice();
            break;
        default:
            break;
    }
}

std::shared_ptr<CUSBDetector> SelectFirstUsbDevice(const std::shared_ptr<CUSBDetector>& current) {
    if (!DevicesReachable())
        return nullptr;
    const std::vector<std::wstring> plugged = PluggedUsbDevices();
    if (plugged.empty())
        return nullptr;
    if (current &&
        std::find(plugged.begin(), plugged.end(), current->GetDevicePath()) != plugged.end())
        return current;
    return std::make_shared<CUSBDetector>(plugged.front(), 0);
}

}  // namespace protocol
