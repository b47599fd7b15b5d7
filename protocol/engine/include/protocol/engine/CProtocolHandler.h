// The protocol engine of one detector: request queue, worker thread, retries and time-outs,
// receive assembler, reply decoder, stored records and the device command set.
//
// Transport seam: a transport derives from this class. It supplies MakeRequest, WriteBytes,
// CancelTransmission and GiveUp (and may override OpenTransport/CloseTransport), hands every
// chunk it receives to OnBytesReceived from its receive thread, and calls StopThreads in its
// own destructor so that the worker never writes through a half-destroyed transport.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/shared_section.h"
#include "platform/sync.h"
#include "protocol/engine/DetectorRecords.h"
#include "protocol/engine/Packet.h"
#include "protocol/engine/ProtocolRequest.h"
#include "protocol/engine/ReceiveAssembler.h"
#include "protocol/engine/TargetFilterLists.h"

namespace protocol {

class PacketBuilder;

// Firmware transfer states.
enum FirmwareState : std::uint32_t {
    FirmwareWaiting = 0,
    FirmwareSending = 1,
    FirmwareSucceeded = 2,
    FirmwareFailed = 3,
    FirmwareAborted = 4,
    FirmwareLastBlock = 5,
    FirmwareNever = 6,
};

// Target-filter upload states.
enum UploadState : std::uint32_t {
    UploadAccepted = 1,
    UploadNoSection = 4,
    UploadBlockUnconfirmed = 7,
    UploadRunning = 8,
    UploadAllSent = 9,
    UploadRefused = 10,
};

class CProtocolHandler {
  public:
    CProtocolHandler();
    explicit CProtocolHandler(const DetectorInfo& info);  // copies the calibration entries
    virtual ~CProtocolHandler();
    CProtocolHandler(const CProtocolHandler&) = delete;
    CProtocolHandler& operator=(const CProtocolHandler&) = delete;

    // --- engine ---
    virtual void Initialize(std::uint8_t UniqueSerialFlag);
    virtual void OpenTransport();
    virtual void StartThreads();
    virtual void ReleaseResources();
    virtual void StopThreads();
    // Queues a packet; with wait, blocks until it is completed or given up.
    // 1 when queued (no wait) or completed (wait), 0 when refused or the detector is lost.
    virtual std::uint16_t SendAndWait(std::span<const std::uint8_t> packet, std::uint8_t command,
                                      RequestState state, std::uint16_t wait);
    virtual std::unique_ptr<ProtocolRequest> MakeRequest(std::span<const std::uint8_t> packet) = 0;
    virtual std::uint16_t CompleteRequest(std::uint8_t code, std::uint16_t acknowledge);
    virtual void DecodeResponse();
    virtual std::uint16_t WriteBytes(const std::uint8_t* bytes, std::uint16_t length) = 0;
    virtual void CancelTransmission(std::uint8_t radioHandle) = 0;
    virtual void WorkerLoop();
    virtual void OnRequestTimeout(std::uint16_t id);
    virtual void CloseTransport();
    virtual void ResetState();
    // The transports' entry point for received bytes, in any chunking.
    virtual void OnBytesReceived(std::span<const std::uint8_t> bytes);

    // --- command set ---
    virtual std::uint16_t GetDeviceType(std::uint32_t& out, std::uint16_t refresh);
    virtual std::uint16_t GetDetectorInfo(DetectorInfo& out, std::uint16_t refresh);
    virtual std::uint16_t GetDetectorType(std::uint32_t& out, std::uint16_t refresh);
    virtual std::uint16_t GetCalibrationDate(std::uint32_t& out, std::uint16_t refresh);
    virtual std::uint16_t GetCalibrationInfo(CalibrationInfo& out, std::uint16_t refresh);
    virtual std::uint16_t GetDetectorPOSTStatus(SelfTestStatus& out, std::uint16_t refresh);
    virtual std::uint16_t GetDetectorStatus(DetectorStatus& out, std::uint16_t refresh);
    virtual std::uint16_t GetMeasuredData(MeasuredData& out, std::uint16_t refresh);
    virtual std::uint16_t GetMeasurementStatus(MeasurementStatus& out, std::uint16_t refresh);
    virtual std::uint16_t GetNumberOfDataPoints(std::uint32_t& out, std::uint8_t selector,
                                                std::uint16_t refresh);
    virtual std::uint16_t GetWaveformAvailabilityStatus(std::uint16_t& out);
    virtual std::uint16_t GetBatteryStatus(BatteryStatus& out, std::uint16_t refresh);
    virtual std::uint16_t GetHardwareVersion(HardwareVersion& out, std::uint16_t refresh);
    virtual std::uint16_t GetFirmwareVersion(std::uint32_t& out, std::uint16_t refresh);
    virtual std::uint16_t SetMeasurementSettings(const MeasurementSettingsRecord& settings);
    virtual std::uint16_t SetSetup(std::uint32_t value);
    virtual std::uint16_t SetDetectorMode(std::uint32_t mode);
    virtual std::uint16_t SetSerialNumber(std::uint32_t serial);
    virtual std::uint16_t SetHardwareVersion(const HardwareVersion& version);
    virtual std::uint16_t SetConnectionStatus(std::uint32_t status, std::uint8_t connectFlag);
    virtual std::uint16_t SetCalibrationTable();
    virtual std::uint16_t SetPowerMode(std::uint32_t mode);
    virtual std::uint16_t EnableMeasurement();
    virtual std::uint16_t DisableMeasurement();
    virtual std::uint16_t TransferFirmware(std::uint32_t imageIndex, std::uint32_t imageSize,
                                           std::uint8_t argument, std::uint16_t start);
    virtual std::uint16_t GetFirmwareUpgradationStatus(FirmwareUpgradeStatus& out);
    virtual std::uint16_t SetWaveformParameters(std::uint32_t first, std::uint32_t count,
                                                std::uint32_t step, std::uint8_t option);
    virtual std::uint32_t GetConnectionKind();
    virtual void GiveUp() = 0;
    virtual void AbortFirmwareUpgrade();
    virtual void LoadTargetFilters(const CalibrationInfo& info);
    virtual std::uint16_t GetDefaultTargetFilter(TargetFilterEntry& out);
    // entries null: count := the list's size. Otherwise copies up to count entries.
    virtual std::uint16_t GetValidTargetFilters(TargetFilterEntry* entries, std::uint8_t& count);
    virtual std::uint16_t GetAllInvalidTargetFilters(TargetFilterEntry* entries,
                                                     std::uint8_t& count);
    virtual std::uint8_t GetNumberOfValidTargetFilters();
    virtual std::uint8_t GetNumberOfInvalidTargetFilters();
    virtual std::uint16_t SetDetectorGainForAllChannel(std::uint8_t gain);
    virtual std::uint16_t SetDetectorGainForChannel(std::uint8_t channel, std::uint8_t gain);
    virtual std::uint16_t SetChannelParameter(std::uint16_t x, std::uint32_t y, std::uint32_t z);
    virtual std::uint16_t SendChannelParameter(std::uint8_t mode, std::uint16_t x, std::uint32_t y,
                                               std::uint32_t z);
    virtual std::uint16_t GetCalibrationData(CalibrationData& out, std::uint16_t refresh);
    virtual std::uint16_t UploadTargetFilter(const TargetFilterUpload& upload, std::uint16_t start);
    virtual std::uint16_t GetChannelData(ChannelData& out, std::uint16_t refresh);
    virtual std::uint16_t GetOffsetData(OffsetData& out, std::uint16_t refresh);
    virtual std::uint16_t GetUploadStatus();
    virtual std::uint16_t GetDateTime(DateTimeRecord& out, std::uint16_t refresh);
    virtual std::uint16_t SetDateTime(const DateTimeRecord& value);
    virtual std::uint16_t StartTest(std::uint32_t kind);
    virtual std::uint16_t StopTest(std::uint8_t value);
    virtual std::uint16_t SetBuzzerStatus(std::uint8_t value);
    virtual std::uint16_t SetLEDStatus(std::uint8_t a, std::uint8_t b, std::uint8_t c);
    virtual std::uint16_t GetKeyPadStatus(KeyPadStatus& out);
    virtual std::uint16_t GetSerialNumber(std::uint32_t& out, std::uint16_t refresh);
    virtual std::uint16_t SendByteArray(std::span<const std::uint8_t> data);
    // The answer is copied into answer up to its size; count gets the answer's full length.
    virtual std::uint16_t SendReceiveByteArray(std::span<const std::uint8_t> data,
                                               std::span<std::uint8_t> answer,
                                               std::uint16_t& count);
    virtual std::uint16_t GetChamberFileInfo();
    virtual std::uint16_t SetADCF(const AdcfRecord& value);
    virtual std::uint16_t GetADCF(AdcfRecord& out);
    virtual std::uint16_t GetDosimeterMeasuredData(DosimeterMeasuredData& out,
                                                   std::uint16_t refresh);
    virtual std::uint16_t SetIonChamberCalFactor(std::uint16_t chamber, std::uint16_t calFactor);
    virtual std::uint16_t GetIonChamberCalFactor(IonChamberCalFactor& out);
    virtual std::uint16_t EditCalfactor(std::uint16_t chamber, const CalFactorRecord& factor);
    virtual std::uint16_t EditIonChamber(std::uint16_t chamber, std::string_view name);
    virtual std::uint16_t GetDosimeterMode(DosimeterMode& out);
    virtual std::uint16_t SetDosimeterMode(const DosimeterMode& value);
    virtual std::uint16_t GetDosimeterUnit(DosimeterUnit& out);
    virtual std::uint16_t SetDosimeterUnit(const DosimeterUnit& value);
    virtual std::uint16_t ResetExposure();
    virtual std::uint16_t AddNewCalFactor(std::uint16_t chamber, const CalFactorRecord& factor);
    virtual std::uint16_t AddNewIonChamber(std::string_view name);
    virtual std::uint16_t SetTempPressureOffset(const TempPressureOffsets& value);
    virtual std::uint16_t GetTempPressureOffset(TempPressureOffsets& out);
    virtual std::uint16_t DeleteAllIonChambers();
    // More than 126 numbers do not fit one packet: refused with 0, nothing sent.
    virtual std::uint16_t DeleteCalfactor(std::uint16_t chamber,
                                          std::span<const std::uint16_t> numbers);
    virtual std::uint16_t DeleteIonChamber(std::uint16_t chamber);
    virtual std::uint16_t UnlockDetector(std::uint16_t flag);
    virtual std::uint8_t GetNoOfIonChambers();
    virtual std::uint16_t SetmAsInput(std::uint32_t selector);
    virtual std::uint16_t GetmAsInput(std::uint32_t& out);
    virtual std::uint16_t GetmAsMeasuredData(MasMeasuredData& out, std::uint16_t refresh);
    virtual std::uint16_t SetmAsCalDate(std::uint32_t date);
    virtual std::uint16_t GetmAsCalDate(std::uint32_t& out);
    virtual std::uint16_t SetmAsCalConstant(const MasCalConstants& value);
    virtual std::uint16_t GetmAsCalConstant(std::uint32_t selector, MasCalConstants& out);
    virtual std::uint16_t SetmAsCalibrationSettings(std::uint32_t selector, MasCalSettings& out);
    virtual std::uint16_t SetmAsWaveformParameters(const WaveformParameters& parameters);
    virtual std::uint16_t GetmAsWaveformAvailabilityStatus();
    virtual std::uint32_t GetmAsWaveformAvailabilityStatusWithTimeOut(std::uint32_t ms);
    virtual std::uint32_t GetmAsNumberOfDataPoints(std::uint32_t& out);
    virtual std::uint16_t GetmAsDiagData(MasDiagData& out, std::uint16_t refresh);
    virtual std::uint8_t GetZigBeeRSSI();
    virtual std::uint16_t GetReadOutVersionInfo(ReadOutVersion& out);
    virtual std::uint8_t GetmAsWaveFormDataPoints(std::uint16_t first, std::uint8_t step,
                                                  std::uint8_t count, MasWaveformPoints& out);
    virtual std::uint16_t Connect(std::uint16_t a, std::uint16_t flag);
    virtual std::uint16_t StartWFDownload(std::uint8_t value);
    virtual void SetNameSerial(std::uint32_t detectorId);
    virtual std::uint16_t EnableMASMeasurement(std::uint16_t flag);
    virtual std::uint16_t CheckStatus();
    virtual std::uint16_t SetmAsZero();

    // Time-out of a ToSend request by its command byte.
    static std::uint32_t TimeoutFor(std::uint8_t command);
    static constexpr std::uint32_t kRecordLockMs = 50;
    static void RequestTimeoutThunk(void* owner, std::uint16_t id);

    std::uint32_t ConnectionState() const { return connectionState_.load(); }

  protected:
    // Sets the connection kind (subclasses, in OpenTransport).
    void setConnectionKind(std::uint32_t kind) { connectionKind_ = kind; }
    std::uint8_t uniqueSerialFlag() const { return uniqueSerialFlag_; }
    std::uint32_t storedDeviceType();
    // A transport that fails underneath marks the detector lost without disabling sending.
    void markConnectionLost() { connectionState_ = kConnectionLost; }

  private:
    struct SectionTransfer {
        std::uint32_t ExpectedBytes = 0;
        std::uint32_t ReceivedBytes = 0;
        std::uint8_t NextBlock = 0;
        std::uint16_t TransferActive = 0;
        std::optional<platform::SharedSection> section;
        std::optional<platform::SectionView> view;
        std::shared_ptr<platform::Event> TransferDone;
    };
    struct ByteArrayReply {
        std::uint16_t length = 0;
        std::uint16_t received = 0;
        std::uint8_t nextBlock = 0;
        std::array<std::uint8_t, 1000> bytes{};
        std::shared_ptr<platform::Event> done;
    };
    struct DecodeOutcome {
        bool complete = false;
        bool acknowledge = false;
    };
    struct ReplyRule;
    enum class BlockOrder { Reversed, Unchanged };

    // queue
    void EnqueueRequest(std::unique_ptr<ProtocolRequest> request);
    using QueuePosition = std::list<std::unique_ptr<ProtocolRequest>>::iterator;
    bool NextRequest(QueuePosition& position);
    RequestState RemoveRequest(QueuePosition& position);
    // The waiting caller takes its completed request out of the queue itself, unless the
    // worker stands on it (then the worker is woken to do it).
    void RemoveCompleted(const platform::Event& completion);
    void WakeAllRequests();
    void stopBulkThreads();

    // sending helpers
    std::uint16_t send(const PacketBuilder& packet, std::uint16_t wait);
    std::uint16_t sendPlain(std::uint8_t command, std::uint16_t wait = 1);
    // refresh 0: copy; otherwise send the plain command(s) and copy on success.
    std::uint16_t getWithRefresh(std::initializer_list<std::uint8_t> commands,
                                 std::uint16_t refresh, const std::function<bool()>& copy);
    template <class F>
    bool withDetectorData(F&& f);
    template <class F>
    bool withMasData(F&& f);
    template <class F>
    auto withValues(F&& f);
    MeasurementStatus takeMeasurementStatus();
    // Copies a stored value, after asking the detector when refresh is set.
    template <class T>
    std::uint16_t getStored(std::uint8_t command, std::uint16_t refresh, T& out, const T& stored);
    // The same for a record guarded by the detector-data lock.
    template <class T>
    std::uint16_t getLocked(std::uint8_t command, std::uint16_t refresh, T& out, const T& stored);
    // Asks the detector and copies the stored value when it answered.
    template <class T>
    std::uint16_t query(std::uint8_t command, T& out, const T& stored);

    // section transfers
    struct TransferWait {
        bool done = false;
        std::uint32_t expectedBytes = 0;
    };
    void prepareTransfer();
    // Waits for the end of the section transfer; a transfer that does not end gives up on
    // the detector.
    TransferWait awaitTransfer(std::uint32_t ms);
    void openSection(std::uint64_t size);
    DecodeOutcome startTransfer(std::uint32_t expectedBytes, std::uint64_t sectionBytes);
    DecodeOutcome acceptBlock(const ReplyBody& reply, BlockOrder order);
    DecodeOutcome endTransfer(bool ackOnlyWhenActive);

    // bulk transfers
    struct BulkTransfer {
        std::mutex threadLock;
        std::thread thread;
        std::atomic<std::uint16_t> running{0};
        std::shared_ptr<platform::Event> event;  // signalled by the decoder; receive lock
    };
    // Starts body on a new thread unless one runs; prepare runs first, under the thread lock.
    std::uint16_t startBulkTransfer(BulkTransfer& bulk, const std::function<void()>& prepare,
                                    std::function<void()> body);
    // Wakes a running transfer and waits for its thread; onRunning runs when one was running.
    void stopBulkTransfer(BulkTransfer& bulk, const std::function<void()>& onRunning);
    void runUpload();
    void runFirmware();
    std::uint16_t sendByteArrayBlocks(std::span<const std::uint8_t> data);
    std::uint16_t sendOnceLong(const PacketBuilder& packet);
    std::shared_ptr<platform::Event> sharedEvent(const std::shared_ptr<platform::Event>& event);

    // decoder
    static const std::array<ReplyRule, 256>& replyRules();
    DecodeOutcome decode(const ReplyBody& reply);
    DecodeOutcome onDeviceCode(const ReplyBody& r);
    DecodeOutcome onSerial(const ReplyBody& r);
    DecodeOutcome onVersions(const ReplyBody& r);
    DecodeOutcome onCalibrationInfo(const ReplyBody& r);
    DecodeOutcome onSelfTest1(const ReplyBody& r);
    DecodeOutcome onSelfTest2(const ReplyBody& r);
    DecodeOutcome onBattery(const ReplyBody& r);
    DecodeOutcome onMeasurementStatus(const ReplyBody& r);
    DecodeOutcome onMeasuredData(const ReplyBody& r);
    DecodeOutcome onNumberOfDataPoints(const ReplyBody& r);
    DecodeOutcome onWaveformStart(const ReplyBody& r);
    DecodeOutcome onChannelData(const ReplyBody& r);
    DecodeOutcome onDeviceType(const ReplyBody& r);
    DecodeOutcome onDetectorInfo(const ReplyBody& r);
    DecodeOutcome onAcknowledge(const ReplyBody& r);
    DecodeOutcome onDisconnect(const ReplyBody& r);
    DecodeOutcome onReadOutVersion(const ReplyBody& r);
    DecodeOutcome onReadOutSerial(const ReplyBody& r);
    DecodeOutcome onWaveformBlock(const ReplyBody& r);
    DecodeOutcome onTransferEnd(const ReplyBody& r);
    DecodeOutcome onFirmwareResult(const ReplyBody& r);
    DecodeOutcome onFirmwareReady(const ReplyBody& r);
    DecodeOutcome onCalibrationData(const ReplyBody& r);
    DecodeOutcome onUploadReady(const ReplyBody& r);
    DecodeOutcome onUploadResult(const ReplyBody& r);
    DecodeOutcome onOffsetData(const ReplyBody& r);
    DecodeOutcome onKeyPress(const ReplyBody& r);
    DecodeOutcome onDateTime(const ReplyBody& r);
    DecodeOutcome onByteArrayStart(const ReplyBody& r);
    DecodeOutcome onByteArrayBlock(const ReplyBody& r);
    DecodeOutcome onByteArrayDone(const ReplyBody& r);
    DecodeOutcome onDosimeterMode(const ReplyBody& r);
    DecodeOutcome onDosimeterUnit(const ReplyBody& r);
    DecodeOutcome onIonChamberCount(const ReplyBody& r);
    DecodeOutcome onChamberFileStart(const ReplyBody& r);
    DecodeOutcome onTempPressureOffsets(const ReplyBody& r);
    DecodeOutcome onAdcf(const ReplyBody& r);
    DecodeOutcome onIonChamberCalFactor(const ReplyBody& r);
    DecodeOutcome onNewIonChamber(const ReplyBody& r);
    DecodeOutcome onNewCalFactor(const ReplyBody& r);
    DecodeOutcome onDosimeterData(const ReplyBody& r);
    DecodeOutcome onMasData(const ReplyBody& r);
    DecodeOutcome onChamberFileBlock(const ReplyBody& r);
    DecodeOutcome onChamberFileEnd(const ReplyBody& r);
    DecodeOutcome onMasInput(const ReplyBody& r);
    DecodeOutcome onMasCalDate(const ReplyBody& r);
    DecodeOutcome onMasNumberOfDataPoints(const ReplyBody& r);
    DecodeOutcome onMasCalConstants(const ReplyBody& r);
    DecodeOutcome onMasCalSettings(const ReplyBody& r);
    DecodeOutcome onMasDiagData(const ReplyBody& r);
    DecodeOutcome onRadioSignal(const ReplyBody& r);
    DecodeOutcome onMasWaveformPoints(const ReplyBody& r);
    DecodeOutcome onConfirmation(const ReplyBody& r);

    // worker
    std::atomic<std::uint16_t> workerRun_{0};
    std::thread worker_;

    // queue; the queue lock guards the list and every request's state fields
    std::list<std::unique_ptr<ProtocolRequest>> queue_;
    // Where the worker stands in the queue (end when nowhere); the request there is the one
    // it may be using outside the queue lock, so no other thread removes it.
    QueuePosition workerPosition_ = queue_.end();
    std::unique_ptr<platform::Semaphore> queueLock_;
    std::unique_ptr<platform::Event> wakeEvent_;
    std::mutex writeMutex_;
    std::atomic<std::uint16_t> sendingEnabled_{0};
    std::atomic<std::uint32_t> connectionState_{kConnected};
    std::atomic<std::uint32_t> connectionKind_{0};
    std::uint8_t uniqueSerialFlag_ = 0;

    // Values written by the decoder without a record lock and read by the callers.
    std::mutex valuesLock_;
    std::uint32_t deviceType_ = 0;
    DetectorInfo detectorInfo_{};
    std::vector<TargetFilterEntry> calibrationEntries_;  // detectorInfo_.Calibration.Entries
    BatteryStatus battery_{};
    MeasurementSettingsRecord measurementSettings_{};
    WaveformParameters waveformParameters_{};
    WaveformParameters masWaveformParameters_{};
    std::uint32_t setupValue_ = 1;
    std::uint32_t detectorMode_ = 1;
    std::uint32_t powerMode_ = 0;
    std::uint32_t numberOfDataPoints_ = 0;
    std::uint16_t masPointValue_ = 0;
    KeyPadStatus keyPad_{};
    DateTimeRecord dateTime_{};
    std::uint8_t ionChamberCount_ = 0;
    std::uint16_t newChamberId_ = 0;
    std::uint16_t newCalFactorId_ = 0;
    IonChamberCalFactor ionChamberCalFactor_{};
    DosimeterUnit dosimeterUnit_{};
    DosimeterMode dosimeterMode_{};
    TempPressureOffsets tempPressureOffsets_{};
    AdcfRecord adcf_{};
    std::uint8_t radioSignal_ = 0;
    std::uint32_t masInput_ = 0;
    MasCalConstants masCalConstants_{};
    MasCalSettings masCalSettings_{};
    ReadOutVersion readOutVersion_{};
    MasWaveformPoints masWaveformPoints_{};
    std::uint8_t masWaveformPointCount_ = 0;
    bool masWaveformPointsReceived_ = false;
    TargetFilterLists targetFilters_;

    // Records the decoder and the readers share under the detector-data and mAs-data locks
    // (each waited for at most 50 ms).
    platform::TimedMutex detectorDataLock_;
    MeasurementStatus measurementStatus_{};
    MeasuredData measuredData_{};
    ChannelData channelData_{};
    OffsetData offsetData_{};
    CalibrationData calibrationData_{};
    DosimeterMeasuredData dosimeterData_{};
    platform::TimedMutex masDataLock_;
    MasMeasuredData masData_{};
    MasDiagData masDiagData_{};

    // Receive state, section transfer, byte-array answer and the bulk transfers' events:
    // the receive thread changes them, other threads reset or prepare them.
    std::mutex receiveLock_;
    ReceiveAssembler assembler_;
    SectionTransfer transfer_;
    std::uint16_t chamberFileLength_ = 0;
    ByteArrayReply byteArray_;

    // target-filter upload
    BulkTransfer uploadTransfer_;
    TargetFilterUpload uploadRecord_{};
    std::atomic<std::uint8_t> UploadPercent{0};
    std::atomic<std::uint32_t> UploadStatus{UploadRunning};

    // firmware transfer
    BulkTransfer firmwareTransfer_;
    std::uint32_t firmwareImageIndex_ = 0;
    std::uint32_t firmwareImageSize_ = 0;
    std::uint8_t firmwareArgument_ = 0;
    std::atomic<std::uint8_t> FirmwarePercent{0};
    std::atomic<std::uint32_t> FirmwareStatus{FirmwareNever};
};

// A record lock not had within 50 ms fails the access: a reader's record and the latches stay
// as they were, and the decoder drops the reply unacknowledged so the detector sends it again.
template <class F>
bool CProtocolHandler::withDetectorData(F&& f) {
    if (!detectorDataLock_.lockFor(kRecordLockMs))
        return false;
    std::lock_guard guard(detectorDataLock_, std::adopt_lock);
    f();
    return true;
}

template <class F>
bool CProtocolHandler::withMasData(F&& f) {
    if (!masDataLock_.lockFor(kRecordLockMs))
        return false;
    std::lock_guard guard(masDataLock_, std::adopt_lock);
    f();
    return true;
}

template <class F>
auto CProtocolHandler::withValues(F&& f) {
    std::lock_guard guard(valuesLock_);
    return f();
}

}  // namespace protocol
