#include "protocol/transport/CUSBEnumerate.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "DetectorProbe.h"
#include "NRUSBInterface.h"
#include "protocol/engine/ThreadBody.h"
#include "protocol/transport/CUSBDetector.h"

namespace protocol {

namespace {

std::atomic<std::uint8_t>& usbFlag() {
    static std::atomic<std::uint8_t> flag{0};
    return flag;
}

std::vector<std::wstring> enumerateDevices() {
    wchar_t slots[NRUSB_MAX_DEVICES][NRUSB_PATH_CHARS] = {};
    const int listed = NRUSBEnumerateDevice(slots);
    if (listed < 0) {
        platform::noteResourceError(std::string(kLibraryName) + " cannot list the USB devices",
                                    errno);
    }
    const int n = std::clamp(listed, 0, NRUSB_MAX_DEVICES);
    std::vector<std::wstring> paths;
    for (int i = 0; i < n; ++i) {
        slots[i][NRUSB_PATH_CHARS - 1] = L'\0';
        paths.emplace_back(slots[i]);
    }
    return paths;
}

}  // namespace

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
    found_.reset(enumerateDevices());
    found_.walk(
        [this] { return run_ != 0; },
        [](const std::wstring& path) { return std::make_shared<CUSBDetector>(path, usbFlag()); },
        [this](const std::wstring& path, CUSBDetector& probe) {
            DetectorInfo info{};
            bool added = false;
            if (ProbeDetector(probe, info)) {
                ScanResult result;
                result.SetDetectorInfo(info);
                result.SetUsbDevice(path);
                added = sink_.AddFoundDetector(result) == 1;
            }
            FreeTargetFilterEntries(info.Calibration.Entries);
            return added;
        },
        [this](const std::wstring& path) { sink_.RemoveFoundByPath(path); });
}

void CUSBEnumerate::Recheck() {
    const auto taken = found_.recheck(
        enumerateDevices(), [this](const std::wstring& path) { sink_.RemoveFoundByPath(path); });
    // The vanished device's requests end at once instead of running into their time-outs.
    if (taken) {
        taken->CloseTransport();
        taken->GiveUp();
    }
}

}  // namespace protocol
