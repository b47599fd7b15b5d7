// The modal window standing while the protocol library searches for detectors: starts the
// scan on its first tick, polls every 200 ms until the scan ends, lets the operator stop.
#pragma once

#include <cstdint>
#include <memory>

#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/Image.h>
#include <forms/ImageList.h>
#include <forms/Label.h>
#include <forms/Timer.h>

namespace instrument {

class FScanForDetectors : public forms::Form {
  public:
    FScanForDetectors();

    bool mfScanStopped = false;

    std::shared_ptr<forms::Image> Image1;
    std::shared_ptr<forms::ImageList> ImageList1;
    std::shared_ptr<forms::Label> lblSuggestions;
    std::shared_ptr<forms::Label> Label1;
    std::shared_ptr<forms::Label> Label2;
    std::shared_ptr<forms::CommandButton> btnStop;
    std::shared_ptr<forms::Timer> Timer1;

  private:
    void onLoad();
    void onTick();
    void showPicture();

    bool mfStartScan = false;
    std::uint8_t mbyteImageIndex = 1;
};

}  // namespace instrument
