// The test-guide window: life cycle, the members the elements call, the toolbar and its
// commands, the content pane and the connection and power watch.
#include "testlib/FHalvexTestGuide.h"

#include <algorithm>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/object.h>
#include <automation/strings.h>
#include <forms/Application.h>
#include <forms/Operator.h>
#include <forms/PopupMenus.h>
#include <forms/Screen.h>
#include <forms/UserControl.h>
#include <host/IConfigData.h>
#include <host/ILimitData.h>
#include <host/IResultData.h>
#include <host/ITestGuideConfig.h>
#include <host/testguide/TestGuideHelper.h>
#include <host/testguide/XTestWizard.h>
#include <host/testguide/XTgContentPane.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/_CHalvexKivo.h>
#include <instrument/_CHalvexQuery.h>

#include "TestGuideShared.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/GGlobals.h"
#include "testlib/IHalvexResult.h"
#include "testlib/IWaveform.h"
#include "testlib/MMiscUtils.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestGuideLines.h"
#include "testlib/TestIds.h"
#include "testlib/XDischargeWaveform.h"
#include "testlib/XTransparent.h"

namespace testlib {

using automation::skipOnError;
using namespace testguide;

namespace {

// Consecutive failed power checks of every window of the process.
std::int32_t gPowerFailCount = 0;

// The waveform controls and the pages that hold them both take this colour, so a control does not
// stand out from its page.
constexpr std::int32_t kPageColour = 16244694;

}  // namespace

std::int32_t FHalvexTestGuide::PowerFailCount() {
    return gPowerFailCount;
}

// With the count at 0 the next failed power check is taken as the first of a new run, so it tears
// down the detector state and raises ConnectionLost.
void FHalvexTestGuide::ResetPowerFailCount() {
    gPowerFailCount = 0;
}

// The controls are created and placed first, because the handlers connected at the end reach them
// through this window. The result view is missing here: its kind depends on the test, so
// InitializeTestGuide adds it later.
FHalvexTestGuide::FHalvexTestGuide() : forms::Form("FHalvexTestGuide") {
    Caption("Ovant Test Guide");
    // Move takes the outer size, so the frame's share (outer minus client size) is added on. That
    // leaves a client area of 8895 by 5805, and 5805 is the pane's 5175 plus the toolbar's 630.
    Move(0, 0, 8895 + (Width() - ScaleWidth()), 5805 + (Height() - ScaleHeight()));
    xtTransparent = add<XTransparent>("xtTransparent");
    automation::objectRef(xtTransparent).Move(480, 2880, 8415, 2295);
    automation::objectRef(xtTransparent).Visible(false);
    xtwDetails = add<host::testguide::XTestWizard>("xtwDetails");
    xtwDetails->Move(5880, 240, 2775, 3015);
    xtwWizard = add<host::testguide::XTgContentPane>("xtwWizard");
    xtwWizard->Move(0, 0, 8895, 5175);
    xtbToolbar = add<host::testguide::XTgToolbar>("xtbToolbar");
    xtbToolbar->Move(0, 5175, 8895, 630);
    Timer1 = add<forms::Timer>("Timer1");
    // The timer stays off until the window loads; Form_Load then replaces this interval with its
    // own through StartPowerWatch and turns the watch on.
    Timer1->Enabled(false);
    Timer1->Interval(5000);
    xdwDiscWaveform = add<XDischargeWaveform>("xdwDiscWaveform");
    xdwDiscWaveform->Move(0, 0, 5295, 3375);
    xmAsWaveform = add<XDischargeWaveform>("xmAsWaveform");
    xmAsWaveform->Move(0, 0, 5295, 3375);

    Load.connect([this] { Form_Load(); });
    Activate.connect([this] { Form_Activate(); });
    Unload.connect([this](std::int16_t&) { Form_Unload(); });
    Resize.connect([this] { Form_Resize(); });
    xtbToolbar->ButtonClick.connect(
        [this](const std::shared_ptr<host::testguide::TgToolbarButton>& button, bool clicked) {
            ExecuteToolbarCommand(button, clicked);
        });
    // The pane's height is what the toolbar leaves free, so a toolbar that changes its size has to
    // trigger the same layout as a resized window.
    xtbToolbar->SizeChanged.connect([this] { Form_Resize(); });
    xtbToolbar->LimitsChanged.connect([this] { JudgeStoredAgain(); });
    xtbToolbar->StandardChanged.connect([this] {
        skipOnError([&] {
            const auto& selector = xtbToolbar->StandardSelector();
            automation::objectRef(mResultView)
                .SelectStandard(selector->AlphaName(), selector->CompleteName(),
                                selector->Calculate());
        });
    });
    xtwWizard->PageSelected.connect([this](std::int32_t page) { xtwWizard_PageSelected(page); });
    // A click on the content pane takes the reset overlay away. The message is not used on this
    // path, since a hidden overlay gets no caption.
    xtwWizard->MouseDown.connect([this](std::int16_t, std::int16_t, float, float) {
        DisplaySensorResetScreen(false, "1", false);
    });
    Timer1->TimerEvent.connect([this] { Timer1_Timer(); });
}

FHalvexTestGuide::~FHalvexTestGuide() = default;

// Raises when the toolbar has no such button, so a caller never gets a null pointer but has to run
// under skipOnError. Code for which a missing button is normal asks xtbToolbar directly and tests
// the result, as EnableWakeUpButton does.
std::shared_ptr<host::testguide::TgToolbarButton> FHalvexTestGuide::Button(std::int32_t id) const {
    auto button = xtbToolbar->Button(id);
    if (!button) {
        automation::raise(automation::err::kObjectNotSet);
    }
    return button;
}

// Raises without an element, which is the case before InitializeTestGuide and again after
// Form_Unload has released it.
std::int32_t FHalvexTestGuide::TestID() const {
    if (!mTestElement) {
        automation::raise(automation::err::kObjectNotSet);
    }
    return automation::objectRef(mTestElement).TestID();
}

// Does nothing when the object exists, so the wake-up handler is connected once per object.
// Form_Load calls it first; SetUpToolbar calls it again in case the first creation failed.
void FHalvexTestGuide::EnsureKivo() {
    if (kivo) {
        return;
    }
    kivo = automation::createObjectAs<instrument::_CHalvexKivo>(kKivoProgId);
    // The window's own instrument object tells it when the Wake Up button applies.
    automation::objectRef(kivo).AddWakeUpButton.connect([this](bool fWakeUp) {
        EnableWakeUpButton(fWakeUp);
        // mWakeUpWithdrawn is set only while CheckPowerStatus runs. A withdrawal at another moment
        // just disables the button.
        if (!fWakeUp && mWakeUpWithdrawn) {
            mWakeUpWithdrawn();
        }
    });
}

// The query object is made on first need and then kept. The Start and Disconnect commands call
// this before they use mQuery.
void FHalvexTestGuide::EnsureQuery() {
    if (!mQuery) {
        mQuery = automation::createObjectAs<instrument::_CHalvexQuery>(CRegisterDll::kQueryProgId);
    }
}

// ---------------------------------------------------------------------------- life cycle

void FHalvexTestGuide::Form_Load() {
    mDetectorChecked = false;
    mManualMasSelected = false;
    // The instrument object has to exist before StartPowerWatch below, which resets its idle
    // timer.
    skipOnError([&] { EnsureKivo(); });
    // A starting value only: InitializeTestGuide replaces it with the configured option, or with
    // the kind that measured a stored result.
    mDetectorKind = 1;
    skipOnError([&] { Icon(host::testguide::iconLibrary().GetIcon(101)); });
    skipOnError([&] { host::languageService().TranslateControls("Halvex", Controls()); });
    StartPowerWatch(2000);
    EnablePowerWatch();
}

void FHalvexTestGuide::InitializeTestGuide(const std::shared_ptr<host::ITestElement>& element,
                                           const std::shared_ptr<host::IRunContext>& runContext,
                                           const automation::Variant& message) {
    // Without an element the window keeps the state it has; nothing below runs.
    if (!element) {
        return;
    }
    // This has to be set before the result view is made, because fitPanes asks for the test's id
    // through this member.
    mTestElement = element;
    skipOnError([&] { Caption(host::testguide::testGuideHelper().GetElementTitle(element)); });
    // The kind that measured a stored result, before the option is written over it.
    std::int32_t storedKind = 0;
    skipOnError([&] {
        if (element->TestID() == kMqsaTest) {
            return;
        }
        const auto config = CommonConfig(element);
        if (!config) {
            return;
        }
        storedKind = config->DetectorName();
        // Option 0 leaves both the kind and the configured name alone. Example: name 1 and option
        // 2 give storedKind 1, while the kind and the name become 2. If the element holds a passed
        // or failed result, the block further down puts the name and the kind back to 1, and
        // mDetectorOption stays 2 for the next scan.
        if (config->DetectorOption() != 0) {
            mDetectorKind = config->DetectorOption();
            mDetectorOption = config->DetectorOption();
            config->DetectorName(config->DetectorOption());
        }
        // A stored Manual choice is kept; otherwise the text is derived again from MASInput, true
        // giving Shunt and false giving Clamp. The field holds localized text, so it has to be
        // compared and written through the same keys.
        if (config->TestGuideMASInput() != Lang("25614::Manual")) {
            config->TestGuideMASInput(config->MASInput() ? Lang("25612::Shunt")
                                                         : Lang("25613::Clamp"));
        }
    });
    skipOnError([&] { xtwDetails->ShowText(message); });
    skipOnError([&] {
        // The survey's pages and their comment boxes need a larger window than the grids: as
        // wide as they are, and as high as the screen allows, so that its toolbar stands on a
        // small screen and only the width scrolls there.
        if (element->TestID() == kMqsaTest) {
            // std::max keeps a window that is already larger. On a screen 7200 high the wanted
            // height is min(9300, 7200) = 7200; on one 12000 high it is 9300.
            Move(Left(), Top(), std::max(Width(), 16500.0),
                 std::max(Height(), std::min(9300.0, forms::Screen::Height())));
        }
    });
    skipOnError([&] {
        // The view comes before the two set-up steps at the end: SetUpContentPane hands the
        // control made here to the pane, and the limits need a view to go to.
        mResultView = CreateResultView(element->TestID());
        automation::objectRef(mResultView).Limits(element->Limits());
    });
    skipOnError([&] {
        // Only a pass or a fail counts as a measured result. With another status, or with no
        // result, the kind chosen by the option above stands.
        const auto result = element->Result();
        if (result &&
            (result->Status() == host::kStatusPass || result->Status() == host::kStatusFail)) {
            // A result measured as another kind reopens as that kind.
            if (storedKind != 0) {
                if (const auto config = CommonConfig(element)) {
                    // The name has to go back before the next call, which reads the window's kind
                    // from it. A stored kind of 0 is not written back.
                    config->DetectorName(storedKind);
                }
            }
            SetDetectorKindFromElement(element);
        }
    });
    skipOnError([&] { SetUpContentPane(element, runContext); });
    skipOnError([&] { SetUpToolbar(element, runContext); });
}

// Chooses the view by test: a grid for reproducibility and linearity, a view of its own for the
// survey, a list for the rest. The control is added by its ProgID and kept in mEmbeddedControl for
// layout and focus; the returned pointer is the same object seen as IHalvexResult.
std::shared_ptr<IHalvexResult> FHalvexTestGuide::CreateResultView(std::int32_t testID) {
    std::string progId = "OvantHalvexTest.XResultListView";
    if (testID == kRadioRepro || testID == kRadioLinearity) {
        progId = "OvantHalvexTest.XResultFlxGrid";
    } else if (testID == kMqsaTest) {
        progId = "OvantHalvexTest.XResultMQSA";
    }
    skipOnError([&] { mEmbeddedControl = Controls().Add(progId, "irvResult"); });
    // If the control could not be created, the window goes on without a result view, and fitPanes
    // and Form_Activate do nothing.
    if (!mEmbeddedControl) {
        return nullptr;
    }
    std::shared_ptr<IHalvexResult> view;
    skipOnError([&] {
        auto& shown = automation::objectRef(mEmbeddedControl);
        shown.Move(kResultLeft, kResultTop, kResultWidth, kResultViewHeight);
        shown.Visible(true);
        // Tab goes as a person reads the window: the instructions, the results, the toolbar.
        const std::int32_t toolbar = xtbToolbar->TabIndex();
        // The two controls swap places in the tab order; the toolbar's index is saved first
        // because this line overwrites it. With the toolbar at 3 and the view at 6, the view ends
        // at 3 and the toolbar at 6.
        xtbToolbar->TabIndex(shown.TabIndex());
        shown.TabIndex(toolbar);
    });
    // Earlier layout passes returned at once because there was no embedded control, so the first
    // real fit happens here.
    fitPanes();
    mShowAllColumns = false;
    // A control that does not implement IHalvexResult gives null here, although it stays embedded
    // in the window.
    view = std::dynamic_pointer_cast<IHalvexResult>(mEmbeddedControl);
    // The view is known only by its ProgID, so its events arrive through one generic event and are
    // told apart by name in OnResultViewEvent.
    automation::objectRef(mEmbeddedControl).ObjectEvent.connect([this](forms::EventInfo& info) {
        OnResultViewEvent(info);
    });
    return view;
}

void FHalvexTestGuide::Form_Activate() {
    // The keyboard starts in the results whenever the window becomes active, provided a result
    // view was made.
    if (mEmbeddedControl) {
        skipOnError([&] { automation::objectRef(mEmbeddedControl).SetFocus(); });
    }
}

void FHalvexTestGuide::Form_Unload() {
    // The watch stops first, so that no tick runs against an instrument object that is being
    // closed.
    DisablePowerWatch();
    if (kivo) {
        // The instrument object closes its own window before it is released. A failure there is
        // skipped, and the release still happens.
        skipOnError([&] { automation::objectRef(kivo).CloseWindow(); });
        kivo.reset();
    }
    skipOnError([&] { automation::objectRef(mResultView).UnInitialize(); });
    skipOnError([&] { xtwWizard->Detach(*this); });
    skipOnError([&] { xtwWizard->Clear(); });
    // The element creates this window and the window holds the element; giving up this reference
    // ends the window's share in that circle. TestID raises from here on.
    mTestElement.reset();
    mEmbeddedControl.reset();
}

// ---------------------------------------------------------------------------- members

void FHalvexTestGuide::SetRunState(std::int32_t state, bool fEvaluated) {
    if (state == 0) {
        skipOnError([&] { xtbToolbar->SetRunMode(fEvaluated ? 2 : 0); });
        skipOnError([&] { xtbToolbar->SetNavigationState({}, false, false); });
        // mA values typed while the run went on are stored now that it has ended.
        const auto pending = std::move(mPendingMasEntries);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly. The loop
        // then works on its own list, and an entry added to the member meanwhile cannot disturb
        // it. Entries are stored in the order they were made, so the last one for an exposure is
        // also stored last.
        mPendingMasEntries.clear();
        for (const auto& entry : pending) {
            StoreMasEntry(entry.exposure, entry.text);
        }
    } else if (state == 1) {
        skipOnError([&] { xtbToolbar->SetRunMode(1); });
        skipOnError([&] { xtbToolbar->SetNavigationState({}, true, true); });
    }
}

void FHalvexTestGuide::ShowTestStatus(const std::shared_ptr<host::IResultData>& result) {
    if (result) {
        skipOnError([&] { xtbToolbar->Progress()->Value(result->Status()); });
    }
}

void FHalvexTestGuide::ClearTestStatus() {
    skipOnError([&] { xtbToolbar->Progress()->Value(0); });
}

void FHalvexTestGuide::SetStatusText(const std::string& text) {
    skipOnError([&] {
        // Example: in "25614::Manual" the colons are at position 5, so the text is looked up as a
        // key. In "Result::x" they are at position 6, and the text is shown as it stands.
        const std::size_t at = text.find("::");
        const bool isKey = at != std::string::npos && at < 6;
        xtbToolbar->Progress()->Caption(isKey ? Lang(text) : text);
    });
}

void FHalvexTestGuide::SetDetailsText(const automation::Variant& lines) {
    skipOnError([&] { xtwDetails->ShowTextList(lines); });
}

void FHalvexTestGuide::SetDetailsItems(automation::Array<std::int16_t>& items) {
    // The numbers are not passed on as they came: WholeSteps works out the list from them and from
    // the lines the pane holds now, so SetDetailsText has to be called before this. The outcome
    // goes into a new array, which is the one the pane gets.
    skipOnError([&] {
        auto whole = automation::Array<std::int16_t>::fromVector(
            WholeSteps(xtwDetails->Lines(), items.values()));
        xtwDetails->Invoke(host::testguide::kDispSetActiveItems, {automation::Variant(whole)});
    });
}

void FHalvexTestGuide::DisplayTestResult(const std::shared_ptr<host::ITestElement>& test,
                                         std::uint8_t bExposure) {
    if (test) {
        skipOnError([&] { automation::objectRef(mResultView).ShowTestResult(test, bExposure); });
    }
}

void FHalvexTestGuide::EnableNextButton(bool fEnable) {
    skipOnError([&] { Button(host::testguide::kButtonNext)->Enabled(fEnable); });
}

void FHalvexTestGuide::EnableStartStopButton(bool fEnable) {
    skipOnError([&] { Button(host::testguide::kButtonStart)->Enabled(fEnable); });
}

void FHalvexTestGuide::EnableResetButton(bool fEnable) {
    skipOnError([&] { Button(host::testguide::kButtonStop)->Enabled(fEnable); });
}

void FHalvexTestGuide::ClearResults() {
    skipOnError([&] { automation::objectRef(mResultView).Clear(); });
    // A waveform belongs to a result, so its page disappears with the results. ShowWaveforms
    // brings a page back once there are values to draw.
    skipOnError([&] { xtwWizard->ShowPage(mDischargePage, false); });
    skipOnError([&] { xtwWizard->ShowPage(mMasWavePage, false); });
}

void FHalvexTestGuide::UpdateTestResult(bool fTestStatus, std::uint8_t bWaveFormIndex) {
    skipOnError(
        [&] { automation::objectRef(mResultView).UpdateTestResult(fTestStatus, bWaveFormIndex); });
}

void FHalvexTestGuide::SetDetectorKindFromElement(
    const std::shared_ptr<host::ITestElement>& element) {
    skipOnError([&] {
        // The survey is left out and keeps the current kind. For the other tests the kind follows
        // the configured name, so the name must be right before this is called.
        if (!automation::objectRef(element).Configuration() || element->TestID() == kMqsaTest) {
            return;
        }
        if (const auto config = CommonConfig(element)) {
            mDetectorKind = config->DetectorName();
        }
    });
}

void FHalvexTestGuide::pWaveformExposureNo(std::uint8_t value) {
    // ShowWaveforms puts this number in the header of the curve, so it has to be set before that
    // call.
    mWaveformExposureNo = value;
}

void FHalvexTestGuide::WaveformType(std::uint8_t bWaveformType) {
    // Type 3 sends the next waveform to the mAs page; every other value sends it to the discharge
    // page.
    mWaveformType = bWaveformType;
}

std::int32_t FHalvexTestGuide::DetectorType() const {
    return mDetectorKind;
}

void FHalvexTestGuide::EnableMenuRedoExposure() {
    skipOnError([&] {
        // Three conditions must hold together: a serial number that reads as a number above 0,
        // which is how a present detector is recognised here, a redo that is disabled, and a row
        // for which the menu was opened. Val gives 0 for a text without a leading number, so an
        // empty serial changes nothing.
        const std::string serial = automation::objectRef(kivo).pSerialNumber();
        if (automation::Val(serial) > 0 && mRedoDisabled && mPopupRow >= 1) {
            mRedoDisabled = false;
            // The flag is cleared even when no menu exists. If one does, item 100 is replaced
            // under the same id without a grey flag, which makes it selectable while the menu is
            // still up.
            if (mPopupMenu > 0) {
                forms::ModifyMenu(mPopupMenu, 100, forms::MF_BYCOMMAND | forms::MF_STRING, 100,
                                  Lang("22866::Redo Exposure"));
            }
        }
    });
}

void FHalvexTestGuide::DisplaySensorResetScreen(bool fDisplay, const std::string& sMessage,
                                                bool fRefreshOnly) {
    try {
        // A refresh leaves the visibility alone and ignores fDisplay. An overlay that is showing
        // is placed and captioned again, and a hidden one stays hidden, which is why the next step
        // reads the state back instead of testing the parameter.
        if (!fRefreshOnly) {
            automation::objectRef(xtTransparent).Visible(fDisplay);
        }
        if (automation::objectRef(xtTransparent).Visible()) {
            if (!mEmbeddedControl) {
                automation::raise(automation::err::kObjectNotSet);
            }
            // The overlay takes exactly the result view's present place, so a refresh after a
            // resize moves it along with the view.
            automation::objectRef(xtTransparent)
                .Move(automation::objectRef(mEmbeddedControl).Left(),
                      automation::objectRef(mEmbeddedControl).Top(),
                      automation::objectRef(mEmbeddedControl).Width(),
                      automation::objectRef(mEmbeddedControl).Height());
            // The order matters: the new caption does not centre itself, so ResizeTheLabel follows
            // it, and it needs the size set by Move above. ZOrder 0 then brings the overlay in
            // front of the view.
            automation::objectRef(xtTransparent).LabelCaption(sMessage);
            automation::objectRef(xtTransparent).ResizeTheLabel();
            automation::objectRef(xtTransparent).ZOrder(0);
        } else {
            automation::objectRef(xtTransparent).Visible(false);
        }
    } catch (...) {
        // The error is read inside the handler, while it is still the current one. The box is
        // guarded as well, so a failure to show it does not reach the caller.
        const automation::Error error = automation::currentError();
        skipOnError([&] { forms::MsgBox(error.description(), forms::okOnly, ""); });
    }
}

void FHalvexTestGuide::xtwWizard_PageSelected(std::int32_t page) {
    // The operator left the waveforms for another page. With the flag down, a waveform that
    // arrives outside a run only makes its tab visible and does not pull the operator away.
    if (page != mDischargePage && page != mMasWavePage) {
        mWaveformShown = false;
        return;
    }
    mWaveformShown = true;
    // The flag and the type are set before the event is raised, because a handler that answers
    // with ShowWaveforms depends on both to pick the view and to redraw the open page. Type 1 is
    // the discharge page, 3 the mAs page.
    mWaveformType = page == mDischargePage ? 1 : 3;
    DrawWaveForm.raise(mClickedRow, true, mWaveformType);
}

// ---------------------------------------------------------------------------- content pane

void FHalvexTestGuide::SetUpContentPane(const std::shared_ptr<host::ITestElement>& element,
                                        const std::shared_ptr<host::IRunContext>& runContext) {
    skipOnError([&] { xtwWizard->SetTestElement(element, runContext); });
    skipOnError([&] { xtwWizard->ResultControl(mEmbeddedControl); });
    skipOnError([&] { xtwWizard->DetailsControl(xtwDetails); });
    skipOnError([&] {
        if (element->TestID() == kMqsaTest) {
            // No waveform pages: their views would stand over the survey.
            skipOnError([&] { xdwDiscWaveform->Visible(false); });
            skipOnError([&] { xmAsWaveform->Visible(false); });
            // This leaves only the enclosing lambda: the pane is still attached and laid out for
            // the survey, and both page numbers stay 0.
            return;
        }
        skipOnError([&] {
            xdwDiscWaveform->BackColor(kPageColour);
            // If adding the page fails, the number stays 0 and ShowWaveforms treats the page as
            // missing. A new page starts hidden because there is no curve yet.
            mDischargePage = AddContentPage("22330::kVp [KV]", kPageColour, "TAB_GRAPH_1",
                                            "TAB_GRAPH_2", xdwDiscWaveform);
            xtwWizard->ShowPage(mDischargePage, false);
        });
        skipOnError([&] {
            xmAsWaveform->BackColor(kPageColour);
            mMasWavePage = AddContentPage("22330::kVp [KV]", kPageColour, "TAB_GRAPH_1",
                                          "TAB_GRAPH_2", xmAsWaveform);
            xtwWizard->ShowPage(mMasWavePage, false);
        });
    });
    skipOnError([&] { xtwWizard->Attach(*this); });
    Form_Resize();
}

// Builds a tab item and gives it to the pane together with its control; the returned number is
// what ShowPage and SelectPage take later. A picture that cannot be loaded is skipped and the page
// is still added, while a failure of the caption or of AddPage goes to the caller.
std::int16_t FHalvexTestGuide::AddContentPage(const std::string& captionKey, std::int32_t colour,
                                              const std::string& pictureKey,
                                              const std::string& selectedKey,
                                              const std::shared_ptr<XDischargeWaveform>& control) {
    auto item = std::make_shared<host::testguide::TgPaneItem>();
    item->MaskColor(255);
    item->BackColor(colour);
    // The tab pictures are resources of the library, known by name.
    skipOnError([&] { item->Picture(std::make_shared<forms::Picture>(pictureKey, 24, 24)); });
    skipOnError(
        [&] { item->SelectedPicture(std::make_shared<forms::Picture>(selectedKey, 24, 24)); });
    item->Caption(Lang(captionKey));
    return xtwWizard->AddPage(item, control);
}

void FHalvexTestGuide::Form_Resize() {
    // In the designed size this is 5805 - 630 = 5175. The pane has to be moved before fitPanes,
    // which measures the room inside it.
    skipOnError([&] { xtwWizard->Move(0, 0, ScaleWidth(), ScaleHeight() - xtbToolbar->Height()); });
    fitPanes();
}

void FHalvexTestGuide::fitPanes() {
    // The result view keeps its place and fills the pane to its right and bottom edges, so a
    // larger window shows more of it; the instructions stand above it across its width, below
    // the pane's row of tabs. The survey's pages need their room: its view is never smaller
    // than designed.
    constexpr double kGap = 60;
    constexpr double kRightMargin = 15;
    constexpr double kDetailsTop = 240;
    skipOnError([&] {
        // The window can be resized before InitializeTestGuide has made the result view; there is
        // nothing to fit until then.
        if (!mEmbeddedControl) {
            return;
        }
        auto& view = automation::objectRef(mEmbeddedControl);
        // With 8895 by 5175 inside the pane this gives 8895 - 330 - 15 = 8550 and 5175 - 2310 - 60
        // = 2805. The survey would get the designed height of 2895 instead, as the larger value.
        // The lower bound of 0 keeps a very small window from producing a negative size.
        const double width = std::max(0.0, xtwWizard->ScaleWidth() - kResultLeft - kRightMargin);
        const double height = std::max(0.0, xtwWizard->ScaleHeight() - kResultTop - kGap);
        if (TestID() == kMqsaTest) {
            view.Move(kResultLeft, kResultTop, std::max(kResultWidth, width),
                      std::max(kResultViewHeight, height));
        } else {
            view.Move(kResultLeft, kResultTop, width, height);
        }
        const double top = xtwWizard->PageCount() > 0
                               ? std::max(kDetailsTop, host::testguide::kTabRowHeight + kGap)
                               : kDetailsTop;
        // Above the result view, and never under the toolbar, however many rows it wraps to.
        const double bottom = std::min(view.Top() - kGap, xtwWizard->Top() + xtwWizard->Height());
        // The details pane takes its left edge and width from the result view, so the view has to
        // be placed first. Without tabs it runs from 240 to 2310 - 60 = 2250 and is 2010 high.
        // When a tall toolbar leaves less room than the top needs, the height becomes 0.
        xtwDetails->Move(view.Left(), top, view.Width(), std::max(0.0, bottom - top));
    });
}

void FHalvexTestGuide::ShowWaveforms(const std::shared_ptr<IWaveform>& waveform) {
    if (!waveform) {
        return;
    }
    skipOnError([&] {
        const bool mA = mWaveformType == 3;
        const auto& view = mA ? xmAsWaveform : xdwDiscWaveform;
        const std::int32_t page = mA ? mMasWavePage : mDischargePage;
        // The test has no such page, as with the survey, or adding it failed. Raising here only
        // ends this lambda, so nothing is drawn.
        if (page <= 0) {
            automation::raise(automation::err::kSubscriptOutOfRange);
        }
        // A waveform page is already open, so the curve is redrawn and the page selected again. A
        // waveform without values hides the page and drops the flag, and the next one is then
        // handled as if the operator were on the results.
        if (mWaveformShown) {
            skipOnError([&] { view->AddHeader(mWaveformExposureNo, mWaveformType); });
            skipOnError([&] { view->ShowWaveform(waveform, false); });
            if (waveform->ValueCount() < 1) {
                mWaveformShown = false;
                skipOnError([&] { xtwWizard->ShowPage(page, false); });
            } else {
                mWaveformShown = true;
                skipOnError([&] { xtwWizard->ShowPage(page, true); });
                skipOnError([&] { xtwWizard->SelectPage(page); });
            }
        } else if (waveform->ValueCount() < 1) {
            skipOnError([&] { xtwWizard->ShowPage(page, false); });
        } else {
            // The results are on show: the curve is prepared and its tab appears, but the window
            // changes to it only while a run is in progress. Outside a run the operator stays on
            // the page they chose.
            skipOnError([&] { view->AddHeader(mWaveformExposureNo, mWaveformType); });
            skipOnError([&] { view->ShowWaveform(waveform, false); });
            skipOnError([&] { xtwWizard->ShowPage(page, true); });
            if (RunInProgress()) {
                skipOnError([&] { xtwWizard->SelectPage(page); });
                mWaveformShown = true;
            }
        }
    });
}

// ---------------------------------------------------------------------------- toolbar

std::shared_ptr<host::ITestGuideConfig> FHalvexTestGuide::GetTestGuideConfig(
    const std::shared_ptr<host::IConfigData>& configuration) {
    // The two kinds of configuration have no shared way to the options, so each is tried by a
    // cast. A null or different configuration ends in null, and SetUpToolbar then keeps its
    // default flags.
    if (const auto common = std::dynamic_pointer_cast<CConfigCommon>(configuration)) {
        return common->TestGuideConfig();
    }
    if (const auto survey = std::dynamic_pointer_cast<CConfigMQSA>(configuration)) {
        return survey->TestGuideConfig();
    }
    return nullptr;
}

void FHalvexTestGuide::SetUpToolbar(const std::shared_ptr<host::ITestElement>& element,
                                    const std::shared_ptr<host::IRunContext>& runContext) {
    std::int32_t flags = 7;
    skipOnError([&] {
        if (const auto guide = GetTestGuideConfig(element->Configuration())) {
            // The bit of value 4 is set whatever the configuration says: flags of 1 become 5, and
            // flags of 3 become 7, the same as the default.
            flags = guide->Flags() | 4;
        }
    });
    // The standard buttons must exist before the lines below look them up by id.
    skipOnError([&] { xtbToolbar->CreateButtons(flags, 3); });
    skipOnError([&] { xtbToolbar->SetTestElement(element, runContext); });
    skipOnError([&] {
        const auto limits = element->Limits();
        // The button is hidden both for a test without limits and for limits that offer no dialog.
        Button(host::testguide::kButtonLimits)->Visible(limits && limits->HasDialog());
    });
    skipOnError([&] { Button(host::testguide::kButtonSettings)->Visible(false); });
    // The survey's toolbar is complete at this point; the detector and mAs-input buttons that
    // follow are for instrument tests.
    if (!automation::conditionOrThen([&] { return element->TestID() != kMqsaTest; })) {
        return;
    }
    skipOnError([&] { xtbToolbar->AddButton(kWakeUp, Lang("22867::Wake Up Detector")); });
    skipOnError([&] {
        // It stays disabled until the instrument object reports through its AddWakeUpButton event
        // that waking up applies.
        Button(kWakeUp)->Enabled(false);
        Button(kWakeUp)->Value(true);
    });
    skipOnError([&] { xtbToolbar->AddButton(kIonChamber, Lang("25122::Ion Chamber")); });
    skipOnError([&] {
        Button(kIonChamber)->Visible(false);
        Button(kIonChamber)->Value(true);
    });
    skipOnError([&] { EnsureKivo(); });
    // This comes after the Wake Up button is added and the handler connected, so that a wake-up
    // event raised by the check finds the button.
    skipOnError([&] { automation::objectRef(kivo).CheckSleepStatus(); });
    skipOnError([&] { SetUpMasInputButtons(); });
    skipOnError([&] {
        xtbToolbar->AddButton(kDisconnect, Lang("25615::Disconnect From Detectors"),
                              automation::Variant(kWakeUp));
    });
    skipOnError([&] {
        // There is nothing to disconnect from yet. StartCommand enables the button once a detector
        // is connected, and TearDownDetectorState disables it again.
        Button(kDisconnect)->Enabled(false);
        Button(kDisconnect)->Value(true);
    });
}

void FHalvexTestGuide::ExecuteToolbarCommand(
    const std::shared_ptr<host::testguide::TgToolbarButton>& button, bool fClicked) {
    // A command can last a whole run, and the watch must not query the instrument in the middle of
    // it.
    DisablePowerWatch();
    // A command handled inside another (Wake Up Detector pressed during the run that Start
    // holds) leaves the watch as it found it: only the outermost command turns it on again,
    // so a run has one idle clock, its element's.
    ++mCommandDepth;
    // The count goes down however the function is left. It still includes this command when it is
    // tested below: Start alone sees 1 and turns the watch on, while a Wake Up inside it sees 2
    // and leaves the watch off.
    struct Leave {
        std::int32_t& depth;
        ~Leave() { --depth; }
    } leave{mCommandDepth};
    skipOnError([&] {
        const std::int32_t id = button->ID();
        switch (id) {
            case host::testguide::kButtonAbort:
                // AbortTest is raised only after the operator confirms; a refusal leaves the run
                // as it is.
                if (host::testguide::testGuideHelper().ConfirmAbort()) {
                    AbortTest.raise();
                }
                break;
            case host::testguide::kButtonPrevious:
                Previous.raise();
                break;
            case host::testguide::kButtonNext:
                // The manual choice is written before NextTest is raised, because the handler may
                // already move on from this element. The inner skipOnError makes sure that a
                // failed write does not prevent the event.
                skipOnError([&] {
                    const auto config = CommonConfig(mTestElement);
                    if (mManualMasSelected && config) {
                        config->TestGuideMASInput(Lang("25614::Manual"));
                        config->ManualSelectedInTestGuide(true);
                    }
                });
                NextTest.raise();
                break;
            case host::testguide::kButtonStop:
                // The overlay goes first, so it does not stay over the results of a stopped test.
                DisplaySensorResetScreen(false, "", false);
                StopTest.raise();
                break;
            case host::testguide::kButtonStart:
                StartCommand(fClicked);
                break;
            case kWakeUp:
                WakeUpDetector.raise();
                break;
            case host::testguide::kButtonNA:
                NA.raise();
                break;
            case host::testguide::kButtonSkip:
                Skip.raise();
                break;
            case kIonChamber:
                DisplayIonChamber.raise();
                break;
            case kDisconnect:
                skipOnError([&] {
                    EnsureQuery();
                    automation::objectRef(mQuery).ResetTheDetectors();
                });
                // This stands outside the guarded reset, so even after a failed reset the next
                // Start checks the detector again.
                mDetectorChecked = false;
                break;
            case kShunt:
            case kClamp:
            case kManual:
                MasInputCommand(id);
                break;
            default: {
                // Filter buttons are numbered upwards from kTargetFilterBase, so base + 2 picks
                // name 2 of the zero-based list. An unknown id below the base gives a negative
                // index and is ignored.
                const std::int32_t index = id - kTargetFilterBase;
                // Ids past the names held (or with none held) do nothing.
                if (index >= 0 && index <= mTargetFilters.UBound()) {
                    mTargetFilter = mTargetFilters(index);
                    ApplyTargetFilter(index);
                }
                break;
            }
        }
    });
    if (mCommandDepth == 1) {
        EnablePowerWatch();
    }
    // The idle period of the watch starts anew after every command (a run ends in one).
    skipOnError([&] { automation::objectRef(kivo).InitTimer(); });
}

// Makes sure a detector is connected and supported, then raises exactly one of NextTest, StopTest
// or StartTest. If the connection or the support check fails, it returns without raising any of
// them.
void FHalvexTestGuide::StartCommand(bool fClicked) {
    bool scanned = false;
    skipOnError([&] { EnsureQuery(); });
    skipOnError([&] {
        if (!automation::objectRef(mQuery).IsDetectorConnected()) {
            scanned = true;
            // The wanted type is sent before the scan starts. Each call is guarded separately, so
            // the scan is still tried when sending fails.
            skipOnError([&] { automation::objectRef(mQuery).SendDetectorType(mDetectorOption); });
            skipOnError([&] { automation::objectRef(mQuery).ScanAndConnectToDetector(); });
        }
    });
    if (automation::conditionOrThen(
            [&] { return !automation::objectRef(mQuery).IsDetectorConnected(); })) {
        return;
    }
    // Reached only with a detector connected: a Start that found none returns above and leaves the
    // manual choice untouched.
    mManualMasSelected = false;
    skipOnError([&] { Button(kDisconnect)->Enabled(true); });
    // A connected detector ends a run of failed checks as a successful check does. The run
    // this command holds pauses the watch: a detector lost in it is torn down at the first
    // failed check after it, not passed over as one more failure of a run the watch saw
    // before the detector came.
    gPowerFailCount = 0;
    // A detector connected by this Start is a new connection: check it again.
    if (scanned) {
        mDetectorChecked = false;
    }
    bool refused = false;
    if (!mDetectorChecked) {
        // CheckDetectorSupport returns nothing, so a refusal is recognised by comparing the
        // connection before and after it: connected before and not after means refused.
        const bool connectedBefore = automation::conditionOrThen(
            [&] { return automation::objectRef(mQuery).IsDetectorConnected(); });
        CheckDetectorSupport();
        // A refused detector was reset: there is nothing to start with.
        refused = connectedBefore && !automation::conditionOrThen([&] {
                      return automation::objectRef(mQuery).IsDetectorConnected();
                  });
    }
    if (refused) {
        return;
    }
    const bool nextEnabled = automation::conditionOrThen(
        [&] { return Button(host::testguide::kButtonNext)->Enabled(); });
    // With fClicked false, the window's own call, the first two branches are out and the test
    // starts. For a click, an enabled Next button wins; otherwise a checked Start button means a
    // run is going on, and the click stops it.
    if (nextEnabled && fClicked) {
        NextTest.raise();
    } else if (automation::conditionOrThen(
                   [&] { return Button(host::testguide::kButtonStart)->Checked(); }) &&
               fClicked) {
        StopTest.raise();
    } else {
        StartTest.raise();
        // StartTest is raised synchronously and the run takes place inside its handler, so this
        // line is reached when the run is over.
        FocusAfterRun();
    }
}

void FHalvexTestGuide::FocusAfterRun() {
    // The operator may have closed or hidden the window during the run, and then there is nothing
    // to focus.
    if (!isLoaded() || !Visible()) {
        return;
    }
    skipOnError([&] {
        // FocusButton tells whether Next took the focus; when it did not, the focus goes to the
        // result view.
        if (!xtbToolbar->FocusButton(host::testguide::kButtonNext) && mEmbeddedControl) {
            automation::objectRef(mEmbeddedControl).SetFocus();
        }
    });
}

void FHalvexTestGuide::MasInputCommand(std::int32_t id) {
    // The three buttons exclude each other: choosing Clamp checks Clamp and unchecks Shunt and
    // Manual. Each step is guarded, so a missing button does not stop the others.
    for (const std::int32_t other : {kShunt, kClamp, kManual}) {
        skipOnError([&] { Button(other)->Checked(other == id); });
    }
    // With option 2 and a connected detector of kind 2, Manual disables Start, and Shunt or Clamp
    // enables it again. In other combinations the Start button is left alone.
    if (mDetectorOption == 2 && mConnectedKind == 2) {
        skipOnError([&] { Button(host::testguide::kButtonStart)->Enabled(id != kManual); });
    }
    const auto config = CommonConfig(mTestElement);
    if (id == kShunt || id == kClamp) {
        const bool shunt = id == kShunt;
        skipOnError([&] {
            if (!config) {
                automation::raise(automation::err::kObjectNotSet);
            }
            // The flag, its text and the manual mark describe one choice and are changed together,
            // because InitializeTestGuide later derives the text from the flag unless it says
            // Manual.
            config->MASInput(shunt);
            config->TestGuideMASInput(shunt ? Lang("25612::Shunt") : Lang("25613::Clamp"));
            config->ManualSelectedInTestGuide(false);
        });
        skipOnError([&] { automation::objectRef(mResultView).MASInputOverride(false); });
        skipOnError([&] {
            // The instrument is told only when a detector is connected. Otherwise the choice lives
            // in the configuration alone.
            if (kivo && mQuery && automation::objectRef(mQuery).IsDetectorConnected()) {
                skipOnError([&] { Button(kDisconnect)->Enabled(true); });
                automation::objectRef(kivo).SetMasInputtype(shunt);
            }
        });
        // Raised last, so that a handler finds the configuration, the view and the instrument
        // already changed.
        MASInputChanged.raise();
        return;
    }
    skipOnError([&] {
        if (config) {
            config->TestGuideMASInput(Lang("25614::Manual"));
            config->ManualSelectedInTestGuide(true);
        }
    });
    // From here on only Manual is handled. The view is switched to override before the event, and
    // the measurement columns are passed to it after the event, once handlers have reacted.
    skipOnError([&] { automation::objectRef(mResultView).MASInputOverride(true); });
    MASInputChanged.raise();
    skipOnError([&] {
        if (mResultView) {
            automation::objectRef(mResultView)
                .ClickedMeasurementColumn(kMAKey, kMAsKey, kMAsPulseKey, kDosemAsKey);
        }
    });
    mManualMasSelected = true;
}

// ---------------------------------------------------------------------------- watch

void FHalvexTestGuide::StartPowerWatch(std::int32_t interval) {
    // The two timeouts are read once here and handed to the instrument at each power check; one
    // that cannot be read keeps its earlier value. This does not start the timer, EnablePowerWatch
    // does.
    skipOnError([&] { mSleepTime = GetSleepTimeout(); });
    skipOnError([&] { mShutdownTime = GetShutdownTimeout(); });
    skipOnError([&] { Timer1->Interval(interval); });
    skipOnError([&] { automation::objectRef(kivo).InitTimer(); });
}

void FHalvexTestGuide::EnablePowerWatch() {
    // A command can end after its run closed the window (the close box during a run): an
    // unloaded window watches nothing.
    if (!isLoaded()) {
        return;
    }
    skipOnError([&] { Timer1->Enabled(true); });
}

void FHalvexTestGuide::DisablePowerWatch() {
    skipOnError([&] { Timer1->Enabled(false); });
}

void FHalvexTestGuide::EnableWakeUpButton(bool fEnable) {
    skipOnError([&] {
        // The survey's toolbar has no such button, so a missing one is simply passed over here.
        if (auto button = xtbToolbar->Button(kWakeUp)) {
            button->Enabled(fEnable);
        }
    });
}

void FHalvexTestGuide::TearDownDetectorState() {
    // Each handle is set to 0 once its menu is destroyed, so a second call finds nothing to
    // destroy. That happens when one tick finds both the connection and the power gone.
    if (mTargetFilterMenu > 0) {
        forms::DestroyMenu(mTargetFilterMenu);
        mTargetFilterMenu = 0;
    }
    if (mPopupMenu > 0) {
        forms::DestroyMenu(mPopupMenu);
        mPopupMenu = 0;
    }
    if (mTargetFilterCount > 0) {
        // A count of 3 hides the buttons base + 0 to base + 2. Setting the count to 0 afterwards
        // keeps a repeated call from going through them again.
        for (std::int32_t i = 0; i < mTargetFilterCount; ++i) {
            skipOnError([&] { Button(kTargetFilterBase + i)->Visible(false); });
        }
        mTargetFilterCount = 0;
    }
    EnableWakeUpButton(false);
    // Nothing is left to disconnect from: the button comes back with the next connection.
    skipOnError([&] {
        if (auto button = xtbToolbar->Button(kDisconnect)) {
            button->Enabled(false);
        }
    });
}

void FHalvexTestGuide::CountPowerFailure() {
    ++gPowerFailCount;
    // Only the step from 0 to 1 tears down and raises the event; later failures are just counted.
    // As the count belongs to the process, a second window does not announce a loss that the first
    // has already announced.
    if (gPowerFailCount == 1) {
        TearDownDetectorState();
        ConnectionLost.raise();
    }
    // The count goes back to 1 and not to 0: the 100th failure leaves 1, the next one makes it 2,
    // and a long outage is not reported a second time.
    if (gPowerFailCount >= 100) {
        gPowerFailCount = 1;
    }
}

bool FHalvexTestGuide::CheckPowerStatus(bool& countedEarly) {
    // The instrument withdraws the wake-up control as it shuts a detector down, then holds the
    // tick on its box until the person answers. The failure is counted from inside the box's
    // loop once the detector is out of the list, so the window shows the detector gone with
    // the box, not after it.
    auto& application = forms::Application::instance();
    forms::Application::TimerId early = 0;
    mWakeUpWithdrawn = [&] {
        // Several withdrawals during one check still schedule a single count. The delay of 0 puts
        // it off until the message loop runs, which during a check is the loop of the box.
        if (early == 0) {
            early = application.setTimeout(0, [&] {
                countedEarly = true;
                CountPowerFailure();
            });
        }
    };
    bool powered = false;
    skipOnError([&] {
        powered = automation::objectRef(kivo).CheckDetectorPowerStatus(mSleepTime, mShutdownTime);
    });
    // The callback refers to local variables, so it has to be removed before this function
    // returns.
    mWakeUpWithdrawn = nullptr;
    // If no message loop ran during the check, the scheduled count is still waiting. Cancelling it
    // here leaves countedEarly false, and Timer1_Timer counts the failure itself, so it is counted
    // once.
    application.killTimer(early);
    return powered;
}

// Checks the connection, then the detector's status, then its power, and goes on watching only
// when both the connection and the power are in order. After a failure the watch stays off until
// an outermost toolbar command turns it on again.
void FHalvexTestGuide::Timer1_Timer() {
    // The power check can wait on a message box, whose loop would deliver further ticks into this
    // one.
    DisablePowerWatch();
    bool restart = true;
    bool connected = false;
    // The flag starts as false, so a check that fails to run counts as a lost connection.
    skipOnError([&] { connected = automation::objectRef(kivo).CheckConnectionStatus(); });
    if (!connected) {
        TearDownDetectorState();
        // The power check still follows. With the count at 0, a tick that fails both checks raises
        // ConnectionLost twice, so handlers must tolerate a repeated call.
        ConnectionLost.raise();
        restart = false;
    }
    skipOnError([&] { automation::objectRef(kivo).CheckDetectorStatus(); });
    bool countedEarly = false;
    if (!CheckPowerStatus(countedEarly)) {
        if (!countedEarly) {
            CountPowerFailure();
        }
        restart = false;
    } else {
        // One good check ends a run of failures, so the next failure is announced as a new loss.
        gPowerFailCount = 0;
    }
    if (restart) {
        EnablePowerWatch();
    }
}

}  // namespace testlib
