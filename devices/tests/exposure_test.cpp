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
// follow the last.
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
}

// With a hold, the next periodic exposure waits until the host has collected the last one
// ("taken"), however long the period has been over; held past the hold, it follows anyway
// and says so.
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
        auto device = connect({1, 77, halvex_sim::Link::Usb}, 20, c.holdMs);
        ASSERT_EQ(run("queue kvp=61"), "ok");
        ASSERT_EQ(run("queue kvp=62"), "ok");
        device->write(request(0x04));  // enable measurements
        auto nextKvp = [&] {
            for (Bytes p = device->nextPacket(); !p.empty(); p = device->nextPacket()) {
                if (p.size() > 5 && p[2] == 0x0D) {
                    return (p[3] << 8) | p[4];
                }
            }
            return -1;
        };
        ASSERT_EQ(nextKvp(), 610);
        if (c.collected) {
            EXPECT_TRUE(device->nextPacket(200).empty()) << "sent before the last was collected";
            ASSERT_EQ(run("taken"), "ok");
        }
        EXPECT_EQ(nextKvp(), 620);
        if (!c.collected) {
            EXPECT_TRUE(waitForMessage("exposure 1 not collected in 50 ms"));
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
