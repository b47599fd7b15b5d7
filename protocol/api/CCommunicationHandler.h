// The detector manager of detector mode: the detectors the last scan found, grouped by kind,
// the connected detectors by id, the scans, and the update thread that keeps their battery
// state fresh.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/engine/CProtocolHandler.h"
#include "protocol/transport/ScanSink.h"

namespace protocol {

class CUSBEnumerate;
class CZigBeeEnumerate;

class CCommunicationHandler : public ScanSink {
  public:
    using Detector = std::shared_ptr<CProtocolHandler>;

    CCommunicationHandler();
    ~CCommunicationHandler() override;
    CCommunicationHandler(const CCommunicationHandler&) = delete;
    CCommunicationHandler& operator=(const CCommunicationHandler&) = delete;

    void SetApplicationMode(std::uint8_t mode) { applicationMode_ = mode; }

    // --- scans ---
    void StartScan();
    std::int32_t GetScanCompleteStatus();
    void StopScanAndReset();
    std::uint8_t CountFoundDetectors(std::uint32_t kind);
    // Assigns every found record of the kind into out (null: nothing written); 0 for a kind
    // no scan found. assign copies one record into one caller element.
    std::uint16_t CopyFoundDetectorInfos(
        std::uint32_t kind, const std::function<void(std::size_t, const DetectorInfo&)>& assign);

    // --- connected detectors ---
    std::uint16_t ConnectToDetectors(std::uint32_t* ids, const std::uint8_t* kinds,
                                     std::uint8_t count);
    std::uint16_t ForgetDetector(std::uint32_t id);
    std::uint8_t ReadRadioRssi(std::uint32_t id, std::uint32_t kind);
    Detector FindConnectedDetector(std::uint32_t id);
    // The connected detectors in ascending id order.
    std::vector<Detector> ConnectedDetectors();
    // Enters the detector of oldId again under newId.
    void RekeyDetector(std::uint32_t oldId, std::uint32_t newId);
    std::uint16_t UsbDetectorSeen() const { return usbDetectorSeen_; }
    std::uint16_t RadioDetectorSeenFlag() const { return radioDetectorSeen_; }

    // --- update thread ---
    void PauseUpdates();
    void ResumeUpdates();

    // --- device change ---
    void CheckUsbDevicesPresent();

    // --- ScanSink ---
    std::uint16_t AddFoundDetector(const ScanResult& result) override;
    void RemoveFoundByPath(const std::wstring& path) override;
    void RemoveFoundByRadioAddress(std::uint32_t low, std::uint32_t high) override;
    void MarkUsbScanDone() override { usbScanDone_ = 1; }
    void MarkRadioScanDone() override { radioScanDone_ = 1; }
    bool RadioDetectorSeen() override { return radioDetectorSeen_ != 0; }

    // How often the update thread asks for the battery state.
    static constexpr std::uint32_t kUpdatePeriodMs = 10000;

  private:
    struct FoundDetectorGroup {
        std::uint32_t Kind = 0;
        std::vector<ScanResult> Records;  // ascending NameSerial
    };

    void StartUpdateThread();
    void StopUpdateThread();
    virtual void BatteryUpdateLoop();
    void DisconnectAllDetectors();
    void ClearFoundDetectors();
    // Groups that become empty stay in the list.
    void RemoveFirstFoundInEachGroup(const std::function<bool(const ScanResult&)>& matches);
    void DeleteEnumerators();
    Detector CreateDetector(const ScanResult& record, std::uint8_t uniqueSerialFlag);
    static bool GroupMatches(const FoundDetectorGroup& group, std::uint8_t connectKind);

    std::mutex foundLock_;
    std::vector<FoundDetectorGroup> groups_;

    std::mutex connectedLock_;
    std::map<std::uint32_t, Detector> connected_;

    std::atomic<std::uint16_t> usbScanDone_{0};
    std::atomic<std::uint16_t> radioScanDone_{0};
    std::unique_ptr<CZigBeeEnumerate> radioEnumerator_;
    std::unique_ptr<CUSBEnumerate> usbEnumerator_;
    // Guards the enumerator pointers against a device-change recheck.
    std::mutex enumeratorLock_;
    std::atomic<std::uint32_t> scanState_{0};
    std::atomic<std::uint16_t> usbDetectorSeen_{0};
    std::atomic<std::uint16_t> radioDetectorSeen_{0};
    std::atomic<std::uint8_t> applicationMode_{0};

    // Update thread. The pause is a flag rather than a held semaphore so that a stop (scan,
    // reset, destruction) never waits for a client that paused and has not resumed yet.
    std::mutex updateLock_;
    std::condition_variable updateChanged_;
    bool updateRun_ = false;
    bool updatePaused_ = false;
    bool cycleRunning_ = false;
    std::thread updateThread_;
};

}  // namespace protocol
