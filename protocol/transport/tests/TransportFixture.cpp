/*
 * Gives the transport tests their peers and their observer. ScriptedModule plays a radio module on
 * a pseudo-terminal with a thread of its own, and the registry entry it writes is how the port
 * search finds it. RecordingSink collects scan results under a mutex and wakes the waiting test
 * when a scan ends. The frame and packet helpers build the bytes a test sends.
 */
#include "TransportFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "platform/registry.h"
#include "protocol/transport/CZigBeeHandler.h"

namespace transport_test {

// pred is tested before the time limit, so a condition that already holds succeeds even with ms 0.
bool waitUntil(const std::function<bool()>& pred, std::uint32_t ms) {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Nothing notifies this variable; the wait serves as a 2 ms pause between two tests of
        // pred.
        never.wait_for(lock, std::chrono::milliseconds(2));
    }
    return true;
}

TransportTest::~TransportTest() {
    // The coordinator goes first, so that the simulator is still there as its peer while it is
    // released.
    protocol::CZigBeeHandler::ReleaseZigBeeHandler();
    simulator_.reset();
}

void TransportTest::startSimulator(std::vector<halvex_sim::DetectorConfig> detectors) {
    halvex_sim::SimulatorOptions options;
    options.detectors = std::move(detectors);
    options.exposurePeriodMs = 0;
    options.log = [](const std::string&) {};
    simulator_ = std::make_unique<halvex_sim::Simulator>(std::move(options));
    std::string error;
    // A failed assertion leaves only this helper; the calling test goes on unless it checks for
    // the failure itself.
    ASSERT_TRUE(simulator_->start(error)) << error;
}

// Throws when the terminal or the wake pipe cannot be made. The thread starts last, when the
// members and the registry entry it depends on are ready.
ScriptedModule::ScriptedModule(std::optional<std::filesystem::path> link,
                               std::function<void()> onAnswered)
    : onAnswered_(std::move(onAnswered)), pty_(platform::PseudoTerminal::create()) {
    if (!pty_ || ::pipe(wakeFd_) != 0)
        throw std::runtime_error("cannot make a pseudo-terminal");
    std::string listed = pty_->devicePath();
    if (link) {
        std::filesystem::create_symlink(pty_->devicePath(), *link);
        listed = link->string();
    }
    platform::Registry::setValue(platform::Hive::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM",
                                 "\\Device\\VCP0", listed);
    thread_ = std::thread([this] { run(); });
}

// The flag is set before the byte is written to the pipe, so the thread sees it as soon as poll
// wakes. The descriptors are closed only after the join, when the thread no longer polls them.
ScriptedModule::~ScriptedModule() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    const char wake = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_[1], &wake, 1);
    thread_.join();
    ::close(wakeFd_[0]);
    ::close(wakeFd_[1]);
}

void ScriptedModule::run() {
    std::uint8_t buffer[512];
    for (;;) {
        // Waits without a time limit; the pipe is there so that the destructor can end the wait.
        pollfd fds[2] = {{pty_->controllerFd(), POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        std::function<void()> answered;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
        }
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const ssize_t n = ::read(pty_->controllerFd(), buffer, sizeof buffer);
        if (n <= 0)
            continue;
        {
            std::lock_guard lock(mutex_);
            written_.insert(written_.end(), buffer, buffer + n);
            const Bytes command{'+', '+', '+'};
            // The search resumes after the last match, not at the newly read bytes, so a "+++"
            // split over two reads is found and none is answered twice. The position is kept as an
            // index because the insert may move the vector's storage.
            const auto from = written_.begin() + static_cast<std::ptrdiff_t>(searchFrom_);
            const auto found = std::search(from, written_.end(), command.begin(), command.end());
            if (found == written_.end())
                continue;
            searchFrom_ = static_cast<std::size_t>(found - written_.begin()) + command.size();
            // Picked under the lock but run after the answer is written and the lock released, so
            // the callback may call written().
            if (!answeredOnce_)
                answered = onAnswered_;
            answeredOnce_ = true;
        }
        const char ok[] = "OK\r";
        [[maybe_unused]] auto w = ::write(pty_->controllerFd(), ok, 3);
        if (answered)
            answered();
    }
}

void ScriptedModule::send(const Bytes& bytes) {
    [[maybe_unused]] auto n = ::write(pty_->controllerFd(), bytes.data(), bytes.size());
}

Bytes ScriptedModule::written() {
    std::lock_guard lock(mutex_);
    return written_;
}

// For {0x8A, 0x02} the sum is 0x8C and the checksum 0x73, giving 7E 00 02 8A 02 73.
Bytes frame(const Bytes& frameData) {
    Bytes out{0x7E, static_cast<std::uint8_t>(frameData.size() >> 8),
              static_cast<std::uint8_t>(frameData.size())};
    std::uint8_t sum = 0;
    for (const std::uint8_t b : frameData)
        sum = static_cast<std::uint8_t>(sum + b);
    out.insert(out.end(), frameData.begin(), frameData.end());
    out.push_back(static_cast<std::uint8_t>(0xFF - sum));
    return out;
}

// The length counts the command and the payload; the check covers everything after 0x55.
// packet(0x12, {2}) gives 55 02 12 02 and the check 0x02 ^ 0x12 ^ 0x02 = 0x12.
Bytes packet(std::uint8_t command, const Bytes& payload) {
    Bytes out{0x55, static_cast<std::uint8_t>(payload.size() + 1), command};
    out.insert(out.end(), payload.begin(), payload.end());
    std::uint8_t check = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        check ^= out[i];
    out.push_back(check);
    return out;
}

std::uint32_t reportedType(protocol::CProtocolHandler& detector) {
    std::uint32_t type = 0;
    // The return value is ignored; type stays 0 if the call does not set it.
    detector.GetDeviceType(type, 0);
    return type;
}

std::uint16_t RecordingSink::AddFoundDetector(const protocol::ScanResult& result) {
    std::lock_guard lock(mutex_);
    results_.push_back(result);
    changed_.notify_all();
    return 1;
}

void RecordingSink::RemoveFoundByPath(const std::wstring& path) {
    std::lock_guard lock(mutex_);
    std::erase_if(results_, [&](const protocol::ScanResult& r) { return r.DevicePath == path; });
}

void RecordingSink::RemoveFoundByRadioAddress(std::uint32_t low, std::uint32_t high) {
    std::lock_guard lock(mutex_);
    // The address comes in two halves: high 1 and low 2 give 0x0000000100000002.
    const std::uint64_t address = (std::uint64_t{high} << 32) | low;
    std::erase_if(results_,
                  [&](const protocol::ScanResult& r) { return r.RadioAddress == address; });
}

void RecordingSink::MarkUsbScanDone() {
    std::lock_guard lock(mutex_);
    ++usbDone_;
    changed_.notify_all();
}

void RecordingSink::MarkRadioScanDone() {
    std::lock_guard lock(mutex_);
    ++radioDone_;
    changed_.notify_all();
}

bool RecordingSink::RadioDetectorSeen() {
    std::lock_guard lock(mutex_);
    return std::any_of(results_.begin(), results_.end(), [](const protocol::ScanResult& r) {
        return r.ConnectionKind == protocol::kRadioConnection;
    });
}

// Returns a copy, so the test can go through it while a scan is still adding results.
std::vector<protocol::ScanResult> RecordingSink::results() {
    std::lock_guard lock(mutex_);
    return results_;
}

// Returns at once when a scan has already ended. The count is never reset, so a second scan has to
// be followed through usbDoneCount.
bool RecordingSink::waitUsbDone(std::uint32_t ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return usbDone_ > 0; });
}

// False means that the time ran out before a radio scan ended.
bool RecordingSink::waitRadioDone(std::uint32_t ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return radioDone_ > 0; });
}

int RecordingSink::usbDoneCount() {
    std::lock_guard lock(mutex_);
    return usbDone_;
}

}  // namespace transport_test
