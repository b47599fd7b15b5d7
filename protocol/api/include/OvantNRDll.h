/* The flat API of the detector protocol library, libOvantNRDll.so.
 *
 * Calling convention: the platform's C convention. Records are little-endian and laid out as
 * below; a record result is returned by value (the C convention of x86-64 passes the caller's
 * buffer for records of more than 16 bytes). The firmware status is one 64-bit result with
 * the percent in the low half and the state in the high half.
 *
 * Results: 0 for failure or counts, unless an export says otherwise. Every export checks the
 * application mode it belongs to and returns its mismatch result in another mode. No export
 * throws.
 *
 * Target-filter entry lists inside NRCalibrationInfo and NRDetectorInfo records handed out are
 * allocations of the library; an array element the library filled before is released by the
 * library when it fills the element again. */
#ifndef OVANT_NRDLL_H
#define OVANT_NRDLL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
/* Default visibility keeps a symbol in the library's dynamic table even in a build that hides
   symbols, and extern "C" keeps its name plain. The benchmark depends on both, as it loads the
   library at run time and looks exports up by name. */
#define NRDLL_EXPORT __attribute__((visibility("default")))
#else
#define NRDLL_EXPORT
#endif

/* Application modes. */
#define NR_MODE_DETECTORS 1
/* The mode values equal those of ApplicationMode in NRLibrary.h and travel as a plain byte, so a
   change here needs the same change there. That enum's 0, NoApplicationMode, has no macro. */
#define NR_MODE_FIRMWARE_UPGRADE 2
#define NR_MODE_PRODUCTION_TEST 3

/* Four bytes with the year low byte first: day 5, month 3, year 2000 is stored as 05 03 D0 07. */
typedef struct {
    uint8_t Day;
    uint8_t Month;
    uint16_t Year;
} NRCalibrationDate;

/* 20 bytes without hidden gaps, so an Entries list is walked in steps of 20. */
typedef struct {
    uint16_t Value; /* 0 marks the entry invalid */
    /* For example, 0x13 has bits 0, 1 and 4 set: valid in modes 1 and 2, default in mode 1. */
    uint8_t Flags;  /* bits 0-3 valid in modes 1-4, bits 4-7 default in modes 1-4 */
    char Name[15];
    /* Directly behind the 15 bytes of Name, so with 0 here even a name that fills its field reads
       as a C string. */
    char Terminator;
    uint8_t Pad;
} NRTargetFilterEntry;

/* 24 bytes with 64-bit pointers, hence returned through the caller's buffer on x86-64. */
typedef struct {
    NRCalibrationDate Date;
    NRCalibrationDate MasDate;
    uint32_t Count;
    /* Spells out the gap that the alignment of the pointer would create anyway, at offset 12. */
    uint32_t Pad;
    /* Copying the record copies this pointer and not the list, so release the list once, whichever
       copy is used. The benchmark does it with std::free. */
    NRTargetFilterEntry* Entries;
} NRCalibrationInfo;

/* Bytes 0 and 1: the 16-bit word, low byte first; byte 2: the byte. */
typedef struct {
    /* A word of 0x0102 with a byte of 3 is stored as 02 01 03. */
    uint8_t Bytes[3];
} NRHardwareVersion;

typedef struct {
    uint16_t Results[6];
} NRSelfTestStatus;

/* 64 bytes: six 4-byte fields put Calibration at offset 24, a multiple of 8 as its pointer needs,
   and Pad closes the record. Arrays of it are filled by the library, so the size is part of the
   interface. */
typedef struct {
    uint32_t ConnectionKind; /* 1 USB, 2 radio */
    uint32_t Kind;           /* detector kind 1-5 */
    uint32_t FirmwareVersion;
    /* One byte longer than NRHardwareVersion, so a copy between the two must not go by the size of
       this field. */
    uint8_t HardwareVersion[4];
    /* The id that the per-detector exports take; the benchmark passes this value on to connect and
       measure. */
    uint32_t NameSerial;
    uint32_t RawSerial;
    NRCalibrationInfo Calibration;
    NRSelfTestStatus SelfTest;
    uint8_t VariantFlag;
    uint8_t Pad[3];
} NRDetectorInfo;

/* Exactly 16 bytes, the largest record x86-64 still returns in registers. One more field would
   move the result to a caller's buffer and break programs built against the old layout. */
typedef struct {
    uint32_t BatteryState;
    uint32_t Charging;
    uint32_t BatteryByte;
    uint8_t BatteryPercent;
    uint8_t Pad[3];
} NRBatteryStatus;

/* 20 bytes, so returned through the caller's buffer, unlike NRBatteryStatus. Pad1 brings the first
   latch to offset 8. */
typedef struct {
    uint32_t StatusCode;
    uint16_t StatusFlag;
    uint8_t StatusValue;
    uint8_t Pad1;
    uint16_t StartLatch;
    uint16_t DataLatch;
    uint16_t EndLatch;
    uint16_t DeferredStart;
    uint16_t Status4Latch;
    uint16_t Pad2;
} NRMeasurementStatus;

/* Embeds two records that are also returned on their own: Battery at offset 4, Measurement at 20,
   40 bytes in all. Resizing either one shifts this record too. */
typedef struct {
    uint32_t ConnectionState; /* 1 connected, 2 lost */
    NRBatteryStatus Battery;
    NRMeasurementStatus Measurement;
} NRDetectorStatus;

/* The ten codes come first and the ten values follow in the same order, so a code is not next to
   its value: DoseCode is at offset 0, Dose at 40. The whole takes 68 bytes. */
typedef struct {
    uint32_t DoseCode, DoseRateCode, ExposureTimeCode, PulsesCode, KvpAverageCode, KvpMaximumCode,
        KvPracticalCode, PulseRateCode, PulseWidthCode, HvlCode;
    uint32_t Dose, DoseRate, ExposureTime;
    uint16_t Pulses, KvpAverage, KvpMaximum, KvPractical, PulseRate, PulseWidth;
    uint8_t Hvl;
    uint8_t ExtraByte;
    uint8_t Pad[2];
} NRMeasuredData;

/* Value leads and Code follows, the reverse of NRMeasuredData, where the codes come first. */
typedef struct {
    uint32_t Value;
    uint32_t Code;
} NRChannelValue;
typedef struct {
    NRChannelValue Channels[8];
} NRChannelData;

/* The channel is the first index: Channels[2][3] is word 2 * 6 + 3 = 15, at byte 60 of 192. */
typedef struct {
    uint32_t Channels[8][6];
} NROffsetData;

/* The fields do not follow the order of the numbers in their names: FromP1 begins at byte 84, and
   FromP173 comes after FromP65, at byte 180. Use the names rather than a running index. The record
   takes 200 bytes. */
typedef struct {
    uint32_t FromP97[8];
    uint32_t FromP129[8];
    uint32_t FromP161, FromP165, FromP169, FromP177, FromP185;
    uint32_t FromP1[8];
    uint32_t FromP33[8];
    uint32_t FromP65[8];
    float FromP173;
    float FromP181;
    uint8_t FromP189[12];
} NRCalibrationData;

/* 116 bytes. Values and MoreValues are adjacent, at offsets 32 and 72, but are separate arrays: an
   index of 10 into Values is out of range, not the first of MoreValues. */
typedef struct {
    uint32_t FromP31;
    uint32_t FromP40;
    uint32_t Status;
    uint32_t Codes[5];
    float Values[10];
    float MoreValues[7];
    uint16_t StartLatch, DataLatch, EndLatch, DeferredStart, SecondEndLatch;
    uint16_t FromP49, FromP51, Pad;
} NRDosimeterMeasuredData;

typedef struct {
    uint32_t Status;
    uint32_t Codes[3];
    float Values[3];
    uint32_t FromP17;
    uint16_t StartLatch, DataLatch, EndLatch, StartPending;
} NRMasMeasuredData;

typedef struct {
    float FromP9;
    float FromP13;
    uint32_t FromP1;
    uint32_t FromP5;
    uint16_t FromP17;
    uint16_t Pad;
} NRMasDiagData;

/* Made up of 4-byte members, so there is no padding: 44 bytes. */
typedef struct {
    uint32_t SetNumber;
    uint32_t Constants[6];
    float Factor;
    uint32_t FromP38, FromP2, FromP6;
} NRMasCalConstants;

/* SecondSelector comes before FirstSelector. Fill the record by field name, since the initialiser
   {1, 2, 0} would put 1 into SecondSelector. */
typedef struct {
    uint32_t SecondSelector, FirstSelector, Value;
} NRMasCalSettings;

typedef struct {
    uint32_t Mode;
    uint8_t Flag;
    uint8_t Pad[3];
} NRDosimeterMode;

typedef struct {
    uint32_t Field1, Field2, Field3, Field4;
    uint16_t Field5;
    uint16_t Pad;
} NRDosimeterUnit;

typedef struct {
    uint32_t Mode;
    float Values[5];
    uint8_t FirstFlag, SecondFlag;
    uint8_t Pad[2];
} NRAdcfRecord;

typedef struct {
    float Temperature;
    float Pressure;
} NRTempPressureOffsets;

/* Neither name has a terminator behind it as NRTargetFilterEntry does. A ChamberName of 15
   characters runs straight into CalFactorName, so read both with a bound of 15. */
typedef struct {
    uint16_t Chamber;
    uint16_t CalFactor;
    char ChamberName[15];
    char CalFactorName[15];
} NRIonChamberCalFactor;

typedef struct {
    uint8_t Bytes[3];
} NRReadOutVersion;

/* Up to 26 points of one block. */
typedef struct {
    /* 104 bytes a block. A longer waveform takes several calls: 60 points come as 26, 26 and 8. */
    uint32_t Points[26];
} NRMasWaveformPoints;

/* Two of the eight bytes keep what the caller had there, so clear the record before the call if
   all eight are read. */
typedef struct {
    uint8_t Keys[8]; /* 6 written */
} NRKeyPadStatus;

/* Seconds come first and the year last, at offset 28, between two unused words in front and four
   behind. The size stays 48 bytes with them, so they cannot be dropped. */
typedef struct {
    uint32_t Unused0, Unused1, Second, Minute, Hour, Day, Month, Year;
    uint32_t Unused[4];
} NRDateTimeRecord;

/* Name begins at offset 10 and ends at 24 with no terminator of its own; Pad2 fills the record up
   to 28 bytes. */
typedef struct {
    uint8_t Flag;
    uint8_t Pad1[3];
    uint32_t Value;
    uint16_t Number;
    char Name[15];
    uint8_t Pad2[3];
} NRCalFactorRecord;

/* 52 bytes. TargetFilter starts at the odd offset 21, right after PercentKv, and its 15 bytes
   leave no room for a terminator when full. */
typedef struct {
    int32_t DoseUnit, DoseRateUnit, FluoroType, TimeUnit;
    uint16_t Delay;
    uint8_t IncludeDelay, IncludeDelayHigh;
    uint8_t PercentKv;
    char TargetFilter[15];
    uint8_t Unused[16];
} NRMeasurementSettingsRecord;

/* Name has 16 bytes here, the span that Name and Terminator take together in NRTargetFilterEntry. */
typedef struct {
    uint32_t DataLength;
    uint32_t HeaderValue;
    char Name[16];
    uint8_t Code;
    uint8_t Pad[3];
} NRTargetFilterUpload;

/* Registration and shutdown (any state). */
NRDLL_EXPORT void NRRegisterApplication(uint8_t mode);
NRDLL_EXPORT void NRCloseApplication(void);
NRDLL_EXPORT int32_t NRBeep(uint32_t frequency, uint32_t durationMs);

/* Scan, connect and handler state (detector mode). */
NRDLL_EXPORT void NRScanForDetectors(void);
/* The scan call returns nothing, so its end is learned by polling here. The benchmark waits for 2
   and gives up after about 30 seconds; a caller needs some such limit of its own. */
NRDLL_EXPORT int32_t NRGetScanCompleteStatus(void);
NRDLL_EXPORT void NRStopScanningAndReset(void);
NRDLL_EXPORT uint8_t NRGetNumberOfDetectors(uint32_t kind);
/* No capacity is passed, so the library cannot tell how many elements out has room for. The caller
   must provide enough of them beforehand. */
NRDLL_EXPORT int16_t NRGetDetectorInfoOfType(uint32_t kind, NRDetectorInfo* out);
/* ids and kinds run in parallel, with count pairs and at most 255. ids is not const, so give it
   writable storage rather than a shared constant table. */
NRDLL_EXPORT int16_t NRConnectToDetectors(uint32_t* ids, const uint8_t* kinds, uint8_t count);
NRDLL_EXPORT int16_t NRDeviceChanged(uint32_t id);
/* The benchmark calls this after connecting, to keep battery requests from falling between the
   requests it times. */
NRDLL_EXPORT void NRPauseUpdateThread(void);
NRDLL_EXPORT void NRResumeUpdateThread(void);
NRDLL_EXPORT int16_t NRGetUSBStatus(void);
NRDLL_EXPORT int16_t NRGetZigBeeStatus(void);

/* Identity and state: per detector and for all connected detectors (ascending id). */
NRDLL_EXPORT NRDetectorInfo NRGetDetectorInfo(uint32_t id);
NRDLL_EXPORT int16_t NRGetDetectorInfoOfAll(NRDetectorInfo* out);
NRDLL_EXPORT NRSelfTestStatus NRGetDetectorPOSTStatus(uint32_t id, uint16_t refresh);
/* The records carry no id, so an element is matched to its detector by position. With detectors
   700 and 300 connected, out[0] belongs to 300 and out[1] to 700. */
NRDLL_EXPORT int16_t NRGetDetectorPOSTStatusOfAll(NRSelfTestStatus* out);
NRDLL_EXPORT NRDetectorStatus NRGetDetectorStatus(uint32_t id);
NRDLL_EXPORT int16_t NRGetDetectorStatusOfAll(NRDetectorStatus* out);
NRDLL_EXPORT NRMeasuredData NRGetMeasuredData(uint32_t id, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetMeasuredDataOfAll(NRMeasuredData* out);
NRDLL_EXPORT NRMeasurementStatus NRGetMeasurementStatus(uint32_t id, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetMeasurementStatusOfAll(NRMeasurementStatus* out);
NRDLL_EXPORT NRBatteryStatus NRGetBatteryStatus(uint32_t id, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetBatteryStatusOfAll(NRBatteryStatus* out);
NRDLL_EXPORT uint32_t NRGetCalibrationDate(uint32_t id, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetCalibrationDateOfAll(uint32_t* out);
NRDLL_EXPORT NRCalibrationInfo NRGetCalibrationInfo(uint32_t id, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetCalibrationInfoOfAll(NRCalibrationInfo* out);
NRDLL_EXPORT uint32_t NRGetFirmwareVersion(uint32_t id, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetFirmwareVersionOfAll(uint32_t* out);
NRDLL_EXPORT NRHardwareVersion NRGetHardwareVersion(uint32_t id, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetHardwareVersionOfAll(NRHardwareVersion* out);
NRDLL_EXPORT uint32_t NRGetDetectorType(uint32_t id, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetDetectorTypeOfAll(uint32_t* out);
NRDLL_EXPORT uint32_t NRGetDeviceType(uint32_t id, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetDeviceTypeOfAll(uint32_t* out);
/* This call and the next two give a result beside the record, so failure can be told from data.
   The getters that return their record by value have no such separate result. */
NRDLL_EXPORT int16_t NRGetCalibrationData(uint32_t id, NRCalibrationData* out, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetChannelData(uint32_t id, NRChannelData* out, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetOffsetData(uint32_t id, NROffsetData* out, uint16_t refresh);

/* Settings: per detector and to all connected detectors. */
NRDLL_EXPORT int16_t NRSetDetectorMode(uint32_t id, uint32_t mode);
NRDLL_EXPORT int16_t NRSetDetectorModeToAll(uint32_t mode);
NRDLL_EXPORT int16_t NRSetSetup(uint32_t id, uint32_t setup);
NRDLL_EXPORT int16_t NRSetSetupToAll(uint32_t setup);
NRDLL_EXPORT int16_t NRSetMeasurementSettings(uint32_t id,
                                              const NRMeasurementSettingsRecord* settings);
NRDLL_EXPORT int16_t NRSetMeasurementSettingsToAll(const NRMeasurementSettingsRecord* settings);
/* Returns nothing, so a caller cannot learn from it whether the detector took the setting. */
NRDLL_EXPORT void NREnableMeasurement(uint32_t id);
NRDLL_EXPORT void NREnableMeasurementToAll(void);
NRDLL_EXPORT void NRDisableMeasurement(uint32_t id);
NRDLL_EXPORT void NRDisableMeasurementToAll(void);
NRDLL_EXPORT int16_t NRSetPowerMode(uint32_t id, uint32_t mode);
NRDLL_EXPORT int16_t NRSetPowerModeToAll(uint32_t mode);
NRDLL_EXPORT int16_t NRSetConnectionStatus(uint32_t id, uint32_t status);
NRDLL_EXPORT int16_t NRSetConnectionStatusToAll(uint32_t status);
/* The table comes without a length: its size is an agreement that the compiler cannot check. */
NRDLL_EXPORT int16_t NRSetCalibrationTable(uint32_t id, const uint8_t* table);
NRDLL_EXPORT int16_t NRSetSerialNumber(uint32_t id, uint32_t serial);
NRDLL_EXPORT int16_t NRSetHardwareVersion(uint32_t id, const NRHardwareVersion* version);
NRDLL_EXPORT int16_t NRSetDetectorGainForChannel(uint32_t id, uint8_t channel, uint32_t gain);
NRDLL_EXPORT int16_t NRSetDetectorGainForChannelOfAll(uint8_t channel, uint32_t gain);
NRDLL_EXPORT int16_t NRSetDetectorGainForAllChannel(uint32_t id, uint32_t gain);
NRDLL_EXPORT int16_t NRSetDetectorGainForAllChannelOfAll(uint32_t gain);

/* Waveforms. The kV waveform arrives in the section "NR_" + eight digits of the id. */
NRDLL_EXPORT int16_t NRSetWaveformParameters(uint32_t id, const uint32_t (*parameters)[3],
                                             uint8_t option);
NRDLL_EXPORT int16_t NRGetWaveformAvailabilityStatus(uint32_t id);
/* The benchmark uses selector 0 for the kV waveform and passes the number on as the sample count
   of its transfer. */
NRDLL_EXPORT uint32_t NRGetNumberOfDataPoints(uint32_t id, uint8_t selector);
NRDLL_EXPORT int16_t NRStartWFDownload(uint32_t id, uint8_t value);

/* mAs meter. */
NRDLL_EXPORT int16_t NRSetmAsZero(uint32_t id);
NRDLL_EXPORT int16_t NREnableMASMeasurement(uint32_t id, uint16_t enable);
/* out is a single block, so a request has room for 26 points although count could hold 255. */
NRDLL_EXPORT uint8_t NRGetmAsWaveFormDataPoints(uint32_t id, uint32_t first, uint8_t step,
                                                uint8_t count, NRMasWaveformPoints* out);
NRDLL_EXPORT int32_t NRGetmAsWaveformAvailabilityStatusWithTimeOut(uint32_t id, uint32_t timeoutMs);
NRDLL_EXPORT int16_t NRGetmAsWaveformAvailabilityStatus(uint32_t id);
NRDLL_EXPORT int32_t NRGetmAsNumberOfDataPoints(uint32_t id, uint32_t* out);
NRDLL_EXPORT int16_t NRSetmAsWaveformParameters(uint32_t id, const uint32_t (*parameters)[3]);
NRDLL_EXPORT NRMasDiagData NRGetmAsDiagData(uint32_t id, uint16_t refresh);
/* A Set that takes a writable record: out is not const here, while NRSetmAsCalConstant reads its
   record through a const pointer. */
NRDLL_EXPORT int16_t NRSetmAsCalibrationSettings(uint32_t id, uint32_t selector,
                                                 NRMasCalSettings* out);
NRDLL_EXPORT int16_t NRGetmAsCalConstant(uint32_t id, uint32_t selector, NRMasCalConstants* out);
NRDLL_EXPORT int16_t NRSetmAsCalConstant(uint32_t id, const NRMasCalConstants* constants);
NRDLL_EXPORT int16_t NRGetmAsCalDate(uint32_t id, uint32_t* out);
NRDLL_EXPORT int16_t NRSetmAsCalDate(uint32_t id, const uint32_t* date);
NRDLL_EXPORT NRMasMeasuredData NRGetmAsMeasuredData(uint32_t id, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetmAsInput(uint32_t id, uint32_t* out);
NRDLL_EXPORT int16_t NRSetmAsInput(uint32_t id, uint32_t value);

/* Dosimeter and ion chambers. The chamber file arrives in the detector's section. */
NRDLL_EXPORT NRDosimeterMeasuredData NRGetDosimeterMeasuredData(uint32_t id, uint16_t refresh);
NRDLL_EXPORT int16_t NRGetDosimeterMode(uint32_t id, NRDosimeterMode* out);
NRDLL_EXPORT int16_t NRSetDosimeterMode(uint32_t id, const NRDosimeterMode* mode);
NRDLL_EXPORT int16_t NRGetDosimeterUnit(uint32_t id, NRDosimeterUnit* out);
NRDLL_EXPORT int16_t NRSetDosimeterUnit(uint32_t id, const NRDosimeterUnit* unit);
NRDLL_EXPORT int16_t NRGetADCF(uint32_t id, NRAdcfRecord* out);
NRDLL_EXPORT int16_t NRSetADCF(uint32_t id, const NRAdcfRecord* adcf);
NRDLL_EXPORT int16_t NRGetTempPressureOffset(uint32_t id, NRTempPressureOffsets* out);
NRDLL_EXPORT int16_t NRSetTempPressureOffset(uint32_t id, const NRTempPressureOffsets* offsets);
NRDLL_EXPORT int16_t NRResetExposure(uint32_t id);
NRDLL_EXPORT int16_t NRUnlockDetector(uint32_t id, uint16_t flag);
NRDLL_EXPORT uint8_t NRGetNoOfIonChambers(uint32_t id);
NRDLL_EXPORT int16_t NRGetChamberFileInfo(uint32_t id);
/* The type asks for a pointer to exactly 15 characters. The literal "ABC" is an array of 4 and
   does not fit: copy a short name into a zeroed char[15] and pass its address. */
NRDLL_EXPORT int16_t NRAddNewIonChamber(uint32_t id, const char (*name)[15]);
NRDLL_EXPORT int16_t NREditIonChamber(uint32_t id, uint16_t chamber, const char (*name)[15]);
NRDLL_EXPORT int16_t NRDeleteIonChamber(uint32_t id, uint16_t chamber);
NRDLL_EXPORT int16_t NRDeleteAllIonChambers(uint32_t id);
NRDLL_EXPORT int16_t NRSetIonChamberCalFactor(uint32_t id, uint16_t chamber, uint16_t calFactor);
NRDLL_EXPORT int16_t NRGetIonChamberCalFactor(uint32_t id, NRIonChamberCalFactor* out);
NRDLL_EXPORT int16_t NRAddNewCalFactor(uint32_t id, uint16_t chamber,
                                       const NRCalFactorRecord* factor);
NRDLL_EXPORT int16_t NREditCalfactor(uint32_t id, uint16_t chamber,
                                     const NRCalFactorRecord* factor);
/* indices holds 16-bit numbers, so a count of 3 stands for 6 bytes. */
NRDLL_EXPORT int16_t NRDeleteCalfactor(uint32_t id, uint16_t chamber, uint8_t count,
                                       const uint16_t* indices);

/* Target filters, radio quality and raw bytes. */
NRDLL_EXPORT uint8_t NRGetNumberOfValidTargetFilters(uint32_t id, uint16_t refresh);
NRDLL_EXPORT uint8_t NRGetNumberOfInvalidTargetFilters(uint32_t id);
/* The count is a single byte, so no more than 255 entries can be reported. */
NRDLL_EXPORT void NRGetValidTargetFilters(uint32_t id, NRTargetFilterEntry* out, uint8_t* count);
NRDLL_EXPORT void NRGetAllInvalidTargetFilters(uint32_t id, NRTargetFilterEntry* out,
                                               uint8_t* count);
NRDLL_EXPORT void NRGetDefaultTargetFilter(uint32_t id, NRTargetFilterEntry* out);
NRDLL_EXPORT int16_t NRUploadTargetFilter(uint32_t id, const NRTargetFilterUpload* upload);
NRDLL_EXPORT int16_t NRGetUploadStatus(uint32_t id);
NRDLL_EXPORT int16_t NRSendByteArray(uint32_t id, const uint8_t* data, uint16_t length);
/* Lengths are 16-bit: a larger size would be cut off silently, 65537 becoming 1, so check the
   range before the call. */
NRDLL_EXPORT int16_t NRSendReceiveByteArray(uint32_t id, const uint8_t* data, uint16_t length,
                                            uint8_t* reply, uint16_t* replyLength);
NRDLL_EXPORT uint8_t NRGetZigBeeRSSI(uint32_t id, uint32_t kind);

/* Firmware-upgrade mode. */
NRDLL_EXPORT uint32_t NRGetTypeOfDevice(void);
NRDLL_EXPORT int16_t NRUpgradeFirmware(uint32_t section, uint32_t imageSize, uint8_t argument);
/* Split the result before use: 0x0000000200000032 is state 2 in the high half and 50 percent in
   the low half. Taking both from one call keeps them a matching pair. */
NRDLL_EXPORT uint64_t NRGetFirmwareUpgradationStatus(void);
NRDLL_EXPORT void NRAbortFirmwareUpgrade(void);

/* Production-test mode (the dual exports above drop their id in this mode). */
NRDLL_EXPORT int16_t NRTestZigBee(uint32_t linkKind);
NRDLL_EXPORT int16_t NRCheckStatus(void);
NRDLL_EXPORT int16_t NRConnect(uint16_t a, uint16_t flag);
NRDLL_EXPORT int16_t NRGetReadOutVersionInfo(NRReadOutVersion* out);
NRDLL_EXPORT int16_t NRGetHardwareVersionForPTS(NRHardwareVersion* out);
NRDLL_EXPORT int16_t NRGetTypeOfDetector(uint32_t* out);
/* The first argument is there for the signature alone. The record comes back through out, whereas
   NRGetmAsMeasuredData returns the same type by value. */
NRDLL_EXPORT int16_t NRGetPmAsMeasuredData(uint32_t unused, NRMasMeasuredData* out,
                                           uint16_t refresh);
NRDLL_EXPORT uint32_t NRGetSerialNumber(void);
NRDLL_EXPORT int16_t NRGetBatteryStatusOfDevice(NRBatteryStatus* out);
NRDLL_EXPORT int16_t NRStartTest(uint32_t kind);
NRDLL_EXPORT int16_t NRStopTest(uint32_t value);
NRDLL_EXPORT int16_t NRSetBuzzerStatus(uint8_t value);
NRDLL_EXPORT int16_t NRSetLEDStatus(uint32_t a, uint32_t b, uint8_t c);
NRDLL_EXPORT int16_t NRGetKeyPadStatus(NRKeyPadStatus* out);
NRDLL_EXPORT int16_t NRSetDateTime(const NRDateTimeRecord* value);
NRDLL_EXPORT int16_t NRGetDateTime(NRDateTimeRecord* out);

#ifdef __cplusplus
}
#endif

#endif
