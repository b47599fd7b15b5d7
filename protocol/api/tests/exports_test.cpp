// Every export with a mode check answers with its mismatch result in another mode, and with
// 0, a zero record or its own "not there" result for an id that is not connected or a device
// that is not there. One table, checked in each application mode.
#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>

#include "protocol/testing/NRLibraryFixture.h"

namespace nrdll_test {
namespace {

// Calls the library's exports through a table of rows and compares each answer with the number the
// row gives for the current state. A row holds a mode mask, three expected results and a lambda
// that makes the call; rows() builds the table once and expectResults() walks it with a fresh
// Scratch for each row. The walking tests differ in the mode they register first, and none of them
// starts a simulator, so no detector is there to answer. One more test compares the row names with
// the library's own export list, so a new export needs a row or an entry in kStateChanging.
constexpr unsigned kDetectors = 1u << NR_MODE_DETECTORS;
// Each mask has a single bit, at the position of the mode's number, so a row can join several
// modes with | and expectResults() can test one with 1u << mode.
constexpr unsigned kUpgrade = 1u << NR_MODE_FIRMWARE_UPGRADE;
constexpr unsigned kProductionTest = 1u << NR_MODE_PRODUCTION_TEST;
// The same id goes to every row; calls that take no id leave it unused.
constexpr std::uint32_t kUnknownId = 10'123'456;

// Output buffers and inputs the calls use; inputs are zero records.
struct Scratch {
    // The 8-byte alignment lets o() hand the bytes out as any record that needs no stricter
    // alignment. The buffer starts zeroed, so a record the export leaves alone reads as zero,
    // which the NRGetDefaultTargetFilter row relies on. A call must not write past the 4096 bytes.
    alignas(8) std::array<std::uint8_t, 4096> out{};
    // Has to be at least as large as the biggest input record a row passes, since the export may
    // read the whole record.
    alignas(8) std::array<std::uint8_t, 256> in{};
    // The pointer is to byte 0 whatever T is, so two outputs of one call overlap unless one is
    // shifted. The NRSendReceiveByteArray row does that: its uint16_t takes bytes 0 and 1, and the
    // received bytes start at byte 8.
    template <class T>
    T* o() {
        return reinterpret_cast<T*>(out.data());
    }
    // T may be an array type: i<uint32_t[3]>() gives a pointer to an array of 12 bytes and
    // i<char[15]>() one to an array of 15.
    template <class T>
    const T* i() {
        return reinterpret_cast<const T*>(in.data());
    }
};

// Turns a record returned by value into a number a row can hold: 0 when all its bytes are zero,
// else 1. The whole object is looked at, padding included, so a stray byte between two fields
// counts as well. A record whose only set byte is 5 gives 1, not 5.
template <class Record>
std::int64_t nonZero(const Record& record) {
    // Reading the object as plain bytes lets one template serve every record type without knowing
    // its fields.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    return std::any_of(bytes, bytes + sizeof(Record), [](std::uint8_t b) { return b != 0; });
}

// One export with its expected answers. Which of the three results applies depends on the
// registered mode and on the modes mask, and expectResults() makes that choice.
struct Row {
    // Must spell the export exactly, since TableCoversEveryExport compares it with the name taken
    // from NR_EXPORTS.
    const char* name;
    // The modes that serve the export. NREnableMeasurement has kDetectors | kProductionTest, so in
    // firmware-upgrade mode it must give its mismatch result.
    unsigned modes;
    // Expected when no mode is registered or the registered one is not in modes. It can differ
    // from the other results: NRStartWFDownload gives 1 on a mismatch but 0 in production-test
    // mode without a device, which tells the two refusals apart.
    std::int64_t mismatch;
    std::int64_t notConnected;  // detector mode, id not connected
    // Compared just for rows with kUpgrade or kProductionTest in modes; a row with kDetectors
    // alone takes its answer in those modes from mismatch.
    std::int64_t noDevice;      // firmware-upgrade or production-test mode, no device
    // The export's own result comes back widened to 64 bits, which leaves room for the packed
    // status of NRGetFirmwareUpgradationStatus.
    std::function<std::int64_t(NRApi&, Scratch&, std::uint32_t)> call;
};

// The expression can use nr, s and id, the lambda's parameters; nothing is captured, so a row
// carries no state from one test to the next. A comma outside parentheses would split the macro
// argument, which is why the NRGetValidTargetFilters row has a second pair. Unsigned 32-bit
// results widen without a sign: 0xFFFFFFFF would compare as 4294967295, not as -1.
#define CALL(expr) [](NRApi& nr, Scratch& s, std::uint32_t id) -> std::int64_t { return expr; }
// For exports without a result. The lambda gives a fixed 0, so these rows need 0 in all three
// result columns, and what they check is that the call returns.
#define VOID_CALL(expr)                                           \
    [](NRApi& nr, Scratch& s, std::uint32_t id) -> std::int64_t { \
        expr;                                                     \
        return 0;                                                 \
    }

// Built on the first call, then shared by the tests. Row order matters where one call could show
// in another's answer: NRUpgradeFirmware stands before NRGetFirmwareUpgradationStatus, so without
// a device its refusal must leave the state at 6, and the status row expects 6 << 32 =
// 25769803776.
const std::vector<Row>& rows() {
    // The columns follow the fields of Row. NRGetDetectorInfoOfAll has kDetectors, 0, 1, 0: it
    // must give 0 before registration, 1 in detector mode, and 0 in the other two modes, there
    // from the mismatch column and not from the last number.
    static const std::vector<Row> table = {
        {"NRGetScanCompleteStatus", kDetectors, 0, 0, 0, CALL(nr.NRGetScanCompleteStatus())},
        {"NRGetNumberOfDetectors", kDetectors, 0, 0, 0, CALL(nr.NRGetNumberOfDetectors(1))},
        {"NRGetDetectorInfoOfType", kDetectors, 0, 0, 0,
         CALL(nr.NRGetDetectorInfoOfType(1, s.o<NRDetectorInfo>()))},
        {"NRDeviceChanged", kDetectors, 1, 1, 0, CALL(nr.NRDeviceChanged(id))},
        {"NRGetUSBStatus", kDetectors, 0, 0, 0, CALL(nr.NRGetUSBStatus())},
        {"NRGetZigBeeStatus", kDetectors, 0, 0, 0, CALL(nr.NRGetZigBeeStatus())},
        {"NRGetDetectorInfo", kDetectors, 0, 0, 0, CALL(nonZero(nr.NRGetDetectorInfo(id)))},
        {"NRGetDetectorPOSTStatus", kDetectors, 0, 0, 0,
         CALL(nonZero(nr.NRGetDetectorPOSTStatus(id, 1)))},
        {"NRGetDetectorStatus", kDetectors, 0, 0, 0, CALL(nonZero(nr.NRGetDetectorStatus(id)))},
        {"NRGetMeasuredData", kDetectors, 0, 0, 0, CALL(nonZero(nr.NRGetMeasuredData(id, 1)))},
        {"NRGetMeasurementStatus", kDetectors, 0, 0, 0,
         CALL(nonZero(nr.NRGetMeasurementStatus(id, 1)))},
        {"NRGetBatteryStatus", kDetectors, 0, 0, 0, CALL(nonZero(nr.NRGetBatteryStatus(id, 1)))},
        {"NRGetCalibrationDate", kDetectors, 0, 0, 0, CALL(nr.NRGetCalibrationDate(id, 1))},
        {"NRGetCalibrationInfo", kDetectors, 0, 0, 0,
         CALL(nonZero(nr.NRGetCalibrationInfo(id, 1)))},
        {"NRGetFirmwareVersion", kDetectors, 0, 0, 0, CALL(nr.NRGetFirmwareVersion(id, 1))},
        {"NRGetHardwareVersion", kDetectors, 0, 0, 0,
         CALL(nonZero(nr.NRGetHardwareVersion(id, 1)))},
        {"NRGetDetectorType", kDetectors, 0, 0, 0, CALL(nr.NRGetDetectorType(id, 1))},
        {"NRGetDeviceType", kDetectors, 0, 0, 0, CALL(nr.NRGetDeviceType(id, 1))},
        {"NRGetCalibrationData", kDetectors, 0, 0, 0,
         CALL(nr.NRGetCalibrationData(id, s.o<NRCalibrationData>(), 1))},
        {"NRGetChannelData", kDetectors, 0, 0, 0,
         CALL(nr.NRGetChannelData(id, s.o<NRChannelData>(), 1))},
        {"NRGetOffsetData", kDetectors, 0, 0, 0,
         CALL(nr.NRGetOffsetData(id, s.o<NROffsetData>(), 1))},
        // All connected detectors: none are, so the walk is empty and reports 1.
        {"NRGetDetectorInfoOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRGetDetectorInfoOfAll(s.o<NRDetectorInfo>()))},
        {"NRGetDetectorPOSTStatusOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRGetDetectorPOSTStatusOfAll(s.o<NRSelfTestStatus>()))},
        {"NRGetDetectorStatusOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRGetDetectorStatusOfAll(s.o<NRDetectorStatus>()))},
        {"NRGetMeasuredDataOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRGetMeasuredDataOfAll(s.o<NRMeasuredData>()))},
        {"NRGetMeasurementStatusOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRGetMeasurementStatusOfAll(s.o<NRMeasurementStatus>()))},
        {"NRGetBatteryStatusOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRGetBatteryStatusOfAll(s.o<NRBatteryStatus>()))},
        {"NRGetCalibrationDateOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRGetCalibrationDateOfAll(s.o<uint32_t>()))},
        {"NRGetCalibrationInfoOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRGetCalibrationInfoOfAll(s.o<NRCalibrationInfo>()))},
        {"NRGetFirmwareVersionOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRGetFirmwareVersionOfAll(s.o<uint32_t>()))},
        {"NRGetHardwareVersionOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRGetHardwareVersionOfAll(s.o<NRHardwareVersion>()))},
        {"NRGetDetectorTypeOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRGetDetectorTypeOfAll(s.o<uint32_t>()))},
        {"NRGetDeviceTypeOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRGetDeviceTypeOfAll(s.o<uint32_t>()))},
        {"NRSetDetectorModeToAll", kDetectors, 0, 1, 0, CALL(nr.NRSetDetectorModeToAll(1))},
        {"NRSetSetupToAll", kDetectors, 0, 1, 0, CALL(nr.NRSetSetupToAll(1))},
        {"NRSetMeasurementSettingsToAll", kDetectors, 0, 1, 0,
         CALL(nr.NRSetMeasurementSettingsToAll(s.i<NRMeasurementSettingsRecord>()))},
        {"NREnableMeasurementToAll", kDetectors, 0, 0, 0, VOID_CALL(nr.NREnableMeasurementToAll())},
        {"NRDisableMeasurementToAll", kDetectors, 0, 0, 0,
         VOID_CALL(nr.NRDisableMeasurementToAll())},
        {"NRSetPowerModeToAll", kDetectors, 0, 1, 0, CALL(nr.NRSetPowerModeToAll(2))},
        {"NRSetConnectionStatusToAll", kDetectors, 0, 1, 0, CALL(nr.NRSetConnectionStatusToAll(1))},
        {"NRSetDetectorGainForChannelOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRSetDetectorGainForChannelOfAll(1, 2))},
        {"NRSetDetectorGainForAllChannelOfAll", kDetectors, 0, 1, 0,
         CALL(nr.NRSetDetectorGainForAllChannelOfAll(2))},
        {"NRSetDetectorMode", kDetectors, 0, 0, 0, CALL(nr.NRSetDetectorMode(id, 1))},
        {"NRSetSetup", kDetectors, 0, 0, 0, CALL(nr.NRSetSetup(id, 1))},
        {"NRSetMeasurementSettings", kDetectors, 0, 0, 0,
         CALL(nr.NRSetMeasurementSettings(id, s.i<NRMeasurementSettingsRecord>()))},
        {"NREnableMeasurement", kDetectors | kProductionTest, 0, 0, 0,
         VOID_CALL(nr.NREnableMeasurement(id))},
        {"NRDisableMeasurement", kDetectors | kProductionTest, 0, 0, 0,
         VOID_CALL(nr.NRDisableMeasurement(id))},
        {"NRSetPowerMode", kDetectors, 0, 0, 0, CALL(nr.NRSetPowerMode(id, 2))},
        {"NRSetConnectionStatus", kDetectors, 0, 0, 0, CALL(nr.NRSetConnectionStatus(id, 1))},
        {"NRSetCalibrationTable", kDetectors, 0, 0, 0,
         CALL(nr.NRSetCalibrationTable(id, s.i<uint8_t>()))},
        {"NRSetSerialNumber", kDetectors | kProductionTest, 0, 0, 0,
         CALL(nr.NRSetSerialNumber(id, 5))},
        {"NRSetHardwareVersion", kDetectors | kUpgrade | kProductionTest, 0, 0, 0,
         CALL(nr.NRSetHardwareVersion(id, s.i<NRHardwareVersion>()))},
        {"NRSetDetectorGainForChannel", kDetectors, 0, 0, 0,
         CALL(nr.NRSetDetectorGainForChannel(id, 1, 2))},
        {"NRSetDetectorGainForAllChannel", kDetectors, 0, 0, 0,
         CALL(nr.NRSetDetectorGainForAllChannel(id, 2))},
        {"NRSetWaveformParameters", kDetectors, 0, 0, 0,
         CALL(nr.NRSetWaveformParameters(id, s.i<uint32_t[3]>(), 0))},
        {"NRGetWaveformAvailabilityStatus", kDetectors, 0, 0, 0,
         CALL(nr.NRGetWaveformAvailabilityStatus(id))},
        {"NRGetNumberOfDataPoints", kDetectors, 0, 0, 0, CALL(nr.NRGetNumberOfDataPoints(id, 1))},
        {"NRStartWFDownload", kDetectors | kProductionTest, 1, 1, 0,
         CALL(nr.NRStartWFDownload(id, 1))},
        {"NRSetmAsZero", kDetectors | kProductionTest, 0, 1, 0, CALL(nr.NRSetmAsZero(id))},
        {"NREnableMASMeasurement", kDetectors | kProductionTest, 1, 1, 0,
         CALL(nr.NREnableMASMeasurement(id, 1))},
        {"NRGetmAsWaveFormDataPoints", kDetectors | kProductionTest, 0, 0, 0,
         CALL(nr.NRGetmAsWaveFormDataPoints(id, 0, 1, 26, s.o<NRMasWaveformPoints>()))},
        {"NRGetmAsWaveformAvailabilityStatusWithTimeOut", kDetectors, 0, 0, 0,
         CALL(nr.NRGetmAsWaveformAvailabilityStatusWithTimeOut(id, 10))},
        {"NRGetmAsWaveformAvailabilityStatus", kDetectors, 0, 0, 0,
         CALL(nr.NRGetmAsWaveformAvailabilityStatus(id))},
        {"NRGetmAsNumberOfDataPoints", kDetectors | kProductionTest, 0, 0, 0,
         CALL(nr.NRGetmAsNumberOfDataPoints(id, s.o<uint32_t>()))},
        {"NRSetmAsWaveformParameters", kDetectors, 0, 0, 0,
         CALL(nr.NRSetmAsWaveformParameters(id, s.i<uint32_t[3]>()))},
        {"NRGetmAsDiagData", kDetectors, 0, 0, 0, CALL(nonZero(nr.NRGetmAsDiagData(id, 1)))},
        {"NRSetmAsCalibrationSettings", kDetectors | kProductionTest, 0, 0, 0,
         CALL(nr.NRSetmAsCalibrationSettings(id, 1, s.o<NRMasCalSettings>()))},
        {"NRGetmAsCalConstant", kDetectors | kProductionTest, 0, 0, 0,
         CALL(nr.NRGetmAsCalConstant(id, 1, s.o<NRMasCalConstants>()))},
        {"NRSetmAsCalConstant", kDetectors | kProductionTest, 0, 0, 0,
         CALL(nr.NRSetmAsCalConstant(id, s.i<NRMasCalConstants>()))},
        {"NRGetmAsCalDate", kDetectors | kProductionTest, 0, 0, 0,
         CALL(nr.NRGetmAsCalDate(id, s.o<uint32_t>()))},
        {"NRSetmAsCalDate", kDetectors | kProductionTest, 0, 0, 0,
         CALL(nr.NRSetmAsCalDate(id, s.i<uint32_t>()))},
        {"NRGetmAsMeasuredData", kDetectors, 0, 0, 0,
         CALL(nonZero(nr.NRGetmAsMeasuredData(id, 1)))},
        {"NRGetmAsInput", kDetectors | kProductionTest, 0, 0, 1,
         CALL(nr.NRGetmAsInput(id, s.o<uint32_t>()))},
        {"NRSetmAsInput", kDetectors | kProductionTest, 0, 0, 1, CALL(nr.NRSetmAsInput(id, 1))},
        {"NRGetDosimeterMeasuredData", kDetectors, 0, 0, 0,
         CALL(nonZero(nr.NRGetDosimeterMeasuredData(id, 1)))},
        {"NRGetDosimeterMode", kDetectors, 0, 0, 0,
         CALL(nr.NRGetDosimeterMode(id, s.o<NRDosimeterMode>()))},
        {"NRSetDosimeterMode", kDetectors, 0, 0, 0,
         CALL(nr.NRSetDosimeterMode(id, s.i<NRDosimeterMode>()))},
        {"NRGetDosimeterUnit", kDetectors, 0, 0, 0,
         CALL(nr.NRGetDosimeterUnit(id, s.o<NRDosimeterUnit>()))},
        {"NRSetDosimeterUnit", kDetectors, 0, 0, 0,
         CALL(nr.NRSetDosimeterUnit(id, s.i<NRDosimeterUnit>()))},
        {"NRGetADCF", kDetectors, 0, 0, 0, CALL(nr.NRGetADCF(id, s.o<NRAdcfRecord>()))},
        {"NRSetADCF", kDetectors, 0, 0, 0, CALL(nr.NRSetADCF(id, s.i<NRAdcfRecord>()))},
        {"NRGetTempPressureOffset", kDetectors, 0, 0, 0,
         CALL(nr.NRGetTempPressureOffset(id, s.o<NRTempPressureOffsets>()))},
        {"NRSetTempPressureOffset", kDetectors, 0, 0, 0,
         CALL(nr.NRSetTempPressureOffset(id, s.i<NRTempPressureOffsets>()))},
        {"NRResetExposure", kDetectors, 0, 0, 0, CALL(nr.NRResetExposure(id))},
        {"NRUnlockDetector", kDetectors, 0, 0, 0, CALL(nr.NRUnlockDetector(id, 1))},
        {"NRGetNoOfIonChambers", kDetectors, 0, 0, 0, CALL(nr.NRGetNoOfIonChambers(id))},
        {"NRGetChamberFileInfo", kDetectors, 0, 0, 0, CALL(nr.NRGetChamberFileInfo(id))},
        {"NRAddNewIonChamber", kDetectors, 0, 0, 0,
         CALL(nr.NRAddNewIonChamber(id, s.i<char[15]>()))},
        {"NREditIonChamber", kDetectors, 0, 0, 0,
         CALL(nr.NREditIonChamber(id, 1, s.i<char[15]>()))},
        {"NRDeleteIonChamber", kDetectors, 0, 0, 0, CALL(nr.NRDeleteIonChamber(id, 1))},
        {"NRDeleteAllIonChambers", kDetectors, 0, 0, 0, CALL(nr.NRDeleteAllIonChambers(id))},
        {"NRSetIonChamberCalFactor", kDetectors, 0, 0, 0,
         CALL(nr.NRSetIonChamberCalFactor(id, 1, 1))},
        {"NRGetIonChamberCalFactor", kDetectors, 0, 0, 0,
         CALL(nr.NRGetIonChamberCalFactor(id, s.o<NRIonChamberCalFactor>()))},
        {"NRAddNewCalFactor", kDetectors, 0, 0, 0,
         CALL(nr.NRAddNewCalFactor(id, 1, s.i<NRCalFactorRecord>()))},
        {"NREditCalfactor", kDetectors, 0, 0, 0,
         CALL(nr.NREditCalfactor(id, 1, s.i<NRCalFactorRecord>()))},
        {"NRDeleteCalfactor", kDetectors, 0, 0, 0,
         CALL(nr.NRDeleteCalfactor(id, 1, 1, s.i<uint16_t>()))},
        {"NRGetNumberOfValidTargetFilters", kDetectors, 0, 0, 0,
         CALL(nr.NRGetNumberOfValidTargetFilters(id, 1))},
        {"NRGetNumberOfInvalidTargetFilters", kDetectors, 0, 0, 0,
         CALL(nr.NRGetNumberOfInvalidTargetFilters(id))},
        // The list exports have no result: the caller's count is left as it was.
        {"NRGetValidTargetFilters", kDetectors, 7, 7, 7,
         CALL((*s.o<uint8_t>() = 7, nr.NRGetValidTargetFilters(id, nullptr, s.o<uint8_t>()),
               *s.o<uint8_t>()))},
        {"NRGetAllInvalidTargetFilters", kDetectors, 7, 7, 7,
         CALL((*s.o<uint8_t>() = 7, nr.NRGetAllInvalidTargetFilters(id, nullptr, s.o<uint8_t>()),
               *s.o<uint8_t>()))},
        {"NRGetDefaultTargetFilter", kDetectors, 0, 0, 0,
         CALL((nr.NRGetDefaultTargetFilter(id, s.o<NRTargetFilterEntry>()),
               nonZero(*s.o<NRTargetFilterEntry>())))},
        {"NRUploadTargetFilter", kDetectors, 0, 0, 0,
         CALL(nr.NRUploadTargetFilter(id, s.i<NRTargetFilterUpload>()))},
        {"NRGetUploadStatus", kDetectors, 0, 0, 0, CALL(nr.NRGetUploadStatus(id))},
        {"NRSendByteArray", kDetectors, 0, 0, 0, CALL(nr.NRSendByteArray(id, s.i<uint8_t>(), 4))},
        {"NRSendReceiveByteArray", kDetectors, 0, 0, 0,
         CALL(nr.NRSendReceiveByteArray(id, s.i<uint8_t>(), 4, s.o<uint8_t>() + 8,
                                        s.o<uint16_t>()))},
        {"NRGetZigBeeRSSI", kDetectors, 0, 0, 0, CALL(nr.NRGetZigBeeRSSI(id, 1))},
        {"NRGetTypeOfDevice", kUpgrade | kProductionTest, 0, 0, 0, CALL(nr.NRGetTypeOfDevice())},
        {"NRUpgradeFirmware", kUpgrade, 0, 0, 0, CALL(nr.NRUpgradeFirmware(1, 16, 0))},
        // No device: percent 0 and state 6 (never started) in the high half.
        {"NRGetFirmwareUpgradationStatus", kUpgrade, 0, 0, std::int64_t{6} << 32,
         CALL(static_cast<std::int64_t>(nr.NRGetFirmwareUpgradationStatus()))},
        {"NRAbortFirmwareUpgrade", kUpgrade, 0, 0, 0, VOID_CALL(nr.NRAbortFirmwareUpgrade())},
        {"NRCheckStatus", kProductionTest, 0, 0, 0, CALL(nr.NRCheckStatus())},
        {"NRConnect", kProductionTest, 0, 0, 0, CALL(nr.NRConnect(1, 1))},
        {"NRGetReadOutVersionInfo", kProductionTest, 0, 0, 0,
         CALL(nr.NRGetReadOutVersionInfo(s.o<NRReadOutVersion>()))},
        {"NRGetHardwareVersionForPTS", kProductionTest, 0, 0, 0,
         CALL(nr.NRGetHardwareVersionForPTS(s.o<NRHardwareVersion>()))},
        {"NRGetTypeOfDetector", kProductionTest, 0, 0, 0,
         CALL(nr.NRGetTypeOfDetector(s.o<uint32_t>()))},
        {"NRGetPmAsMeasuredData", kProductionTest, 0, 0, 0,
         CALL(nr.NRGetPmAsMeasuredData(0, s.o<NRMasMeasuredData>(), 1))},
        {"NRGetSerialNumber", kProductionTest, 0, 0, 0, CALL(nr.NRGetSerialNumber())},
        {"NRGetBatteryStatusOfDevice", kProductionTest, 0, 0, 0,
         CALL(nr.NRGetBatteryStatusOfDevice(s.o<NRBatteryStatus>()))},
        {"NRStartTest", kProductionTest, 0, 0, 0, CALL(nr.NRStartTest(1))},
        {"NRStopTest", kProductionTest, 0, 0, 0, CALL(nr.NRStopTest(1))},
        {"NRSetBuzzerStatus", kProductionTest, 0, 0, 0, CALL(nr.NRSetBuzzerStatus(1))},
        {"NRSetLEDStatus", kProductionTest, 0, 0, 0, CALL(nr.NRSetLEDStatus(1, 1, 1))},
        {"NRGetKeyPadStatus", kProductionTest, 0, 0, 0,
         CALL(nr.NRGetKeyPadStatus(s.o<NRKeyPadStatus>()))},
        {"NRSetDateTime", kProductionTest, 0, 0, 0,
         CALL(nr.NRSetDateTime(s.i<NRDateTimeRecord>()))},
        {"NRGetDateTime", kProductionTest, 0, 0, 0,
         CALL(nr.NRGetDateTime(s.o<NRDateTimeRecord>()))},
    };
    return table;
}

// Exports that change the library's state, tested on their own elsewhere.
const std::set<std::string> kStateChanging = {
    "NRRegisterApplication", "NRCloseApplication",     "NRBeep",
    "NRScanForDetectors",    "NRStopScanningAndReset", "NRConnectToDetectors",
    "NRPauseUpdateThread",   "NRResumeUpdateThread",   "NRTestZigBee",
};

// Gives the tests one shared walk over the table, so that each has just to register its mode and
// name it.
class ExportResults : public NRLibraryTest {
  protected:
    // Every row, in the given mode (0: unregistered), against an id no detector has.
    void expectResults(int mode) {
        // The same nr serves the whole walk, so a row's call must leave nothing behind that
        // changes the answer of a later row.
        for (const Row& row : rows()) {
            // A new one for each row: with a shared buffer, bytes written by one export could make
            // a later record look filled.
            Scratch scratch;
            // Mode 0 is ruled out before the mask is read, as it stands for no registration and
            // not for bit 0.
            const bool belongs = mode != 0 && (row.modes & (1u << mode)) != 0;
            // The mismatch case is decided first, because the other two columns apply just to a
            // mode that serves the export. NRGetmAsInput has 0, 0, 1: it must give 0 unregistered,
            // in firmware-upgrade mode and in detector mode, and 1 in production-test mode.
            const std::int64_t expected = !belongs                    ? row.mismatch
                                          : mode == NR_MODE_DETECTORS ? row.notConnected
                                                                      : row.noDevice;
            // EXPECT lets the walk go on after a wrong answer, so one run reports all the wrong
            // rows. The message has to carry the name and mode, since the line is the same for
            // each row.
            EXPECT_EQ(row.call(nr, scratch, kUnknownId), expected)
                << row.name << " in mode " << mode;
        }
    }
};

// Compares the names written by hand, in kStateChanging and the table, with those NR_EXPORTS
// yields. A missing row, a misspelt name and a row for something that is not exported all make the
// two sets differ.
TEST_F(ExportResults, TableCoversEveryExport) {
    // Starting from kStateChanging means a name that stands both there and in the table is
    // reported as a repeat too.
    std::set<std::string> listed(kStateChanging);
    // A set keeps one copy of a name, so a repeated row would pass the comparison below; insert()
    // reporting false is what shows it.
    for (const Row& row : rows())
        EXPECT_TRUE(listed.insert(row.name).second) << row.name << " twice";
    std::set<std::string> exported;
// Applied to each name in NR_EXPORTS; #name makes a string of the identifier, so this side of the
// comparison follows the library's own list.
#define NR_NAME(name) exported.insert(#name);
    NR_EXPORTS(NR_NAME)
#undef NR_NAME
    EXPECT_EQ(listed, exported);
    // Fixes the number as well: an export added to both NR_EXPORTS and the table passes the
    // comparison above but fails here until 134 is raised. With the 9 names in kStateChanging, the
    // table has to hold 125 rows.
    EXPECT_EQ(exported.size(), 134u);
}

// The mismatch result is not 0 for every row: NRDeviceChanged must give 1, and the two target
// filter lists must leave the caller's 7 in place.
TEST_F(ExportResults, BeforeRegistrationEveryExportMismatches) {
    expectResults(0);
    // A scan asked for before registration must have no effect: the status read next is still 0.
    nr.NRScanForDetectors();
    EXPECT_EQ(nr.NRGetScanCompleteStatus(), 0);
    // NRBeep has no row, being in kStateChanging, so it is checked here: it answers 1 even with no
    // mode registered.
    EXPECT_EQ(nr.NRBeep(440, 10), 1);
}

// Rows with kDetectors are held to their notConnected result here; the rest still have to give
// their mismatch result.
TEST_F(ExportResults, DetectorModeAnswersForAnIdThatIsNotConnected) {
    nr.NRRegisterApplication(NR_MODE_DETECTORS);
    // A second registration changes nothing.
    nr.NRRegisterApplication(NR_MODE_FIRMWARE_UPGRADE);
    // Also shows which registration holds: NRGetDetectorInfoOfAll must give 1 here, where
    // firmware-upgrade mode would give 0.
    expectResults(NR_MODE_DETECTORS);
}

// Of the rows with kUpgrade, just NRGetFirmwareUpgradationStatus expects something other than 0.
// The rows without it check that this mode refuses them.
TEST_F(ExportResults, FirmwareUpgradeModeWithoutADevice) {
    nr.NRRegisterApplication(NR_MODE_FIRMWARE_UPGRADE);
    expectResults(NR_MODE_FIRMWARE_UPGRADE);
}

// NRGetmAsInput and NRSetmAsInput must answer 1 without a device, the other rows with
// kProductionTest 0. For NRStartWFDownload and NREnableMASMeasurement that 0 also shows that the
// mode was accepted, since a mismatch gives 1.
TEST_F(ExportResults, ProductionTestModeWithoutADevice) {
    nr.NRRegisterApplication(NR_MODE_PRODUCTION_TEST);
    expectResults(NR_MODE_PRODUCTION_TEST);
}

}  // namespace
}  // namespace nrdll_test
