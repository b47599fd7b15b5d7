// The XBee receive side: the frame parser alone, then frames arriving from a module.
#include <future>

#include <platform/testing/Futures.h>

#include "TransportFixture.h"
#include "protocol/transport/CZigBeeHandler.h"
#include "protocol/transport/XBeeFrameParser.h"

namespace transport_test {
namespace {

using protocol::CZigBeeHandler;
using protocol::XBeeFrameParser;

// Every frame the parser completes from bytes, as API identifier then data.
std::vector<Bytes> parseAll(const Bytes& bytes) {
    XBeeFrameParser parser;
    std::vector<Bytes> frames;
    for (const std::uint8_t b : bytes) {
        // The parser keeps its state between calls and hands over a frame only with the byte that
        // completes it.
        if (const auto f = parser.push(b)) {
            // The identifier goes back in front so that the result compares directly with the
            // bytes given to frame().
            Bytes whole{f->ApiId};
            whole.insert(whole.end(), f->Data.begin(), f->Data.end());
            frames.push_back(whole);
        }
    }
    return frames;
}

bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(XBeeFrameParserTest, FramesFromAByteStream) {
    const Bytes modem{0x8A, 0x02};
    // One identifier and 255 bytes of data; one byte more is refused below.
    const Bytes longest(256, 0x11);
    Bytes badCheck = frame(modem);
    // Flipping one bit of the last byte spoils the checksum and leaves the rest intact.
    badCheck.back() ^= 1;
    // A good frame follows each rejected one to show that the parser finds its place again. After
    // the empty frame, the next 0x7E must count as a start and not as the missing checksum. The
    // overlong frame is filled with 0x11, so no false start hides in its data.
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<Bytes> frames;
    } cases[] = {
        {"one frame after noise", concat({{0x01, 0x7F}, frame(modem)}), {modem}},
        {"wrong checksum dropped", concat({badCheck, frame(modem)}), {modem}},
        {"identifier only", frame({0x8A}), {{0x8A}}},
        {"empty frame is no frame", concat({{0x7E, 0x00, 0x00}, frame(modem)}), {modem}},
        {"longest frame data", frame(longest), {longest}},
        {"longer than a frame can be", concat({frame(Bytes(257, 0x11)), frame(modem)}), {modem}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseAll(c.stream), c.frames) << c.name;
}

TEST(XBeeFrameParserTest, AFrameSplitAnywhereIsAssembled) {
    const Bytes data{0x81, 0x00, 0x01, 0x28, 0x00, 0x55, 0x01, 0x12, 0x13};
    const Bytes whole = frame(data);
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        XBeeFrameParser parser;
        std::optional<Bytes> seen;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            if (const auto f = parser.push(whole[i])) {
                seen = Bytes{f->ApiId};
                seen->insert(seen->end(), f->Data.begin(), f->Data.end());
            }
        }
        EXPECT_EQ(seen, data) << "cut at " << cut;
    }
}

// A coordinator started on a module the test plays.
class XBeeLinkTest : public TransportTest {
  protected:
    // The module is a member, so it is already there when the start looks for one.
    void SetUp() override {
        handler_ = CZigBeeHandler::GetZigBeeHandler();
        ASSERT_EQ(handler_->StartLink(CZigBeeHandler::Coordinator), 1);
        ASSERT_EQ(handler_->IsXBeeLink(), 1);
    }
    // Lets go of the handler while the module still exists.
    void TearDown() override { handler_.reset(); }

    // High byte first, the reverse of the order on the stick link.
    static Bytes address(std::uint64_t value) {
        Bytes out;
        for (int i = 7; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return out;
    }
    // A received frame with a 64-bit source: address, signal strength, an options byte, then the
    // data.
    static Bytes rx64(std::uint64_t source, std::uint8_t rssi, const Bytes& rf) {
        return frame(concat({{0x80}, address(source), {rssi, 0x00}, rf}));
    }
    // The 16-bit form, with a fixed signal strength of 0x28 that the RSSI check further down must
    // not see.
    static Bytes rx16(std::uint16_t source, const Bytes& rf) {
        return frame(concat({{0x81, static_cast<std::uint8_t>(source >> 8),
                              static_cast<std::uint8_t>(source), 0x28, 0x00},
                             rf}));
    }
    // The payload's address is 0, yet the node is listed under the frame's source address, which
    // is what the callers look for.
    void announce(std::uint64_t source) {
        module_.send(rx64(source, 0x30, concat({{'N', 'R'}, address(0)})));
    }
    bool hasNode(std::uint64_t source) {
        for (const auto& node : handler_->Nodes())
            if (node.ExtendedAddress == source)
                return true;
        return false;
    }

    ScriptedModule module_;
    std::shared_ptr<CZigBeeHandler> handler_;
};

TEST_F(XBeeLinkTest, ModuleIsSetUpAndGivesItsAddress) {
    const Bytes written = module_.written();
    const std::string text(written.begin(), written.end());
    for (const char* expected : {"+++", "ATBD6\r", "ATAP1\r", "ATCN\r"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    const Bytes askHigh = frame({0x08, 0x01, 'S', 'H'});
    EXPECT_NE(std::search(written.begin(), written.end(), askHigh.begin(), askHigh.end()),
              written.end());

    // A refused answer changes nothing.
    module_.send(frame({0x88, 0x01, 'S', 'L', 0x01, 0x11, 0x11, 0x11, 0x11}));
    // The byte after the command name is the status, 0 for success. The two halves, 0x0013A200
    // from SH and 0x40A1B2C3 from SL, join to the address awaited below.
    module_.send(frame({0x88, 0x01, 'S', 'H', 0x00, 0x00, 0x13, 0xA2, 0x00}));
    module_.send(frame({0x88, 0x01, 'S', 'L', 0x00, 0x40, 0xA1, 0xB2, 0xC3}));
    EXPECT_TRUE(waitUntil([&] { return handler_->OwnExtendedAddress() == 0x0013A20040A1B2C3u; }));
    EXPECT_EQ(handler_->LastAtCommand(), "SL");
    EXPECT_EQ(handler_->LastAtStatus(), 0);
    EXPECT_EQ(handler_->OwnExtendedAddress(), 0x0013A20040A1B2C3u);
}

TEST_F(XBeeLinkTest, DataLongerThanOneFrameIsRefused) {
    const Bytes longest(CZigBeeHandler::kMaxXBeeTx64Data, 0x5A);
    const auto made = handler_->MakeTx64Request(0x42, longest);
    ASSERT_TRUE(made);
    // The whole frame is compared, so the header order is fixed too: identifier, frame number 0,
    // address, options, data.
    EXPECT_EQ(made->Packet, frame(concat({{0x00, 0x00}, address(0x42), {0x00}, longest})));
    EXPECT_FALSE(handler_->MakeTx64Request(0x42, Bytes(longest.size() + 1, 0x5A)));
    EXPECT_TRUE(handler_->MakeTx16Request(0, Bytes(CZigBeeHandler::kMaxXBeeTx16Data, 0x5A)));
    EXPECT_FALSE(handler_->MakeTx16Request(0, Bytes(CZigBeeHandler::kMaxXBeeTx16Data + 1, 0x5A)));
}

TEST_F(XBeeLinkTest, DataOfANodeReachesItsDetector) {
    const std::uint64_t node = 0x0013A20040000001;
    announce(node);
    // Frames are handled in the background, so the node has to be seen before a detector is made
    // to attach to it.
    ASSERT_TRUE(waitUntil([&] { return hasNode(node); }));
    protocol::CZigBeeDetector detector(node, 0);

    // Shorter than the RX header: no data, and nothing stale is passed on.
    module_.send(frame({0x80, 0x00, 0x13, 0xA2}));
    module_.send(rx64(0x99, 0x42, packet(0x12, {1})));  // not a node: dropped
    module_.send(rx64(node, 0x42, packet(0x12, {2})));
    EXPECT_TRUE(waitUntil([&] { return reportedType(detector) == 2; }));

    // The reply to an RSSI request carries the signal strength this module heard.
    auto rssi = std::async(std::launch::async, [&] { return detector.GetZigBeeRSSI(); });
    // The reply must not go out before the request has been written, or it could arrive with
    // nobody waiting for it.
    ASSERT_TRUE(waitUntil([&] { return contains(module_.written(), packet(0x69)); }));
    // The detector's own value is 0x10 and the frame's is 0x42; getting 0x42 back shows that the
    // frame's replaced it.
    module_.send(rx64(node, 0x42, packet(0x69, {0x10})));
    EXPECT_EQ(
        platform::testing::waitFor(rssi, std::chrono::milliseconds(kPatienceMs), "GetZigBeeRSSI"),
        0x42);
}

TEST_F(XBeeLinkTest, ChunkStartingWithOkIsIgnoredWhole) {
    const std::uint64_t node = 0x0013A20040000002;
    // The announcement behind the OK is well formed, so only the rule for the whole chunk can keep
    // its node out.
    module_.send(concat({{'O', 'K', '\r'}, rx64(node, 0x30, concat({{'N', 'R'}, address(0)}))}));
    // Later chunks are parsed again (a frame may share the ignored chunk: sent until one
    // arrives on its own).
    int polls = 0;
    ASSERT_TRUE(waitUntil([&] {
        // Sends on the first poll and on every twentieth after it.
        if (polls++ % 20 == 0)
            announce(0x0013A20040000003);
        return hasNode(0x0013A20040000003);
    }));
    // Checked only after the later node has appeared, when the earlier chunk has surely been dealt
    // with.
    EXPECT_FALSE(hasNode(node));
}

TEST_F(XBeeLinkTest, EndDeviceAnnouncementsAreAnsweredAndRouted) {
    // It stays unattached even after nodes turn up, as the 0 reported near the end shows:
    // attaching happens at construction.
    protocol::CZigBeeDetector unattached(0, 0);  // no node yet
    module_.send(frame({0x8A, 0x02}));
    ASSERT_TRUE(waitUntil([&] { return handler_->LinkUp() == 1; }));
    const Bytes announcement = concat({{'N', 'R'}, address(0x1234)});
    // Two equal announcements give two nodes, both with number 0 and address 0; 16-bit
    // announcements are not matched against known nodes as 64-bit addresses are.
    module_.send(rx16(0x0000, announcement));
    module_.send(rx16(0x0000, announcement));
    ASSERT_TRUE(waitUntil([&] { return handler_->Nodes().size() == 2; }));
    for (const auto& node : handler_->Nodes()) {
        EXPECT_EQ(node.NodeNumber, 0);
        EXPECT_EQ(node.ExtendedAddress, 0u);
    }
    // The answer: "PT" and the own address, to 16-bit address 0x0000.
    const Bytes answer = frame(concat({{0x01, 0x00, 0x00, 0x00, 0x00, 'P', 'T'}, address(0)}));
    // The own address is still 0 here, since this test sends no SH or SL reply.
    EXPECT_TRUE(waitUntil([&] { return contains(module_.written(), answer); }));

    // Made once the nodes exist, so it attaches and receives the data sent from 0x0000.
    protocol::CZigBeeDetector first(0, 0);
    // "NR" data that is not a 10-byte announcement is data; no RSSI patch on 16-bit frames.
    module_.send(rx16(0x0000, {'N', 'R', 0x01}));
    module_.send(rx16(0x0000, packet(0x12, {2})));
    EXPECT_TRUE(waitUntil([&] { return reportedType(first) == 2; }));
    EXPECT_EQ(reportedType(unattached), 0u);
    auto rssi = std::async(std::launch::async, [&] { return first.GetZigBeeRSSI(); });
    ASSERT_TRUE(waitUntil([&] { return contains(module_.written(), packet(0x69)); }));
    // The frame says 0x28 and the data 0x10; on a 16-bit frame the data's value is kept.
    module_.send(rx16(0x0000, packet(0x69, {0x10})));
    EXPECT_EQ(
        platform::testing::waitFor(rssi, std::chrono::milliseconds(kPatienceMs), "GetZigBeeRSSI"),
        0x10);
}

}  // namespace
}  // namespace transport_test
