/*
 * Runs a settings page for air density correction, user-set temperature and pressure, units and
 * sensor offsets, and reports changes through SettingsChanged with a short text key. For
 * temperature and pressure, the box shows a number in the chosen unit while a store string keeps
 * it in the base unit, °C or mmHg. Typing updates the store and choosing a unit rewrites the box;
 * during initialization_ the unit choice updates the store from the box instead. One Quantity
 * record per measure lets the same two handlers serve both. The rule methods enable controls
 * through enable, which also obeys locked_.
 */
#include "testlib/XTavrinSettings.h"

#include <algorithm>
#include <array>
#include <span>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <automation/variant.h>
#include <forms/Operator.h>
#include <host/LanguageService.h>

#include "testlib/MLanguageID.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

namespace {

// A unit of the user-set temperature or pressure and its conversion from and to the base.
struct Unit {
    const char* key;
    // The two functions of a unit have to be inverses of each other, because a number goes out
    // through shown and comes back through base.
    double (*shown)(double base);
    double (*base)(double shown);
    std::int32_t digits;  // of the shown number
};

// The base is °C, so its own row passes numbers through unchanged. 22.2 °C gives 22.2 * 1.8 + 32 =
// 71.96 °F, shown with one digit as 72.
constexpr Unit kTemperatureUnits[] = {
    {"25102::°C", [](double b) { return b; }, [](double s) { return s; }, 1},
    {"25103::°F", [](double b) { return b * 1.8 + 32; }, [](double s) { return (s - 32) / 1.8; },
     1},
    {"25104::K", [](double b) { return b + 273.15; }, [](double s) { return s - 273.15; }, 1},
};
// The base is mmHg. 761.5 mmHg times 1.333224 is about 1015.25, shown as 1015 mbar; hPa uses the
// same factor because the two units are equal in size.
constexpr Unit kPressureUnits[] = {
    {"25105::inHg", [](double b) { return b * 0.03937008; },
     [](double s) { return s / 0.03937008; }, 1},
    {"25106::mmHg", [](double b) { return b; }, [](double s) { return s; }, 0},
    {"25107::mbar", [](double b) { return b * 1.333224; }, [](double s) { return s / 1.333224; },
     0},
    {"25108::hPa", [](double b) { return b * 1.333224; }, [](double s) { return s / 1.333224; }, 0},
    {"25109::feet", [](double b) { return b * 0.0446033; }, [](double s) { return s / 0.0446033; },
     1},
    {"25110::meter", [](double b) { return b * 0.01359554; },
     [](double s) { return s / 0.01359554; }, 1},
};

// Texts are read with "," and "." alike, so a stored 1.2 survives a decimal-comma locale.
double numberIn(const std::string& text) {
    return ParseInvariantNumber(text);
}

// Shortest forms in the user's locale: seven significant digits for a single, 15 for a double.
std::string singleText(double value) {
    return automation::CStr(automation::Variant(static_cast<float>(value)));
}
std::string doubleText(double value) {
    return automation::CStr(automation::Variant(value));
}

// Compares translated texts, so it finds a unit only by the wording now on screen, not by its key.
// The result points into the static tables and stays valid; callers must handle null for a text
// that matches no unit.
const Unit* unitNamed(std::span<const Unit> units, const std::string& text) {
    for (const Unit& unit : units) {
        if (HalvexText(unit.key) == text) {
            return &unit;
        }
    }
    return nullptr;
}

}  // namespace

// Holds pointers to members instead of controls, so one static record serves every instance; the
// handlers bind it to their own object with this->*.
struct XTavrinSettings::Quantity {
    const char* unitKey;   // raised after a unit choice
    const char* valueKey;  // raised after the shown number changed
    // The number in the base unit, kept as text. An empty string means there is no number yet, and
    // unitChosen then converts nothing.
    std::string XTavrinSettings::*store;
    std::shared_ptr<forms::TextBox> XTavrinSettings::*box;
    std::shared_ptr<forms::Label> XTavrinSettings::*label;
    std::shared_ptr<forms::ComboBox> XTavrinSettings::*list;
    // Only a view; the constexpr tables above outlive it.
    std::span<const Unit> units;
};

const XTavrinSettings::Quantity XTavrinSettings::temperature_{
    "TEMP",
    "EX.TEMP",
    &XTavrinSettings::storeTemperature_,
    &XTavrinSettings::txtUserTemperature,
    &XTavrinSettings::lblAutoTemperatureUnit,
    &XTavrinSettings::cmbTemperature,
    kTemperatureUnits};
const XTavrinSettings::Quantity XTavrinSettings::pressure_{"PRESSURE",
                                                           "EX.PRES",
                                                           &XTavrinSettings::storePressure_,
                                                           &XTavrinSettings::txtUserPressure,
                                                           &XTavrinSettings::lblAutoPressureUnit,
                                                           &XTavrinSettings::cmbPressure,
                                                           kPressureUnits};

// Unlike the texts given at creation, the list choices at the end are made after the handlers are
// connected, so they pass through the same rules as later ones. The dose rate list depends on
// this, as only doseUnitChosen fills it.
XTavrinSettings::XTavrinSettings() : UserControl("XTavrinSettings", 8880, 2880) {
    // Counts up with each frame, list, check box and text box, so the order of creation is the Tab
    // order. Moving a block below changes how Tab travels; labels take no number.
    std::int32_t tab = 0;
    auto frame = [&](const char* name, const char* caption, double l, double t, double w,
                     double h) {
        auto control = add<forms::Frame>(name);
        control->Move(l, t, w, h);
        control->Caption(caption);
        control->TabIndex(tab++);
        return control;
    };
    auto label = [&](forms::Frame& in, const char* name, const char* caption, double l, double t,
                     double w) {
        auto control = add<forms::Label>(name, &in);
        control->Move(l, t, w, 195);
        control->Caption(caption);
        return control;
    };
    auto combo = [&](forms::Frame& in, const char* name, double l, double t, double w) {
        auto control = add<forms::ComboBox>(name, &in, -1, forms::comboDropdownList);
        control->Move(l, t, w, 315);
        control->TabIndex(tab++);
        return control;
    };
    auto check = [&](forms::Frame& in, const char* name, const char* caption, double l, double t,
                     double w, double h) {
        auto control = add<forms::CheckBox>(name, &in);
        control->Move(l, t, w, h);
        control->Caption(caption);
        control->TabIndex(tab++);
        return control;
    };
    auto text = [&](forms::Frame& in, const char* name, const char* initial, double l, double t,
                    double w) {
        auto control = add<forms::TextBox>(name, &in);
        control->Move(l, t, w, 285);
        control->Text(initial);
        control->TabIndex(tab++);
        return control;
    };

    fraMode = frame("fraMode", "25002::Mode", 20, 0, 3855, 2310);
    lblAutoDenCorrection =
        label(*fraMode, "lblAutoDenCorrection", "25001::Air Density Correction", 60, 245, 2055);
    cmbAirDenCorrection = combo(*fraMode, "cmbAirDenCorrection", 2190, 200, 1095);
    lblUserSetTemp =
        label(*fraMode, "lblUserSetTemp", "25003::User Set Temperature", 60, 605, 1695);
    chkExternalTemperature = check(*fraMode, "chkExternalTemperature", "", 1800, 565, 255, 285);
    // This number and the pressure of 761.5 are placed before the Change handlers are connected,
    // so they do not pass through shownValueChanged. They fit the °C and mmHg choices made at the
    // end.
    txtUserTemperature = text(*fraMode, "txtUserTemperature", "22.2", 2190, 565, 975);
    lblAutoTemperatureUnit = label(*fraMode, "lblAutoTemperatureUnit", "25102::°C", 3240, 610, 555);
    lblUserSetPressure =
        label(*fraMode, "lblUserSetPressure", "25004::User Set Pressure", 60, 910, 1695);
    chkExternalPressure = check(*fraMode, "chkExternalPressure", "", 1800, 910, 255, 255);
    txtUserPressure = text(*fraMode, "txtUserPressure", "761.5", 2190, 910, 975);
    lblAutoPressureUnit = label(*fraMode, "lblAutoPressureUnit", "25106::mmHg", 3270, 935, 555);
    lblRefTemperature =
        label(*fraMode, "lblRefTemperature", "25005::Reference Temperature", 60, 1295, 2085);
    cmbRefTemperature = combo(*fraMode, "cmbRefTemperature", 2190, 1265, 1095);
    lblRefTemperatureUnit = label(*fraMode, "lblRefTemperatureUnit", "25102::°C", 3315, 1310, 510);
    lblMode = label(*fraMode, "lblMode", "25002::Mode", 60, 1680, 2025);
    cmbMode = combo(*fraMode, "cmbMode", 2190, 1640, 1095);
    chkAutoReset = check(*fraMode, "chkAutoReset", "25006::Automatic Reset", 1800, 2020, 2000, 255);
    // The left column before the right: Tab goes through the controls in the order seen.
    fraDetector = frame("fraDetector", "25605::Detector", 0, 2330, 3855, 530);
    chkTavrin = check(*fraDetector, "chkTavrin", "25606::Tavrin", 120, 240, 3495, 195);

    fraUnits = frame("fraUnits", "25007::Units", 3915, 0, 4935, 1650);
    lblDose = label(*fraUnits, "lblDose", "25008::Dose", 90, 285, 915);
    cmbDose = combo(*fraUnits, "cmbDose", 1035, 240, 1320);
    lblDoseRate = label(*fraUnits, "lblDoseRate", "25010::Dose Rate", 2520, 285, 990);
    cmbDoseRate = combo(*fraUnits, "cmbDoseRate", 3555, 240, 1320);
    lblFrameRate = label(*fraUnits, "lblFrameRate", "25009::Frame Rate", 90, 795, 900);
    txtFrameRate = text(*fraUnits, "txtFrameRate", "0", 1035, 750, 1320);
    lblTemperatureUnit =
        label(*fraUnits, "lblTemperatureUnit", "25011::Temperature", 2520, 795, 990);
    cmbTemperature = combo(*fraUnits, "cmbTemperature", 3555, 750, 1320);
    lblPressUnit = label(*fraUnits, "lblPressUnit", "25012::Pressure", 90, 1275, 900);
    cmbPressure = combo(*fraUnits, "cmbPressure", 1035, 1230, 1320);

    fraSensorAdj = frame("fraSensorAdj", "25013::Temperature And Pressure Sensor Adjust", 3915,
                         1680, 4935, 1170);
    lblInternalTemp = label(*fraSensorAdj, "lblInternalTemp", "25014::Internal Temperature Offset",
                            120, 405, 2475);
    txtOffsetTemp = text(*fraSensorAdj, "txtOffsetTemp", "", 2760, 360, 885);
    // The units centred on their boxes' line, as the other rows' units are.
    lblOffTempUnit = label(*fraSensorAdj, "lblOffTempUnit", "25102::°C", 3735, 405, 705);
    lblInternalPres =
        label(*fraSensorAdj, "lblInternalPres", "25015::Internal Pressure Offset", 120, 795, 2190);
    txtOffsetPres = text(*fraSensorAdj, "txtOffsetPres", "", 2760, 765, 885);
    lblOffPresUnit = label(*fraSensorAdj, "lblOffPresUnit", "25106::mmHg", 3735, 810, 990);

    // The behaviour of every control, for code and person alike.
    cmbAirDenCorrection->Click.connect([this] { airDensityRule(); });
    // The first argument picks temperature over pressure, the second asks for the event.
    chkExternalTemperature->Click.connect([this] { userSetRule(true, true); });
    chkExternalPressure->Click.connect([this] { userSetRule(false, true); });
    txtUserTemperature->Change.connect([this] { shownValueChanged(temperature_); });
    txtUserPressure->Change.connect([this] { shownValueChanged(pressure_); });
    cmbRefTemperature->Click.connect([this] { raise("REF.TEMP"); });
    cmbMode->Click.connect([this] { raise("MODE"); });
    chkAutoReset->Click.connect([this] { raise("RESET"); });
    cmbDose->Click.connect([this] { doseUnitChosen(); });
    cmbDoseRate->Click.connect([this] { doseRateChosen(); });
    txtFrameRate->Change.connect([this] { raise("FR.RATE"); });
    cmbTemperature->Click.connect([this] { unitChosen(temperature_); });
    cmbPressure->Click.connect([this] { unitChosen(pressure_); });
    txtOffsetPres->Change.connect([this] { offsetChanged(false); });
    txtOffsetTemp->Change.connect([this] { offsetChanged(true); });
    // The guard keeps TVDETEC from being raised until the flag is cleared at the end of
    // construction.
    chkTavrin->Click.connect([this] {
        if (!lockUpdate_) {
            raise("TVDETEC");
        }
    });
    for (auto* box : {txtUserTemperature.get(), txtUserPressure.get(), txtFrameRate.get()}) {
        box->KeyPress.connect([this, box](std::int16_t& key) { filterKey(*box, key, false); });
    }
    // Only the offsets accept a minus sign, as their range runs from -10 to 10. The raw pointer is
    // captured because the shared pointer in the loop's source belongs to this object, which owns
    // the control.
    for (auto* box : {txtOffsetTemp.get(), txtOffsetPres.get()}) {
        box->KeyPress.connect([this, box](std::int16_t& key) { filterKey(*box, key, true); });
    }

    // Each call is guarded separately, so a text or choice that fails does not stop the rest of
    // the setup.
    automation::ResumeNext next;
    next([&] { host::languageService().TranslateControls("Halvex", Controls()); });
    auto fill = [&](forms::ComboBox& list, std::initializer_list<const char*> keys) {
        next([&] { list.Clear(); });
        for (const char* key : keys) {
            next([&] { list.AddItem(HalvexText(key)); });
        }
    };
    fill(*cmbAirDenCorrection, {"25100::ON", "25101::OFF"});
    next([&] { cmbAirDenCorrection->ListIndex(0); });
    // The order matters: ReferenceTemperature takes position 0 as 20 and position 1 as 22.
    fill(*cmbRefTemperature, {"20", "22"});
    next([&] { cmbRefTemperature->ListIndex(0); });
    fill(*cmbMode, {"25111::Dose", "25112::Rate", "25113::Low Rate"});
    next([&] { cmbMode->ListIndex(0); });
    cmbRefTemperature->Enabled(true);
    lblRefTemperatureUnit->Enabled(true);
    // The third entry, position 2, is the one doseUnitChosen treats differently from the others,
    // so the order must hold.
    fill(*cmbDose, {"25114::R", "25115::Gy", "25121::C"});
    fill(*cmbTemperature, {"25102::°C", "25103::°F", "25104::K"});
    fill(*cmbPressure, {"25105::inHg", "25106::mmHg", "25107::mbar", "25108::hPa", "25109::feet",
                        "25110::meter"});
    // Position 1 is mmHg and position 0 of the temperature list is °C, the base units, which agree
    // with the captions and numbers set above.
    next([&] { cmbPressure->ListIndex(1); });
    next([&] { cmbTemperature->ListIndex(0); });
    // Has to come before the dose rate choice on the next line, because the handler of this list
    // creates the entries that line selects from.
    next([&] { cmbDose->ListIndex(0); });
    next([&] { cmbDoseRate->ListIndex(0); });
    for (auto* box : {txtUserTemperature.get(), txtUserPressure.get(), txtFrameRate.get()}) {
        box->MaxLength(10);
    }
    // Cleared last; from here on, TVDetector can be read and set and its check box raises its
    // event.
    lockUpdate_ = false;
}

// --- properties -------------------------------------------------------------------------

bool XTavrinSettings::AirDensityCorrection() const {
    return cmbAirDenCorrection->ListIndex() == 0;
}
void XTavrinSettings::AirDensityCorrection(bool value) {
    automation::skipOnError([&] { cmbAirDenCorrection->ListIndex(value ? 0 : 1); });
}

bool XTavrinSettings::UserSetTemperature() const {
    return chkExternalTemperature->Value() == forms::checkChecked;
}
void XTavrinSettings::UserSetTemperature(bool value) {
    chkExternalTemperature->Value(value ? forms::checkChecked : forms::checkUnchecked);
    // The rule is run directly for false, so the offset controls are enabled and the user's box is
    // greyed even if the check box was clear already and the assignment changed nothing.
    if (!value) {
        userSetRule(true, true);
    }
}

bool XTavrinSettings::UserSetPressure() const {
    return chkExternalPressure->Value() == forms::checkChecked;
}
void XTavrinSettings::UserSetPressure(bool value) {
    chkExternalPressure->Value(value ? forms::checkChecked : forms::checkUnchecked);
    // As for temperature, clearing applies the rule even when the check box was already clear.
    if (!value) {
        userSetRule(false, true);
    }
}

bool XTavrinSettings::AutoReset() const {
    return chkAutoReset->Value() == forms::checkChecked;
}
void XTavrinSettings::AutoReset(bool value) {
    chkAutoReset->Value(value ? forms::checkChecked : forms::checkUnchecked);
}

// The number is in the unit shown, not in °C, so callers must read it together with
// TVTemperatureUnit.
float XTavrinSettings::TemperatureValue() const {
    return static_cast<float>(numberIn(txtUserTemperature->Text()));
}
// The number is taken to be in the unit now chosen; from the box it reaches the store through
// shownValueChanged.
void XTavrinSettings::TemperatureValue(float value) {
    txtUserTemperature->Text(singleText(value));
}

float XTavrinSettings::PressureValue() const {
    return static_cast<float>(numberIn(txtUserPressure->Text()));
}
void XTavrinSettings::PressureValue(float value) {
    txtUserPressure->Text(singleText(value));
}

float XTavrinSettings::InternalPressureOffset() {
    return offset(*txtOffsetPres);
}
void XTavrinSettings::InternalPressureOffset(float value) {
    offset(*txtOffsetPres, value);
}
float XTavrinSettings::InternalTemperatureOffset() {
    return offset(*txtOffsetTemp);
}
void XTavrinSettings::InternalTemperatureOffset(float value) {
    offset(*txtOffsetTemp, value);
}

// The offsets never leave -10 to 10: a get clamps the box's text first.
float XTavrinSettings::offset(forms::TextBox& box) {
    // A box holding 12.5 is rewritten to 10 and 10 is returned. Because a read can change the box
    // in this way, the offset getters are not const.
    const double value = numberIn(box.Text());
    if (value > 10) {
        box.Text(singleText(10));
    } else if (value < -10) {
        box.Text(singleText(-10));
    }
    return static_cast<float>(numberIn(box.Text()));
}
void XTavrinSettings::offset(forms::TextBox& box, float value) {
    // Clamped before it is written, so offsetChanged finds a number within the limits and shows no
    // message.
    box.Text(singleText(std::clamp(value, -10.0f, 10.0f)));
}

std::int32_t XTavrinSettings::ReferenceTemperature() const {
    // Every position but the first reads as 22, also when nothing is selected.
    return cmbRefTemperature->ListIndex() == 0 ? 20 : 22;
}
void XTavrinSettings::ReferenceTemperature(std::int32_t value) {
    // Only 20 selects the first entry; any other number selects 22.
    automation::skipOnError([&] { cmbRefTemperature->ListIndex(value == 20 ? 0 : 1); });
}

// A 16-bit entry index; one the list lacks leaves the choice, -1 clears it.
void XTavrinSettings::selectIndex(forms::ComboBox& list, std::int32_t value) {
    if (value < -1 || value >= list.ListCount()) {
        return;
    }
    automation::skipOnError([&] { list.ListIndex(value); });
}

std::int32_t XTavrinSettings::TVMode() const {
    return cmbMode->ListIndex();
}
void XTavrinSettings::TVMode(std::int32_t value) {
    selectIndex(*cmbMode, value);
}
std::int32_t XTavrinSettings::TVDoseUnit() const {
    return cmbDose->ListIndex();
}
void XTavrinSettings::TVDoseUnit(std::int32_t value) {
    selectIndex(*cmbDose, value);
}
std::int32_t XTavrinSettings::TVDoseRateUnit() const {
    return cmbDoseRate->ListIndex();
}
// Set the dose unit first: with C chosen the list has a single entry, so an index of 3 is ignored.
void XTavrinSettings::TVDoseRateUnit(std::int32_t value) {
    selectIndex(*cmbDoseRate, value);
}
std::int32_t XTavrinSettings::TVTemperatureUnit() const {
    return cmbTemperature->ListIndex();
}
void XTavrinSettings::TVTemperatureUnit(std::int32_t value) {
    selectIndex(*cmbTemperature, value);
}
std::int32_t XTavrinSettings::TVPressureUnit() const {
    return cmbPressure->ListIndex();
}
void XTavrinSettings::TVPressureUnit(std::int32_t value) {
    selectIndex(*cmbPressure, value);
}

// Passed on as typed, without parsing, so the caller sees the user's own decimal separator.
std::string XTavrinSettings::TVFrameRate() const {
    return txtFrameRate->Text();
}
void XTavrinSettings::TVFrameRate(const std::string& value) {
    txtFrameRate->Text(value);
}

bool XTavrinSettings::TVDetector() const {
    // Reads as false while lockUpdate_ is set, whatever the check box shows.
    return !lockUpdate_ && chkTavrin->Value() != forms::checkUnchecked;
}
void XTavrinSettings::TVDetector(bool value) {
    // While lockUpdate_ is set the value is dropped, not kept for later.
    if (!lockUpdate_) {
        chkTavrin->Value(value ? forms::checkChecked : forms::checkUnchecked);
    }
}

void XTavrinSettings::Locked(bool value) {
    // Kept so that enable can hold controls disabled when a rule runs during the lock.
    locked_ = value;
    for (forms::VisualControl* control :
         std::initializer_list<forms::VisualControl*>{chkExternalTemperature.get(),
                                                      chkExternalPressure.get(),
                                                      txtUserTemperature.get(),
                                                      txtUserPressure.get(),
                                                      txtOffsetTemp.get(),
                                                      txtOffsetPres.get(),
                                                      lblAutoPressureUnit.get(),
                                                      lblAutoTemperatureUnit.get(),
                                                      lblRefTemperatureUnit.get(),
                                                      lblOffTempUnit.get(),
                                                      lblOffPresUnit.get(),
                                                      cmbRefTemperature.get(),
                                                      cmbMode.get(),
                                                      cmbAirDenCorrection.get(),
                                                      cmbDose.get(),
                                                      cmbDoseRate.get(),
                                                      cmbTemperature.get(),
                                                      cmbPressure.get(),
                                                      txtFrameRate.get(),
                                                      chkAutoReset.get(),
                                                      chkTavrin.get()}) {
        control->Enabled(!value);
    }
}

// --- behaviour --------------------------------------------------------------------------

void XTavrinSettings::raise(const char* key) {
    RaiseEvent(SettingsChanged, "SettingsChanged", std::string(key));
}

// The rules enable nothing while the editor is locked.
void XTavrinSettings::enable(forms::VisualControl& control, bool value) {
    control.Enabled(value && !locked_);
}

void XTavrinSettings::airDensityRule() {
    // Everything except OFF at position 1 counts as on here, including no selection.
    const bool on = cmbAirDenCorrection->ListIndex() != 1;
    for (forms::VisualControl* control : std::initializer_list<forms::VisualControl*>{
             chkExternalTemperature.get(), chkExternalPressure.get(), txtUserTemperature.get(),
             txtUserPressure.get(), txtOffsetTemp.get(), txtOffsetPres.get(),
             lblAutoPressureUnit.get(), lblAutoTemperatureUnit.get(), lblRefTemperatureUnit.get(),
             lblOffTempUnit.get(), lblOffPresUnit.get(), cmbRefTemperature.get(),
             lblInternalTemp.get(), lblInternalPres.get()}) {
        enable(*control, on);
    }
    // The loop has just enabled both the user's boxes and the offsets, so the two rules must
    // follow it to grey the side that is not in use. They run without their own events, and
    // listeners get the single ADCF.
    if (on) {
        userSetRule(true, false);
        userSetRule(false, false);
    }
    raise("ADCF");
}

// The user's value or the internal sensor with its offset.
void XTavrinSettings::userSetRule(bool temperature, bool withEvent) {
    auto& box = temperature ? *chkExternalTemperature : *chkExternalPressure;
    // Checked, the user's number and its unit label are enabled and the sensor offset is greyed;
    // unchecked, it is the reverse. Exactly one side is open unless the page is locked.
    const bool user = box.Value() == forms::checkChecked;
    if (temperature) {
        enable(*txtUserTemperature, user);
        enable(*lblAutoTemperatureUnit, user);
        enable(*txtOffsetTemp, !user);
        enable(*lblOffTempUnit, !user);
        enable(*lblInternalTemp, !user);
    } else {
        enable(*txtUserPressure, user);
        enable(*lblAutoPressureUnit, user);
        enable(*txtOffsetPres, !user);
        enable(*lblOffPresUnit, !user);
        enable(*lblInternalPres, !user);
    }
    if (withEvent) {
        raise(temperature ? "USTT" : "USTP");
    }
}

void XTavrinSettings::doseUnitChosen() {
    automation::skipOnError([&] {
        // Taken before Clear, which loses the selection, so that a switch from R to Gy can keep a
        // choice such as per minute.
        const std::int32_t remembered = cmbDoseRate->ListIndex();
        cmbDoseRate->Clear();
        // C has a single rate, A, and no per-pulse entry, so the frame rate is closed. The return
        // leaves only the lambda, and DOSE is still raised below.
        if (cmbDose->ListIndex() == 2) {
            cmbDoseRate->AddItem(HalvexText("25120::A"));
            cmbDoseRate->ListIndex(0);
            enable(*txtFrameRate, false);
            return;
        }
        // The entries join the unit's text and a suffix: R and /Sec give R/Sec.
        const std::string dose = cmbDose->Text();
        for (const char* key : {"25116::/Sec", "25117::/Min", "25118::/Hour", "25119::/Pulse"}) {
            cmbDoseRate->AddItem(dose + HalvexText(key));
        }
        // After C the remembered position is 0, so going back to R or Gy selects the per-second
        // rate.
        selectIndex(*cmbDoseRate, remembered);
        // Position 3 is per pulse, the only rate for which a frame rate can be entered.
        enable(*txtFrameRate, cmbDoseRate->ListIndex() == 3);
    });
    raise("DOSE");
}

void XTavrinSettings::doseRateChosen() {
    // The full list has four entries. With the single entry of C the test fails, and the frame
    // rate box keeps the state doseUnitChosen gave it.
    if (cmbDoseRate->ListCount() > 3) {
        enable(*txtFrameRate, cmbDoseRate->ListIndex() == 3);
    }
    raise("DOSERATE");
}

// A unit chosen: the label names it and the shown number follows from the base. While the
// page loads, the loaded number is in the chosen unit, so the base follows from it instead.
void XTavrinSettings::unitChosen(const Quantity& quantity) {
    automation::skipOnError([&] {
        std::string& store = this->*quantity.store;
        // Without a stored number there is nothing to convert and the label keeps its unit, yet
        // the event after the lambda is still raised.
        if (store.empty()) {
            return;
        }
        const double base = numberIn(store);
        forms::TextBox& box = *(this->*quantity.box);
        const std::string chosen = (this->*quantity.list)->Text();
        const Unit* unit = unitNamed(quantity.units, chosen);
        // A text that matches no unit shows the base number unconverted and leaves the label
        // alone.
        if (!unit) {
            box.Text(singleText(base));
            return;
        }
        (this->*quantity.label)->Caption(chosen);
        // With °F chosen and 72 loaded in the box, the store becomes (72 - 32) / 1.8, or 22.22222.
        // The box already holds the right number and is not rewritten.
        if (initialization_) {
            store = singleText(unit->base(numberIn(box.Text())));
        } else {
            // The label has to name the new unit before the box is written, since the change of
            // text leads to shownValueChanged, which converts back by the label's caption. With
            // the old caption, a number in °F would be stored as if it were °C.
            const double shown = automation::Round(unit->shown(base), unit->digits);
            box.Text(doubleText(shown));
        }
    });
    raise(quantity.unitKey);
}

void XTavrinSettings::shownValueChanged(const Quantity& quantity) {
    const double shown = numberIn((this->*quantity.box)->Text());
    std::string& store = this->*quantity.store;
    // The number is stored as it stands and no event is raised, because the unit may still be due
    // to load; unitChosen then turns it into the base unit.
    if (initialization_) {
        store = doubleText(shown);
        return;
    }
    // The unit comes from the label, not from the list: the list changes as soon as the user
    // chooses, while the label changes in unitChosen together with the number.
    const Unit* unit = unitNamed(quantity.units, (this->*quantity.label)->Caption());
    // With °F on the label, 212 is stored as (212 - 32) / 1.8 = 100. A caption that matches no
    // unit stores the number unconverted.
    store = singleText(unit ? unit->base(shown) : shown);
    raise(quantity.valueKey);
}

// Warns about a number outside -10 to 10 but leaves the text for the user to correct; the clamping
// happens when the offset is read. The limits themselves are accepted, and the event is raised in
// either case.
void XTavrinSettings::offsetChanged(bool temperature) {
    forms::TextBox& box = temperature ? *txtOffsetTemp : *txtOffsetPres;
    const double value = numberIn(box.Text());
    if (value > 10 || value < -10) {
        automation::skipOnError([&] {
            // The two limits fill %%1 and %%2 in the message, in this order.
            const std::vector<automation::Variant> range{
                automation::Variant(static_cast<std::int16_t>(-10)),
                automation::Variant(static_cast<std::int16_t>(10))};
            const std::string prompt = host::languageService().GetText(
                "Halvex",
                temperature ? "25266::Temperature Offset should be in between %%1 to %%2."
                            : "25267::Pressure Offset should be in between %%1 to %%2.",
                range);
            forms::MsgBox(
                prompt, forms::okOnly | forms::iconCritical,
                HalvexText(temperature ? "25264::Temperature Offset" : "25265::Pressure Offset"));
        });
        // Guarded apart from the message, so the focus still returns if the message fails.
        // Selecting the whole text lets the next key typed replace it.
        automation::skipOnError([&] {
            box.SelStart(0);
            box.SelLength(automation::Len(box.Text()));
            box.SetFocus();
        });
    }
    raise(temperature ? "OFF.TEMP" : "OFF.PRES");
}

// Digits, backspace, one decimal separator (the user's), "-" in the offsets only.
void XTavrinSettings::filterKey(forms::TextBox& box, std::int16_t& key, bool minusAllowed) {
    if (key == '.' || key == ',') {
        // The text as it would be with the selection replaced.
        const std::string& text = box.Text();
        // SelStart counts from 0 and Mid from 1, hence the added 1. In 12.5 with .5 selected,
        // start and length are both 2: Left gives 12, Mid starts at 5 and gives nothing, so a new
        // separator is accepted.
        const std::string rest = automation::Left(text, box.SelStart()) +
                                 automation::Mid(text, box.SelStart() + box.SelLength() + 1);
        // The second test refuses the separator the locale does not use. With a decimal comma, a
        // point makes both sides true and is dropped, while a comma makes them differ and passes.
        if (rest.find_first_of(".,") != std::string::npos ||
            (key == '.') == LocaleUsesDecimalComma()) {
            key = 0;
        }
        return;
    }
    if ((key >= '0' && key <= '9') || key == 8 || (key == '-' && minusAllowed)) {
        return;
    }
    key = 0;
}

}  // namespace testlib
