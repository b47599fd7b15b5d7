/*
 * Tests the USB interface library against simulated detectors: listing, notifications, opening,
 * reading, writing and the errors told when these fail. Tests start the simulator on the fixture's
 * private runtime folder and reach a device by the path the simulator reports, through UsbDevice
 * or the library's own calls. Notifications arrive in NotificationLog, whose lock guards the
 * entries shared between the callback and the waiting test. Reads that could block are ended by a
 * timer or an event descriptor.
 */
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <platform/testing/Sanitizers.h>

#include "devices/wide_path.h"
#include "sim_fixture.h"

namespace devices_test {
namespace {

// Lists the device paths as UTF-8, with "?" for one that cannot be converted. A failed listing
// returns -1 and also gives an empty list here, so the test of failures calls the library
// directly.
std::vector<std::string> enumerate() {
    wchar_t slots[NRUSB_MAX_DEVICES][NRUSB_PATH_CHARS];
    int count = NRUSBEnumerateDevice(slots);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(devices::narrowToUtf8(slots[i]).value_or("?"));
    }
    return paths;
}

// Collects arrival and removal notifications.
class NotificationLog {
  public:
    NotificationLog()
        : handle_(NRUSBRegisterDeviceNotification(&NotificationLog::callback, this)) {}
    // Unregisters in the destructor's body, while the mutex and entries the callback uses still
    // exist.
    ~NotificationLog() { NRUSBUnregisterDeviceNotification(handle_); }
    bool registered() const { return handle_ != nullptr; }
    // Matches a whole entry and keeps it, so a second wait for the same text succeeds at once on
    // the old one.
    bool waitFor(const std::string& entry) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [&] {
            return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
        });
    }

  private:
    // Static to fit the library's plain function pointer; the object comes back through the
    // context given at registration.
    static void callback(int arrived, const wchar_t* path, void* context) {
        auto* self = static_cast<NotificationLog*>(context);
        std::lock_guard lock(self->mutex_);
        self->entries_.push_back((arrived ? "arrived " : "removed ") +
                                 devices::narrowToUtf8(path).value_or("?"));
        self->changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
    // Declared last so that it is initialised last: the callback may run as soon as registration
    // happens, and it needs the members above.
    NRUSBNotification* handle_;
};

class UsbInterface : public SimFixture {};

// The watch begins before the simulator makes the device folder NRUSB_DIR names: the watch does
// not make it (a misspelt name stays one), and sees it come with its devices.
TEST_F(UsbInterface, PlugAndUnplugShowInEnumerationAndNotifications) {
    NotificationLog log;
    ASSERT_TRUE(log.registered());
    EXPECT_FALSE(std::filesystem::exists(std::getenv("NRUSB_DIR"))) << "made by the watch";
    startSimulator({halvex_sim::DetectorConfig{}});
    auto path = simulator_->usbDevicePath(1).string();
    // Waits before listing, since the notification comes in its own time.
    EXPECT_TRUE(log.waitFor("arrived " + path));
    EXPECT_EQ(enumerate(), std::vector<std::string>{path});

    EXPECT_EQ(run("unplug 1"), "ok");
    EXPECT_TRUE(log.waitFor("removed " + path));
    EXPECT_TRUE(enumerate().empty());

    EXPECT_EQ(run("plug 1"), "ok");
    // No wait for an arrival here: the log still holds the first one, so it would prove nothing.
    // The device must be listed by the time the command returns.
    EXPECT_EQ(enumerate(), std::vector<std::string>{path}) << "the same path again";
}

TEST_F(UsbInterface, EnumeratesInNameOrderAndAtMostEightDevices) {
    std::vector<halvex_sim::DetectorConfig> detectors;
    // Ten detectors, two more than a listing may hold, with serials falling from 10 to 1. The
    // unsigned counter stops before zero.
    for (std::uint32_t serial = 10; serial > 0; --serial) {
        detectors.push_back({1, serial, halvex_sim::Link::Usb});
    }
    startSimulator(detectors);
    auto paths = enumerate();
    ASSERT_EQ(paths.size(), 8u);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(NRUSBEnumerateDevice(nullptr), 0);
}

TEST_F(UsbInterface, OpenReadWriteCloseAndOpenAgain) {
    startSimulator({halvex_sim::DetectorConfig{}});
    // The device is closed at the end of each round, so the second round opens the same path anew.
    for (int round = 0; round < 2; ++round) {
        UsbDevice device(simulator_->usbDevicePath(1));
        ASSERT_TRUE(device.open()) << "round " << round;
        device.write(request(0x12));
        // Length 2 covers the command 12 and the payload 02; the check is 02 ^ 12 ^ 02 = 12.
        EXPECT_EQ(device.nextPacket(), (Bytes{0x55, 0x02, 0x12, 0x02, 0x12}));
    }
}

TEST_F(UsbInterface, BadPathsAndHandlesGiveClearResults) {
    startSimulator({halvex_sim::DetectorConfig{}});
    EXPECT_EQ(NRUSBOpenDevice(L"/nonexistent/device"), NRUSB_INVALID_HANDLE);
    EXPECT_EQ(NRUSBOpenDevice(nullptr), NRUSB_INVALID_HANDLE);
    // A path that exists but is an ordinary file, so opening must fail for another reason than
    // absence.
    auto notSocket = runtime_.folder() / "plain-file";
    std::fclose(std::fopen(notSocket.c_str(), "w"));
    EXPECT_EQ(NRUSBOpenDevice(devices::widenUtf8(notSocket.string())->c_str()),
              NRUSB_INVALID_HANDLE);
    std::uint8_t buffer[8];
    EXPECT_EQ(NRUSBReadData(NRUSB_INVALID_HANDLE, buffer, 8, -1), 0);
    // A handle value that no open returned must be refused with a zero count.
    EXPECT_EQ(NRUSBWriteData(reinterpret_cast<NRUSB_HANDLE>(12345), buffer, 8, -1), 0);
    NRUSBCloseDevice(NRUSB_INVALID_HANDLE);  // ignored
}

// Why no device could be listed or opened is told by errno: a folder that is not there holds
// none, and descriptors that ran out are no absent device.
TEST_F(UsbInterface, AFailureToListOrOpenSaysWhy) {
    if (platform::testing::underSanitizer()) {
        GTEST_SKIP() << "the sanitizers' run-time needs the descriptors taken away";
    }
    startSimulator({halvex_sim::DetectorConfig{}});
    // Converted before the limit is lowered, so that the calls under test are what runs short.
    const auto path = devices::widenUtf8(simulator_->usbDevicePath(1).string()).value();
    // dup returns the lowest free number, so all below it are in use. With that number as the
    // limit no new descriptor fits: if it is 9, then 0 to 8 keep working and the next open fails
    // with EMFILE.
    const int next = ::dup(0);  // the lowest free descriptor
    ::close(next);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Lowers the soft limit and keeps the hard one, so the saved value can be restored without
    // privileges.
    const rlimit none{static_cast<rlim_t>(next), saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    wchar_t slots[NRUSB_MAX_DEVICES][NRUSB_PATH_CHARS];
    const int listed = NRUSBEnumerateDevice(slots);
    // Copied at once, because the next library call may overwrite errno.
    const int listError = errno;
    const NRUSB_HANDLE opened = NRUSBOpenDevice(path.c_str());
    const int openError = errno;
    // Restored before the results are checked, so that a failing check can be reported with
    // descriptors available again.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(listed, -1);
    EXPECT_EQ(listError, EMFILE);
    EXPECT_EQ(opened, NRUSB_INVALID_HANDLE);
    EXPECT_EQ(openError, EMFILE);

    ::setenv("NRUSB_DIR", (runtime_.folder() / "absent").c_str(), 1);
    // An absent folder is an empty listing, 0, unlike the -1 above for a listing that failed.
    EXPECT_EQ(NRUSBEnumerateDevice(slots), 0);
    EXPECT_EQ(NRUSBOpenDevice(L"/nonexistent/device"), NRUSB_INVALID_HANDLE);
    EXPECT_EQ(errno, ENOENT);
}

// A device folder others may write to, a file in its place, or one in a folder that does not
// exist: refused, saying which, and nothing made.
TEST_F(UsbInterface, RefusesADeviceFolderThatOthersMayWriteTo) {
    // Each case names a folder below the runtime folder, how to prepare it, and the text expected
    // after its path in the simulator's error.
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> plant;
        const char* told;
    } cases[] = {
        {"shared",
         [](const std::filesystem::path& at) {
             std::filesystem::create_directory(at);
             // Set explicitly, because the mode create_directory gives is narrowed by the
             // process's umask.
             std::filesystem::permissions(at, std::filesystem::perms::all);
         },
         ": others may write to it (it must be the user's own and writable by nobody else); "
         "set NRUSB_DIR to a folder of your own"},
        {"file", [](const std::filesystem::path& at) { std::ofstream(at) << "x\n"; },
         " is a file, not a folder: remove it, or set NRUSB_DIR to a folder of your own"},
        // Only the folder NRUSB_DIR names is made, never the folders it goes in.
        {"misspelt/deeper", [](const std::filesystem::path&) {},
         ": the folder RUNTIME/misspelt (NRUSB_DIR) does not exist: set NRUSB_DIR to a folder of "
         "your own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = runtime_.folder() / c.name;
        c.plant(folder);
        std::string told = c.told;
        // The runtime folder's path is known only at run time, so the 7 characters of the
        // placeholder are replaced here. The other cases lack it and stay as they are.
        if (const auto at = told.find("RUNTIME"); at != std::string::npos) {
            told.replace(at, 7, runtime_.folder().string());
        }
        ::setenv("NRUSB_DIR", folder.c_str(), 1);
        // Both the watch and the simulator must refuse the folder; the watch shows it by returning
        // null.
        EXPECT_EQ(NRUSBRegisterDeviceNotification([](int, const wchar_t*, void*) {}, nullptr),
                  nullptr);
        // A local simulator, since the fixture's startSimulator would report the expected failure
        // to start as a test failure.
        halvex_sim::Simulator simulator({});
        std::string error;
        EXPECT_FALSE(simulator.start(error));
        EXPECT_NE(error.find("USB device folder " + folder.string() + told), std::string::npos)
            << error;
        EXPECT_FALSE(std::filesystem::exists(runtime_.folder() / "misspelt")) << "made";
    }
}

TEST_F(UsbInterface, BlockedReadReturnsZeroWhenTheEventIsSet) {
    startSimulator({halvex_sim::DetectorConfig{}});
    UsbDevice device(simulator_->usbDevicePath(1));
    ASSERT_TRUE(device.open());
    devices::Fd event(::eventfd(0, EFD_CLOEXEC));
    std::promise<std::uint16_t> result;
    // The read blocks, so it runs on its own thread and hands its count over through the promise,
    // which lets the test bound its waits.
    std::thread reader([&] {
        std::uint8_t buffer[256];
        result.set_value(NRUSBReadData(device.handle(), buffer, 255, event.get()));
    });
    auto future = result.get_future();
    // Kept short because a correct read always uses up this whole wait.
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout)
        << "the read waits while nothing arrives";
    devices::signalWakeFd(event.get());
    ASSERT_EQ(future.wait_for(std::chrono::milliseconds(kPatienceMs)), std::future_status::ready);
    EXPECT_EQ(future.get(), 0);
    reader.join();
}

TEST_F(UsbInterface, UnpluggedDeviceReadsNothingAndWritesNothing) {
    startSimulator({halvex_sim::DetectorConfig{}});
    UsbDevice device(simulator_->usbDevicePath(1));
    ASSERT_TRUE(device.open());
    EXPECT_EQ(run("unplug 1"), "ok");
    // Cut to 200 ms because no packet is expected and the full time passes.
    EXPECT_TRUE(device.nextPacket(200).empty());
    auto packet = request(0x0C);
    // The packet is 55 01 0C 0D, 4 bytes; zero means none of it was written.
    EXPECT_EQ(NRUSBWriteData(device.handle(), packet.data(), 4, -1), 0);
    // A read on the gone device waits for the event instead of spinning.
    Deadline deadline(100);
    std::uint8_t buffer[16];
    EXPECT_EQ(NRUSBReadData(device.handle(), buffer, 16, deadline.fd()), 0);
}

}  // namespace
}  // namespace devices_test
