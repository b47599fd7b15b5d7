// The modal window of a detector's zero error: Retry checks again, Connect switches the
// detector off and scans anew. One instance per UI thread serves the library.
#pragma once

#include <memory>

#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/Image.h>
#include <forms/Label.h>

namespace instrument {

class FZeroMeasurement : public forms::Form {
  public:
    FZeroMeasurement();
    static std::shared_ptr<FZeroMeasurement> instance();

    bool mfScanInit = false;

    std::shared_ptr<forms::Image> imgErrorIcon;
    std::shared_ptr<forms::Label> lblSerialNumber;
    std::shared_ptr<forms::Label> lblSuggestion;
    std::shared_ptr<forms::Label> Label1;
    std::shared_ptr<forms::Label> Label2;
    std::shared_ptr<forms::CommandButton> btnRetry;
    std::shared_ptr<forms::CommandButton> btnConnect;
};

}  // namespace instrument
