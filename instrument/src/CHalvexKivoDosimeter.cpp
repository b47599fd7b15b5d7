// The dosimeter members of the instrument object: its chamber file, the ion-chamber window,
// the work without an ion chamber and the comparison of its stored settings.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <automation/error.h>
#include <automation/numbers.h>
#include <forms/Application.h>
#include <forms/Operator.h>
#include <platform/shared_section.h>

#include "UpdatesPaused.h"
#include "instrument/CHalvexKivo.h"
#include "instrument/LibraryState.h"
#include "instrument/MCommUtils.h"
#include "instrument/NRdllFunctions.h"
#include "instrument/frmIonChamberSetup.h"

namespace instrument {

namespace {
// The first Tavrin entry's DetectorId; 0 when none is connected.
void chamberMessage(const char* text, const char* title) {
    automation::skipOnError(
        [&] { forms::MsgBox(T(text), forms::iconCritical | forms::okOnly, T(title)); });
}

// One blank record stays in the list while the count is 0, so readers must limit themselves to
// NoOfIonChambers; otherwise a search for ID 0 could match the blank record.
void resetIonChambers(LibraryState& state) {
    state.NoOfIonChambers = 0;
    state.IonChambers.assign(1, IonChamberRecord{});
    state.SelectedIonChamberID = 0;
    state.SelectedCalFactorID = 0;
    state.DosimeterSettingsSent = true;
}

std::string chamberName(const IonChamberRecord& chamber) {
    return ByteArrayToString(std::span<const std::uint8_t>(chamber.Name));
}

// The selected chamber and factor, found by ID; error 9 when either is not held.
const CalFactorRecord& selectedFactor() {
    const LibraryState& state = libraryState();
    // The smaller of count and list length bounds the search: after resetIonChambers the count is
    // 0 and the length 1, so nothing is searched.
    const std::size_t held = std::min<std::size_t>(state.NoOfIonChambers, state.IonChambers.size());
    const auto j =
        findChamber(std::span(state.IonChambers).first(held), state.SelectedIonChamberID);
    if (j < 0) {
        automation::raise(automation::err::kSubscriptOutOfRange);
    }
    const IonChamberRecord& chamber = state.IonChambers[static_cast<std::size_t>(j)];
    const auto k = findCalFactor(chamber, state.SelectedCalFactorID);
    if (k < 0) {
        automation::raise(automation::err::kSubscriptOutOfRange);
    }
    // The reference points into libraryState().IonChambers, so a caller must finish with it before
    // GetIonChamberInfo replaces that list.
    return chamber.CalFactors[static_cast<std::size_t>(k)];
}

// Values from 0 to 255 are taken and others leave the old byte: with keep 21, 255 gives 255, while
// 256 and -1 both give 21.
std::uint8_t asByte(std::int32_t value, std::uint8_t keep) {
    return value >= 0 && value <= 255 ? static_cast<std::uint8_t>(value) : keep;
}
}  // namespace

// The loop runs through the whole list, so with two usable Tavrin entries the count of the later
// one is returned; with none it is 0.
automation::Variant CHalvexKivo::GetIonChambers() {
    std::int32_t count = 0;
    const auto& detectors = connectedDetectors();
    for (std::size_t i = 0; i < detectors.size(); ++i) {
        if (isTavrinKind(connectedKind(i)) && signedId(detectors[i]) > 0) {
            count = NR(NRGetNoOfIonChambers, detectors[i].NameSerial);
        }
    }
    return automation::Variant(count);
}

// Asks the Tavrin detectors for the chamber file, copies it from the shared section, parses it and
// reconciles the stored selection with it. A return of 0 means nothing was loaded, and the count
// and the selected IDs then stay as resetIonChambers left them.
std::uint8_t CHalvexKivo::GetIonChamberInfo() {
    LibraryState& state = libraryState();
    resetIonChambers(state);
    UpdatesPaused paused;
    std::uint32_t id = 0;
    std::int16_t size = 0;
    const auto detectors = connectedDetectors();
    // The loop ends at the first positive size, which keeps id and size from the same detector: if
    // the first Tavrin answers 0 and the second 900, id is the second one's.
    for (std::size_t i = 0; i < detectors.size() && size <= 0; ++i) {
        if (isTavrinKind(connectedKind(i))) {
            id = detectors[i].NameSerial;
            size = NR(NRGetChamberFileInfo, id);
        }
    }
    paused.resume();
    if (size <= 0) {
        chamberMessage("25204::No data points found to read.", "25206::No Data");
        return 0;
    }
    // The size of a transfer that timed out comes back all the same: only a dosimeter still
    // connected has a whole file in its section.
    if (static_cast<std::int32_t>(id) <= 0 || readDetectorStatus(id).ConnectionState != 1) {
        return 0;
    }
    // The name takes the last eight digits of the ID, padded with zeros: 1234 gives NR_00001234
    // and 123456789 gives NR_23456789. That is 11 characters and the terminator, within the 16
    // bytes.
    char name[16];
    std::snprintf(name, sizeof name, "NR_%08u", id % 100000000u);
    auto section = platform::SharedSection::open(name, platform::SectionAccess::ReadWrite);
    if (!section) {
        chamberMessage("25203::Error in reading chamber information.", "25206::No Data");
        return 0;
    }
    const auto bytes = static_cast<std::size_t>(size);
    auto view = section->size() >= bytes
                    ? section->map(platform::SectionAccess::ReadWrite, 0, bytes)
                    : std::nullopt;
    if (!view) {
        chamberMessage("25203::Error in reading chamber information.", "25205::Read Error");
        return 0;
    }
    std::vector<std::uint8_t> file(bytes);
    std::memcpy(file.data(), view->bytes().data(), bytes);
    // The bytes are now in file, so the mapping is released before its section, and both before
    // the events below run.
    view.reset();
    section.reset();
    // Events are processed once before each of up to three leading bytes is tested, and a byte of
    // 13 ends this early. At least one round runs because bytes is above 0.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, bytes); ++i) {
        automation::skipOnError([] { forms::Application::instance().DoEvents(); });
        if (file[i] == 13) {
            break;
        }
    }

    ChamberFile parsed = parseChamberFile(file);
    if (parsed.count == 0) {
        return 0;
    }
    // The dosimeter and its window hold ten chambers: the selection is judged against those
    // kept, so a chamber beyond them is never left selected.
    if (parsed.chambers.size() > kMaxIonChambers) {
        parsed.chambers.resize(kMaxIonChambers);
    }
    IonChamberSelection sel{};
    NR(NRGetIonChamberCalFactor, id, &sel);
    state.SelectedIonChamberID = static_cast<std::int16_t>(sel.Chamber);
    state.SelectedCalFactorID = static_cast<std::int16_t>(sel.CalFactor);
    if (state.SelectedIonChamberID == 0) {
        state.DosimeterSettingsSent = true;
    } else {
        state.DosimeterSettingsSent = false;
        auto j = findChamber(parsed.chambers, state.SelectedIonChamberID);
        bool corrected = false;
        // An unknown chamber falls back to the first one in the file, and the factor is then
        // chosen anew even if the old factor ID exists there. With chambers 3 and 5 held and 7
        // stored, the selection becomes 3 with its default factor, or its first factor when the
        // default is 0.
        if (j < 0) {
            state.SelectedIonChamberID = parsed.chambers[0].ChamberID;
            j = 0;
            corrected = true;
        }
        const IonChamberRecord& chamber = parsed.chambers[static_cast<std::size_t>(j)];
        if (corrected || findCalFactor(chamber, state.SelectedCalFactorID) < 0) {
            state.SelectedCalFactorID = chamber.DefaultCalFactorID != 0
                                            ? chamber.DefaultCalFactorID
                                            : chamber.CalFactors[0].CalFactorID;
            corrected = true;
        }
        // The corrected pair is written back so that the dosimeter and the library name the same
        // chamber; a pair with an ID of 0 or below is not sent.
        if (corrected && static_cast<std::int32_t>(id) > 0 && state.SelectedIonChamberID > 0 &&
            state.SelectedCalFactorID > 0) {
            NR(NRSetIonChamberCalFactor, id, static_cast<std::uint16_t>(state.SelectedIonChamberID),
               static_cast<std::uint16_t>(state.SelectedCalFactorID));
        }
    }
    state.IonChambers = std::move(parsed.chambers);
    state.NoOfIonChambers = static_cast<std::uint8_t>(state.IonChambers.size());
    const auto selected = findChamber(state.IonChambers, state.SelectedIonChamberID);
    state.SelectedIonChamberName =
        selected >= 0 ? chamberName(state.IonChambers[static_cast<std::size_t>(selected)])
                      : T("25250::No Ion Chamber");
    return state.NoOfIonChambers;
}

// Returns an empty Variant on each path. With a chamber held and selected nothing is asked;
// otherwise OK opens the chamber window and another answer falls through to workWithoutChamber.
automation::Variant CHalvexKivo::CongiureDoseDetector() {
    LibraryState& state = libraryState();
    const std::uint32_t id = firstTavrin();
    if (state.NoOfIonChambers != 0 && state.SelectedIonChamberID != 0) {
        return {};
    }
    // Cancel is preset, so a box that fails to show leads to work without a chamber, not to the
    // window.
    std::int32_t answer = forms::answerCancel;
    automation::skipOnError([&] {
        answer =
            forms::MsgBox(T("25207::No Ion Chambers are selected / configured in this detector.") +
                              "\r\n" + T("25209::Click OK to add Ion Chamber details."),
                          forms::okCancel | forms::iconCritical, T("25208::IC Notification"));
    });
    if (answer == forms::answerOK) {
        ShowDosimeterIonChamber();
        return {};
    }
    workWithoutChamber(id);
    state.DosimeterSettingsSent = true;
    return {};
}

// Puts fixed correction and unit settings in the members and sends both records. An id of 0 skips
// the sending but still changes the members. Fields not set here, such as ReferenceTemperature, go
// out as they stand, so callers must set them first.
void CHalvexKivo::workWithoutChamber(std::uint32_t id) {
    mAdcf.AirDensityCorrection = 2;
    mAdcf.UserSetTemperature = 0;
    mAdcf.UserSetPressure = 0;
    mDosimeterUnits.DoseUnit = 3;
    mDosimeterUnits.DoseRateUnit = 5;
    mDosimeterUnits.TemperatureUnit = 1;
    mDosimeterUnits.PressureUnit = 2;
    // The poll converts the readings with the units just sent, not those read before.
    dosimeterUnits(mDosimeterUnits.TemperatureUnit, mDosimeterUnits.PressureUnit);
    if (id != 0) {
        const NRAdcfRecord adcf = recordAs<NRAdcfRecord>(mAdcf);
        NR(NRSetADCF, id, &adcf);
        const NRDosimeterUnit units = recordAs<NRDosimeterUnit>(mDosimeterUnits);
        NR(NRSetDosimeterUnit, id, &units);
    }
}

bool CHalvexKivo::ShowDosimeterMode() {
    return false;
}

// Load, topmost and Show share one skipOnError, so a failure in an earlier step leaves the window
// unshown. ShowDosimeterIonChamber guards the topmost step on its own and still goes on to Show.
automation::Variant CHalvexKivo::DisplayIonChamber() {
    automation::skipOnError([] {
        auto window = std::make_shared<frmIonChamberSetup>();
        forms::Load(*window);
        if (IsTestGuideTopmost()) {
            MakeFormTopmost(*window);
        }
        window->Show(forms::modal);
    });
    return {};
}

void CHalvexKivo::ShowDosimeterIonChamber() {
    LibraryState& state = libraryState();
    const std::uint32_t id = firstTavrin();
    auto window = std::make_shared<frmIonChamberSetup>();
    automation::skipOnError([&] {
        if (IsTestGuideTopmost()) {
            MakeFormTopmost(*window);
        }
    });
    automation::skipOnError([&] { window->Show(forms::modal); });
    if (state.NoOfIonChambers == 0 || state.SelectedIonChamberID == 0) {
        // This has to come before workWithoutChamber, which sends mAdcf; if the conversion fails,
        // the former reference temperature is sent.
        automation::skipOnError(
            [&] { mAdcf.ReferenceTemperature = static_cast<float>(Val_OS(T("20"))); });
        workWithoutChamber(id);
        state.DosimeterSettingsSent = true;
    } else {
        state.DosimeterSettingsSent = false;
    }
    automation::skipOnError([&] { forms::Unload(*window); });
}

// Reads the detector's stored settings and compares them with the arguments. True is returned only
// when the user chose OK and the settings were sent; false covers no detector, equal settings and
// Cancel. On Cancel the arguments take the detector's values, so the caller has to read them back
// after a false too.
bool CHalvexKivo::SendCompareData(std::int32_t& lADCF, std::int32_t& lSetTemperature,
                                  std::int32_t& lSetPressure, float& rSetTemperature,
                                  float& rSetPressure, std::int32_t& lRefTeperature,
                                  std::int32_t& lMode, std::uint8_t& bAutoReset,
                                  std::int32_t& lDoseUnit, std::int32_t& lDoseRateUnit,
                                  std::int32_t& lFrameRate, std::int32_t& lTempUnit,
                                  std::int32_t& lPresUnit, float& rOffPres, float& rOffTemp) {
    const std::uint32_t id = firstTavrin();
    if (id == 0) {
        return false;
    }
    // The record starts from mAdcf, so a field the call leaves alone keeps its present value. The
    // read values stay in mAdcf even when nothing is then changed.
    NRAdcfRecord adcf = recordAs<NRAdcfRecord>(mAdcf);
    NR(NRGetADCF, id, &adcf);
    mAdcf = recordAs<AdcfSettings>(adcf);
    NRDosimeterMode rawMode{};
    NR(NRGetDosimeterMode, id, &rawMode);
    DosimeterModeSettings mode = recordAs<DosimeterModeSettings>(rawMode);
    NRDosimeterUnit rawUnits{};
    NR(NRGetDosimeterUnit, id, &rawUnits);
    DosimeterUnitSettings units = recordAs<DosimeterUnitSettings>(rawUnits);
    NRTempPressureOffsets offsets{};
    NR(NRGetTempPressureOffset, id, &offsets);

    // Floats are compared exactly. A stored reference of 20.0 equals an argument of 20, while 20.5
    // equals no whole number and so makes the records differ.
    const bool adcfSame =
        mAdcf.AirDensityCorrection == lADCF && mAdcf.UserSetTemperature == lSetTemperature &&
        mAdcf.UserSetPressure == lSetPressure && mAdcf.PressureValue == rSetPressure &&
        mAdcf.TemperatureValue == rSetTemperature &&
        mAdcf.ReferenceTemperature == static_cast<float>(lRefTeperature);
    const bool modeSame = mode.AutoReset == bAutoReset && mode.Mode == lMode;
    const bool unitsSame = units.DoseUnit == lDoseUnit && units.DoseRateUnit == lDoseRateUnit &&
                           units.PressureUnit == lPresUnit && units.TemperatureUnit == lTempUnit &&
                           units.FrameRate == lFrameRate;
    // Offsets count when lADCF is 1, and matching offsets then stand in for differing correction
    // values. With 2, the correction values must match and differing offsets raise no question.
    const bool offsetsSame =
        lADCF == 1 && offsets.Pressure == rOffPres && offsets.Temperature == rOffTemp;
    if (modeSame && (adcfSame || offsetsSame) && unitsSame) {
        return false;
    }
    std::int32_t answer = forms::answerCancel;
    automation::skipOnError([&] {
        answer = forms::MsgBox(
            T("25258::The settings stored in the Tavrin detector and the settings in Custom setup "
              "are different.") +
                "\r\n" +
                T("25259::Click Cancel to retain the settings of the Tavrin detector or Click OK "
                  "to overwrite settings."),
            forms::okCancel | forms::iconCritical, "OvantHalvexKivo");
    });
    if (answer == forms::answerOK) {
        // The new values go into the records just read, so fields without an argument go back to
        // the detector as they came.
        units.DoseUnit = lDoseUnit;
        units.DoseRateUnit = lDoseRateUnit;
        units.PressureUnit = lPresUnit;
        units.TemperatureUnit = lTempUnit;
        // The record holds 16 bits: a rate of 40000 is not cut down but leaves the detector's own
        // rate in place.
        if (lFrameRate >= std::numeric_limits<std::int16_t>::min() &&
            lFrameRate <= std::numeric_limits<std::int16_t>::max()) {
            units.FrameRate = static_cast<std::int16_t>(lFrameRate);
        }
        mode.AutoReset = bAutoReset;
        mode.Mode = lMode;
        mAdcf.AirDensityCorrection = lADCF;
        mAdcf.UserSetTemperature = asByte(lSetTemperature, mAdcf.UserSetTemperature);
        mAdcf.UserSetPressure = asByte(lSetPressure, mAdcf.UserSetPressure);
        mAdcf.PressureValue = rSetPressure;
        mAdcf.TemperatureValue = rSetTemperature;
        mAdcf.ReferenceTemperature = static_cast<float>(lRefTeperature);
        offsets.Temperature = rOffTemp;
        offsets.Pressure = rOffPres;
        const NRAdcfRecord outAdcf = recordAs<NRAdcfRecord>(mAdcf);
        NR(NRSetADCF, id, &outAdcf);
        const NRDosimeterMode outMode = recordAs<NRDosimeterMode>(mode);
        NR(NRSetDosimeterMode, id, &outMode);
        const NRDosimeterUnit outUnits = recordAs<NRDosimeterUnit>(units);
        NR(NRSetDosimeterUnit, id, &outUnits);
        NR(NRSetTempPressureOffset, id, &offsets);
        return true;
    }
    lDoseUnit = units.DoseUnit;
    lDoseRateUnit = units.DoseRateUnit;
    lPresUnit = units.PressureUnit;
    lTempUnit = units.TemperatureUnit;
    lFrameRate = units.FrameRate;
    bAutoReset = mode.AutoReset;
    lMode = mode.Mode;
    lADCF = mAdcf.AirDensityCorrection;
    lSetTemperature = mAdcf.UserSetTemperature;
    lSetPressure = mAdcf.UserSetPressure;
    rSetPressure = mAdcf.PressureValue;
    rSetTemperature = mAdcf.TemperatureValue;
    // Half to even; a reference beyond the 32-bit range leaves the argument as it was.
    const double reference = std::nearbyint(static_cast<double>(mAdcf.ReferenceTemperature));
    // For example, 20.5 becomes 20 and 21.5 becomes 22 in the default rounding mode. A NaN fails
    // both tests and leaves the argument alone.
    if (reference >= -2147483648.0 && reference <= 2147483647.0) {
        lRefTeperature = static_cast<std::int32_t>(reference);
    }
    rOffTemp = offsets.Temperature;
    rOffPres = offsets.Pressure;
    return false;
}

// Gives an empty text when no chamber is selected or the ID is not held, whereas GetCalFactor and
// GetCalConst raise an error when the ID is not held.
std::string CHalvexKivo::GetIonChamberName() {
    const LibraryState& state = libraryState();
    const std::size_t held = std::min<std::size_t>(state.NoOfIonChambers, state.IonChambers.size());
    const auto j =
        findChamber(std::span(state.IonChambers).first(held), state.SelectedIonChamberID);
    if (state.SelectedIonChamberID == 0 || j < 0) {
        return {};
    }
    return chamberName(state.IonChambers[static_cast<std::size_t>(j)]);
}

std::string CHalvexKivo::GetCalFactor() {
    return ByteArrayToString(std::span<const std::uint8_t>(selectedFactor().Name));
}

std::string CHalvexKivo::GetCalConst() {
    const CalFactorRecord& factor = selectedFactor();
    std::string mantissa;
    std::string exponent;
    const std::string value = SplitCalConstant(factor.CalConstant, mantissa, exponent);
    static const char* const keys[] = {"25221:: R/C", "25222:: R/nC", "25223:: Gy/C",
                                       "25224:: Gy/nC"};
    // A unit from 1 to 4 selects keys[unit - 1], so 3 gives the text of 25223; another value, such
    // as 0, falls back to the first.
    const std::int32_t unit = factor.CalConstantUnit;
    return value + T(unit >= 1 && unit <= 4 ? keys[unit - 1] : keys[0]);
}

}  // namespace instrument
