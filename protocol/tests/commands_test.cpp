/*
 * Checks the bytes that each handler call puts on the wire, and the blocking and failure behaviour
 * of some calls that need more than one packet. Table rows drive a call and compare the first
 * recorded write with a packet built by hand, code first and then payload. The remaining tests use
 * the fixture's scripted detector and its test clock: replies are set up before the call, and a
 * call that must wait runs through async while the test moves time forward. Stored state is read
 * back through getters whose refresh argument is 0, so the check itself adds no traffic.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "ScriptedDetector.h"

namespace protocol::test {
namespace {

// Multi-byte numbers go out most significant byte first, so 1000 becomes 00 00 03 E8.
Bytes be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
// Sends the bit pattern of the float, not its rounded value: 1.0f gives 3F 80 00 00. With both
// overloads present a plain int argument is ambiguous, which is why the integer calls below are
// written as 9u or 10u.
Bytes be32(float v) {
    return be32(std::bit_cast<std::uint32_t>(v));
}

// Names fill a fixed field of 15 bytes padded with zeros; "Chamber A" takes 9 and leaves 6 zeros.
// The text must not be longer than 15 characters, because memcpy takes its length from the text
// and not from the buffer.
Bytes name15(const char* text) {
    Bytes name(15, 0);
    std::memcpy(name.data(), text, std::strlen(text));
    return name;
}

// One row of the command table. The name becomes part of the test name, so it has to be unique and
// made of letters, digits or underscores. expected is the complete packet with its framing, not
// just the payload.
struct CommandCase {
    const char* name;
    std::function<void(CProtocolHandler&)> call;
    Bytes expected;
};

// EngineTest supplies the detector and WithParamInterface supplies GetParam, so each row runs on a
// fixture of its own.
class CommandBytes : public EngineTest, public ::testing::WithParamInterface<CommandCase> {};

// Replies are scripted before the call so that a call which waits for an acknowledgement can
// finish. The assertion on the write count guards the index 0 below. The call's own result and any
// later writes are not compared, so getters in the table only have to send the right request.
TEST_P(CommandBytes, SendsThePacket) {
    detector->acknowledgeEverything();
    GetParam().call(*detector);
    ASSERT_TRUE(detector->waitForWrites(1));
    EXPECT_EQ(detector->writes()[0].packet, GetParam().expected);
}

// The value-initialised record keeps unset bytes at zero, which also pads TargetFilter after the
// four characters copied without a terminator. Delay has two different bytes, so a swapped order
// would show up as 02 01. Both IncludeDelay fields are 0xFF while the expected payload starts with
// a single 0xFF.
MeasurementSettingsRecord settings() {
    MeasurementSettingsRecord record{};
    record.DoseUnit = 2;
    record.DoseRateUnit = 3;
    record.FluoroType = 2;
    record.TimeUnit = 2;
    record.Delay = 0x0102;
    record.IncludeDelay = 0xFF;
    record.IncludeDelayHigh = 0xFF;
    record.PercentKv = 80;
    std::memcpy(record.TargetFilter, "W/Rh", 4);
    return record;
}

// Shared by the edit and add rows. Value is spread out as 1, 2, 3, 4 and Flag follows it as the
// last payload byte. Number 9 appears only in the edit packet, as 0, 9 in front of the name; the
// add packet leaves it out.
CalFactorRecord calFactor() {
    CalFactorRecord record{};
    record.Flag = 1;
    record.Value = 0x01020304;
    record.Number = 9;
    std::memcpy(record.Name, "ABC", 3);
    return record;
}

// Arguments don't always travel in call order or unchanged. SetLEDStatus(1, 2, 3) sends 1, 3, 2,
// and the hardware word 0x0705 with byte 6 goes out as 5, 6, 7. Dosimeter mode 3 with its flag set
// becomes 5, and mode 7 without it becomes 6. UnlockDetector inverts its flag: 1 sends 0 and 0
// sends 1. Connect picks the code from its first argument, 0x6C with payload 1 or 0x6D with none.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandBytes,
    ::testing::Values(
        CommandCase{"SetDetectorMode", [](auto& d) { d.SetDetectorMode(3); }, Packet(0x01, {3})},
        CommandCase{"SetMeasurementSettings", [](auto& d) { d.SetMeasurementSettings(settings()); },
                    Concat({Packet(0x02, Concat({{0xFF, 0x01, 0x02, 80, 0x0B, 2}, name15("W/Rh")}))})},
        CommandCase{"SetSetup", [](auto& d) { d.SetSetup(2); }, Packet(0x03, {2})},
        CommandCase{"EnableMeasurement", [](auto& d) { d.EnableMeasurement(); }, Packet(0x04)},
        CommandCase{"SetLEDStatus", [](auto& d) { d.SetLEDStatus(1, 2, 3); }, Packet(0x10, {1, 3, 2})},
        CommandCase{"SetWaveformParameters", [](auto& d) { d.SetWaveformParameters(0, 1000, 2, 1); },
                    Packet(0x13, {1, 0, 0, 0, 0, 0, 2, 0, 0, 0x03, 0xE8})},
        CommandCase{"SetCalibrationTable", [](auto& d) { d.SetCalibrationTable(); }, Packet(0x14)},
        CommandCase{"SetHardwareVersion",
                    [](auto& d) { d.SetHardwareVersion(HardwareVersion{0x0705, 6, 0}); },
                    Packet(0x16, {5, 6, 7})},
        CommandCase{"SetPowerMode", [](auto& d) { d.SetPowerMode(2); }, Packet(0x18, {2})},
        CommandCase{"DisableMeasurement", [](auto& d) { d.DisableMeasurement(); }, Packet(0x27)},
        CommandCase{"SetDetectorGainForAllChannel", [](auto& d) { d.SetDetectorGainForAllChannel(9); },
                    Packet(0x2E, {0, 9})},
        CommandCase{"SetChannelParameter", [](auto& d) { d.SetChannelParameter(0x0102, 3, 4); },
                    Packet(0x2F, {0, 1, 2, 0, 0, 0, 3, 0, 0, 0, 4})},
        CommandCase{"SetBuzzerStatus", [](auto& d) { d.SetBuzzerStatus(1); }, Packet(0x33, {1})},
        CommandCase{"StartTest", [](auto& d) { d.StartTest(3); }, Packet(0x34, {3})},
        CommandCase{"StopTest", [](auto& d) { d.StopTest(2); }, Packet(0x36, {2})},
        CommandCase{"SetDateTime",
                    [](auto& d) {
                        DateTimeRecord t{};
                        // The packet carries day, month, year, hour, minute, second, and the year
                        // as an offset from 2000, so 2012 is sent as 12. Six different values make
                        // any swap visible.
                        t.Second = 5, t.Minute = 6, t.Hour = 7, t.Day = 8, t.Month = 9, t.Year = 2012;
                        d.SetDateTime(t);
                    },
                    Packet(0x37, {8, 9, 12, 7, 6, 5})},
        CommandCase{"SetDosimeterModeThreeWithFlag",
                    [](auto& d) { d.SetDosimeterMode(DosimeterMode{3, 1, {}}); }, Packet(0x3F, {5})},
        CommandCase{"SetDosimeterModeOther",
                    [](auto& d) { d.SetDosimeterMode(DosimeterMode{7, 0, {}}); }, Packet(0x3F, {6})},
        CommandCase{"SetDosimeterUnit",
                    [](auto& d) { d.SetDosimeterUnit(DosimeterUnit{1, 2, 3, 4, 0x0506, 0}); },
                    Packet(0x41, {1, 2, 5, 6, 3, 4})},
        CommandCase{"GetNoOfIonChambers", [](auto& d) { d.GetNoOfIonChambers(); }, Packet(0x43)},
        CommandCase{"DeleteIonChamber", [](auto& d) { d.DeleteIonChamber(0x0203); },
                    Packet(0x46, {2, 3})},
        CommandCase{"EditIonChamber", [](auto& d) { d.EditIonChamber(0x0102, "Chamber A"); },
                    Packet(0x47, Concat({{1, 2}, name15("Chamber A")}))},
        CommandCase{"DeleteCalfactor",
                    [](auto& d) {
                        // The chamber number comes first and each factor number takes two bytes:
                        // 0x0102, 3 and 0x0405 give 1, 2, 0, 3, 4, 5.
                        const std::uint16_t numbers[] = {3, 0x0405};
                        d.DeleteCalfactor(0x0102, numbers);
                    },
                    Packet(0x48, {1, 2, 0, 3, 4, 5})},
        CommandCase{"EditCalfactor", [](auto& d) { d.EditCalfactor(7, calFactor()); },
                    Packet(0x49, Concat({{0, 7, 0, 9}, name15("ABC"), {1, 2, 3, 4, 1}}))},
        CommandCase{"SetTempPressureOffset",
                    [](auto& d) { d.SetTempPressureOffset(TempPressureOffsets{1.0f, -2.0f}); },
                    Packet(0x4A, Concat({be32(1.0f), be32(-2.0f)}))},
        CommandCase{"SetADCF",
                    [](auto& d) {
                        AdcfRecord a{};
                        a.Mode = 1;
                        // Only Values[2] to Values[4] are set, and with Mode 1 just three floats
                        // follow the two leading bytes. The zero entries 0 and 1 have no place in
                        // this packet.
                        a.Values[2] = 1.0f, a.Values[3] = 2.0f, a.Values[4] = -2.0f;
                        a.FirstFlag = 1;
                        d.SetADCF(a);
                    },
                    Packet(0x4C, Concat({{1, 2}, be32(1.0f), be32(2.0f), be32(-2.0f)}))},
        CommandCase{"SetIonChamberCalFactor", [](auto& d) { d.SetIonChamberCalFactor(1, 2); },
                    Packet(0x4E, {0, 1, 0, 2})},
        CommandCase{"AddNewIonChamber", [](auto& d) { d.AddNewIonChamber("Chamber B"); },
                    Packet(0x50, name15("Chamber B"))},
        CommandCase{"AddNewCalFactor", [](auto& d) { d.AddNewCalFactor(7, calFactor()); },
                    Packet(0x51, Concat({{0, 7}, name15("ABC"), {1, 2, 3, 4, 1}}))},
        CommandCase{"DeleteAllIonChambers", [](auto& d) { d.DeleteAllIonChambers(); }, Packet(0x52)},
        CommandCase{"ResetExposure", [](auto& d) { d.ResetExposure(); }, Packet(0x53)},
        CommandCase{"UnlockDetectorWithFlag", [](auto& d) { d.UnlockDetector(1); }, Packet(0x54, {0})},
        CommandCase{"UnlockDetectorWithoutFlag", [](auto& d) { d.UnlockDetector(0); },
                    Packet(0x54, {1})},
        CommandCase{"SetmAsInput", [](auto& d) { d.SetmAsInput(7); }, Packet(0x5B, {2})},
        CommandCase{"SetmAsCalDate", [](auto& d) { d.SetmAsCalDate(5 | 11 << 8 | 2010 << 16); },
                    Packet(0x5E, {5, 11, 10})},
        CommandCase{"SetmAsWaveformParameters",
                    [](auto& d) { d.SetmAsWaveformParameters(WaveformParameters{5, 26, 1}); },
                    Packet(0x60, {0, 0, 0, 5, 0, 1, 0, 0, 0, 26})},
        CommandCase{"GetmAsCalConstant",
                    [](auto& d) {
                        // The record is only a place for the answer and does not affect the
                        // request. The argument 5 is translated and goes out as 2.
                        MasCalConstants c{};
                        d.GetmAsCalConstant(5, c);
                    },
                    Packet(0x65, {2})},
        CommandCase{"SetmAsCalConstant",
                    [](auto& d) {
                        // The last two members, 9 and 10, are sent ahead of the six array values,
                        // and 1.0f and 8 close the packet. That makes one byte plus ten words of
                        // four bytes, 41 bytes of payload.
                        MasCalConstants c{1, {1, 2, 3, 4, 5, 6}, 1.0f, 8, 9, 10};
                        d.SetmAsCalConstant(c);
                    },
                    Packet(0x66, Concat({{1}, be32(9u), be32(10u), be32(1u), be32(2u), be32(3u),
                                         be32(4u), be32(5u), be32(6u), be32(1.0f), be32(8u)}))},
        CommandCase{"SetmAsCalibrationSettings",
                    [](auto& d) {
                        // The payload is the single byte 3; nothing from the zeroed record is
                        // expected in it.
                        MasCalSettings s{};
                        d.SetmAsCalibrationSettings(3, s);
                    },
                    Packet(0x67, {3})},
        CommandCase{"GetmAsWaveFormDataPoints",
                    [](auto& d) {
                        // The first argument takes two bytes, 1 and 2, while 3 and 4 take one
                        // each.
                        MasWaveformPoints points{};
                        d.GetmAsWaveFormDataPoints(0x0102, 3, 4, points);
                    },
                    Packet(0x6A, {1, 2, 3, 4})},
        CommandCase{"GetNumberOfDataPoints",
                    [](auto& d) {
                        // Only the 2 reaches the payload; the final argument 1 is not part of the
                        // packet.
                        std::uint32_t n = 0;
                        d.GetNumberOfDataPoints(n, 2, 1);
                    },
                    Packet(0x0E, {2})},
        CommandCase{"StartWFDownload", [](auto& d) { d.StartWFDownload(3); }, Packet(0x6B, {3})},
        CommandCase{"ConnectWithA", [](auto& d) { d.Connect(1, 5); }, Packet(0x6C, {1})},
        CommandCase{"ConnectWithoutA", [](auto& d) { d.Connect(0, 5); }, Packet(0x6D)},
        CommandCase{"EnableMASMeasurement", [](auto& d) { d.EnableMASMeasurement(5); },
                    Packet(0x6E, {1})},
        CommandCase{"SetmAsZero", [](auto& d) { d.SetmAsZero(); }, Packet(0x6F)}),
    [](const auto& info) { return std::string(info.param.name); });

// With a refresh argument of 0 the getters return 1 from stored records straight away, even though
// no reply has ever arrived. The battery record therefore shows its start values, state 1 and 50
// percent.
TEST_F(EngineTest, GetsWithoutRefreshSendNothing) {
    MeasuredData measured{};
    DetectorStatus status{};
    BatteryStatus battery{};
    DosimeterMeasuredData dosimeter{};
    MasMeasuredData mas{};
    std::uint32_t value = 0;
    EXPECT_EQ(detector->GetMeasuredData(measured, 0), 1);
    EXPECT_EQ(detector->GetDetectorStatus(status, 0), 1);
    EXPECT_EQ(detector->GetBatteryStatus(battery, 0), 1);
    EXPECT_EQ(detector->GetDosimeterMeasuredData(dosimeter, 0), 1);
    EXPECT_EQ(detector->GetmAsMeasuredData(mas, 0), 1);
    EXPECT_EQ(detector->GetFirmwareVersion(value, 0), 1);
    EXPECT_EQ(battery.BatteryState, 1u);  // start values
    EXPECT_EQ(battery.BatteryPercent, 50);
    EXPECT_EQ(status.ConnectionState, kConnected);
    EXPECT_TRUE(detector->writes().empty());
}

// A refresh asks for 0x0C first and 0x0B later. When 0x0C gets no answer it is sent three times,
// 500 ms apart, and the call then gives up with 0 without trying 0x0B.
TEST_F(EngineTest, DetectorStatusStopsAtTheFirstUnansweredRequest) {
    DetectorStatus status{};
    auto call = async([&] { return detector->GetDetectorStatus(status, 1); });
    for (std::size_t n = 1; n <= 3; ++n) {
        // Time may move only once request n is out; otherwise the 500 ms could pass before the
        // request they are meant to expire.
        ASSERT_TRUE(detector->waitForWrites(n));
        advance(500);
    }
    EXPECT_EQ(waitFor(call, "GetDetectorStatus"), 0);
    EXPECT_EQ(detector->writesOf(0x0C).size(), 3u);
    EXPECT_TRUE(detector->writesOf(0x0B).empty());
}

// The length byte limits the list. An empty list is refused too, and a refusal writes nothing,
// which the first check of writes() relies on.
TEST_F(EngineTest, DeleteCalfactorRefusesWhatDoesNotFitOnePacket) {
    detector->acknowledgeEverything();
    const std::vector<std::uint16_t> tooMany(127, 1);
    EXPECT_EQ(detector->DeleteCalfactor(1, tooMany), 0);
    EXPECT_EQ(detector->DeleteCalfactor(1, {}), 0);
    EXPECT_TRUE(detector->writes().empty());

    // The largest list that fits: 2 bytes for the chamber plus 126 times 2 make 254 bytes of
    // payload, and the length byte also counts the code, giving 255. Adding the start, length and
    // check bytes gives 258 in total. With 127 numbers the length would be 257, too much for one
    // byte.
    const std::vector<std::uint16_t> most(126, 0x0101);
    EXPECT_EQ(detector->DeleteCalfactor(1, most), 1);
    const Bytes packet = detector->writes()[0].packet;
    ASSERT_EQ(packet.size(), 258u);
    EXPECT_EQ(packet[1], 255);
    std::uint8_t check = 0;
    // The check byte is the XOR of everything from the length byte to the last payload byte. The
    // first byte of the packet and the check byte itself are left out.
    for (std::size_t i = 1; i + 1 < packet.size(); ++i)
        check ^= packet[i];
    EXPECT_EQ(packet.back(), check);
}

// rawSerial is what the device reports and detectorId the number it is known by; their difference
// is the offset. sent holds what goes on the wire and storedRaw what the handler remembers, and
// they differ only when the value needs more than 24 bits.
struct SerialCase {
    const char* name;
    std::uint8_t uniqueSerialFlag;
    std::uint32_t rawSerial;
    std::uint32_t detectorId;
    std::uint32_t newSerial;
    std::uint32_t sent;
    std::uint32_t storedRaw;
};

class SetSerialNumberCases : public EngineTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SetSerialNumberCases, RemovesTheConnectionOffset) {
    const SerialCase& c = GetParam();
    // A separate detector is built because the unique serial flag is fixed at construction.
    ScriptedDetector d(c.uniqueSerialFlag);
    d.receive(Packet(0x1E, {std::uint8_t(c.rawSerial >> 16), std::uint8_t(c.rawSerial >> 8),
                            std::uint8_t(c.rawSerial)}));
    // This has to follow the 0x1E reply, since with unique serials on, such a reply also
    // overwrites NameSerial with the raw number and the offset would be lost.
    d.SetNameSerial(c.detectorId);
    EXPECT_EQ(d.SetSerialNumber(c.newSerial), 1);
    ASSERT_TRUE(d.waitForWrites(1));
    const std::uint32_t s = c.sent;
    EXPECT_EQ(d.writes()[0].packet,
              Packet(0x15, {std::uint8_t(s >> 16), std::uint8_t(s >> 8), std::uint8_t(s)}));
    DetectorInfo info{};
    d.GetDetectorInfo(info, 0);
    EXPECT_EQ(info.NameSerial, c.newSerial);
    EXPECT_EQ(info.RawSerial, c.storedRaw);
}

// In the second row the offset is 20123456 - 123456 = 20000000, so 20654321 is sent as 654321. In
// the last row raw number and id are equal, the offset is 0, and 20123456 is cut to its low 24
// bits, 3346240, on the wire.
INSTANTIATE_TEST_SUITE_P(
    Commands, SetSerialNumberCases,
    ::testing::Values(
        SerialCase{"ConnectedWithOffset", 1, 123456, 20123456, 20123456, 123456, 123456},
        SerialCase{"NewSerialUnderTheSameOffset", 1, 123456, 20123456, 20654321, 654321, 654321},
        // A raw serial of 12,000,000 connected under 10,000,000: not 2,000,000.
        SerialCase{"LargeRawSerial", 1, 12000000, 22000000, 22000001, 12000001, 12000001},
        // Only 24 bits go on the wire; the value is kept as given.
        SerialCase{"WithoutOffsets", 0, 123456, 123456, 20123456, 20123456 & 0xFFFFFF, 20123456}),
    [](const auto& info) { return std::string(info.param.name); });

// A transfer is a 0x39 packet with the total length, numbered 0x3A blocks and a closing 0x3B. For
// 200 bytes the length is 00 C8 and the blocks hold 80, 80 and 40 bytes, numbered from 0.
TEST_F(EngineTest, SendByteArrayCutsBlocksOfEightyBytes) {
    detector->acknowledgeEverything();
    Bytes data(200);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i);
    EXPECT_EQ(detector->SendByteArray(data), 1);
    // Drained before the writes are copied, because the test expects exactly five packets and a
    // late sixth one has to be seen.
    detector->drain();
    std::vector<Bytes> sent;
    for (const Written& w : detector->writes())
        sent.push_back(w.packet);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], Packet(0x39, {0x00, 0xC8}));
    EXPECT_EQ(sent[1], Packet(0x3A, Concat({{0}, Bytes(data.begin(), data.begin() + 80)})));
    EXPECT_EQ(sent[2], Packet(0x3A, Concat({{1}, Bytes(data.begin() + 80, data.begin() + 160)})));
    EXPECT_EQ(sent[3], Packet(0x3A, Concat({{2}, Bytes(data.begin() + 160, data.end())})));
    EXPECT_EQ(sent[4], Packet(0x3B));
}

// The caller offers 50 bytes for an answer of 90. The buffer is really 60 long, so the last ten
// bytes act as a guard that must keep their fill value.
TEST_F(EngineTest, SendReceiveByteArrayNeverWritesPastTheCallersBuffer) {
    Bytes answer(90);
    // The values run from 100 to 189 and so never equal the fill byte 0xEE, which is 238.
    for (std::size_t i = 0; i < answer.size(); ++i)
        answer[i] = std::uint8_t(100 + i);
    // Index 2 of a packet is its command code. 0x1B gets no reply and other codes except 0x3B a
    // plain acknowledgement. The closing 0x3B triggers the whole answer in one burst: length 90,
    // blocks of 80 and 10 bytes, and the end packet.
    detector->respond([&](const Bytes& packet) {
        if (packet[2] != 0x3B)
            return packet[2] == 0x1B ? Bytes{} : Ack(packet[2]);
        return Concat({Ack(0x3B), Packet(0x3C, {0, 90}),
                       Packet(0x3D, Concat({{0}, Bytes(answer.begin(), answer.begin() + 80)})),
                       Packet(0x3D, Concat({{1}, Bytes(answer.begin() + 80, answer.end())})),
                       Packet(0x3E)});
    });
    Bytes buffer(60, 0xEE);
    std::uint16_t count = 0;
    EXPECT_EQ(detector->SendReceiveByteArray(Bytes{1, 2, 3}, std::span(buffer).first(50), count),
              1);
    // count reports the full length of the answer, not the number of bytes copied, so a caller
    // must limit it to the size of its own buffer.
    EXPECT_EQ(count, 90);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 50),
              Bytes(answer.begin(), answer.begin() + 50));
    EXPECT_EQ(Bytes(buffer.begin() + 50, buffer.end()), Bytes(10, 0xEE));
}

// The packets are acknowledged but no answer follows. The call then returns 0 and leaves the text
// NAK with its terminator in the buffer, count being 4, and the connection stays up.
TEST_F(EngineTest, SendReceiveByteArrayWithoutAnswerGivesNakAfterTenSeconds) {
    detector->acknowledgeEverything();
    Bytes buffer(8, 0xEE);
    std::uint16_t count = 0;
    auto call = async([&] { return detector->SendReceiveByteArray(Bytes{1}, buffer, count); });
    // The call must already be waiting on the clock, or the time moved below would not count
    // towards its ten seconds.
    ASSERT_TRUE(waitForWaiters(1));
    // Tests both sides of the limit: still waiting at 9999 ms, finished at 10000 ms.
    advance(9999);
    EXPECT_EQ(call.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    advance(1);
    EXPECT_EQ(waitFor(call, "SendReceiveByteArray"), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{0x4E, 0x41, 0x4B, 0x00, 0xEE}));
    EXPECT_EQ(detector->ConnectionState(), kConnected);
}

}  // namespace
}  // namespace protocol::test
