// What every CHalvexKivo and CHalvexQuery of one UI thread shares: the connected detectors
// with their kinds and flags, the mode and settings texts, the measurement settings record,
// battery and measurement state, and the status latches kept for the poll.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "instrument/IonChambers.h"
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

    // The dosimeter's ion chambers as last read (or edited in the ion-chamber window).
    std::vector<IonChamberRecord> IonChambers;
    std::uint8_t NoOfIonChambers = 0;
    std::int16_t SelectedIonChamberID = 0;
    std::int16_t SelectedCalFactorID = 0;
    std::string SelectedIonChamberName;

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
// Kinds 3 and 5: the Tavrin dosimeter, alone or with an mAs meter.
inline bool isTavrinKind(std::int32_t kind) {
    return kind == 3 || kind == 5;
}
// DetectorId of a record as the signed number the members test ("above 0").
inline std::int32_t signedId(const DetectorInfo& info) {
    return static_cast<std::int32_t>(info.NameSerial);
}
// The serial number of the first connected dosimeter (kind 3 or 5, serial above 0); 0 when
// there is none.
std::uint32_t firstTavrin();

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
