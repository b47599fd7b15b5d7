/*
 * Checks that a simulated detector told to misbehave spoils the traffic its fault names. The first
 * fixture drives a detector directly and compares the chunks a recording session collects; the
 * second starts a simulator and works through its text commands and a USB device. In both, the
 * fault is set before the request whose answer it is to spoil.
 */
#include "halvex_sim/detector.h"
#include "sim_fixture.h"

namespace devices_test {
namespace {

using halvex_sim::FaultKind;
using halvex_sim::FaultRequest;

class DetectorFaults : public ::testing::Test {
  protected:
    DetectorFaults() : detector_(1, {4, 5, halvex_sim::Link::Usb}, loop_, {}) {
        detector_.attach(session_);
    }
    void ask(std::uint8_t command) { detector_.receive(session_, request(command)); }

    // Declared before detector_, whose constructor is handed it: members are built in the order of
    // their declaration.
    halvex_sim::EventLoop loop_;
    halvex_sim::Detector detector_;
    RecordingSession session_;
};

TEST_F(DetectorFaults, EachFaultChangesWhatGoesOut) {
    const Bytes reply = request(0x12, {0x02});
    auto wrongCheck = reply;
    wrongCheck.back() ^= 0x01;
    auto wrongLength = reply;
    wrongLength[1] += 1;
    struct Case {
        FaultKind kind;
        std::vector<Bytes> chunks;  // what two device-type requests bring
    };
    std::vector<Bytes> split;
    for (auto byte : reply) {
        split.push_back({byte});
    }
    split.push_back(reply);
    Bytes merged = reply;
    merged.insert(merged.end(), reply.begin(), reply.end());
    const Case cases[] = {
        {FaultKind::BadCheck, {wrongCheck, reply}},
        {FaultKind::BadLength, {wrongLength, reply}},
        {FaultKind::Split, split},
        {FaultKind::Merge, {merged}},
        {FaultKind::Silence, {}},
        {FaultKind::Clear, {reply, reply}},
    };
    for (const auto& c : cases) {
        // Silence swallows both answers although its count is 1, so it would spoil the next case
        // without this clearing.
        detector_.applyFault(FaultRequest{FaultKind::Clear});
        // Merge needs a count of 2: the first answer is held back until the second joins it in one
        // chunk.
        detector_.applyFault(FaultRequest{c.kind, c.kind == FaultKind::Merge ? 2u : 1u});
        session_.chunks.clear();
        ask(0x12);
        ask(0x12);
        EXPECT_EQ(session_.chunks, c.chunks) << "fault " << static_cast<int>(c.kind);
    }
}

class FaultsOverUsb : public SimFixture {
  protected:
    void SetUp() override {
        startSimulator({halvex_sim::DetectorConfig{4, 9, halvex_sim::Link::Usb}});
        device_ = std::make_unique<UsbDevice>(simulator_->usbDevicePath(1));
        ASSERT_TRUE(device_->open());
    }
    std::unique_ptr<UsbDevice> device_;
};

TEST_F(FaultsOverUsb, DelayHoldsTheReply) {
    ASSERT_EQ(run("fault delay ms=300"), "ok");
    auto start = std::chrono::steady_clock::now();
    device_->write(request(0x12));
    EXPECT_TRUE(device_->nextPacket(100).empty()) << "not within 100 ms";
    EXPECT_EQ(device_->nextPacket(), request(0x12, {0x02}));
    // The clock started before the write, so the whole hold is measured; the bound leaves 10 ms of
    // slack under the 300.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
}

TEST_F(FaultsOverUsb, DisconnectDropsTheLinkInTheMiddleOfATransfer) {
    ASSERT_EQ(run("expose time=50"), "ok");
    // Reads away what the exposure sends, which would otherwise be taken for the answers below.
    for (int i = 0; i < 4; ++i) {
        device_->nextPacket();
    }
    ASSERT_EQ(run("fault disconnect"), "ok");
    // The last two bytes, 01 F4, ask for more samples than one block carries, so the transfer is
    // still open once the first block is acknowledged.
    device_->write(request(0x13, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0xF4}));  // 500 samples
    EXPECT_EQ(device_->nextPacket(), request(0x1B, {0x13}));
    EXPECT_EQ(device_->nextPacket()[2], 0x0F);
    device_->acknowledge(0x0F);
    EXPECT_EQ(device_->nextPacket()[2], 0x23);
    device_->acknowledge(0x23);
    EXPECT_TRUE(device_->nextPacket(500).empty()) << "no second block";
    wchar_t slots[NRUSB_MAX_DEVICES][NRUSB_PATH_CHARS];
    EXPECT_EQ(NRUSBEnumerateDevice(slots), 0) << "the device is gone";
    EXPECT_TRUE(waitForMessage("link dropped in the middle of a transfer"));
    EXPECT_EQ(run("plug 1"), "ok");
    EXPECT_EQ(NRUSBEnumerateDevice(slots), 1);
}

TEST_F(FaultsOverUsb, BadCheckCommandReachesTheWire) {
    ASSERT_EQ(run("fault badcheck detector=1"), "ok");
    device_->write(request(0x0C));
    auto packet = device_->nextPacket();
    ASSERT_EQ(packet.size(), 7u);
    std::uint8_t check = 0;
    // The check is the XOR of everything between the start byte and the check byte itself.
    for (std::size_t i = 1; i + 1 < packet.size(); ++i) {
        check ^= packet[i];
    }
    EXPECT_NE(packet.back(), check);
    EXPECT_EQ(run("fault sideways"),
              "error: fault takes one of silence, badcheck, badlength, split, merge, delay, "
              "disconnect, refuse, clear");
    EXPECT_EQ(run("fault delay ms=x"), "error: ms must be a whole number up to 60000");
}

}  // namespace
}  // namespace devices_test
