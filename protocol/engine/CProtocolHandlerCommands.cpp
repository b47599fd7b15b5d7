// The device command set: one request packet (or a fixed sequence) per member, and the copies
// of the stored values the replies left.
#include <algorithm>
#include <bit>

#include "protocol/engine/CProtocolHandler.h"

namespace protocol {

namespace {

// Names travel in fields of exactly this size, and nameOf accepts only char arrays of this length,
// so a record whose name array has another size fails to compile.
constexpr std::size_t kNameBytes = 15;
// L counts the command byte, the two-byte chamber and two bytes per number: 126 numbers give 2 x
// 126 + 3 = 255, while 127 would give 257 and no longer fit one byte.
constexpr std::size_t kMaxCalfactorNumbers = 126;  // L = 2 x count + 3 must stay <= 255

// Day sits in bits 0 to 7, month in bits 8 to 15 and year from bit 16 up, so 5 March 2024 becomes
// 0x07E80305. Dates packed this way also compare in calendar order as plain integers.
std::uint32_t packDate(const CalibrationDate& date) {
    return date.Day | (std::uint32_t{date.Month} << 8) | (std::uint32_t{date.Year} << 16);
}

// Inverse of packDate; the narrowing casts do the masking, so 0x07E80305 gives day 5, month 3,
// year 2024.
CalibrationDate unpackDate(std::uint32_t value) {
    return CalibrationDate{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                           static_cast<std::uint16_t>(value >> 16)};
}

// The view spans the whole array, with no search for a terminator, so a name that fills every byte
// is still read within bounds. It points into the record, which must outlive the view.
std::string_view nameOf(const char (&name)[kNameBytes]) {
    return {name, kNameBytes};
}

// 0 for 0, 1 for 1, 2 for anything else: the selector byte of several mAs commands.
std::uint8_t selectorByte(std::uint32_t value) {
    return value > 1 ? 2 : std::uint8_t(value);
}

}  // namespace

// --- helpers ---

std::uint16_t CProtocolHandler::send(const PacketBuilder& packet, std::uint16_t wait) {
    // The finished packet is kept in a local because SendAndWait needs both the bytes and byte 2
    // of them, and the buffer has to stay alive for the whole call.
    const std::vector<std::uint8_t> bytes = packet.finish();
    return SendAndWait(bytes, bytes[2], ToSend, wait);
}

std::uint16_t CProtocolHandler::sendPlain(std::uint8_t command, std::uint16_t wait) {
    return send(PacketBuilder(command), wait);
}

// Common path of the getters with a refresh argument. With refresh 0 there is no traffic and the
// last stored values are copied; otherwise the commands run in list order and the copy comes after
// the last one.
std::uint16_t CProtocolHandler::getWithRefresh(std::initializer_list<std::uint8_t> commands,
                                               std::uint16_t refresh,
                                               const std::function<bool()>& copy) {
    if (refresh) {
        for (const std::uint8_t command : commands) {
            const std::uint16_t result = sendPlain(command);
            // Any result other than 1 ends the sequence and goes back to the caller unchanged. The
            // copy step is skipped, so the caller's output keeps its old contents.
            if (result != 1)
                return result;
        }
    }
    // A copy step that reports false becomes result 0, even if every command before it succeeded.
    return copy() ? 1 : 0;
}

// For values guarded by withValues. The stored member comes in by reference and is read only
// inside the copy step, after the refresh, so the caller gets what the reply left and not what was
// there at the time of the call.
template <class T>
std::uint16_t CProtocolHandler::getStored(std::uint8_t command, std::uint16_t refresh, T& out,
                                          const T& stored) {
    return getWithRefresh({command}, refresh, [&] {
        out = withValues([&] { return stored; });
        return true;
    });
}

// Same as getStored, but for the records guarded by withDetectorData, whose own outcome decides
// between 1 and 0. Pick the helper by the guard that protects the member.
template <class T>
std::uint16_t CProtocolHandler::getLocked(std::uint8_t command, std::uint16_t refresh, T& out,
                                          const T& stored) {
    return getWithRefresh({command}, refresh,
                          [&] { return withDetectorData([&] { out = stored; }); });
}

// For getters without a refresh argument: the request is sent on every call, and out is written
// only when the result is 1.
template <class T>
std::uint16_t CProtocolHandler::query(std::uint8_t command, T& out, const T& stored) {
    const std::uint16_t result = sendPlain(command);
    if (result == 1)
        out = withValues([&] { return stored; });
    return result;
}

// --- identity and status ---

std::uint16_t CProtocolHandler::GetDeviceType(std::uint32_t& out, std::uint16_t refresh) {
    const std::uint16_t result = getStored(0x12, refresh, out, deviceType_);
    // Only result 0 clears out. Any other failure code leaves the caller's value as it was, so
    // check the result before using it.
    if (result == 0)
        out = 0;
    return result;
}

std::uint16_t CProtocolHandler::GetDetectorType(std::uint32_t& out, std::uint16_t refresh) {
    const std::uint16_t result = getStored(0x05, refresh, out, detectorInfo_.Kind);
    if (result == 0)
        out = 0;
    return result;
}

std::uint16_t CProtocolHandler::GetSerialNumber(std::uint32_t& out, std::uint16_t refresh) {
    // The command depends on the device type known so far, so that type has to be stored before
    // the first refresh here. Type 1 is asked with 0x1E, the others with 0x06.
    const std::uint8_t command = storedDeviceType() == 1 ? 0x1E : 0x06;
    // This hands out the raw serial, not NameSerial; the two can differ by the offset that
    // SetSerialNumber works out.
    return getStored(command, refresh, out, detectorInfo_.RawSerial);
}

std::uint16_t CProtocolHandler::GetFirmwareVersion(std::uint32_t& out, std::uint16_t refresh) {
    return getStored(0x07, refresh, out, detectorInfo_.FirmwareVersion);
}

std::uint16_t CProtocolHandler::GetHardwareVersion(HardwareVersion& out, std::uint16_t refresh) {
    // Uses the same command as GetFirmwareVersion, so reading both needs just one refresh; the
    // second call can pass 0.
    return getStored(0x07, refresh, out, detectorInfo_.HardwareVersion);
}

std::uint16_t CProtocolHandler::GetCalibrationDate(std::uint32_t& out, std::uint16_t refresh) {
    return getWithRefresh({0x08}, refresh, [&] {
        // The date is copied out under the guard first and packed afterwards, so day, month and
        // year belong to the same reply.
        out = packDate(withValues([&] { return detectorInfo_.Calibration.Date; }));
        return true;
    });
}

std::uint16_t CProtocolHandler::GetCalibrationInfo(CalibrationInfo& out, std::uint16_t refresh) {
    if (refresh) {
        std::uint16_t result = sendPlain(0x08);
        if (result != 1)
            return result;
        // The kind is taken from storage after the 0x08 exchange. Only the two kinds with a mAs
        // meter have a second date to fetch, which costs one more command.
        const std::uint32_t kind = withValues([&] { return detectorInfo_.Kind; });
        if (kind == HalvexWithMasMeter || kind == TavrinWithMasMeter) {
            std::uint32_t date = 0;
            // The call is made for its side effect on the stored MasDate; the packed value in the
            // local is dropped, and the full record is copied below.
            result = GetmAsCalDate(date);
            if (result != 1)
                return result;
        }
    }
    // The plain assignment copies the Entries pointer too, so the next statement replaces it with
    // a separate array. Both happen under one guard, which keeps Count and Entries in step. The
    // caller owns that array and releases it with FreeTargetFilterEntries; an array already held
    // in out is not released here.
    withValues([&] {
        out = detectorInfo_.Calibration;
        out.Entries = CopyTargetFilterEntries(detectorInfo_.Calibration.Entries,
                                              detectorInfo_.Calibration.Count);
    });
    return 1;
}

std::uint16_t CProtocolHandler::GetDetectorInfo(DetectorInfo& out, std::uint16_t refresh) {
    if (refresh) {
        std::uint16_t result = sendPlain(0x1A);
        if (result != 1)
            return result;
        // The kind must be read after the 0x1A exchange, since it selects which calibration
        // request follows.
        const std::uint32_t kind = withValues([&] { return detectorInfo_.Kind; });
        if (kind == HalvexDetector || kind == TavrinDosimeter || kind == HalvexWithMasMeter ||
            kind == TavrinWithMasMeter) {
            // Value-initialised so that Entries is null, not garbage, if GetCalibrationInfo
            // returns early; the release below runs before the result is checked.
            CalibrationInfo calibration{};
            result = GetCalibrationInfo(calibration, 1);
            // The nested call is wanted only for refreshing the stored record. Its private copy of
            // the entries would leak if it were not released here.
            FreeTargetFilterEntries(calibration.Entries);
        } else {
            // The remaining kinds skip the 0x08 request and refresh just the mAs date.
            std::uint32_t date = 0;
            result = GetmAsCalDate(date);
        }
        if (result != 1)
            return result;
    }
    // As in GetCalibrationInfo, the caller receives its own entry array and has to release it.
    withValues([&] {
        out = detectorInfo_;
        out.Calibration.Entries = CopyTargetFilterEntries(detectorInfo_.Calibration.Entries,
                                                          detectorInfo_.Calibration.Count);
    });
    return 1;
}

std::uint16_t CProtocolHandler::GetDetectorPOSTStatus(SelfTestStatus& out, std::uint16_t refresh) {
    // Two requests fill the one self-test record, so the copy is made only when both have
    // succeeded.
    return getWithRefresh({0x09, 0x0A}, refresh, [&] {
        out = withValues([&] { return detectorInfo_.SelfTest; });
        return true;
    });
}

// Caller holds the detector-data lock. Reading the status clears the one-shot latches
// (not the deferred start).
MeasurementStatus CProtocolHandler::takeMeasurementStatus() {
    // The copy is taken before the latches are cleared, so each event is reported once.
    // GetDetectorStatus and GetMeasurementStatus both come through here: whichever polls first
    // consumes the latch, and the other no longer sees it.
    const MeasurementStatus status = measurementStatus_;
    measurementStatus_.StartLatch = 0;
    measurementStatus_.DataLatch = 0;
    measurementStatus_.EndLatch = 0;
    measurementStatus_.Status4Latch = 0;
    return status;
}

std::uint16_t CProtocolHandler::GetDetectorStatus(DetectorStatus& out, std::uint16_t refresh) {
    return getWithRefresh({0x0C, 0x0B}, refresh, [&] {
        return withDetectorData([&] {
            out.ConnectionState = connectionState_;
            // The values guard is taken inside the detector-data guard. Code that needs both
            // should nest them in this order, because the opposite nesting in another thread could
            // deadlock.
            out.Battery = withValues([&] { return battery_; });
            out.Measurement = takeMeasurementStatus();
        });
    });
}

std::uint16_t CProtocolHandler::GetMeasurementStatus(MeasurementStatus& out,
                                                     std::uint16_t refresh) {
    return getWithRefresh({0x0C}, refresh,
                          [&] { return withDetectorData([&] { out = takeMeasurementStatus(); }); });
}

std::uint16_t CProtocolHandler::GetBatteryStatus(BatteryStatus& out, std::uint16_t refresh) {
    return getStored(0x0B, refresh, out, battery_);
}

std::uint16_t CProtocolHandler::GetMeasuredData(MeasuredData& out, std::uint16_t refresh) {
    return getLocked(0x0D, refresh, out, measuredData_);
}

std::uint16_t CProtocolHandler::GetChannelData(ChannelData& out, std::uint16_t refresh) {
    return getLocked(0x11, refresh, out, channelData_);
}

std::uint16_t CProtocolHandler::GetOffsetData(OffsetData& out, std::uint16_t refresh) {
    return getLocked(0x32, refresh, out, offsetData_);
}

std::uint16_t CProtocolHandler::GetCalibrationData(CalibrationData& out, std::uint16_t refresh) {
    return getLocked(0x2D, refresh, out, calibrationData_);
}

std::uint16_t CProtocolHandler::GetDosimeterMeasuredData(DosimeterMeasuredData& out,
                                                         std::uint16_t refresh) {
    return getWithRefresh({0x56}, refresh, [&] {
        return withDetectorData([&] {
            // Copy first, then clear, in one guarded step: a latch set by a reply between two
            // separate steps would be lost. DeferredStart is not cleared by reading.
            out = dosimeterData_;
            dosimeterData_.StartLatch = 0;
            dosimeterData_.DataLatch = 0;
            dosimeterData_.EndLatch = 0;
            dosimeterData_.SecondEndLatch = 0;
        });
    });
}

std::uint16_t CProtocolHandler::GetmAsMeasuredData(MasMeasuredData& out, std::uint16_t refresh) {
    return getWithRefresh({0x57}, refresh, [&] {
        return withMasData([&] {
            // Same one-shot reading as for the dosimeter, but under the mAs guard; StartPending
            // survives the read.
            out = masData_;
            masData_.StartLatch = 0;
            masData_.DataLatch = 0;
            masData_.EndLatch = 0;
        });
    });
}

std::uint16_t CProtocolHandler::GetmAsDiagData(MasDiagData& out, std::uint16_t refresh) {
    return getWithRefresh({0x68}, refresh,
                          [&] { return withMasData([&] { out = masDiagData_; }); });
}

std::uint16_t CProtocolHandler::GetDateTime(DateTimeRecord& out, std::uint16_t refresh) {
    return getStored(0x38, refresh, out, dateTime_);
}

std::uint16_t CProtocolHandler::GetNumberOfDataPoints(std::uint32_t& out, std::uint8_t selector,
                                                      std::uint16_t refresh) {
    if (refresh) {
        // The selector matters only when refreshing; with refresh 0 it is ignored and the last
        // count is returned, whatever selector produced it.
        const std::uint16_t result = send(PacketBuilder(0x0E).u8(selector), 1);
        if (result != 1) {
            out = 0;
            return result;
        }
    }
    // The same member also serves GetmAsNumberOfDataPoints, which resets it first, so an
    // unrefreshed read after that call does not give the earlier detector count.
    out = withValues([&] { return numberOfDataPoints_; });
    return 1;
}

std::uint16_t CProtocolHandler::GetKeyPadStatus(KeyPadStatus& out) {
    // Sends nothing: it returns the stored key states, which StartTest resets for kind 3.
    out = withValues([&] { return keyPad_; });
    return 1;
}

std::uint16_t CProtocolHandler::GetFirmwareUpgradationStatus(FirmwareUpgradeStatus& out) {
    out.FirmwarePercent = FirmwarePercent;
    out.FirmwareStatus = FirmwareStatus;
    return 1;
}

// --- settings ---

std::uint16_t CProtocolHandler::SetDetectorMode(std::uint32_t mode) {
    // Stored before sending and kept whatever the result. The target filter getters choose their
    // list by this stored mode.
    withValues([&] { detectorMode_ = mode; });
    return send(PacketBuilder(0x01).u8(mode), 0);
}

std::uint16_t CProtocolHandler::SetMeasurementSettings(const MeasurementSettingsRecord& settings) {
    withValues([&] { measurementSettings_ = settings; });
    // Bit 0 is the dose unit, bit 1 the time unit, and bits 2 and 3 hold DoseRateUnit - 1.
    // DoseUnit 2, TimeUnit 1 and DoseRateUnit 3 give 0x01 | (2 << 2) = 0x09.
    std::uint8_t flags = 0;
    if (settings.DoseUnit == 2)
        flags |= 0x01;
    if (settings.TimeUnit == 2)
        flags |= 0x02;
    // The range check keeps the shifted value within its two bits. A unit outside 1 to 4 leaves
    // them 0, which reads the same as unit 1.
    if (settings.DoseRateUnit >= 1 && settings.DoseRateUnit <= 4) {
        flags |= static_cast<std::uint8_t>((settings.DoseRateUnit - 1) << 2);
    }
    // The field order is the wire layout. A FluoroType other than 2 goes out as 1, while the
    // stored settings keep the caller's original value.
    return send(PacketBuilder(0x02)
                    .u8(settings.IncludeDelay)
                    .be16(settings.Delay)
                    .u8(settings.PercentKv)
                    .u8(flags)
                    .u8(settings.FluoroType == 2 ? 2 : 1)
                    .text(nameOf(settings.TargetFilter), kNameBytes),
                0);
}

std::uint16_t CProtocolHandler::SetSetup(std::uint32_t value) {
    withValues([&] { setupValue_ = value; });
    return send(PacketBuilder(0x03).u8(value), 0);
}

std::uint16_t CProtocolHandler::EnableMeasurement() {
    const std::uint16_t result = sendPlain(0x04, 0);
    // The local state is reset whatever the send result, so that latches left from an earlier
    // measurement are not reported as new events. Unlike a status read, this also clears the
    // deferred start.
    withDetectorData([&] {
        measurementStatus_.StatusCode = 6;
        measurementStatus_.StatusValue = 0;
        measurementStatus_.StartLatch = 0;
        measurementStatus_.DataLatch = 0;
        measurementStatus_.EndLatch = 0;
        measurementStatus_.DeferredStart = 0;
        measurementStatus_.Status4Latch = 0;
        dosimeterData_.Status = 5;
        dosimeterData_.StartLatch = 0;
        dosimeterData_.DataLatch = 0;
        dosimeterData_.EndLatch = 0;
        dosimeterData_.DeferredStart = 0;
        dosimeterData_.SecondEndLatch = 0;
    });
    // A separate step after the detector-data guard is released, so the two guards are not nested
    // here.
    withMasData([&] {
        masData_.Status = 4;
        masData_.StartLatch = 0;
        masData_.DataLatch = 0;
        masData_.EndLatch = 0;
        masData_.StartPending = 0;
    });
    return result;
}

std::uint16_t CProtocolHandler::DisableMeasurement() {
    return sendPlain(0x27, 0);
}

std::uint16_t CProtocolHandler::SetWaveformParameters(std::uint32_t first, std::uint32_t count,
                                                      std::uint32_t step, std::uint8_t option) {
    withValues([&] { waveformParameters_ = WaveformParameters{first, count, step}; });
    // Runs before the request goes out, so the transfer state is ready when the first data
    // arrives.
    prepareTransfer();
    // On the wire the step comes before the count, unlike in the argument list. The step has 16
    // bits there, so it must not exceed 65535.
    return send(PacketBuilder(0x13).u8(option).be32(first).be16(step).be32(count), 0);
}

std::uint16_t CProtocolHandler::SetmAsWaveformParameters(const WaveformParameters& parameters) {
    withValues([&] { masWaveformParameters_ = parameters; });
    // Same order of calls as in SetWaveformParameters: prepare first, then request. The packet
    // differs only in its command and in having no option byte.
    prepareTransfer();
    return send(
        PacketBuilder(0x60).be32(parameters.First).be16(parameters.Step).be32(parameters.Count), 0);
}

std::uint16_t CProtocolHandler::SetCalibrationTable() {
    return sendPlain(0x14, 0);
}

std::uint16_t CProtocolHandler::SetSerialNumber(std::uint32_t serial) {
    constexpr std::uint32_t kOffsetStep = 10000000;
    std::uint32_t raw = serial;
    if (uniqueSerialFlag_ == 1) {
        // Remove the offset this detector was connected with. The name serial is the raw
        // serial plus that offset, so the difference names it even for raw serials of
        // 10,000,000 and more, where guessing from the size of the name serial goes wrong.
        const auto [nameSerial, rawSerial] = withValues([&] {
            return std::pair{detectorInfo_.NameSerial, detectorInfo_.RawSerial};
        });
        // Unsigned subtraction wraps when the name serial is the smaller one; the first test of
        // the condition below rules that case out before the offset is used.
        const std::uint32_t offset = nameSerial - rawSerial;
        // A usable offset is a whole multiple of 10,000,000, from 0 to 90,000,000. With name
        // serial 20,001,234 and raw serial 1,234 the offset is 20,000,000, so a new serial of
        // 20,005,678 is sent as 5,678.
        if (nameSerial >= rawSerial && offset % kOffsetStep == 0 && offset <= 9 * kOffsetStep) {
            // A new serial below the offset is sent unchanged, as subtracting would wrap around.
            if (serial >= offset)
                raw = serial - offset;
        } else {
            for (std::uint32_t k = 9; k >= 1; --k) {
                if (nameSerial > k * kOffsetStep) {
                    raw = serial - k * kOffsetStep;
                    break;
                }
            }
        }
    }
    // The raw serial travels in three bytes, so 16,777,215 is the largest that fits.
    const std::uint16_t result = send(PacketBuilder(0x15).be24(raw), 0);
    // Both numbers change together and only after success. Their difference is the offset that the
    // next call relies on.
    if (result == 1) {
        withValues([&] {
            detectorInfo_.NameSerial = serial;
            detectorInfo_.RawSerial = raw;
        });
    }
    return result;
}

std::uint16_t CProtocolHandler::SetHardwareVersion(const HardwareVersion& version) {
    // The version is stored and the device type read in one guarded step, before anything is sent;
    // a failed send does not restore the old version.
    const std::uint32_t deviceType = withValues([&] {
        detectorInfo_.HardwareVersion = version;
        return deviceType_;
    });
    const std::uint8_t low = static_cast<std::uint8_t>(version.Word);
    const std::uint8_t high = static_cast<std::uint8_t>(version.Word >> 8);
    PacketBuilder packet(0x16);
    // Type 1 takes only the high byte of Word, followed by two zeros. For Word 0x0203 it is sent
    // 2, 0, 0, while other types get 3, Byte, 2.
    if (deviceType == 1) {
        packet.u8(high).u8(0).u8(0);
    } else {
        packet.u8(low).u8(version.Byte).u8(high);
    }
    return send(packet, 0);
}

std::uint16_t CProtocolHandler::SetPowerMode(std::uint32_t mode) {
    withValues([&] { powerMode_ = mode; });
    return send(PacketBuilder(0x18).u8(mode), 1);
}

std::uint16_t CProtocolHandler::SetLEDStatus(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    // The third argument is sent before the second; keep this order when changing the call.
    return send(PacketBuilder(0x10).u8(a).u8(c).u8(b), 0);
}

std::uint16_t CProtocolHandler::SetDetectorGainForChannel(std::uint8_t channel, std::uint8_t gain) {
    return send(PacketBuilder(0x2E).u8(channel).u8(gain), 0);
}

std::uint16_t CProtocolHandler::SetDetectorGainForAllChannel(std::uint8_t gain) {
    // Channel number 0 addresses all channels at once, so passing 0 to SetDetectorGainForChannel
    // has the same effect.
    return SetDetectorGainForChannel(0, gain);
}

// The 16-bit value follows the mode byte: L = 12 then holds all four arguments.
std::uint16_t CProtocolHandler::SendChannelParameter(std::uint8_t mode, std::uint16_t x,
                                                     std::uint32_t y, std::uint32_t z) {
    return send(PacketBuilder(0x2F).u8(mode).be16(x).be32(y).be32(z), 0);
}

std::uint16_t CProtocolHandler::SetChannelParameter(std::uint16_t x, std::uint32_t y,
                                                    std::uint32_t z) {
    return SendChannelParameter(0, x, y, z);
}

std::uint16_t CProtocolHandler::SetBuzzerStatus(std::uint8_t value) {
    return send(PacketBuilder(0x33).u8(value), 0);
}

std::uint16_t CProtocolHandler::StartTest(std::uint32_t kind) {
    // The six stored keys are cleared before the test starts, so GetKeyPadStatus does not show
    // presses left from an earlier run.
    if (kind == 3) {
        withValues([&] { std::fill_n(keyPad_.Keys, 6, std::uint8_t{0}); });
    }
    return send(PacketBuilder(0x34).u8(kind), 0);
}

std::uint16_t CProtocolHandler::StopTest(std::uint8_t value) {
    return send(PacketBuilder(0x36).u8(value), 0);
}

std::uint16_t CProtocolHandler::SetDateTime(const DateTimeRecord& value) {
    // The year is sent as its distance from 2000 in one byte: 2024 goes out as 24, and only 2000
    // to 2255 can be represented.
    return send(PacketBuilder(0x37)
                    .u8(value.Day)
                    .u8(value.Month)
                    .u8(value.Year - 2000)
                    .u8(value.Hour)
                    .u8(value.Minute)
                    .u8(value.Second),
                0);
}

// --- dosimeter ---

std::uint16_t CProtocolHandler::SetDosimeterMode(const DosimeterMode& value) {
    // Bit 0 carries the flag and the bits above it the mode: mode 3 with Flag 1 gives 1 + 4 = 5.
    // Every mode other than 1, 2 and 3, including 0, is sent as 6 plus the flag.
    std::uint8_t byte = value.Flag == 1 ? 1 : 0;
    switch (value.Mode) {
        case 1:
            break;
        case 2:
            byte += 2;
            break;
        case 3:
            byte += 4;
            break;
        default:
            byte += 6;
            break;
    }
    return send(PacketBuilder(0x3F).u8(byte), 1);
}

std::uint16_t CProtocolHandler::GetDosimeterMode(DosimeterMode& out) {
    return query(0x40, out, dosimeterMode_);
}

std::uint16_t CProtocolHandler::SetDosimeterUnit(const DosimeterUnit& value) {
    // Field5 sits between Field2 and Field3 on the wire, so the packet does not follow the
    // numbering of the fields.
    return send(PacketBuilder(0x41)
                    .u8(value.Field1)
                    .u8(value.Field2)
                    .be16(value.Field5)
                    .u8(value.Field3)
                    .u8(value.Field4),
                1);
}

std::uint16_t CProtocolHandler::GetDosimeterUnit(DosimeterUnit& out) {
    return query(0x42, out, dosimeterUnit_);
}

std::uint8_t CProtocolHandler::GetNoOfIonChambers() {
    // Cleared first so that a count from an earlier call cannot be returned. The return value is
    // the count itself, and 0 stands for both no chambers and a failed request.
    withValues([&] { ionChamberCount_ = 0; });
    const std::uint16_t result = sendPlain(0x43);
    return result == 1 ? withValues([&] { return ionChamberCount_; }) : 0;
}

std::uint16_t CProtocolHandler::DeleteIonChamber(std::uint16_t chamber) {
    return send(PacketBuilder(0x46).be16(chamber), 1);
}

std::uint16_t CProtocolHandler::EditIonChamber(std::uint16_t chamber, std::string_view name) {
    return send(PacketBuilder(0x47).be16(chamber).text(name, kNameBytes), 1);
}

std::uint16_t CProtocolHandler::DeleteCalfactor(std::uint16_t chamber,
                                                std::span<const std::uint16_t> numbers) {
    // Refused before any traffic: an empty list names nothing to delete, and a longer one would
    // overflow the length byte.
    if (numbers.empty() || numbers.size() > kMaxCalfactorNumbers)
        return 0;
    PacketBuilder packet(0x48);
    packet.be16(chamber);
    for (const std::uint16_t number : numbers)
        packet.be16(number);
    return send(packet, 1);
}

std::uint16_t CProtocolHandler::EditCalfactor(std::uint16_t chamber,
                                              const CalFactorRecord& factor) {
    return send(PacketBuilder(0x49)
                    .be16(chamber)
                    .be16(factor.Number)
                    .text(nameOf(factor.Name), kNameBytes)
                    .be32(factor.Value)
                    .u8(factor.Flag),
                1);
}

std::uint16_t CProtocolHandler::SetTempPressureOffset(const TempPressureOffsets& value) {
    return send(PacketBuilder(0x4A).beFloat(value.Temperature).beFloat(value.Pressure), 1);
}

std::uint16_t CProtocolHandler::GetTempPressureOffset(TempPressureOffsets& out) {
    return query(0x4B, out, tempPressureOffsets_);
}

std::uint16_t CProtocolHandler::SetADCF(const AdcfRecord& value) {
    // SecondFlag is bit 0 and FirstFlag bit 1, so FirstFlag alone gives 2. Only the value 1 counts
    // as set.
    const std::uint8_t flags =
        static_cast<std::uint8_t>((value.SecondFlag == 1 ? 1 : 0) | (value.FirstFlag == 1 ? 2 : 0));
    // Only Values[2] to Values[4] are transmitted; changing the first two elements has no effect
    // on the packet.
    return send(PacketBuilder(0x4C)
                    .u8(value.Mode == 1 ? 1 : 0)
                    .u8(flags)
                    .beFloat(value.Values[2])
                    .beFloat(value.Values[3])
                    .beFloat(value.Values[4]),
                1);
}

std::uint16_t CProtocolHandler::GetADCF(AdcfRecord& out) {
    return query(0x4D, out, adcf_);
}

std::uint16_t CProtocolHandler::SetIonChamberCalFactor(std::uint16_t chamber,
                                                       std::uint16_t calFactor) {
    return send(PacketBuilder(0x4E).be16(chamber).be16(calFactor), 1);
}

std::uint16_t CProtocolHandler::GetIonChamberCalFactor(IonChamberCalFactor& out) {
    return query(0x4F, out, ionChamberCalFactor_);
}

std::uint16_t CProtocolHandler::AddNewIonChamber(std::string_view name) {
    // The return value is the new chamber's id, not a status. Clearing the stored id first means a
    // leftover one is never taken for the new one, and 0 signals failure.
    withValues([&] { newChamberId_ = 0; });
    const std::uint16_t result = send(PacketBuilder(0x50).text(name, kNameBytes), 1);
    return result == 1 ? withValues([&] { return newChamberId_; }) : 0;
}

std::uint16_t CProtocolHandler::AddNewCalFactor(std::uint16_t chamber,
                                                const CalFactorRecord& factor) {
    // Works like AddNewIonChamber: the returned number is the new id, or 0 on failure.
    // factor.Number is not sent, unlike in EditCalfactor.
    withValues([&] { newCalFactorId_ = 0; });
    const std::uint16_t result = send(PacketBuilder(0x51)
                                          .be16(chamber)
                                          .text(nameOf(factor.Name), kNameBytes)
                                          .be32(factor.Value)
                                          .u8(factor.Flag),
                                      1);
    return result == 1 ? withValues([&] { return newCalFactorId_; }) : 0;
}

std::uint16_t CProtocolHandler::DeleteAllIonChambers() {
    return sendPlain(0x52);
}

std::uint16_t CProtocolHandler::ResetExposure() {
    return sendPlain(0x53);
}

std::uint16_t CProtocolHandler::UnlockDetector(std::uint16_t flag) {
    // The byte is inverted: a nonzero flag sends 0 and a zero flag sends 1, the opposite of
    // Connect and EnableMASMeasurement.
    return send(PacketBuilder(0x54).u8(flag != 0 ? 0 : 1), 1);
}

// --- mAs meter ---

std::uint16_t CProtocolHandler::SetmAsInput(std::uint32_t selector) {
    return send(PacketBuilder(0x5B).u8(selectorByte(selector)), 1);
}

std::uint16_t CProtocolHandler::GetmAsInput(std::uint32_t& out) {
    return query(0x5C, out, masInput_);
}

std::uint16_t CProtocolHandler::GetmAsCalDate(std::uint32_t& out) {
    const std::uint16_t result = sendPlain(0x5D);
    // The result is packed as in packDate and written only on success. The refresh paths of
    // GetCalibrationInfo and GetDetectorInfo also use this method to update the stored date.
    if (result == 1)
        out = packDate(withValues([&] { return detectorInfo_.Calibration.MasDate; }));
    return result;
}

std::uint16_t CProtocolHandler::SetmAsCalDate(std::uint32_t date) {
    // Expects the packDate layout: 0x07E80305 is sent as day 5, month 3, year 24.
    const CalibrationDate value = unpackDate(date);
    const std::uint16_t result =
        send(PacketBuilder(0x5E).u8(value.Day).u8(value.Month).u8(value.Year - 2000), 1);
    // The stored date follows only a successful send, so later reads of the calibration record
    // keep the old date after a failure.
    if (result == 1)
        withValues([&] { detectorInfo_.Calibration.MasDate = value; });
    return result;
}

std::uint32_t CProtocolHandler::GetmAsNumberOfDataPoints(std::uint32_t& out) {
    // Returns the count, not a status, with 0 on failure. The counter is shared with
    // GetNumberOfDataPoints, so this reset also affects what that getter returns without a
    // refresh.
    withValues([&] { numberOfDataPoints_ = 0; });
    const std::uint16_t result = sendPlain(0x5F);
    if (result != 1)
        return 0;
    // Count and point value are read in one guarded step so that they belong together; out is not
    // touched on failure.
    return withValues([&] {
        out = masPointValue_;
        return numberOfDataPoints_;
    });
}

std::uint16_t CProtocolHandler::GetmAsCalConstant(std::uint32_t selector, MasCalConstants& out) {
    const std::uint16_t result = send(PacketBuilder(0x65).u8(selectorByte(selector)), 1);
    if (result == 1)
        out = withValues([&] { return masCalConstants_; });
    return result;
}

std::uint16_t CProtocolHandler::SetmAsCalConstant(const MasCalConstants& value) {
    PacketBuilder packet(0x66);
    // The calls follow the wire order: selector, two words, the constants in array order, then
    // Factor as a float and a last word. Reordering them changes the packet's meaning without any
    // compile error.
    packet.u8(selectorByte(value.SetNumber)).be32(value.FromP2).be32(value.FromP6);
    for (const std::uint32_t constant : value.Constants)
        packet.be32(constant);
    packet.beFloat(value.Factor).be32(value.FromP38);
    return send(packet, 1);
}

// No selector byte exists outside 1 to 4: such a call is refused without traffic.
std::uint16_t CProtocolHandler::SetmAsCalibrationSettings(std::uint32_t selector,
                                                          MasCalSettings& out) {
    if (selector < 1 || selector > 4)
        return 0;
    // The settings come back through out, which is written only when the result is 1.
    const std::uint16_t result = send(PacketBuilder(0x67).u8(selector), 1);
    if (result == 1)
        out = withValues([&] { return masCalSettings_; });
    return result;
}

std::uint8_t CProtocolHandler::GetZigBeeRSSI() {
    const std::uint16_t result = sendPlain(0x69);
    // A result of 0 can mean a failed request or a stored signal of 0. CheckStatus sends the same
    // command and tells the two apart by its result.
    return result == 1 ? withValues([&] { return radioSignal_; }) : 0;
}

std::uint16_t CProtocolHandler::CheckStatus() {
    return sendPlain(0x69);
}

std::uint16_t CProtocolHandler::GetReadOutVersionInfo(ReadOutVersion& out) {
    return query(0x1D, out, readOutVersion_);
}

std::uint8_t CProtocolHandler::GetmAsWaveFormDataPoints(std::uint16_t first, std::uint8_t step,
                                                        std::uint8_t count,
                                                        MasWaveformPoints& out) {
    // The count is reset before the request, so points left from an earlier block are not counted
    // as part of this one.
    withValues([&] {
        masWaveformPointCount_ = 0;
        masWaveformPointsReceived_ = false;
    });
    const std::uint16_t result = send(PacketBuilder(0x6A).be16(first).u8(step).u8(count), 1);
    if (result != 1)
        return 0;
    return withValues([&] {
        // Only the points counted for this reply are copied; the rest of out keeps its contents.
        // Copy and count share one guard so that they match.
        std::copy_n(masWaveformPoints_.Points, masWaveformPointCount_, out.Points);
        return masWaveformPointCount_;
    });
}

std::uint16_t CProtocolHandler::StartWFDownload(std::uint8_t value) {
    return send(PacketBuilder(0x6B).u8(value), 1);
}

std::uint16_t CProtocolHandler::Connect(std::uint16_t a, std::uint16_t flag) {
    // With a equal to 0 a different command without data is sent and flag is ignored; otherwise
    // flag is reduced to 0 or 1.
    if (a == 0)
        return sendPlain(0x6D);
    return send(PacketBuilder(0x6C).u8(flag != 0 ? 1 : 0), 1);
}

std::uint16_t CProtocolHandler::EnableMASMeasurement(std::uint16_t flag) {
    return send(PacketBuilder(0x6E).u8(flag != 0 ? 1 : 0), 1);
}

std::uint16_t CProtocolHandler::SetmAsZero() {
    return sendPlain(0x6F);
}

// --- target filters ---

void CProtocolHandler::LoadTargetFilters(const CalibrationInfo& info) {
    // A null array counts as empty whatever Count says, and only the low byte of Count is used:
    // 0x0103 loads 3 entries.
    const std::size_t count = info.Entries ? (info.Count & 0xFF) : 0;
    targetFilters_.Load(std::span<const TargetFilterEntry>(info.Entries, count));
}

std::uint16_t CProtocolHandler::GetValidTargetFilters(TargetFilterEntry* entries,
                                                      std::uint8_t& count) {
    // The list depends on the stored detector mode, so call SetDetectorMode first. If there is no
    // list for that mode, the result is 0 and count stays as it was.
    const auto list = targetFilters_.validFor(withValues([&] { return detectorMode_; }));
    if (!list)
        return 0;
    // Meant for two calls: the first with null entries to learn the size, the second with an array
    // whose capacity is in count. The second call copies no more than that capacity and does not
    // update count.
    if (entries == nullptr) {
        count = static_cast<std::uint8_t>(list->size());
    } else {
        std::copy_n(list->begin(), std::min<std::size_t>(count, list->size()), entries);
    }
    return 1;
}

std::uint16_t CProtocolHandler::GetAllInvalidTargetFilters(TargetFilterEntry* entries,
                                                           std::uint8_t& count) {
    // Same two-call use as GetValidTargetFilters, but independent of the mode; an empty list is a
    // success with count 0.
    const auto list = targetFilters_.invalid();
    if (entries == nullptr) {
        count = static_cast<std::uint8_t>(list.size());
    } else {
        std::copy_n(list.begin(), std::min<std::size_t>(count, list.size()), entries);
    }
    return 1;
}

std::uint8_t CProtocolHandler::GetNumberOfValidTargetFilters() {
    std::uint8_t count = 0;
    // The result is ignored on purpose: without a list for the mode, count keeps its initial 0,
    // which is the right answer.
    GetValidTargetFilters(nullptr, count);
    return count;
}

std::uint8_t CProtocolHandler::GetNumberOfInvalidTargetFilters() {
    std::uint8_t count = 0;
    GetAllInvalidTargetFilters(nullptr, count);
    return count;
}

// An empty list has no entry to give: 0, nothing written.
std::uint16_t CProtocolHandler::GetDefaultTargetFilter(TargetFilterEntry& out) {
    // The default is chosen by the stored detector mode, so it can change after SetDetectorMode.
    const auto entry = targetFilters_.defaultFor(withValues([&] { return detectorMode_; }));
    if (!entry)
        return 0;
    out = *entry;
    return 1;
}

}  // namespace protocol
