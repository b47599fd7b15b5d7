/*
 * Builds a panel of lists, a delay box and check boxes for measurement settings, and translates
 * between list positions and the numeric codes that callers get and set. The controls hold the
 * values themselves; beside them the code keeps only the lock flag. A choice of mode or settings
 * first shows, hides or greys the rows from a table and then refills the dose rate list, whose
 * entries depend on dose unit, settings and fluoroscopy type. Choosing DEFAULT also loads values
 * from the registry and makes them read-only. User choices end in ChangeEvent.
 */
#include "testlib/XMeasureMentSettings.h"

#include <algorithm>
#include <array>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <automation/variant.h>
#include <host/LanguageService.h>
#include <host/RegistryAccess.h>

#include "EditorText.h"
#include "testlib/MLanguageID.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

using editors::isText;

namespace {

// List position → stored code, per list.
constexpr std::array<std::int32_t, 4> kModeCodes = {1, 3, 2, 4};

// Code → position: the code's place among codes, else the fallback position.
template <std::size_t N>
std::int32_t positionOf(std::int32_t code, const std::array<std::int32_t, N>& codes,
                        std::int32_t fallback) {
    // The codes need not be in rising order: in kModeCodes, code 3 is found at position 1 and code
    // 2 at position 2, while 9 matches nothing and gives the fallback.
    for (std::size_t i = 0; i < N; ++i) {
        if (codes[i] == code) {
            return static_cast<std::int32_t>(i);
        }
    }
    return fallback;
}

// Position → code: code of a named position, 1 for none or any other.
std::int32_t codeAt(std::int32_t position, std::int32_t count) {
    // With a count of 3, position 2 gives code 3, while -1 (nothing selected) and 3 both give 1.
    return position >= 0 && position < count ? position + 1 : 1;
}

// The assignment runs under skipOnError so that a position the list refuses does not stop the
// caller's remaining steps.
void select(forms::ComboBox& list, std::int32_t position) {
    automation::skipOnError([&] { list.ListIndex(position); });
}

// The number a value of the plug-in key holds, 0 when it is missing or does not fit.
template <typename T>
T registryNumber(const host::RegistryAccess& registry, const char* name) {
    // Set before the guarded read, so every way out of the lambda, early return or error, leaves a
    // defined result.
    T value = 0;
    automation::skipOnError([&] {
        const automation::Variant stored = registry.GetValue(name);
        if (stored.isEmpty()) {
            return;
        }
        // The conversion is picked at compile time from T. Any type other than the two integers
        // named here takes the toBool branch, so another numeric type needs its own branch first.
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            value = stored.toByte();
        } else if constexpr (std::is_same_v<T, std::int16_t>) {
            value = stored.toInteger();
        } else {
            value = stored.toBool();
        }
    });
    return value;
}

// Gives plain digits without padding, which lets the kV code compare the result directly with list
// entries such as "75".
std::string decimal(std::int32_t value) {
    return std::to_string(value);
}

}  // namespace

// Handlers are connected only after the lists are filled and translated, so the filling reaches
// none of them. No entry is selected here; until one is, the getters built on codeAt report 1.
XMeasureMentSettings::XMeasureMentSettings() : UserControl("XMeasureMentSettings", 2550, 2910) {
    // Widths above 1155 are cut: 1440 becomes 1155 while 870 stays. That leaves a gap of 45 before
    // the lists, which start at 1200.
    auto label = [this](const char* name, const char* caption, double left, double top,
                        double width) {
        auto control = add<forms::Label>(name);
        // The design widths reach under the lists beside them; end the labels before them.
        control->Move(left, top, std::min(width, 1155.0), 195);
        control->Caption(caption);
        return control;
    };
    auto list = [this](const char* name, double top, std::int32_t tab) {
        auto control = add<forms::ComboBox>(name, nullptr, -1, forms::comboDropdownList);
        control->Move(1200, top, 1150, 315);
        control->TabIndex(tab);
        return control;
    };
    lblSelectMode = label("lblSelectMode", "22151::Select Mode", 0, 0, 1440);
    cmbSelectMode = list("cmbSelectMode", 0, 0);
    lblSelectSettings = label("lblSelectSettings", "22152::Select Settings", 0, 345, 1605);
    cmbSelectSettings = list("cmbSelectSettings", 350, 1);
    lblDoseUnits = label("lblDoseUnits", "22006::Dose Unit", 0, 705, 1245);
    cmbSelectDoseUnits = list("cmbSelectDoseUnits", 700, 2);
    // Time unit and dose rate unit share one row, and so do %KV and fluoroscopy type below. This
    // works because RefreshSettingLists hides at least one of each pair, depending on whether the
    // mode is FLUORO.
    lblTimeUnits = label("lblTimeUnits", "22009::Time Unit", 0, 1050, 1215);
    cmbSelectTimeUnits = list("cmbSelectTimeUnits", 1050, 3);
    lblDoseRateUnits = label("lblDoseRateUnits", "22007::Dose Rate Unit", 0, 1050, 1635);
    cmbSelectDoseRateUnits = list("cmbSelectDoseRateUnits", 1050, 4);
    lblKV = label("lblKV", "22010::%KV", 0, 1395, 870);
    cmbSelectPercentKV = list("cmbSelectPercentKV", 1400, 5);
    lblFluoroType = label("lblFluoroType", "22008::Fluoro Type", 0, 1395, 1380);
    cmbSelectFluoroType = list("cmbSelectFluoroType", 1400, 6);
    lblDelay = label("lblDelay", "22011::Delay", 0, 1755, 945);
    txtDelay = add<forms::TextBox>("txtDelay");
    txtDelay->Move(1200, 1750, 525, 285);
    txtDelay->MaxLength(3);
    txtDelay->Text("0");
    txtDelay->TabIndex(7);
    lblmSec = label("lblmSec", "22012::ms", 1800, 1790, 735);
    chkIncludeDelay = add<forms::CheckBox>("chkIncludeDelay");
    chkIncludeDelay->Move(1200, 2050, 1350, 255);
    chkIncludeDelay->Caption("22013::Include Delay");
    chkIncludeDelay->TabIndex(8);
    FraDetector = add<forms::Frame>("FraDetector");
    FraDetector->Move(0, 2350, 2400, 530);
    FraDetector->Caption("25605::Detector");
    FraDetector->TabIndex(9);
    chkHalvex = add<forms::CheckBox>("chkHalvex", FraDetector.get());
    chkHalvex->Move(120, 240, 2250, 195);
    chkHalvex->Caption("25607::Halvex");
    chkHalvex->TabIndex(10);

    // Each step is guarded on its own, so one text that fails does not keep the later entries from
    // being added.
    automation::ResumeNext next;
    auto fill = [&](forms::ComboBox& combo, std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            next([&] { combo.AddItem(HalvexText(key)); });
        }
    };
    // The order of the keys is tied to the rest of the code: FLUORO has to stay at position 1,
    // because fluoroSelected tests for 1 and kModeCodes turns that position into code 3.
    fill(*cmbSelectMode, {"22465::RADIO", "22464::FLUORO", "22466::MAMMO", "22467::DENTAL"});
    // Positions 0, 1 and 2 are also tested as bare numbers in rebuildDoseRates and
    // fluoroTypeChosen, so a new entry belongs at the end.
    fill(*cmbSelectSettings, {"22469::AUTO", "22470::MANUAL", "22471::DEFAULT"});
    fill(*cmbSelectDoseUnits, {"22020::R", "22021::Gy"});
    // These entries join two texts, which fill cannot do. The R prefix is only a starting state;
    // rebuildDoseRates replaces the entries once a dose unit counts.
    for (const char* key : {"22022::Sec", "22023::Min", "22024::Hour", "22025::Pulse"}) {
        next([&] { cmbSelectDoseRateUnits->AddItem(HalvexText("23186::R/") + HalvexText(key)); });
    }
    fill(*cmbSelectFluoroType, {"22028::Cont", "22029::Pulsed"});
    fill(*cmbSelectTimeUnits, {"22142::mSec", "22027::Pulses"});
    // Added untranslated, because the getter parses the entry as a number and the setter searches
    // for the same digits.
    for (const char* kv : {"0", "75", "85", "90"}) {
        cmbSelectPercentKV->AddItem(kv);
    }
    next([&] { host::languageService().TranslateControls("Halvex", Controls()); });

    // Mode and settings share a handler because the visible rows depend on the pair, not on either
    // one alone.
    cmbSelectMode->Click.connect([this] { modeOrSettingsChosen(); });
    cmbSelectSettings->Click.connect([this] { modeOrSettingsChosen(); });
    cmbSelectDoseUnits->Click.connect([this] { doseUnitChosen(); });
    cmbSelectFluoroType->Click.connect([this] { fluoroTypeChosen(); });
    // No other control depends on these three lists, so their clicks only report the change.
    for (auto* combo :
         {cmbSelectDoseRateUnits.get(), cmbSelectTimeUnits.get(), cmbSelectPercentKV.get()}) {
        combo->Click.connect([this] { changed(); });
    }
    chkIncludeDelay->Click.connect([this] { changed(); });
    chkHalvex->Click.connect([this] { changed(); });
    txtDelay->Change.connect([this] { changed(); });
    // Digits and backspace: with three characters the delay stays within 0 to 999.
    txtDelay->KeyPress.connect([](std::int16_t& key) {
        // The key arrives by reference, and setting it to 0 drops the character.
        if (!((key >= '0' && key <= '9') || key == 8)) {
            key = 0;
        }
    });
}

// --- properties -------------------------------------------------------------------------

std::int32_t XMeasureMentSettings::pMeasurementSettingDetectorMode() const {
    // Position 1 (FLUORO) gives 3 and position 2 (MAMMO) gives 2. The range check also keeps -1
    // from being used as an array index.
    const auto position = cmbSelectMode->ListIndex();
    return position >= 0 && position < 4 ? kModeCodes[static_cast<std::size_t>(position)] : 1;
}
void XMeasureMentSettings::pMeasurementSettingDetectorMode(std::int32_t value) {
    // A code missing from the table selects position 0, RADIO.
    select(*cmbSelectMode, positionOf(value, kModeCodes, 0));
}

std::int32_t XMeasureMentSettings::pMeasurementSettingDetectorSettings() const {
    return codeAt(cmbSelectSettings->ListIndex(), 3);
}
void XMeasureMentSettings::pMeasurementSettingDetectorSettings(std::int32_t value) {
    // Only codes 1 and 2 are looked up; 3 and every unknown code land on position 2, DEFAULT.
    select(*cmbSelectSettings, positionOf(value, std::array<std::int32_t, 2>{1, 2}, 2));
}

std::int32_t XMeasureMentSettings::pMeasurementSettingDoseUnits() const {
    return codeAt(cmbSelectDoseUnits->ListIndex(), 2);
}
void XMeasureMentSettings::pMeasurementSettingDoseUnits(std::int32_t value) {
    // Code 1 selects R and every other value Gy, so codes 1 and 2 match what the getter returns.
    select(*cmbSelectDoseUnits, value == 1 ? 0 : 1);
}

std::int32_t XMeasureMentSettings::pMeasurementSettingDoseRateUnits() const {
    return codeAt(cmbSelectDoseRateUnits->ListIndex(), 4);
}
void XMeasureMentSettings::pMeasurementSettingDoseRateUnits(std::int32_t value) {
    // Codes outside 1 to 3 go to position 3, the per-pulse entry. That entry exists only while
    // rebuildDoseRates or fluoroTypeChosen leaves it in the list.
    select(*cmbSelectDoseRateUnits, positionOf(value, std::array<std::int32_t, 3>{1, 2, 3}, 3));
}

std::int32_t XMeasureMentSettings::pMeasurementSettingFluoroType() const {
    return codeAt(cmbSelectFluoroType->ListIndex(), 2);
}
void XMeasureMentSettings::pMeasurementSettingFluoroType(std::int32_t value) {
    select(*cmbSelectFluoroType, value == 1 ? 0 : 1);
}

std::int32_t XMeasureMentSettings::pMeasurementSettingTimeUnits() const {
    return codeAt(cmbSelectTimeUnits->ListIndex(), 2);
}
void XMeasureMentSettings::pMeasurementSettingTimeUnits(std::int32_t value) {
    select(*cmbSelectTimeUnits, value == 1 ? 0 : 1);
}

std::uint8_t XMeasureMentSettings::pMeasurementSettingPercentKV() const {
    const double value = editors::leadingNumber(cmbSelectPercentKV->Text());
    // The range is checked before the cast, since converting a double that does not fit the
    // integer type is undefined in C++.
    return value >= 0 && value <= 255 ? static_cast<std::uint8_t>(value) : 0;
}
void XMeasureMentSettings::pMeasurementSettingPercentKV(std::uint8_t value) {
    // The value is matched against the entry texts. One that is not offered, such as 80, leaves
    // the present choice alone.
    for (std::int32_t i = 0; i < cmbSelectPercentKV->ListCount(); ++i) {
        if (cmbSelectPercentKV->List(i) == decimal(value)) {
            select(*cmbSelectPercentKV, i);
            return;
        }
    }
}

std::int16_t XMeasureMentSettings::pMeasurementSettingDelay() const {
    const double value = editors::leadingNumber(txtDelay->Text());
    // The same check before the cast as for the kV value; a number outside 16 bits reads as 0.
    return value >= -32768 && value <= 32767 ? static_cast<std::int16_t>(value) : 0;
}
void XMeasureMentSettings::pMeasurementSettingDelay(std::int16_t value) {
    txtDelay->Text(decimal(value));
}

bool XMeasureMentSettings::pMeasurementSettingIncludeDelay() const {
    return chkIncludeDelay->Value() == forms::checkChecked;
}
void XMeasureMentSettings::pMeasurementSettingIncludeDelay(bool value) {
    chkIncludeDelay->Value(value ? forms::checkChecked : forms::checkUnchecked);
}

bool XMeasureMentSettings::pAIODetector() const {
    return chkHalvex->Value() == forms::checkChecked;
}
void XMeasureMentSettings::pAIODetector(bool value) {
    chkHalvex->Value(value ? forms::checkChecked : forms::checkUnchecked);
}

void XMeasureMentSettings::Locked(bool value) {
    // Kept beyond this call because apply consults it whenever a row is shown again; without it, a
    // later change of mode would enable controls of a locked panel.
    locked_ = value;
    for (forms::VisualControl* control : std::initializer_list<forms::VisualControl*>{
             txtDelay.get(), cmbSelectDoseRateUnits.get(), cmbSelectDoseUnits.get(),
             cmbSelectFluoroType.get(), cmbSelectMode.get(), cmbSelectPercentKV.get(),
             cmbSelectSettings.get(), cmbSelectTimeUnits.get(), chkIncludeDelay.get(),
             chkHalvex.get()}) {
        control->Enabled(!value);
    }
}

// --- handlers ---------------------------------------------------------------------------

void XMeasureMentSettings::changed() {
    RaiseEvent(ChangeEvent, "ChangeEvent");
}

void XMeasureMentSettings::modeOrSettingsChosen() {
    // The rows come first because DEFAULT selects a dose unit and a fluoroscopy type there, and
    // the rebuild reads both. The steps are guarded separately so that a failure in one still lets
    // the next run and the event go out. In FLUORO with DEFAULT, doseUnitChosen raises ChangeEvent
    // as well, so listeners can get more than one for a single choice.
    automation::skipOnError([&] { RefreshSettingLists(); });
    automation::skipOnError([&] { rebuildDoseRates(Rebuild::onModeOrSettings); });
    changed();
}

void XMeasureMentSettings::doseUnitChosen() {
    // The unit is part of each dose rate text, so a new unit means new entries.
    automation::skipOnError([&] { rebuildDoseRates(Rebuild::onDoseUnit); });
    changed();
}

// Per pulse is offered in MANUAL only for pulsed fluoroscopy; a per-pulse choice that loses
// its item falls back to per second.
void XMeasureMentSettings::fluoroTypeChosen() {
    automation::skipOnError([&] {
        auto& rates = *cmbSelectDoseRateUnits;
        // Settings position 1 is MANUAL. The return leaves only the lambda, so ChangeEvent is
        // still raised below.
        if (cmbSelectSettings->ListIndex() != 1 || cmbSelectDoseUnits->ListIndex() < 0 ||
            rates.ListCount() < 1) {
            return;
        }
        // Read before the list is altered; -1 for no selection becomes 0, the first entry.
        std::int32_t remembered = std::max(0, rates.ListIndex());
        if (cmbSelectFluoroType->ListIndex() == 1) {
            // The count tells whether the per-pulse entry is there. Choosing Pulsed twice finds
            // four entries the second time and adds nothing.
            if (rates.ListCount() == 3) {
                rates.AddItem(doseRatePrefix() + HalvexText("22025::Pulse"), 3);
            }
        } else if (rates.ListCount() == 4) {
            rates.RemoveItem(3);
            if (remembered == 3) {
                remembered = 0;
            }
        }
        select(rates, remembered);
    });
    changed();
}

bool XMeasureMentSettings::fluoroSelected() const {
    return cmbSelectMode->ListIndex() == 1;
}

// Every dose unit text that does not match R gets the Gy prefix, including that of an empty
// choice.
std::string XMeasureMentSettings::doseRatePrefix() const {
    return HalvexText(isText(cmbSelectDoseUnits->Text(), "22020::R") ? "23186::R/" : "23187::Gy/");
}

// Refills the dose rate list for the present unit and restores the earlier position. Outside
// FLUORO the list is hidden and stays as it is.
void XMeasureMentSettings::rebuildDoseRates(Rebuild variant) {
    if (!fluoroSelected()) {
        return;
    }
    // A change of mode or settings without a dose unit gives no unit to build texts from, so the
    // old entries stay.
    if (variant == Rebuild::onModeOrSettings && cmbSelectDoseUnits->ListIndex() < 0) {
        return;
    }
    auto& rates = *cmbSelectDoseRateUnits;
    // Has to be read before Clear, which drops the selection along with the entries.
    std::int32_t remembered = std::max(0, rates.ListIndex());
    const std::string prefix = doseRatePrefix();
    rates.Clear();
    for (const char* key : {"22022::Sec", "22023::Min", "22024::Hour"}) {
        rates.AddItem(prefix + HalvexText(key));
    }
    const std::int32_t settings = cmbSelectSettings->ListIndex();
    const std::int32_t fluoroType = cmbSelectFluoroType->ListIndex();
    // AUTO always offers per pulse. MANUAL and DEFAULT need Pulsed (position 1), or, after a dose
    // unit choice, no type chosen yet. MANUAL with Cont, settings 1 and type 0, therefore gets
    // three entries.
    const bool pulse = settings == 0 ||
                       ((settings == 1 || settings == 2) &&
                        (fluoroType == 1 || (variant == Rebuild::onDoseUnit && fluoroType == -1)));
    if (pulse) {
        rates.AddItem(prefix + HalvexText("22025::Pulse"), 3);
    } else if ((settings == 1 || settings == 2) && remembered == 3) {
        remembered = 0;
    }
    // With no settings chosen, a new dose unit refreshes the texts but selects none of them.
    if (variant == Rebuild::onDoseUnit && settings < 0) {
        return;
    }
    select(rates, remembered);
}

// Show::on obeys the lock, while readOnly disables in either case. Hiding leaves Enabled
// untouched, and kept changes nothing at all.
void XMeasureMentSettings::apply(Show show, std::initializer_list<forms::VisualControl*> group) {
    for (auto* control : group) {
        switch (show) {
            case Show::on:
                control->Visible(true);
                control->Enabled(!locked_);
                break;
            case Show::readOnly:
                control->Visible(true);
                control->Enabled(false);
                break;
            case Show::off:
                control->Visible(false);
                break;
            case Show::kept:
                break;
        }
    }
}

void XMeasureMentSettings::RefreshSettingLists() {
    const bool fluoro = isText(cmbSelectMode->Text(), "22464::FLUORO");
    const std::string& source = cmbSelectSettings->Text();
    const int settings = isText(source, "22469::AUTO")      ? 0
                         : isText(source, "22470::MANUAL")  ? 1
                         : isText(source, "22471::DEFAULT") ? 2
                                                            : -1;
    // dose unit, dose rate, fluoroscopy type, time unit, %kV, delay
    using S = Show;
    struct Row {
        S dose, rate, type, time, kv, delay;
    };
    // Rows are indexed by settings: AUTO, MANUAL, DEFAULT, then a last row for no match, which
    // leaves the rows that suit the mode as they were and hides the others.
    static constexpr Row kFluoro[] = {
        {S::on, S::on, S::off, S::off, S::off, S::off},
        {S::on, S::on, S::on, S::off, S::off, S::off},
        {S::readOnly, S::readOnly, S::readOnly, S::off, S::off, S::off},
        {S::kept, S::kept, S::kept, S::off, S::off, S::off}};
    static constexpr Row kOther[] = {
        {S::on, S::off, S::off, S::off, S::off, S::off},
        {S::on, S::off, S::off, S::on, S::on, S::on},
        {S::readOnly, S::off, S::off, S::readOnly, S::readOnly, S::readOnly},
        {S::kept, S::off, S::off, S::kept, S::kept, S::kept}};
    // FLUORO with MANUAL picks kFluoro[1], which shows dose unit, dose rate and type for editing.
    // An unmatched settings text, -1, is turned into row 3.
    const Row& row = (fluoro ? kFluoro : kOther)[settings < 0 ? 3 : settings];
    // The dose unit's label is in no group because no table row hides the dose unit.
    apply(row.dose, {cmbSelectDoseUnits.get()});
    apply(row.rate, {cmbSelectDoseRateUnits.get(), lblDoseRateUnits.get()});
    apply(row.type, {cmbSelectFluoroType.get(), lblFluoroType.get()});
    apply(row.time, {cmbSelectTimeUnits.get(), lblTimeUnits.get()});
    apply(row.kv, {cmbSelectPercentKV.get(), lblKV.get()});
    apply(row.delay, {txtDelay.get(), lblDelay.get(), lblmSec.get(), chkIncludeDelay.get()});
    // The values are loaded after the rows are shown; the loaders set their own controls to
    // read-only once more.
    if (settings == 2) {
        automation::skipOnError([&] {
            if (fluoro) {
                loadFluoroDefaults();
            } else {
                loadOtherDefaults();
            }
        });
    }
    if (!fluoro && (settings == 1 || settings == 2)) {
        // Places the check box just under the delay box: 1750 + 285 + 25 gives 2060.
        chkIncludeDelay->Top(txtDelay->Top() + txtDelay->Height() + 25);
        lblmSec->Enabled(settings == 1);
    }
    if (fluoro) {
        // The frame moves up under the last visible row. The type list ends at 1400 + 315 = 1715,
        // so the frame goes to 1920; without that row the dose rate list ends at 1365 and 1500 is
        // enough.
        FraDetector->Top(lblFluoroType->Visible() ? 1920 : 1500);
    } else {
        FraDetector->Top(lblTimeUnits->Visible() ? 2350 : 1100);
    }
}

void XMeasureMentSettings::loadFluoroDefaults() {
    host::RegistryAccess registry;
    std::uint8_t doseUnit = 0, doseRateUnit = 0, fluoroType = 0;
    // If the key cannot be opened or holds no values, the zeros stay and are raised to 1 below,
    // which selects the first entries.
    automation::skipOnError([&] {
        registry.OpenKey(host::HKEY_LOCAL_MACHINE, kPlugInRegistryKey);
        if (registry.ValueCount() > 0) {
            doseUnit = registryNumber<std::uint8_t>(registry, "DoseUnit");
            doseRateUnit = registryNumber<std::uint8_t>(registry, "DoseRateUnit");
            fluoroType = registryNumber<std::uint8_t>(registry, "FluoroType");
        }
    });
    // Stored codes start at 1 and positions at 0. Without this minimum, a 0 would become position
    // -1.
    doseUnit = std::max<std::uint8_t>(doseUnit, 1);
    doseRateUnit = std::max<std::uint8_t>(doseRateUnit, 1);
    fluoroType = std::max<std::uint8_t>(fluoroType, 1);

    // The type is selected before doseUnitChosen runs, since the rebuild reads it to decide on the
    // per-pulse entry.
    select(*cmbSelectFluoroType, fluoroType - 1);
    apply(Show::readOnly, {cmbSelectFluoroType.get(), lblFluoroType.get()});
    select(*cmbSelectDoseUnits, doseUnit - 1);
    apply(Show::readOnly, {cmbSelectDoseUnits.get()});
    doseUnitChosen();
    // Must follow the rebuild, which replaces the entries. A stored 4 needs position 3, which
    // exists here only when the type is Pulsed.
    select(*cmbSelectDoseRateUnits, doseRateUnit - 1);
    apply(Show::readOnly, {cmbSelectDoseRateUnits.get(), lblDoseRateUnits.get()});
}

void XMeasureMentSettings::loadOtherDefaults() {
    host::RegistryAccess registry;
    std::uint8_t doseUnit = 0, timeUnit = 0, percentKV = 0;
    std::int16_t delay = 0;
    bool includeDelay = false;
    automation::skipOnError([&] {
        registry.OpenKey(host::HKEY_LOCAL_MACHINE, kPlugInRegistryKey);
        if (registry.ValueCount() > 0) {
            doseUnit = registryNumber<std::uint8_t>(registry, "DoseUnit");
            timeUnit = registryNumber<std::uint8_t>(registry, "TimeUnit");
            percentKV = registryNumber<std::uint8_t>(registry, "PercentKV");
            delay = registryNumber<std::int16_t>(registry, "Delay");
            includeDelay = registryNumber<bool>(registry, "IncludeDelay");
        }
    });
    // Only the two unit codes get a minimum of 1; for %kV and delay, 0 is a proper value.
    doseUnit = std::max<std::uint8_t>(doseUnit, 1);
    timeUnit = std::max<std::uint8_t>(timeUnit, 1);

    select(*cmbSelectDoseUnits, doseUnit - 1);
    apply(Show::readOnly, {cmbSelectDoseUnits.get()});
    select(*cmbSelectTimeUnits, timeUnit - 1);
    apply(Show::readOnly, {cmbSelectTimeUnits.get(), lblTimeUnits.get()});
    // A stored 75 selects position 1. A number that is not in the list leaves the present choice.
    for (std::int32_t i = 0; i < cmbSelectPercentKV->ListCount(); ++i) {
        if (cmbSelectPercentKV->List(i) == decimal(percentKV)) {
            select(*cmbSelectPercentKV, i);
        }
    }
    apply(Show::readOnly, {cmbSelectPercentKV.get(), lblKV.get()});
    txtDelay->Text(decimal(delay));
    apply(Show::readOnly, {txtDelay.get(), lblDelay.get(), lblmSec.get()});
    chkIncludeDelay->Value(includeDelay ? forms::checkChecked : forms::checkUnchecked);
    apply(Show::readOnly, {chkIncludeDelay.get()});
}

}  // namespace testlib
