// Registers the application with the protocol library, runs the scan, connect and
// post-connect sequence, and answers whether a detector is connected.
#pragma once

#include <string>

#include "instrument/_CHalvexQuery.h"

namespace instrument {

class CHalvexQuery : public _CHalvexQuery {
  public:
    void RegisterApp() override;
    void CloseApp() override;
    void ScanAndConnectToDetector() override;
    bool IsDetectorConnected() override;
    void SendDetectorType(std::int32_t mednDetector) override;
    void ResetTheDetectors() override;

    bool mfScanAborted = false;

  private:
    // The counts found per kind 1 to 5, "c1,c2,c3,c4,c5"; "" when the scan was stopped.
    std::string scanStep();
    void connectStep(std::uint8_t total, std::int32_t kind, std::int32_t count, bool last);
    void batteryStep();
};

// After a connection: overdue calibrations and invalid target/filters, told to the operator.
void RunPostConnectChecks();

}  // namespace instrument
