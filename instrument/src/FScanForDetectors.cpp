#include "instrument/FScanForDetectors.h"

#include <forms/Application.h>
#include <host/LanguageService.h>

#include "instrument/MCommUtils.h"
#include "instrument/NRdllFunctions.h"

namespace instrument {

namespace {
// Each step of the window goes on after a failing one.
template <typename F>
void step(F f) {
    try {
        f();
    } catch (...) {
    }
}
}  // namespace

FScanForDetectors::FScanForDetectors() : Form("FScanForDetectors") {
    Image1 = add<forms::Image>("Image1");
    ImageList1 = add<forms::ImageList>("ImageList1");
    lblSuggestions = add<forms::Label>("lblSuggestions");
    lblSuggestions->Caption("22409::Suggestions : ");
    Label1 = add<forms::Label>("Label1");
    Label1->Caption("22410::1) Turn on the detector");
    Label2 = add<forms::Label>("Label2");
    Label2->Caption("22411::2) Bring the detector within range");
    btnStop = add<forms::CommandButton>("btnStop");
    btnStop->Caption("22412::Stop");
    Timer1 = add<forms::Timer>("Timer1");

    Load.connect([this] { onLoad(); });
    Activate.connect([this] { step([&] { CenterCursorOnWindow(btnStop->hWnd()); }); });
    Timer1->TimerEvent.connect([this] { onTick(); });
    btnStop->Click.connect([this] {
        step([&] { Timer1->Enabled(false); });
        mfScanStopped = true;
        step([&] { Hide(); });
        step([] { forms::DoEvents(); });
    });
    Unload.connect([this](std::int16_t&) {
        step([&] {
            if (Timer1->Enabled()) {
                Timer1->Enabled(false);
            }
        });
    });
}

void FScanForDetectors::showPicture() {
    if (mbyteImageIndex <= ImageList1->ListImages().Count()) {
        Image1->Picture(ImageList1->ListImages().Item(mbyteImageIndex).Picture());
    }
}

void FScanForDetectors::onLoad() {
    step([&] { Timer1->Enabled(false); });
    step([&] {
        Caption(T("22413::Scanning..."));
        host::languageService().TranslateControls("Halvex", Controls());
    });
    mbyteImageIndex = 1;
    mfScanStopped = false;
    step([&] { showPicture(); });
    step([] { forms::DoEvents(); });
    step([&] {
        Timer1->Interval(1);
        mfStartScan = true;
        Timer1->Enabled(true);
    });
}

void FScanForDetectors::onTick() {
    step([&] { Timer1->Enabled(false); });
    if (mfStartScan) {
        NR(NRScanForDetectors);
        step([&] { Timer1->Interval(200); });
        mfStartScan = false;
    }
    ++mbyteImageIndex;
    if (mbyteImageIndex > ImageList1->ListImages().Count()) {
        mbyteImageIndex = 1;
    }
    step([&] { showPicture(); });
    step([] { forms::DoEvents(); });
    if (mfScanStopped) {
        return;  // Stop was pressed while the messages ran
    }
    if (NR(NRGetScanCompleteStatus) == 1) {
        step([&] { Timer1->Enabled(true); });
    } else {
        step([&] { Hide(); });
    }
}

}  // namespace instrument
