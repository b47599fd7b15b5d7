// Transfers: waveforms and chamber files into the detector section, the byte-array exchange,
// the target-filter upload and the firmware transfer.
#include <algorithm>
#include <system_error>

#include "protocol/engine/CProtocolHandler.h"
#include "protocol/engine/DetectorSection.h"
#include "protocol/engine/ThreadBody.h"

namespace protocol {

namespace {

// Waits are in milliseconds: 300000 is five minutes, 600000 ten.
constexpr std::uint32_t kWaveformWaitMs = 300000;
constexpr std::uint32_t kMasWaveformWaitMs = 600000;
constexpr std::uint32_t kChamberFileWaitMs = 50000;
constexpr std::uint32_t kByteArrayAnswerWaitMs = 10000;
constexpr std::uint32_t kBulkResponseWaitMs = 600000;
constexpr std::size_t kByteArrayBlockBytes = 80;
constexpr std::size_t kUploadBlockBytes = 80;
// Each block travels with its command and block number behind a one-byte length: 250 data bytes
// make a length of 252, close to the limit of 255.
constexpr std::size_t kFirmwareBlockBytes = 250;
constexpr std::size_t kFirmwareHeaderBytes = 16;
constexpr std::uint8_t kNakAnswer[] = {0x4E, 0x41, 0x4B, 0x00};

// Reinterprets without copying, so the result is valid only while the section view behind it stays
// mapped.
std::span<const std::uint8_t> asBytes(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Works in 64 bits so that done * 100 cannot overflow, and rounds down, so 100 appears only when
// done reaches total. total must not be zero; the callers' loops run only for a non-empty
// transfer.
std::uint8_t percentOf(std::uint64_t done, std::uint64_t total) {
    return static_cast<std::uint8_t>(done * 100 / total);
}

}  // namespace

// The argument refers to a member that other threads replace, so it is copied under the receive
// lock. The caller's copy keeps the event alive while it waits without the lock. Do not call this
// with receiveLock_ held, since the mutex is not recursive.
std::shared_ptr<platform::Event> CProtocolHandler::sharedEvent(
    const std::shared_ptr<platform::Event>& event) {
    std::lock_guard guard(receiveLock_);
    return event;
}

// --- section transfers ---

void CProtocolHandler::prepareTransfer() {
    std::lock_guard guard(receiveLock_);
    // Releases a waiter still holding the previous event before that event is replaced.
    if (transfer_.TransferDone)
        transfer_.TransferDone->set();
    transfer_.TransferActive = 0;
    transfer_.ReceivedBytes = 0;
    transfer_.ExpectedBytes = 0;
    transfer_.view.reset();
    transfer_.section.reset();
    // Made before the request is queued, so a transfer that ends at once is not missed.
    transfer_.TransferDone = std::make_shared<platform::Event>(platform::ResetMode::Auto);
}

CProtocolHandler::TransferWait CProtocolHandler::awaitTransfer(std::uint32_t ms) {
    // Waits on its own copy with the lock released, because whoever feeds the transfer needs
    // receiveLock_ to make progress.
    const std::shared_ptr<platform::Event> done = sharedEvent(transfer_.TransferDone);
    TransferWait result;
    result.done = done && done->wait(ms);
    {
        std::lock_guard guard(receiveLock_);
        // Read before the counters are cleared below; it is 0 when no transfer was prepared.
        result.expectedBytes = done ? transfer_.ExpectedBytes : 0;
        transfer_.TransferActive = 0;
        transfer_.ReceivedBytes = 0;
        transfer_.ExpectedBytes = 0;
    }
    // Runs after the lock is released, so GiveUp may take receiveLock_ itself.
    if (!result.done)
        GiveUp();
    return result;
}

std::uint16_t CProtocolHandler::GetWaveformAvailabilityStatus(std::uint16_t& out) {
    // The outcome is in out alone; the return value is 1 even after a time-out.
    out = awaitTransfer(kWaveformWaitMs).done ? 1 : 0;
    return 1;
}

std::uint16_t CProtocolHandler::GetmAsWaveformAvailabilityStatus() {
    awaitTransfer(kMasWaveformWaitMs);
    return 1;
}

std::uint32_t CProtocolHandler::GetmAsWaveformAvailabilityStatusWithTimeOut(std::uint32_t ms) {
    // Gives back the expected byte count rather than a success flag.
    return awaitTransfer(ms).expectedBytes;
}

std::uint16_t CProtocolHandler::GetChamberFileInfo() {
    // The order matters: event first, then the old length cleared, then the request. Otherwise an
    // early end could be missed or a stale length taken for the new one.
    prepareTransfer();
    {
        std::lock_guard guard(receiveLock_);
        chamberFileLength_ = 0;
    }
    // Blocks until the request is completed or given up, so the length is read only afterwards.
    sendPlain(0x44);
    std::uint16_t length = 0;
    {
        std::lock_guard guard(receiveLock_);
        length = chamberFileLength_;
        // Still zero means no file was announced, so the prepared event is dropped instead of
        // being waited on.
        if (length == 0) {
            transfer_.TransferDone.reset();
            transfer_.view.reset();
            transfer_.section.reset();
            return 0;
        }
    }
    awaitTransfer(kChamberFileWaitMs);
    return length;
}

// --- byte-array exchange ---

std::uint16_t CProtocolHandler::sendByteArrayBlocks(std::span<const std::uint8_t> data) {
    // Block numbers are one byte and wrap from 255 to 0, which happens above 20480 bytes. For 200
    // bytes the loop sends blocks 0, 1 and 2 with 80, 80 and 40 bytes; empty data sends none and
    // counts as success.
    std::uint8_t block = 0;
    for (std::size_t offset = 0; offset < data.size(); offset += kByteArrayBlockBytes, ++block) {
        const auto chunk =
            data.subspan(offset, std::min(kByteArrayBlockBytes, data.size() - offset));
        // Each block must be completed before the next is sent; the first failure ends the
        // exchange.
        if (send(PacketBuilder(0x3A).u8(block).bytes(chunk), 1) == 0)
            return 0;
    }
    return 1;
}

std::uint16_t CProtocolHandler::SendByteArray(std::span<const std::uint8_t> data) {
    if (data.size() > 0xFFFF)
        return 0;
    // With wait 0 a result of 1 means queued, not confirmed. The size limit above keeps the length
    // within the header's 16 bits.
    if (send(PacketBuilder(0x39).be16(static_cast<std::uint32_t>(data.size())), 0) == 1) {
        sendByteArrayBlocks(data);
    }
    // The closing packet goes out whatever became of the blocks, and its result alone is returned.
    return sendPlain(0x3B);
}

std::uint16_t CProtocolHandler::SendReceiveByteArray(std::span<const std::uint8_t> data,
                                                     std::span<std::uint8_t> answer,
                                                     std::uint16_t& count) {
    if (data.size() > 0xFFFF)
        return 0;
    const std::uint16_t header =
        send(PacketBuilder(0x39).be16(static_cast<std::uint32_t>(data.size())), 1);
    // A fresh event for each exchange, stored before the blocks and the closing 0x3B go out, so an
    // answer that comes quickly still finds it and a late signal for an earlier exchange does not
    // end this wait.
    std::shared_ptr<platform::Event> done =
        std::make_shared<platform::Event>(platform::ResetMode::Auto);
    {
        std::lock_guard guard(receiveLock_);
        byteArray_.done = done;
    }
    if (header == 1)
        sendByteArrayBlocks(data);
    sendPlain(0x3B);
    // The detector chooses the answer's length: never more than the caller's buffer is written.
    if (done->wait(kByteArrayAnswerWaitMs)) {
        std::lock_guard guard(receiveLock_);
        // count reports the full length even when the buffer is smaller: a 100-byte answer into 60
        // bytes gives count 100 with 60 bytes copied.
        count = byteArray_.length;
        std::copy_n(byteArray_.bytes.begin(), std::min<std::size_t>(count, answer.size()),
                    answer.begin());
        return 1;
    }
    // On a time-out the caller gets this fixed answer, cut to its buffer, and a return value of 0.
    count = sizeof kNakAnswer;
    std::copy_n(kNakAnswer, std::min(sizeof kNakAnswer, answer.size()), answer.begin());
    return 0;
}

// --- target-filter upload ---

std::uint16_t CProtocolHandler::startBulkTransfer(BulkTransfer& bulk,
                                                  const std::function<void()>& prepare,
                                                  std::function<void()> body) {
    // Changing running from 0 to 1 claims the transfer atomically. A second caller gets 0 here,
    // before prepare can overwrite the record in use.
    std::uint16_t idle = 0;
    if (!bulk.running.compare_exchange_strong(idle, 1))
        return 0;
    std::lock_guard guard(bulk.threadLock);
    // Fills the record before the new thread exists, so the thread reads finished values. It is
    // called synchronously, which lets callers capture their arguments by reference; body outlives
    // this call and must not.
    prepare();
    if (bulk.thread.joinable())
        bulk.thread.join();  // the last one has ended
    {
        std::lock_guard receive(receiveLock_);
        // Wakes a waiter on the old event, then installs a new one without leftover signals.
        if (bulk.event)
            bulk.event->set();
        bulk.event = std::make_shared<platform::Event>(platform::ResetMode::Auto);
    }
    try {
        bulk.thread = std::thread([body = std::move(body)] { runThreadBody(body); });
    } catch (const std::system_error&) {
        // No thread was made, so nobody else would clear running; left at 1 it would refuse later
        // starts.
        platform::noteResourceFailure(kLibraryName);
        bulk.running = 0;
        return 0;
    }
    return 1;
}

void CProtocolHandler::stopBulkTransfer(BulkTransfer& bulk,
                                        const std::function<void()>& onRunning) {
    // The lock is held through the join, so no new transfer can start meanwhile. Calling this from
    // the bulk thread itself would make it join itself.
    std::lock_guard guard(bulk.threadLock);
    if (bulk.running) {
        // Cleared before the event is set, so a woken firmware transfer already sees that it must
        // stop.
        bulk.running = 0;
        onRunning();
        if (const auto event = sharedEvent(bulk.event))
            event->set();
    }
    // Joins even when running is 0: a finished thread stays joinable, and destroying a joinable
    // std::thread terminates the program.
    if (bulk.thread.joinable())
        bulk.thread.join();
}

std::uint16_t CProtocolHandler::UploadTargetFilter(const TargetFilterUpload& upload,
                                                   std::uint16_t start) {
    // A nonzero start launches a thread that calls back here with 0 to do the work. With 0 the
    // arguments are not read; the stored record is used and the call blocks until the upload ends.
    if (!start) {
        runUpload();
        return 1;
    }
    return startBulkTransfer(
        uploadTransfer_,
        [&] {
            UploadStatus = UploadRunning;
            uploadRecord_ = upload;
            uploadRecord_.Name[15] = 0;
        },
        [this] { UploadTargetFilter(uploadRecord_, 0); });
}

// Runs the upload in order: header 0x29, a wait for the detector, 0x2A, the 0x2B blocks, 0x2C,
// then a wait for the verdict. UploadStatus links this thread with the others: any value but
// UploadRunning before or between blocks stops the sending.
void CProtocolHandler::runUpload() {
    const TargetFilterUpload upload = uploadRecord_;
    const std::uint32_t length = upload.DataLength;
    const std::shared_ptr<platform::Event> event = sharedEvent(uploadTransfer_.event);
    std::optional<platform::SharedSection> section;
    std::optional<platform::SectionView> view;

    bool failed = send(PacketBuilder(0x29)
                           .text(std::string_view(upload.Name, 15), 15)
                           .u8(upload.Code)
                           .be32(length)
                           .be32(upload.HeaderValue),
                       1) != 1;
    if (!failed) {
        // The serial is copied under the values lock, since the decoder may be writing it.
        const std::string name =
            CalibrationSectionName(withValues([&] { return detectorInfo_.NameSerial; }));
        section = platform::SharedSection::open(name, platform::SectionAccess::Read);
        // A section shorter than the announced length is not mapped and ends as UploadNoSection,
        // so no block reads past its end.
        if (section && section->size() >= length) {
            view = section->map(platform::SectionAccess::Read, 0, length);
        }
        if (!view || !event) {
            UploadStatus = UploadNoSection;
            failed = true;
        } else {
            // The wait's result is not checked; the status test below decides. The reset drops a
            // signal that came in late.
            event->wait(kBulkResponseWaitMs);
            event->reset();
        }
        if (UploadStatus != UploadRunning)
            failed = true;
        if (!failed && sendPlain(0x2A) != 1)
            failed = true;
        std::uint8_t block = 0;
        for (std::size_t offset = 0; !failed && offset < length; ++block) {
            if (UploadStatus != UploadRunning) {
                failed = true;
                break;
            }
            const std::size_t n = std::min<std::size_t>(kUploadBlockBytes, length - offset);
            const auto data = asBytes(view->bytes()).subspan(offset, n);
            if (send(PacketBuilder(0x2B).u8(block).bytes(data), 1) != 1) {
                UploadStatus = UploadBlockUnconfirmed;
                failed = true;
                break;
            }
            // For 200 bytes this gives 40, 80 and 100. Rounding down means UploadAllSent is set
            // only after the last block was confirmed.
            UploadPercent = percentOf(offset + n, length);
            if (UploadPercent == 100)
                UploadStatus = UploadAllSent;
            offset += n;
        }
    }
    // Clears earlier signals before 0x2C, so the final wait ends on one that came after this
    // point.
    if (event)
        event->reset();
    // The closing byte is 1 when all blocks were sent and 2 otherwise; a failed upload sends no
    // closing packet.
    if (!failed)
        send(PacketBuilder(0x2C).u8(UploadStatus == UploadAllSent ? 1 : 2), 1);
    // All data has been sent, so the section is not held through the wait for the verdict.
    view.reset();
    section.reset();
    if (!failed && event)
        event->wait(kBulkResponseWaitMs);
    // Cleared last, because from here on another start may claim the transfer.
    uploadTransfer_.running = 0;
}

std::uint16_t CProtocolHandler::GetUploadStatus() {
    std::lock_guard guard(uploadTransfer_.threadLock);
    // Blocks until the upload thread ends. The join uses the thread up, so asking again returns 0
    // whatever the first answer was.
    if (!uploadTransfer_.thread.joinable())
        return 0;
    uploadTransfer_.thread.join();
    return UploadStatus == UploadAccepted ? 1 : 0;
}

// --- firmware transfer ---

std::uint16_t CProtocolHandler::sendOnceLong(const PacketBuilder& packet) {
    const std::vector<std::uint8_t> bytes = packet.finish();
    // bytes[2] is the command, after the start byte and the length.
    return SendAndWait(bytes, bytes[2], SendOnceLong, 1);
}

std::uint16_t CProtocolHandler::TransferFirmware(std::uint32_t imageIndex, std::uint32_t imageSize,
                                                 std::uint8_t argument, std::uint16_t start) {
    // Works as in UploadTargetFilter: with start 0 the other arguments are not read and the values
    // stored by the last start are used.
    if (!start) {
        runFirmware();
        return 1;
    }
    return startBulkTransfer(
        firmwareTransfer_,
        [&] {
            FirmwareStatus = FirmwareWaiting;
            firmwareImageIndex_ = imageIndex;
            firmwareImageSize_ = imageSize;
            firmwareArgument_ = argument;
        },
        [this] {
            TransferFirmware(firmwareImageIndex_, firmwareImageSize_, firmwareArgument_, 0);
        });
}

void CProtocolHandler::runFirmware() {
    const std::uint32_t size = firmwareImageSize_;
    const auto image = FirmwareSectionFor(firmwareImageIndex_);
    // An image that does not fit the device, or a missing or short section, ends the transfer
    // as failed: nothing is sent and the status does not stay at "waiting".
    if (!image || image->deviceType != storedDeviceType() || size < kFirmwareHeaderBytes) {
        FirmwareStatus = FirmwareFailed;
        firmwareTransfer_.running = 0;
        return;
    }
    FirmwareStatus = FirmwareWaiting;
    FirmwarePercent = 0;
    std::optional<platform::SharedSection> section =
        platform::SharedSection::open(image->name, platform::SectionAccess::Read);
    std::optional<platform::SectionView> view;
    if (section && section->size() >= size) {
        view = section->map(platform::SectionAccess::Read, 0, size);
    }
    if (!view) {
        FirmwareStatus = FirmwareFailed;
        firmwareTransfer_.running = 0;
        return;
    }
    const std::span<const std::uint8_t> bytes = asBytes(view->bytes());

    // The first 16 bytes of the image travel here and are not repeated in the blocks. An image of
    // 1016 bytes announces 1000; the size check above keeps this subtraction from wrapping.
    const bool headerConfirmed = sendOnceLong(PacketBuilder(0x17)
                                                  .u8(image->sectionType)
                                                  .u8(firmwareArgument_)
                                                  .be32(size - kFirmwareHeaderBytes)
                                                  .bytes(bytes.first(kFirmwareHeaderBytes))) == 1;
    bool failed = !headerConfirmed;
    const std::shared_ptr<platform::Event> event = sharedEvent(firmwareTransfer_.event);
    if (headerConfirmed && event) {
        event->wait(kBulkResponseWaitMs);
        // AbortFirmwareUpgrade clears running and sets the event, so a wait cut short that way is
        // told apart here.
        if (!firmwareTransfer_.running)
            FirmwareStatus = FirmwareAborted;
    }
    if (!headerConfirmed || sendOnceLong(PacketBuilder(0x1F)) != 1) {
        FirmwareStatus = FirmwareFailed;
        failed = true;
    }
    std::uint8_t block = 0;
    for (std::size_t offset = kFirmwareHeaderBytes;
         offset < size && firmwareTransfer_.running && !failed; ++block) {
        // This method does not set FirmwareSending itself; another thread must have set it by now,
        // or no block is sent.
        if (FirmwareStatus != FirmwareSending) {
            failed = true;
            break;
        }
        const std::size_t n = std::min<std::size_t>(kFirmwareBlockBytes, size - offset);
        // Set before the send: set afterwards, it could overwrite a result that arrived in the
        // meantime.
        if (offset + n >= size)
            FirmwareStatus = FirmwareLastBlock;
        if (sendOnceLong(PacketBuilder(0x20).u8(block).bytes(bytes.subspan(offset, n))) != 1) {
            FirmwareStatus = FirmwareFailed;
            failed = true;
            break;
        }
        // The header counts as done: for 1016 bytes the first block gives 266 * 100 / 1016 = 26,
        // the fourth and last 100.
        FirmwarePercent = percentOf(offset + n, size);
        offset += n;
    }
    // Covers an abort or stop during the blocks, where the loop ends without setting failed.
    if (!firmwareTransfer_.running)
        failed = true;
    // A transfer that stopped without a verdict (no detector response) is failed, not waiting.
    const std::uint32_t status = FirmwareStatus;
    if (failed && (status == FirmwareWaiting || status == FirmwareSending)) {
        FirmwareStatus = FirmwareFailed;
    }
    // Sent after success (1) and failure (2) alike, once the section was opened.
    sendOnceLong(PacketBuilder(0x21).u8(failed ? 2 : 1));
    view.reset();
    section.reset();
    firmwareTransfer_.running = 0;
}

void CProtocolHandler::AbortFirmwareUpgrade() {
    // Does not wait for the thread, which ends at its next check of running; setting the event
    // cuts its wait short.
    firmwareTransfer_.running = 0;
    if (const auto event = sharedEvent(firmwareTransfer_.event))
        event->set();
}

void CProtocolHandler::stopBulkThreads() {
    // Both threads are joined when this returns, so it must not be called from either of them.
    stopBulkTransfer(firmwareTransfer_, [this] { FirmwareStatus = FirmwareFailed; });
    // Woken, a running upload finds sending disabled and ends.
    stopBulkTransfer(uploadTransfer_, [] {});
}

}  // namespace protocol
