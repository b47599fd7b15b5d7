// What every CHalvexKivo and CHalvexQuery of one UI thread shares: the connected detectors
// with their kinds and flags, the mode and settings texts, the measurement settings record,
// battery and measurement state, and the status latches kept for the poll.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "instrument/Records.h"

namespace instrument {

// The one-shot latches of a status record, kept until the poll takes them.
struct KeptLatches {
    std::uint16_t StartLatch = 0;
    std::uint16_t DataLatch = 0;
    std::uint16_t EndLatch = 0;
    std::uint16_t Status4Latch = 0;
};

struct LibraryState {
    // Never dimensioned until the first object or connect attempt; then never empty.
    std::optional<std::vector<DetectorInfo>> ConnectedDetectors;
    std::optional<std::vector<std::int32_t>> ConnectedDetectorKinds;
    std::vector<DetectorState> DetectorStates;

    std::string CurrentModeText;
    std::string CurrentSettingsText;
    MeasurementSettingsRecord CurrentMeasurementSettings{};
    bool MeasurementsEnabled = false;
    bool ChargingStatus = false;
    std::uint8_t BatteryPercentage = 0;
    bool DosimeterSettingsSent = false;

    std::map<std::uint32_t, KeptLatches> keptLatches;  // by DetectorId
};

// The state of the calling thread.
LibraryState& libraryState();

// The three connected-device lists as one zero entry each ("no detector").
void resetConnectedDevices();
// The connected detectors (dimensioned to one zero entry when never dimensioned).
std::vector<DetectorInfo>& connectedDetectors();
// The kind of entry i; 0 for an entry without one.
std::int32_t connectedKind(std::size_t index);
// DetectorId of a record as the signed number the members test ("above 0").
inline std::int32_t signedId(const DetectorInfo& info) {
    return static_cast<std::int32_t>(info.NameSerial);
}

// The one status reader: every NRGetDetectorStatus goes through here. The library clears its
// latches when they are copied out, so the ones this copy carried are kept (ORed) per
// DetectorId until the poll takes them; the record returned shows them.
NRDetectorStatus readDetectorStatus(std::uint32_t id);
// The same, handing the kept latches over to the caller (the measurement poll).
NRDetectorStatus takeDetectorStatus(std::uint32_t id);

namespace testing {
// A fresh state for the calling thread, as a new UI thread starts.
void resetLibraryState();
}  // namespace testing

}  // namespace instrument
