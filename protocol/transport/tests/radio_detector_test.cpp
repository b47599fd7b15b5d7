// Radio detectors on the coordinator: framing of their requests and attachment to nodes.
#include "TransportFixture.h"
#include "protocol/transport/CZigBeeHandler.h"

namespace transport_test {
namespace {

using protocol::CZigBeeHandler;

class RadioDetectorTest : public TransportTest {};

// Without an XBee module the coordinator frames data as stick data requests.
TEST_F(RadioDetectorTest, RequestsAreFramedForTheirDestination) {
    const Bytes request = packet(0x12);
    {
        // Address 0 selects the short form with a 16-bit destination; the block ends this detector
        // before the next one is made.
        protocol::CZigBeeDetector toCoordinator(0, 0);
        const auto made = toCoordinator.MakeRequest(request);
        ASSERT_TRUE(made);
        // 16-bit destination 0x0000: mode 2 at byte 13, the address at 16 and 17.
        ASSERT_EQ(made->Length, request.size() + 21);
        // The first byte counts what follows it, so it is one less than the whole length: a
        // request of 10 bytes makes a packet of 31 with 30 in front.
        EXPECT_EQ(made->Packet[0], made->Length - 1);
        EXPECT_EQ(made->Packet[13], 2);
        EXPECT_EQ(made->Packet[16], 0);
        EXPECT_EQ(made->Packet[17], 0);
        EXPECT_EQ(Bytes(made->Packet.begin() + 19, made->Packet.begin() + 19 + request.size()),
                  request);
    }
    protocol::CZigBeeDetector toNode(0x0102030405060708, 0);
    const auto made = toNode.MakeRequest(request);
    ASSERT_TRUE(made);
    // Six bytes more than the short form, since the destination takes eight bytes instead of two:
    // 21 + 6 = 27.
    ASSERT_EQ(made->Length, request.size() + 27);
    EXPECT_EQ(made->Packet[13], 3);
    EXPECT_EQ(made->Packet[16], 0x08);  // least significant byte first
    // The handle kept beside the packet must equal the one inside it, in the last byte but one.
    EXPECT_EQ(made->RadioHandle, made->Packet[made->Length - 2]);
    EXPECT_EQ(toNode.SetCalibrationTable(), 0);
}

TEST_F(RadioDetectorTest, RadioHandlesRunFromOneTo255) {
    auto handler = CZigBeeHandler::GetZigBeeHandler();
    const Bytes data{0x01};
    std::vector<int> handles;
    for (int i = 0; i < 257; ++i)
        handles.push_back(handler->MakeTx16Request(0, data)->RadioHandle);
    EXPECT_EQ(handles.front(), 1);
    EXPECT_EQ(handles[254], 255);
    // The 256th request wraps round to 1, so 0 is skipped as a handle.
    EXPECT_EQ(handles[255], 1);
}

TEST_F(RadioDetectorTest, DataLongerThanOneFrameIsRefused) {
    auto handler = CZigBeeHandler::GetZigBeeHandler();
    struct Case {
        std::size_t size;
        bool wide;
        bool made;
    } cases[] = {
        {CZigBeeHandler::kMaxStickTx64Data, true, true},
        {CZigBeeHandler::kMaxStickTx64Data + 1, true, false},
        {CZigBeeHandler::kMaxStickTx16Data, false, true},
        {CZigBeeHandler::kMaxStickTx16Data + 1, false, false},
    };
    for (const Case& c : cases) {
        const Bytes data(c.size, 0x5A);
        const auto made =
            c.wide ? handler->MakeTx64Request(0x42, data) : handler->MakeTx16Request(0x42, data);
        EXPECT_EQ(made != nullptr, c.made) << c.size;
        if (made) {
            // The largest data fills the packet to 255 bytes. Taking off the 27 and 21 bytes
            // around the data leaves 228 for a 64-bit destination and 234 for a 16-bit one; one
            // byte more gives null, not a shortened packet.
            EXPECT_EQ(made->Length, 255);
        }
    }
}

TEST_F(RadioDetectorTest, OnlyTheAttachedDetectorLeavesItsNode) {
    ScriptedModule module;
    auto handler = CZigBeeHandler::GetZigBeeHandler();
    ASSERT_EQ(handler->StartLink(CZigBeeHandler::Coordinator), 1);
    handler->AdmitNode(0xE1);
    // The constructor attaches the detector to its node, so the node has to be admitted first. The
    // second detector finds the place taken, and its destructor must not clear the pointer to the
    // first.
    protocol::CZigBeeDetector first(0xE1, 0);
    { protocol::CZigBeeDetector second(0xE1, 0); }
    ASSERT_EQ(handler->Nodes().size(), 1u);
    EXPECT_EQ(handler->Nodes().front().Detector, &first);
}

TEST_F(RadioDetectorTest, DeletedDetectorLeavesItsNodeBehind) {
    ScriptedModule module;
    auto handler = CZigBeeHandler::GetZigBeeHandler();
    ASSERT_EQ(handler->StartLink(CZigBeeHandler::Coordinator), 1);
    handler->AdmitNode(0xE2);
    { protocol::CZigBeeDetector detector(0xE2, 0); }
    ASSERT_EQ(handler->Nodes().size(), 1u);
    // The destructor clears the node's pointer, which would otherwise dangle, but the node itself
    // stays in the list.
    EXPECT_EQ(handler->Nodes().front().Detector, nullptr);
}

}  // namespace
}  // namespace transport_test
