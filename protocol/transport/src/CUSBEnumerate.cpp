#include "protocol/transport/CUSBEnumerate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "DetectorProbe.h"
#include "NRUSBInterface.h"
#include "platform/bound_socket.h"
#include "platform/environment_problem.h"
#include "platform/utf8.h"
#include "protocol/engine/ThreadBody.h"
#include "protocol/transport/CUSBDetector.h"

namespace protocol {

namespace {

std::atomic<std::uint8_t>& usbFlag() {
    static std::atomic<std::uint8_t> flag{0};
    return flag;
}

// A device folder a person named that is not there (a misspelt NRUSB_DIR, one of another
// user's) is told with its variable: the scan would otherwise end "no detector answered".
void noteNamedFolderMissing() {
    const char* named = std::getenv("NRUSB_DIR");
    if (named == nullptr || *named == '\0') {
        return;
    }
    struct stat info {};
    std::string what;
    if (::stat(named, &info) != 0) {
        what = errno == ENOENT ? "does not exist"
                               : "cannot be reached (" + platform::resourceErrorText(errno) + ")";
    } else if (!S_ISDIR(info.st_mode)) {
        what = "is not a folder";
    } else if (info.st_uid != ::getuid()) {
        what = "belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    } else {
        return;
    }
    platform::noteEnvironmentProblem(
        platform::Refused::runtimeFolder,
        "the USB device folder " + std::string(named) + " (NRUSB_DIR) " + what +
            ": no detector can be found in it; set NRUSB_DIR to the folder the detector "
            "simulator was started with, or unset it");
}

// Why no detector answered on the listed device, when it is none the user's programs can
// reach: a socket of another user's (its owner's programs alone may talk to it), or one no
// program serves (the simulator that plugged it ended without unplugging it). Empty for any
// other (one unplugged meanwhile, one that answered late or wrongly).
std::string unreachableDevice(const std::wstring& device) {
    std::string path;
    for (const wchar_t c : device) {
        platform::appendUtf8(path, static_cast<char32_t>(c));
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return {};
    }
    if (info.st_uid != ::getuid()) {
        return "the USB device " + path + " belongs to another user (uid " +
               std::to_string(info.st_uid) +
               "): only that user's programs may talk to it; start the detector simulator "
               "yourself, with NRUSB_DIR unset or naming a folder of your own";
    }
    if (platform::BoundSocket::listenerOf(path) == 0) {
        return "the USB device " + path +
               " is served by no program: the simulator that plugged it ended without "
               "unplugging it (killed, or its machine stopped); start the simulator again, "
               "which replaces it, or remove it (rm '" +
               path + "')";
    }
    return {};
}

}  // namespace

std::vector<std::wstring> PluggedUsbDevices() {
    wchar_t slots[NRUSB_MAX_DEVICES][NRUSB_PATH_CHARS] = {};
    const int listed = NRUSBEnumerateDevice(slots);
    if (listed < 0) {
        platform::noteResourceError(std::string(kLibraryName) + " cannot list the USB devices",
                                    errno);
    } else if (listed == 0) {
        noteNamedFolderMissing();
    }
    const int n = std::clamp(listed, 0, NRUSB_MAX_DEVICES);
    std::vector<std::wstring> paths;
    for (int i = 0; i < n; ++i) {
        paths.emplace_back(slots[i], wcsnlen(slots[i], NRUSB_PATH_CHARS));
    }
    return paths;
}

std::uint8_t CUSBEnumerate::UsbUniqueSerialFlag() {
    return usbFlag();
}

CUSBEnumerate::CUSBEnumerate(std::uint8_t UniqueSerialFlag, ScanSink& sink) : sink_(sink) {
    usbFlag() = UniqueSerialFlag;
    run_ = 1;
    thread_ = std::thread([this] {
        runThreadBody([this] { ScanLoop(); });
        sink_.MarkUsbScanDone();
    });
}

CUSBEnumerate::~CUSBEnumerate() {
    if (thread_.joinable()) {
        run_ = 0;
        thread_.join();
    }
}

void CUSBEnumerate::ScanLoop() {
    found_.reset(PluggedUsbDevices());
    bool anyFound = false;
    std::vector<std::wstring> unanswered;
    found_.walk(
        [this] { return run_ != 0; },
        [](const std::wstring& path) { return std::make_shared<CUSBDetector>(path, usbFlag()); },
        [this, &anyFound, &unanswered](const std::wstring& path, CUSBDetector& probe) {
            DetectorInfo info{};
            bool added = false;
            if (ProbeDetector(probe, info)) {
                ScanResult result;
                result.SetDetectorInfo(info);
                result.SetUsbDevice(path);
                added = sink_.AddFoundDetector(result) == 1;
                anyFound = true;
            } else {
                unanswered.push_back(path);
            }
            FreeTargetFilterEntries(info.Calibration.Entries);
            return added;
        },
        [this](const std::wstring& path) { sink_.RemoveFoundByPath(path); });
    // A scan that found none says why where a device listed is none the user can reach: the
    // client would otherwise meet a scan that finds nothing, in a folder that holds devices.
    if (anyFound || run_ == 0) {
        return;
    }
    for (const auto& path : unanswered) {
        if (const std::string cause = unreachableDevice(path); !cause.empty()) {
            platform::tellEnvironmentProblem("libOvantNRDll", platform::Refused::device, cause);
        }
    }
}

void CUSBEnumerate::Recheck() {
    const auto taken = found_.recheck(
        PluggedUsbDevices(), [this](const std::wstring& path) { sink_.RemoveFoundByPath(path); });
    // The vanished device's requests end at once instead of running into their time-outs.
    if (taken) {
        taken->CloseTransport();
        taken->GiveUp();
    }
}

}  // namespace protocol
