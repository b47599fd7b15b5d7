/*
 * Exercises the XBee frame coder, the incremental reader and the module in memory, without a
 * serial port or simulator. A local helper builds the frames that are fed in and the one the coder
 * is checked against. ModuleProbe plays both the host and the air: tests push bytes in through
 * fromHost or received64, and the module's hooks record what comes out. Tests that exchange API
 * frames with the module call intoApiMode first, because it starts out reading text commands.
 */
#include <gtest/gtest.h>

#include "xbee/api_frame.h"
#include "xbee/xbee_module.h"

namespace {

using xbee::Bytes;

// A frame written by hand, independent of the module's coder.
Bytes frame(const Bytes& data) {
    // The length is big-endian and counts the data alone, not the delimiter, the length bytes or
    // the checksum.
    Bytes out{0x7E, static_cast<std::uint8_t>(data.size() >> 8),
              static_cast<std::uint8_t>(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (auto byte : data) {
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    // Data and checksum must add up to 0xFF in eight bits. For 08 01 'S' 'H' the sum is 0xA4, so
    // the checksum is 0x5B.
    out.push_back(static_cast<std::uint8_t>(0xFF - sum));
    return out;
}

// Sums everything after the three header bytes, checksum included. Five bytes is the least a frame
// can have: header, one data byte, checksum. The length field is not compared.
bool validChecksum(const Bytes& whole) {
    std::uint8_t sum = 0;
    for (std::size_t i = 3; i < whole.size(); ++i) {
        sum = static_cast<std::uint8_t>(sum + whole[i]);
    }
    return whole.size() >= 5 && sum == 0xFF;
}

TEST(XBeeFrame, EncodesWithLengthAndChecksum) {
    Bytes data{0x08, 0x01, 'S', 'H'};
    EXPECT_EQ(xbee::encodeFrame(0x08, Bytes{0x01, 'S', 'H'}), frame(data));
}

TEST(XBeeFrame, ReadsFramesSplitAndRefusesBadOnes) {
    Bytes stream{'x'};
    auto good = frame({0x01, 0x00, 0x00, 0x00, 0x00, 0x55});
    auto badSum = frame({0x08, 0x00, 'M', 'Y'});
    // One flipped bit spoils the sum but leaves the length intact, so the reader sees a whole
    // frame and refuses it on the checksum alone.
    badSum.back() ^= 0x10;
    Bytes zero{0x7E, 0x00, 0x00};
    // This header announces 32767 bytes. A reader that waited for them would swallow the good
    // frame behind it, so it has to refuse on the length.
    Bytes huge{0x7E, 0x7F, 0xFF};
    for (const auto* part : {&badSum, &zero, &huge, &good}) {
        stream.insert(stream.end(), part->begin(), part->end());
    }
    xbee::FrameReader reader;
    std::vector<xbee::Frame> frames;
    std::vector<std::string> complaints;
    std::string outside;
    // Feeding single bytes splits the frames at every possible place, so the reader must keep its
    // state between calls.
    for (auto byte : stream) {
        reader.feed(
            std::span<const std::uint8_t>(&byte, 1),
            [&](const xbee::Frame& f) { frames.push_back(f); },
            [&](std::uint8_t b) { outside.push_back(static_cast<char>(b)); },
            [&](const std::string& c) { complaints.push_back(c); });
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].apiId, 0x01);
    EXPECT_EQ(frames[0].data.back(), 0x55);
    EXPECT_EQ(complaints.size(), 3u);
    EXPECT_EQ(outside.substr(0, 1), "x");
}

// The hooks capture this, so a probe must stay where it was built: a copy's module would still
// write into the original.
struct ModuleProbe {
    Bytes toHost;
    std::vector<std::pair<std::uint64_t, Bytes>> sent;
    bool coordinatorAnswers = true;
    // Declared last, so the recorders are initialised before the module receives hooks that use
    // them.
    xbee::Module module{0x0102030405060708ull, hooks()};

    xbee::Module::Hooks hooks() {
        xbee::Module::Hooks h;
        h.toHost = [this](std::span<const std::uint8_t> b) {
            toHost.insert(toHost.end(), b.begin(), b.end());
        };
        h.transmit64 = [this](std::uint64_t a, std::span<const std::uint8_t> d) {
            sent.emplace_back(a, Bytes(d.begin(), d.end()));
            return true;
        };
        // Short addresses are widened to share one list with the long ones; the list does not tell
        // which hook was called.
        h.transmit16 = [this](std::uint16_t a, std::span<const std::uint8_t> d) {
            sent.emplace_back(a, Bytes(d.begin(), d.end()));
            return true;
        };
        h.broadcast = [this](std::span<const std::uint8_t> d) {
            sent.emplace_back(xbee::kBroadcast, Bytes(d.begin(), d.end()));
        };
        h.associate = [this] { return coordinatorAnswers; };
        return h;
    }
    // Empties the record as well, so the next expectation sees only what its own step produced.
    std::string take() {
        std::string text(toHost.begin(), toHost.end());
        toHost.clear();
        return text;
    }
    void text(const std::string& t) { module.fromHost(Bytes(t.begin(), t.end())); }
    // The order matters: the pluses open command mode, where AT lines are understood, and ATCN
    // leaves it. The four OK answers are thrown away so that toHost starts empty.
    void intoApiMode() {
        text("+++");
        text("ATBD6\r");
        text("ATAP1\r");
        text("ATCN\r");
        take();
    }
};

TEST(XBeeModule, CommandModeAnswersOkAndEntersApiMode) {
    ModuleProbe probe;
    // The pluses arrive in two calls, and nothing may be answered before the third.
    probe.text("++");
    EXPECT_EQ(probe.take(), "");
    probe.text("+");
    EXPECT_EQ(probe.take(), "OK\r");
    probe.text("ATBD6\rATAP1\r");
    EXPECT_EQ(probe.take(), "OK\rOK\r");
    probe.text("XYZ\r");
    EXPECT_EQ(probe.take(), "ERROR\r");
    probe.text("+++");
    EXPECT_EQ(probe.take(), "OK\r") << "a second probe is answered too";
    probe.text("ATCN\r");
    EXPECT_EQ(probe.take(), "OK\r");
    EXPECT_TRUE(probe.module.apiMode());
}

TEST(XBeeModule, AnswersAtFramesWithTheAddress) {
    ModuleProbe probe;
    probe.intoApiMode();
    probe.module.fromHost(frame({0x08, 0x01, 'S', 'H'}));
    auto response = probe.toHost;
    ASSERT_TRUE(validChecksum(response));
    // The slice drops the three header bytes and the checksum. What remains echoes the frame id
    // and command, then a zero status and the upper half of the address. The outer parentheses
    // keep the macro from splitting the list at its commas.
    EXPECT_EQ(Bytes(response.begin() + 3, response.end() - 1),
              (Bytes{0x88, 0x01, 'S', 'H', 0x00, 0x01, 0x02, 0x03, 0x04}));
    probe.take();
    probe.module.fromHost(frame({0x08, 0x00, 'C', 'E', 0x01}));  // frame id 0: no answer
    EXPECT_TRUE(probe.toHost.empty());
    EXPECT_TRUE(probe.module.coordinator());
}

TEST(XBeeModule, HandsTransmitRequestsToTheAir) {
    ModuleProbe probe;
    probe.intoApiMode();
    // Eleven bytes precede the payload: identifier, frame id, eight address bytes and one more.
    // The last four bytes are what must reach the air.
    probe.module.fromHost(
        frame({0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 9, 0x00, 0x55, 0x01, 0x0C, 0x0D}));
    probe.module.fromHost(frame({0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x04, 'N', 'R'}));
    probe.module.fromHost(frame({0x01, 0x00}));  // shorter than its header
    ASSERT_EQ(probe.sent.size(), 2u);
    EXPECT_EQ(probe.sent[0].first, 9u);
    EXPECT_EQ(probe.sent[0].second, (Bytes{0x55, 0x01, 0x0C, 0x0D}));
    EXPECT_EQ(probe.sent[1].first, xbee::kBroadcast);
    EXPECT_TRUE(probe.toHost.empty());
}

TEST(XBeeModule, ReceivedDataGoesOutInFramesOfAtMostAHundredBytes) {
    ModuleProbe probe;
    probe.intoApiMode();
    Bytes data(150, 0x55);
    probe.module.received64(0x1122334455667788ull, 0x28, data);
    auto& out = probe.toHost;
    ASSERT_GT(out.size(), 3u);
    // The length plus four gives the whole frame: here 11 + 100 = 111, so 115 bytes, and the
    // second frame starts at index 115.
    std::size_t first = (out[1] << 8 | out[2]) + 4;
    Bytes one(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first));
    Bytes two(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    EXPECT_TRUE(validChecksum(one));
    EXPECT_TRUE(validChecksum(two));
    EXPECT_EQ(one[3], 0x80);
    EXPECT_EQ(one.size(), 3u + 11u + 100u + 1u);
    EXPECT_EQ(two.size(), 3u + 11u + 50u + 1u);
}

TEST(XBeeModule, JoinsAsEndDeviceAndResetsOnFr) {
    ModuleProbe probe;
    probe.intoApiMode();
    // The status frame checked first takes six bytes: three of header, two of data and the
    // checksum.
    probe.module.fromHost(frame({0x08, 0x01, 'A', '1', 0x07}));
    // Modem status "associated" before the AT response.
    EXPECT_EQ(Bytes(probe.toHost.begin(), probe.toHost.begin() + 6),
              xbee::encodeFrame(0x8A, Bytes{0x02}));
    probe.take();
    probe.module.fromHost(frame({0x08, 0x46, 'F', 'R'}));
    EXPECT_FALSE(probe.module.apiMode());
}

}  // namespace
