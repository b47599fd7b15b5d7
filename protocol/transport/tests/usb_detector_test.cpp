// A USB detector against the simulator behind the USB interface library.
#include "NRUSBInterface.h"
#include "TransportFixture.h"
#include "protocol/transport/CUSBDetector.h"

namespace transport_test {
namespace {

using protocol::CUSBDetector;

// Each slot becomes a string up to its terminating null, and only the first n slots are taken.
std::vector<std::wstring> devicePaths() {
    wchar_t slots[NRUSB_MAX_DEVICES][NRUSB_PATH_CHARS] = {};
    const int n = NRUSBEnumerateDevice(slots);
    return {slots, slots + n};
}

class UsbDetectorTest : public TransportTest {
  protected:
    void SetUp() override {
        startSimulator({{.kind = 4, .serial = 100001, .link = halvex_sim::Link::Usb}});
        const auto paths = devicePaths();
        // Guards the index below; a fatal failure in SetUp also keeps the test body from running.
        ASSERT_EQ(paths.size(), 1u);
        path_ = paths[0];
    }
    std::wstring path_;
};

TEST_F(UsbDetectorTest, AnswersRequestsThroughTheLibrary) {
    CUSBDetector detector(path_, 0);
    EXPECT_EQ(detector.GetConnectionKind(), protocol::kUsbConnection);
    EXPECT_EQ(detector.GetDevicePath(), path_);
    std::uint32_t type = 0;
    ASSERT_EQ(detector.GetDeviceType(type, 1), 1);
    EXPECT_EQ(type, 2u);
    protocol::DetectorInfo info{};
    ASSERT_EQ(detector.GetDetectorInfo(info, 1), 1);
    EXPECT_EQ(info.RawSerial, 100001u);
    // The calibration table filled in by the call belongs to the caller, who has to free it.
    protocol::FreeTargetFilterEntries(info.Calibration.Entries);
    EXPECT_EQ(detector.ConnectionState(), protocol::kConnected);
}

TEST_F(UsbDetectorTest, DeviceThatCannotBeOpenedIsLostFromTheStart) {
    CUSBDetector detector(L"no-such-device", 0);
    // A failed open does not throw: the object exists, and the failure shows in its state and in
    // calls that return 0.
    EXPECT_EQ(detector.ConnectionState(), protocol::kConnectionLost);
    const std::uint8_t bytes[] = {0x55, 0x01, 0x12, 0x13};
    EXPECT_EQ(detector.WriteBytes(bytes, sizeof bytes), 0);
    std::uint32_t type = 0;
    EXPECT_EQ(detector.GetDeviceType(type, 1), 0);
}

TEST_F(UsbDetectorTest, WritesAfterCloseTransportFailAndMarkTheDetectorLost) {
    CUSBDetector detector(path_, 0);
    const std::uint8_t bytes[] = {0x55, 0x01, 0x12, 0x13};
    // Shows that the same bytes go out while the transport is open, so the 0 below is due to the
    // close.
    ASSERT_EQ(detector.WriteBytes(bytes, sizeof bytes), sizeof bytes);
    detector.CloseTransport();
    EXPECT_EQ(detector.WriteBytes(bytes, sizeof bytes), 0);
    EXPECT_EQ(detector.ConnectionState(), protocol::kConnectionLost);
}

TEST_F(UsbDetectorTest, UnpluggedDetectorIsGivenUpAfterItsTries) {
    CUSBDetector detector(path_, 0);
    // Unplugged only after the detector has opened the device, so the loss is found by the request
    // and not by the constructor.
    ASSERT_NE(simulator_->execute("unplug 1").find("ok"), std::string::npos);
    std::uint32_t type = 0;
    EXPECT_EQ(detector.GetDeviceType(type, 1), 0);
    EXPECT_EQ(detector.ConnectionState(), protocol::kConnectionLost);
    // Destroying it ends the read thread blocked on the vanished device.
}

}  // namespace
}  // namespace transport_test
