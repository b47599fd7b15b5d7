/*
 * Checks how incoming packets are turned into stored records, latches and acknowledgements.
 * Packets are either pushed in with receive or returned as scripted replies to a request, and the
 * result is read through the getters, mostly with refresh 0 so that nothing is sent. Records live
 * in the handler for the whole test and some reads clear latches, so the order of packets and
 * reads in a test is part of what it checks. In comments, p1 is the first payload byte.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "ScriptedDetector.h"

namespace protocol::test {
namespace {

// Big-endian bytes of the float's bit pattern, the form in which the packets carry real numbers.
Bytes be32Float(float v) {
    const auto u = std::bit_cast<std::uint32_t>(v);
    return {std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8), std::uint8_t(u)};
}

// A measured data packet that nobody asked for fills the record, raises DataLatch in the separate
// measurement status and is acknowledged once.
TEST_F(EngineTest, MeasuredDataFillsItsRecordAndDataLatch) {
    // Each value is followed by its own code byte, and the values differ in width. 03 E8 is 1000
    // with code 1, 00 01 00 02 is the dose with code 4, and 01 02 03 is a three-byte time with
    // code 6. The byte 0x77 stands between that code and the pulse count and has no code. Together
    // this makes 35 bytes.
    const Bytes payload{0x03, 0xE8, 1, 0x03, 0xF2, 2, 0x03, 0xE9, 3,    0,    1, 0,
                        2,    4,    0, 0,    0x10, 0, 5,    0x01, 0x02, 0x03, 6, 0x77,
                        0x01, 0x00, 7, 0,    30,   8, 0x00, 0x64, 9,    25,   2};
    ASSERT_EQ(payload.size(), 35u);
    detector->receive(Packet(0x0D, payload));
    MeasuredData m{};
    ASSERT_EQ(detector->GetMeasuredData(m, 0), 1);
    EXPECT_EQ(m.KvpAverage, 1000);
    EXPECT_EQ(m.KvpMaximum, 1010);
    EXPECT_EQ(m.KvPractical, 1001);
    EXPECT_EQ(m.Dose, 0x00010002u);
    EXPECT_EQ(m.DoseRate, 0x1000u);
    EXPECT_EQ(m.ExposureTime, 0x010203u);
    EXPECT_EQ(m.ExtraByte, 0x77);
    EXPECT_EQ(m.Pulses, 256);
    EXPECT_EQ(m.PulseRate, 30);
    EXPECT_EQ(m.PulseWidth, 100);
    EXPECT_EQ(m.Hvl, 25);
    const std::uint32_t codes[] = {
        m.KvpAverageCode,   m.KvpMaximumCode, m.KvPracticalCode, m.DoseCode,       m.DoseRateCode,
        m.ExposureTimeCode, m.PulsesCode,     m.PulseRateCode,   m.PulseWidthCode, m.HvlCode};
    // The codes in the payload run from 1 to 9 and the tenth is 2, hence the special case for the
    // last index.
    for (std::uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(codes[i], i + 1 == 10 ? 2u : i + 1);
    MeasurementStatus status{};
    detector->GetMeasurementStatus(status, 0);
    EXPECT_EQ(status.DataLatch, 1);
    ASSERT_TRUE(detector->waitForWrites(1));
    EXPECT_EQ(detector->acknowledgementsOf(0x0D), 1u);
}

// The reply carries three hardware bytes and then four firmware bytes. Firmware 1, 2, 3, 4 reads
// as 0x01020304.
TEST_F(EngineTest, VersionsKeepTheirByteOrderAndOutOfRangeKeepsTheOldOnes) {
    detector->respondWith({{0x07, Packet(0x07, {5, 6, 7, 1, 2, 3, 4})}});
    std::uint32_t firmware = 0;
    ASSERT_EQ(detector->GetFirmwareVersion(firmware, 1), 1);
    EXPECT_EQ(firmware, 0x01020304u);
    HardwareVersion hardware{};
    detector->GetHardwareVersion(hardware, 0);
    // Looks at the record's memory directly: 5 and 7 share the 16-bit word, low byte first, and 6
    // sits behind it. The expected order 5, 7, 6 therefore holds on a little-endian host.
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&hardware);
    EXPECT_EQ((Bytes{bytes[0], bytes[1], bytes[2]}), (Bytes{5, 7, 6}));

    // The firmware byte 100 is out of range. The reply still completes the request, so the call
    // returns 1, but the stored version stays as it was; a result of 1 does not prove that the
    // value is new.
    detector->respondWith({{0x07, Packet(0x07, {5, 6, 7, 1, 2, 100, 4})}});
    EXPECT_EQ(detector->GetFirmwareVersion(firmware, 1), 1);  // completed all the same
    EXPECT_EQ(firmware, 0x01020304u);
}

// Maps a device code to the kind, the variant flag and the serial number shown to users. Kind 0
// stands for a device code that is not known.
struct IdentityCase {
    const char* name;
    std::uint8_t uniqueSerialFlag;
    std::uint8_t deviceCode;
    std::uint32_t kind;
    std::uint8_t variant;
    std::uint32_t nameSerial;
};

class DetectorInfoReply : public EngineTest, public ::testing::WithParamInterface<IdentityCase> {};

// The serial bytes 01 E2 40 are 123456. With unique serials on, a multiple of ten million that
// depends on the device is added; with the flag off the number stays as it is.
TEST_P(DetectorInfoReply, MapsDeviceCodeAndSerialPrefix) {
    const IdentityCase& c = GetParam();
    // The flag can only be given at construction, so the fixture's own detector is not used here.
    ScriptedDetector d(c.uniqueSerialFlag);
    // Serial 123456, device code, self-tests 1 0 1 1 0 1, hardware 1 2 3, firmware 4 5 6 7.
    d.receive(
        Packet(0x1A, {0x01, 0xE2, 0x40, c.deviceCode, 1, 0, 1, 1, 0, 1, 1, 2, 3, 4, 5, 6, 7}));
    DetectorInfo info{};
    d.GetDetectorInfo(info, 0);
    EXPECT_EQ(info.Kind, c.kind);
    EXPECT_EQ(info.VariantFlag, c.variant);
    EXPECT_EQ(info.NameSerial, c.nameSerial);
    // For an unknown device code only kind, variant and serial are checked, all of them zero.
    if (c.kind == 0)
        return;
    EXPECT_EQ(info.RawSerial, 123456u);
    EXPECT_EQ(info.FirmwareVersion, 0x04050607u);
    EXPECT_EQ(info.HardwareVersion.Word, 0x0301);
    EXPECT_EQ(info.HardwareVersion.Byte, 2);
    // The last two self-test results change places: the packet has 1 0 1 1 0 1 and the record 1 0
    // 1 1 1 0.
    const std::uint16_t expected[6] = {1, 0, 1, 1, 1, 0};  // p5 p6 p7 p8 p10 p9
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(info.SelfTest.Results[i], expected[i]) << i;
}

// The prefix is not simply the kind times ten million: code 12 gives kind 2 with the variant flag
// set, yet its serial starts with 30 million.
INSTANTIATE_TEST_SUITE_P(Decoder, DetectorInfoReply,
                         ::testing::Values(IdentityCase{"DosimeterWithMasMeter", 1, 6, 5, 0,
                                                        50123456},
                                           IdentityCase{"WithoutOffsets", 0, 6, 5, 0, 123456},
                                           IdentityCase{"MasMeterVariant", 1, 12, 2, 1, 30123456},
                                           IdentityCase{"AllInOne", 1, 1, 1, 0, 10123456},
                                           IdentityCase{"UnknownDeviceCode", 1, 3, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// One refresh sends three requests, 0x1A, 0x08 and 0x5D in that order, and merges the answers into
// one record. The exact list of writes also shows that these requested replies are not
// acknowledged.
TEST_F(EngineTest, DetectorInfoRefreshAsksForCalibrationAndMasDate) {
    // An entry takes 17 bytes: a name padded with zeros to 15, then one byte of flags and one for
    // the value.
    const Bytes entry = Concat({Bytes{'W', '/', 'A', 'l'}, Bytes(11, 0), Bytes{0x11, 3}});
    detector->respondWith({
        {0x1A, Packet(0x1A, {0x01, 0xE2, 0x40, 6, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7})},
        {0x08, Packet(0x08, Concat({{3, 4, 15, 1}, entry}))},
        {0x5D, Packet(0x5D, {9, 10, 16})},
    });
    DetectorInfo info{};
    ASSERT_EQ(detector->GetDetectorInfo(info, 1), 1);
    std::vector<std::uint8_t> commands;
    for (const Written& w : detector->writes())
        commands.push_back(w.packet[2]);
    EXPECT_EQ(commands, (std::vector<std::uint8_t>{0x1A, 0x08, 0x5D}));
    EXPECT_EQ(info.Kind, 5u);
    EXPECT_EQ(info.Calibration.Date.Year, 2015);
    EXPECT_EQ(info.Calibration.MasDate.Day, 9);
    ASSERT_EQ(info.Calibration.Count, 1u);
    ASSERT_NE(info.Calibration.Entries, nullptr);
    EXPECT_EQ(info.Calibration.Entries[0].Value, 3);
    // The entry list belongs to the caller after the call and has to be released with this
    // function.
    FreeTargetFilterEntries(info.Calibration.Entries);
}

// Two replies carry a serial number and act differently. 0x06 changes the raw serial only, so the
// prefixed 50123456 from the earlier 0x1A reply remains. 0x1E replaces both numbers.
TEST_F(EngineTest, SerialRepliesFollowTheUniqueSerialRule) {
    detector->receive(Packet(0x1A, {0x01, 0xE2, 0x40, 6, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7}));
    detector->receive(Packet(0x06, {0x00, 0x00, 0x07}));
    DetectorInfo info{};
    detector->GetDetectorInfo(info, 0);
    EXPECT_EQ(info.RawSerial, 7u);
    EXPECT_EQ(info.NameSerial, 50123456u);
    detector->receive(Packet(0x1E, {0x00, 0x00, 0x08}));
    detector->GetDetectorInfo(info, 0);
    EXPECT_EQ(info.RawSerial, 8u);
    EXPECT_EQ(info.NameSerial, 8u);
}

// Walks the latches through a fixed sequence in which every step depends on the one before. A
// latch is raised by a status report and cleared by the read that delivers it.
TEST_F(EngineTest, StatusLatchesDeliverTheEndBeforeTheNextStart) {
    auto status = [&](std::uint8_t code) { detector->receive(Packet(0x0C, {0, code, 0})); };
    auto read = [&] {
        DetectorStatus s{};
        EXPECT_EQ(detector->GetDetectorStatus(s, 0), 1);
        return s.Measurement;
    };
    status(1);
    EXPECT_EQ(read().StartLatch, 1);
    EXPECT_EQ(read().StartLatch, 0);  // one-shot

    status(3);
    status(1);  // a new start before the end was read is held back
    MeasurementStatus m = read();
    EXPECT_EQ(m.EndLatch, 1);
    EXPECT_EQ(m.StartLatch, 0);
    EXPECT_EQ(m.DeferredStart, 1);
    // The end has been read by now, so the next report releases the start that was held back:
    // StartLatch rises and DeferredStart returns to 0, although this report carries code 2.
    status(2);
    m = read();
    EXPECT_EQ(m.StartLatch, 1);
    EXPECT_EQ(m.DeferredStart, 0);

    // The latch is shared by two getters. Reading it through GetMeasurementStatus clears it for
    // GetDetectorStatus as well, so only the first reader sees it.
    status(4);
    MeasurementStatus shared{};
    detector->GetMeasurementStatus(shared, 0);
    EXPECT_EQ(shared.Status4Latch, 1);
    EXPECT_EQ(read().Status4Latch, 0);  // cleared for both records

    status(8);  // out of range: stored nothing, still acknowledged
    EXPECT_EQ(read().StatusCode, 4u);

    // This start is left unread. Arming drops it and sets the code to 6, so the read below finds
    // no StartLatch.
    status(1);
    detector->EnableMeasurement();  // arms the record for the next measurement
    m = read();
    EXPECT_EQ(m.StatusCode, 6u);
    EXPECT_EQ(m.StartLatch, 0);
    // Seven status packets were received, including the one with code 8, and each is acknowledged
    // even when nothing is stored.
    ASSERT_TRUE(detector->waitForWrites(8));  // seven acknowledgements and 0x04
    EXPECT_EQ(detector->acknowledgementsOf(0x0C), 7u);
}

// The dosimeter record has latches like those of the detector status but its own status codes:
// arming sets 5, and reports of 2, 4 and 6 raise the start, end and second end latches.
TEST_F(EngineTest, DosimeterLatchRules) {
    // Only the first of the 80 payload bytes matters here; the rest stay zero.
    auto reading = [&](std::uint8_t status) {
        Bytes payload(80, 0);
        payload[0] = status;
        detector->receive(Packet(0x56, payload));
    };
    auto read = [&] {
        DosimeterMeasuredData d{};
        EXPECT_EQ(detector->GetDosimeterMeasuredData(d, 0), 1);
        return d;
    };
    detector->EnableMeasurement();
    EXPECT_EQ(read().Status, 5u);
    reading(2);
    DosimeterMeasuredData d = read();
    EXPECT_EQ(d.StartLatch, 1);
    EXPECT_EQ(d.DataLatch, 1);  // a start implies data
    reading(4);
    reading(2);  // start while the end is unread
    d = read();
    EXPECT_EQ(d.EndLatch, 1);
    EXPECT_EQ(d.StartLatch, 0);
    EXPECT_EQ(d.DeferredStart, 1);
    // With the end delivered, the next report brings out the deferred start, and the data latch
    // rises along with it.
    reading(3);
    d = read();
    EXPECT_EQ(d.StartLatch, 1);
    EXPECT_EQ(d.DataLatch, 1);
    // The second end is one-shot too: the first read returns 1 and the next one 0.
    reading(6);
    EXPECT_EQ(read().SecondEndLatch, 1);
    EXPECT_EQ(read().SecondEndLatch, 0);
}

// Pins single positions in the 80-byte payload. The first value fills p2 to p5 with its code in
// p6, and the last one ends exactly at p80, so a shift by one byte anywhere before it would be
// noticed.
TEST_F(EngineTest, DosimeterReadingLayout) {
    Bytes payload(80, 0);
    payload[0] = 3;
    // These numbers can be held exactly in binary, so no rounding enters the comparison.
    const Bytes temperature = be32Float(21.5f), dose = be32Float(-1.25f), last = be32Float(7.0f);
    std::copy(temperature.begin(), temperature.end(), payload.begin() + 1);  // p2..p5
    payload[5] = 7;                                                          // p6
    std::copy(dose.begin(), dose.end(), payload.begin() + 44);               // p45..p48
    payload[48] = 0x12, payload[49] = 0x34;                                  // p49, p50
    std::copy(last.begin(), last.end(), payload.begin() + 76);               // p77..p80
    payload[30] = 0x99;                                                      // p31
    detector->receive(Packet(0x56, payload));
    DosimeterMeasuredData d{};
    detector->GetDosimeterMeasuredData(d, 0);
    EXPECT_EQ(d.Status, 3u);
    EXPECT_FLOAT_EQ(d.Values[0], 21.5f);
    EXPECT_EQ(d.Codes[0], 7u);
    EXPECT_FLOAT_EQ(d.Values[9], -1.25f);
    EXPECT_FLOAT_EQ(d.MoreValues[6], 7.0f);
    EXPECT_EQ(d.FromP49, 0x1234);
    EXPECT_EQ(d.FromP31, 0x99u);
}

// Here StartPending is a state and not a one-shot latch. It stays set across reads while status 1
// is being reported and goes back to 0 when status 4 arrives.
TEST_F(EngineTest, MasFlagRules) {
    auto reading = [&](std::uint8_t status) {
        Bytes payload(20, 0);
        payload[0] = status;
        detector->receive(Packet(0x57, payload));
    };
    auto read = [&] {
        MasMeasuredData m{};
        EXPECT_EQ(detector->GetmAsMeasuredData(m, 0), 1);
        return m;
    };
    detector->EnableMeasurement();
    // An end with no start seen before it must not lose the start, so one report raises all three
    // latches and leaves nothing pending.
    reading(3);  // end straight after arming (old status 4): start, data and end
    MasMeasuredData m = read();
    EXPECT_EQ((std::array{m.StartLatch, m.DataLatch, m.EndLatch, m.StartPending}),
              (std::array<std::uint16_t, 4>{1, 1, 1, 0}));
    reading(1);
    reading(1);  // a second start report while pending raises no new start
    m = read();
    EXPECT_EQ((std::array{m.StartLatch, m.DataLatch, m.EndLatch, m.StartPending}),
              (std::array<std::uint16_t, 4>{1, 1, 0, 1}));
    // The measurement is still pending from the earlier reports, so another status 1 raises no new
    // start even though the last one has been read.
    reading(1);
    m = read();
    EXPECT_EQ(m.StartLatch, 0);
    EXPECT_EQ(m.StartPending, 1);  // not cleared by reading
    reading(4);
    EXPECT_EQ(read().StartPending, 0);
}

// A 0x08 reply replaces the calibration date and the entry list but leaves the date from 0x5D
// alone. The header is day, month, year since 2000 and the number of entries.
TEST_F(EngineTest, CalibrationInfoRebuildsTheTargetFilterLists) {
    detector->receive(Packet(0x5D, {1, 2, 11}));
    Bytes entry1 = Concat({Bytes{'M', 'o', '/', 'M', 'o'}, Bytes(10, 0), Bytes{0x15, 5}});
    Bytes entry2 = Concat({Bytes{'W', '/', 'R', 'h'}, Bytes(11, 0), Bytes{0x01, 0}});
    detector->receive(Packet(0x08, Concat({{12, 6, 14, 2}, entry1, entry2})));
    CalibrationInfo info{};
    ASSERT_EQ(detector->GetCalibrationInfo(info, 0), 1);
    EXPECT_EQ(info.Date.Day, 12);
    EXPECT_EQ(info.Date.Month, 6);
    EXPECT_EQ(info.Date.Year, 2014);
    EXPECT_EQ(info.MasDate.Year, 2011);  // kept
    ASSERT_EQ(info.Count, 2u);
    // Checked as an assertion because the lines below dereference the list.
    ASSERT_NE(info.Entries, nullptr);
    EXPECT_EQ(info.Entries[0].Value, 5);
    EXPECT_EQ(info.Entries[0].Flags, 0x15);
    EXPECT_STREQ(info.Entries[0].Name, "Mo/Mo");
    FreeTargetFilterEntries(info.Entries);
    // The counts come from the handler's own lists, so they still hold after the caller's copy has
    // been released. Of the two entries one counts as valid and one as invalid.
    EXPECT_EQ(detector->GetNumberOfValidTargetFilters(), 1);
    EXPECT_EQ(detector->GetNumberOfInvalidTargetFilters(), 1);

    // A count that promises more entries than the packet carries is dropped.
    detector->receive(Packet(0x08, Concat({{1, 1, 15, 3}, entry1})));
    std::uint32_t date = 0;
    detector->GetCalibrationDate(date, 0);
    // The rejected packet carried 1, 1, 15 and would have changed the date. The stored one is
    // still there, packed as the day in the low byte, the month in the next and the year above
    // them.
    EXPECT_EQ(date, 12u | 6u << 8 | 2014u << 16);
}

// A reply of 40 bytes is one short of the 41 needed for a byte and ten words. It does not complete
// the call, which sends its request again after 500 ms and takes the full answer.
TEST_F(EngineTest, ShortRepliesOfAnyLengthCompleteNothing) {
    int answers = 0;
    detector->respond([&](const Bytes& packet) {
        if (packet[2] != 0x65)
            return Bytes{};
        // The counter grows only for 0x65 requests, so the first gets the short reply and later
        // ones the full reply.
        return ++answers == 1 ? Packet(0x65, Bytes(40, 1)) : Packet(0x65, Bytes(41, 1));
    });
    MasCalConstants constants{};
    auto call = async([&] { return detector->GetmAsCalConstant(1, constants); });
    ASSERT_TRUE(detector->waitForWrites(1));
    // Gives the short reply time to be handled; only then does a call that is still waiting show
    // that the reply was turned down.
    detector->drain();
    EXPECT_EQ(call.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    advance(500);
    EXPECT_EQ(waitFor(call, "GetmAsCalConstant"), 1);
    EXPECT_EQ(constants.SetNumber, 1u);
    // p38 to p41 are the last four bytes of the payload, so this value proves that the reply was
    // decoded to its end.
    EXPECT_EQ(constants.FromP38, 0x01010101u);
}

// Channel packets are acknowledged in either case but kept only after the detector mode has been
// set to 6. The same payload is sent twice, so the mode alone makes the difference.
TEST_F(EngineTest, ChannelDataIsStoredOnlyInChannelMode) {
    Bytes payload;
    // Each channel has a four-byte value and one code byte, so channel 3 reads as value 0x0103
    // with code 3.
    for (std::uint8_t ch = 0; ch < 8; ++ch)
        payload.insert(payload.end(), {0, 0, 1, ch, ch});
    detector->receive(Packet(0x11, payload));
    ChannelData data{};
    detector->GetChannelData(data, 0);
    EXPECT_EQ(data.Channels[3].Value, 0u);
    ASSERT_TRUE(detector->waitForWrites(1));
    EXPECT_EQ(detector->acknowledgementsOf(0x11), 1u);

    detector->SetDetectorMode(6);
    detector->receive(Packet(0x11, payload));
    detector->GetChannelData(data, 0);
    EXPECT_EQ(data.Channels[3].Value, 0x0103u);
    EXPECT_EQ(data.Channels[3].Code, 3u);
}

// Each of the eight channels sends six words, and the record holds words 0, 2, 4 first and then 1,
// 3, 5.
TEST_F(EngineTest, OffsetDataReordersTheWordsOfEachChannel) {
    Bytes payload;
    for (std::uint8_t ch = 0; ch < 8; ++ch) {
        // Every word encodes its channel and position. Word 2 of channel 7 is 0x0702 and must land
        // at index 1.
        for (std::uint8_t w = 0; w < 6; ++w)
            payload.insert(payload.end(), {0, 0, ch, w});
    }
    detector->receive(Packet(0x32, payload));
    OffsetData data{};
    detector->GetOffsetData(data, 0);
    const std::uint32_t order[6] = {0, 2, 4, 1, 3, 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(data.Channels[7][i], 0x0700u | order[i]);
}

// The flags add up over several key packets and are all cleared by StartTest. The four codes sent
// here set only three of the six flags, so codes and flags do not match one to one.
TEST_F(EngineTest, KeyPressesSetTheirFlagsUntilATestStarts) {
    for (std::uint8_t key : {1, 2, 6, 7})
        detector->receive(Packet(0x35, {key}));
    KeyPadStatus keys{};
    detector->GetKeyPadStatus(keys);
    EXPECT_EQ(Bytes(keys.Keys, keys.Keys + 6), (Bytes{1, 0, 0, 1, 0, 1}));
    detector->StartTest(3);
    detector->GetKeyPadStatus(keys);
    EXPECT_EQ(Bytes(keys.Keys, keys.Keys + 6), Bytes(6, 0));
}

// Reads back settings whose packets are arranged differently from their records. Each scripted
// reply answers the request with the same code.
TEST_F(EngineTest, SettingRecordsReadBack) {
    detector->respondWith({
        {0x38, Packet(0x38, {8, 9, 12, 7, 6, 5})},
        {0x40, Packet(0x40, {5})},
        {0x42, Packet(0x42, {1, 2, 0x05, 0x06, 3, 4})},
        {0x4B, Packet(0x4B, Concat({be32Float(1.5f), be32Float(-3.0f)}))},
        {0x4D, Packet(0x4D, Concat({{0, 0x01},
                                    be32Float(1.0f),
                                    be32Float(2.0f),
                                    be32Float(3.0f),
                                    be32Float(4.0f),
                                    be32Float(5.0f)}))},
        {0x5F, Packet(0x5F, {0, 0, 3, 0xE8, 0x12, 0x34})},
        {0x6A, Packet(0x6A, Bytes(3 * 30, 1))},
    });
    DateTimeRecord t{};
    ASSERT_EQ(detector->GetDateTime(t, 1), 1);
    EXPECT_EQ((std::array{t.Second, t.Minute, t.Hour, t.Day, t.Month, t.Year}),
              (std::array<std::uint32_t, 6>{5, 6, 7, 8, 9, 2012}));
    DosimeterMode mode{};
    ASSERT_EQ(detector->GetDosimeterMode(mode), 1);
    // Mode and flag share one byte: 5 is split into mode 3 with the flag set, the reverse of what
    // SetDosimeterMode sends.
    EXPECT_EQ(mode.Mode, 3u);
    EXPECT_EQ(mode.Flag, 1);
    DosimeterUnit unit{};
    ASSERT_EQ(detector->GetDosimeterUnit(unit), 1);
    // Field5 sits between the second and third fields in the packet. It is widened here because
    // the array needs a single element type.
    EXPECT_EQ((std::array{unit.Field1, unit.Field2, unit.Field3, unit.Field4,
                          std::uint32_t{unit.Field5}}),
              (std::array<std::uint32_t, 5>{1, 2, 3, 4, 0x0506}));
    TempPressureOffsets offsets{};
    ASSERT_EQ(detector->GetTempPressureOffset(offsets), 1);
    EXPECT_FLOAT_EQ(offsets.Pressure, -3.0f);
    AdcfRecord adcf{};
    ASSERT_EQ(detector->GetADCF(adcf), 1);
    // The leading bytes 0 and 1 mean mode 2 with the second flag. All five floats are present in
    // this reply, so Values is filled up to index 4.
    EXPECT_EQ(adcf.Mode, 2u);
    EXPECT_EQ(adcf.SecondFlag, 1);
    EXPECT_EQ(adcf.FirstFlag, 0);
    EXPECT_FLOAT_EQ(adcf.Values[4], 5.0f);
    std::uint32_t pointValue = 0;
    // The first four bytes, 00 00 03 E8, are the return value 1000; the last two come back through
    // the argument.
    EXPECT_EQ(detector->GetmAsNumberOfDataPoints(pointValue), 1000u);
    EXPECT_EQ(pointValue, 0x1234u);
    MasWaveformPoints points{};
    // The reply holds 30 points of three bytes, but the record has room for fewer, so the result
    // is the number kept and not the number requested.
    EXPECT_EQ(detector->GetmAsWaveFormDataPoints(0, 1, 30, points), 26);  // at most 26 kept
    EXPECT_EQ(points.Points[25], 0x010101u);
}

// Unknown codes, a battery state out of range and a battery packet with three bytes instead of
// four all leave no trace: nothing is stored and nothing is acknowledged. This differs from a
// detector status out of range, which is still acknowledged.
TEST_F(EngineTest, UnknownCodesAreIgnored) {
    for (std::uint8_t code : {0x00, 0x58, 0x64, 0x6B, 0xFF})
        detector->receive(Packet(code, {1}));
    detector->receive(Packet(0x0B, {4, 50, 0, 0}));  // battery state out of range
    detector->receive(Packet(0x0B, {2, 50, 1}));     // wrong length
    BatteryStatus battery{};
    detector->GetBatteryStatus(battery, 0);
    // Still the start value, so neither the refused state 4 nor the 2 from the short packet was
    // stored.
    EXPECT_EQ(battery.BatteryState, 1u);
    EXPECT_TRUE(detector->writes().empty());
}

}  // namespace
}  // namespace protocol::test
