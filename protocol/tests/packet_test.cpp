/*
 * Checks how packets are built, how reply fields are read and how a byte stream is cut back into
 * packets. PacketBuilder and Packet produce the framed bytes, ReceiveAssembler takes them one at a
 * time and yields bodies without framing, and ReplyBody reads numbers from such a body. The
 * assembler cases form a table that one parameterized test runs through assemble.
 */
#include <gtest/gtest.h>

#include "ScriptedDetector.h"
#include "protocol/engine/Packet.h"
#include "protocol/engine/ReceiveAssembler.h"

namespace protocol::test {
namespace {

TEST(Packet, BuildsFramingAndCheckByte) {
    EXPECT_EQ(PacketBuilder(0x0C).finish(), (Bytes{0x55, 0x01, 0x0C, 0x0D}));
    EXPECT_EQ(PacketBuilder(0x1B).u8(0x0D).finish(), (Bytes{0x55, 0x02, 0x1B, 0x0D, 0x14}));
    // The length 8 counts the code and 1 + 4 + 2 payload bytes, not the framing.
    EXPECT_EQ(
        PacketBuilder(0x13).u8(1).be32(0x01020304).be16(0x0506).finish(),
        (Bytes{0x55, 0x08, 0x13, 0x01, 1, 2, 3, 4, 5, 6, 0x08 ^ 0x13 ^ 1 ^ 1 ^ 2 ^ 3 ^ 4 ^ 5 ^ 6}));
}

TEST(Packet, CheckByteCoversPacketsLongerThan255Bytes) {
    PacketBuilder builder(0x48);
    // 254 payload bytes and the code make 255, the most a length byte can hold; three framing
    // bytes bring the packet to 258.
    for (int i = 0; i < 254; ++i)
        builder.u8(1);
    const Bytes packet = builder.finish();
    ASSERT_EQ(packet.size(), 258u);
    EXPECT_EQ(packet[1], 255);
    EXPECT_EQ(packet.back(), 255 ^ 0x48);  // 254 ones cancel out
}

TEST(ReplyBodyTest, ReadsBigEndianFieldsAndRefusesToReadPastTheBody) {
    const Bytes body{0x0E, 0x00, 0x00, 0x01, 0x2C};
    const ReplyBody reply(body);
    // Offsets count from the command byte at 0, so be32(1) reads 00 00 01 2C, which is 300.
    EXPECT_EQ(reply.be32(1), 300u);
    EXPECT_EQ(reply.be16(3), 300u);
    EXPECT_THROW(reply.p(5), std::out_of_range);
    // Offset 4 is the last valid one, so two bytes from there would run one past the end.
    EXPECT_THROW(reply.bytes(4, 2), std::out_of_range);
}

// Feeds chunks to an assembler and returns the bodies of the packets it completed.
std::vector<Bytes> assemble(const std::vector<Bytes>& chunks) {
    // One assembler serves all chunks, so a packet split between them is still completed.
    ReceiveAssembler assembler;
    std::vector<Bytes> bodies;
    for (const Bytes& chunk : chunks) {
        for (const std::uint8_t b : chunk) {
            if (assembler.push(b))
                bodies.emplace_back(assembler.body().begin(), assembler.body().end());
        }
    }
    return bodies;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct AssemblerCase {
    const char* name;
    std::vector<Bytes> chunks;
    std::vector<Bytes> bodies;
};

class AssemblerCases : public ::testing::TestWithParam<AssemblerCase> {};

TEST_P(AssemblerCases, RebuildsPackets) {
    EXPECT_EQ(assemble(GetParam().chunks), GetParam().bodies);
}

INSTANTIATE_TEST_SUITE_P(
    Packet, AssemblerCases,
    ::testing::Values(
        AssemblerCase{"OneBytePerCall", {{0x55}, {0x01}, {0x0C}, {0x0D}}, {{0x0C}}},
        AssemblerCase{"TwoPacketsInOneChunk",
                      {Concat({Packet(0x0C, {0, 1, 2}), Packet(0x24)})},
                      {{0x0C, 0, 1, 2}, {0x24}}},
        AssemblerCase{
            "GarbageBeforeAPacket", {{0x00, 0x13, 0xFF, 0x55, 0x01, 0x0C, 0x0D}}, {{0x0C}}},
        // The byte after a start byte is always the length, even 0x55.
        AssemblerCase{"StartByteTwice", {{0x55, 0x55, 0x01}}, {}},
        AssemblerCase{"BadCheckThenGoodPacket", {{0x55, 0x01, 0x0C, 0x0C}, Packet(0x24)}, {{0x24}}},
        AssemblerCase{"StartByteInsideABody", {Packet(0x35, {0x55, 0x55})}, {{0x35, 0x55, 0x55}}},
        // A length of 0 carries no command byte: dropped, and the next packet still arrives.
        AssemblerCase{"EmptyPacketIsDropped", {{0x55, 0x00, 0x00}, Packet(0x24)}, {{0x24}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace protocol::test
