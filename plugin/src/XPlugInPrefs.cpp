/*
 * Lays out the preferences page and ties its controls to a CHalvexSetUp object. The constructor
 * builds the controls, fills the lists and connects the events; Initialize then reloads the
 * preferences and shows them. From there an operator's change runs through handle, which stores
 * the value in the object and reports it by notifyChange. Two flags keep the page quiet while the
 * code itself sets controls: building_ in the constructor and loading_ in Initialize.
 */
#include "plugin/XPlugInPrefs.h"

#include <algorithm>
#include <string>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/DefaultCallBack.h>
#include <host/ICallBack.h>
#include <host/LanguageService.h>
#include <host/RegistryAccess.h>
#include <host/testguide/XHelpText.h>

#include "plugin/CHalvexPlugIn.h"
#include "plugin/CHalvexSetUp.h"

namespace plugin {
namespace {

std::string text(const char* key) {
    return host::languageService().GetText(kCategory, key, {});
}

// The property of a list that stores its choice + 1 (no choice gives 0).
std::uint8_t choice(const forms::ComboBox& list) {
    // The second entry, index 1, is stored as 2, and Initialize subtracts 1 to show it again.
    return automation::CByte(automation::Variant(list.ListIndex() + 1));
}

}  // namespace

XPlugInPrefs::XPlugInPrefs() : forms::UserControl("XPlugInPrefs", 7200, 5400) {
    building_ = true;
    lblTitle = add<forms::Label>("lblTitle");
    lblTitle->Caption("22000::General Preferences");
    lblTitle->FontName("Arial");
    lblTitle->FontBold(true);
    lblTitle->Move(120, 60, 6900, 300);
    tbsTabStrip = add<forms::TabStrip>("tbsTabStrip");
    tbsTabStrip->Tabs().Add({}, {}, "22015::General");
    tbsTabStrip->Move(60, 420, 7080, 3960);

    framePowerSettings = add<forms::Frame>("framePowerSettings");
    framePowerSettings->Caption("22001::Power Settings");
    framePowerSettings->Move(180, 840, 3120, 1320);
    auto* power = framePowerSettings.get();
    // Builds one row with title, number, spin buttons and unit. The range is set before the start
    // value, so that value is already inside it. Both start values stand only until Initialize
    // shows the loaded ones.
    const auto minutesRow =
        [&](const char* title, const char* titleName, const char* valueName, const char* unitName,
            const char* spinName, float top, std::int32_t start, std::int32_t most,
            std::shared_ptr<forms::Label>& titleLabel, std::shared_ptr<forms::Label>& value,
            std::shared_ptr<forms::Label>& unit, std::shared_ptr<forms::UpDown>& spin) {
            titleLabel = add<forms::Label>(titleName, power);
            titleLabel->Caption(title);
            titleLabel->Move(120, top, 1440, 255);
            value = add<forms::Label>(valueName, power);
            value->Move(1620, top, 480, 255);
            value->BorderStyle(1);
            value->Alignment(forms::alignRight);
            spin = add<forms::UpDown>(spinName, power);
            spin->Move(2100, top, 255, 285);
            spin->Increment(1);
            spin->Min(1);
            spin->Max(most);
            spin->Value(start);
            value->Caption(std::to_string(start));
            unit = add<forms::Label>(unitName, power);
            unit->Caption("22004::min");
            unit->Move(2460, top, 540, 255);
        };
    minutesRow("22002::Sleep Time", "lblSleepTimeTitle", "lblSleepTime", "lblMinuteTitle1",
               "updSleepTime", 360, 2, 9, lblSleepTimeTitle, lblSleepTime, lblMinuteTitle1,
               updSleepTime);
    minutesRow("22003::Shut Down Time", "lblShutDownTimeTitle", "lblShutDownTime",
               "lblMinuteTitle2", "updShutdownTime", 780, 10, 99, lblShutDownTimeTitle,
               lblShutDownTime, lblMinuteTitle2, updShutdownTime);

    // The left column before the right: Tab goes through the controls in the order seen.
    frameSDDUnits = add<forms::Frame>("frameSDDUnits");
    frameSDDUnits->Caption("22100::SDD Units");
    frameSDDUnits->Move(180, 2280, 3120, 1020);
    optInches = add<forms::OptionButton>("optInches", frameSDDUnits.get());
    optInches->Caption("22101::Inches");
    optInches->Move(120, 300, 2760, 255);
    optCentimerters = add<forms::OptionButton>("optCentimerters", frameSDDUnits.get());
    optCentimerters->Caption("22102::Centimeters");
    optCentimerters->Move(120, 630, 2760, 255);

    frameMeasurementSettings = add<forms::Frame>("frameMeasurementSettings");
    frameMeasurementSettings->Caption("22005::Measurement Settings");
    frameMeasurementSettings->Move(3420, 840, 3600, 3420);
    auto* measurement = frameMeasurementSettings.get();
    float top = 360;
    // Each call moves top down by 420, so the five lists sit at 360 to 2040, Delay at 2460 and the
    // check box at 2880. The frame is 3420 high, which leaves no room for another row.
    const auto listRow = [&](const char* caption, const char* labelName, const char* listName,
                             std::shared_ptr<forms::Label>& label,
                             std::shared_ptr<forms::ComboBox>& list) {
        label = add<forms::Label>(labelName, measurement);
        label->Caption(caption);
        label->Move(120, top, 1560, 255);
        list = add<forms::ComboBox>(listName, measurement, -1, forms::comboDropdownList);
        list->Move(1740, top - 45, 1740, 315);
        top += 420;
    };
    listRow("22006::Dose Unit", "lblDoseUnit", "cmbDoseUnit", lblDoseUnit, cmbDoseUnit);
    listRow("22007::Dose rate Unit", "lblDoseRateUnit", "cmbDoseRateUnit", lblDoseRateUnit,
            cmbDoseRateUnit);
    listRow("22008::Fluoro Type", "lblFluoroType", "cmbFluoroType", lblFluoroType, cmbFluoroType);
    listRow("22009::Time Unit", "lblTimeUnit", "cmbTimeUnit", lblTimeUnit, cmbTimeUnit);
    listRow("22010::%KV", "lblPercentKV", "cmbPercentKV", lblPercentKV, cmbPercentKV);
    lblDelay = add<forms::Label>("lblDelay", measurement);
    lblDelay->Caption("22011::Delay");
    lblDelay->Move(120, top, 1560, 255);
    txtDelay = add<forms::TextBox>("txtDelay", measurement);
    // Three digits keep the delay at 999 or less, well inside what a 16-bit integer can take.
    txtDelay->MaxLength(3);
    txtDelay->Move(1740, top - 45, 720, 315);
    lblmSec = add<forms::Label>("lblmSec", measurement);
    lblmSec->Caption("22012::ms");
    lblmSec->Move(2520, top, 600, 255);
    top += 420;
    chkIncludeDelay = add<forms::CheckBox>("chkIncludeDelay", measurement);
    chkIncludeDelay->Caption("22013::Include Delay");
    chkIncludeDelay->Move(120, top, 3000, 255);

    XHelpText1 = add<host::testguide::XHelpText>("XHelpText1");
    XHelpText1->Caption(
        "22014::Set the maximum time detector should wait before going in sleep mode or shutdown "
        "mode. Set the default Measurement Settings.");
    XHelpText1->Move(60, 4440, 7080, 840);

    // Runs once the controls exist, as it is given the list of them at that moment. The entries of
    // the lists are translated apart, by text.
    automation::skipOnError(
        [&] { host::languageService().TranslateControls(kCategory, Controls()); });
    automation::skipOnError(
        [&] { host::languageService().TranslateTabs(kCategory, *tbsTabStrip); });
    automation::skipOnError([&] {
        // The order of the entries is part of the stored format: in the lists read with choice, R
        // is 1 and Gy is 2, so a new entry belongs at the end.
        cmbDoseUnit->AddItem(text("22020::R"), 0);
        cmbDoseUnit->AddItem(text("22021::Gy"), 1);
        cmbFluoroType->AddItem(text("22028::Cont"), 0);
        cmbFluoroType->AddItem(text("22029::Pulsed"), 1);
        cmbTimeUnit->AddItem(text("22142::mSec"), 0);
        cmbTimeUnit->AddItem(text("22027::Pulses"), 1);
        cmbPercentKV->AddItem("0", 0);
        cmbPercentKV->AddItem("75", 1);
        cmbPercentKV->AddItem("85", 2);
        cmbPercentKV->AddItem("90", 3);
    });

    // A change of dose unit also changes the wording of the dose rates, so their list is rebuilt
    // after the store.
    cmbDoseUnit->Click.connect([this] {
        handle([&](CHalvexSetUp& p) { p.pDoseUnit = choice(*cmbDoseUnit); },
               [&] { rebuildDoseRateList(); });
    });
    cmbDoseRateUnit->Click.connect(
        [this] { handle([&](CHalvexSetUp& p) { p.pDoseRateUnit = choice(*cmbDoseRateUnit); }); });
    cmbFluoroType->Click.connect(
        [this] { handle([&](CHalvexSetUp& p) { p.pFluoroType = choice(*cmbFluoroType); }); });
    cmbTimeUnit->Click.connect(
        [this] { handle([&](CHalvexSetUp& p) { p.pTimeUnit = choice(*cmbTimeUnit); }); });
    cmbPercentKV->Click.connect([this] {
        // Stores the number the entry shows, not its place, so 85 is stored as 85. This works
        // because the entries are plain digits that are not translated.
        handle([&](CHalvexSetUp& p) {
            p.pPercentKV = automation::CByte(automation::Variant(
                automation::Val(cmbPercentKV->List(cmbPercentKV->ListIndex()))));
        });
    });
    txtDelay->Change.connect([this] {
        handle([&](CHalvexSetUp& p) {
            p.pDelay = automation::CInt(automation::Variant(automation::Val(txtDelay->Text())));
        });
    });
    txtDelay->KeyPress.connect([](std::int16_t& keyAscii) {
        // Lets through the digits and 8, the backspace; a key set to 0 is dropped.
        if ((keyAscii < '0' || keyAscii > '9') && keyAscii != 8) {
            keyAscii = 0;
        }
    });
    chkIncludeDelay->Click.connect([this] {
        handle([&](CHalvexSetUp& p) { p.pIncludeDelay = chkIncludeDelay->Value() == 1; });
    });
    lblSleepTime->Change.connect([this] {
        handle([&](CHalvexSetUp& p) {
            p.pSleepTimeout =
                automation::CByte(automation::Variant(automation::Val(lblSleepTime->Caption())));
        });
    });
    lblShutDownTime->Change.connect([this] {
        handle([&](CHalvexSetUp& p) {
            p.pShutDownTimeout =
                automation::CByte(automation::Variant(automation::Val(lblShutDownTime->Caption())));
        });
    });
    // Both buttons map to the same two values, 1 for inches and 2 for centimeters, whichever of
    // them raises the event.
    optInches->Click.connect(
        [this] { handle([&](CHalvexSetUp& p) { p.pSDDUnit = optInches->Value() ? 1 : 2; }); });
    optCentimerters->Click.connect([this] {
        handle([&](CHalvexSetUp& p) { p.pSDDUnit = optCentimerters->Value() ? 2 : 1; });
    });
    // The spin buttons step the number their label shows; the label's handler stores it.
    updSleepTime->Change.connect([this] {
        // Without the guard, the clamped number that showMinutes gives the spin buttons during a
        // load could reach the label and pass for the loaded one.
        if (!building_ && !loading_) {
            lblSleepTime->Caption(std::to_string(updSleepTime->Value()));
        }
    });
    updShutdownTime->Change.connect([this] {
        if (!building_ && !loading_) {
            lblShutDownTime->Caption(std::to_string(updShutdownTime->Value()));
        }
    });

    // The handlers are connected by now, so building_ has to stay true until both values are set.
    automation::skipOnError([&] { txtDelay->Text("0"); });
    automation::skipOnError([&] { chkIncludeDelay->Value(0); });
    callBack_ = std::make_shared<host::DefaultCallBack>();
    building_ = false;
}

// Common path of the controls' changes: the store, then the follow-up, then the notice. During a
// load the store and the notice are left out but the follow-up still runs, as the dose rate list
// must be built before it can show the loaded choice.
void XPlugInPrefs::handle(const std::function<void(CHalvexSetUp&)>& store,
                          const std::function<void()>& then) {
    if (building_) {
        return;
    }
    // Showing the preferences stores nothing: what a control cannot show (PercentKV 80, an
    // SDD unit 3) stays as loaded until the operator changes it.
    if (!loading_ && preferences_) {
        // A store that fails, for instance on a number too large for its property, is passed over:
        // the property keeps its value and the notice still goes out.
        automation::skipOnError([&] { store(*preferences_); });
    }
    if (then) {
        then();
    }
    notifyChange();
}

void XPlugInPrefs::notifyChange() {
    if (callBack_ && !loading_) {
        automation::skipOnError([&] { callBack_->Notify("Change", {}); });
    }
}

// Clearing the list loses the choice, so its position is kept and set again: the second entry goes
// from R/Min to Gy/Min and stays chosen. Only the position is stored, so pDoseRateUnit remains 2.
void XPlugInPrefs::rebuildDoseRateList() {
    std::int32_t chosen = -1;
    automation::skipOnError([&] { chosen = cmbDoseRateUnit->ListIndex(); });
    automation::skipOnError([&] { cmbDoseRateUnit->Clear(); });
    std::string prefix;
    automation::skipOnError([&] {
        // Compares with the translated wording, since that is what the list holds; an entry other
        // than R is taken as Gy.
        const bool roentgen =
            automation::StrComp(cmbDoseUnit->List(cmbDoseUnit->ListIndex()), text("22020::R"),
                                automation::CompareMode::Text) == 0;
        prefix = text(roentgen ? "23186::R/" : "23187::Gy/");
    });
    std::int32_t index = 0;
    for (const char* key : {"22022::Sec", "22023::Min", "22024::Hour", "22025::Pulse"}) {
        automation::skipOnError([&] { cmbDoseRateUnit->AddItem(prefix + text(key), index); });
        ++index;
    }
    automation::skipOnError([&] { cmbDoseRateUnit->ListIndex(chosen); });
}

void XPlugInPrefs::Locked(bool fLocked) {
    locked_ = fLocked;
    for (forms::Control* input : std::initializer_list<forms::Control*>{
             updSleepTime.get(), updShutdownTime.get(), cmbDoseUnit.get(), cmbDoseRateUnit.get(),
             cmbFluoroType.get(), cmbTimeUnit.get(), cmbPercentKV.get(), txtDelay.get(),
             chkIncludeDelay.get(), optInches.get(), optCentimerters.get()}) {
        automation::skipOnError([&] { input->Enabled(fLocked); });
    }
}

// The label shows the true value even where the spin buttons cannot: a sleep time of 20, with a
// range of 1 to 9, leaves the spin at 9 and the label at 20.
void XPlugInPrefs::showMinutes(forms::Label& label, forms::UpDown& spin, std::int32_t minutes) {
    // The spin buttons start at the number shown, so a first click steps from there.
    automation::skipOnError([&] {
        // std::clamp needs its lower bound first, so the two ends are sorted in case Min is the
        // greater.
        spin.Value(std::clamp(minutes, std::min(spin.Min(), spin.Max()),
                              std::max(spin.Min(), spin.Max())));
    });
    label.Caption(std::to_string(minutes));
}

// Loads from the registry again before showing, so changes held only in the object are replaced by
// the stored values when that load succeeds.
void XPlugInPrefs::Initialize(const automation::Variant& vInData) {
    loading_ = true;
    // If the Variant yields no CHalvexSetUp, preferences_ stays null, and handle then stores
    // nothing instead of writing to the object of an earlier call.
    preferences_.reset();
    automation::skipOnError([&] { preferences_ = vInData.toObjectAs<CHalvexSetUp>(); });
    automation::skipOnError([&] {
        automation::objectRef(preferences_).RegLoad(host::HKEY_LOCAL_MACHINE, kPreferencesKey);
    });
    // One guard per step, so a value that its control refuses does not keep the rest from being
    // shown.
    const auto show = [&](auto&& step) {
        automation::skipOnError([&] { step(automation::objectRef(preferences_)); });
    };
    show([&](CHalvexSetUp& p) { showMinutes(*lblSleepTime, *updSleepTime, p.pSleepTimeout); });
    show([&](CHalvexSetUp& p) {
        showMinutes(*lblShutDownTime, *updShutdownTime, p.pShutDownTimeout);
    });
    // Has to come before the dose rate, because only the dose unit's Click handler fills that
    // list. A stored 1 shows as index 0, and a stored 0 as -1, no choice.
    show([&](CHalvexSetUp& p) { cmbDoseUnit->ListIndex(p.pDoseUnit - 1); });
    show([&](CHalvexSetUp& p) { cmbDoseRateUnit->ListIndex(p.pDoseRateUnit - 1); });
    show([&](CHalvexSetUp& p) { cmbFluoroType->ListIndex(p.pFluoroType - 1); });
    show([&](CHalvexSetUp& p) { cmbTimeUnit->ListIndex(p.pTimeUnit - 1); });
    show([&](CHalvexSetUp& p) {
        cmbPercentKV->ListIndex(p.pPercentKV == 75   ? 1
                                : p.pPercentKV == 85 ? 2
                                : p.pPercentKV == 90 ? 3
                                                     : 0);
    });
    show([&](CHalvexSetUp& p) { txtDelay->Text(std::to_string(p.pDelay)); });
    show([&](CHalvexSetUp& p) { chkIncludeDelay->Value(p.pIncludeDelay ? 1 : 0); });
    show([&](CHalvexSetUp& p) {
        if (p.pSDDUnit == 1) {
            optInches->Value(true);
        } else {
            optCentimerters->Value(true);
        }
    });
    // Comes last, because setting the controls above can raise their events; the steps are
    // guarded, so a failing one does not leave the flag set.
    loading_ = false;
}

void XPlugInPrefs::Refresh() {
    forms::UserControl::Refresh();
}

void XPlugInPrefs::SetFocus() {
    automation::skipOnError([&] { tbsTabStrip->SetFocus(); });
}

}  // namespace plugin
