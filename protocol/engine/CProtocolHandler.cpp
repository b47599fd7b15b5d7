// Engine core: life cycle, request queue, worker, time-outs, completion and connection state.
#include "protocol/engine/CProtocolHandler.h"

#include "protocol/engine/ThreadBody.h"
#include "protocol/engine/TimerManager.h"

#include <algorithm>

namespace protocol {

namespace {

// Used for SendOnceLong requests in place of the per-command time from TimeoutFor.
constexpr std::uint32_t kSendOnceLongTimeoutMs = 1500;
// Number of writes before giving up. A ToSend request is written up to three times, and its fourth
// turn ends in GiveUp.
constexpr std::uint8_t kMaxTries = 3;
constexpr std::uint8_t kAcknowledge = 0x1B;
constexpr std::uint8_t kConnectCommand = 0x19;
constexpr std::uint8_t kDisconnectCommand = 0x28;

// Holds the queue lock (a semaphore of one) for a scope.
class QueueGuard {
  public:
    // The semaphore has no owner, so a thread that already holds a guard and takes a second one
    // waits for itself. Nothing called under a guard may take the queue lock.
    explicit QueueGuard(platform::Semaphore& lock) : lock_(lock) { lock_.acquire(); }
    ~QueueGuard() { release(); }
    // May be called more than once. held_ keeps the destructor from giving back a lock that was
    // released early, which would let two threads in.
    void release() {
        if (held_)
            lock_.release();
        held_ = false;
    }
    // Takes the lock again after an early release. What was read from the queue before may have
    // changed in between.
    void acquire() {
        if (!held_)
            lock_.acquire();
        held_ = true;
    }
    QueueGuard(const QueueGuard&) = delete;
    QueueGuard& operator=(const QueueGuard&) = delete;

  private:
    platform::Semaphore& lock_;
    bool held_ = true;
};

}  // namespace

CProtocolHandler::CProtocolHandler() = default;

// Copies the filter entries and points the info at the copy, so the caller's array is not needed
// afterwards. A null pointer or a count of zero ends as a null pointer with count zero, so the two
// always agree.
CProtocolHandler::CProtocolHandler(const DetectorInfo& info) : detectorInfo_(info) {
    const TargetFilterEntry* entries = info.Calibration.Entries;
    if (entries != nullptr && info.Calibration.Count > 0) {
        calibrationEntries_.assign(entries, entries + info.Calibration.Count);
    } else {
        detectorInfo_.Calibration.Count = 0;
    }
    detectorInfo_.Calibration.Entries =
        calibrationEntries_.empty() ? nullptr : calibrationEntries_.data();
}

CProtocolHandler::~CProtocolHandler() {
    // The subclass has stopped the threads already; these find nothing left to do.
    CProtocolHandler::StopThreads();
    // The order matters: the transport goes after the worker that writes to it, and the queue lock
    // after everything that takes it. Calls in a destructor do not reach a subclass, and the
    // qualified names make that plain.
    CProtocolHandler::CloseTransport();
    CProtocolHandler::ReleaseResources();
}

// Has to run before StartThreads, because it creates the queue lock and the wake event. The data
// locks are taken one after the other and never nested, so no lock order arises here.
void CProtocolHandler::Initialize(std::uint8_t UniqueSerialFlag) {
    uniqueSerialFlag_ = UniqueSerialFlag;
    {
        std::lock_guard guard(valuesLock_);
        battery_ = BatteryStatus{};
        battery_.BatteryState = 1;
        battery_.BatteryPercent = 50;
        measurementSettings_ = MeasurementSettingsRecord{};
        waveformParameters_ = WaveformParameters{};
        setupValue_ = 1;
        detectorMode_ = 1;
        powerMode_ = 0;
        ionChamberCount_ = 0;
        newChamberId_ = 0;
        newCalFactorId_ = 0;
        ionChamberCalFactor_ = IonChamberCalFactor{};
        dosimeterUnit_ = DosimeterUnit{2, 1, 1, 2, 0, 0};
        dosimeterMode_ = DosimeterMode{1, 0, {}};
        tempPressureOffsets_ = TempPressureOffsets{0.0f, 0.0f};
        adcf_ = AdcfRecord{};
        adcf_.Mode = 2;
        masPointValue_ = 0;
        radioSignal_ = 0;
        readOutVersion_ = ReadOutVersion{};
    }
    connectionState_ = kConnected;
    {
        std::lock_guard guard(detectorDataLock_);
        measurementStatus_ = MeasurementStatus{};
        measuredData_ = MeasuredData{};
        channelData_ = ChannelData{};
        dosimeterData_ = DosimeterMeasuredData{};
    }
    {
        std::lock_guard guard(masDataLock_);
        masData_ = MasMeasuredData{};
    }
    FirmwarePercent = 0;
    FirmwareStatus = FirmwareNever;
    UploadStatus = UploadRunning;
    {
        std::lock_guard guard(receiveLock_);
        transfer_ = SectionTransfer{};
        assembler_.reset();
    }
    // Cleared without the queue lock, which is only created on the next line. No worker may be
    // running at this point.
    queue_.clear();
    queueLock_ = std::make_unique<platform::Semaphore>(1, 1);
    wakeEvent_ = std::make_unique<platform::Event>(platform::ResetMode::Auto);
    sendingEnabled_ = 1;
    // The calibration is copied under the lock and handed on without it, so LoadTargetFilters runs
    // with the values lock free.
    CalibrationInfo calibration{};
    {
        std::lock_guard guard(valuesLock_);
        calibration = detectorInfo_.Calibration;
    }
    LoadTargetFilters(calibration);
}

void CProtocolHandler::OpenTransport() {}

void CProtocolHandler::CloseTransport() {}

void CProtocolHandler::StartThreads() {
    // A second call while a worker exists does nothing. Assigning over a joinable std::thread
    // would end the program.
    if (worker_.joinable())
        return;
    // Set before the thread starts, or the worker could find an empty queue and a zero flag and
    // leave at once.
    workerRun_ = 1;
    worker_ = std::thread([this] { runThreadBody([this] { WorkerLoop(); }); });
}

// New requests are refused first, then the worker is told to end and woken. It looks at workerRun_
// only when the queue is empty, so the join lasts until queued requests are answered or given up.
// The worker itself must not call this, as it would join itself.
void CProtocolHandler::StopThreads() {
    sendingEnabled_ = 0;
    workerRun_ = 0;
    if (wakeEvent_)
        wakeEvent_->set();
    if (worker_.joinable())
        worker_.join();
    stopBulkThreads();
}

// Call after StopThreads. ResetState enables sending again, but SendAndWait still returns 0
// because the queue lock is null until the next Initialize.
void CProtocolHandler::ReleaseResources() {
    queueLock_.reset();
    wakeEvent_.reset();
    ResetState();
}

void CProtocolHandler::ResetState() {
    connectionState_ = kConnected;
    sendingEnabled_ = 1;
    std::lock_guard guard(receiveLock_);
    if (transfer_.TransferDone)
        transfer_.TransferDone->reset();
    transfer_.view.reset();
    transfer_.section.reset();
    transfer_.TransferActive = 0;
    transfer_.ReceivedBytes = 0;
    transfer_.ExpectedBytes = 0;
    assembler_.reset();
}

std::uint32_t CProtocolHandler::GetConnectionKind() {
    return connectionKind_;
}

void CProtocolHandler::SetNameSerial(std::uint32_t detectorId) {
    std::lock_guard guard(valuesLock_);
    detectorInfo_.NameSerial = detectorId;
}

std::uint32_t CProtocolHandler::storedDeviceType() {
    std::lock_guard guard(valuesLock_);
    return deviceType_;
}

// The time applies to each try, not to the whole request. An unanswered 0x18 is given up after
// three times 2000 ms, a command of the default group after 1500 ms.
std::uint32_t CProtocolHandler::TimeoutFor(std::uint8_t command) {
    switch (command) {
        case 0x12:
        case 0x1A:
        case 0x6A:
            return 1000;
        case 0x18:
        case 0x19:
        case 0x5B:
        case 0x68:
            return 2000;
        default:
            return 500;
    }
}

// The timer manager calls a plain function with an owner pointer, and this turns it back into a
// member call.
void CProtocolHandler::RequestTimeoutThunk(void* owner, std::uint16_t id) {
    if (owner != nullptr)
        static_cast<CProtocolHandler*>(owner)->OnRequestTimeout(id);
}

// Builds a request, queues it and, with wait set, blocks until it is over. A result of 1 means
// that the connection was not lost by then. Without wait it says nothing about an answer. It
// returns 0 at once when sending is off, there is no queue, or MakeRequest gives nothing.
std::uint16_t CProtocolHandler::SendAndWait(std::span<const std::uint8_t> packet,
                                            std::uint8_t command, RequestState state,
                                            std::uint16_t wait) {
    if (!sendingEnabled_ || !queueLock_)
        return 0;
    std::unique_ptr<ProtocolRequest> request = MakeRequest(packet);
    if (!request)
        return 0;
    std::shared_ptr<platform::Event> completion;
    // Shared between caller and request, so that whichever thread sets it still has a live event
    // after the request has been erased.
    if (wait)
        completion = std::make_shared<platform::Event>(platform::ResetMode::Auto);
    request->CompletionEvent = completion;
    request->State = state;
    request->Command = command;
    request->Tries = 0;
    request->TimeoutId = 0;
    EnqueueRequest(std::move(request));
    // Woken by its completion, by the give-up after the last try, or by a connection loss.
    if (completion) {
        completion->wait();
        RemoveCompleted(*completion);
    }
    return connectionState_ == kConnectionLost ? 0 : 1;
}

// Takes the caller's own answered request out of the queue, which saves waking the worker for it.
void CProtocolHandler::RemoveCompleted(const platform::Event& completion) {
    if (!queueLock_)
        return;
    std::uint16_t armed = 0;
    {
        QueueGuard guard(*queueLock_);
        // Found by its event, which the caller still holds: no other request can have it.
        const auto found = std::find_if(queue_.begin(), queue_.end(), [&](const auto& queued) {
            return queued->CompletionEvent.get() == &completion;
        });
        if (found == queue_.end())
            return;  // the worker has removed it (given up, or it stood on it)
        // Erasing the request the worker stands on would leave it with a dead iterator. The worker
        // is woken to remove it instead.
        if (found == workerPosition_ || (*found)->State != Done) {
            wakeEvent_->set();
            return;
        }
        // The id is kept and cancelled after the queue lock is free, because the time-out callback
        // takes that same lock.
        armed = (*found)->TimeoutId;
        queue_.erase(found);
    }
    // No manager means nothing armed is left (and none is made again for it).
    if (const auto timers = TimerManager::ExistingTimerManager(); armed && timers)
        timers->RemoveTimeout(armed);
}

void CProtocolHandler::EnqueueRequest(std::unique_ptr<ProtocolRequest> request) {
    // When nothing waits to be written, the calling thread writes the request itself, exactly
    // as the worker would (time-out armed first, first try counted), instead of waking the
    // worker and waiting for it to be scheduled: every hand-over between threads costs a
    // wake-up on the request's round trip. Requests queued behind others keep their order.
    const RequestState state = request->State;
    // A SendOnce request has no time-out and no retries. On the direct path below it never enters
    // the queue.
    const bool once = state == SendOnce;
    if (!once && state != ToSend) {
        QueueGuard guard(*queueLock_);
        queue_.push_back(std::move(request));
        wakeEvent_->set();
        return;
    }
    const std::uint16_t armed =
        once ? 0
             : TimerManager::GetTimerManager()->AddTimeout(RequestTimeoutThunk,
                                                           TimeoutFor(request->Command), this, 0);
    QueueGuard guard(*queueLock_);
    // Only unwritten requests count. Sent ones do not hold a new request back, so several can
    // await their answers at the same time.
    const bool waiting = std::any_of(queue_.begin(), queue_.end(), [](const auto& queued) {
        return queued->State == ToSend || queued->State == SendOnce ||
               queued->State == SendOnceLong;
    });
    if (waiting) {
        // The worker writes it after the others; it arms its own time-out then.
        request->TimeoutId = armed;
        queue_.push_back(std::move(request));
        wakeEvent_->set();
        return;
    }
    // Written below under the write mutex, outside the queue lock, like the worker's writes.
    std::vector<std::uint8_t> bytes = request->Packet;
    // Bytes and length are copied before the move below. After it the local pointer is empty, and
    // once the lock is free another thread may erase the queued request.
    const std::uint16_t length = request->Length;
    if (!once) {
        // Marked as sent before the write, because CompleteRequest skips requests with no tries
        // and would otherwise ignore a very quick answer.
        request->State = Sent;
        request->Tries = 1;
        request->TimeoutId = armed;
        queue_.push_back(std::move(request));
    }
    guard.release();
    std::lock_guard write(writeMutex_);
    WriteBytes(bytes.data(), length);
}

// Moves to the next request, wrapping at the end, and returns true when a new pass begins. With
// three requests, starting from end(), it gives the first with true, the second and third with
// false, then the first with true again.
bool CProtocolHandler::NextRequest(QueuePosition& position) {
    if (queue_.empty()) {
        position = queue_.end();
        return true;
    }
    // Handled before the increment, since advancing end() is undefined.
    if (position == queue_.end()) {
        position = queue_.begin();
        return true;
    }
    if (++position == queue_.end()) {
        position = queue_.begin();
        return true;
    }
    return false;
}

// Needs the queue lock and a position on a real request. Removing B from A, B, C leaves the
// position on A, so NextRequest moves on to C. After the first or last one is removed the position
// is end(), and the next step starts a new pass at the front.
RequestState CProtocolHandler::RemoveRequest(QueuePosition& position) {
    const RequestState state = (*position)->State;
    const bool first = position == queue_.begin();
    const bool last = std::next(position) == queue_.end();
    const QueuePosition previous = first ? queue_.end() : std::prev(position);
    queue_.erase(position);
    position = (first || last) ? queue_.end() : previous;
    return state;
}

// Ends every request without an answer. They stay in the queue as Done with their time-outs still
// armed, and whoever takes them out cancels those.
void CProtocolHandler::WakeAllRequests() {
    QueueGuard guard(*queueLock_);
    for (auto& request : queue_) {
        request->State = Done;
        if (request->CompletionEvent)
            request->CompletionEvent->set();
    }
    wakeEvent_->set();
}

void CProtocolHandler::WorkerLoop() {
    // A reference to the member, since RemoveCompleted compares against it. It is changed only
    // under the queue lock.
    QueuePosition& position = workerPosition_;
    {
        QueueGuard guard(*queueLock_);
        position = queue_.end();
    }
    bool idlePass = false;
    auto timers = [] { return TimerManager::GetTimerManager(); };
    // The write mutex is shared with the direct writes of EnqueueRequest and keeps the bytes of
    // two packets from mixing.
    auto write = [this](const ProtocolRequest& request) {
        std::lock_guard guard(writeMutex_);
        WriteBytes(request.Packet.data(), request.Length);
    };
    for (;;) {
        QueueGuard guard(*queueLock_);
        if (queue_.empty()) {
            guard.release();
            // The only place where the loop ends.
            if (!workerRun_)
                return;
            wakeEvent_->wait();
            continue;
        }
        // idlePass is set at the start of a pass and cleared by any work done. With a single Sent
        // request, the first turn sets it, the second turn wraps around, finds it still set and
        // goes to sleep.
        if (NextRequest(position)) {
            // A whole pass found nothing to do: sleep until something changes. Every change
            // it has to act on sets the wake event. Asleep it stands nowhere, so that the
            // callers of answered requests take them out themselves; woken, it starts again
            // at the first request, where it stood.
            if (idlePass) {
                position = queue_.end();
                idlePass = false;
                guard.release();
                wakeEvent_->wait();
                continue;
            }
            idlePass = true;
        }
        // No other thread removes the request the worker stands on.
        ProtocolRequest* request = position->get();
        switch (request->State) {
            case Done: {
                // Read before the removal, which destroys the request.
                const std::uint16_t armed = request->TimeoutId;
                RemoveRequest(position);
                guard.release();
                if (armed)
                    timers()->RemoveTimeout(armed);
                idlePass = false;
                break;
            }
            case ToSend: {
                idlePass = false;
                // Counts the write about to happen. A request first written by EnqueueRequest
                // arrives here with one try behind it, so it gets two more.
                if (++request->Tries <= kMaxTries) {
                    const std::uint16_t armed = request->TimeoutId;
                    // Zero means that no time-out is armed. The old id is cleared under the lock
                    // and cancelled after it is released.
                    request->TimeoutId = 0;
                    request->State = Sent;
                    guard.release();
                    if (armed)
                        timers()->RemoveTimeout(armed);
                    // Armed before the write so that a time-out always finds its request.
                    const std::uint16_t id = timers()->AddTimeout(
                        RequestTimeoutThunk, TimeoutFor(request->Command), this, 0);
                    guard.acquire();
                    request->TimeoutId = id;
                    guard.release();
                    // Written without the queue lock, so answers can be matched and other requests
                    // queued while the transport is busy.
                    write(*request);
                } else {
                    // Keeps the event alive, since removing the request drops its own reference.
                    std::shared_ptr<platform::Event> completion = request->CompletionEvent;
                    const std::uint16_t armed = request->TimeoutId;
                    RemoveRequest(position);
                    position = queue_.end();
                    guard.release();
                    if (armed)
                        timers()->RemoveTimeout(armed);
                    // Comes before the event is set, so that a waiting SendAndWait finds the lost
                    // connection and returns 0. The queue lock must be free, because
                    // SetConnectionStatus takes it to wake the others.
                    GiveUp();
                    if (completion)
                        completion->set();
                }
                break;
            }
            // The request stays in the queue during the write and is removed afterwards. Until
            // then it counts as waiting, so later requests line up behind it.
            case SendOnce: {
                idlePass = false;
                guard.release();
                write(*request);
                guard.acquire();
                RemoveRequest(position);
                break;
            }
            case SendOnceLong: {
                idlePass = false;
                request->State = Sent;
                // Uses up all tries at once. If the time-out fires, the request turns to ToSend,
                // the next count is 4, and it is given up without a second write.
                request->Tries = kMaxTries;
                guard.release();
                const std::uint16_t id =
                    timers()->AddTimeout(RequestTimeoutThunk, kSendOnceLongTimeoutMs, this, 0);
                guard.acquire();
                request->TimeoutId = id;
                guard.release();
                write(*request);
                break;
            }
            // Nothing to do until an answer makes it Done or a time-out makes it ToSend.
            case Sent:
                break;
        }
    }
}

// Only changes the state and wakes the worker, which does the rewrite or gives up. A request
// answered in the meantime is Done and stays so. A time-out that comes after ReleaseResources
// finds no lock and is dropped.
void CProtocolHandler::OnRequestTimeout(std::uint16_t id) {
    if (!queueLock_)
        return;
    QueueGuard guard(*queueLock_);
    for (auto& request : queue_) {
        if (request->TimeoutId != id)
            continue;
        if (request->State == Sent) {
            request->State = ToSend;
            request->TimeoutId = 0;  // the one-shot entry is gone already
            wakeEvent_->set();
        }
        break;
    }
}

// Matches an answer to requests by command code and completes every match, not just the first. One
// waiting for a retry matches too, so a late answer still counts. One never written does not, as
// the answer cannot be meant for it.
std::uint16_t CProtocolHandler::CompleteRequest(std::uint8_t code, std::uint16_t acknowledge) {
    {
        QueueGuard guard(*queueLock_);
        bool forWorker = false;
        for (auto& request : queue_) {
            if (request->Command != code || request->Tries == 0 || request->State == Done) {
                continue;
            }
            request->State = Done;
            if (request->CompletionEvent)
                request->CompletionEvent->set();
            else
                forWorker = true;
        }
        // A done request is removed by its waiting caller, or else by the worker; a packet
        // that no request awaits, such as a waveform block, leaves the worker asleep.
        if (forWorker)
            wakeEvent_->set();
    }
    if (!acknowledge)
        return 1;
    // The queue lock was released with the block above, because sending takes it again. The
    // acknowledgement is sent once and not waited for. For code 0x0C it is 55 02 1B 0C 15.
    const std::vector<std::uint8_t> packet = PacketBuilder(kAcknowledge).u8(code).finish();
    return SendAndWait(packet, kAcknowledge, SendOnce, 0);
}

// A lost connection is final: further calls return 0 until Initialize or ResetState puts the state
// back to connected.
std::uint16_t CProtocolHandler::SetConnectionStatus(std::uint32_t status,
                                                    std::uint8_t connectFlag) {
    if (connectionState_ == kConnectionLost)
        return 0;
    // Stored before the waiting callers are woken, as they read it to choose their result.
    connectionState_ = status;
    if (status != kConnected && status != kConnectionLost)
        return 0;  // no command for it
    const std::uint8_t command = status == kConnected ? kConnectCommand : kDisconnectCommand;
    PacketBuilder packet(command);
    // A flag of zero is left out of the packet, which then carries the bare command. With flag 1
    // the connect is 55 02 19 01 1A.
    if (connectFlag != 0)
        packet.u8(connectFlag);
    if (status == kConnectionLost)
        WakeAllRequests();
    const std::uint16_t result = SendAndWait(packet.finish(), command, SendOnce, 0);
    // Sending is switched off only now, since SendAndWait would otherwise refuse the disconnect.
    // The result for a lost connection is 0 even when the disconnect was written.
    if (status == kConnectionLost)
        sendingEnabled_ = 0;
    return result;
}

// Bytes may arrive in pieces of any size, because the assembler keeps an unfinished packet between
// calls. The receive lock is held while a packet is decoded, so packets are handled one at a time
// and in order.
void CProtocolHandler::OnBytesReceived(std::span<const std::uint8_t> bytes) {
    std::lock_guard guard(receiveLock_);
    for (const std::uint8_t b : bytes) {
        // Each finished packet is decoded before the next byte goes in, since that byte may
        // already belong to the following packet.
        if (assembler_.push(b))
            DecodeResponse();
    }
}

}  // namespace protocol
