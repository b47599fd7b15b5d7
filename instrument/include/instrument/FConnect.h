// The modal window in which the operator picks the found detectors to connect: one list
// entry per detector function, at most one ticked in the detector group and one in the mAs
// group, the selected entry's calibration and versions, and the connection itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/Image.h>
#include <forms/Label.h>
#include <forms/ListView.h>

#include "instrument/Records.h"

namespace instrument {

class FConnect : public forms::Form {
  public:
    FConnect();

    // The window of the calling thread; its kind list and required kind outlive loads.
    static std::shared_ptr<FConnect> instance();

    void InitTheDetectorArray() { mlDetectorKinds.clear(); }
    void DetectorName(std::int32_t kind) { mlDetectorKinds.push_back(kind); }
    void pbyteNoOfDetector(std::uint8_t count) { mbyteNoOfDetector = count; }
    void ConfigDetectorName(std::int32_t lDetectorName) { mlRequiredKind = lDetectorName; }
    const std::vector<std::int32_t>& detectorKinds() const { return mlDetectorKinds; }
    std::int32_t requiredKind() const { return mlRequiredKind; }

    bool mfConnect = false;

    std::shared_ptr<forms::ListView> lvwDetector;
    std::shared_ptr<forms::Label> lblSelectDetectors;
    std::shared_ptr<forms::Label> lblCalDt;
    std::shared_ptr<forms::Label> lblCalDuedt;
    std::shared_ptr<forms::Label> lblHWVer;
    std::shared_ptr<forms::Label> lblSWVer;
    std::shared_ptr<forms::Image> Image1;
    std::shared_ptr<forms::Image> Image2;
    std::shared_ptr<forms::CommandButton> btnConnect;
    std::shared_ptr<forms::CommandButton> btnCancel;

    // Connects the ticked entries; true whenever the protocol library was asked.
    bool SaveNConnectToDetectors();
    // The kind the ticked devices make together (0 for a pair that makes none).
    std::int32_t GetCombinedDetectorKind() const;

  private:
    void layout();
    void onLoad();
    void fetchRecords();
    void onItemClick(forms::ListItem& item);
    void onItemCheck(forms::ListItem& item);
    void onConnect();
    void onCancel();
    void ShowDetectorDetails(forms::ListItem& item);
    void ClearDetectorDetails();
    // Refused or abandoned attempt: no device may count as connected.
    void forgetAttempt();

    std::vector<std::int32_t> mlDetectorKinds;
    std::uint8_t mbyteNoOfDetector = 0;
    std::int32_t mlRequiredKind = 0;
    std::vector<DetectorInfo> mDetectorInfos;
    bool attempted_ = false;
};

// The connect code of a ticked entry: its key's prefix with the device's kind.
struct ConnectCodes {
    std::int32_t kind = 0;         // ConnectedDetectorKinds
    std::uint8_t connectKind = 0;  // ConnectKind
};
ConnectCodes connectCodes(const std::string& key, std::uint32_t deviceKind);

// The due date of a calibration: a year on; 29 February falls due on 1 March.
CalDate dueDate(CalDate date);

}  // namespace instrument
