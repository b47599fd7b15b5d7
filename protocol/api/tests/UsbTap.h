// A tap on one simulated USB device: it moves the simulator's device socket aside, listens in
// its place and passes every connection through, recording the bytes of both directions. It
// knows nothing of the protocol: the tests read the packets themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace nrdll_test {

class UsbTap {
  public:
    using Bytes = std::vector<std::uint8_t>;
    struct Connection {
        Bytes toDevice;    // what the library wrote
        Bytes fromDevice;  // what the device answered
        bool closed = false;
    };

    // Taps the device socket at path (a name in the USB device folder). Throws
    // std::runtime_error when it cannot.
    explicit UsbTap(std::filesystem::path device);
    ~UsbTap();
    UsbTap(const UsbTap&) = delete;
    UsbTap& operator=(const UsbTap&) = delete;

    // The connections so far, in the order they were opened.
    std::vector<Connection> connections();

  private:
    struct Pair {
        int library = -1;
        int device = -1;
        std::size_t index = 0;
    };
    void run();
    void closePair(Pair& pair);

    std::filesystem::path device_;
    std::filesystem::path aside_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::mutex lock_;
    std::vector<Connection> connections_;
    std::vector<Pair> pairs_;
    std::thread thread_;
};

}  // namespace nrdll_test
