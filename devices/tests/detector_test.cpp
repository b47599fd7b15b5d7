/*
 * Runs the simulator with one detector, talks to it over its USB device and compares the packets
 * that come back with expected bytes. Simple requests go through ask, which takes the very next
 * packet as the answer; transfers that the detector sends by itself are read with
 * takeAndAcknowledge, because a block is repeated until it is acknowledged. Packets are read in
 * order, so one left unread would be mistaken for the next answer. The text commands given to run
 * and the simulator's messages are a second view of state that a reply does not show. The
 * dosimeter fixtures reuse all this and differ in how they start the simulator.
 */
#include <cstring>
#include <ctime>
#include <optional>

#include "halvex_sim/options.h"
#include "sim_fixture.h"

namespace devices_test {
namespace {

// One all-in-one detector with an mAs meter, serial 123456, on USB, calibrated on fixed dates.
class DetectorOverUsb : public SimFixture {
  protected:
    void SetUp() override {
        halvex_sim::DetectorConfig config{4, 123456, halvex_sim::Link::Usb};
        // Day, month and year since 2000. The two dates differ so that a mix-up shows: this one
        // opens the reply to 0x08, the mAs date is the reply to 0x5D.
        config.calDate = halvex_sim::CalDate{15, 3, 26};
        config.masCalDate = halvex_sim::CalDate{20, 3, 26};
        open(config);
    }
    // Can be called from a test as well as from SetUp, but a test that has a simulator running
    // must reset device_ and simulator_ first. Its ASSERT leaves only this method, not the test
    // that called it.
    void open(halvex_sim::DetectorConfig config) {
        startSimulator({config});
        device_ = std::make_unique<UsbDevice>(simulator_->usbDevicePath(1));
        ASSERT_TRUE(device_->open());
    }
    // Works only when no earlier packet is waiting, as it does not compare the command of what it
    // reads.
    Bytes ask(std::uint8_t command, const Bytes& payload = {}) {
        device_->write(request(command, payload));
        return device_->nextPacket();
    }
    // Takes the next packet, checks its command and acknowledges it as the library does.
    Bytes takeAndAcknowledge(std::uint8_t command) {
        // The checks are EXPECT, since ASSERT cannot be used in a method that returns a value. A
        // packet under 4 bytes is returned without being acknowledged, and payloadOf then makes it
        // empty.
        auto packet = device_->nextPacket();
        EXPECT_GE(packet.size(), 4u);
        if (packet.size() >= 4) {
            EXPECT_EQ(packet[2], command) << hex(packet);
            device_->acknowledge(command);
        }
        return packet;
    }
    // Drops the start byte, length and command in front and the check byte behind, so the shortest
    // whole packet, 4 bytes, gives an empty payload.
    static Bytes payloadOf(const Bytes& packet) {
        return packet.size() < 4 ? Bytes{} : Bytes(packet.begin() + 3, packet.end() - 1);
    }
    // A member of the derived fixture, so it is destroyed before the simulator_ it inherits.
    std::unique_ptr<UsbDevice> device_;
};

TEST_F(DetectorOverUsb, AnswersQueriesByteForByte) {
    struct Case {
        std::uint8_t command;
        Bytes payload;
        Bytes reply;
    };
    // Some replies are spelled out in full so that the framing is tested without the help of
    // request. The length counts the command and payload, and the check byte is the XOR of
    // everything after 0x55: for the serial, 123456 is 0x01E240, and 04^06^01^E2^40 gives A1.
    const Case cases[] = {
        {0x0C, {}, {0x55, 0x04, 0x0C, 0x00, 0x02, 0x00, 0x0A}},  // status: idle
        {0x05, {}, {0x55, 0x02, 0x05, 0x05, 0x02}},              // device code 5
        {0x12, {}, request(0x12, {0x02})},                       // a detector
        {0x06, {}, {0x55, 0x04, 0x06, 0x01, 0xE2, 0x40, 0xA1}},  // serial 123456
        {0x07, {}, {0x55, 0x08, 0x07, 0x02, 0x01, 0x00, 0x03, 0x0C, 0x00, 0x07, 0x04}},
        {0x0B, {}, request(0x0B, {0x01, 85, 0x00, 0x00})},
        {0x09, {}, request(0x09, {1, 1, 1})},
        {0x1A, {}, request(0x1A, {0x01, 0xE2, 0x40, 0x05, 1, 1, 1, 1, 1, 1, 2, 1, 0, 3, 12, 0, 7})},
        {0x1D, {}, request(0x1D, {1, 4, 2})},
        {0x01, {0x03}, request(0x1B, {0x01})},  // settings are acknowledged
        {0x18, {0x02}, request(0x1B, {0x18})},
        {0x04, {}, request(0x1B, {0x04})},
        {0x5C, {}, request(0x5C, {0x01})},
        {0x5D, {}, request(0x5D, {20, 3, 26})},
        {0x69, {}, request(0x69, {0x4B})},  // the detector's own signal byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(ask(c.command, c.payload)), hex(c.reply)) << "request " << int(c.command);
    }
    auto calibration = ask(0x08);
    // Three bytes of framing, the date and entry count (4), six entries of 17 bytes and the check
    // byte: 110 in all.
    ASSERT_EQ(calibration.size(), 3u + 4 + 6 * 17 + 1);
    EXPECT_EQ(Bytes(calibration.begin() + 3, calibration.begin() + 7), (Bytes{15, 3, 26, 6}));
    // A correctly calibrated detector: every target/filter entry has its value.
    for (std::size_t entry = 0; entry < 6; ++entry) {
        // The value is the last of an entry's 17 bytes, at offset 16.
        EXPECT_NE(calibration[3 + 4 + entry * 17 + 16], 0) << entry;
    }
    EXPECT_EQ(ask(0x38).size(), 10u);
    EXPECT_EQ(payloadOf(ask(0x0D)).size(), 35u);
    EXPECT_EQ(payloadOf(ask(0x57)).size(), 20u);
}

// Without dates of its own a detector was calibrated recently, whatever today is; the
// self-test results and the target/filter table come from its options.
TEST_F(DetectorOverUsb, IdentityFromOptionsAndDatesRelativeToToday) {
    halvex_sim::DetectorConfig config{1, 5, halvex_sim::Link::Usb};
    config.selfTest = std::array<std::uint8_t, 6>{1, 0, 1, 1, 0, 1};
    config.filters =
        std::vector<halvex_sim::TargetFilterSpec>{{"Mo/Mo", 0x22, 2}, {"Rh/Rh", 0x02, 0}};
    // SetUp has already started a simulator with the dated detector; the device is closed before
    // its simulator goes, and open then starts afresh.
    device_.reset();
    simulator_.reset();
    open(config);
    const std::time_t now = std::time(nullptr);
    std::tm expected{};
    // The expected date is 30 days back, in local time. tm_mon counts from 0 and tm_year from
    // 1900, hence the + 1 and the - 100 below: 2026 is 126 in tm_year and 26 in the reply.
    const std::time_t then = now - 30 * 86400;
    localtime_r(&then, &expected);
    auto calibration = payloadOf(ask(0x08));
    ASSERT_EQ(calibration.size(), 4u + 2 * 17);
    EXPECT_EQ(calibration[0], expected.tm_mday);
    EXPECT_EQ(calibration[1], expected.tm_mon + 1);
    EXPECT_EQ(calibration[2], expected.tm_year - 100);
    EXPECT_EQ(calibration[3], 2);
    // The second entry starts at 4 + 17 = 21, and its name comes first.
    EXPECT_EQ(std::string(calibration.begin() + 21, calibration.begin() + 26), "Rh/Rh");
    EXPECT_EQ(calibration[4 + 17 + 15], 0x02);  // flags
    EXPECT_EQ(calibration[4 + 17 + 16], 0);     // value: invalid
    EXPECT_EQ(payloadOf(ask(0x09)), (Bytes{1, 0, 1}));
    // The configured results 4, 5 and 6 are 1, 0, 1, so a reply in plain order would fail here.
    EXPECT_EQ(payloadOf(ask(0x0A)), (Bytes{1, 1, 0}));  // results 4, 6, 5
    const std::string state = run("state 1");
    // The line break is part of the search, so a longer list would not match.
    EXPECT_NE(state.find("self-test=1,0,1,1,0,1\n"), std::string::npos) << state;
    EXPECT_NE(state.find("filter-2=Rh/Rh:02:0\n"), std::string::npos) << state;
}

TEST_F(DetectorOverUsb, DropsMalformedRequestsAndAnswersTheNext) {
    auto wrongCheck = request(0x0C);
    // Flips a single bit of the check byte; the rest of the request stays valid.
    wrongCheck.back() ^= 0x40;
    device_->write(wrongCheck);
    device_->write(request(0x0C, {0x01}));  // the status request takes no payload
    device_->write(Bytes{0x55, 0x00});      // no command at all
    device_->write(request(0x77));          // no such request
    // This reply being the first packet to arrive shows that none of the four requests before it
    // was answered.
    EXPECT_EQ(ask(0x12), request(0x12, {0x02}));
    EXPECT_TRUE(waitForMessage("wrong check byte dropped"));
    EXPECT_TRUE(waitForMessage("request 0x0C with 1 payload bytes dropped"));
    EXPECT_TRUE(waitForMessage("length 0 dropped"));
    EXPECT_TRUE(waitForMessage("unknown request 0x77 ignored"));
}

TEST_F(DetectorOverUsb, SendsTheKvWaveformInAcknowledgedBlocks) {
    ASSERT_EQ(run("expose kvp=80 time=10"), "ok");  // 100 samples
    // Status, measured data and two more readings come first; left unread, they would be taken for
    // the replies below.
    for (int i = 0; i < 4; ++i) {
        device_->nextPacket();  // the exposure's readings
    }
    // option 0, first 0, step 1, count 100
    device_->write(request(0x13, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 100}));
    EXPECT_EQ(device_->nextPacket(), request(0x1B, {0x13}));
    EXPECT_EQ(payloadOf(takeAndAcknowledge(0x0F)), (Bytes{0, 0, 0, 100}));
    std::vector<std::int32_t> samples;
    // The one-byte length allows 254 payload bytes. Less the block number that leaves room for 63
    // samples of 4 bytes, so 100 samples need two blocks.
    for (std::uint8_t block = 0; block < 2; ++block) {
        auto packet = payloadOf(takeAndAcknowledge(0x23));
        ASSERT_FALSE(packet.empty());
        EXPECT_EQ(packet[0], block);
        ASSERT_EQ((packet.size() - 1) % 4, 0u);
        // Starts at 1 to skip the block number. Samples are big-endian: 00 00 03 20 is 800, or 80
        // kV.
        for (std::size_t i = 1; i + 3 < packet.size(); i += 4) {
            samples.push_back(static_cast<std::int32_t>(packet[i] << 24 | packet[i + 1] << 16 |
                                                        packet[i + 2] << 8 | packet[i + 3]));
        }
    }
    takeAndAcknowledge(0x24);
    ASSERT_EQ(samples.size(), 100u);
    EXPECT_EQ(samples.front(), 0) << "the rise starts at 0";
    // Sample 50 lies in the middle of the exposure, away from the rise and fall; 16 is 2 percent
    // of 800.
    EXPECT_NEAR(samples[50], 800, 16) << "the plateau at 80 kV in tenths";
}

TEST_F(DetectorOverUsb, RepeatsABlockUntilItIsAcknowledged) {
    ASSERT_EQ(run("expose time=10"), "ok");
    for (int i = 0; i < 4; ++i) {
        device_->nextPacket();
    }
    // Laid out like request 0x13 but without the leading option byte, so 10 bytes instead of 11.
    device_->write(request(0x60, {0, 0, 0, 0, 0, 1, 0, 0, 0, 10}));  // mA waveform, 10 samples
    EXPECT_EQ(device_->nextPacket(), request(0x1B, {0x60}));
    takeAndAcknowledge(0x61);
    auto first = device_->nextPacket();
    auto again = device_->nextPacket();  // not acknowledged: sent again
    EXPECT_EQ(first, again);
    EXPECT_EQ(first[2], 0x62);
    // One acknowledgement is enough for both copies. The 10 samples fit in one block, so the
    // closing 0x63 comes next.
    device_->acknowledge(0x62);
    takeAndAcknowledge(0x63);
}

TEST_F(DetectorOverUsb, EchoesAByteArrayExchange) {
    // The host announces 5 bytes, sends them as block 0 and closes with 0x3B. The detector then
    // plays the same three steps back as 0x3C to 0x3E, now with the host acknowledging.
    EXPECT_EQ(ask(0x39, {0x00, 0x05}), request(0x1B, {0x39}));
    EXPECT_EQ(ask(0x3A, {0x00, 1, 2, 3, 4, 5}), request(0x1B, {0x3A}));
    EXPECT_EQ(ask(0x3B), request(0x1B, {0x3B}));
    EXPECT_EQ(payloadOf(takeAndAcknowledge(0x3C)), (Bytes{0, 5}));
    EXPECT_EQ(payloadOf(takeAndAcknowledge(0x3D)), (Bytes{0, 1, 2, 3, 4, 5}));
    takeAndAcknowledge(0x3E);
}

TEST_F(DetectorOverUsb, TakesFirmwareAndTargetFilterUploads) {
    Bytes header{1, 0, 0, 0, 0, 100};
    header.resize(22, 0xAB);
    EXPECT_EQ(ask(0x17, header), request(0x1B, {0x17}));
    takeAndAcknowledge(0x26);  // ready
    EXPECT_EQ(ask(0x1F), request(0x1B, {0x1F}));
    Bytes block{0};
    // The block number and 100 data bytes, which is the size given in the header.
    block.resize(101, 0x5A);
    EXPECT_EQ(ask(0x20, block), request(0x1B, {0x20}));
    EXPECT_EQ(ask(0x21, {1}), request(0x1B, {0x21}));
    EXPECT_EQ(payloadOf(takeAndAcknowledge(0x25)), Bytes{1}) << "success";

    // A name field of 15 characters, one more byte, then the table size, 50, in four bytes.
    Bytes upload{'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T',
                 'T', 'T', 'T', 7,   0,   0,   0,   50,  0,   0,   0,   1};
    EXPECT_EQ(ask(0x29, upload), request(0x1B, {0x29}));
    takeAndAcknowledge(0x30);
    EXPECT_EQ(ask(0x2A), request(0x1B, {0x2A}));
    Bytes data{0};
    data.resize(41, 0x11);  // 40 of the 50 bytes
    EXPECT_EQ(ask(0x2B, data), request(0x1B, {0x2B}));
    // The short upload is still acknowledged step by step; the verdict comes only afterwards, in
    // 0x31, with 2 where the complete firmware upload got 1 in 0x25.
    EXPECT_EQ(ask(0x2C, {1}), request(0x1B, {0x2C}));
    EXPECT_EQ(payloadOf(takeAndAcknowledge(0x31)), Bytes{2}) << "short table refused";
}

class DosimeterOverUsb : public DetectorOverUsb {
  protected:
    // Does not call the base SetUp, which would start a simulator with the other detector. No
    // chambers are given, so the tests work on the list the simulator starts with.
    void SetUp() override { open({3, 42, halvex_sim::Link::Usb}); }
    // Reply 0x4F: chamber, its name, factor, its name.
    static Bytes selection(std::uint8_t chamber, const std::string& name, std::uint8_t factor,
                           const std::string& factorName) {
        // Two numbers of two bytes, high byte first, each followed by a name filled with zeros to
        // 15 bytes: 2 + 15 = 17, and twice that is 34. The high bytes are fixed at 0, so this
        // serves numbers up to 255.
        Bytes out{0x00, chamber};
        out.insert(out.end(), name.begin(), name.end());
        out.resize(17, 0);
        out.insert(out.end(), {0x00, factor});
        out.insert(out.end(), factorName.begin(), factorName.end());
        out.resize(34, 0);
        return out;
    }
};

// The chamber list and selection given at start-up.
class DosimeterFromOptions : public DosimeterOverUsb {
  protected:
    // Left empty because the detector depends on the test's options; a test has to call start
    // before it uses device_.
    void SetUp() override {}
    void start(const char* spec) {
        std::string error;
        // The first entry stands for the program name, as in main, so the options are parsed just
        // as from a command line.
        const char* argv[] = {"halvex-sim", "--detector", spec};
        auto options = halvex_sim::parseProgramOptions(3, argv, error);
        ASSERT_TRUE(options) << error;
        open(options->simulator.detectors.at(0));
    }
};

TEST_F(DosimeterFromOptions, ChamberListAndSelectedPair) {
    // In the option ';' separates chambers and '/' the factors of one chamber. Factor numbers run
    // on through the whole list, CT 1, Dental 2, Mammo 3, so 2:3 is the second chamber with its
    // only factor.
    start(
        "kind=3,serial=42,chambers=DCT 10/CT:8800000/Dental:8700000;Mammo 6cc/Mammo:11000000,"
        "selected=2:3");
    EXPECT_EQ(ask(0x43), request(0x43, {2}));
    EXPECT_EQ(payloadOf(ask(0x4F)), selection(2, "Mammo 6cc", 3, "Mammo"));
    device_->write(request(0x44));
    auto start = payloadOf(takeAndAcknowledge(0x44));
    ASSERT_EQ(start.size(), 2u);
    const std::size_t length = std::size_t{start[0]} << 8 | start[1];
    std::string file;
    // Reads until the announced length is reached. The ASSERT on an empty packet ends the loop if
    // the detector stops sending.
    while (file.size() < length) {
        auto packet = payloadOf(takeAndAcknowledge(0x59));
        ASSERT_FALSE(packet.empty());
        file.append(packet.begin() + 1, packet.end());
    }
    takeAndAcknowledge(0x5A);
    // Small constants stay in plain digits, but 11000000 is written as 1.1E+07.
    EXPECT_EQ(file,
              "2\rDCT 10\t1\t2\t1\tCT\t1\t8800000\t1\tDental\t2\t8700000\t1\r"
              "Mammo 6cc\t2\t1\t3\tMammo\t3\t1.1E+07\t1\r");
}

TEST_F(DosimeterFromOptions, NoChambers) {
    start("kind=3,serial=42,chambers=none");
    EXPECT_EQ(ask(0x43), request(0x43, {0}));
}

TEST_F(DosimeterOverUsb, SendsItsChamberFileInBlocks) {
    device_->write(request(0x44));
    auto start = payloadOf(takeAndAcknowledge(0x44));
    ASSERT_EQ(start.size(), 2u);
    std::size_t length = start[0] << 8 | start[1];
    std::string file;
    for (std::uint8_t block = 0; file.size() < length; ++block) {
        auto packet = payloadOf(takeAndAcknowledge(0x59));
        ASSERT_FALSE(packet.empty());
        EXPECT_EQ(packet[0], block);
        file.append(packet.begin() + 1, packet.end());
    }
    takeAndAcknowledge(0x5A);
    EXPECT_EQ(file.size(), length);
    EXPECT_EQ(file.substr(0, 6), "2\rRC6\t");
    EXPECT_EQ(ask(0x43), request(0x43, {2}));
    // A name of 15 characters fills its field with no zero behind it. The reply is the new
    // chamber's number, 3 after the two already there.
    EXPECT_EQ(ask(0x50, Bytes(15, 'C')), request(0x50, {0x00, 0x03}));
    EXPECT_EQ(ask(0x43), request(0x43, {3}));
    // This setting is confirmed by an empty reply with its own command, not by 0x1B; 0x40 then
    // reads the value back.
    EXPECT_EQ(ask(0x3F, {0x05}), request(0x3F));
    EXPECT_EQ(ask(0x40), request(0x40, {0x05}));
}

TEST_F(DosimeterOverUsb, ChamberListAndSelectedPairFromCommands) {
    EXPECT_EQ(run("chambers clear"), "ok");
    EXPECT_EQ(ask(0x43), request(0x43, {0}));
    // Here ';' separates the factors, as a command adds one chamber only. The number after "ok" is
    // the chamber's, counting from 1 again after the clear.
    EXPECT_EQ(run("chamber name=DCT10 factors=CT:8800000;Dental:8700000 default=2"), "ok 1");
    EXPECT_EQ(run("chamber name=Mammo6cc"), "ok 2");
    EXPECT_EQ(ask(0x43), request(0x43, {2}));
    EXPECT_EQ(run("select chamber=1 cal=2"), "ok");
    EXPECT_EQ(payloadOf(ask(0x4F)), selection(1, "DCT10", 2, "Dental"));
    // In turn: no name, a factor without a constant, a factor without a name, a selection without
    // a factor, and a list command without an action.
    for (const char* bad : {"chamber factors=CT:1", "chamber name=X factors=CT",
                            "chamber name=X factors=:5", "select chamber=1", "chambers"}) {
        EXPECT_EQ(run(bad).rfind("error: ", 0), 0u) << bad;
    }
}

// Requests 0x50, 0x51 and 0x49 as the library builds them.
Bytes nameField(const std::string& name) {
    Bytes out(name.begin(), name.end());
    // Pads a short name with zeros and cuts a longer one to 15 bytes, so the fields behind it keep
    // their place.
    out.resize(15, 0);
    return out;
}
// Without a factor number this is the payload of 0x51, which adds a factor, 22 bytes long; with
// one it is that of 0x49, which changes an existing factor, 24 bytes.
Bytes factorPayload(std::uint16_t chamber, std::optional<std::uint16_t> factor,
                    const std::string& name, float constant, std::uint8_t unit) {
    Bytes out{static_cast<std::uint8_t>(chamber >> 8), static_cast<std::uint8_t>(chamber)};
    if (factor) {
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(*factor >> 8), static_cast<std::uint8_t>(*factor)});
    }
    const Bytes field = nameField(name);
    out.insert(out.end(), field.begin(), field.end());
    std::uint32_t bits = 0;
    // Copies the bits of the float unchanged; a cast would convert the value and turn 2.5e-12 into
    // 0. They go out high byte first, so 1.0 is 3F 80 00 00.
    std::memcpy(&bits, &constant, 4);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    out.push_back(unit);
    return out;
}

TEST_F(DosimeterOverUsb, FactorsKeepTheirConstantsAndUnits) {
    ASSERT_EQ(run("chambers clear"), "ok");
    EXPECT_EQ(payloadOf(ask(0x50, nameField("RC7"))), (Bytes{0x00, 0x01}));
    EXPECT_EQ(payloadOf(ask(0x51, factorPayload(1, {}, "Gen", 2.5e-12F, 2))), (Bytes{0x00, 0x01}));
    std::string state = run("state 1");
    EXPECT_NE(state.find("chamber-1=RC7\nfactor-1-1=Gen,2.5E-12,2\n"), std::string::npos) << state;
    // Overwrites name, constant and unit of factor 1 in place; the state then shows them under the
    // same number, 1-1.
    EXPECT_EQ(ask(0x49, factorPayload(1, 1, "Soft", 1.5e-9F, 3)), request(0x49));
    state = run("state 1");
    EXPECT_NE(state.find("factor-1-1=Soft,1.5E-09,3\n"), std::string::npos) << state;
    EXPECT_NE(state.find("selected=1:1\n"), std::string::npos) << state;
}

TEST_F(DosimeterOverUsb, TenChambersAndTenFactorsAtMost) {
    ASSERT_EQ(run("chambers clear"), "ok");
    // One bad factor refuses the whole command: the id 32767 is still free for the next line,
    // whereas a repeated id answers "ok 0".
    EXPECT_EQ(run("chamber name=Big id=32767 factors=A:1.5e-9:2;B:2,5"),
              "error: factor 'B:2,5' "
              "is not NAME:CONSTANT[:UNIT] with a name of 1 to 15 characters and a unit 1 to 4");
    EXPECT_EQ(run("chamber name=Big id=32767 factors=A:1.5e-9:2;B:2.5;C:3E+06:4"), "ok 32767");
    EXPECT_EQ(run("chamber name=Twin id=32767"), "ok 0");
    EXPECT_NE(run("state 1").find("factor-32767-3=C,3E+06,4"), std::string::npos);
    // With Big these nine make ten chambers. The next one gets number 0, by request and by command
    // alike.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(ask(0x50, nameField("C" + std::to_string(i))).size(), 6u);
    }
    EXPECT_EQ(payloadOf(ask(0x50, nameField("Eleventh"))), (Bytes{0x00, 0x00}));
    EXPECT_EQ(run("chamber name=Eleventh"), "ok 0");
    // Big already has three factors, so seven more reach ten. They all share the name F, which
    // shows that a repeated name is accepted.
    for (int j = 0; j < 7; ++j) {
        EXPECT_NE(payloadOf(ask(0x51, factorPayload(32767, {}, "F", 1, 1))), (Bytes{0, 0}));
    }
    EXPECT_EQ(payloadOf(ask(0x51, factorPayload(32767, {}, "F11", 1, 1))), (Bytes{0, 0}));
    EXPECT_EQ(ask(0x43), request(0x43, {10}));
}

TEST_F(DosimeterOverUsb, RefusedAndSilencedChamberRequests) {
    // The command is given in hex. A refused request is still answered, with number 0, and changes
    // nothing, while other requests such as 0x50 go on working.
    ASSERT_EQ(run("fault refuse command=51"), "ok");
    EXPECT_EQ(payloadOf(ask(0x51, factorPayload(1, {}, "New", 1, 1))), (Bytes{0, 0}));
    EXPECT_NE(payloadOf(ask(0x50, nameField("RC7"))), (Bytes{0, 0}));
    EXPECT_EQ(run("state 1").find("=New,"), std::string::npos);
    for (const char* bad : {"fault refuse command=43", "fault refuse", "fault silence command=51",
                            "fault refuse from=51", "fault silence from=XYZ"}) {
        EXPECT_EQ(run(bad).rfind("error: ", 0), 0u) << bad;
    }
    ASSERT_EQ(run("fault clear"), "ok");
    // The silence begins when the first 0x51 arrives: 0x43 is answered before it and not after.
    ASSERT_EQ(run("fault silence from=51"), "ok");
    EXPECT_EQ(ask(0x43), request(0x43, {3}));
    device_->write(request(0x51, factorPayload(1, {}, "Late", 1, 1)));
    // Waits a limited time, as silence can only be seen by nothing coming.
    EXPECT_TRUE(device_->nextPacket(100).empty());
    device_->write(request(0x43));
    EXPECT_TRUE(device_->nextPacket(100).empty());
    ASSERT_EQ(run("fault clear"), "ok");
    EXPECT_EQ(ask(0x43), request(0x43, {3}));
    // The request sent during the silence was not carried out, not even after the fault was
    // cleared.
    EXPECT_EQ(run("state 1").find("=Late,"), std::string::npos);
}

}  // namespace
}  // namespace devices_test
