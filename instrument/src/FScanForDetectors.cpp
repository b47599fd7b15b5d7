/*
 * Shows a modal window with a moving picture while the library looks for detectors. One timer
 * drives everything: its first tick starts the scan, and later ticks advance the picture and poll
 * the library until the scan ends. The window then hides itself, which returns control to the code
 * that showed it. That code reads mfScanStopped to tell a finished scan from one ended with Stop.
 */
#include "instrument/FScanForDetectors.h"

#include <string>

#include <automation/error.h>
#include <forms/Application.h>
#include <host/LanguageService.h>

#include "Pictures.h"
#include "instrument/MCommUtils.h"
#include "instrument/NRdllFunctions.h"

namespace instrument {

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
    for (int frame = 1; frame <= kScanFrames; ++frame) {
        ImageList1->ListImages().Add({}, "Scan" + std::to_string(frame), scanPicture(frame));
    }

    // The moving picture at the left, the hints beside it, Stop below (Enter and Escape).
    Move(0, 0, 5400, 2400);
    Image1->Move(240, 240, 480, 480);
    lblSuggestions->Move(960, 240, 4080, 255);
    Label1->Move(1200, 555, 3840, 255);
    Label2->Move(1200, 870, 3840, 255);
    btnStop->Move((ScaleWidth() - 1215) / 2, 1380, 1215, 375);
    btnStop->Default(true);
    btnStop->Cancel(true);

    Load.connect([this] { onLoad(); });
    Activate.connect(
        [this] { automation::skipOnError([&] { CenterCursorOnWindow(btnStop->hWnd()); }); });
    Timer1->TimerEvent.connect([this] { onTick(); });
    btnStop->Click.connect([this] {
        // The timer is switched off and the flag set before Hide and DoEvents, because a tick that
        // is still in progress tests the flag once its own DoEvents returns.
        automation::skipOnError([&] { Timer1->Enabled(false); });
        mfScanStopped = true;
        automation::skipOnError([&] { Hide(); });
        automation::skipOnError([] { forms::DoEvents(); });
    });
    Unload.connect([this](std::int16_t&) {
        automation::skipOnError([&] {
            if (Timer1->Enabled()) {
                Timer1->Enabled(false);
            }
        });
    });
}

void FScanForDetectors::showPicture() {
    // Pictures count from 1. The check leaves the image alone if the list holds fewer pictures
    // than the index.
    if (mbyteImageIndex <= ImageList1->ListImages().Count()) {
        Image1->Picture(ImageList1->ListImages().Item(mbyteImageIndex).Picture());
    }
}

void FScanForDetectors::onLoad() {
    automation::skipOnError([&] { Timer1->Enabled(false); });
    automation::skipOnError([&] {
        Caption(T("22413::Scanning..."));
        host::languageService().TranslateControls("Halvex", Controls());
    });
    mbyteImageIndex = 1;
    mfScanStopped = false;
    automation::skipOnError([&] { showPicture(); });
    automation::skipOnError([] { forms::DoEvents(); });
    automation::skipOnError([&] {
        // The scan is not started here but in the first tick, which the short interval brings on
        // almost at once. mfStartScan marks that tick.
        Timer1->Interval(1);
        mfStartScan = true;
        Timer1->Enabled(true);
    });
}

// The timer stays off while a tick works and is enabled again only at the end, so ticks cannot
// overlap even though DoEvents lets other messages in.
void FScanForDetectors::onTick() {
    automation::skipOnError([&] { Timer1->Enabled(false); });
    if (mfStartScan) {
        NR(NRScanForDetectors);
        // After the scan has been started, the interval is lengthened to the pace of picture
        // changes and status polls.
        automation::skipOnError([&] { Timer1->Interval(200); });
        mfStartScan = false;
    }
    ++mbyteImageIndex;
    if (mbyteImageIndex > ImageList1->ListImages().Count()) {
        mbyteImageIndex = 1;
    }
    automation::skipOnError([&] { showPicture(); });
    automation::skipOnError([] { forms::DoEvents(); });
    // Without this test, a scan still in progress would switch the timer back on after Stop had
    // turned it off and hidden the window.
    if (mfScanStopped) {
        return;  // Stop was pressed while the messages ran
    }
    // A status of 1 keeps the polling going. Any other value ends it by hiding the window, with
    // mfScanStopped still false.
    if (NR(NRGetScanCompleteStatus) == 1) {
        automation::skipOnError([&] { Timer1->Enabled(true); });
    } else {
        automation::skipOnError([&] { Hide(); });
    }
}

}  // namespace instrument
