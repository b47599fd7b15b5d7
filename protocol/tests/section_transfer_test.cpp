/*
 * Checks transfers that arrive in numbered blocks and end up in a named shared memory section,
 * which the tests open and read like another process would. A transfer runs from a start packet
 * that announces its size, through the blocks, to an end packet; the availability calls then
 * report the outcome. Waveform samples change from big-endian to host order on the way, while a
 * chamber file stays as it is. Other cases cover empty, overlapping and unfinished transfers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ScriptedDetector.h"
#include "platform/shared_section.h"
#include "protocol/engine/DetectorSection.h"

namespace protocol::test {
namespace {

// Returns a copy, so the result outlives the mapping. A section that cannot be opened or mapped
// gives empty bytes, which callers notice by comparing size or content.
Bytes readSection(const std::string& name) {
    auto section = platform::SharedSection::open(name, platform::SectionAccess::Read);
    if (!section)
        return {};
    auto view = section->map(platform::SectionAccess::Read);
    if (!view)
        return {};
    const auto bytes = view->bytes();
    Bytes copy(bytes.size());
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    return copy;
}

TEST(DetectorSectionName, EightDigitsOfTheSerial) {
    EXPECT_EQ(DetectorSectionName(7), "NR_00000007");
    EXPECT_EQ(DetectorSectionName(10123456), "NR_10123456");
    // A longer serial keeps its last eight digits here: 123456789 becomes 23456789.
    EXPECT_EQ(DetectorSectionName(123456789), "NR_23456789");
    EXPECT_EQ(CalibrationSectionName(12345), "NRCAL_00012345");
    // The calibration name keeps all nine digits and has no underscore.
    EXPECT_EQ(CalibrationSectionName(106777215), "NRCAL106777215");
}

TEST_F(EngineTest, WaveformLandsInTheDetectorSectionInHostOrder) {
    detector->acknowledgeEverything();
    constexpr std::uint32_t kSamples = 1000;
    EXPECT_EQ(detector->SetWaveformParameters(0, kSamples, 1, 0), 1);
    // The start packet announces 0x000003E8 = 1000 samples of four bytes, so 4000 bytes are
    // expected.
    detector->receive(Packet(0x0F, {0, 0, 0x03, 0xE8}));

    Bytes wire;
    for (std::uint32_t i = 0; i < kSamples; ++i) {
        // The value is computed signed and then cast, so the shifts yield its two's complement
        // bytes: sample 0 is -1500, sent as FF FF FA 24.
        const auto sample = static_cast<std::uint32_t>(static_cast<std::int32_t>(i) * 3 - 1500);
        wire.insert(wire.end(), {std::uint8_t(sample >> 24), std::uint8_t(sample >> 16),
                                 std::uint8_t(sample >> 8), std::uint8_t(sample)});
    }
    wire[4] = 0x00, wire[5] = 0x00, wire[6] = 0x01, wire[7] = 0x2C;  // sample 1 := 300
    constexpr std::size_t kBlock = 200;
    // 4000 bytes in blocks of 200 give 20 blocks, numbered 0 to 19 in the first payload byte.
    for (std::size_t block = 0; block * kBlock < wire.size(); ++block) {
        const Bytes data(wire.begin() + block * kBlock, wire.begin() + (block + 1) * kBlock);
        detector->receive(Packet(0x23, Concat({{std::uint8_t(block)}, data})));
        if (block == 0) {
            // A repeated block and a second start change nothing and are not acknowledged.
            detector->receive(Packet(0x23, Concat({{0}, Bytes(kBlock, 0xFF)})));
            detector->receive(Packet(0x0F, {0, 0, 0, 1}));
        }
    }
    detector->receive(Packet(0x23, Concat({{20}, Bytes(8, 0xFF)})));  // all bytes are in
    detector->receive(Packet(0x24));

    std::uint16_t available = 0;
    EXPECT_EQ(detector->GetWaveformAvailabilityStatus(available), 1);
    EXPECT_EQ(available, 1);
    const Bytes section = readSection(DetectorSectionName(uniqueSerial()));
    // The section has 16 bytes per sample although only 4 were sent; the remaining 12000 bytes
    // must stay zero.
    ASSERT_EQ(section.size(), 16 * kSamples);
    std::int32_t samples[kSamples];
    std::memcpy(samples, section.data(), sizeof samples);
    EXPECT_EQ(samples[0], -1500);
    EXPECT_EQ(samples[1], 300);
    EXPECT_EQ(samples[999], 999 * 3 - 1500);
    EXPECT_EQ(Bytes(section.begin() + 4000, section.end()), Bytes(12000, 0));
    // One parameter command, then acknowledgements for the start, the 20 blocks and the end: 23
    // writes. The counts below would be too early without this wait.
    ASSERT_TRUE(detector->waitForWrites(1 + 1 + 20 + 1));
    EXPECT_EQ(detector->acknowledgementsOf(0x0F), 1u);
    EXPECT_EQ(detector->acknowledgementsOf(0x23), 20u);
    EXPECT_EQ(detector->acknowledgementsOf(0x24), 1u);
}

TEST_F(EngineTest, ChamberFileArrivesByteForByte) {
    // 304 is 0x0130, the size in the start reply. It makes three blocks of 100 bytes and a last
    // one of 4.
    Bytes file(304);
    // The pattern differs from block to block, so swapped blocks would show: byte 0 is 0, byte 100
    // is 700 mod 256 = 188.
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = std::uint8_t(i * 7);
    detector->respond([&](const Bytes& packet) {
        if (packet[2] != 0x44)
            return Bytes{};
        // Start, blocks and end are joined into one answer to a single request.
        Bytes reply = Packet(0x44, {0x01, 0x30});
        for (std::size_t block = 0; block * 100 < file.size(); ++block) {
            const std::size_t end = std::min(file.size(), (block + 1) * 100);
            reply = Concat(
                {reply,
                 Packet(0x59, Concat({{std::uint8_t(block)},
                                      Bytes(file.begin() + block * 100, file.begin() + end)}))});
        }
        return Concat({reply, Packet(0x5A)});
    });
    EXPECT_EQ(detector->GetChamberFileInfo(), 304);
    EXPECT_EQ(readSection(DetectorSectionName(uniqueSerial())), file);
    EXPECT_EQ(detector->ConnectionState(), kConnected);
}

// A start reply that meets an open transfer still answers the request that waits for it, on
// its first try, without an acknowledgement and without touching the open transfer.
TEST_F(EngineTest, ChamberFileStartDuringAnOpenTransferCompletesItsRequest) {
    detector->respond([&](const Bytes& packet) {
        if (packet[2] != 0x44)
            return Bytes{};
        // The order matters: 0x0F opens a transfer first, so 0x44 finds it open.
        return Concat({Packet(0x0F, {0, 0, 0, 4}), Packet(0x44, {0x01, 0x30})});
    });
    EXPECT_EQ(detector->GetChamberFileInfo(), 0);  // no file of its own
    ASSERT_TRUE(detector->waitForWrites(2));       // the request and one acknowledgement
    EXPECT_EQ(detector->writesOf(0x44).size(), 1u);
    EXPECT_EQ(detector->acknowledgementsOf(0x0F), 1u);
    EXPECT_EQ(detector->acknowledgementsOf(0x44), 0u);
    EXPECT_EQ(detector->ConnectionState(), kConnected);
}

TEST_F(EngineTest, EmptyChamberFileReturnsAtOnce) {
    // The size is 0 and no block or end packet is scripted, so the call has to finish on the start
    // reply alone.
    detector->respondWith({{0x44, Packet(0x44, {0, 0})}});
    EXPECT_EQ(detector->GetChamberFileInfo(), 0);
    EXPECT_EQ(detector->ConnectionState(), kConnected);
}

TEST_F(EngineTest, WaveformThatNeverEndsGivesUpOnTheDetector) {
    detector->acknowledgeEverything();
    detector->SetWaveformParameters(0, 10, 1, 0);
    // 7 is neither of the expected results, so a 0 afterwards proves that the call wrote it.
    std::uint16_t available = 7;
    auto call = async([&] { return detector->GetWaveformAvailabilityStatus(available); });
    // The call must already be waiting before the clock moves, or its limit would start later than
    // the test assumes.
    ASSERT_TRUE(waitForWaiters(1));
    // The limit is 300000: one short of it the call still waits, and the next step ends it.
    advance(299999);
    EXPECT_EQ(call.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    advance(1);
    EXPECT_EQ(waitFor(call, "GetWaveformAvailabilityStatus"), 1);
    EXPECT_EQ(available, 0);
    EXPECT_EQ(detector->ConnectionState(), kConnectionLost);
}

TEST_F(EngineTest, WaveformAvailabilityWithoutTransferGivesUp) {
    std::uint16_t available = 7;
    // With no transfer open the call ends without any clock movement. Its 1 does not mean that a
    // waveform exists; available does.
    EXPECT_EQ(detector->GetWaveformAvailabilityStatus(available), 1);
    EXPECT_EQ(available, 0);
    EXPECT_EQ(detector->ConnectionState(), kConnectionLost);
}

TEST_F(EngineTest, MasWaveformWithTimeoutReturnsTheExpectedBytes) {
    detector->acknowledgeEverything();
    detector->SetmAsWaveformParameters(WaveformParameters{0, 3, 1});
    detector->receive(Packet(0x61, {0, 0, 0, 3, 0}));
    detector->receive(Packet(0x62, Concat({{0}, Bytes{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}})));
    detector->receive(Packet(0x63));
    // This variant returns a byte count instead of a status: 3 samples of 4 bytes make 12. The
    // section again has 16 bytes per sample, 48 in all.
    EXPECT_EQ(detector->GetmAsWaveformAvailabilityStatusWithTimeOut(1000), 12u);
    const Bytes section = readSection(DetectorSectionName(uniqueSerial()));
    ASSERT_EQ(section.size(), 48u);
    // The expected bytes spell out little-endian host order.
    EXPECT_EQ(Bytes(section.begin(), section.begin() + 12),
              (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
}

}  // namespace
}  // namespace protocol::test
