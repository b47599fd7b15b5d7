/*
 * Finds detectors over USB and radio, connects the chosen ones and keeps polling the battery of
 * those connected. StartScan creates one enumerator for each link, found records enter through
 * AddFoundDetector into groups by kind, and GetScanCompleteStatus reports the end.
 * ConnectToDetectors then turns records into detector objects, stores them by id and starts the
 * update thread. Found records, connected detectors, enumerators and the update thread's state
 * each have their own lock. Calls that talk to a detector run on copies taken under a lock, after
 * it is released, so slow devices do not block the other callers.
 */
#include "CCommunicationHandler.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <utility>

#include "NRLibrary.h"
#include "platform/clock.h"
#include "protocol/engine/ThreadBody.h"
#include "protocol/engine/TimerManager.h"
#include "protocol/transport/CUSBDetector.h"
#include "protocol/transport/CUSBEnumerate.h"
#include "protocol/transport/CZigBeeDetector.h"
#include "protocol/transport/CZigBeeEnumerate.h"
#include "protocol/transport/CZigBeeHandler.h"

namespace protocol {

namespace {

// What a ConnectKind connects: the group kind it matches, the flag sent with the connect
// command and the offset that turns the raw serial into the DetectorId.
struct ConnectKindEntry {
    std::uint32_t groupKind;
    std::uint8_t connectFlag;
    std::uint32_t idOffset;
};
// The index is the connect kind passed to ConnectToDetectors. Several kinds can share a group kind
// and differ in flag and offset: raw serial 1234 becomes 30001234 with kind 4 but 20001234 with
// kind 6, both from group kind 4. The offsets lie at least 10000000 apart, so ids of different
// kinds cannot collide while raw serials stay below that.
constexpr std::array<ConnectKindEntry, 10> kConnectKinds{{
    {0, 0, 0},
    {1, 0, 10'000'000},
    {2, 0, 70'000'000},
    {3, 0, 40'000'000},
    {4, 0, 30'000'000},
    {5, 0, 60'000'000},
    {4, 1, 20'000'000},
    {4, 4, 80'000'000},
    {5, 2, 50'000'000},
    {5, 4, 90'000'000},
}};

// A radio link other than the XBee module needs time to send the disconnect commands out.
void waitForRadioDisconnects(std::uint32_t ms) {
    auto coordinator = CZigBeeHandler::ExistingZigBeeHandler();
    if (coordinator && coordinator->IsXBeeLink() == 0)
        platform::sleepMs(ms);
}

}  // namespace

CCommunicationHandler::CCommunicationHandler() = default;

// The order matters: the update thread is joined before the detectors it polls are let go, and the
// enumerators, which hold a reference to this object, are gone before the found list is cleared.
// The timer manager goes last, once nothing here uses detectors any more.
CCommunicationHandler::~CCommunicationHandler() {
    ResumeUpdates();
    StopUpdateThread();
    DeleteEnumerators();
    DisconnectAllDetectors();
    ClearFoundDetectors();
    TimerManager::DestroyTimerManager();
}

// --- scans ---

void CCommunicationHandler::StartScan() {
    if (scanState_ == 1)
        return;
    if (!DevicesReachable()) {
        // Cut off from the detectors (another program holds them): the scan ends at once,
        // finding none, and touches no device.
        usbDetectorSeen_ = 0;
        radioDetectorSeen_ = 0;
        usbScanDone_ = 1;
        radioScanDone_ = 1;
        // The state is 1, not 0, so that the next GetScanCompleteStatus sees a finished scan and
        // returns 2, as after a real one.
        scanState_ = 1;
        return;
    }
    // The polling thread is joined first, so that it does not talk to detectors while they are
    // being disconnected.
    StopUpdateThread();
    usbDetectorSeen_ = 0;
    radioDetectorSeen_ = 0;
    scanState_ = 1;
    DisconnectAllDetectors();
    ClearFoundDetectors();
    DeleteEnumerators();
    const std::uint8_t mode = applicationMode_;
    // Both flags are cleared before the enumerators exist; clearing them later could wipe out the
    // mark of a scan that ended quickly.
    radioScanDone_ = 0;
    usbScanDone_ = 0;
    try {
        // Both are built before either is stored. If the second constructor throws, the first
        // enumerator is destroyed here and the members stay empty. The lock is held only for the
        // two moves.
        auto radio = std::make_unique<CZigBeeEnumerate>(mode, *this);
        auto usb = std::make_unique<CUSBEnumerate>(mode, *this);
        std::lock_guard guard(enumeratorLock_);
        radioEnumerator_ = std::move(radio);
        usbEnumerator_ = std::move(usb);
    } catch (...) {
        // A scan that could not start (no thread or memory for it) has ended: its caller
        // would otherwise wait for it for ever.
        radioScanDone_ = 1;
        usbScanDone_ = 1;
        throw;
    }
}

std::int32_t CCommunicationHandler::GetScanCompleteStatus() {
    std::uint32_t scanning = 1;
    // The exchange from 1 to 0 succeeds for one caller only, so the 2 that announces the end is
    // given out once per scan. Until then the result is 1, and afterwards it is 0.
    if (usbScanDone_ && radioScanDone_ && scanState_.compare_exchange_strong(scanning, 0))
        return 2;
    return static_cast<std::int32_t>(scanState_.load());
}

void CCommunicationHandler::StopScanAndReset() {
    // With the state at 0 before anything is torn down, GetScanCompleteStatus cannot report this
    // abandoned scan as complete.
    scanState_ = 0;
    StopUpdateThread();
    DeleteEnumerators();
    radioScanDone_ = 0;
    usbScanDone_ = 0;
    ClearFoundDetectors();
    auto coordinator = CZigBeeHandler::ExistingZigBeeHandler();
    if (coordinator) {
        std::vector<std::uint64_t> addresses;
        coordinator->GetNodeAddresses(addresses);
        for (std::uint64_t address : addresses) {
            // Nodes known to the coordinator may have no entry in the connected map, so each gets
            // a temporary detector just to be told that the connection is lost.
            CZigBeeDetector node(address, applicationMode_);
            std::uint32_t serial = 0;
            node.GetSerialNumber(serial, 0);
            node.SetConnectionStatus(kConnectionLost, 0);
        }
        if (!addresses.empty())
            waitForRadioDisconnects(2000);
        // Pruning waits until the disconnect commands have had time to go out, since they are
        // addressed to these same nodes.
        coordinator->PruneNodes();
    }
    DisconnectAllDetectors();
}

// The enumerators are moved out under the lock and destroyed after it is released, so however long
// their destruction takes, nobody waits on enumeratorLock_ for it. A second call finds null
// pointers and does nothing.
void CCommunicationHandler::DeleteEnumerators() {
    std::unique_ptr<CZigBeeEnumerate> radio;
    std::unique_ptr<CUSBEnumerate> usb;
    {
        std::lock_guard guard(enumeratorLock_);
        radio = std::move(radioEnumerator_);
        usb = std::move(usbEnumerator_);
    }
    radio.reset();
    usb.reset();
}

std::uint8_t CCommunicationHandler::CountFoundDetectors(std::uint32_t kind) {
    std::lock_guard guard(foundLock_);
    for (const auto& group : groups_)
        if (group.Kind == kind)
            return static_cast<std::uint8_t>(group.Records.size());
    return 0;
}

// The callback runs with foundLock_ held, so it should be short, and it must copy what it wants to
// keep. The result is 1 when the kind has a group, even an empty one for which the callback is
// never called.
std::uint16_t CCommunicationHandler::CopyFoundDetectorInfos(
    std::uint32_t kind, const std::function<void(std::size_t, const DetectorInfo&)>& assign) {
    std::lock_guard guard(foundLock_);
    for (const auto& group : groups_) {
        if (group.Kind != kind)
            continue;
        for (std::size_t i = 0; i < group.Records.size(); ++i)
            assign(i, group.Records[i].Info);
        return 1;
    }
    return 0;
}

// A new record goes in before the first one with an equal or greater NameSerial: adding 7 to 5 and
// 9 places it between them. Adding 9 again returns 0 and changes neither the stored record nor the
// seen flags.
std::uint16_t CCommunicationHandler::AddFoundDetector(const ScanResult& result) {
    std::lock_guard guard(foundLock_);
    auto group = std::find_if(groups_.begin(), groups_.end(),
                              [&](const auto& g) { return g.Kind == result.Info.Kind; });
    if (group == groups_.end()) {
        groups_.push_back({result.Info.Kind, {}});
        group = std::prev(groups_.end());
    }
    auto& records = group->Records;
    auto position = std::find_if(records.begin(), records.end(), [&](const ScanResult& r) {
        return r.Info.NameSerial >= result.Info.NameSerial;
    });
    if (position != records.end() && position->Info.NameSerial == result.Info.NameSerial)
        return 0;
    records.insert(position, result);
    if (result.ConnectionKind == kRadioConnection)
        radioDetectorSeen_ = 1;
    else
        usbDetectorSeen_ = 1;
    return 1;
}

void CCommunicationHandler::RemoveFoundByPath(const std::wstring& path) {
    // A record without a device path matches no path, because an empty optional never equals a
    // string.
    RemoveFirstFoundInEachGroup([&](const ScanResult& r) { return r.DevicePath == path; });
}

void CCommunicationHandler::RemoveFoundByRadioAddress(std::uint32_t low, std::uint32_t high) {
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 0x0000000100000002.
    const std::uint64_t address = (std::uint64_t{high} << 32) | low;
    RemoveFirstFoundInEachGroup([&](const ScanResult& r) { return r.RadioAddress == address; });
}

// Removes at most one record from each group. A group that becomes empty stays in the list, which
// is why code that reads front() tests for an empty group first.
void CCommunicationHandler::RemoveFirstFoundInEachGroup(
    const std::function<bool(const ScanResult&)>& matches) {
    std::lock_guard guard(foundLock_);
    for (auto& group : groups_) {
        auto found = std::find_if(group.Records.begin(), group.Records.end(), matches);
        if (found != group.Records.end())
            group.Records.erase(found);
    }
}

void CCommunicationHandler::ClearFoundDetectors() {
    std::lock_guard guard(foundLock_);
    groups_.clear();
}

// --- connected detectors ---

bool CCommunicationHandler::GroupMatches(const FoundDetectorGroup& group,
                                         std::uint8_t connectKind) {
    if (connectKind >= kConnectKinds.size() || group.Records.empty())
        return false;
    const std::uint32_t kind = group.Records.front().Info.Kind;
    // Kinds outside 1 to 5 fold into 0, so a group of kind 7 is reached through connect kind 0.
    const std::uint32_t groupKind = kind >= 1 && kind <= 5 ? kind : 0;
    return kConnectKinds[connectKind].groupKind == groupKind;
}

CCommunicationHandler::Detector CCommunicationHandler::CreateDetector(
    const ScanResult& record, std::uint8_t uniqueSerialFlag) {
    if (record.ConnectionKind == kRadioConnection)
        return std::make_shared<CZigBeeDetector>(record.Info, record.RadioAddress,
                                                 uniqueSerialFlag);
    return std::make_shared<CUSBDetector>(record.Info, record.DevicePath.value_or(L""),
                                          uniqueSerialFlag);
}

// The ids are both input and output: a found NameSerial goes in and the new id, raw serial plus
// the kind's offset, comes back in the same slot. A request that matches nothing leaves its slot
// alone, and the result is 1 if at least one connected. A count of 0 is valid and disconnects
// every found detector.
std::uint16_t CCommunicationHandler::ConnectToDetectors(std::uint32_t* ids,
                                                        const std::uint8_t* kinds,
                                                        std::uint8_t count) {
    if (count > 0 && (!ids || !kinds))
        return 0;
    const std::uint8_t mode = applicationMode_;
    std::uint16_t result = 0;
    for (std::uint8_t i = 0; i < count; ++i) {
        // Pick the record and give it its new id under the lock; talk to it outside.
        std::optional<ScanResult> chosen;
        std::uint32_t newId = 0;
        {
            std::lock_guard guard(foundLock_);
            for (auto& group : groups_) {
                if (!GroupMatches(group, kinds[i]))
                    continue;
                auto record =
                    std::find_if(group.Records.begin(), group.Records.end(),
                                 [&](const ScanResult& r) { return r.Info.NameSerial == ids[i]; });
                if (record == group.Records.end())
                    continue;
                // Copied before the record is renamed, so the copy still carries the old
                // NameSerial; the detector built from it gets the new one through SetNameSerial
                // below.
                chosen = *record;
                newId = record->Info.RawSerial + kConnectKinds[kinds[i]].idOffset;
                record->Info.NameSerial = newId;
                break;
            }
        }
        if (!chosen)
            continue;
        if (chosen->ConnectionKind == kRadioConnection)
            radioDetectorSeen_ = 1;
        else
            usbDetectorSeen_ = 1;
        Detector detector = CreateDetector(*chosen, mode);
        Detector replaced;
        {
            std::lock_guard guard(connectedLock_);
            // Indexing creates an empty slot for a new id, so the exchange yields null unless that
            // id was already connected.
            auto& slot = connected_[newId];
            replaced = std::exchange(slot, detector);
        }
        // Connecting an id again replaces its old object, which is told to let go first.
        if (replaced)
            replaced->SetConnectionStatus(kConnectionLost, 0);
        // Drops this reference to the old object before the new one starts to connect to the same
        // detector.
        replaced.reset();
        ids[i] = newId;
        detector->SetConnectionStatus(kConnected, kConnectKinds[kinds[i]].connectFlag);
        detector->SetNameSerial(newId);
        result = 1;
    }

    // This second pass depends on the first having written the new id to both the record and the
    // ids array: a connected record now matches its request by that new id and is spared. The
    // remaining records are collected under the lock and told afterwards that they are not
    // connected.
    std::vector<ScanResult> unchosen;
    {
        std::lock_guard guard(foundLock_);
        for (const auto& group : groups_) {
            for (const auto& record : group.Records) {
                bool wanted = false;
                for (std::uint8_t i = 0; i < count && !wanted; ++i)
                    wanted = ids[i] == record.Info.NameSerial && GroupMatches(group, kinds[i]);
                if (!wanted)
                    unchosen.push_back(record);
            }
        }
    }
    for (const auto& record : unchosen)
        CreateDetector(record, mode)->SetConnectionStatus(kConnectionLost, 0);

    StartUpdateThread();
    CZigBeeHandler::GetZigBeeHandler()->PruneNodes();
    return result;
}

// The swap empties the map in one step, so other callers stop finding these detectors before the
// slow disconnects begin. The wait is skipped when there was nothing to disconnect.
void CCommunicationHandler::DisconnectAllDetectors() {
    std::map<std::uint32_t, Detector> moved;
    {
        std::lock_guard guard(connectedLock_);
        moved.swap(connected_);
    }
    for (auto& [id, detector] : moved)
        detector->SetConnectionStatus(kConnectionLost, 0);
    if (!moved.empty())
        waitForRadioDisconnects(1000);
}

std::uint16_t CCommunicationHandler::ForgetDetector(std::uint32_t id) {
    // Declared before the guard and so destroyed after it: if this is the last reference, the
    // detector's destructor runs with connectedLock_ already released.
    Detector forgotten;
    std::lock_guard guard(connectedLock_);
    if (auto found = connected_.find(id); found != connected_.end()) {
        forgotten = std::move(found->second);
        connected_.erase(found);
    }
    return 1;
}

CCommunicationHandler::Detector CCommunicationHandler::FindConnectedDetector(std::uint32_t id) {
    std::lock_guard guard(connectedLock_);
    auto found = connected_.find(id);
    // The shared pointer keeps the detector alive for the caller even if it is removed from the
    // map in the meantime.
    return found == connected_.end() ? nullptr : found->second;
}

std::vector<CCommunicationHandler::Detector> CCommunicationHandler::ConnectedDetectors() {
    std::lock_guard guard(connectedLock_);
    std::vector<Detector> result;
    result.reserve(connected_.size());
    for (const auto& [id, detector] : connected_)
        result.push_back(detector);
    return result;
}

void CCommunicationHandler::RekeyDetector(std::uint32_t oldId, std::uint32_t newId) {
    // One lock spans the removal and the reinsertion, so no other thread can look in between and
    // find the detector under neither id.
    std::lock_guard guard(connectedLock_);
    auto found = connected_.find(oldId);
    if (found == connected_.end())
        return;
    Detector detector = std::move(found->second);
    connected_.erase(found);
    connected_.emplace(newId, std::move(detector));
}

// A connected detector answers for itself. Otherwise a found radio record of that kind and id is
// copied and a temporary detector made from it is asked, outside the lock. The result is 0 when
// neither exists.
std::uint8_t CCommunicationHandler::ReadRadioRssi(std::uint32_t id, std::uint32_t kind) {
    if (Detector detector = FindConnectedDetector(id))
        return detector->GetZigBeeRSSI();
    std::optional<ScanResult> record;
    {
        std::lock_guard guard(foundLock_);
        for (const auto& group : groups_) {
            if (group.Records.empty() || group.Records.front().Info.Kind != kind)
                continue;
            auto found =
                std::find_if(group.Records.begin(), group.Records.end(), [&](const ScanResult& r) {
                    return r.ConnectionKind == kRadioConnection && r.Info.NameSerial == id;
                });
            if (found != group.Records.end()) {
                record = *found;
                break;
            }
        }
    }
    if (!record)
        return 0;
    CZigBeeDetector temporary(record->Info, record->RadioAddress, 0);
    return temporary.GetZigBeeRSSI();
}

// --- update thread ---

void CCommunicationHandler::StartUpdateThread() {
    std::lock_guard guard(updateLock_);
    if (updateThread_.joinable())
        return;
    // Set before the thread starts, because the loop ends at once if it reads false. The new
    // thread also waits for updateLock_ until this method has stored its handle.
    updateRun_ = true;
    updateThread_ = std::thread([this] { runThreadBody([this] { BatteryUpdateLoop(); }); });
}

// The join happens without the lock, because the loop needs updateLock_ to see the flag and leave.
// It must not be called from the update thread, which would then be joining itself.
void CCommunicationHandler::StopUpdateThread() {
    std::thread thread;
    {
        std::lock_guard guard(updateLock_);
        if (!updateThread_.joinable())
            return;
        updateRun_ = false;
        thread = std::move(updateThread_);
    }
    updateChanged_.notify_all();
    thread.join();
}

void CCommunicationHandler::BatteryUpdateLoop() {
    std::unique_lock lock(updateLock_);
    while (updateRun_) {
        platform::clock().waitFor(lock, updateChanged_, platform::kInfinite,
                                  [&] { return !updateRun_ || !updatePaused_; });
        if (!updateRun_)
            break;
        cycleRunning_ = true;
        const std::uint32_t start = platform::tickCount();
        // Released while talking to the detectors, so that stopping or pausing can take the lock
        // during a slow cycle.
        lock.unlock();
        for (const Detector& detector : ConnectedDetectors()) {
            BatteryStatus battery{};
            try {
                detector->GetBatteryStatus(battery, 1);
            } catch (...) {
                // A failing detector ends this cycle only; the thread lives on and starts again
                // from the first detector next period.
                break;
            }
            // Checked after each detector, so a stop request waits for one battery query at most
            // and not for the whole list.
            std::lock_guard guard(updateLock_);
            if (!updateRun_)
                break;
        }
        lock.lock();
        cycleRunning_ = false;
        updateChanged_.notify_all();
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32. Only the rest of the period is waited, and a cycle that took longer is
        // followed by the next at once.
        const std::uint32_t elapsed = platform::tickCount() - start;
        if (elapsed < kUpdatePeriodMs)
            platform::clock().waitFor(lock, updateChanged_, kUpdatePeriodMs - elapsed,
                                      [&] { return !updateRun_; });
    }
}

// Returns only when no cycle is running. The flag is set under the same lock that saw the cycle
// end, so no new one can slip in between. Called from within a cycle, it would wait for itself for
// ever.
void CCommunicationHandler::PauseUpdates() {
    std::unique_lock lock(updateLock_);
    platform::clock().waitFor(lock, updateChanged_, platform::kInfinite,
                              [&] { return !cycleRunning_; });
    updatePaused_ = true;
}

void CCommunicationHandler::ResumeUpdates() {
    {
        std::lock_guard guard(updateLock_);
        updatePaused_ = false;
    }
    updateChanged_.notify_all();
}

// --- device change ---

void CCommunicationHandler::CheckUsbDevicesPresent() {
    if (scanState_ == 1) {
        // Holding the lock keeps DeleteEnumerators from taking the enumerators away during the
        // recheck.
        std::lock_guard guard(enumeratorLock_);
        if (!usbScanDone_ && usbEnumerator_)
            usbEnumerator_->Recheck();
        if (!radioScanDone_ && radioEnumerator_)
            radioEnumerator_->Recheck();
        return;
    }
    const std::vector<std::wstring> plugged = PluggedUsbDevices();
    // The loop walks a copy of the connected list, so the map may change meanwhile. A USB detector
    // whose path is no longer among the plugged devices is closed; radio detectors and those
    // without a path are left alone.
    for (const Detector& detector : ConnectedDetectors()) {
        if (detector->GetConnectionKind() != kUsbConnection)
            continue;
        auto* usb = dynamic_cast<CUSBDetector*>(detector.get());
        if (!usb || usb->GetDevicePath().empty())
            continue;
        if (std::find(plugged.begin(), plugged.end(), usb->GetDevicePath()) == plugged.end()) {
            usb->CloseTransport();
            usb->GiveUp();
        }
    }
}

}  // namespace protocol
