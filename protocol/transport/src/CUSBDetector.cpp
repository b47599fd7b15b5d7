#include "protocol/transport/CUSBDetector.h"

#include <cerrno>
#include <string>

#include "NRUSBInterface.h"
#include "platform/sync.h"
#include "protocol/engine/ThreadBody.h"

namespace protocol {

namespace {

constexpr std::uint16_t kReadSize = 255;

}  // namespace

CUSBDetector::CUSBDetector(std::wstring_view devicePath, std::uint8_t UniqueSerialFlag)
    : devicePath_(devicePath), deviceHandle_(NRUSB_INVALID_HANDLE) {
    start(UniqueSerialFlag);
}

CUSBDetector::CUSBDetector(const DetectorInfo& info, std::wstring_view devicePath,
                           std::uint8_t UniqueSerialFlag)
    : CProtocolHandler(info), devicePath_(devicePath), deviceHandle_(NRUSB_INVALID_HANDLE) {
    start(UniqueSerialFlag);
}

void CUSBDetector::start(std::uint8_t UniqueSerialFlag) {
    Initialize(UniqueSerialFlag);
    CUSBDetector::OpenTransport();
    try {
        CUSBDetector::StartThreads();
    } catch (...) {
        // No destructor runs for an object whose constructor failed: what was started and
        // opened ends here (a thread that could not start is no reason to keep the device).
        CUSBDetector::StopThreads();
        CUSBDetector::CloseTransport();
        throw;
    }
}

CUSBDetector::~CUSBDetector() {
    CUSBDetector::StopThreads();
    CUSBDetector::CloseTransport();
    CUSBDetector::ReleaseResources();
}

void* CUSBDetector::handle() const {
    return deviceHandle_.load();
}

void CUSBDetector::OpenTransport() {
    setConnectionKind(kUsbConnection);
    CProtocolHandler::OpenTransport();
    void* opened = NRUSBOpenDevice(devicePath_.c_str());
    deviceHandle_ = opened;
    if (opened == NRUSB_INVALID_HANDLE) {
        platform::noteResourceError(std::string(kLibraryName) + " cannot open a USB device", errno);
        markConnectionLost();
    }
}

void CUSBDetector::StartThreads() {
    // The event exists before the worker can write.
    if (!ioEvent_)
        ioEvent_ = std::make_unique<platform::Event>(platform::ResetMode::Auto);
    CProtocolHandler::StartThreads();
    if (readThread_.joinable())
        return;
    readRun_ = 1;
    readThread_ = std::thread([this] { runThreadBody([this] { UsbReadLoop(); }); });
}

void CUSBDetector::StopThreads() {
    // The worker writes what is still queued (a disconnect sent just before the object goes)
    // before the device side stops taking writes.
    CProtocolHandler::StopThreads();
    readRun_ = 0;
    if (ioEvent_)
        ioEvent_->set();
    if (readThread_.joinable())
        readThread_.join();
}

void CUSBDetector::ReleaseResources() {
    CProtocolHandler::ReleaseResources();
    ioEvent_.reset();
}

std::unique_ptr<ProtocolRequest> CUSBDetector::MakeRequest(std::span<const std::uint8_t> packet) {
    auto request = std::make_unique<ProtocolRequest>();
    request->Packet.assign(packet.begin(), packet.end());
    request->Length = static_cast<std::uint16_t>(packet.size());
    return request;
}

std::uint16_t CUSBDetector::WriteBytes(const std::uint8_t* bytes, std::uint16_t length) {
    std::unique_lock lock(handleLock_);
    void* device = handle();
    if (device == NRUSB_INVALID_HANDLE) {
        markConnectionLost();
        return 0;
    }
    if (!readRun_ || !ioEvent_)
        return 0;
    ++busyCalls_;
    const int eventFd = ioEvent_->pollFd();
    lock.unlock();
    const std::uint16_t written = NRUSBWriteData(device, bytes, length, eventFd);
    lock.lock();
    if (--busyCalls_ == 0)
        callsDone_.notify_all();
    return written;
}

void CUSBDetector::CancelTransmission(std::uint8_t /*radioHandle*/) {}

void CUSBDetector::UsbReadLoop() {
    std::array<std::uint8_t, 256> buffer{};
    while (readRun_) {
        std::unique_lock lock(handleLock_);
        void* device = handle();
        if (device == NRUSB_INVALID_HANDLE) {
            lock.unlock();
            // Nothing to read until the detector is stopped.
            ioEvent_->wait();
            continue;
        }
        ++busyCalls_;
        const int eventFd = ioEvent_->pollFd();
        lock.unlock();
        const std::uint16_t n = NRUSBReadData(device, buffer.data(), kReadSize, eventFd);
        lock.lock();
        if (--busyCalls_ == 0)
            callsDone_.notify_all();
        lock.unlock();
        if (n > 0 && readRun_)
            OnBytesReceived({buffer.data(), n});
    }
}

void CUSBDetector::CloseTransport() {
    CProtocolHandler::CloseTransport();
    readRun_ = 0;
    if (ioEvent_)
        ioEvent_->set();
    std::unique_lock lock(handleLock_);
    void* device = deviceHandle_.exchange(NRUSB_INVALID_HANDLE);
    if (device == NRUSB_INVALID_HANDLE)
        return;
    // The set event makes every call inside the library return; then the handle can go.
    callsDone_.wait(lock, [this] { return busyCalls_ == 0; });
    NRUSBCloseDevice(device);
}

void CUSBDetector::GiveUp() {
    SetConnectionStatus(kConnectionLost, 0);
}

std::uint16_t CUSBDetector::UpgradeFirmware(std::uint32_t section, std::uint32_t imageSize,
                                            std::uint8_t argument) {
    return TransferFirmware(section, imageSize, argument, 1);
}

}  // namespace protocol
