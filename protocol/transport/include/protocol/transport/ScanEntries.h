// The found list of a scan: devices (by path or radio address) and their probe states, walked
// by the scan thread while a device-change recheck may drop and add entries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace protocol {

template <class Key, class Probe>
class ScanEntries {
  public:
    enum State : std::uint32_t { New = 1, Probing = 2, Finished = 3 };
    struct Entry {
        Key Device;
        std::uint32_t State = New;
    };

    // Replaces the entries by new ones, in order.
    void reset(const std::vector<Key>& keys) {
        std::lock_guard guard(lock_);
        entries_.clear();
        for (const Key& key : keys)
            entries_.push_back({key, New});
    }

    // Probes every new entry in turn while run() holds: makeProbe(key) builds the probe,
    // probe(key, Probe&) reports a qualifying device and says whether a result was added.
    // An entry that a recheck dropped during its probe has that result withdrawn, and the walk
    // starts again from the first entry.
    template <class Run, class Make, class ProbeOne, class Withdraw>
    void walk(Run run, Make makeProbe, ProbeOne probe, Withdraw withdraw) {
        std::unique_lock lock(lock_);
        auto it = entries_.begin();
        while (run() && it != entries_.end()) {
            if (it->State != New) {
                ++it;
                continue;
            }
            it->State = Probing;
            const Key key = it->Device;
            std::shared_ptr<Probe> current = makeProbe(key);
            probe_ = current;
            probeTaken_ = false;
            lock.unlock();
            const bool added = probe(key, *current);
            lock.lock();
            if (probeTaken_) {
                if (added)
                    withdraw(key);
                probeTaken_ = false;
                it = entries_.begin();
            } else {
                it->State = Finished;
                probe_.reset();
                ++it;
            }
            lock.unlock();
            current.reset();  // stops its threads outside the lock
            lock.lock();
        }
    }

    // After a device change: entries whose key is gone are dropped (a reported one is
    // withdrawn, one being probed loses its probe, which is returned), new keys are appended.
    template <class Withdraw>
    std::shared_ptr<Probe> recheck(const std::vector<Key>& keys, Withdraw withdraw) {
        std::shared_ptr<Probe> taken;
        std::lock_guard guard(lock_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (std::find(keys.begin(), keys.end(), it->Device) != keys.end()) {
                ++it;
                continue;
            }
            if (it->State == Finished) {
                withdraw(it->Device);
            } else if (it->State == Probing && probe_) {
                taken = std::move(probe_);
                probeTaken_ = true;
            }
            it = entries_.erase(it);
        }
        for (const Key& key : keys) {
            if (std::none_of(entries_.begin(), entries_.end(),
                             [&](const Entry& entry) { return entry.Device == key; }))
                entries_.push_back({key, New});
        }
        return taken;
    }

  private:
    std::mutex lock_;
    std::list<Entry> entries_;
    std::shared_ptr<Probe> probe_;
    bool probeTaken_ = false;
};

}  // namespace protocol
