// The records a detector object keeps and hands across the flat API. Their byte layouts are
// part of the interface: offsets and sizes are checked below. Numbers are host order
// (little-endian); the decoder converts the detector's big-endian wire fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace protocol {

// Detector kinds (the device code of replies 0x05 and 0x1A maps onto them).
enum DetectorKind : std::uint32_t {
    HalvexDetector = 1,
    MasMeter = 2,
    TavrinDosimeter = 3,
    HalvexWithMasMeter = 4,
    TavrinWithMasMeter = 5,
};

// Connection status of a detector (first field of DetectorStatus).
inline constexpr std::uint32_t kConnected = 1;
inline constexpr std::uint32_t kConnectionLost = 2;

// Connection kinds.
inline constexpr std::uint32_t kUsbConnection = 1;
inline constexpr std::uint32_t kRadioConnection = 2;

// Day, month and full year; also handed out as one 32-bit value.
struct CalibrationDate {
    std::uint8_t Day;
    std::uint8_t Month;
    std::uint16_t Year;
};
static_assert(sizeof(CalibrationDate) == 4);

struct TargetFilterEntry {
    std::uint16_t Value;  // 0 marks the entry invalid
    std::uint8_t Flags;   // bits 0-3 valid in modes 1-4, bits 4-7 default in modes 1-4
    char Name[15];
    char Terminator;
    std::uint8_t Pad;
};
static_assert(sizeof(TargetFilterEntry) == 20);
static_assert(offsetof(TargetFilterEntry, Flags) == 2);
static_assert(offsetof(TargetFilterEntry, Name) == 3);
static_assert(offsetof(TargetFilterEntry, Terminator) == 18);

// The entry list address is pointer-sized on this platform; every other field keeps its size
// and order, so the record grows from 16 to 24 bytes (4 pad bytes before the address) and
// DetectorInfo from 56 to 64.
static_assert(sizeof(void*) == 8);
struct CalibrationInfo {
    CalibrationDate Date;
    CalibrationDate MasDate;
    std::uint32_t Count;
    std::uint32_t Pad;
    TargetFilterEntry* Entries;
};
static_assert(offsetof(CalibrationInfo, MasDate) == 4);
static_assert(offsetof(CalibrationInfo, Count) == 8);
static_assert(offsetof(CalibrationInfo, Entries) == 16);
static_assert(sizeof(CalibrationInfo) == 24);

// Low byte of Word is the first wire byte, high byte the third; Byte is the second.
struct HardwareVersion {
    std::uint16_t Word;
    std::uint8_t Byte;
    std::uint8_t Pad;
};
static_assert(sizeof(HardwareVersion) == 4);

struct SelfTestStatus {
    std::uint16_t Results[6];  // 1 passed, 0 failed
};
static_assert(sizeof(SelfTestStatus) == 12);

struct DetectorInfo {
    std::uint32_t ConnectionKind;
    std::uint32_t Kind;
    std::uint32_t FirmwareVersion;
    protocol::HardwareVersion HardwareVersion;
    std::uint32_t NameSerial;
    std::uint32_t RawSerial;
    CalibrationInfo Calibration;
    SelfTestStatus SelfTest;
    std::uint8_t VariantFlag;
    std::uint8_t Pad[3];
};
static_assert(offsetof(DetectorInfo, Kind) == 4);
static_assert(offsetof(DetectorInfo, FirmwareVersion) == 8);
static_assert(offsetof(DetectorInfo, HardwareVersion) == 12);
static_assert(offsetof(DetectorInfo, NameSerial) == 16);
static_assert(offsetof(DetectorInfo, RawSerial) == 20);
static_assert(offsetof(DetectorInfo, Calibration) == 24);
static_assert(offsetof(DetectorInfo, SelfTest) == 48);
static_assert(offsetof(DetectorInfo, VariantFlag) == 60);
static_assert(sizeof(DetectorInfo) == 64);

// DetectorStatus bytes 4 to 19.
struct BatteryStatus {
    std::uint32_t BatteryState;  // 1..3
    std::uint32_t Charging;
    std::uint32_t BatteryByte;
    std::uint8_t BatteryPercent;
    std::uint8_t Pad[3];
};
static_assert(sizeof(BatteryStatus) == 16);

// DetectorStatus bytes 20 to 39.
struct MeasurementStatus {
    std::uint32_t StatusCode;  // 1..7
    std::uint16_t StatusFlag;
    std::uint8_t StatusValue;
    std::uint8_t Pad1;
    std::uint16_t StartLatch;
    std::uint16_t DataLatch;
    std::uint16_t EndLatch;
    std::uint16_t DeferredStart;
    std::uint16_t Status4Latch;
    std::uint16_t Pad2;
};
static_assert(sizeof(MeasurementStatus) == 20);
static_assert(offsetof(MeasurementStatus, StartLatch) == 8);
static_assert(offsetof(MeasurementStatus, Status4Latch) == 16);

struct DetectorStatus {
    std::uint32_t ConnectionState;
    BatteryStatus Battery;
    MeasurementStatus Measurement;
};
static_assert(sizeof(DetectorStatus) == 40);
static_assert(offsetof(DetectorStatus, Battery) == 4);
static_assert(offsetof(DetectorStatus, Measurement) == 20);

// One exposure of an all-in-one detector (reply 0x0D).
struct MeasuredData {
    std::uint32_t DoseCode;
    std::uint32_t DoseRateCode;
    std::uint32_t ExposureTimeCode;
    std::uint32_t PulsesCode;
    std::uint32_t KvpAverageCode;
    std::uint32_t KvpMaximumCode;
    std::uint32_t KvPracticalCode;
    std::uint32_t PulseRateCode;
    std::uint32_t PulseWidthCode;
    std::uint32_t HvlCode;
    std::uint32_t Dose;
    std::uint32_t DoseRate;
    std::uint32_t ExposureTime;
    std::uint16_t Pulses;
    std::uint16_t KvpAverage;
    std::uint16_t KvpMaximum;
    std::uint16_t KvPractical;
    std::uint16_t PulseRate;
    std::uint16_t PulseWidth;
    std::uint8_t Hvl;
    std::uint8_t ExtraByte;
    std::uint8_t Pad[2];
};
static_assert(sizeof(MeasuredData) == 68);
static_assert(offsetof(MeasuredData, Dose) == 40);
static_assert(offsetof(MeasuredData, Pulses) == 52);
static_assert(offsetof(MeasuredData, PulseWidth) == 62);
static_assert(offsetof(MeasuredData, Hvl) == 64);
static_assert(offsetof(MeasuredData, ExtraByte) == 65);

struct ChannelValue {
    std::uint32_t Value;
    std::uint32_t Code;
};
struct ChannelData {
    ChannelValue Channels[8];
};
static_assert(sizeof(ChannelData) == 64);

// Per channel the wire words w0..w5 in the order w0, w2, w4, w1, w3, w5.
struct OffsetData {
    std::uint32_t Channels[8][6];
};
static_assert(sizeof(OffsetData) == 192);

// Reply 0x2D; fields are named after the payload bytes they come from.
struct CalibrationData {
    std::uint32_t FromP97[8];
    std::uint32_t FromP129[8];
    std::uint32_t FromP161;
    std::uint32_t FromP165;
    std::uint32_t FromP169;
    std::uint32_t FromP177;
    std::uint32_t FromP185;
    std::uint32_t FromP1[8];
    std::uint32_t FromP33[8];
    std::uint32_t FromP65[8];
    float FromP173;
    float FromP181;
    std::uint8_t FromP189[12];
};
static_assert(sizeof(CalibrationData) == 200);
static_assert(offsetof(CalibrationData, FromP1) == 84);
static_assert(offsetof(CalibrationData, FromP173) == 180);
static_assert(offsetof(CalibrationData, FromP189) == 188);

// One reading of a dosimeter (reply 0x56). The latches are flags A to E of the decoder.
struct DosimeterMeasuredData {
    std::uint32_t FromP31;
    std::uint32_t FromP40;
    std::uint32_t Status;  // 2 start, 3 data, 4 end, 6 second end
    std::uint32_t Codes[5];
    float Values[10];
    float MoreValues[7];
    std::uint16_t StartLatch;      // A
    std::uint16_t DataLatch;       // B
    std::uint16_t EndLatch;        // C
    std::uint16_t DeferredStart;   // D
    std::uint16_t SecondEndLatch;  // E
    std::uint16_t FromP49;
    std::uint16_t FromP51;
    std::uint16_t Pad;
};
static_assert(sizeof(DosimeterMeasuredData) == 116);
static_assert(offsetof(DosimeterMeasuredData, Codes) == 12);
static_assert(offsetof(DosimeterMeasuredData, Values) == 32);
static_assert(offsetof(DosimeterMeasuredData, MoreValues) == 72);
static_assert(offsetof(DosimeterMeasuredData, StartLatch) == 100);
static_assert(offsetof(DosimeterMeasuredData, SecondEndLatch) == 108);
static_assert(offsetof(DosimeterMeasuredData, FromP49) == 110);

// One reading of an mAs meter (reply 0x57). The latches are flags A to D of the decoder.
struct MasMeasuredData {
    std::uint32_t Status;
    std::uint32_t Codes[3];
    float Values[3];
    std::uint32_t FromP17;
    std::uint16_t StartLatch;    // A
    std::uint16_t DataLatch;     // B
    std::uint16_t EndLatch;      // C
    std::uint16_t StartPending;  // D
};
static_assert(sizeof(MasMeasuredData) == 40);
static_assert(offsetof(MasMeasuredData, Values) == 16);
static_assert(offsetof(MasMeasuredData, StartLatch) == 32);

struct MasDiagData {
    float FromP9;
    float FromP13;
    std::uint32_t FromP1;
    std::uint32_t FromP5;
    std::uint16_t FromP17;
    std::uint16_t Pad;
};
static_assert(sizeof(MasDiagData) == 20);

// Reply 0x65. Values 1-10 in record order; the wire sends 9, 10, 1 ... 8.
struct MasCalConstants {
    std::uint32_t SetNumber;
    std::uint32_t Constants[6];  // values 1-6
    float Factor;                // value 7
    std::uint32_t FromP38;       // value 8
    std::uint32_t FromP2;        // value 9
    std::uint32_t FromP6;        // value 10
};
static_assert(sizeof(MasCalConstants) == 44);
static_assert(offsetof(MasCalConstants, Factor) == 28);

struct MasCalSettings {
    std::uint32_t SecondSelector;  // 1..2
    std::uint32_t FirstSelector;   // 1..4
    std::uint32_t Value;
};
static_assert(sizeof(MasCalSettings) == 12);

struct DosimeterMode {
    std::uint32_t Mode;  // 1..4
    std::uint8_t Flag;
    std::uint8_t Pad[3];
};
static_assert(sizeof(DosimeterMode) == 8);

// Field order of the record: wire p1, p2, p5, p6, then BE16(p3, p4).
struct DosimeterUnit {
    std::uint32_t Field1;
    std::uint32_t Field2;
    std::uint32_t Field3;
    std::uint32_t Field4;
    std::uint16_t Field5;
    std::uint16_t Pad;
};
static_assert(sizeof(DosimeterUnit) == 20);

struct AdcfRecord {
    std::uint32_t Mode;  // 1, or 2 when the wire mode byte is 0
    float Values[5];
    std::uint8_t FirstFlag;   // bit 1 of the wire flag byte
    std::uint8_t SecondFlag;  // bit 0 of the wire flag byte
    std::uint8_t Pad[2];
};
static_assert(sizeof(AdcfRecord) == 28);
static_assert(offsetof(AdcfRecord, FirstFlag) == 24);

struct TempPressureOffsets {
    float Temperature;
    float Pressure;
};
static_assert(sizeof(TempPressureOffsets) == 8);

struct IonChamberCalFactor {
    std::uint16_t Chamber;
    std::uint16_t CalFactor;
    char ChamberName[15];
    char CalFactorName[15];
};
static_assert(sizeof(IonChamberCalFactor) == 34);

struct ReadOutVersion {
    std::uint8_t Bytes[3];
};
static_assert(sizeof(ReadOutVersion) == 3);

inline constexpr std::size_t kMaxMasWaveformPoints = 26;
struct MasWaveformPoints {
    std::uint32_t Points[kMaxMasWaveformPoints];
};

// Byte 0 key 1, 1 key 3, 2 key 4, 3 key 6, 4 key 5, 5 key 2; bytes 6 and 7 unused.
struct KeyPadStatus {
    std::uint8_t Keys[8];
};
static_assert(sizeof(KeyPadStatus) == 8);

struct DateTimeRecord {
    std::uint32_t Unused0;
    std::uint32_t Unused1;
    std::uint32_t Second;
    std::uint32_t Minute;
    std::uint32_t Hour;
    std::uint32_t Day;
    std::uint32_t Month;
    std::uint32_t Year;  // full year
    std::uint32_t Unused[4];
};
static_assert(sizeof(DateTimeRecord) == 48);
static_assert(offsetof(DateTimeRecord, Second) == 8);
static_assert(offsetof(DateTimeRecord, Year) == 28);

struct CalFactorRecord {
    std::uint8_t Flag;
    std::uint8_t Pad1[3];
    std::uint32_t Value;
    std::uint16_t Number;
    char Name[15];
    std::uint8_t Pad2[3];
};
static_assert(sizeof(CalFactorRecord) == 28);
static_assert(offsetof(CalFactorRecord, Number) == 8);
static_assert(offsetof(CalFactorRecord, Name) == 10);

struct MeasurementSettingsRecord {
    std::int32_t DoseUnit;      // A: 1 or 2
    std::int32_t DoseRateUnit;  // B: 1..4
    std::int32_t FluoroType;    // C: 1 continuous, 2 pulsed
    std::int32_t TimeUnit;      // D: 1 ms, 2 pulses
    std::uint16_t Delay;        // E
    std::uint8_t IncludeDelay;  // F: low byte of a 16-bit Boolean
    std::uint8_t IncludeDelayHigh;
    std::uint8_t PercentKv;  // G
    char TargetFilter[15];
    std::uint8_t Unused[16];
};
static_assert(sizeof(MeasurementSettingsRecord) == 52);
static_assert(offsetof(MeasurementSettingsRecord, Delay) == 16);
static_assert(offsetof(MeasurementSettingsRecord, PercentKv) == 20);
static_assert(offsetof(MeasurementSettingsRecord, TargetFilter) == 21);

struct WaveformParameters {
    std::uint32_t First;
    std::uint32_t Count;
    std::uint32_t Step;  // low 16 bits are sent
};
static_assert(sizeof(WaveformParameters) == 12);

struct FirmwareUpgradeStatus {
    std::uint32_t FirmwarePercent;
    std::uint32_t FirmwareStatus;
};
static_assert(sizeof(FirmwareUpgradeStatus) == 8);

struct TargetFilterUpload {
    std::uint32_t DataLength;
    std::uint32_t HeaderValue;
    char Name[16];  // 15 significant bytes
    std::uint8_t Code;
    std::uint8_t Pad[3];
};
static_assert(sizeof(TargetFilterUpload) == 28);
static_assert(offsetof(TargetFilterUpload, Code) == 24);

// Entry lists of records handed across the flat API are the library's own allocations.
// CopyTargetFilterEntries returns null for a count of 0 or a null source.
TargetFilterEntry* CopyTargetFilterEntries(const TargetFilterEntry* entries, std::uint32_t count);
void FreeTargetFilterEntries(TargetFilterEntry* entries);

}  // namespace protocol
