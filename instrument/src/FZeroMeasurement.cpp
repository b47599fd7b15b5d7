#include "instrument/FZeroMeasurement.h"

#include <host/LanguageService.h>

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

    Load.connect([this] {
        mfScanInit = false;
        try {
            Caption(T("22414::Zero Error"));
            host::languageService().TranslateControls("Halvex", Controls());
        } catch (...) {
        }
    });
    Activate.connect([this] {
        try {
            CenterCursorOnWindow(btnRetry->hWnd());
        } catch (...) {
        }
    });
    btnConnect->Click.connect([this] {
        mfScanInit = true;
        Hide();
    });
    btnRetry->Click.connect([this] { Hide(); });
}

std::shared_ptr<FZeroMeasurement> FZeroMeasurement::instance() {
    thread_local std::shared_ptr<FZeroMeasurement> window = std::make_shared<FZeroMeasurement>();
    return window;
}

}  // namespace instrument
