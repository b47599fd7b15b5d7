/*
 * Checks the simulator's packet encoder against bytes written out by hand, and its reader against
 * streams cut into chunks of different sizes. The reader tests go through one helper that gathers
 * the packets and the complaints of a single reader, so a case can check both what got through and
 * what was rejected.
 */
#include <gtest/gtest.h>

#include "halvex_sim/packet.h"
#include "sim_fixture.h"

namespace devices_test {
namespace {

using halvex_sim::Packet;
using halvex_sim::PacketReader;

struct Fed {
    std::vector<Packet> packets;
    std::vector<std::string> complaints;
};

// One reader takes all the chunks, so a packet cut in two must survive between calls. The chunk
// size must be above 0, or the loop would not advance.
Fed feedInChunks(const Bytes& bytes, std::size_t chunk) {
    PacketReader reader;
    Fed fed;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
        auto end = std::min(bytes.size(), i + chunk);
        reader.feed(
            std::span<const std::uint8_t>(bytes.data() + i, end - i),
            [&](const Packet& packet) { fed.packets.push_back(packet); },
            [&](const std::string& complaint) { fed.complaints.push_back(complaint); });
    }
    return fed;
}

TEST(SimPacket, EncodesTheStatusRequestAndAnAcknowledgement) {
    EXPECT_EQ(halvex_sim::encodePacket(0x0C), (Bytes{0x55, 0x01, 0x0C, 0x0D}));
    EXPECT_EQ(halvex_sim::encodePacket(0x1B, Bytes{0x0D}), (Bytes{0x55, 0x02, 0x1B, 0x0D, 0x14}));
    // With the command byte, 255 payload bytes make a length of 256, one more than its byte can
    // hold.
    EXPECT_THROW(halvex_sim::encodePacket(0x3A, Bytes(255, 0)), std::length_error);
}

TEST(SimPacket, ReadsPacketsInAnyChunking) {
    Bytes stream = request(0x0C);
    auto second = request(0x13, {0x55, 0x00, 0x55});  // start bytes inside the body
    stream.insert(stream.end(), second.begin(), second.end());
    // The stream has 11 bytes: chunks of 3 straddle the border between the packets, and 64 brings
    // both at once.
    for (std::size_t chunk : {1u, 3u, 64u}) {
        auto fed = feedInChunks(stream, chunk);
        ASSERT_EQ(fed.packets.size(), 2u) << "chunk " << chunk;
        EXPECT_EQ(fed.packets[0].command, 0x0C);
        EXPECT_TRUE(fed.packets[0].payload.empty());
        EXPECT_EQ(fed.packets[1].payload, (Bytes{0x55, 0x00, 0x55}));
        EXPECT_TRUE(fed.complaints.empty());
    }
}

TEST(SimPacket, DropsBadPacketsWithAMessageAndReadsOn) {
    struct Case {
        const char* name;
        Bytes bad;
    };
    auto wrongCheck = request(0x0B);
    wrongCheck.back() ^= 0x01;
    const Case cases[] = {
        {"wrong check byte", wrongCheck},
        {"zero length", Bytes{0x55, 0x00}},
        {"garbage", Bytes{0x01, 0x02, 0xFF}},
    };
    for (const auto& c : cases) {
        Bytes stream = c.bad;
        auto good = request(0x12);
        stream.insert(stream.end(), good.begin(), good.end());
        auto fed = feedInChunks(stream, 2);
        ASSERT_EQ(fed.packets.size(), 1u) << c.name;
        EXPECT_EQ(fed.packets[0].command, 0x12) << c.name;
        // Bytes ahead of a start byte are skipped without a complaint.
        EXPECT_EQ(fed.complaints.size(), std::string(c.name) == "garbage" ? 0u : 1u) << c.name;
    }
}

}  // namespace
}  // namespace devices_test
