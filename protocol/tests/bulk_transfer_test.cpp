/*
 * Checks the two long transfers, target/filter table uploads and firmware images, by comparing the
 * exact packets the engine writes. Each test puts the data in a named shared section or leaves it
 * out, scripts the detector's replies, starts the transfer and then reads its status and the
 * recorded packets. Transfers run on threads of their own, so the tests wait in real time for a
 * status or a number of writes, while protocol time-outs follow the virtual clock and pass only
 * when a test advances it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "ScriptedDetector.h"
#include "platform/shared_section.h"
#include "protocol/engine/DetectorSection.h"

namespace protocol::test {
namespace {

// Makes a named section filled with bytes 0, 1, 2, ... as the outside tool would.
platform::SharedSection prepareSection(const std::string& name, std::size_t size) {
    auto section = platform::SharedSection::create(name, size);
    EXPECT_TRUE(section.has_value());
    auto view = section->map(platform::SectionAccess::ReadWrite);
    auto bytes = view->writableBytes();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::byte(i % 251);
    return std::move(*section);
}

// The bytes prepareSection puts at an offset: pattern(266, 250) begins with 15, since 266 - 251 =
// 15.
Bytes pattern(std::size_t from, std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = std::uint8_t((from + i) % 251);
    return bytes;
}

TargetFilterUpload uploadOf(std::uint32_t length) {
    TargetFilterUpload upload{};
    upload.DataLength = length;
    // Four different bytes make the byte order visible in the expected header.
    upload.HeaderValue = 0x01020304;
    std::memset(upload.Name, 'X', sizeof upload.Name);  // byte 15 is overwritten with a NUL
    // Copies no NUL, so the 15 name bytes sent are "TABLE" and ten X.
    std::memcpy(upload.Name, "TABLE", 5);
    upload.Code = 7;
    return upload;
}

// A detector that confirms everything and answers the upload's header and end.
void answerUpload(ScriptedDetector& d, std::uint8_t result) {
    // Packet 0x30 after the header lets the data follow, and 0x31 after the end packet carries the
    // result. The result is captured by value because the responder lives on after this function
    // returns.
    d.respond([result](const Bytes& packet) {
        switch (packet[2]) {
            case 0x1B:
                return Bytes{};
            case 0x29:
                return Concat({Ack(0x29), Packet(0x30)});
            case 0x2C:
                return Concat({Ack(0x2C), Packet(0x31, {result})});
            default:
                return Ack(packet[2]);
        }
    });
}

std::vector<Bytes> requestsSent(ScriptedDetector& d) {
    std::vector<Bytes> sent;
    for (const Written& w : d.writes()) {
        // Leaves out the acknowledgements the engine writes for the detector's replies, so indexes
        // count only its own commands, in sending order.
        if (w.packet[2] != 0x1B)
            sent.push_back(w.packet);
    }
    return sent;
}

TEST_F(EngineTest, TargetFilterUploadSendsItsTableInBlocks) {
    // The section is larger than the 200 bytes announced, so the test also shows that the length
    // in the upload, not the section's size, ends the data.
    const auto section = prepareSection(CalibrationSectionName(uniqueSerial()), 256);
    answerUpload(*detector, 1);
    EXPECT_EQ(detector->UploadTargetFilter(uploadOf(200), 1), 1);
    // Nothing else here waits for the upload, so the packet checks below rely on this call
    // returning only when the result is in.
    EXPECT_EQ(detector->GetUploadStatus(), 1);
    EXPECT_EQ(detector->GetUploadStatus(), 0);  // the thread has ended

    const auto sent = requestsSent(*detector);
    ASSERT_EQ(sent.size(), 6u);
    Bytes name(15, 'X');
    std::memcpy(name.data(), "TABLE", 5);
    // After the name come the code 7, the length 200 as four bytes with the highest first, and the
    // header value in the same order.
    EXPECT_EQ(sent[0], Packet(0x29, Concat({name, {7, 0, 0, 0, 200, 1, 2, 3, 4}})));
    EXPECT_EQ(sent[1], Packet(0x2A));
    EXPECT_EQ(sent[2], Packet(0x2B, Concat({{0}, pattern(0, 80)})));
    EXPECT_EQ(sent[3], Packet(0x2B, Concat({{1}, pattern(80, 80)})));
    // Each block starts with its index; 200 bytes make 80 + 80 + 40, so the last one is short and
    // not padded.
    EXPECT_EQ(sent[4], Packet(0x2B, Concat({{2}, pattern(160, 40)})));
    EXPECT_EQ(sent[5], Packet(0x2C, {1}));
}

TEST_F(EngineTest, RefusedUploadReportsFailure) {
    const auto section = prepareSection(CalibrationSectionName(uniqueSerial()), 100);
    answerUpload(*detector, 2);
    // A return of 1 says only that the upload started; the refusal shows in the status. It answers
    // the end packet, so that packet is still the last request.
    EXPECT_EQ(detector->UploadTargetFilter(uploadOf(100), 1), 1);
    EXPECT_EQ(detector->GetUploadStatus(), 0);
    EXPECT_EQ(requestsSent(*detector).back(), Packet(0x2C, {1}));
}

TEST_F(EngineTest, UploadWithoutItsSectionSendsOnlyTheHeader) {
    answerUpload(*detector, 1);
    EXPECT_EQ(detector->UploadTargetFilter(uploadOf(100), 1), 1);
    EXPECT_EQ(detector->GetUploadStatus(), 0);
    const auto sent = requestsSent(*detector);
    // The header goes out even without a section, so a missing table is noticed only after the
    // detector has answered it.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], 0x29);
}

TEST_F(EngineTest, UploadRefusedBeforeTheDataSendsNoData) {
    const auto section = prepareSection(CalibrationSectionName(uniqueSerial()), 100);
    detector->respond([](const Bytes& packet) {
        if (packet[2] == 0x1B)
            return Bytes{};
        // The result packet 0x31 arrives where 0x30 is awaited. The section exists, so only this
        // answer can have stopped the data.
        return packet[2] == 0x29 ? Concat({Ack(0x29), Packet(0x31, {3})}) : Ack(packet[2]);
    });
    EXPECT_EQ(detector->UploadTargetFilter(uploadOf(100), 1), 1);
    EXPECT_EQ(detector->GetUploadStatus(), 0);
    EXPECT_EQ(requestsSent(*detector).size(), 1u);
}

TEST_F(EngineTest, SecondUploadWhileOneRunsIsRefused) {
    // With no responder set the peer stays silent, and the clock is never advanced, so the first
    // upload cannot time out before the second is tried.
    EXPECT_EQ(detector->UploadTargetFilter(uploadOf(100), 1), 1);  // its header stays unanswered
    ASSERT_TRUE(detector->waitForWrites(1));
    EXPECT_EQ(detector->UploadTargetFilter(uploadOf(100), 1), 0);
}

class FirmwareTransfer : public EngineTest {
  protected:
    // Tells the engine the device type through a received 0x12 packet, as a detector would; tests
    // do this before the transfer starts.
    void deviceType(std::uint8_t type) { detector->receive(Packet(0x12, {type})); }

    FirmwareUpgradeStatus status() {
        FirmwareUpgradeStatus s{};
        detector->GetFirmwareUpgradationStatus(s);
        return s;
    }

    // Waits (real time, bounded) until the transfer reports the status.
    void waitForStatus(std::uint32_t expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (status().FirmwareStatus != expected) {
            // Measured on the real clock, since the virtual one stands still here and would never
            // reach a deadline.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::yield();
        }
    }

    // Waits until the transfer thread has ended by starting the next one.
    void startAgain(std::uint32_t index, std::uint32_t size) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A return of 0 means the previous transfer's thread is still running. The call that ends
        // the loop has itself started the new transfer.
        while (detector->TransferFirmware(index, size, 0, 1) == 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::yield();
        }
    }
};

TEST_F(FirmwareTransfer, SendsHeaderAndBlocksAndReportsProgress) {
    // 516 bytes are 16 that travel in the header packet and 500 that fill exactly two blocks of
    // 250.
    const auto section = prepareSection("NR_DETECTOR_COMM_APP_FIRMWARE", 516);
    deviceType(2);
    std::vector<FirmwareUpgradeStatus> atBlocks;
    detector->respond([&](const Bytes& packet) {
        switch (packet[2]) {
            case 0x1B:
                return Bytes{};
            case 0x17:
                return Concat({Ack(0x17), Packet(0x26)});
            case 0x20:
                // Runs on the peer thread before the block is acknowledged, so it captures the
                // status while that block is still under way.
                atBlocks.push_back(status());
                return Ack(0x20);
            case 0x21:
                return Concat({Ack(0x21), Packet(0x25, {1})});
            default:
                return Ack(packet[2]);
        }
    });
    EXPECT_EQ(status().FirmwareStatus, FirmwareNever);
    EXPECT_EQ(detector->TransferFirmware(4, 516, 9, 1), 1);
    waitForStatus(FirmwareSucceeded);

    const auto sent = requestsSent(*detector);
    ASSERT_EQ(sent.size(), 5u);
    // The size sent is 0x01F4 = 500, the image without its first 16 bytes, which follow it in the
    // same packet.
    EXPECT_EQ(sent[0], Packet(0x17, Concat({{2, 9, 0, 0, 0x01, 0xF4}, pattern(0, 16)})));
    EXPECT_EQ(sent[1], Packet(0x1F));
    EXPECT_EQ(sent[2], Packet(0x20, Concat({{0}, pattern(16, 250)})));
    EXPECT_EQ(sent[3], Packet(0x20, Concat({{1}, pattern(266, 250)})));
    EXPECT_EQ(sent[4], Packet(0x21, {1}));
    ASSERT_EQ(atBlocks.size(), 2u);
    EXPECT_EQ(atBlocks[0].FirmwareStatus, FirmwareSending);
    EXPECT_EQ(atBlocks[1].FirmwareStatus, FirmwareLastBlock);
    // Progress counts the 16 header bytes too: before the second block 266 of 516 bytes are done,
    // 51.5 percent, cut to 51.
    EXPECT_EQ(atBlocks[1].FirmwarePercent, 51u);
    EXPECT_EQ(status().FirmwarePercent, 100u);
}

TEST_F(FirmwareTransfer, ImageForAnotherDeviceFailsAtOnceAndSendsNothing) {
    const auto section = prepareSection("NR_DETECTOR_DSP_APP_FIRMWARE", 100);
    deviceType(1);  // a readout unit takes images 1 and 2 only
    // The call still returns 1; the mismatch is reported only through the status.
    EXPECT_EQ(detector->TransferFirmware(6, 100, 0, 1), 1);
    waitForStatus(FirmwareFailed);
    startAgain(6, 100);  // a new transfer can be started
    waitForStatus(FirmwareFailed);
    // Looks at all writes, not just requests, so even an acknowledgement would fail the test.
    EXPECT_TRUE(detector->writes().empty());
}

TEST_F(FirmwareTransfer, MissingImageSectionFailsAndSendsNothing) {
    deviceType(2);
    EXPECT_EQ(detector->TransferFirmware(5, 100, 0, 1), 1);
    waitForStatus(FirmwareFailed);
    EXPECT_TRUE(detector->writes().empty());
}

TEST_F(FirmwareTransfer, AbortWhileWaitingForTheDetector) {
    const auto section = prepareSection("NR_DETECTOR_COMM_KER_FIRMWARE", 300);
    deviceType(2);
    // The header is acknowledged but packet 0x26 never comes, which leaves the transfer parked in
    // its wait.
    detector->acknowledgeEverything();
    EXPECT_EQ(detector->TransferFirmware(3, 300, 0, 1), 1);
    ASSERT_TRUE(waitForWaiters(1));  // parked until the detector is ready
    detector->AbortFirmwareUpgrade();
    ASSERT_TRUE(detector->waitForWrites(3));
    detector->drain();
    EXPECT_EQ(status().FirmwareStatus, FirmwareAborted);
    const auto sent = requestsSent(*detector);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], Packet(0x1F));
    // The end packet carries 2 here, where a completed transfer sends 1.
    EXPECT_EQ(sent[2], Packet(0x21, {2}));
}

TEST_F(FirmwareTransfer, NoDetectorResponseEndsAsFailedNotWaiting) {
    const auto section = prepareSection("NR_READOUT_KER_FIRMWARE", 300);
    deviceType(1);
    detector->acknowledgeEverything();
    EXPECT_EQ(detector->TransferFirmware(1, 300, 0, 1), 1);
    // The transfer must be parked before time moves, or the advance would pass before its wait
    // began and not count towards it.
    ASSERT_TRUE(waitForWaiters(1));
    // Ten minutes of virtual time pass at once, enough to end the wait for the detector.
    advance(600000);
    ASSERT_TRUE(detector->waitForWrites(3));
    detector->drain();
    waitForStatus(FirmwareFailed);
    // The end packet is the same as after an abort; only the final status, failed and not aborted,
    // tells the two apart.
    EXPECT_EQ(requestsSent(*detector)[2], Packet(0x21, {2}));
}

}  // namespace
}  // namespace protocol::test
