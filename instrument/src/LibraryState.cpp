/*
 * Holds the instrument state, one copy per thread, and gives access to the connected detectors and
 * their status. Detector infos, kinds and states are parallel lists matched by index. Status reads
 * gather latches per detector ID until a reader takes them, so one reader does not hide an event
 * from another.
 */
#include "instrument/LibraryState.h"

#include "instrument/NRdllFunctions.h"

namespace instrument {

namespace {
thread_local LibraryState state;

// After this both sides hold the union, so a latch seen in an earlier read still shows in the
// current status.
void mergeLatches(KeptLatches& kept, NRMeasurementStatus& status) {
    kept.StartLatch |= status.StartLatch;
    kept.DataLatch |= status.DataLatch;
    kept.EndLatch |= status.EndLatch;
    kept.Status4Latch |= status.Status4Latch;
    status.StartLatch = kept.StartLatch;
    status.DataLatch = kept.DataLatch;
    status.EndLatch = kept.EndLatch;
    status.Status4Latch = kept.Status4Latch;
}
}  // namespace

LibraryState& libraryState() {
    return state;
}

void resetConnectedDevices() {
    state.ConnectedDetectors = std::vector<DetectorInfo>(1, DetectorInfo{});
    state.ConnectedDetectorKinds = std::vector<std::int32_t>(1, 0);
    state.DetectorStates.assign(1, DetectorState{});
}

std::vector<DetectorInfo>& connectedDetectors() {
    // A list not yet set up starts with one blank entry, so callers find an element 0; its kind
    // reads as 0 until kinds are set.
    if (!state.ConnectedDetectors) {
        state.ConnectedDetectors = std::vector<DetectorInfo>(1, DetectorInfo{});
        state.DetectorStates.assign(1, DetectorState{});
    }
    return *state.ConnectedDetectors;
}

std::int32_t connectedKind(std::size_t index) {
    if (!state.ConnectedDetectorKinds || index >= state.ConnectedDetectorKinds->size()) {
        return 0;
    }
    return (*state.ConnectedDetectorKinds)[index];
}

std::uint32_t firstTavrin() {
    const auto& detectors = connectedDetectors();
    for (std::size_t i = 0; i < detectors.size(); ++i) {
        // The ID test skips blank entries, leaving 0 to mean that none was found.
        if (isTavrinKind(connectedKind(i)) && signedId(detectors[i]) > 0) {
            return detectors[i].NameSerial;
        }
    }
    return 0;
}

NRDetectorStatus readDetectorStatus(std::uint32_t id) {
    NRDetectorStatus status = NR(NRGetDetectorStatus, id);
    mergeLatches(state.keptLatches[id], status.Measurement);
    return status;
}

NRDetectorStatus takeDetectorStatus(std::uint32_t id) {
    NRDetectorStatus status = readDetectorStatus(id);
    // Erased after the merge: this caller gets the gathered latches, and the next read starts
    // afresh.
    state.keptLatches.erase(id);
    return status;
}

namespace testing {
void resetLibraryState() {
    state = LibraryState{};
}
}  // namespace testing

}  // namespace instrument
