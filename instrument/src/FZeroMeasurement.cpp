/*
 * Builds the window for a detector zero error, whose two buttons both just hide it. What tells the
 * two answers apart is mfScanInit: Load clears it, Connect sets it and Retry leaves it alone. The
 * constructor creates the controls, places them and then connects the events, so the handlers find
 * complete controls. Caption texts carry a key before "::", and Load passes the controls on for
 * translation.
 */
#include "instrument/FZeroMeasurement.h"

#include <automation/error.h>
#include <host/LanguageService.h>

#include "Pictures.h"
#include "instrument/MCommUtils.h"

namespace instrument {

FZeroMeasurement::FZeroMeasurement() : Form("FZeroMeasurement") {
    imgErrorIcon = add<forms::Image>("imgErrorIcon");
    lblSerialNumber = add<forms::Label>("lblSerialNumber");
    lblSerialNumber->Caption("22415:: Detector Zero Error.");
    lblSuggestion = add<forms::Label>("lblSuggestion");
    lblSuggestion->Caption("22409::Suggestions :");
    Label1 = add<forms::Label>("Label1");
    Label1->Caption("22416::1) Click on Retry to check error status again.");
    Label2 = add<forms::Label>("Label2");
    Label2->Caption(
        "22417::2) Click on Connect to turnoff zero error Detector and initiate scanning");
    btnRetry = add<forms::CommandButton>("btnRetry");
    btnRetry->Caption("22418::Retry");
    btnConnect = add<forms::CommandButton>("btnConnect");
    btnConnect->Caption("22407::Connect");

    // The error symbol at the left, the detector and the hints beside it, the two ways on
    // at the bottom right; Retry is the default, as the cursor stands on it.
    Move(0, 0, 6120, 3000);
    imgErrorIcon->Picture(errorPicture());
    imgErrorIcon->Move(240, 240, 510, 510);
    lblSerialNumber->Move(960, 240, 4920, 255);
    lblSerialNumber->FontBold(true);
    lblSuggestion->Move(960, 675, 4920, 255);
    Label1->Move(1200, 990, 4680, 255);
    Label2->Move(1200, 1305, 4680, 480);
    Label2->WordWrap(true);
    // Both buttons are measured from the right edge: Connect ends 120 before it, and Retry ends
    // 120 before Connect begins, hence two widths plus 240.
    btnRetry->Move(ScaleWidth() - 2 * 1215 - 240, 2100, 1215, 375);
    btnConnect->Move(ScaleWidth() - 1215 - 120, 2100, 1215, 375);
    btnRetry->Default(true);

    Load.connect([this] {
        // Cleared outside skipOnError, so a failing translation cannot keep an earlier Connect
        // answer alive.
        mfScanInit = false;
        automation::skipOnError([this] {
            Caption(T("22414::Zero Error"));
            host::languageService().TranslateControls("Halvex", Controls());
        });
    });
    Activate.connect(
        [this] { automation::skipOnError([this] { CenterCursorOnWindow(btnRetry->hWnd()); }); });
    btnConnect->Click.connect([this] {
        // Set before Hide, because code waiting for the window to close may go on as soon as it is
        // hidden.
        mfScanInit = true;
        Hide();
    });
    btnRetry->Click.connect([this] { Hide(); });
}

std::shared_ptr<FZeroMeasurement> FZeroMeasurement::instance() {
    // One window per thread, built on that thread's first call; later calls share it, together
    // with the flag it last held.
    thread_local std::shared_ptr<FZeroMeasurement> window = std::make_shared<FZeroMeasurement>();
    return window;
}

}  // namespace instrument
