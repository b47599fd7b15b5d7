// The firmware-upgrade and production-test modes against the simulator.
#include <cstring>
#include <optional>

#include "platform/shared_section.h"
#include "protocol/testing/NRLibraryFixture.h"

namespace nrdll_test {
namespace {

using halvex_sim::DetectorConfig;
using halvex_sim::Link;

// Runs the library against one simulated detector in each of the two modes. The transfer tests put
// an image in a named shared section, start the upgrade and poll a 64-bit status until it shows
// the expected end; firmwareState() and firmwarePercent() take that status apart. The production
// tests read the device type before the serial number and other data, because that read selects
// the device. Each test registers its mode before any other library call.
constexpr std::uint32_t kFirmwareNever = 6;
constexpr std::uint32_t kFirmwareSucceeded = 2;
constexpr std::uint32_t kFirmwareFailed = 3;

// The state fills the upper 32 bits: a status of 0x200000064 gives 2 here and 100 from
// firmwarePercent().
std::uint32_t firmwareState(std::uint64_t status) {
    return static_cast<std::uint32_t>(status >> 32);
}

std::uint32_t firmwarePercent(std::uint64_t status) {
    return static_cast<std::uint32_t>(status & 0xFF);
}

// The client places the image of the detector's communication kernel in its section.
std::optional<platform::SharedSection> placeCommunicationKernelImage(std::size_t size) {
    // The library has to find the image by this name, as NRUpgradeFirmware is given numbers and no
    // pointer. The result is empty when the section could not be made or could not be mapped.
    auto section = platform::SharedSection::create("NR_DETECTOR_COMM_KER_FIRMWARE", size);
    if (section) {
        auto view = section->map(platform::SectionAccess::ReadWrite);
        if (!view)
            return std::nullopt;
        auto bytes = view->writableBytes();
        // The cast keeps the low 8 bits: byte 36 is 252, byte 37 is 259 - 256 = 3. The pattern
        // repeats after 256 bytes.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::byte>(i * 7);
    }
    return section;
}

class FirmwareUpgradeMode : public NRLibraryTest {};

TEST_F(FirmwareUpgradeMode, TransfersAnImageFromItsSectionAndReportsProgress) {
    startSimulator({DetectorConfig{4, 777, Link::Usb}});
    constexpr std::size_t kImageBytes = 3000;
    auto section = placeCommunicationKernelImage(kImageBytes);
    ASSERT_TRUE(section);

    nr.NRRegisterApplication(NR_MODE_FIRMWARE_UPGRADE);
    EXPECT_EQ(firmwareState(nr.NRGetFirmwareUpgradationStatus()), kFirmwareNever);
    EXPECT_EQ(nr.NRGetTypeOfDevice(), 2u);
    ASSERT_EQ(nr.NRUpgradeFirmware(3, kImageBytes, 0), 1);
    // Declared outside the lambda so that the percent checked below comes from the same reading
    // that showed success.
    std::uint64_t status = 0;
    ASSERT_TRUE(eventually(
        [&] {
            status = nr.NRGetFirmwareUpgradationStatus();
            return firmwareState(status) == kFirmwareSucceeded;
        },
        30000))
        << "state " << firmwareState(status);
    EXPECT_EQ(firmwarePercent(status), 100u);
    // Detector-mode exports are not served in this mode.
    EXPECT_EQ(nr.NRGetScanCompleteStatus(), 0);
}

TEST_F(FirmwareUpgradeMode, AbortInTheMiddleEndsTheTransferAsFailed) {
    startSimulator({DetectorConfig{4, 777, Link::Usb}});
    // Much larger than the 3000 bytes of the test above, which gives the abort time to arrive
    // while the transfer still runs.
    constexpr std::size_t kImageBytes = 200'000;
    auto section = placeCommunicationKernelImage(kImageBytes);
    ASSERT_TRUE(section);

    nr.NRRegisterApplication(NR_MODE_FIRMWARE_UPGRADE);
    EXPECT_EQ(nr.NRGetTypeOfDevice(), 2u);
    ASSERT_EQ(nr.NRUpgradeFirmware(3, kImageBytes, 0), 1);
    // Waiting for a percent above 0 puts the abort inside the transfer and not before its start.
    ASSERT_TRUE(eventually([&] { return firmwarePercent(nr.NRGetFirmwareUpgradationStatus()) > 0; },
                           30000));
    nr.NRAbortFirmwareUpgrade();
    std::uint64_t status = 0;
    ASSERT_TRUE(eventually(
        [&] {
            status = nr.NRGetFirmwareUpgradationStatus();
            return firmwareState(status) == kFirmwareFailed;
        },
        30000))
        << "state " << firmwareState(status);
    EXPECT_LT(firmwarePercent(status), 100u);
    // The device is still there to be served.
    EXPECT_EQ(nr.NRGetTypeOfDevice(), 2u);
}

TEST_F(FirmwareUpgradeMode, NextDeviceIsSelectedAfterAReplug) {
    startSimulator({DetectorConfig{4, 777, Link::Usb}});
    nr.NRRegisterApplication(NR_MODE_FIRMWARE_UPGRADE);
    EXPECT_EQ(nr.NRGetTypeOfDevice(), 2u);
    sim("unplug 1");
    // The loss has to be seen before the device is plugged in again, or the last check could pass
    // on the old selection.
    EXPECT_TRUE(eventually([&] { return nr.NRGetTypeOfDevice() == 0; }));
    sim("plug 1");
    EXPECT_TRUE(eventually([&] { return nr.NRGetTypeOfDevice() == 2; }));
}

class ProductionTestMode : public NRLibraryTest {};

TEST_F(ProductionTestMode, ForwardsToTheUsbDeviceUnderTest) {
    startSimulator({DetectorConfig{4, 888, Link::Usb}});
    nr.NRRegisterApplication(NR_MODE_PRODUCTION_TEST);
    // Nothing is selected before the device type is read.
    EXPECT_EQ(nr.NRStartTest(1), 0);
    // With nothing selected the answer is already 1, as in the exports table, so a 1 from this
    // call does not show that a device was reached.
    EXPECT_EQ(nr.NRGetmAsInput(0, nullptr), 1);

    EXPECT_EQ(nr.NRGetTypeOfDevice(), 2u);
    EXPECT_EQ(nr.NRGetSerialNumber(), 888u);
    EXPECT_EQ(nr.NRSetBuzzerStatus(1), 1);
    // Zeroed first, so a year of 2000 or later can come just from the call.
    NRDateTimeRecord now{};
    EXPECT_EQ(nr.NRGetDateTime(&now), 1);
    EXPECT_GE(now.Year, 2000u);
    NRBatteryStatus battery{};
    EXPECT_EQ(nr.NRGetBatteryStatusOfDevice(&battery), 1);
    EXPECT_GT(battery.BatteryState, 0u);
    std::uint32_t input = 0;
    EXPECT_EQ(nr.NRGetmAsInput(12345, &input), 1);
    // Detector-mode exports are not served in this mode.
    EXPECT_EQ(nr.NRGetNumberOfDetectors(4), 0);
}

TEST_F(ProductionTestMode, RadioLinkTestFindsTheDevice) {
    startSimulator({DetectorConfig{4, 889, Link::XBee}});
    nr.NRRegisterApplication(NR_MODE_PRODUCTION_TEST);
    // The detector has a radio link and no USB one; this call comes first so that the type read
    // below has a device to select.
    EXPECT_EQ(nr.NRTestZigBee(2), 1);
    EXPECT_EQ(nr.NRGetTypeOfDevice(), 2u);
    EXPECT_EQ(nr.NRGetSerialNumber(), 889u);
}

}  // namespace
}  // namespace nrdll_test
