// Detector mode over USB against the simulator: scan, connect, readings, waveforms, a detector
// that stops answering or is unplugged, and scans while updates are paused.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <ostream>
#include <set>

#include "platform/message_bus.h"
#include "platform/shared_section.h"
#include "platform/testing/Futures.h"
#include "protocol/testing/NRLibraryFixture.h"

namespace nrdll_test {
namespace {

using halvex_sim::DetectorConfig;
using halvex_sim::Link;

constexpr std::uint32_t kSerial = 1234;

// One way to connect a device: the connect kind asked for, the kind the simulator presents, and
// what is added to the raw serial number to form the detector id. Device kinds 4 and 5 each appear
// with three connect kinds, so the offset follows the connect kind, not the device kind.
struct ConnectCase {
    std::uint8_t connectKind;
    std::uint8_t deviceKind;
    std::uint32_t idOffset;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConnectCase. The int{} conversions matter because a uint8_t would be streamed as a character.
void PrintTo(const ConnectCase& c, std::ostream* os) {
    *os << "connect kind " << int{c.connectKind} << " of a kind-" << int{c.deviceKind} << " device";
}

class ConnectKinds : public NRLibraryTest, public ::testing::WithParamInterface<ConnectCase> {};

// The id carries the offset while RawSerial stays bare: connect kind 6 of a kind-4 device gives
// 1234 + 20,000,000 = 20,001,234.
TEST_P(ConnectKinds, DetectorIdCarriesTheOffsetOfItsConnectKind) {
    const ConnectCase c = GetParam();
    startSimulator({DetectorConfig{c.deviceKind, kSerial, Link::Usb}});
    const std::uint32_t id = connectFirst(c.deviceKind, c.connectKind);
    EXPECT_EQ(id, kSerial + c.idOffset);
    NRDetectorInfo info = nr.NRGetDetectorInfo(id);
    EXPECT_EQ(info.RawSerial, kSerial);
    std::free(info.Calibration.Entries);  // the caller's copy of the filter list
    EXPECT_EQ(nr.NRGetDetectorStatus(id).ConnectionState, 1u);
    EXPECT_EQ(nr.NRGetUSBStatus(), 1);
}

// Test names must be unique within the suite, so they are built from the connect kind, which
// differs in each case; the device kind repeats.
INSTANTIATE_TEST_SUITE_P(
    EveryConnectKind, ConnectKinds,
    ::testing::Values(ConnectCase{1, 1, 10'000'000}, ConnectCase{2, 2, 70'000'000},
                      ConnectCase{3, 3, 40'000'000}, ConnectCase{4, 4, 30'000'000},
                      ConnectCase{5, 5, 60'000'000}, ConnectCase{6, 4, 20'000'000},
                      ConnectCase{7, 4, 80'000'000}, ConnectCase{8, 5, 50'000'000},
                      ConnectCase{9, 5, 90'000'000}),
    [](const auto& info) { return "ConnectKind" + std::to_string(info.param.connectKind); });

class DetectorMode : public NRLibraryTest {};

// Completion is a status that reading uses up: the poll stops at the first 2, and the next read
// must already give 0.
TEST_F(DetectorMode, ScanReportsCompletionOnceAndCountsPerKind) {
    startSimulator({DetectorConfig{4, 1111, Link::Usb}, DetectorConfig{3, 2222, Link::Usb},
                    DetectorConfig{4, 333, Link::Usb}});
    nr.NRRegisterApplication(NR_MODE_DETECTORS);
    nr.NRScanForDetectors();
    std::vector<int> seen;
    ASSERT_TRUE(eventually([&] {
        seen.push_back(nr.NRGetScanCompleteStatus());
        return seen.back() == 2;
    }));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 2), 1);
    EXPECT_EQ(nr.NRGetScanCompleteStatus(), 0);

    EXPECT_EQ(nr.NRGetNumberOfDetectors(4), 2);
    EXPECT_EQ(nr.NRGetNumberOfDetectors(3), 1);
    EXPECT_EQ(nr.NRGetNumberOfDetectors(1), 0);
    // No kind-1 detector is simulated, so there is no element to fill and a null array is passed.
    EXPECT_EQ(nr.NRGetDetectorInfoOfType(1, nullptr), 0);

    // Found ids carry the kind's prefix; the group lists them in ascending order.
    NRDetectorInfo infos[2] = {};
    // The result 1 means success and is not a count: two elements are filled. Serial 333 was
    // configured last but must come first.
    ASSERT_EQ(nr.NRGetDetectorInfoOfType(4, infos), 1);
    EXPECT_EQ(infos[0].RawSerial, 333u);
    EXPECT_EQ(infos[1].RawSerial, 1111u);
    EXPECT_LT(infos[0].NameSerial, infos[1].NameSerial);
    EXPECT_EQ(infos[0].ConnectionKind, 1u);
    // Filling the same elements again releases the lists they held.
    ASSERT_EQ(nr.NRGetDetectorInfoOfType(4, infos), 1);
    // Only the lists from the second fill are still held, one per element, and they are the
    // caller's to free.
    for (auto& info : infos)
        std::free(info.Calibration.Entries);
    EXPECT_EQ(nr.NRGetUSBStatus(), 1);
    EXPECT_EQ(nr.NRGetZigBeeStatus(), 0);
}

TEST_F(DetectorMode, ConnectedDetectorsAreWalkedInAscendingIdOrder) {
    // The serial numbers are chosen to tell the two orders apart: by raw serial 400 would precede
    // 500, but by id 10,000,500 precedes 40,000,400.
    startSimulator({DetectorConfig{1, 500, Link::Usb}, DetectorConfig{3, 400, Link::Usb}});
    nr.NRRegisterApplication(NR_MODE_DETECTORS);
    ASSERT_TRUE(scan());
    NRDetectorInfo halvex{}, dosimeter{};
    ASSERT_EQ(nr.NRGetDetectorInfoOfType(1, &halvex), 1);
    ASSERT_EQ(nr.NRGetDetectorInfoOfType(3, &dosimeter), 1);
    std::uint32_t ids[] = {halvex.NameSerial, dosimeter.NameSerial};
    const std::uint8_t kinds[] = {1, 3};
    ASSERT_EQ(nr.NRConnectToDetectors(ids, kinds, 2), 1);
    EXPECT_EQ(ids[0], 10'000'500u);
    EXPECT_EQ(ids[1], 40'000'400u);

    NRDetectorInfo all[2] = {};
    ASSERT_EQ(nr.NRGetDetectorInfoOfAll(all), 1);
    EXPECT_EQ(all[0].RawSerial, 500u);
    EXPECT_EQ(all[1].RawSerial, 400u);
    NRHardwareVersion versions[2] = {};
    EXPECT_EQ(nr.NRGetHardwareVersionOfAll(versions), 1);
    // Checks that both walks put the same detector first, by comparing the three version bytes.
    EXPECT_EQ(std::memcmp(versions[0].Bytes, all[0].HardwareVersion, 3), 0);
    // Four elements were filled, two by kind and two by the walk over all, and each holds a filter
    // list of its own.
    for (auto* info : {&halvex, &dosimeter, &all[0], &all[1]})
        std::free(info->Calibration.Entries);
}

TEST_F(DetectorMode, ExposureGivesStatusAndMeasuredData) {
    const std::uint32_t id =
        connectAndExpose({4, kSerial, Link::Usb}, 6, "kvp=80 dose=1.2 time=100");
    ASSERT_NE(id, 0u);
    const NRMeasuredData data = nr.NRGetMeasuredData(id, 0);
    EXPECT_GT(data.KvpAverage, 0);
    EXPECT_GT(data.Dose, 0u);
    EXPECT_EQ(nr.NRGetDetectorStatus(id).ConnectionState, 1u);
}

TEST_F(DetectorMode, KvWaveformArrivesInTheDetectorSection) {
    const std::uint32_t id =
        connectAndExpose({4, kSerial, Link::Usb}, 6, "kvp=80 dose=1.2 time=20");
    ASSERT_NE(id, 0u);

    const std::vector<std::int32_t> values = downloadKvWaveform(id);
    ASSERT_FALSE(values.empty());
    // Tenths of a kV: the plateau of an 80 kV exposure.
    const std::int32_t peak = *std::max_element(values.begin(), values.end());
    // 80 kV is 800 in these units, so the bounds accept a peak between 70 and 90 kV.
    EXPECT_GT(peak, 700);
    EXPECT_LT(peak, 900);
}

TEST_F(DetectorMode, MaWaveformComesInBlocksOf26) {
    // Connected as a whole device: wait for the mAs meter's reading.
    const std::uint32_t id = connectAndExpose({4, kSerial, Link::Usb}, 7, "kvp=80 ma=100 time=20");
    ASSERT_NE(id, 0u);

    // The updates stay paused for the whole download, until the resume after the closing
    // NRStartWFDownload(id, 0).
    nr.NRPauseUpdateThread();
    std::uint32_t rate = 0;
    const std::int32_t samples = nr.NRGetmAsNumberOfDataPoints(id, &rate);
    ASSERT_GT(samples, 26 * 2);
    EXPECT_EQ(nr.NRStartWFDownload(id, 1), 1);
    std::vector<std::int32_t> values;
    // A block is read only if all its 26 points exist, and at most four are read, at 0, 26, 52 and
    // 78. The size check below therefore needs at least 104 samples; with 60 only two blocks would
    // be read.
    for (std::uint32_t first = 0;
         first + 26 <= static_cast<std::uint32_t>(samples) && first < 26 * 4; first += 26) {
        NRMasWaveformPoints block{};
        ASSERT_EQ(nr.NRGetmAsWaveFormDataPoints(id, first, 1, 26, &block), 26);
        values.insert(values.end(), block.Points, block.Points + 26);
    }
    EXPECT_EQ(nr.NRStartWFDownload(id, 0), 1);
    nr.NRResumeUpdateThread();
    EXPECT_EQ(values.size(), 26u * 4);
    // The size check alone would also pass on blocks left at their initial zeros.
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](std::int32_t v) { return v != 0; }));
}

// The exports that change the connected-detector map: a new serial number re-keys the
// detector, a device change forgets it.
TEST_F(DetectorMode, SerialNumberRekeysAndDeviceChangedForgets) {
    startSimulator({DetectorConfig{4, kSerial, Link::Usb}});
    const std::uint32_t id = connectFirst(4, 4);
    ASSERT_EQ(id, 30'000'000 + kSerial);
    const std::uint32_t renamed = 30'000'000 + 4321;
    // The new number is passed as a full id with its offset, 30,004,321, and not as the bare
    // serial 4321.
    ASSERT_EQ(nr.NRSetSerialNumber(id, renamed), 1);
    // The old id must now read as unknown, state 0; 1 is connected, and the tests below expect 2
    // for a lost detector.
    EXPECT_EQ(nr.NRGetDetectorStatus(id).ConnectionState, 0u);
    EXPECT_EQ(nr.NRGetDetectorStatus(renamed).ConnectionState, 1u);

    EXPECT_EQ(nr.NRDeviceChanged(renamed), 1);
    EXPECT_EQ(nr.NRGetDetectorStatus(renamed).ConnectionState, 0u);
    // Forgetting an id that is already gone still reports success.
    EXPECT_EQ(nr.NRDeviceChanged(renamed), 1);
}

// A download pauses the updates and yields to the client's message queue, where a scan or a
// reset may arrive: neither may wait for the paused update thread.
TEST_F(DetectorMode, ScanAndResetWhileUpdatesArePausedDoNotDeadlock) {
    startSimulator({DetectorConfig{4, kSerial, Link::Usb}});
    ASSERT_NE(connectFirst(4, 4), 0u);
    nr.NRPauseUpdateThread();
    // launch::async forces a separate thread, so this one can time the call while it runs. A
    // deferred call would not start until it was waited for.
    auto rescan = std::async(std::launch::async, [&] { return scan(); });
    EXPECT_TRUE(platform::testing::waitFor(rescan, std::chrono::milliseconds(kPatienceMs),
                                           "a scan while the updates are paused"));
    // Connects again so that the reset, too, runs with a detector connected.
    ASSERT_NE(connectFirst(4, 4), 0u);
    auto reset = std::async(std::launch::async, [&] { nr.NRStopScanningAndReset(); });
    platform::testing::waitFor(reset, std::chrono::milliseconds(kPatienceMs),
                               "NRStopScanningAndReset while the updates are paused");
    nr.NRResumeUpdateThread();
    EXPECT_EQ(nr.NRGetNumberOfDetectors(4), 0);
}

TEST_F(DetectorMode, DetectorThatStopsAnsweringIsLost) {
    startSimulator({DetectorConfig{4, kSerial, Link::Usb}});
    const std::uint32_t id = connectFirst(4, 4);
    ASSERT_NE(id, 0u);
    // The update thread's first battery request may still be answered after the detector
    // falls silent, and that reply completes every battery request then written: let its
    // cycle end first.
    nr.NRPauseUpdateThread();
    sim("fault silence count=1000");
    // This request gets no answer, so the battery state comes back as 0. The lost state is checked
    // straight afterwards, without polling, because it must be set by the time the call returns.
    const NRBatteryStatus battery = nr.NRGetBatteryStatus(id, 1);
    EXPECT_EQ(battery.BatteryState, 0u);
    EXPECT_EQ(nr.NRGetDetectorStatus(id).ConnectionState, 2u);
}

// Collects the broadcasts of the user's message bus.
class BusRecorder {
  public:
    // The callback and count() share ids_ under lock_, so a test can poll the count while messages
    // arrive. The callback captures this, so a recorder must stay where it was built.
    BusRecorder()
        : listener_([this](const platform::BusMessage& m) {
              std::lock_guard guard(lock_);
              ids_.push_back(m.id);
          }) {}
    std::size_t count(std::uint32_t id) {
        std::lock_guard guard(lock_);
        return std::count(ids_.begin(), ids_.end(), id);
    }

  private:
    std::mutex lock_;
    std::vector<std::uint32_t> ids_;
    // Declared last so that the lock and the list exist before the first callback and are
    // destroyed after the listener.
    platform::MessageBus::Listener listener_;
};

TEST_F(DetectorMode, UnplugMarksLostAndBroadcastsRemovalReplugIsFoundAgain) {
    startSimulator({DetectorConfig{4, kSerial, Link::Usb}});
    const std::uint32_t arrival = platform::MessageBus::registerMessage("Nimbrel Device Arrival");
    const std::uint32_t removal = platform::MessageBus::registerMessage("Nimbrel Device Removal");
    // Recording starts before the connection, so the counts of exactly one cover the whole test
    // and not just the time after the unplug.
    BusRecorder bus;
    const std::uint32_t id = connectFirst(4, 4);
    ASSERT_NE(id, 0u);

    sim("unplug 1");
    // Polled, because the loss is noticed in the background and no call here reports it.
    EXPECT_TRUE(eventually([&] { return nr.NRGetDetectorStatus(id).ConnectionState == 2; }));
    EXPECT_TRUE(eventually([&] { return bus.count(removal) == 1; }));

    sim("plug 1");
    EXPECT_TRUE(eventually([&] { return bus.count(arrival) == 1; }));
    // The replugged detector is looked up with a new scan, and a count of 1 shows that it is not
    // listed twice.
    ASSERT_TRUE(scan());
    EXPECT_EQ(nr.NRGetNumberOfDetectors(4), 1);
}

}  // namespace
}  // namespace nrdll_test
