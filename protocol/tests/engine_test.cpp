/*
 * Runs the protocol engine against a scripted detector on a clock that the tests move by hand,
 * covering retries, replies, acknowledgements and loss of the connection. A blocking call runs
 * through async while the test waits for the expected write, then either advances the clock or
 * feeds in a reply, and collects the result with waitFor. Waiting for the write first makes the
 * time that follows count against that packet. Counts of written packets show whether a request
 * was repeated, answered or given up.
 */
#include <gtest/gtest.h>

#include "ScriptedDetector.h"

namespace protocol::test {
namespace {

// Start byte 0x55, length of the body, body, then a check byte, the XOR of length and body: 0x01 ^
// 0x0D = 0x0C, and for the disconnect 0x01 ^ 0x28 = 0x29.
const Bytes kMeasuredDataRequest{0x55, 0x01, 0x0D, 0x0C};
const Bytes kDisconnect{0x55, 0x01, 0x28, 0x29};

// The first two payload bytes hold KvpAverage, high byte first, so kvpLow = 7 reads back as 7. The
// 35 payload bytes are the length the engine accepts for 0x0D.
Bytes measuredData(std::uint8_t kvpLow) {
    Bytes payload(35, 0);
    payload[1] = kvpLow;
    return Packet(0x0D, payload);
}

TEST_F(EngineTest, SilentDetectorIsWrittenThreeTimesThenGivenUp) {
    MeasuredData data{};
    auto call = async([&] { return detector->GetMeasuredData(data, 1); });
    // Each advance of 500 runs out one try. The first two lead to a repeat, the third to giving
    // up.
    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(detector->waitForWrites(n));
        advance(500);
    }
    EXPECT_EQ(waitFor(call, "GetMeasuredData"), 0);
    // The fourth write is the disconnect packet, so it is awaited before the list of writes is
    // copied.
    ASSERT_TRUE(detector->waitForWrites(4));
    const auto writes = detector->writes();
    ASSERT_EQ(writes.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(writes[i].packet, kMeasuredDataRequest);
    EXPECT_EQ(writes[1].tick - writes[0].tick, 500u);
    EXPECT_EQ(writes[2].tick - writes[1].tick, 500u);
    EXPECT_EQ(writes[3].packet, kDisconnect);
    EXPECT_EQ(detector->ConnectionState(), kConnectionLost);

    // Later calls fail at once and send nothing; so does connecting again.
    EXPECT_EQ(detector->GetMeasuredData(data, 1), 0);
    EXPECT_EQ(detector->SetConnectionStatus(kConnected, 0), 0);
    EXPECT_EQ(detector->writes().size(), 4u);

    // ResetState makes the lost detector usable again. The reply is scripted beforehand, so the
    // blocking call can run on the test's own thread.
    detector->ResetState();
    detector->respondWith({{0x0D, measuredData(7)}});
    EXPECT_EQ(detector->GetMeasuredData(data, 1), 1);
    EXPECT_EQ(data.KvpAverage, 7);
}

TEST_F(EngineTest, ReplyWithWrongLengthCompletesNothingAndIsRetried) {
    int answers = 0;
    // packet[2] is the command code, after start byte and length. An empty result sends no answer.
    detector->respond([&](const Bytes& packet) {
        if (packet[2] != 0x0D)
            return Bytes{};
        // The first answer has 34 payload bytes, one short of a full record.
        return ++answers == 1 ? Packet(0x0D, Bytes(34, 0)) : measuredData(42);
    });
    MeasuredData data{};
    auto call = async([&] { return detector->GetMeasuredData(data, 1); });
    ASSERT_TRUE(detector->waitForWrites(1));
    detector->drain();
    // A zero wait only polls: timeout means the call is still blocked after the short reply.
    EXPECT_EQ(call.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    advance(500);
    EXPECT_EQ(waitFor(call, "GetMeasuredData"), 1);
    EXPECT_EQ(data.KvpAverage, 42);
    EXPECT_EQ(detector->writesOf(0x0D).size(), 2u);
}

TEST_F(EngineTest, LateReplyCompletesTheRepeatedRequestOnce) {
    MeasuredData data{};
    auto call = async([&] { return detector->GetMeasuredData(data, 1); });
    ASSERT_TRUE(detector->waitForWrites(1));
    advance(500);
    ASSERT_TRUE(detector->waitForWrites(2));
    detector->receive(measuredData(1));
    EXPECT_EQ(waitFor(call, "GetMeasuredData"), 1);
    // A second reply completes nothing: it is only acknowledged.
    detector->receive(measuredData(2));
    // Four timeouts of 500 pass here. A request still open would be repeated and in the end cost
    // the connection.
    advance(2000);
    EXPECT_EQ(detector->writesOf(0x0D).size(), 2u);
    EXPECT_EQ(detector->ConnectionState(), kConnected);
}

TEST_F(EngineTest, OneReplyCompletesEveryWaitingRequestOfItsCode) {
    MeasuredData first{}, second{};
    auto a = async([&] { return detector->GetMeasuredData(first, 1); });
    auto b = async([&] { return detector->GetMeasuredData(second, 1); });
    // Requests with the same code are not merged: both packets must be out before the single reply
    // arrives.
    ASSERT_TRUE(detector->waitForWrites(2));
    detector->receive(measuredData(9));
    EXPECT_EQ(waitFor(a, "the first GetMeasuredData"), 1);
    EXPECT_EQ(waitFor(b, "the second GetMeasuredData"), 1);
    EXPECT_EQ(first.KvpAverage, 9);
    EXPECT_EQ(second.KvpAverage, 9);
}

TEST_F(EngineTest, UnrequestedReplyIsStillAcknowledged) {
    detector->receive(measuredData(3));
    ASSERT_TRUE(detector->waitForWrites(1));
    // An acknowledgement is command 0x1B with the acknowledged code as its payload; the check byte
    // is 0x02 ^ 0x1B ^ 0x0D = 0x14.
    EXPECT_EQ(detector->writes()[0].packet, (Bytes{0x55, 0x02, 0x1B, 0x0D, 0x14}));
}

TEST_F(EngineTest, AcknowledgementCompletesTheNamedCommand) {
    detector->receive(measuredData(5));
    MeasuredData data{};
    auto call = async([&] { return detector->GetMeasuredData(data, 1); });
    // The first write is the acknowledgement of the unrequested record, the second the request
    // itself.
    ASSERT_TRUE(detector->waitForWrites(2));
    detector->receive(Ack(0x0D));
    EXPECT_EQ(waitFor(call, "GetMeasuredData"), 1);
    EXPECT_EQ(data.KvpAverage, 5);  // the stored record, no 0x0D came
}

TEST_F(EngineTest, RequestWithoutWaitingReturnsAtOnceAndIsGivenUpWithoutConfirmation) {
    // The 1 only says that the request was accepted. Its three tries run afterwards, with no
    // caller left to see them fail.
    EXPECT_EQ(detector->SetSetup(3), 1);
    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(detector->waitForWrites(n));
        advance(500);
    }
    ASSERT_TRUE(detector->waitForWrites(4));
    EXPECT_EQ(detector->writes().back().packet, kDisconnect);
    EXPECT_EQ(detector->ConnectionState(), kConnectionLost);
}

TEST_F(EngineTest, TimeoutsFollowTheCommand) {
    EXPECT_EQ(CProtocolHandler::TimeoutFor(0x12), 1000u);
    EXPECT_EQ(CProtocolHandler::TimeoutFor(0x1A), 1000u);
    EXPECT_EQ(CProtocolHandler::TimeoutFor(0x18), 2000u);
    EXPECT_EQ(CProtocolHandler::TimeoutFor(0x5B), 2000u);
    EXPECT_EQ(CProtocolHandler::TimeoutFor(0x0D), 500u);

    std::uint32_t type = 0;
    auto call = async([&] { return detector->GetDeviceType(type, 1); });
    ASSERT_TRUE(detector->waitForWrites(1));
    // 950 lies past the 500 of command 0x0D but below the 1000 of 0x12, so the request is still on
    // its first try.
    advance(950);
    detector->receive(Packet(0x12, {2}));
    EXPECT_EQ(waitFor(call, "GetDeviceType"), 1);
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(detector->writesOf(0x12).size(), 1u);
}

TEST_F(EngineTest, StopThreadsReturnsOnceEveryWaitingRequestIsGivenUp) {
    MeasuredData data{};
    auto call = async([&] { return detector->GetMeasuredData(data, 1); });
    ASSERT_TRUE(detector->waitForWrites(1));
    // StopThreads needs a thread of its own, because it blocks until the open request has used up
    // its three tries.
    auto stop = async([&] { detector->StopThreads(); });
    advance(500);
    ASSERT_TRUE(detector->waitForWrites(2));
    advance(500);
    ASSERT_TRUE(detector->waitForWrites(3));
    EXPECT_EQ(stop.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    advance(500);
    waitFor(stop, "StopThreads");
    EXPECT_EQ(waitFor(call, "GetMeasuredData"), 0);
    EXPECT_EQ(detector->writesOf(0x0D).size(), 3u);
    EXPECT_EQ(detector->SetSetup(1), 0);  // nothing is queued any more
}

TEST_F(EngineTest, DisconnectNoticeMarksTheDetectorLost) {
    detector->receive(Packet(0x1C, {0}));
    EXPECT_EQ(detector->ConnectionState(), kConnectionLost);
    DetectorStatus status{};
    // The call returns 1 even on a lost detector; the loss shows in the status record, not in the
    // return value.
    EXPECT_EQ(detector->GetDetectorStatus(status, 0), 1);
    EXPECT_EQ(status.ConnectionState, kConnectionLost);
}

TEST_F(EngineTest, ConnectCommandCarriesItsFlag) {
    EXPECT_EQ(detector->SetConnectionStatus(kConnected, 4), 1);
    ASSERT_TRUE(detector->waitForWrites(1));
    EXPECT_EQ(detector->writes()[0].packet, Packet(0x19, {4}));
    // 3000 exceeds the longest timeout checked in TimeoutsFollowTheCommand, 2000.
    advance(3000);  // sent once, nothing awaited
    EXPECT_EQ(detector->writes().size(), 1u);
    EXPECT_EQ(detector->ConnectionState(), kConnected);
}

}  // namespace
}  // namespace protocol::test
