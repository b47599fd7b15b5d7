// The flat exported API. Every export goes through the helpers of ExportHelpers.h: the mode
// check, the handler, the connected detector or device under test, and no exception across.
#include <cstring>
#include <string_view>
#include <vector>

#include "CDeviceUpgrade.h"
#include "ExportHelpers.h"
#include "OvantNRDll.h"
#include "platform/beep.h"

using namespace protocol;
using namespace protocol::exports;

// The caller's records have the engine's layouts.
static_assert(sizeof(NRDetectorInfo) == sizeof(DetectorInfo));
// Equal sizes do not prove equal layouts. Records cross the API by memcpy, and assignElement reads
// Calibration.Entries from the caller's element, so a shifted Calibration would make it release a
// wrong pointer.
static_assert(offsetof(NRDetectorInfo, Calibration) == offsetof(DetectorInfo, Calibration));
static_assert(offsetof(NRDetectorInfo, VariantFlag) == offsetof(DetectorInfo, VariantFlag));
static_assert(sizeof(NRCalibrationInfo) == sizeof(CalibrationInfo));
// Filter lists are cast from one entry type to the other or copied as whole blocks, so the size of
// a single entry has to agree as well.
static_assert(sizeof(NRTargetFilterEntry) == sizeof(TargetFilterEntry));
static_assert(sizeof(NRSelfTestStatus) == sizeof(SelfTestStatus));
static_assert(sizeof(NRDetectorStatus) == sizeof(DetectorStatus));
static_assert(sizeof(NRMeasuredData) == sizeof(MeasuredData));
static_assert(offsetof(NRMeasuredData, Hvl) == offsetof(MeasuredData, Hvl));
static_assert(sizeof(NRMeasurementStatus) == sizeof(MeasurementStatus));
static_assert(sizeof(NRBatteryStatus) == sizeof(BatteryStatus));
// Pinned to a number instead of being compared, because toCaller copies just these three leading
// bytes of the engine's HardwareVersion.
static_assert(sizeof(NRHardwareVersion) == 3);
static_assert(sizeof(NRCalibrationData) == sizeof(CalibrationData));
static_assert(sizeof(NRChannelData) == sizeof(ChannelData));
static_assert(sizeof(NROffsetData) == sizeof(OffsetData));
static_assert(sizeof(NRDosimeterMeasuredData) == sizeof(DosimeterMeasuredData));
static_assert(offsetof(NRDosimeterMeasuredData, FromP49) ==
              offsetof(DosimeterMeasuredData, FromP49));
static_assert(sizeof(NRMasMeasuredData) == sizeof(MasMeasuredData));
static_assert(sizeof(NRMasDiagData) == sizeof(MasDiagData));
static_assert(sizeof(NRMasCalConstants) == sizeof(MasCalConstants));
static_assert(sizeof(NRMasCalSettings) == sizeof(MasCalSettings));
static_assert(sizeof(NRDosimeterMode) == sizeof(DosimeterMode));
static_assert(sizeof(NRDosimeterUnit) == sizeof(DosimeterUnit));
static_assert(sizeof(NRAdcfRecord) == sizeof(AdcfRecord));
static_assert(sizeof(NRTempPressureOffsets) == sizeof(TempPressureOffsets));
static_assert(sizeof(NRIonChamberCalFactor) == sizeof(IonChamberCalFactor));
static_assert(sizeof(NRReadOutVersion) == sizeof(ReadOutVersion));
static_assert(sizeof(NRMasWaveformPoints) == sizeof(MasWaveformPoints));
static_assert(sizeof(NRKeyPadStatus) == sizeof(KeyPadStatus));
static_assert(sizeof(NRDateTimeRecord) == sizeof(DateTimeRecord));
static_assert(sizeof(NRCalFactorRecord) == sizeof(CalFactorRecord));
// Input records travel the other way, through fromCaller, but also as raw bytes, so Name must
// start at the same offset on both sides.
static_assert(offsetof(NRCalFactorRecord, Name) == offsetof(CalFactorRecord, Name));
static_assert(sizeof(NRMeasurementSettingsRecord) == sizeof(MeasurementSettingsRecord));
static_assert(offsetof(NRMeasurementSettingsRecord, TargetFilter) ==
              offsetof(MeasurementSettingsRecord, TargetFilter));
static_assert(sizeof(NRTargetFilterUpload) == sizeof(TargetFilterUpload));

namespace {

// Stands in for a result in the void exports: the helpers return a value on success as well as on
// failure.
constexpr NoResult kNone{};
// Length of the char[15] a caller passes as a chamber name; the search for the terminator stops
// here.
constexpr std::size_t kChamberNameBytes = 15;
// The longest answer a detector gives to a byte array.
constexpr std::size_t kByteArrayAnswerBytes = 1000;
constexpr std::size_t kKeyPadBytes = 6;

// Array elements that refer to a filter list: the list the element held is released, then
// the new one (the library's own allocation) is stored.
void assignElement(NRDetectorInfo& element, const DetectorInfo& record) {
    // The element's old pointer is read before it is overwritten, so the caller must initialise
    // the array before its first use. Leftover bytes would be taken for a list to release.
    FreeTargetFilterEntries(reinterpret_cast<TargetFilterEntry*>(element.Calibration.Entries));
    element = toCaller<NRDetectorInfo>(record);
}
void assignElement(NRCalibrationInfo& element, const CalibrationInfo& record) {
    // Release comes first here too, because the assignment overwrites the only pointer the element
    // held to its list.
    FreeTargetFilterEntries(reinterpret_cast<TargetFilterEntry*>(element.Entries));
    element = toCaller<NRCalibrationInfo>(record);
}
// Takes the records without a filter list; for the two above, overload resolution prefers the
// exact non-template function. A new record type that owns a list needs its own overload here and
// in releaseRecord, or its old list is overwritten without being released.
template <class C, class E>
void assignElement(C& element, const E& record) {
    element = toCaller<C>(record);
}

// For a fetched record that goes nowhere: its filter list belongs to whoever asked for the record,
// and no caller element takes it over.
void releaseRecord(DetectorInfo& record) {
    FreeTargetFilterEntries(record.Calibration.Entries);
}
void releaseRecord(CalibrationInfo& record) {
    FreeTargetFilterEntries(record.Entries);
}
// Lets ofAll release a record without knowing whether its type has a list.
template <class E>
void releaseRecord(E&) {}

// An OfAll export: one element per connected detector, ascending id; null out writes nothing.
template <class C, class E, class Op>
std::int16_t ofAll(C* out, Op op) {
    // A result of 1 says that the loop ran through, not that each detector answered: what op
    // returns is dropped, and with no detector connected the result is still 1. An exception ends
    // the loop with 0, and the elements filled before it stay filled.
    return inDetectorMode<std::int16_t>(0, [&](CCommunicationHandler& handler) -> std::int16_t {
        std::size_t index = 0;
        // The loop walks a vector of shared pointers, so the detectors stay alive for it even if
        // they are disconnected meanwhile. With ids 30, 10 and 20 connected, out[0] belongs to 10,
        // out[1] to 20 and out[2] to 30. The array needs room for as many elements as there are
        // connected detectors.
        for (const auto& detector : handler.ConnectedDetectors()) {
            // Zeroed anew for each detector, so one that fills nothing in yields zeros and not the
            // values of the one before it.
            E record{};
            op(*detector, record);
            // The detector has been asked by now even if out is null, so a list in the record must
            // be either handed over or released.
            if (out)
                assignElement(out[index], record);
            else
                releaseRecord(record);
            ++index;
        }
        return 1;
    });
}

// A ToAll export: the same operation on every connected detector.
template <class Op>
std::int16_t toAll(Op op) {
    // As in ofAll, the individual results are dropped: 1 means that each connected detector was
    // called, 0 that the mode was another one, there was no handler or a call threw.
    return inDetectorMode<std::int16_t>(0, [&](CCommunicationHandler& handler) -> std::int16_t {
        for (const auto& detector : handler.ConnectedDetectors())
            op(*detector);
        return 1;
    });
}

// A 16-bit result of a connected detector: 0 in another mode and for an id not connected.
template <class Op>
std::int16_t detectorResult(std::uint32_t id, Op op) {
    // The cast brings the different result types of the operations to one 16-bit type. A 0 from op
    // and the 0 for an unknown id look the same to the caller.
    return onDetector<std::int16_t>(
        id, 0, 0, [&](CProtocolHandler& d) { return static_cast<std::int16_t>(op(d)); });
}

// A 16-bit result of the device under test: 0 in another mode and without a device.
template <class Op>
std::int16_t testDeviceResult(Op op) {
    // Takes no id, since this mode has a single device; the helper holds a reference to it for the
    // length of the call.
    return onTestDevice<std::int16_t>(
        0, 0, [&](CProtocolHandler& d) { return static_cast<std::int16_t>(op(d)); });
}

// A 16-bit result of an export of detector and production-test mode.
template <class Op>
std::int16_t dualResult(std::uint32_t id, DualResults<std::int16_t> results, Op op) {
    // The three results stand, in this order, for a wrong mode, an id that is not connected and a
    // missing test device. With {1, 1, 0} an unknown id in detector mode gives 1, while
    // production-test mode without a device gives 0.
    return onDetectorOrTestDevice<std::int16_t>(
        id, results, [&](CProtocolHandler& d) { return static_cast<std::int16_t>(op(d)); });
}
constexpr DualResults<std::int16_t> kZeroResults{0, 0, 0};

// A name may fill all 15 bytes without a terminator. CHAMBER followed by a zero byte gives a view
// of 7 characters, a full array one of 15. The view points into the caller's array, so it must not
// be kept beyond the export call.
std::string_view chamberName(const char (*name)[15]) {
    return {*name, strnlen(*name, kChamberNameBytes)};
}

// Whatever status op returns is dropped, so a detector that stores nothing gives 0, the same as an
// unknown id.
template <class Op>
std::uint32_t detectorValue(std::uint32_t id, Op op) {
    return onDetector<std::uint32_t>(id, 0, 0, [&](CProtocolHandler& d) {
        std::uint32_t value = 0;
        op(d, value);
        return value;
    });
}

// One 64-bit return value carries both numbers, the status in the high half and the percentage in
// the low one. Status 3 at 50 percent becomes 0x300000032; a shift by 32 and a 32-bit mask
// separate them again.
std::uint64_t packFirmwareStatus(const FirmwareUpgradeStatus& status) {
    return (std::uint64_t{status.FirmwareStatus} << 32) | status.FirmwarePercent;
}

// The list exports: with an array, up to *count entries are copied; without, *count gets the
// list's length. The caller's elements past the copied ones, and all of them when the detector
// mode selects no list, keep what they held.
template <class Op>
void copyTargetFilters(uint32_t id, NRTargetFilterEntry* out, uint8_t* count, Op op) {
    // Neither form of the call works without count, which is the capacity on the way in and the
    // length on the way out.
    if (!count)
        return;
    detectorResult(id, [&](CProtocolHandler& d) {
        // A caller can use this form first, allocate that many entries and call again with *count
        // set to the room it has.
        if (!out)
            return op(d, nullptr, *count);
        // Sized from *count before op runs. op gets *count by reference and may change it, but
        // both copies go by entries.size() and so stay within the room the caller stated: with
        // *count at 5, five entries are copied in and at most five back.
        std::vector<TargetFilterEntry> entries(*count);
        // Preloading the caller's entries lets the block copy below write back unchanged those
        // that op did not touch.
        std::memcpy(entries.data(), out, entries.size() * sizeof(TargetFilterEntry));
        const auto result = op(d, entries.data(), *count);
        if (result != 0)
            std::memcpy(out, entries.data(), entries.size() * sizeof(TargetFilterEntry));
        return result;
    });
}

// Runs f with the handler of firmware-upgrade mode; mismatch in any other mode.
template <class R, class F>
R inUpgradeMode(R mismatch, F&& f) {
    return inMode(FirmwareUpgradeMode, GetDeviceUpgrade, mismatch, std::forward<F>(f));
}
}  // namespace

extern "C" {

// --- registration and shutdown ---

void NRRegisterApplication(uint8_t mode) {
    // Not tied to a mode, because this call is what brings the mode in. guarded alone keeps an
    // exception from crossing the C interface.
    guarded(kNone, [&] {
        RegisterApplication(mode);
        return kNone;
    });
}

void NRCloseApplication(void) {
    // Closing has to work whatever mode is registered, so there is no mode check here either.
    guarded(kNone, [] {
        CloseApplication();
        return kNone;
    });
}

int32_t NRBeep(uint32_t frequency, uint32_t durationMs) {
    // Also independent of the mode. The 1 only says that beep came back without an exception.
    return guarded<int32_t>(0, [&] {
        platform::beep(frequency, durationMs);
        return 1;
    });
}

// --- scan, connect and handler state ---

void NRScanForDetectors(void) {
    // Gives no sign of success. A caller follows the scan through NRGetScanCompleteStatus and then
    // reads what it found with NRGetNumberOfDetectors and NRGetDetectorInfoOfType.
    inDetectorMode(kNone, [](CCommunicationHandler& h) {
        h.StartScan();
        return kNone;
    });
}

int32_t NRGetScanCompleteStatus(void) {
    return inDetectorMode<int32_t>(
        0, [](CCommunicationHandler& h) { return h.GetScanCompleteStatus(); });
}

void NRStopScanningAndReset(void) {
    inDetectorMode(kNone, [](CCommunicationHandler& h) {
        h.StopScanAndReset();
        return kNone;
    });
}

uint8_t NRGetNumberOfDetectors(uint32_t kind) {
    // This count tells how large the array for NRGetDetectorInfoOfType has to be, asked with the
    // same kind. Detectors found or removed between the two calls can change it.
    return inDetectorMode<uint8_t>(
        0, [&](CCommunicationHandler& h) { return h.CountFoundDetectors(kind); });
}

int16_t NRGetDetectorInfoOfType(uint32_t kind, NRDetectorInfo* out) {
    return inDetectorMode<int16_t>(0, [&](CCommunicationHandler& h) {
        return static_cast<int16_t>(
            h.CopyFoundDetectorInfos(kind, [&](std::size_t index, const DetectorInfo& found) {
                // The check sits inside the callback, so a null out still gets the normal result
                // for the kind, while no filter list is copied for nothing.
                if (!out)
                    return;
                DetectorInfo copy = found;
                // The found record keeps its own filter list and the caller's element gets a
                // separate one. assignElement releases the element's list the next time the array
                // is filled; with a shared list, that would take the found record's entries away
                // as well.
                copy.Calibration.Entries =
                    CopyTargetFilterEntries(found.Calibration.Entries, found.Calibration.Count);
                assignElement(out[index], copy);
            }));
    });
}

int16_t NRConnectToDetectors(uint32_t* ids, const uint8_t* kinds, uint8_t count) {
    return inDetectorMode<int16_t>(0, [&](CCommunicationHandler& h) {
        return static_cast<int16_t>(h.ConnectToDetectors(ids, kinds, count));
    });
}

int16_t NRDeviceChanged(uint32_t id) {
    // The fallback here is 1 and not 0, so a call in another mode, without a handler or ending in
    // an exception returns 1.
    return inDetectorMode<int16_t>(
        1, [&](CCommunicationHandler& h) { return static_cast<int16_t>(h.ForgetDetector(id)); });
}

void NRPauseUpdateThread(void) {
    // Holds back the periodic battery query until NRResumeUpdateThread is called, so a caller
    // should pair the two on its error paths as well.
    inDetectorMode(kNone, [](CCommunicationHandler& h) {
        h.PauseUpdates();
        return kNone;
    });
}

void NRResumeUpdateThread(void) {
    inDetectorMode(kNone, [](CCommunicationHandler& h) {
        h.ResumeUpdates();
        return kNone;
    });
}

int16_t NRGetUSBStatus(void) {
    return inDetectorMode<int16_t>(
        0, [](CCommunicationHandler& h) { return static_cast<int16_t>(h.UsbDetectorSeen()); });
}

int16_t NRGetZigBeeStatus(void) {
    return inDetectorMode<int16_t>(0, [](CCommunicationHandler& h) {
        return static_cast<int16_t>(h.RadioDetectorSeenFlag());
    });
}

// --- identity and state ---

NRDetectorInfo NRGetDetectorInfo(uint32_t id) {
    // The filter list in Calibration.Entries leaves with the returned record. Nothing here
    // releases it, so from now on it is the caller's.
    return detectorRecord<NRDetectorInfo, DetectorInfo>(
        id, [](CProtocolHandler& d, DetectorInfo& r) { d.GetDetectorInfo(r, 0); });
}
int16_t NRGetDetectorInfoOfAll(NRDetectorInfo* out) {
    return ofAll<NRDetectorInfo, DetectorInfo>(
        out, [](CProtocolHandler& d, DetectorInfo& r) { d.GetDetectorInfo(r, 0); });
}

NRSelfTestStatus NRGetDetectorPOSTStatus(uint32_t id, uint16_t refresh) {
    return detectorRecord<NRSelfTestStatus, SelfTestStatus>(
        id, [&](CProtocolHandler& d, SelfTestStatus& r) { d.GetDetectorPOSTStatus(r, refresh); });
}
int16_t NRGetDetectorPOSTStatusOfAll(NRSelfTestStatus* out) {
    // The detectors are asked with refresh 0, as in the other OfAll exports. A caller that wants
    // another value has to use the single-detector export for each id.
    return ofAll<NRSelfTestStatus, SelfTestStatus>(
        out, [](CProtocolHandler& d, SelfTestStatus& r) { d.GetDetectorPOSTStatus(r, 0); });
}

NRDetectorStatus NRGetDetectorStatus(uint32_t id) {
    return detectorRecord<NRDetectorStatus, DetectorStatus>(
        id, [](CProtocolHandler& d, DetectorStatus& r) { d.GetDetectorStatus(r, 0); });
}
int16_t NRGetDetectorStatusOfAll(NRDetectorStatus* out) {
    return ofAll<NRDetectorStatus, DetectorStatus>(
        out, [](CProtocolHandler& d, DetectorStatus& r) { d.GetDetectorStatus(r, 0); });
}

NRMeasuredData NRGetMeasuredData(uint32_t id, uint16_t refresh) {
    return detectorRecord<NRMeasuredData, MeasuredData>(
        id, [&](CProtocolHandler& d, MeasuredData& r) { d.GetMeasuredData(r, refresh); });
}
int16_t NRGetMeasuredDataOfAll(NRMeasuredData* out) {
    return ofAll<NRMeasuredData, MeasuredData>(
        out, [](CProtocolHandler& d, MeasuredData& r) { d.GetMeasuredData(r, 0); });
}

NRMeasurementStatus NRGetMeasurementStatus(uint32_t id, uint16_t refresh) {
    return detectorRecord<NRMeasurementStatus, MeasurementStatus>(
        id, [&](CProtocolHandler& d, MeasurementStatus& r) { d.GetMeasurementStatus(r, refresh); });
}
int16_t NRGetMeasurementStatusOfAll(NRMeasurementStatus* out) {
    return ofAll<NRMeasurementStatus, MeasurementStatus>(
        out, [](CProtocolHandler& d, MeasurementStatus& r) { d.GetMeasurementStatus(r, 0); });
}

NRBatteryStatus NRGetBatteryStatus(uint32_t id, uint16_t refresh) {
    return detectorRecord<NRBatteryStatus, BatteryStatus>(
        id, [&](CProtocolHandler& d, BatteryStatus& r) { d.GetBatteryStatus(r, refresh); });
}
int16_t NRGetBatteryStatusOfAll(NRBatteryStatus* out) {
    return ofAll<NRBatteryStatus, BatteryStatus>(
        out, [](CProtocolHandler& d, BatteryStatus& r) { d.GetBatteryStatus(r, 0); });
}

uint32_t NRGetCalibrationDate(uint32_t id, uint16_t refresh) {
    return detectorValue(
        id, [&](CProtocolHandler& d, uint32_t& v) { d.GetCalibrationDate(v, refresh); });
}
int16_t NRGetCalibrationDateOfAll(uint32_t* out) {
    // Plain numbers run through the same template: caller type and engine type are both uint32_t,
    // so the generic assignElement copies four bytes.
    return ofAll<uint32_t, uint32_t>(
        out, [](CProtocolHandler& d, uint32_t& v) { d.GetCalibrationDate(v, 0); });
}

NRCalibrationInfo NRGetCalibrationInfo(uint32_t id, uint16_t refresh) {
    return detectorRecord<NRCalibrationInfo, CalibrationInfo>(
        id, [&](CProtocolHandler& d, CalibrationInfo& r) { d.GetCalibrationInfo(r, refresh); });
}
int16_t NRGetCalibrationInfoOfAll(NRCalibrationInfo* out) {
    // The elements own filter lists. Calling again with the same array releases the lists of the
    // first call before the new ones are stored, so the caller must not keep pointers into them.
    return ofAll<NRCalibrationInfo, CalibrationInfo>(
        out, [](CProtocolHandler& d, CalibrationInfo& r) { d.GetCalibrationInfo(r, 0); });
}

uint32_t NRGetFirmwareVersion(uint32_t id, uint16_t refresh) {
    return detectorValue(
        id, [&](CProtocolHandler& d, uint32_t& v) { d.GetFirmwareVersion(v, refresh); });
}
int16_t NRGetFirmwareVersionOfAll(uint32_t* out) {
    return ofAll<uint32_t, uint32_t>(
        out, [](CProtocolHandler& d, uint32_t& v) { d.GetFirmwareVersion(v, 0); });
}

NRHardwareVersion NRGetHardwareVersion(uint32_t id, uint16_t refresh) {
    // The detector fills the engine's record, and toCaller then cuts it down to the caller's three
    // bytes.
    return detectorRecord<NRHardwareVersion, HardwareVersion>(
        id, [&](CProtocolHandler& d, HardwareVersion& r) { d.GetHardwareVersion(r, refresh); });
}
int16_t NRGetHardwareVersionOfAll(NRHardwareVersion* out) {
    // The cut to three bytes happens per element, so the caller's array advances by its own
    // element size: out[2] starts at byte 6.
    return ofAll<NRHardwareVersion, HardwareVersion>(
        out, [](CProtocolHandler& d, HardwareVersion& r) { d.GetHardwareVersion(r, 0); });
}

uint32_t NRGetDetectorType(uint32_t id, uint16_t refresh) {
    return detectorValue(id,
                         [&](CProtocolHandler& d, uint32_t& v) { d.GetDetectorType(v, refresh); });
}
int16_t NRGetDetectorTypeOfAll(uint32_t* out) {
    return ofAll<uint32_t, uint32_t>(
        out, [](CProtocolHandler& d, uint32_t& v) { d.GetDetectorType(v, 0); });
}

uint32_t NRGetDeviceType(uint32_t id, uint16_t refresh) {
    return detectorValue(id,
                         [&](CProtocolHandler& d, uint32_t& v) { d.GetDeviceType(v, refresh); });
}
int16_t NRGetDeviceTypeOfAll(uint32_t* out) {
    return ofAll<uint32_t, uint32_t>(
        out, [](CProtocolHandler& d, uint32_t& v) { d.GetDeviceType(v, 0); });
}

int16_t NRGetCalibrationData(uint32_t id, NRCalibrationData* out, uint16_t refresh) {
    return detectorResult(id, [&](CProtocolHandler& d) {
        // Only the engine type is named; the caller's type is deduced from out. With a connected
        // detector out is overwritten even if the query reports failure, with zeros where nothing
        // was filled in, while for an unknown id it keeps its content. A null out still runs the
        // query and returns its result.
        return intoCaller<CalibrationData>(
            out, [&](CalibrationData& r) { return d.GetCalibrationData(r, refresh); });
    });
}

int16_t NRGetChannelData(uint32_t id, NRChannelData* out, uint16_t refresh) {
    return detectorResult(id, [&](CProtocolHandler& d) {
        return intoCaller<ChannelData>(
            out, [&](ChannelData& r) { return d.GetChannelData(r, refresh); });
    });
}

int16_t NRGetOffsetData(uint32_t id, NROffsetData* out, uint16_t refresh) {
    return detectorResult(id, [&](CProtocolHandler& d) {
        return intoCaller<OffsetData>(out,
                                      [&](OffsetData& r) { return d.GetOffsetData(r, refresh); });
    });
}

// --- settings ---

int16_t NRSetDetectorMode(uint32_t id, uint32_t mode) {
    return detectorResult(id, [&](CProtocolHandler& d) { return d.SetDetectorMode(mode); });
}
int16_t NRSetDetectorModeToAll(uint32_t mode) {
    return toAll([&](CProtocolHandler& d) { d.SetDetectorMode(mode); });
}

int16_t NRSetSetup(uint32_t id, uint32_t setup) {
    return detectorResult(id, [&](CProtocolHandler& d) { return d.SetSetup(setup); });
}
int16_t NRSetSetupToAll(uint32_t setup) {
    return toAll([&](CProtocolHandler& d) { d.SetSetup(setup); });
}

int16_t NRSetMeasurementSettings(uint32_t id, const NRMeasurementSettingsRecord* settings) {
    // Null is refused before the mode or the id is looked at. The settings are copied once, so the
    // detector works on a local record and not on the caller's memory.
    const auto record = fromCaller<MeasurementSettingsRecord>(settings);
    if (!record)
        return 0;
    // Connected is success, whatever the detector made of the settings.
    return detectorResult(id, [&](CProtocolHandler& d) {
        d.SetMeasurementSettings(*record);
        return 1;
    });
}
int16_t NRSetMeasurementSettingsToAll(const NRMeasurementSettingsRecord* settings) {
    const auto record = fromCaller<MeasurementSettingsRecord>(settings);
    if (!record)
        return 0;
    // The one local copy serves the whole loop, so the detectors receive identical settings even
    // if the caller's record changes meanwhile.
    return toAll([&](CProtocolHandler& d) { d.SetMeasurementSettings(*record); });
}

void NREnableMeasurement(uint32_t id) {
    // The 0 only satisfies dualResult. The export is void, so the caller gets no sign of whether a
    // device was reached.
    dualResult(id, kZeroResults, [](CProtocolHandler& d) {
        d.EnableMeasurement();
        return 0;
    });
}
void NREnableMeasurementToAll(void) {
    // Unlike the single form, this one works in detector mode only; in production-test mode it
    // does nothing.
    toAll([](CProtocolHandler& d) { d.EnableMeasurement(); });
}

void NRDisableMeasurement(uint32_t id) {
    dualResult(id, kZeroResults, [](CProtocolHandler& d) {
        d.DisableMeasurement();
        return 0;
    });
}
void NRDisableMeasurementToAll(void) {
    toAll([](CProtocolHandler& d) { d.DisableMeasurement(); });
}

int16_t NRSetPowerMode(uint32_t id, uint32_t mode) {
    return detectorResult(id, [&](CProtocolHandler& d) { return d.SetPowerMode(mode); });
}
int16_t NRSetPowerModeToAll(uint32_t mode) {
    return toAll([&](CProtocolHandler& d) { d.SetPowerMode(mode); });
}

int16_t NRSetConnectionStatus(uint32_t id, uint32_t status) {
    return detectorResult(id,
                          [&](CProtocolHandler& d) { return d.SetConnectionStatus(status, 0); });
}
int16_t NRSetConnectionStatusToAll(uint32_t status) {
    return toAll([&](CProtocolHandler& d) { d.SetConnectionStatus(status, 0); });
}

int16_t NRSetCalibrationTable(uint32_t id, const uint8_t* table) {
    return detectorResult(id, [](CProtocolHandler& d) { return d.SetCalibrationTable(); });
}

int16_t NRSetSerialNumber(uint32_t id, uint32_t serial) {
    // Production-test mode has one device and no table of ids, so id is ignored and nothing has to
    // be entered again afterwards.
    if (CurrentApplicationMode() == ProductionTestMode)
        return testDeviceResult([&](CProtocolHandler& d) { return d.SetSerialNumber(serial); });
    // Written out instead of using detectorResult, because the handler itself is needed after the
    // detector has answered.
    return inDetectorMode<int16_t>(0, [&](CCommunicationHandler& h) -> int16_t {
        auto detector = h.FindConnectedDetector(id);
        if (!detector)
            return 0;
        // Connected detectors are looked up by a number that follows the serial. If detector 100
        // accepts 250, it is entered under 250 and later calls use that id; after a result other
        // than 1 the table stays as it is.
        const std::uint16_t result = detector->SetSerialNumber(serial);
        // The detector answers under its new number from now on.
        if (result == 1)
            h.RekeyDetector(id, serial);
        return static_cast<int16_t>(result);
    });
}

int16_t NRSetHardwareVersion(uint32_t id, const NRHardwareVersion* version) {
    // Takes three bytes from the caller and leaves whatever else the engine's record holds at
    // zero.
    const auto record = fromCaller<HardwareVersion>(version);
    if (!record)
        return 0;
    // This export serves three modes: here the version goes to the USB device selected for the
    // upgrade, while dualResult below covers the other two. The id matters in detector mode only.
    if (CurrentApplicationMode() == FirmwareUpgradeMode)
        return guarded<int16_t>(0, [&]() -> int16_t {
            auto upgrade = GetDeviceUpgrade();
            return upgrade ? static_cast<int16_t>(upgrade->SetHardwareVersion(*record)) : 0;
        });
    return dualResult(id, kZeroResults,
                      [&](CProtocolHandler& d) { return d.SetHardwareVersion(*record); });
}

int16_t NRSetDetectorGainForChannel(uint32_t id, uint8_t channel, uint32_t gain) {
    return detectorResult(id, [&](CProtocolHandler& d) {
        // gain comes in as 32 bits, but only its low byte reaches the detector: 300 (0x12C)
        // arrives as 44 (0x2C). Callers have to stay within 0 to 255, here and in the three
        // related exports.
        return d.SetDetectorGainForChannel(channel, static_cast<std::uint8_t>(gain));
    });
}
int16_t NRSetDetectorGainForChannelOfAll(uint8_t channel, uint32_t gain) {
    return toAll([&](CProtocolHandler& d) {
        d.SetDetectorGainForChannel(channel, static_cast<std::uint8_t>(gain));
    });
}

int16_t NRSetDetectorGainForAllChannel(uint32_t id, uint32_t gain) {
    return detectorResult(id, [&](CProtocolHandler& d) {
        return d.SetDetectorGainForAllChannel(static_cast<std::uint8_t>(gain));
    });
}
int16_t NRSetDetectorGainForAllChannelOfAll(uint32_t gain) {
    return toAll([&](CProtocolHandler& d) {
        d.SetDetectorGainForAllChannel(static_cast<std::uint8_t>(gain));
    });
}

// --- waveforms ---

int16_t NRSetWaveformParameters(uint32_t id, const uint32_t (*parameters)[3], uint8_t option) {
    // Points to an array of exactly three values. Null has to be refused here, since the lambda
    // dereferences the pointer without a further check.
    if (!parameters)
        return 0;
    return detectorResult(id, [&](CProtocolHandler& d) {
        return d.SetWaveformParameters((*parameters)[0], (*parameters)[1], (*parameters)[2],
                                       option);
    });
}

int16_t NRGetWaveformAvailabilityStatus(uint32_t id) {
    return detectorResult(id, [](CProtocolHandler& d) {
        std::uint16_t available = 0;
        // The value read is the export's result. The status of the query itself is dropped, so a
        // query that stores nothing gives 0.
        d.GetWaveformAvailabilityStatus(available);
        return available;
    });
}

uint32_t NRGetNumberOfDataPoints(uint32_t id, uint8_t selector) {
    return detectorValue(
        id, [&](CProtocolHandler& d, uint32_t& v) { d.GetNumberOfDataPoints(v, selector, 1); });
}

int16_t NRStartWFDownload(uint32_t id, uint8_t value) {
    // An unknown id in detector mode returns 1, but a missing device in production-test mode
    // returns 0, so a caller has to read the number together with the mode.
    return dualResult(id, {1, 1, 0}, [&](CProtocolHandler& d) { return d.StartWFDownload(value); });
}

// --- mAs meter ---

int16_t NRSetmAsZero(uint32_t id) {
    // Only an id that is not connected gives 1 here; a wrong mode and a missing test device both
    // give 0.
    return dualResult(id, {0, 1, 0}, [](CProtocolHandler& d) { return d.SetmAsZero(); });
}

int16_t NREnableMASMeasurement(uint32_t id, uint16_t enable) {
    return dualResult(id, {1, 1, 0},
                      [&](CProtocolHandler& d) { return d.EnableMASMeasurement(enable); });
}

uint8_t NRGetmAsWaveFormDataPoints(uint32_t id, uint32_t first, uint8_t step, uint8_t count,
                                   NRMasWaveformPoints* out) {
    return onDetectorOrTestDevice<uint8_t>(id, {0, 0, 0}, [&](CProtocolHandler& d) {
        return intoCaller<MasWaveformPoints>(out, [&](MasWaveformPoints& r) {
            // first is cut to 16 bits: 70000 would arrive as 4464 (70000 - 65536), so the starting
            // point has to stay at or below 65535.
            return d.GetmAsWaveFormDataPoints(static_cast<std::uint16_t>(first), step, count, r);
        });
    });
}

int32_t NRGetmAsWaveformAvailabilityStatusWithTimeOut(uint32_t id, uint32_t timeoutMs) {
    // Goes to onDetector directly, since detectorResult would narrow the result to 16 bits. The
    // production-test device is not served here.
    return onDetector<int32_t>(id, 0, 0, [&](CProtocolHandler& d) {
        return static_cast<int32_t>(d.GetmAsWaveformAvailabilityStatusWithTimeOut(timeoutMs));
    });
}

int16_t NRGetmAsWaveformAvailabilityStatus(uint32_t id) {
    return detectorResult(id,
                          [](CProtocolHandler& d) { return d.GetmAsWaveformAvailabilityStatus(); });
}

int32_t NRGetmAsNumberOfDataPoints(uint32_t id, uint32_t* out) {
    // Result and count are separate: the count goes to *out, and the return value tells how the
    // query went. out may be null if only that result is wanted.
    return onDetectorOrTestDevice<int32_t>(id, {0, 0, 0}, [&](CProtocolHandler& d) {
        return static_cast<int32_t>(
            intoCaller<uint32_t>(out, [&](uint32_t& v) { return d.GetmAsNumberOfDataPoints(v); }));
    });
}

int16_t NRSetmAsWaveformParameters(uint32_t id, const uint32_t (*parameters)[3]) {
    if (!parameters)
        return 0;
    return detectorResult(id, [&](CProtocolHandler& d) {
        // The values enter the record in array order. Unlike NRSetWaveformParameters, this call
        // has no option to pass.
        return d.SetmAsWaveformParameters(
            WaveformParameters{(*parameters)[0], (*parameters)[1], (*parameters)[2]});
    });
}

NRMasDiagData NRGetmAsDiagData(uint32_t id, uint16_t refresh) {
    return detectorRecord<NRMasDiagData, MasDiagData>(
        id, [&](CProtocolHandler& d, MasDiagData& r) { d.GetmAsDiagData(r, refresh); });
}

int16_t NRSetmAsCalibrationSettings(uint32_t id, uint32_t selector, NRMasCalSettings* out) {
    return dualResult(id, kZeroResults, [&](CProtocolHandler& d) {
        // Despite its name this export also hands a record back. r starts zeroed, so what out
        // holds on entry does not reach the detector; selector is the only input, and whatever the
        // detector fills in is copied to out.
        return intoCaller<MasCalSettings>(
            out, [&](MasCalSettings& r) { return d.SetmAsCalibrationSettings(selector, r); });
    });
}

int16_t NRGetmAsCalConstant(uint32_t id, uint32_t selector, NRMasCalConstants* out) {
    return dualResult(id, kZeroResults, [&](CProtocolHandler& d) {
        return intoCaller<MasCalConstants>(
            out, [&](MasCalConstants& r) { return d.GetmAsCalConstant(selector, r); });
    });
}

int16_t NRSetmAsCalConstant(uint32_t id, const NRMasCalConstants* constants) {
    const auto record = fromCaller<MasCalConstants>(constants);
    if (!record)
        return 0;
    return dualResult(id, kZeroResults,
                      [&](CProtocolHandler& d) { return d.SetmAsCalConstant(*record); });
}

int16_t NRGetmAsCalDate(uint32_t id, uint32_t* out) {
    return dualResult(id, kZeroResults, [&](CProtocolHandler& d) {
        return intoCaller<uint32_t>(out, [&](uint32_t& v) { return d.GetmAsCalDate(v); });
    });
}

int16_t NRSetmAsCalDate(uint32_t id, const uint32_t* date) {
    // A single number needs no layout copy through fromCaller, only this check before it is
    // dereferenced below.
    if (!date)
        return 0;
    return dualResult(id, kZeroResults,
                      [&](CProtocolHandler& d) { return d.SetmAsCalDate(*date); });
}

NRMasMeasuredData NRGetmAsMeasuredData(uint32_t id, uint16_t refresh) {
    // Detector mode only; production-test mode reads the same record through
    // NRGetPmAsMeasuredData.
    return detectorRecord<NRMasMeasuredData, MasMeasuredData>(
        id, [&](CProtocolHandler& d, MasMeasuredData& r) { d.GetmAsMeasuredData(r, refresh); });
}

int16_t NRGetmAsInput(uint32_t id, uint32_t* out) {
    // The third result is 1: production-test mode without a device returns 1 and leaves *out as it
    // was. A caller can preset *out to notice that case.
    return dualResult(id, {0, 0, 1}, [&](CProtocolHandler& d) {
        return intoCaller<uint32_t>(out, [&](uint32_t& v) { return d.GetmAsInput(v); });
    });
}

int16_t NRSetmAsInput(uint32_t id, uint32_t value) {
    return dualResult(id, {0, 0, 1}, [&](CProtocolHandler& d) { return d.SetmAsInput(value); });
}

// --- dosimeter and ion chambers ---

NRDosimeterMeasuredData NRGetDosimeterMeasuredData(uint32_t id, uint16_t refresh) {
    return detectorRecord<NRDosimeterMeasuredData, DosimeterMeasuredData>(
        id, [&](CProtocolHandler& d, DosimeterMeasuredData& r) {
            d.GetDosimeterMeasuredData(r, refresh);
        });
}

int16_t NRGetDosimeterMode(uint32_t id, NRDosimeterMode* out) {
    return detectorResult(id, [&](CProtocolHandler& d) {
        return intoCaller<DosimeterMode>(out,
                                         [&](DosimeterMode& r) { return d.GetDosimeterMode(r); });
    });
}

int16_t NRSetDosimeterMode(uint32_t id, const NRDosimeterMode* mode) {
    const auto record = fromCaller<DosimeterMode>(mode);
    // Null returns 0 without a lookup, the same number an unknown id gives. The Set exports of
    // this group that take a record share this pattern.
    return record ? detectorResult(id,
                                   [&](CProtocolHandler& d) { return d.SetDosimeterMode(*record); })
                  : 0;
}

int16_t NRGetDosimeterUnit(uint32_t id, NRDosimeterUnit* out) {
    return detectorResult(id, [&](CProtocolHandler& d) {
        return intoCaller<DosimeterUnit>(out,
                                         [&](DosimeterUnit& r) { return d.GetDosimeterUnit(r); });
    });
}

int16_t NRSetDosimeterUnit(uint32_t id, const NRDosimeterUnit* unit) {
    const auto record = fromCaller<DosimeterUnit>(unit);
    return record ? detectorResult(id,
                                   [&](CProtocolHandler& d) { return d.SetDosimeterUnit(*record); })
                  : 0;
}

int16_t NRGetADCF(uint32_t id, NRAdcfRecord* out) {
    return detectorResult(id, [&](CProtocolHandler& d) {
        return intoCaller<AdcfRecord>(out, [&](AdcfRecord& r) { return d.GetADCF(r); });
    });
}

int16_t NRSetADCF(uint32_t id, const NRAdcfRecord* adcf) {
    const auto record = fromCaller<AdcfRecord>(adcf);
    return record ? detectorResult(id, [&](CProtocolHandler& d) { return d.SetADCF(*record); }) : 0;
}

int16_t NRGetTempPressureOffset(uint32_t id, NRTempPressureOffsets* out) {
    return detectorResult(id, [&](CProtocolHandler& d) {
        return intoCaller<TempPressureOffsets>(
            out, [&](TempPressureOffsets& r) { return d.GetTempPressureOffset(r); });
    });
}

int16_t NRSetTempPressureOffset(uint32_t id, const NRTempPressureOffsets* offsets) {
    const auto record = fromCaller<TempPressureOffsets>(offsets);
    return record ? detectorResult(
                        id, [&](CProtocolHandler& d) { return d.SetTempPressureOffset(*record); })
                  : 0;
}

int16_t NRResetExposure(uint32_t id) {
    return detectorResult(id, [](CProtocolHandler& d) { return d.ResetExposure(); });
}

int16_t NRUnlockDetector(uint32_t id, uint16_t flag) {
    return detectorResult(id, [&](CProtocolHandler& d) { return d.UnlockDetector(flag); });
}

uint8_t NRGetNoOfIonChambers(uint32_t id) {
    // 0 stands for a detector without chambers as well as for an id that is not connected.
    return onDetector<uint8_t>(id, 0, 0,
                               [](CProtocolHandler& d) { return d.GetNoOfIonChambers(); });
}

int16_t NRGetChamberFileInfo(uint32_t id) {
    return detectorResult(id, [](CProtocolHandler& d) { return d.GetChamberFileInfo(); });
}

int16_t NRAddNewIonChamber(uint32_t id, const char (*name)[15]) {
    if (!name)
        return 0;
    return detectorResult(
        id, [&](CProtocolHandler& d) { return d.AddNewIonChamber(chamberName(name)); });
}

int16_t NREditIonChamber(uint32_t id, uint16_t chamber, const char (*name)[15]) {
    if (!name)
        return 0;
    return detectorResult(
        id, [&](CProtocolHandler& d) { return d.EditIonChamber(chamber, chamberName(name)); });
}

int16_t NRDeleteIonChamber(uint32_t id, uint16_t chamber) {
    return detectorResult(id, [&](CProtocolHandler& d) { return d.DeleteIonChamber(chamber); });
}

int16_t NRDeleteAllIonChambers(uint32_t id) {
    return detectorResult(id, [](CProtocolHandler& d) { return d.DeleteAllIonChambers(); });
}

int16_t NRSetIonChamberCalFactor(uint32_t id, uint16_t chamber, uint16_t calFactor) {
    return detectorResult(
        id, [&](CProtocolHandler& d) { return d.SetIonChamberCalFactor(chamber, calFactor); });
}

int16_t NRGetIonChamberCalFactor(uint32_t id, NRIonChamberCalFactor* out) {
    return detectorResult(id, [&](CProtocolHandler& d) {
        return intoCaller<IonChamberCalFactor>(
            out, [&](IonChamberCalFactor& r) { return d.GetIonChamberCalFactor(r); });
    });
}

int16_t NRAddNewCalFactor(uint32_t id, uint16_t chamber, const NRCalFactorRecord* factor) {
    // record lives until the export returns and the lambda runs within that time, so capturing it
    // by reference is enough.
    const auto record = fromCaller<CalFactorRecord>(factor);
    return record
               ? detectorResult(
                     id, [&](CProtocolHandler& d) { return d.AddNewCalFactor(chamber, *record); })
               : 0;
}

int16_t NREditCalfactor(uint32_t id, uint16_t chamber, const NRCalFactorRecord* factor) {
    const auto record = fromCaller<CalFactorRecord>(factor);
    return record ? detectorResult(
                        id, [&](CProtocolHandler& d) { return d.EditCalfactor(chamber, *record); })
                  : 0;
}

int16_t NRDeleteCalfactor(uint32_t id, uint16_t chamber, uint8_t count, const uint16_t* indices) {
    // An empty list is refused like a null one, so 0 can also mean that nothing was asked for.
    // Otherwise the span covers the caller's indices without copying them, and the array must stay
    // unchanged during the call.
    if (count == 0 || !indices)
        return 0;
    return detectorResult(id, [&](CProtocolHandler& d) {
        return d.DeleteCalfactor(chamber, std::span<const std::uint16_t>(indices, count));
    });
}

// --- target filters, radio quality and raw bytes ---

uint8_t NRGetNumberOfValidTargetFilters(uint32_t id, uint16_t refresh) {
    return onDetector<uint8_t>(id, 0, 0, [&](CProtocolHandler& d) {
        // The counting method takes no refresh argument, so a refresh is made by asking for the
        // calibration info first. Only the effect on the detector object is wanted, not the
        // record.
        if (refresh) {
            CalibrationInfo discarded{};
            d.GetCalibrationInfo(discarded, refresh);
            // The record is thrown away, but its filter list was handed to this call and would
            // stay allocated without this release.
            releaseRecord(discarded);
        }
        return d.GetNumberOfValidTargetFilters();
    });
}

uint8_t NRGetNumberOfInvalidTargetFilters(uint32_t id) {
    return onDetector<uint8_t>(
        id, 0, 0, [](CProtocolHandler& d) { return d.GetNumberOfInvalidTargetFilters(); });
}

void NRGetValidTargetFilters(uint32_t id, NRTargetFilterEntry* out, uint8_t* count) {
    // e is null when the caller only asks for the length. n refers to the caller's own count, so
    // whatever the detector writes there reaches the caller directly.
    copyTargetFilters(id, out, count, [](CProtocolHandler& d, TargetFilterEntry* e, uint8_t& n) {
        return d.GetValidTargetFilters(e, n);
    });
}

void NRGetAllInvalidTargetFilters(uint32_t id, NRTargetFilterEntry* out, uint8_t* count) {
    copyTargetFilters(id, out, count, [](CProtocolHandler& d, TargetFilterEntry* e, uint8_t& n) {
        return d.GetAllInvalidTargetFilters(e, n);
    });
}

// Writes the entry only when the detector mode has one.
void NRGetDefaultTargetFilter(uint32_t id, NRTargetFilterEntry* out) {
    if (!out)
        return;
    // Used for its lookup only; the result is dropped because the export is void. A caller that
    // has to know whether an entry was written can preset *out and compare.
    detectorResult(id, [&](CProtocolHandler& d) {
        TargetFilterEntry entry{};
        const auto result = d.GetDefaultTargetFilter(entry);
        if (result != 0)
            *out = toCaller<NRTargetFilterEntry>(entry);
        return result;
    });
}

int16_t NRUploadTargetFilter(uint32_t id, const NRTargetFilterUpload* upload) {
    const auto record = fromCaller<TargetFilterUpload>(upload);
    return record ? detectorResult(
                        id, [&](CProtocolHandler& d) { return d.UploadTargetFilter(*record, 1); })
                  : 0;
}

int16_t NRGetUploadStatus(uint32_t id) {
    return detectorResult(id, [](CProtocolHandler& d) { return d.GetUploadStatus(); });
}

int16_t NRSendByteArray(uint32_t id, const uint8_t* data, uint16_t length) {
    // Null is accepted with length 0 and becomes an empty span. With a length above 0 the span
    // would claim bytes that do not exist.
    if (!data && length > 0)
        return 0;
    return detectorResult(id, [&](CProtocolHandler& d) {
        return d.SendByteArray(std::span<const std::uint8_t>(data, length));
    });
}

int16_t NRSendReceiveByteArray(uint32_t id, const uint8_t* data, uint16_t length, uint8_t* reply,
                               uint16_t* replyLength) {
    if (!data && length > 0)
        return 0;
    return detectorResult(id, [&](CProtocolHandler& d) {
        // The answer is collected in a zeroed local buffer, so the caller's memory is not written
        // before the exchange has ended.
        std::vector<std::uint8_t> answer(kByteArrayAnswerBytes);
        std::uint16_t answered = 0;
        const auto result =
            d.SendReceiveByteArray(std::span<const std::uint8_t>(data, length), answer, answered);
        // Bounded by the smaller of the two sizes: 20 answered bytes copy 20, and the copy stops
        // at 1000. The export takes no size for reply, so the caller has to provide room for
        // kByteArrayAnswerBytes.
        if (reply)
            std::memcpy(reply, answer.data(), std::min<std::size_t>(answered, answer.size()));
        // Set from answered whatever the result of the exchange was, and also when reply is null.
        if (replyLength)
            *replyLength = answered;
        return result;
    });
}

uint8_t NRGetZigBeeRSSI(uint32_t id, uint32_t kind) {
    // id and kind go to the handler itself, so no connected detector is looked up here.
    return inDetectorMode<uint8_t>(
        0, [&](CCommunicationHandler& h) { return h.ReadRadioRssi(id, kind); });
}

// --- firmware-upgrade mode ---

uint32_t NRGetTypeOfDevice(void) {
    return guarded<uint32_t>(0, []() -> uint32_t {
        // ReadDeviceType selects the USB device again before it asks, in production-test mode only
        // until the first radio test. Detector mode gets 0 here, as its export is NRGetDeviceType
        // with an id.
        switch (CurrentApplicationMode()) {
            case FirmwareUpgradeMode:
                // If no handler can be had the result is 0, the same as for a device whose type
                // could not be read.
                if (auto upgrade = GetDeviceUpgrade())
                    return upgrade->ReadDeviceType();
                return 0;
            case ProductionTestMode:
                if (auto test = GetTestHandler())
                    return test->ReadDeviceType();
                return 0;
            default:
                return 0;
        }
    });
}

int16_t NRUpgradeFirmware(uint32_t section, uint32_t imageSize, uint8_t argument) {
    return inUpgradeMode<int16_t>(0, [&](CDeviceUpgrade& u) {
        // Gives 0 when no USB device is selected. A caller follows the transfer through
        // NRGetFirmwareUpgradationStatus and can end it with NRAbortFirmwareUpgrade.
        return static_cast<int16_t>(u.UpgradeFirmware(section, imageSize, argument));
    });
}

uint64_t NRGetFirmwareUpgradationStatus(void) {
    // Without a device FirmwareNever is packed into the high half, with 0 below it; outside the
    // mode the whole value is 0.
    return inUpgradeMode<uint64_t>(
        0, [](CDeviceUpgrade& u) { return packFirmwareStatus(u.GetFirmwareUpgradationStatus()); });
}

void NRAbortFirmwareUpgrade(void) {
    inUpgradeMode(kNone, [](CDeviceUpgrade& u) {
        u.AbortFirmwareUpgrade();
        return kNone;
    });
}

// --- production-test mode ---

int16_t NRTestZigBee(uint32_t linkKind) {
    return inMode<int16_t>(ProductionTestMode, GetTestHandler, 0, [&](CTestHandler& test) {
        // Blocks the caller for the fixed waits: 10 seconds for a full coordinator test (5000 +
        // 1000 + 4000 ms), 6 seconds for an end device (2 x 3000 ms), plus the time the device
        // takes to answer. Afterwards the device under test, if there is one, is the radio device,
        // and the exports below talk to it.
        return static_cast<int16_t>(test.TestRadioLink(linkKind));
    });
}

int16_t NRCheckStatus(void) {
    // Gives 0 as long as the test handler has no device. NRGetTypeOfDevice and NRTestZigBee both
    // select one.
    return testDeviceResult([](CProtocolHandler& d) { return d.CheckStatus(); });
}

int16_t NRConnect(uint16_t a, uint16_t flag) {
    return testDeviceResult([&](CProtocolHandler& d) { return d.Connect(a, flag); });
}

int16_t NRGetReadOutVersionInfo(NRReadOutVersion* out) {
    return testDeviceResult([&](CProtocolHandler& d) {
        return intoCaller<ReadOutVersion>(
            out, [&](ReadOutVersion& r) { return d.GetReadOutVersionInfo(r); });
    });
}

int16_t NRGetHardwareVersionForPTS(NRHardwareVersion* out) {
    return testDeviceResult([&](CProtocolHandler& d) {
        // refresh is fixed at 1, whereas NRGetHardwareVersion leaves it to the caller. out again
        // receives only the three leading bytes.
        return intoCaller<HardwareVersion>(
            out, [&](HardwareVersion& r) { return d.GetHardwareVersion(r, 1); });
    });
}

int16_t NRGetTypeOfDetector(uint32_t* out) {
    return testDeviceResult([&](CProtocolHandler& d) {
        return intoCaller<uint32_t>(out, [&](uint32_t& v) { return d.GetDetectorType(v, 1); });
    });
}

int16_t NRGetPmAsMeasuredData(uint32_t, NRMasMeasuredData* out, uint16_t refresh) {
    // The first argument has no name because it is not used: there is one device under test and no
    // id to choose it by.
    return testDeviceResult([&](CProtocolHandler& d) {
        return intoCaller<MasMeasuredData>(
            out, [&](MasMeasuredData& r) { return d.GetmAsMeasuredData(r, refresh); });
    });
}

uint32_t NRGetSerialNumber(void) {
    return onTestDevice<uint32_t>(0, 0, [](CProtocolHandler& d) -> uint32_t {
        std::uint32_t serial = 0;
        // Only the answer 1 counts. A number stored along with any other result is dropped, so 0
        // means that no serial number was read.
        return d.GetSerialNumber(serial, 1) == 1 ? serial : 0;
    });
}

int16_t NRGetBatteryStatusOfDevice(NRBatteryStatus* out) {
    return testDeviceResult([&](CProtocolHandler& d) {
        return intoCaller<BatteryStatus>(
            out, [&](BatteryStatus& r) { return d.GetBatteryStatus(r, 1); });
    });
}

int16_t NRStartTest(uint32_t kind) {
    return testDeviceResult([&](CProtocolHandler& d) { return d.StartTest(kind); });
}

int16_t NRStopTest(uint32_t value) {
    // Only the low byte of value is passed on, so 256 arrives as 0.
    return testDeviceResult(
        [&](CProtocolHandler& d) { return d.StopTest(static_cast<std::uint8_t>(value)); });
}

int16_t NRSetBuzzerStatus(uint8_t value) {
    return testDeviceResult([&](CProtocolHandler& d) { return d.SetBuzzerStatus(value); });
}

int16_t NRSetLEDStatus(uint32_t a, uint32_t b, uint8_t c) {
    return testDeviceResult([&](CProtocolHandler& d) {
        // a and b are narrowed to their low bytes, while c is a byte already: 0x1FF in a arrives
        // as 0xFF.
        return d.SetLEDStatus(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), c);
    });
}

int16_t NRGetKeyPadStatus(NRKeyPadStatus* out) {
    return testDeviceResult([&](CProtocolHandler& d) {
        // Done without intoCaller, which would copy the whole record: here just the six key bytes
        // are written, and anything behind them in the caller's record keeps its value.
        KeyPadStatus keys{};
        const auto result = d.GetKeyPadStatus(keys);
        // Copied whatever the result is, so after a failed query the caller finds zeros wherever
        // the device filled nothing in.
        if (out)
            std::memcpy(out->Keys, keys.Keys, kKeyPadBytes);
        return result;
    });
}

int16_t NRSetDateTime(const NRDateTimeRecord* value) {
    const auto record = fromCaller<DateTimeRecord>(value);
    return record ? testDeviceResult([&](CProtocolHandler& d) { return d.SetDateTime(*record); })
                  : 0;
}

int16_t NRGetDateTime(NRDateTimeRecord* out) {
    return testDeviceResult([&](CProtocolHandler& d) {
        // With a device present out is written even if the query fails, so the result decides
        // whether the date and time may be used. Without a device out keeps its content.
        return intoCaller<DateTimeRecord>(out,
                                          [&](DateTimeRecord& r) { return d.GetDateTime(r, 1); });
    });
}

}  // extern "C"
