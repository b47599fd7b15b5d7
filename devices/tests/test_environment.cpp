/*
 * Implements the shared helpers: the deadline timer, the simulator's start and message log, the
 * USB device wrapper, and the building and printing of packets. Simulator messages go through a
 * callback into a list guarded by a mutex, and waitForMessage sleeps on its condition variable.
 * UsbDevice gathers the bytes it reads in a buffer kept between calls and cuts packets from it, so
 * a packet may arrive in pieces.
 */
#include <poll.h>
#include <stdlib.h>

#include <cstdio>
#include <sstream>

#include "devices/wide_path.h"
#include "sim_fixture.h"

namespace devices_test {

// Expires once, as the interval stays zero. ms must be above zero, because a zero time disarms the
// timer and the descriptor would never become readable.
Deadline::Deadline(std::uint32_t ms) : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {
    itimerspec when{};
    when.it_value.tv_sec = ms / 1000;
    // The nanoseconds must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    ::timerfd_settime(fd_.get(), 0, &when, nullptr);
}

void SimFixture::startSimulator(std::vector<halvex_sim::DetectorConfig> detectors,
                                std::uint32_t periodMs, std::uint32_t holdMs) {
    halvex_sim::SimulatorOptions options;
    options.detectors = std::move(detectors);
    options.exposurePeriodMs = periodMs;
    options.holdMs = holdMs;
    options.log = [this](const std::string& message) {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
        changed_.notify_all();
    };
    simulator_ = std::make_unique<halvex_sim::Simulator>(std::move(options));
    std::string error;
    // A failed ASSERT leaves this function but not the calling test. simulator_ is already set by
    // then, so the test does not meet a null pointer.
    ASSERT_TRUE(simulator_->start(error)) << error;
}

std::vector<std::string> SimFixture::messages() {
    std::lock_guard lock(mutex_);
    return messages_;
}

// Searches everything logged so far and removes nothing, so an earlier message counts and can
// satisfy several waits.
bool SimFixture::waitForMessage(const std::string& part) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [&] {
        for (const auto& message : messages_) {
            if (message.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    });
}

UsbDevice::UsbDevice(const std::filesystem::path& path)
    : handle_(NRUSBOpenDevice(devices::widenUtf8(path.string()).value_or(L"").c_str())) {}

UsbDevice::~UsbDevice() {
    NRUSBCloseDevice(handle_);
}

void UsbDevice::write(const Bytes& bytes) {
    // The -1 passes no event descriptor, so this write has no deadline.
    EXPECT_EQ(NRUSBWriteData(handle_, bytes.data(), static_cast<std::uint16_t>(bytes.size()), -1),
              bytes.size());
}

Bytes UsbDevice::nextPacket(std::uint32_t ms) {
    // One deadline covers the whole call, however many reads a packet takes.
    Deadline deadline(ms);
    while (true) {
        // Skip to a start byte, then take length + 3 bytes.
        while (!pending_.empty() && pending_[0] != 0x55) {
            pending_.erase(pending_.begin());
        }
        // The length byte leaves out the start byte, itself and the check byte: 55 02 12 02 12 has
        // length 2 and takes 5 bytes. The check byte is not verified here.
        if (pending_.size() >= 2 && pending_.size() >= std::size_t{pending_[1]} + 3) {
            Bytes packet(pending_.begin(), pending_.begin() + pending_[1] + 3);
            pending_.erase(pending_.begin(), pending_.begin() + pending_[1] + 3);
            return packet;
        }
        std::uint8_t buffer[256];
        auto n = NRUSBReadData(handle_, buffer, 255, deadline.fd());
        if (n == 0) {
            // Bytes of an unfinished packet stay in pending_ for the next call.
            return {};
        }
        pending_.insert(pending_.end(), buffer, buffer + n);
    }
}

void UsbDevice::acknowledge(std::uint8_t command) {
    write(request(0x1B, {command}));
}

// The length counts the command and payload, and the check is the XOR of everything after the
// start byte: command 0x12 alone gives 55 01 12 13. The payload may have at most 254 bytes.
Bytes request(std::uint8_t command, const Bytes& payload) {
    Bytes packet;
    packet.reserve(payload.size() + 4);
    packet.push_back(0x55);
    packet.push_back(static_cast<std::uint8_t>(payload.size() + 1));
    packet.push_back(command);
    packet.insert(packet.end(), payload.begin(), payload.end());
    std::uint8_t check = 0;
    for (std::size_t i = 1; i < packet.size(); ++i) {
        check ^= packet[i];
    }
    packet.push_back(check);
    return packet;
}

std::string hex(const Bytes& bytes) {
    std::string out;
    char text[4];
    for (auto byte : bytes) {
        std::snprintf(text, sizeof(text), "%02X ", byte);
        out += text;
    }
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

std::string packetText(const Bytes& packet) {
    std::uint8_t check = 0;
    // Written as i + 1 < size so that an empty packet does not wrap the unsigned bound.
    for (std::size_t i = 1; i + 1 < packet.size(); ++i) {
        check ^= packet[i];
    }
    // The size is tested first, which keeps the indexing and back() off packets too short for
    // them.
    if (packet.size() < 4 || packet[0] != 0x55 || packet[1] + 3u != packet.size() ||
        packet.back() != check) {
        return "not a packet: " + hex(packet);
    }
    const Bytes payload(packet.begin() + 3, packet.end() - 1);
    std::string text = hex({packet[2]});
    if (payload.size() > 48) {
        std::uint32_t sum = 2166136261u;  // FNV-1a
        for (auto byte : payload) {
            sum = (sum ^ byte) * 16777619u;
        }
        char digest[48];
        std::snprintf(digest, sizeof digest, " <%zu bytes %08X>", payload.size(), sum);
        return text + digest;
    }
    return payload.empty() ? text : text + " " + hex(payload);
}

}  // namespace devices_test
