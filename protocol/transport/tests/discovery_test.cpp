// Detector discovery over USB and radio against the simulator, and the scan records.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <platform/environment_problem.h>
#include <platform/registry.h>
#include <platform/testing/Programs.h>
#include <platform/testing/Sanitizers.h>

#include "TransportFixture.h"
#include "protocol/transport/CUSBEnumerate.h"
#include "protocol/transport/CZigBeeEnumerate.h"
#include "protocol/transport/CZigBeeHandler.h"

namespace transport_test {
namespace {

using halvex_sim::Link;
using protocol::ScanResult;

// A radio scan needs its link start plus 10 s of fixed waits, then two requests per node.
constexpr std::uint32_t kRadioScanMs = 40000;

class DiscoveryTest : public TransportTest {
  protected:
    RecordingSink sink_;
};

TEST_F(DiscoveryTest, UsbScanReportsEveryDetectorAndNothingElse) {
    startSimulator({{.kind = 4, .serial = 100001, .link = Link::Usb},
                    {.kind = 1, .serial = 100002, .link = Link::Usb, .deviceType = 1},
                    {.kind = 3, .serial = 100003, .link = Link::Usb}});
    protocol::CUSBEnumerate scan(1, sink_);
    ASSERT_TRUE(sink_.waitUsbDone(20000));
    const auto results = sink_.results();
    ASSERT_EQ(results.size(), 2u);
    std::vector<std::uint32_t> serials;
    for (const ScanResult& r : results) {
        serials.push_back(r.Info.RawSerial);
        EXPECT_EQ(r.ConnectionKind, protocol::kUsbConnection);
        EXPECT_EQ(r.Info.ConnectionKind, protocol::kUsbConnection);
        EXPECT_TRUE(r.DevicePath.has_value());
    }
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::uint32_t>{100001, 100003}));
    EXPECT_EQ(protocol::CUSBEnumerate::UsbUniqueSerialFlag(), 1);

    // The device goes after its probe: its result is withdrawn; it comes back as new.
    ASSERT_NE(simulator_->execute("unplug 1").find("ok"), std::string::npos);
    scan.Recheck();
    ASSERT_EQ(sink_.results().size(), 1u);
    EXPECT_EQ(sink_.results()[0].Info.RawSerial, 100003u);
}

// A USB scan that runs out of descriptors part of the way (listing the devices, opening one,
// making the probe's events or threads) ends, finds nothing it could not probe, and leaves the
// shortage noted for the program: it neither ends the process nor scans for ever. Each limit in
// a child process of its own, the simulator in this one.
TEST_F(DiscoveryTest, AUsbScanShortOfDescriptorsEndsAndTellsWhy) {
    if (platform::testing::underSanitizer()) {
        GTEST_SKIP() << "the sanitizers' run-time needs the descriptors taken away";
    }
    startSimulator({{.kind = 4, .serial = 100001, .link = Link::Usb}});
    for (int spare = 0; spare <= 6; ++spare) {
        SCOPED_TRACE(std::to_string(spare) + " descriptors to spare");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::takeEnvironmentProblems();
            const int next = ::dup(0);  // the lowest free descriptor
            ::close(next);
            const rlimit limit{static_cast<rlim_t>(next + spare),
                               static_cast<rlim_t>(next + spare)};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                ::_exit(2);
            }
            RecordingSink sink;
            bool done = false;
            {
                protocol::CUSBEnumerate scan(1, sink);
                done = sink.waitUsbDone(20000);
            }
            if (!done) {
                ::_exit(3);
            }
            bool short_ = false;
            for (const auto& problem : platform::takeEnvironmentProblems()) {
                short_ = short_ || (problem.what == platform::Refused::openFiles &&
                                    problem.text.find("too many open files") != std::string::npos);
            }
            // Found with descriptors enough, or the shortage told.
            ::_exit(short_ || sink.results().size() == 1 ? 0 : 4);
        }
        const std::optional<int> status = platform::testing::endOf(child, 120);
        ASSERT_TRUE(status) << "the scanning child did not end within 120 s";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
}

struct RadioCase {
    const char* name;
    Link link;
};

class RadioDiscoveryTest : public DiscoveryTest, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(RadioDiscoveryTest, RadioScanFindsTheNodesThatAreDetectors) {
    startSimulator({{.kind = 3, .serial = 300001, .link = GetParam().link},
                    {.kind = 1, .serial = 300002, .link = GetParam().link, .deviceType = 1}});
    protocol::CZigBeeEnumerate scan(0, sink_);
    ASSERT_TRUE(sink_.waitRadioDone(kRadioScanMs));
    const auto results = sink_.results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Info.RawSerial, 300001u);
    EXPECT_EQ(results[0].ConnectionKind, protocol::kRadioConnection);
    EXPECT_EQ(results[0].Info.ConnectionKind, protocol::kRadioConnection);
    EXPECT_EQ(results[0].RadioAddress, simulator_->radioAddress(1));
    EXPECT_FALSE(results[0].DevicePath.has_value());

    // A radio detector was seen: the link stays up with its nodes for the connect.
    auto handler = protocol::CZigBeeHandler::ExistingZigBeeHandler();
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->Nodes().size(), 2u);
    protocol::CZigBeeDetector detector(results[0].Info, results[0].RadioAddress, 0);
    std::uint32_t firmware = 0;
    EXPECT_EQ(detector.GetFirmwareVersion(firmware, 1), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, RadioDiscoveryTest,
                         ::testing::Values(RadioCase{"XBee", Link::XBee},
                                           RadioCase{"Stick", Link::Stick}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscoveryTest, StoppingTheRadioScanEndsItsWaitAtOnce) {
    ScriptedModule module;
    auto handler = protocol::CZigBeeHandler::GetZigBeeHandler();
    auto scan = std::make_unique<protocol::CZigBeeEnumerate>(0, sink_);
    ASSERT_TRUE(waitUntil([&] { return handler->AssociationPermitted() == 1; }, 20000));
    const auto start = std::chrono::steady_clock::now();
    scan.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(sink_.waitRadioDone(0));
}

TEST_F(DiscoveryTest, NoRadioLinkEndsTheRadioScan) {
    protocol::CZigBeeEnumerate scan(0, sink_);
    ASSERT_TRUE(sink_.waitRadioDone(20000));
    EXPECT_TRUE(sink_.results().empty());
}

// The radio link's ports come from the registry's list of serial ports: a hive without the list
// lists none and tells nothing; one that cannot be read lists none and is told for the program,
// since the scan would otherwise find no detector without a word of why.
TEST_F(DiscoveryTest, AHiveThatCannotBeReadIsToldWhereItListsNoPort) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& hive)> make;
        const char* told;  // nullptr: nothing
    };
    const Case cases[] = {
        {"no hive", [](const std::filesystem::path&) {}, nullptr},
        {"a hive without the list",
         [](const std::filesystem::path&) {
             platform::Registry::setValue(platform::Hive::LocalMachine, "SOFTWARE\\Other", "a",
                                          std::uint32_t{1});
         },
         nullptr},
        {"a corrupt hive",
         [](const std::filesystem::path& hive) {
             std::filesystem::create_directories(hive.parent_path());
             std::ofstream(hive) << "no hive at all\n";
         },
         "is corrupt"},
    };
    std::filesystem::path hive;
    for (const auto& file : platform::Registry::files()) {
        if (file.filename().string().starts_with("HKEY_LOCAL_MACHINE") &&
            file.extension() == ".txt") {
            hive = file;
        }
    }
    ASSERT_FALSE(hive.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(hive);
        platform::takeEnvironmentProblems();
        c.make(hive);
        protocol::CZigBeeHandler handler;
        EXPECT_TRUE(handler.ListVcpPorts().empty());
        const auto problems = platform::takeEnvironmentProblems();
        if (c.told == nullptr) {
            EXPECT_TRUE(problems.empty()) << problems.front().text;
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].text.find(hive.string()), std::string::npos) << problems[0].text;
            EXPECT_NE(problems[0].text.find(c.told), std::string::npos) << problems[0].text;
        }
    }
}

TEST(ScanResultTest, CopiesOwnTheirCalibrationTableAndPath) {
    protocol::TargetFilterEntry entries[3] = {};
    for (int i = 0; i < 3; ++i) {
        entries[i].Value = static_cast<std::uint16_t>(i + 1);
        std::strcpy(entries[i].Name, "W/Rh");
    }
    protocol::DetectorInfo info{};
    info.RawSerial = 42;
    info.Calibration.Count = 3;
    info.Calibration.Entries = entries;

    auto source = std::make_unique<ScanResult>();
    source->SetDetectorInfo(info);
    source->SetUsbDevice(L"nrusb-1");
    ASSERT_NE(source->Info.Calibration.Entries, entries);

    ScanResult copy(*source);
    ASSERT_NE(copy.Info.Calibration.Entries, source->Info.Calibration.Entries);
    ScanResult& self = copy;
    copy = self;
    ASSERT_NE(copy.Info.Calibration.Entries, nullptr);
    source.reset();
    EXPECT_EQ(copy.Info.Calibration.Entries[2].Value, 3);
    EXPECT_EQ(copy.Info.ConnectionKind, protocol::kUsbConnection);
    EXPECT_EQ(copy.DevicePath, std::wstring(L"nrusb-1"));

    ScanResult radio;
    radio.SetRadioDevice(0x1122);
    const ScanResult radioCopy(radio);
    EXPECT_FALSE(radioCopy.DevicePath.has_value());
    EXPECT_EQ(radioCopy.Info.Calibration.Entries, nullptr);
    EXPECT_EQ(radioCopy.Info.ConnectionKind, protocol::kRadioConnection);
}

}  // namespace
}  // namespace transport_test
