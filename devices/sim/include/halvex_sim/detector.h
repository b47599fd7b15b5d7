// One simulated detector: answers every request as the detectors do, sends readings of
// exposures on its own, runs the block transfers with their acknowledgement handshake and
// misbehaves on demand.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "halvex_sim/event_loop.h"
#include "halvex_sim/exposure.h"
#include "halvex_sim/packet.h"

namespace halvex_sim {

enum class Link { Usb, XBee, Stick };

// A calibration date as the detector sends it.
struct CalDate {
    std::uint8_t day = 1, month = 1, year = 0;  // year - 2000
};

// One entry of the detector's target/filter table (reply 0x08).
struct TargetFilterSpec {
    std::string name;    // at most 15 characters
    std::uint8_t flags;  // bits 0 to 3: valid in modes 1 to 4; bits 4 to 7: default there
    std::uint8_t value;  // 0 marks an invalid entry
};

// A calibration factor of an ion chamber: its name, constant and unit code (1 R/C, 2 R/nC,
// 3 Gy/C, 4 Gy/nC).
struct FactorSpec {
    std::string name;
    float constant = 0;
    std::uint8_t unit = 1;
    bool operator==(const FactorSpec&) const = default;
};

// An ion chamber of a dosimeter's chamber file: its name and calibration factors, the first
// the default.
struct ChamberSpec {
    std::string name;
    std::vector<FactorSpec> factors;
};

struct DetectorConfig {
    std::uint8_t kind = 4;  // DetectorKind 1 to 5
    std::uint32_t serial = 100001;
    Link link = Link::Usb;
    bool variant = false;         // the second family of device codes
    std::uint8_t deviceType = 2;  // 1 readout unit, 2 detector
    // Calibration dates; none: a recent date relative to today.
    std::optional<CalDate> calDate{}, masCalDate{};
    // The six self-test results (each 0 or 1, in the order of reply 0x1A); none: all passed.
    std::optional<std::array<std::uint8_t, 6>> selfTest{};
    // The target/filter table; none: the built-in one of the detector's kind.
    std::optional<std::vector<TargetFilterSpec>> filters{};
    // A dosimeter's ion chambers, numbered from 1 in order; none: the built-in ones.
    std::optional<std::vector<ChamberSpec>> chambers{};
    // The selected chamber and calibration factor (0x4F); none: 1 and 1.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> selected{};
};

// One way to reach the library: a USB connection or a radio route. write() sends one
// chunk: one socket write, or one radio frame's data.
class Session {
  public:
    virtual ~Session() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

struct BulkSteps;

// The detector's settings, decoded from the set commands and encoded into the replies, each
// in the detector's own terms.
struct DetectorState {
    std::array<std::uint8_t, 3> hardware{2, 1, 0};  // in the order of reply 0x07
    std::array<std::uint8_t, 4> firmware{3, 12, 0, 7};
    std::array<std::uint8_t, 6> selfTest{1, 1, 1, 1, 1, 1};
    CalDate calDate, masCalDate;
    std::vector<TargetFilterSpec> filters;
    DetectorMode mode = DetectorMode::Radio;
    std::uint8_t setup = 1;
    std::uint8_t powerMode = 2;    // 1 asleep, 2 awake, 3 shut down
    std::uint8_t connectFlag = 0;  // of the last connect command
    // Measurement settings (command 0x02).
    std::uint8_t doseUnit = 1;    // 1 or 2
    std::uint8_t rateUnit = 1;    // 1 per second .. 4 per pulse
    std::uint8_t fluoroType = 1;  // 1 continuous, 2 pulsed
    std::uint8_t timeUnit = 1;    // 1 milliseconds, 2 pulses
    std::uint16_t delay = 0;
    std::uint8_t includeDelay = 0;
    std::uint8_t percentKv = 0;
    std::string targetFilter;
    // Dosimeter.
    std::uint8_t dosimeterMode = 1;  // 1 to 4
    bool dosimeterFlag = false;
    std::array<std::uint8_t, 4> units{1, 2, 1, 1};  // unit fields 1 to 4
    std::uint16_t unitValue = 0;                    // unit field 5
    float tempOffset = 0, pressureOffset = 0;
    bool adcfOn = false;  // ADCF mode 1 (else 2)
    bool adcfFirstFlag = false, adcfSecondFlag = false;
    std::array<float, 5> adcf{1.0f, 0, 0, 0, 0};
    // mAs meter.
    std::uint8_t masInput = 1;
    std::array<std::array<std::uint32_t, 10>, 3> masConstants{};  // values 1 to 10 of each set
};

enum class FaultKind {
    Silence,
    BadCheck,
    BadLength,
    Split,
    Merge,
    Delay,
    Disconnect,
    Refuse,
    Clear
};

struct FaultRequest {
    FaultKind kind = FaultKind::Clear;
    std::uint32_t count = 1;  // packets affected (merge: packets sent together)
    std::uint32_t delayMs = 800;
    // silence: from the first request of this command on (none: at once); refuse: the add
    // command (0x50 or 0x51) answered with id 0.
    std::optional<std::uint8_t> command{};
};

class Detector {
  public:
    struct Hooks {
        std::function<void(const std::string&)> log;
        // The detector leaves its link: a USB device is unplugged, a radio node goes away.
        std::function<void()> disconnect;
    };

    Detector(int number, DetectorConfig config, EventLoop& loop, Hooks hooks);
    ~Detector();
    Detector(const Detector&) = delete;
    Detector& operator=(const Detector&) = delete;

    int number() const { return number_; }
    const DetectorConfig& config() const { return config_; }
    std::uint8_t deviceCode() const;
    std::uint64_t radioAddress() const;
    bool measurementsEnabled() const { return measuring_; }
    DetectorMode mode() const { return state_.mode; }
    // The settings and identity the detector keeps, in its own terms.
    const DetectorState& state() const { return state_; }
    // The state as "key=value" lines, for the control command and the tests.
    std::string stateText() const;
    bool hasDetectorPart() const { return config_.kind == 1 || config_.kind == 4; }
    bool hasDosimeterPart() const { return config_.kind == 3 || config_.kind == 5; }
    bool hasMasPart() const { return config_.kind == 2 || config_.kind == 4 || config_.kind == 5; }

    // Sessions: the detector answers on the session a request came from and sends its own
    // packets on every attached one.
    void attach(Session& session);
    void detach(Session& session);
    void detachAll();
    void receive(Session& session, std::span<const std::uint8_t> bytes);

    // Readings of one exposure, in the order the detector sends them. False when no session
    // is attached (nobody to send to).
    bool expose(const Exposure& exposure);
    // Periodic exposures while measurements are enabled; 0 stops them.
    void setExposurePeriod(std::uint32_t ms);
    // A detector latches its last reading until it is collected: with a hold, a periodic
    // exposure follows the last one only once the host has collected it (taken()), or after
    // holdMs at the latest; 0: no hold. An exposure sent before the last was taken (past the
    // hold, without one, or by expose()) is logged with the one it replaces.
    void setHold(std::uint32_t holdMs);
    void taken();
    // Appends an exposure (checked options of "expose") to the list: from then on the periodic
    // exposures are the list's, in order, and none follow the last.
    void queueExposure(const std::map<std::string, std::string>& options);
    // Appends the exposures of a list (a file's), held in common with the other detectors.
    void queueList(std::shared_ptr<const ExposureList> list);
    // The list's name (its file) in the notice that it ran out.
    void nameList(const std::string& name);
    // At the simulator's end: logs how many exposures of the list the host did not take (sent
    // and not taken, or never sent), when any: a list longer than the run shifts no test silently.
    void endList() const;
    void sendStatus(std::uint8_t statusCode);
    void sendKey(std::uint8_t key);
    // The mAs meter starts (reports status 8) or ends (reports 4) its zeroing; while it
    // zeroes it takes no exposure.
    void setZeroing(bool on);
    void setBattery(std::uint8_t state, std::uint8_t percent, std::uint8_t charging);
    // The ion chambers of a dosimeter: cleared, added (name, factors with their constants,
    // the 1-based default factor or 0) with the next free numbers or the chamber number given
    // (0: the next free; a number in use is refused with 0), the selected pair. A dosimeter
    // holds at most ten chambers and ten factors per chamber.
    void clearChambers();
    std::uint16_t addChamber(const std::string& name, const std::vector<FactorSpec>& factors,
                             std::uint16_t defaultFactor, std::uint16_t id = 0);
    // Every chamber and factor and the selected pair, a key=value line each:
    // chamber-ID=NAME, factor-CHAMBER-ID=NAME,CONSTANT,UNIT, selected=CHAMBER:FACTOR.
    std::string chamberState() const;
    void selectChamber(std::uint16_t chamber, std::uint16_t cal);
    void applyFault(const FaultRequest& fault);
    std::string describe() const;

  private:
    struct SessionState {
        Session* session;
        // The functions connected over this session (connect command 0x19): 1 detector,
        // 2 dosimeter, 4 mAs meter; 0 the whole device.
        std::uint8_t functions = 0;
        PacketReader reader;
        Bytes merged;
        std::uint32_t mergedPackets = 0;
        std::optional<EventLoop::TimerId> mergeFlush;
    };
    struct CalFactor {
        std::string name;
        std::uint16_t id;
        float constant;
        std::uint8_t unit;
    };
    struct Chamber {
        std::string name;
        std::uint16_t id;
        std::uint16_t defaultCal;
        std::vector<CalFactor> factors;
    };
    // Packets that wait, one after the other, for the library's acknowledgement.
    struct Handshake {
        std::uint64_t session = 0;
        std::deque<Bytes> packets;
        std::uint32_t tries = 0;
        std::optional<EventLoop::TimerId> timer;
        std::uint32_t blocksAcknowledged = 0;
    };
    struct Transfer {  // bulk data coming from the library
        std::uint32_t expected = 0;
        std::uint32_t received = 0;
        std::uint8_t nextBlock = 0;
        Bytes data;
        bool active = false;
    };

    void log(const std::string& message) const;
    // A timer cancelled with the detector.
    void schedule(std::uint32_t ms, EventLoop::Task task);
    void reply(std::uint64_t sessionId, std::uint8_t command, const Bytes& payload = {});
    void acknowledge(std::uint64_t sessionId, std::uint8_t command);
    void broadcast(std::uint8_t command, const Bytes& payload);
    // A reading of one function, to every session that connected it.
    void sendReading(std::uint8_t function, std::uint8_t command, const Bytes& payload);
    void emit(std::uint64_t sessionId, Bytes packet);
    void writeChunk(std::uint64_t sessionId, std::span<const std::uint8_t> bytes);
    void flushMerged(std::uint64_t sessionId);

    void startHandshake(std::uint64_t sessionId, std::deque<Bytes> packets);
    void sendHandshakeFront();
    void onAcknowledged(std::uint8_t command);
    void stopHandshake();
    // A transfer of the detector's: the start packet, data in numbered blocks, the end.
    void sendBlocks(std::uint64_t sessionId, Bytes start, const Bytes& data, std::size_t blockSize,
                    std::uint8_t blockCommand, std::uint8_t endCommand);
    void sendWaveform(std::uint64_t sessionId, bool kv, std::uint32_t first, std::uint32_t step,
                      std::uint32_t count);
    bool acceptBlock(Transfer& transfer, const Packet& packet, const char* what);
    void receiveBulk(std::uint64_t session, const Packet& packet, Transfer& transfer,
                     const BulkSteps& steps);

    // Requests of the library (detector_requests.cpp). handle() finds a request's rule by its
    // code (kRequestRules), checks its payload length and the part of the device it needs,
    // then calls the rule's answer; a request without a rule is logged and ignored.
    struct RequestRule;
    static const RequestRule kRequestRules[];
    static const RequestRule* ruleFor(std::uint8_t command);
    void handle(std::uint64_t session, const Packet& packet);
    // A payload of least to most bytes (most 0: exactly least); else logged and false.
    bool expectLength(const Packet& packet, std::size_t least, std::size_t most = 0) const;
    bool servesPart(const RequestRule& rule, const Packet& packet) const;
    // The reply of the request's own code with no payload, as the dosimeter confirms; also the
    // whole answer to a reset or unlock.
    void confirm(std::uint64_t session, const Packet& packet);
    // The answers, one a request, each named for what it does.
    void takeAcknowledgement(std::uint64_t session, const Packet& packet);
    void acknowledgeOnly(std::uint64_t session, const Packet& packet);
    void setDetectorMode(std::uint64_t session, const Packet& packet);
    void setMeasurementSettings(std::uint64_t session, const Packet& packet);
    void setSetup(std::uint64_t session, const Packet& packet);
    void enableMeasurement(std::uint64_t session, const Packet& packet);
    void disableMeasurement(std::uint64_t session, const Packet& packet);
    void endMeasuring(std::uint64_t session, const Packet& packet);
    void setSerial(std::uint64_t session, const Packet& packet);
    void setHardware(std::uint64_t session, const Packet& packet);
    void setPowerMode(std::uint64_t session, const Packet& packet);
    void setDateTime(std::uint64_t session, const Packet& packet);
    void connectFunctions(std::uint64_t session, const Packet& packet);
    void answerDeviceCode(std::uint64_t session, const Packet& packet);
    void answerSerial(std::uint64_t session, const Packet& packet);
    void answerVersions(std::uint64_t session, const Packet& packet);
    void answerCalibrationTable(std::uint64_t session, const Packet& packet);
    void answerFirstSelfTests(std::uint64_t session, const Packet& packet);
    void answerLastSelfTests(std::uint64_t session, const Packet& packet);
    void answerBattery(std::uint64_t session, const Packet& packet);
    void answerStatus(std::uint64_t session, const Packet& packet);
    void answerMeasuredData(std::uint64_t session, const Packet& packet);
    void answerDataPoints(std::uint64_t session, const Packet& packet);
    void answerChannelData(std::uint64_t session, const Packet& packet);
    void answerDeviceType(std::uint64_t session, const Packet& packet);
    void answerDetectorInfo(std::uint64_t session, const Packet& packet);
    void answerReadoutVersion(std::uint64_t session, const Packet& packet);
    void answerCalibrationData(std::uint64_t session, const Packet& packet);
    void answerOffsetData(std::uint64_t session, const Packet& packet);
    void answerDateTime(std::uint64_t session, const Packet& packet);
    void answerSignal(std::uint64_t session, const Packet& packet);
    void sendKvWaveform(std::uint64_t session, const Packet& packet);
    void sendMaWaveform(std::uint64_t session, const Packet& packet);
    void sendChamberFile(std::uint64_t session, const Packet& packet);
    void startByteArray(std::uint64_t session, const Packet& packet);
    void takeByteArrayBlock(std::uint64_t session, const Packet& packet);
    void answerByteArray(std::uint64_t session, const Packet& packet);
    void takeUpload(std::uint64_t session, const Packet& packet);
    void takeFirmware(std::uint64_t session, const Packet& packet);
    void setDosimeterMode(std::uint64_t session, const Packet& packet);
    void answerDosimeterMode(std::uint64_t session, const Packet& packet);
    void setDosimeterUnits(std::uint64_t session, const Packet& packet);
    void answerDosimeterUnits(std::uint64_t session, const Packet& packet);
    void answerChamberCount(std::uint64_t session, const Packet& packet);
    void deleteChamber(std::uint64_t session, const Packet& packet);
    void renameChamber(std::uint64_t session, const Packet& packet);
    void deleteCalFactors(std::uint64_t session, const Packet& packet);
    void editCalFactor(std::uint64_t session, const Packet& packet);
    void setOffsets(std::uint64_t session, const Packet& packet);
    void answerOffsets(std::uint64_t session, const Packet& packet);
    void setAdcf(std::uint64_t session, const Packet& packet);
    void answerAdcf(std::uint64_t session, const Packet& packet);
    void setSelection(std::uint64_t session, const Packet& packet);
    void answerSelection(std::uint64_t session, const Packet& packet);
    void addChamberRequested(std::uint64_t session, const Packet& packet);
    void addCalFactorRequested(std::uint64_t session, const Packet& packet);
    void deleteAllChambers(std::uint64_t session, const Packet& packet);
    void answerDosimeterData(std::uint64_t session, const Packet& packet);
    void answerMasData(std::uint64_t session, const Packet& packet);
    void setMasInput(std::uint64_t session, const Packet& packet);
    void answerMasInput(std::uint64_t session, const Packet& packet);
    void answerMasCalDate(std::uint64_t session, const Packet& packet);
    void setMasCalDate(std::uint64_t session, const Packet& packet);
    void answerMasDataPoints(std::uint64_t session, const Packet& packet);
    void answerMasCalConstants(std::uint64_t session, const Packet& packet);
    void setMasCalConstants(std::uint64_t session, const Packet& packet);
    void answerMasCalSettings(std::uint64_t session, const Packet& packet);
    void answerMasDiagnostics(std::uint64_t session, const Packet& packet);
    void answerMasPoints(std::uint64_t session, const Packet& packet);

    Bytes detectorInfoPayload() const;
    Bytes calibrationPayload() const;
    Bytes chamberFile() const;
    void periodicExposure();
    void scheduleExposure();
    // The hold after an exposure, and its end (taken, or holdMs over).
    void hold();
    void release();
    // The units and selected calibration factor the dosimeter's readings go out in.
    DosimeterUnits dosimeterUnits() const;

    int number_;
    DetectorConfig config_;
    EventLoop& loop_;
    Hooks hooks_;
    std::uint64_t nextSession_ = 1;
    std::map<std::uint64_t, SessionState> sessions_;

    // What the detector keeps.
    DetectorState state_;
    std::uint8_t readout_[3] = {1, 4, 2};
    std::uint8_t batteryState_ = 1, batteryPercent_ = 85, charging_ = 0;
    bool measuring_ = false;
    bool zeroing_ = false;
    std::int64_t clockOffset_ = 0;  // seconds set by the library's date and time
    std::vector<Chamber> chambers_;
    std::uint16_t selectedChamber_ = 1, selectedCal_ = 1;
    std::uint32_t calSettingValue_ = 1000;
    Transfer byteArray_, upload_, firmwareImage_;
    Exposure lastExposure_;
    Handshake handshake_;
    // Readings sent on their own and the acknowledgements received, by code.
    std::map<std::uint8_t, std::uint32_t> readingsSent_, acknowledged_;
    bool handshakeActive_ = false;
    bool disconnectArmed_ = false;

    // Faults on demand.
    bool silent_ = false;
    std::optional<std::uint8_t> silentFrom_;  // silent from the first request of this command
    std::set<std::uint8_t> refused_;          // add commands answered with id 0
    std::uint32_t badCheck_ = 0, badLength_ = 0, split_ = 0, merge_ = 0, mergeSize_ = 2;
    std::uint32_t delayed_ = 0, delayMs_ = 800;

    // The exposures of the list not sent yet, in order; the next one's options.
    std::size_t queuedLeft() const;
    std::map<std::string, std::string> nextQueued() const;
    void dropNextQueued();

    std::uint32_t periodMs_ = 0;
    bool listed_ = false;                       // periodic exposures come from the list
    std::shared_ptr<const ExposureList> list_;  // a file's, then those the queue command added
    std::size_t listNext_ = 0;
    ExposureList queued_;
    std::size_t queuedNext_ = 0;
    std::string listName_ = "exposure list";
    std::uint32_t listSent_ = 0;  // exposures of the list sent
    bool ranOutTold_ = false;     // the list's end was told; it waits for more
    bool modeSet_ = false;        // the host set the detector's mode
    // The next exposure of the list is of another mode than the detector waits in: told, and
    // held until the host sets its mode.
    bool wrongMode_ = false;
    std::optional<EventLoop::TimerId> periodTimer_;
    std::uint32_t holdMs_ = 0;
    bool held_ = false;         // the last exposure is not yet collected
    bool due_ = false;          // its period is over: the next waits only for the collection
    bool untaken_ = false;      // the last exposure sent was not taken
    bool holdExpired_ = false;  // and its hold ran out
    std::optional<EventLoop::TimerId> holdTimer_;
    std::uint32_t exposureCount_ = 0;
    std::set<EventLoop::TimerId> pendingTimers_;
};

}  // namespace halvex_sim
