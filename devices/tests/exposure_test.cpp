#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim_fixture.h"

namespace devices_test {
namespace {

class ExposureOverUsb : public SimFixture {
  protected:
    std::unique_ptr<UsbDevice> connect(halvex_sim::DetectorConfig config,
                                       std::uint32_t periodMs = 0, std::uint32_t holdMs = 0) {
        startSimulator({config}, periodMs, holdMs);
        auto device = std::make_unique<UsbDevice>(simulator_->usbDevicePath(1));
        EXPECT_TRUE(device->open());
        return device;
    }
    // Command and, for status and readings, the status byte of each packet.
    static std::string describe(const Bytes& packet) {
        if (packet.size() < 5) {
            return hex(packet);
        }
        std::string text = hex(Bytes{packet[2]});
        if (packet[2] == 0x0C) {
            text += "/" + std::to_string(packet[4]);
        } else if (packet[2] == 0x56 || packet[2] == 0x57) {
            text += "/" + std::to_string(packet[3]);
        }
        return text;
    }
    // The kVp (in tenths) of the next measured data, -1 when none comes.
    static int nextKvp(UsbDevice& device) {
        for (Bytes p = device.nextPacket(); !p.empty(); p = device.nextPacket()) {
            if (p.size() > 5 && p[2] == 0x0D) {
                return (p[3] << 8) | p[4];
            }
        }
        return -1;
    }
    // Whether a message from the first'th on tells of a replaced exposure.
    bool toldReplaced(std::size_t first) {
        const auto said = messages();
        return std::any_of(said.begin() + static_cast<std::ptrdiff_t>(std::min(first, said.size())),
                           said.end(), [](const std::string& message) {
                               return message.find("replaces") != std::string::npos;
                           });
    }
};

TEST_F(ExposureOverUsb, ScriptedExposureSendsStatusAndReadingsInOrder) {
    struct Case {
        std::uint8_t kind;
        std::string command;
        std::vector<std::string> packets;
    };
    const Case cases[] = {
        {4, "expose kvp=80 dose=1.2 time=100", {"0C/1", "0D", "57/1", "57/3"}},
        {1,
         "expose mode=fluoro kvp=70 rate=0.3 time=2000 readings=2",
         {"0C/1", "0D", "0D", "0C/3"}},
        {3, "expose dose=0.5", {"56/2", "56/3", "56/4"}},
        {5, "expose", {"56/2", "56/3", "56/4", "57/1", "57/3"}},
        {2, "expose mas=20", {"57/1", "57/3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " on kind " + std::to_string(c.kind));
        PrivateRuntime runtime;  // a fresh device folder for each kind
        auto device = connect({c.kind, 1000u + c.kind, halvex_sim::Link::Usb});
        ASSERT_EQ(run(c.command), "ok");
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < c.packets.size(); ++i) {
            seen.push_back(describe(device->nextPacket()));
        }
        EXPECT_EQ(seen, c.packets);
        device.reset();
        simulator_.reset();
    }
}

// Queued exposures go out one a period while measurements are enabled, in order, and none
// follow the last: the list's end is told.
TEST_F(ExposureOverUsb, QueuedExposuresAreSentInOrderAndThenNoMore) {
    auto device = connect({1, 77, halvex_sim::Link::Usb}, 20);
    ASSERT_EQ(run("queue kvp=61"), "ok");
    ASSERT_EQ(run("queue kvp=62@4"), "ok");
    EXPECT_EQ(run("queue kvp=eighty").rfind("error: ", 0), 0u);
    device->write(request(0x04));  // enable measurements
    std::vector<std::uint32_t> kvps;
    std::vector<std::uint8_t> codes;
    for (int packet = 0; packet < 6 && kvps.size() < 2; ++packet) {
        const Bytes p = device->nextPacket();
        if (p.size() > 5 && p[2] == 0x0D) {
            kvps.push_back((p[3] << 8) | p[4]);
            codes.push_back(p[5]);
        }
    }
    EXPECT_EQ(kvps, (std::vector<std::uint32_t>{610, 620}));
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{1, 4}));
    EXPECT_TRUE(device->nextPacket(200).empty()) << "an exposure after the last";
    // Told when the next would have come: whoever waits for a third knows none will.
    EXPECT_TRUE(
        waitForMessage("detector 1: exposure list ran out after 2 exposures; no more "
                       "will come"));
}

// An exposure of the list in another mode than the host set the detector to is not one the
// detector takes: it is told at once with both modes, and held, with the list behind it, until
// the detector is set to its mode.
TEST_F(ExposureOverUsb, AnExposureOfAnotherModeIsToldAndHeld) {
    auto device = connect({1, 77, halvex_sim::Link::Usb}, 20);
    ASSERT_EQ(run("queue mode=radio kvp=61"), "ok");
    ASSERT_EQ(run("queue mode=radio kvp=62"), "ok");
    device->write(request(0x01, {3}));  // fluoroscopy
    device->write(request(0x04));       // enable measurements
    EXPECT_TRUE(
        waitForMessage("detector 1: exposure list: exposure 1 is radiography; detector 1 "
                       "waits in fluoroscopy: it is not sent"));
    // Told when it would have gone: what came before the words is all there is.
    for (Bytes p = device->nextPacket(100); !p.empty(); p = device->nextPacket(100)) {
        EXPECT_FALSE(p.size() > 2 && p[2] == 0x0D) << "an exposure of another mode was sent";
    }
    device->write(request(0x01, {1}));  // radiography
    EXPECT_EQ(nextKvp(*device), 610);
    EXPECT_EQ(nextKvp(*device), 620);
}

// With a hold, the next periodic exposure waits until the host has collected the last one
// ("taken"), however long the period has been over; held past the hold, it follows anyway
// and says which one it replaces.
TEST_F(ExposureOverUsb, AHeldExposureWaitsForTheLastOneToBeCollected) {
    struct Case {
        const char* name;
        std::uint32_t holdMs;
        bool collected;
    };
    const Case cases[] = {{"collected", 600000, true}, {"never collected", 50, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateRuntime runtime;
        const std::size_t before = messages().size();
        auto device = connect({1, 77, halvex_sim::Link::Usb}, 20, c.holdMs);
        ASSERT_EQ(run("queue kvp=61 dose=1"), "ok");
        ASSERT_EQ(run("queue kvp=62 dose=1"), "ok");
        device->write(request(0x04));  // enable measurements
        ASSERT_EQ(nextKvp(*device), 610);
        if (c.collected) {
            EXPECT_TRUE(device->nextPacket(200).empty()) << "sent before the last was collected";
            ASSERT_EQ(run("taken"), "ok");
        }
        EXPECT_EQ(nextKvp(*device), 620);
        if (!c.collected) {
            EXPECT_TRUE(waitForMessage(
                "exposure 2 (radio, 62 kV, 1 mGy) replaces exposure 1 (radio, 61 kV, 1 mGy), not "
                "taken in the hold of 50 ms: the host loses it unless it read it"));
        }
        EXPECT_FALSE(c.collected && toldReplaced(before)) << messages().back();
        device.reset();
        simulator_.reset();
    }
}

// An exposure sent while the one before was not taken (periodic ones without a hold, or one
// asked for by expose during a hold) is told with the one it replaces; one that follows a
// taken exposure replaces nothing.
TEST_F(ExposureOverUsb, AnExposureReplacingOneNotTakenIsTold) {
    struct Case {
        const char* name;
        std::uint32_t holdMs;
        const char* first;   // queued, sent by the period
        const char* second;  // the command that sends the next
        bool takenBetween;
        const char* told;  // nothing when empty
    };
    const Case cases[] = {
        {"periodic, no hold", 0, "queue kvp=61 dose=1", "queue mode=fluoro kvp=95 dose=1.5", false,
         "exposure 2 (fluoro, 95 kV, 1.5 mGy) replaces exposure 1 (radio, 61 kV, 1 mGy), not "
         "taken: the host loses it unless it read it"},
        {"periodic, taken", 0, "queue kvp=61 dose=1", "queue kvp=62 dose=1", true, ""},
        {"expose while held", 600000, "queue kvp=61 dose=1", "expose kvp=70 dose=2", false,
         "exposure 2 (radio, 70 kV, 2 mGy) replaces exposure 1 (radio, 61 kV, 1 mGy), not taken: "
         "the host loses it unless it read it"},
        {"expose after taken", 600000, "queue kvp=61 dose=1", "expose kvp=70 dose=2", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateRuntime runtime;
        const std::size_t before = messages().size();
        auto device = connect({1, 77, halvex_sim::Link::Usb}, 20, c.holdMs);
        ASSERT_EQ(run(c.first), "ok");
        device->write(request(0x04));  // enable measurements
        ASSERT_EQ(nextKvp(*device), 610);
        if (c.takenBetween) {
            ASSERT_EQ(run("taken"), "ok");
        }
        ASSERT_EQ(run(c.second), "ok");
        EXPECT_NE(nextKvp(*device), -1) << "the second exposure";
        if (*c.told != '\0') {
            EXPECT_TRUE(waitForMessage(c.told));
        } else {
            // It is told before it is sent: read, it would be there.
            EXPECT_FALSE(toldReplaced(before)) << messages().back();
        }
        device.reset();
        simulator_.reset();
    }
}

TEST_F(ExposureOverUsb, ReadingsCarryTheScriptedValues) {
    auto device = connect({1, 77, halvex_sim::Link::Usb});
    ASSERT_EQ(run("expose kvp=80.5 dose=1.2 time=100 hvl=2.8 kvpmax=UL"), "ok");
    device->nextPacket();
    auto data = device->nextPacket();
    ASSERT_EQ(data.size(), 39u);
    const std::uint8_t* p = data.data() + 2;  // p[1] is the first payload byte
    EXPECT_EQ(p[1] << 8 | p[2], 805);
    EXPECT_EQ(p[3], 1);
    EXPECT_EQ(p[6], 5) << "kVp maximum under range";
    EXPECT_EQ(p[10] << 24 | p[11] << 16 | p[12] << 8 | p[13], 137457);
    EXPECT_EQ(p[20] << 16 | p[21] << 8 | p[22], 1000);
    EXPECT_EQ(p[34], 28);
}

// A dose is given in mGy and goes out in the unit the library set: millionths of a roentgen
// (1 mR = 0.00873 mGy) or hundredths of a microgray, the rate per second in the same unit.
TEST_F(ExposureOverUsb, DoseGoesOutInTheUnitTheDetectorIsSetTo) {
    auto device = connect({1, 77, halvex_sim::Link::Usb});
    auto doseAndRate = [](const Bytes& data) {
        EXPECT_EQ(data.size(), 39u);
        if (data.size() < 39u || data[2] != 0x0D) {
            return std::pair<long, long>{-1, -1};
        }
        const std::uint8_t* p = data.data() + 2;  // p[1] is the first payload byte
        return std::pair<long, long>{p[10] << 24 | p[11] << 16 | p[12] << 8 | p[13],
                                     p[15] << 24 | p[16] << 16 | p[17] << 8 | p[18]};
    };
    auto setDoseUnit = [&](std::uint8_t unit) {
        Bytes settings(21, 0);
        settings[4] = unit == 2 ? 0x01 : 0x00;
        settings[5] = 1;
        device->write(request(0x02, settings));
        EXPECT_EQ(device->nextPacket(), request(0x1B, {0x02}));
    };
    // As it starts: the roentgen family.
    ASSERT_EQ(run("expose dose=1.2 rate=0.5 time=100"), "ok");
    EXPECT_EQ(describe(device->nextPacket()), "0C/1");
    EXPECT_EQ(doseAndRate(device->nextPacket()), (std::pair<long, long>{137457, 57274}));
    // The gray family: the same exposure asked for again, then a new one.
    setDoseUnit(2);
    device->write(request(0x0D));
    EXPECT_EQ(doseAndRate(device->nextPacket()), (std::pair<long, long>{120000, 50000}));
    ASSERT_EQ(run("expose mode=fluoro dose=2 rate=0.25 time=8000 readings=1"), "ok");
    EXPECT_EQ(describe(device->nextPacket()), "0C/1");
    EXPECT_EQ(doseAndRate(device->nextPacket()), (std::pair<long, long>{200000, 25000}));
    EXPECT_EQ(describe(device->nextPacket()), "0C/3");
    // Back to the roentgen family, in fluoroscopy too.
    setDoseUnit(1);
    device->write(request(0x0D));
    EXPECT_EQ(doseAndRate(device->nextPacket()), (std::pair<long, long>{229095, 28637}));
}

// A dosimeter sends dose and rate in the units of its unit record: R (1 mGy is 1/8.73 R), Gy,
// or the charge of the selected chamber in C (the dose over the calibration factor, per
// nanocoulomb for the units 2 and 4; no chamber, no charge: under range), the rate per second,
// minute, hour or pulse (the current in A, per second, for the charge).
TEST_F(ExposureOverUsb, DosimeterReadingsGoOutInTheUnitsItIsSetTo) {
    struct Case {
        const char* name;
        std::uint8_t doseUnit, rateUnit;
        const char* select;  // the selected chamber and factor, a command
        const char* exposure;
        double dose, rate;      // as sent
        std::uint8_t code = 1;  // of both
    };
    const Case cases[] = {
        {"R per second", 1, 1, "", "expose dose=1.2 rate=12 time=100", 0.137457, 1.37457},
        {"Gy per minute", 2, 2, "", "expose dose=1.2 rate=12 time=100", 0.0012, 0.72},
        {"Gy per hour", 2, 3, "", "expose dose=1.2 rate=12 time=100", 0.0012, 43.2},
        // 2 s at 15 pulses a second: 30 pulses of 0.04 mGy.
        {"R per pulse", 1, 4, "", "expose mode=fluoro dose=1.2 rate=0.6 time=2000", 0.137457,
         0.00458190},
        // RC6's Radio factor, 9.12e6 R/C: 1.2 mGy is 0.137457 R, 1.50720e-8 C.
        {"C and A", 3, 5, "select chamber=1 cal=1", "expose dose=1.2 rate=12 time=100", 1.50720e-8,
         1.50720e-7},
        // Mammo 15cc's factor, 1.1e7 R/nC.
        {"C, a factor per nC", 3, 5, "select chamber=2 cal=3", "expose dose=1.2 rate=12 time=100",
         1.24961e-17, 1.24961e-16},
        {"C, no chamber", 3, 5, "select chamber=0 cal=0", "expose dose=1.2 rate=12 time=100", 0, 0,
         5},
        {"over range stays", 2, 1, "", "expose dose=OL rate=OL", 0, 0, 3},
    };
    // A value of reply 0x56 at payload byte first (p1 the status), big-endian, and its code.
    const auto value = [](const Bytes& packet, std::size_t first) {
        const std::uint32_t bits = static_cast<std::uint32_t>(packet[first + 2]) << 24 |
                                   packet[first + 3] << 16 | packet[first + 4] << 8 |
                                   packet[first + 5];
        float number = 0;
        std::memcpy(&number, &bits, sizeof number);
        return std::pair<double, int>{number, packet[first + 6]};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateRuntime runtime;
        auto device = connect({3, 200001, halvex_sim::Link::Usb});
        device->write(request(0x41, {c.doseUnit, c.rateUnit, 0, 10, 1, 2}));
        ASSERT_EQ(device->nextPacket(), request(0x41));
        if (*c.select != '\0') {
            ASSERT_EQ(run(c.select), "ok");
        }
        ASSERT_EQ(run(c.exposure), "ok");
        Bytes data;
        for (int i = 0; i < 2; ++i) {  // the start, then the data
            data = device->nextPacket();
        }
        ASSERT_EQ(data.size(), 84u);
        ASSERT_EQ(data[3], 3) << "the data reading";
        const auto [dose, doseCode] = value(data, 22);
        const auto [rate, rateCode] = value(data, 27);
        EXPECT_NEAR(dose, c.dose, c.dose * 1e-5);
        EXPECT_NEAR(rate, c.rate, c.rate * 1e-5);
        EXPECT_EQ(doseCode, c.code);
        EXPECT_EQ(rateCode, c.code);
        device.reset();
        simulator_.reset();
    }
}

TEST_F(ExposureOverUsb, PeriodicExposuresOnlyWhileMeasurementsAreEnabled) {
    auto device = connect({1, 78, halvex_sim::Link::Usb}, 20);
    device->write(request(0x04));
    EXPECT_EQ(device->nextPacket(), request(0x1B, {0x04}));
    EXPECT_EQ(describe(device->nextPacket()), "0C/1");
    EXPECT_EQ(describe(device->nextPacket()), "0D");
    EXPECT_EQ(run("expose detector=2"), "error: detector must be 1 to 1");
    EXPECT_EQ(run("expose kvp=abc"),
              "error: kvp=abc is not a value (a number, OL, UL or a number with *)");
}

}  // namespace
}  // namespace devices_test
