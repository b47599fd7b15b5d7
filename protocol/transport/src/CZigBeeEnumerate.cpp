/*
 * Runs one radio scan on its own thread: it starts the coordinator link, leaves time for nodes to
 * associate, closes association, sends a discovery message and probes the nodes then listed. Those
 * that qualify go to the sink. The coordinator pointer, guarded by coordinatorLock_, is shared by
 * the scan thread, the destructor and Recheck. The destructor joins the thread, which uses the
 * sink up to its end, so the sink must outlive this object.
 */
#include "protocol/transport/CZigBeeEnumerate.h"

#include "DetectorProbe.h"
#include "platform/sync.h"
#include "protocol/engine/ThreadBody.h"
#include "protocol/transport/CZigBeeDetector.h"
#include "protocol/transport/CZigBeeHandler.h"

namespace protocol {

namespace {

// The three waits follow one another, so the first probe comes at least 5000 + 1000 + 4000 ms = 10
// s after the link is up.
constexpr std::uint32_t kAssociationWindowMs = 5000;
constexpr std::uint32_t kAfterAssociationMs = 1000;
constexpr std::uint32_t kAnnouncementWindowMs = 4000;

// One flag for the whole process: each new scan overwrites it, and it is read whenever a probe
// object is made.
std::atomic<std::uint8_t>& radioFlag() {
    static std::atomic<std::uint8_t> flag{0};
    return flag;
}

// The sink takes the low half first: 0x1122334455667788 is passed as 0x55667788 and 0x11223344.
void withdraw(ScanSink& sink, std::uint64_t address) {
    sink.RemoveFoundByRadioAddress(static_cast<std::uint32_t>(address),
                                   static_cast<std::uint32_t>(address >> 32));
}

}  // namespace

std::uint8_t CZigBeeEnumerate::RadioUniqueSerialFlag() {
    return radioFlag();
}

CZigBeeEnumerate::CZigBeeEnumerate(std::uint8_t UniqueSerialFlag, ScanSink& sink)
    : stopEvent_(std::make_unique<platform::Event>(platform::ResetMode::Auto)), sink_(sink) {
    radioFlag() = UniqueSerialFlag;
    run_ = 1;
    thread_ = std::thread([this] {
        runThreadBody([this] { ScanLoop(); });
        sink_.MarkRadioScanDone();
    });
}

CZigBeeEnumerate::~CZigBeeEnumerate() {
    if (!thread_.joinable())
        return;
    {
        // Under this lock the scan thread has either published its coordinator, whose start is
        // aborted here, or will find run_ cleared and return before starting the link.
        std::lock_guard guard(coordinatorLock_);
        run_ = 0;
        if (coordinator_)
            coordinator_->AbortStart();
    }
    stopEvent_->set();
    thread_.join();
}

// The answer comes from run_ and not from the wait, so a timeout means go on and a wake by the
// destructor means stop.
bool CZigBeeEnumerate::waitStop(std::uint32_t ms) {
    stopEvent_->wait(ms);
    return run_ == 0;
}

void CZigBeeEnumerate::ScanLoop() {
    std::shared_ptr<CZigBeeHandler> coordinator = CZigBeeHandler::GetZigBeeHandler();
    {
        std::lock_guard guard(coordinatorLock_);
        if (!coordinator || !run_)
            return;
        coordinator_ = coordinator;
    }
    if (coordinator->StartLink(CZigBeeHandler::Coordinator) != 1)
        return;
    // StartLink clears the abort mark as it begins, so a stop requested just before that is caught
    // by this test of run_.
    if (!run_ || waitStop(kAssociationWindowMs))
        return;
    coordinator->CloseAssociation();
    if (!run_ || waitStop(kAfterAssociationMs))
        return;
    coordinator->SendDiscovery("NR");
    if (!run_ || waitStop(kAnnouncementWindowMs))
        return;

    std::vector<std::uint64_t> addresses;
    coordinator->GetNodeAddresses(addresses);
    found_.reset({});
    if (!run_)
        return;
    found_.reset(addresses);
    // If the node list is still empty, PruneNodes also closes the link.
    if (addresses.empty())
        coordinator->PruneNodes();

    // walk gets a test for going on, a maker of probe objects, the probe itself, which returns
    // true once the sink has taken the result, and a way to withdraw an address.
    found_.walk([this] { return run_ != 0; },
                [](std::uint64_t address) {
                    return std::make_shared<CZigBeeDetector>(address, radioFlag());
                },
                [this](std::uint64_t address, CZigBeeDetector& probe) {
                    DetectorInfo info{};
                    bool added = false;
                    const bool found = ProbeDetector(probe, info);
                    if (found) {
                        ScanResult result;
                        result.SetDetectorInfo(info);
                        result.SetRadioDevice(address);
                        added = sink_.AddFoundDetector(result) == 1;
                    }
                    FreeTargetFilterEntries(info.Calibration.Entries);
                    // A node that does not qualify is told to stay unconnected.
                    if (!found)
                        probe.SetConnectionStatus(kConnectionLost, 0);
                    return added;
                },
                [this](std::uint64_t address) { withdraw(sink_, address); });
    if (!sink_.RadioDetectorSeen())
        coordinator->PruneNodes();
}

// Works on its own copy of the pointer, so the lock is not held during the check and the
// coordinator stays alive. Before the scan has published a coordinator it does nothing.
void CZigBeeEnumerate::Recheck() {
    std::shared_ptr<CZigBeeHandler> coordinator;
    {
        std::lock_guard guard(coordinatorLock_);
        coordinator = coordinator_;
    }
    if (!coordinator)
        return;
    std::vector<std::uint64_t> addresses;
    coordinator->GetNodeAddresses(addresses);
    const auto taken =
        found_.recheck(addresses, [this](std::uint64_t address) { withdraw(sink_, address); });
    if (taken)
        taken->GiveUp();
}

}  // namespace protocol
