// Save and Load of the element "PlugInData". The key names, their order and the text forms
// are what stored documents hold.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <host/ErrorReporter.h>
#include <host/FormatService.h>
#include <host/HostErrors.h>
#include <host/IDataDocument.h>
#include <host/IDataElement.h>
#include <host/ILoadLog.h>
#include <host/ITestGuideConfig.h>
#include <host/LoadLog.h>
#include <host/TestGuideConfig.h>

#include "testlib/CConfigCommon.h"
#include "testlib/MLanguageID.h"
#include "testlib/MMiscUtils.h"
#include "testlib/TestIds.h"

namespace testlib {

namespace {

constexpr std::int32_t kElementNotCreated = static_cast<std::int32_t>(0x8004A3C3u);
constexpr std::int32_t kForeignElement = static_cast<std::int32_t>(0x8004A3C2u);

using C = CConfigCommon;
using Tests = std::vector<std::int32_t>;

bool forTest(const Tests& tests, std::int32_t testID) {
    if (tests.empty()) {
        return true;
    }
    for (std::int32_t t : tests) {
        if (t == testID) {
            return true;
        }
    }
    return false;
}

// --- text forms written ---

std::string wholeText(std::int32_t value) {
    return std::to_string(value);
}
// Stored numbers are written with "." whatever the session's locale, so that a document reads
// alike everywhere and a value nobody edited is saved as it was read.
std::string numberText(float value) {
    return automation::generalNumberText(value, ".", 7);
}
// A number left empty (a box nobody filled) stays empty: written "0" it would read back as set
// to 0.
std::string storedNumberText(std::string_view text) {
    if (automation::Trim(text).empty()) {
        return {};
    }
    return automation::generalNumberText(ParseInvariantNumber(text), ".");
}
// The text of the number a stored text reads as, in the session's locale, as the configuration
// holds it; most texts already are that text. An empty one stays empty.
std::string normalisedText(std::string_view text) {
    if (automation::Trim(text).empty()) {
        return {};
    }
    if (automation::isGeneralText(text)) {
        return std::string(text);
    }
    return automation::CStr(automation::Variant(ParseInvariantNumber(text)));
}
// A free text's decimal separators (a "." or "," between two digits) as separator; other
// points and commas of the text ("PMMA, 5 cm") are words and stay.
std::string withDecimalSeparator(std::string text, char separator) {
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9'; };
        if ((text[i] == '.' || text[i] == ',') && digit(i - 1) && digit(i + 1)) {
            text[i] = separator;
        }
    }
    return text;
}

// --- reading forms ---

std::int32_t strictLong(const std::string& text) {
    return automation::CLng(automation::Variant(text));
}
std::int32_t lenientLong(const std::string& text) {
    return automation::CLng(automation::Variant(automation::Val(text)));
}
float invariantSingle(const std::string& text) {
    return automation::CSng(automation::Variant(ParseInvariantNumber(text)));
}
bool booleanOr(const std::string& text, bool empty) {
    return text.empty() ? empty : text == "True";
}

// --- what reads ---

// A number as a set-point holds it: its whole text, blanks around, "." or "," as the decimal
// point (as the pages and the saves of either locale write it), within the range of a double.
// A text with more after its number ("10000 µAs", "8O") is no number: read by its leading
// number it would judge the test against another set-point than the one written.
// No value of a configuration is a percentage: a "%" after one (a fraction written "1%", a
// factor "100%") is not dropped, which would take 1 % for 1.
// The text without the blanks, tabs and line breaks around it.
std::string_view blanksOff(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos
               ? std::string_view()
               : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
// A comma before exactly three digits, after one to three digits not led by 0 ("1,000",
// "12,500"), with no other separator: a comma locale's decimal point or a dot locale's
// thousands separator, a thousandth or a thousand times what the other meant. Neither is
// taken.
bool groupsThousands(std::string_view text) {
    text = blanksOff(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    const auto comma = text.find(',');
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return comma >= 1 && comma <= 3 && text.size() == comma + 4 && text.front() != '0' &&
           digits(text.substr(0, comma)) && digits(text.substr(comma + 1));
}
bool readsAsNumber(std::string_view text) {
    // Most stored set-points are plain decimals.
    if (const auto plain = automation::readPlainDecimal(text)) {
        return std::isfinite(*plain);
    }
    if (text.find('%') != std::string_view::npos || groupsThousands(text)) {
        return false;
    }
    return host::FormatService::TextToNumber(automation::Replace(std::string(text), ",", "."))
        .has_value();
}
// Test 1100's glandular fraction, from 0 to 1, and its energy correction factor, above 0: any
// other gives a glandular dose computed as if it were one.
bool readsAsFraction(std::string_view text) {
    const double value = ParseInvariantNumber(text);
    return readsAsNumber(text) && value >= 0 && value <= 1;
}
bool readsAsFactor(std::string_view text) {
    return readsAsNumber(text) && ParseInvariantNumber(text) > 0;
}
// A Boolean: "True" or "False" as the saves write it, or empty (the value the table names).
bool readsAsBoolean(std::string_view text) {
    return text.empty() || text == "True" || text == "False";
}
// Test 200's kVp pass/fail choice: 1 to 4, or empty as when left out (judged as 4).
bool readsAsChoice(std::string_view text) {
    if (text.empty() || (text.size() == 1 && text[0] >= '1' && text[0] <= '4')) {
        return true;
    }
    const auto number = host::FormatService::TextToWholeNumber(text);
    return number && *number >= 1 && *number <= 4;
}

// What a stored text must be to read and, when it is not, what the note says is expected.
// A flag or count that does not read is still read by its key's own reading (a flag anything
// but "True" as False, a count by its leading number); the note says what it became. A number
// that does not read is not taken: its leading number is no value written.
struct Reading {
    bool (*reads)(std::string_view text) = nullptr;  // none: what the reading takes reads
    const char* expected = nullptr;                  // also said when the reading fails
    bool takenUnread = true;
    bool emptyReads = false;  // a blank text is the value left empty
    // A choice's codes, first to last (none when last is below first): what one that does
    // not read could have been written as.
    std::int32_t firstCode = 0;
    std::int32_t lastCode = -1;
};
// Whether the stored text reads as the reading asks.
bool readsAs(const Reading& reading, std::string_view text) {
    return (reading.emptyReads && automation::Trim(text).empty()) || reading.reads(text);
}
// A test's set-up number as its page holds it: empty when the box was left empty.
constexpr Reading orEmpty(Reading reading) {
    reading.emptyReads = true;
    return reading;
}
constexpr Reading kNumber{readsAsNumber, "a number expected", false};
constexpr Reading kFraction{readsAsFraction, "a fraction from 0 to 1 expected (0.5 for half)",
                            false};
constexpr Reading kFactor{readsAsFactor, "a factor above 0 expected", false};

// What a number that does not read should have been; a "%" on it is named, and so are the two
// values a comma before three digits could be.
std::string expectedOf(const Reading& reading, std::string_view text) {
    if (groupsThousands(text)) {
        const std::string point = automation::generalNumberText(ParseInvariantNumber(text), ".");
        const std::string whole = automation::Replace(std::string(blanksOff(text)), ",", "");
        return std::string(reading.expected) +
               " without a thousands separator: its comma reads as the decimal point (" + point +
               "), as a comma locale writes it, where a thousands separator would make it " +
               whole + "; write " + whole + " or " + point + ", as meant";
    }
    return std::string(reading.expected) +
           (text.find('%') != std::string_view::npos
                ? ", without \"%\" (no value of a configuration is a percentage)"
                : "");
}
constexpr Reading kBoolean{readsAsBoolean, "True or False expected"};
constexpr Reading kFlag{ReadsAsFlag, "0 or 1 expected"};
// A count as a whole number is written: digits alone ("3.0" and "+3" are read all the same, told).
bool readsAsWholeNumber(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n\r");
    const auto last = text.find_last_not_of(" \t\n\r");
    return first != std::string_view::npos &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(first),
                       text.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                       [](char c) { return c >= '0' && c <= '9'; });
}
constexpr Reading kByte{readsAsWholeNumber, "a whole number from 0 to 255 expected"};
// A choice is one of its codes, written as a whole number: any other would be taken for the
// choice's default without a word ("Gy" for R).
template <std::int32_t First, std::int32_t Last>
bool readsAsCode(std::string_view text) {
    const auto code = host::FormatService::TextToWholeNumber(automation::Trim(text));
    return code && *code >= First && *code <= Last;
}
template <std::int32_t First, std::int32_t Last>
constexpr Reading codes(const char* expected) {
    Reading reading{readsAsCode<First, Last>, expected};
    reading.firstCode = First;
    reading.lastCode = Last;
    return reading;
}

// One stored value: its key, the test IDs that store it (none: all), how it is written and
// read, what a missing child does (nothing when unset) and what reads.
struct Key {
    const char* name;
    Tests tests;
    std::function<std::string()> write;
    std::function<void(const std::string&)> read;
    std::function<void()> missing;
    Reading reading{};
    // What a value that does not read leaves (nothing: the value it had) and what the note says
    // follows.
    std::function<void()> notRead{};
    const char* then = "the value it had stays";
};

// The words after a set-point that does not read.
constexpr const char* kNotTaken = "it is not taken, and what is computed from it is not judged";
constexpr const char* kLeftEmpty = "it is left empty, and what is computed from it is not judged";

// One per-exposure value: key name, test IDs, column, how it is written and read, and the
// text written for a row the column lacks.
struct ExposureKey {
    const char* name;
    Tests tests;
    C::Column column;
    enum Form { text, normalised, localText } written;
    enum Read { asText, invariant, leading, textThenLocal } read;
    const char* fallback;
    bool setPoint = false;  // a machine setting the test is judged against
    Reading reading{};
};

const std::vector<ExposureKey>& exposureKeys() {
    using E = ExposureKey;
    static const std::vector<ExposureKey> keys = {
        {"NumberOfExposures",
         {},
         C::ExposureImportWaveform,
         E::text,
         E::asText,
         "0",
         false,
         {ReadsAsFlag, "0 or 1 expected (1 imports the waveform)"}},
        {"MachineKV",
         {200, 500, 700},
         C::ExposureKV,
         E::normalised,
         E::invariant,
         "0",
         true,
         kNumber},
        {"MachinemA",
         {200, 300, 500, 700},
         C::ExposureMA,
         E::normalised,
         E::invariant,
         "0",
         true,
         kNumber},
        {"MachinemAs",
         {200, 300, 1100, 1200},
         C::ExposureMAS,
         E::normalised,
         E::invariant,
         "0",
         true,
         kNumber},
        {"MachineTime", {200}, C::ExposureTime, E::normalised, E::invariant, "0", true, kNumber},
        {"FocalSpotSize", {200}, C::ExposureFocalSpot, E::text, E::leading, "1"},
        {"PassFailRadioAccuracyKVP",
         {200},
         C::ExposureKVPassFail,
         E::text,
         E::invariant,
         "1",
         false,
         {readsAsChoice, "1, 2, 3 or 4 expected; it counts as 4 (both errors judged)"}},
        {"MachineAdjacent",
         {300},
         C::ExposureAdjacent,
         E::text,
         E::asText,
         "0",
         false,
         {ReadsAsFlag, "0 or 1 expected (1 adjacent); it counts as not adjacent"}},
        {"FocalSpot", {300}, C::ExposureFocalSpot, E::text, E::asText, "1"},
        {"PhantomThickness",
         {700},
         C::ExposurePhantomThickness,
         E::localText,
         E::textThenLocal,
         "0"},
        {"Mode", {700}, C::ExposureMode, E::text, E::asText, "0"},
        {"SID", {1200}, C::ExposureSID, E::normalised, E::invariant, "0", false, kNumber},
    };
    return keys;
}

// The keys before the per-exposure ones: the detector and the count.
std::vector<Key> headKeys(C& c) {
    return {Key{"DetectorName",
                {},
                [&c] { return wholeText(c.DetectorName()); },
                [&c](const std::string& t) { c.DetectorName(strictLong(t)); },
                nullptr,
                codes<0, 5>("a whole number expected (1 to 5)")},
            Key{"NumberOfExposures",
                {},
                [&c] { return wholeText(c.pNoOfExposures()); },
                [&c](const std::string& t) {
                    c.pNoOfExposures(automation::CByte(automation::Variant(t)));
                },
                nullptr,
                kByte}};
}

// The keys after the per-exposure ones, in the order Save writes them.
std::vector<Key> scalarKeys(C& c) {
    std::vector<Key> keys = {
        // Measurement settings.
        {"MeasurementMode",
         {},
         [&c] { return DetectorModeCode(c.MeasurementMode()); },
         [&c](const std::string& t) { c.MeasurementMode(DetectorModeFromCode(lenientLong(t))); },
         [&c] { c.MeasurementMode(1); },
         codes<1, 4>("1 (RADIO), 2 (FLUORO), 3 (MAMMO) or 4 (DENTAL) expected")},
        {"MeasurementSettings",
         {},
         [&c] { return DetectorSettingsCode(c.MeasurementSettings()); },
         [&c](const std::string& t) {
             c.MeasurementSettings(DetectorSettingsFromCode(lenientLong(t)));
         },
         [&c] { c.MeasurementSettings(1); },
         codes<1, 3>("1 (AUTO), 2 (MANUAL) or 3 (DEFAULT) expected")},
        {"MeasurementExposure",
         {},
         [&c] { return ExposureUnitCode(c.MeasurementExposure()); },
         [&c](const std::string& t) {
             c.MeasurementExposure(ExposureUnitFromCode(lenientLong(t)));
         },
         [&c] { c.MeasurementExposure(1); },
         codes<1, 2>("1 (R) or 2 (Gy) expected")},
        {"MeasurementExposureRateUnit",
         {},
         [&c] { return ExposureRateUnitCode(c.MeasurementExposureRateUnit()); },
         [&c](const std::string& t) {
             c.MeasurementExposureRateUnit(ExposureRateUnitFromCode(lenientLong(t)));
         },
         [&c] { c.MeasurementExposureRateUnit(1); },
         codes<1, 4>("1 (per second), 2 (per minute), 3 (per hour) or 4 (per pulse) expected")},
        {"MeasurementFluoroType",
         {},
         [&c] { return FluoroTypeCode(c.MeasurementFluoroType()); },
         [&c](const std::string& t) {
             c.MeasurementFluoroType(FluoroTypeFromCode(lenientLong(t)));
         },
         [&c] { c.MeasurementFluoroType(1); },
         codes<1, 2>("1 (continuous) or 2 (pulsed) expected")},
        {"MeasurementTimeUnit",
         {},
         [&c] { return TimeUnitCode(c.MeasurementTimeUnit()); },
         [&c](const std::string& t) { c.MeasurementTimeUnit(TimeUnitFromCode(lenientLong(t))); },
         [&c] { c.MeasurementTimeUnit(1); },
         codes<1, 2>("1 (milliseconds) or 2 (pulses) expected")},
        {"MeasurementPercentKV",
         {},
         [&c] { return wholeText(c.MeasurementPercentKV()); },
         [&c](const std::string& t) {
             c.MeasurementPercentKV(automation::CByte(automation::Variant(t)));
         },
         nullptr,
         kByte},
        {"MeasurementDelay",
         {},
         [&c] { return wholeText(c.MeasurementDelay()); },
         [&c](const std::string& t) {
             c.MeasurementDelay(automation::CInt(automation::Variant(t)));
         },
         nullptr,
         {nullptr, "a whole number from -32768 to 32767 expected"}},
        {"MeasurementIncludeDelay",
         {},
         [&c] { return IncludeDelayCode(c.MeasurementIncludeDelay()); },
         [&c](const std::string& t) {
             c.MeasurementIncludeDelay(IncludeDelayFromCode(lenientLong(t)));
         },
         [&c] { c.MeasurementIncludeDelay(false); },
         kFlag},
    };

    // Test-specific values.
    const std::int32_t id = c.OwnerTestID();
    const auto generatorSetup = Key{
        "GeneratorSetup",
        {100, 200, 300},
        [&c] { return GeneratorSetupCode(c.GeneratorSetup()); },
        [&c, id](const std::string& t) {
            c.GeneratorSetup(GeneratorSetupFromCode(id == 100 ? lenientLong(t) : strictLong(t)));
        },
        [&c] { c.GeneratorSetup(1); },
        codes<1, 2>("1 (mAs) or 2 (mA and time) expected")};
    const auto sddUnit =
        Key{"SDDUnit",
            {100, 200, 300, 500, 700},
            [&c] { return SDDUnitCode(c.SDDUnit()); },
            [&c, id](const std::string& t) {
                c.SDDUnit(SDDUnitFromCode(id == 100 ? lenientLong(t) : strictLong(t)));
            },
            [&c] { c.SDDUnit(1); },
            codes<1, 2>("1 (centimetres) or 2 (inches) expected")};
    const auto focalSpot =
        Key{"FocalSpotSize",
            {100, 500, 700, 900},
            [&c] { return FocalSpotCode(c.FocalSpotSize()); },
            [&c, id](const std::string& t) {
                c.FocalSpotSize(FocalSpotFromCode(id == 100 ? lenientLong(t) : strictLong(t)));
            },
            [&c] { c.FocalSpotSize(1); },
            codes<1, 2>("1 (Large) or 2 (Small) expected")};
#define SINGLE(key, Prop, thenText)                                 \
    Key{key,                                                        \
        {},                                                         \
        [&c] { return numberText(c.Prop()); },                      \
        [&c](const std::string& t) { c.Prop(invariantSingle(t)); }, \
        nullptr,                                                    \
        kNumber,                                                    \
        nullptr,                                                    \
        thenText}
#define SETPOINT(key, Prop) SINGLE(key, Prop, kNotTaken)
#define NUMTEXT(key, Prop, reading)                                                               \
    Key {                                                                                         \
        key, {}, [&c] { return storedNumberText(c.Prop()); },                                     \
            [&c](const std::string& t) { c.Prop(normalisedText(t)); }, nullptr, orEmpty(reading), \
            [&c] { c.Prop(std::string()); }, kLeftEmpty                                           \
    }
#define TEXT(key, tests, Prop)                                                                    \
    Key {                                                                                         \
        key, tests, [&c] { return c.Prop(); }, [&c](const std::string& t) { c.Prop(t); }, nullptr \
    }
#define BOOL(key, Prop, empty)                                                             \
    Key {                                                                                  \
        key, {}, [&c] { return BooleanText(c.Prop()); },                                   \
            [&c](const std::string& t) { c.Prop(booleanOr(t, empty)); }, nullptr, kBoolean \
    }
#define LENIENT(key, Prop, reading)                                                  \
    Key {                                                                            \
        key, {}, [&c] { return wholeText(c.Prop()); },                               \
            [&c](const std::string& t) { c.Prop(lenientLong(t)); }, nullptr, reading \
    }
    std::vector<Key> specific;
    switch (id) {
        case kRadioRepro:
            specific = {generatorSetup,
                        SETPOINT("MachineKV", pMachineKV),
                        SETPOINT("MachinemA", pMachineMA),
                        SETPOINT("MachinemAs", pMachineMAS),
                        SETPOINT("MachineTime", pMachineTime),
                        sddUnit,
                        SETPOINT("SDDValue", pSDDValue),
                        focalSpot};
            break;
        case kRadioAccuracy:
            specific = {generatorSetup, sddUnit, SETPOINT("SDDValue", pSDDValue)};
            break;
        case kRadioLinearity:
            specific = {SETPOINT("MachineKV", pMachineKV), SETPOINT("MachineTime", pMachineTime),
                        generatorSetup, sddUnit, SETPOINT("SDDValue", pSDDValue)};
            break;
        case kFluoroAccuracy:
        case kFluoroExposureRate:
            specific = {sddUnit, SETPOINT("SDDValue", pSDDValue), focalSpot};
            break;
        case kMammoAccRepro:
            specific = {SETPOINT("MachineKV", pMachineKV), SETPOINT("MachinemA", pMachineMA),
                        SETPOINT("MachinemAs", pMachineMAS), SETPOINT("MachineTime", pMachineTime),
                        focalSpot};
            break;
        case kMammoAec:
            // The kV the test's kV rows are judged against is a set-point: one left empty is
            // told as every other set-point is.
            specific = {Key{"NominalKV",
                            {},
                            [&c] { return storedNumberText(c.pNominalKV()); },
                            [&c](const std::string& t) { c.pNominalKV(normalisedText(t)); },
                            nullptr,
                            kNumber,
                            [&c] { c.pNominalKV(std::string()); },
                            kLeftEmpty},
                        TEXT("AECMode", {}, pAECMode),
                        NUMTEXT("CassetteSize", pCassetteSize, kNumber),
                        TEXT("ImagingMode", {}, pImagingMode),
                        TEXT("ScreenType", {}, pScreenType),
                        TEXT("FilmType", {}, pFilmType),
                        TEXT("Filter", {}, pFilter),
                        TEXT("TargetMaterial", {}, pTargetMaterial),
                        TEXT("FieldRestriction", {}, pFileldRestriction),
                        NUMTEXT("SouceToBuckyDistance", pSourceToBuckyDistance, kNumber),
                        NUMTEXT("SourceToDetectorDistance", pSourceToDetectorDistance, kNumber),
                        NUMTEXT("SID", pSID, kNumber),
                        TEXT("DensityControlSettings", {}, pDensityControlSettings),
                        NUMTEXT("CorrectionFactor", pEnergyCorrectionFactor, kFactor),
                        NUMTEXT("GlandularFraction", pGlandularFraction, kFraction),
                        NUMTEXT("MeasuredHVL", pMeasuredHVL, kNumber),
                        TEXT("Phantom", {}, pPhantom),
                        NUMTEXT("BreastThickness", pBreastThickness, kNumber)};
            break;
        case kMammoRadiation:
            specific = {SETPOINT("MachineKV", pMachineKV), TEXT("Anode", {}, pMachineAnode),
                        SETPOINT("MachineTime", pMachineTime), TEXT("Filter", {}, pMachineFilter),
                        SETPOINT("SDD", pMachineSDD)};
            break;
        default:
            break;
    }
    keys.insert(keys.end(), specific.begin(), specific.end());

    // The tail. The offsets and the calibration texts are stored crosswise.
    const std::vector<Key> tail = {
        TEXT("NameOfTargetFilter", {}, pTargetFilterName),
        BOOL("TVADCF", AirDensityCorrection, true),
        BOOL("TVUserSetTemp", UserSetTemperature, false),
        SINGLE("TVTemperature", TemperatureValue, "the value it had stays"),
        BOOL("TVUserSetPres", UserSetPressure, false),
        SINGLE("TVPressure", PressureValue, "the value it had stays"),
        Key{"TVRefTemp",
            {},
            [&c] { return wholeText(c.ReferenceTemperature()); },
            [&c](const std::string& t) {
                c.ReferenceTemperature(
                    automation::CLng(automation::Variant(ParseInvariantNumber(t))));
            },
            nullptr,
            kNumber},
        LENIENT("TVMode", TVMode, (codes<0, 2>("0 (dose), 1 (rate) or 2 (low rate) expected"))),
        BOOL("TVAutoReset", AutoReset, false),
        LENIENT("TVDoseUnit", TVDoseUnit, (codes<0, 2>("0 (R), 1 (Gy) or 2 (C) expected"))),
        LENIENT("TVDoseRateUnit", TVDoseRateUnit,
                (codes<0, 3>("0 (/Sec), 1 (/Min), 2 (/Hour) or 3 (/Pulse) expected"))),
        TEXT("TVFrameRate", {}, TVFrameRate),
        LENIENT("TVTempUnit", TVTemperatureUnit, (codes<0, 2>("0 (°C), 1 (°F) or 2 (K) expected"))),
        LENIENT("TVPresUnit", TVPressureUnit,
                (codes<0, 5>("0 (inHg), 1 (mmHg), 2 (mbar), 3 (hPa), 4 (feet) or 5 (meter) "
                             "expected"))),
        SINGLE("TVOffsetTemp", InternalPressureOffset, "the value it had stays"),
        SINGLE("TVOffsetPres", InternalTemperatureOffset, "the value it had stays"),
        TEXT("TVIonChamName", {}, IonChamberName),
        TEXT("TVIonCalFactor", {}, CalConstant),
        TEXT("TVIonCalConst", {}, CalFactor),
        BOOL("MASInput", MASInput, true),
        BOOL("MASInOver", MASInputOverride, true),
        BOOL("MASOption", MASOption, false),
        TEXT("TestguidemAsInput", {}, TestGuideMASInput),
        BOOL("OverridePrint", OverridePrintReport, true),
        LENIENT("DetectorOption", DetectorOption, Reading{}),
    };
#undef SINGLE
#undef SETPOINT
#undef NUMTEXT
#undef TEXT
#undef BOOL
#undef LENIENT
    keys.insert(keys.end(), tail.begin(), tail.end());
    return keys;
}

// A value that does not read is named in the error log with what reads (the error's own words
// when the key says nothing): the old value stays.
void logUnread(std::string_view key, std::optional<std::string_view> text,
               const automation::Error& error, const char* expected = nullptr) {
    host::errorReporter().LogError(
        automation::Error(error.number(), C::kSource,
                          "The value \"" + std::string(key) + "\"" +
                              (text ? " (" + automation::quoted(*text) + ")" : std::string()) +
                              " does not read: " +
                              (expected != nullptr ? std::string(expected) : error.description())),
        C::kSource);
}

// A text that does not read and is taken all the same by its key's own reading: named in the
// error log with what reads, when known what it became, and where it stands.
void logTakenUnread(std::string_view key, std::string_view text, const char* expected,
                    const std::optional<std::string>& taken, std::string_view at) {
    logUnread(key, text,
              automation::Error(automation::err::kTypeMismatch, C::kSource, std::string()),
              (std::string(expected) + (taken ? "; " + *taken + " is taken" : std::string()) +
               std::string(at))
                  .c_str());
}

}  // namespace

std::shared_ptr<host::IDataElement> CConfigCommon::Save(
    const std::shared_ptr<host::IDataDocument>& document) {
    std::shared_ptr<host::IDataElement> element;
    try {
        automation::skipOnError(
            [&] { element = automation::objectRef(document).CreateElement("PlugInData"); });
        if (!element) {
            host::errorReporter().RaiseError("Halvex", kElementNotCreated, kSource, 3);
        }
        writeElement(document, element);
        return element;
    } catch (const automation::HostError& error) {
        if (error.number() == kElementNotCreated) {
            host::errorReporter().RaiseError("", 0, "", 1);
        }
        host::errorReporter().LogError(error, kSource);
    } catch (...) {
        host::errorReporter().LogError(automation::currentError(), kSource);
    }
    return nullptr;
}

std::optional<std::string> CConfigCommon::ExposureSetPoint(Column c, std::uint8_t exposure) const {
    for (const ExposureKey& key : exposureKeys()) {
        if (key.column != c || !key.setPoint || !forTest(key.tests, OwnerTestID_)) {
            continue;
        }
        const TextColumn& column = columns_[c];
        if (exposure >= pNoOfExposures_ || !column.isDimensioned() || exposure < column.LBound() ||
            exposure > column.UBound()) {
            return std::nullopt;
        }
        return column(exposure);
    }
    return std::nullopt;
}

const CConfigCommon::UnreadValue* CConfigCommon::Unread(std::string_view key) const {
    for (const UnreadValue& value : unread_) {
        if (value.key == key) {
            return value.taken ? nullptr : keptAsWritten(key, savedForm(key));
        }
    }
    return nullptr;
}

const CConfigCommon::UnreadValue* CConfigCommon::keptAsWritten(std::string_view key,
                                                               std::string_view now) const {
    for (const UnreadValue& value : unread_) {
        if (value.key == key) {
            // An edit since the load replaced it.
            return now == value.held ? &value : nullptr;
        }
    }
    return nullptr;
}

const CConfigCommon::UnreadValue* CConfigCommon::NotRead(std::string_view key) const {
    return keptAsWritten(key, savedForm(key));
}

std::vector<CConfigCommon::UnreadChoice> CConfigCommon::UnreadChoices() const {
    std::vector<UnreadChoice> choices;
    const auto self = std::const_pointer_cast<CConfigCommon>(weak_from_this().lock());
    if (unread_.empty() || !self) {
        return choices;
    }
    for (const Key& key : scalarKeys(*self)) {
        const Reading& reading = key.reading;
        const UnreadValue* value =
            reading.firstCode <= reading.lastCode ? NotRead(key.name) : nullptr;
        if (value == nullptr) {
            continue;
        }
        UnreadChoice choice{value, {}};
        for (std::int32_t code = reading.firstCode; code <= reading.lastCode; ++code) {
            auto copy = std::make_shared<CConfigCommon>();
            copy->CopyConfiguration(self);
            for (const Key& same : scalarKeys(*copy)) {
                if (std::string_view(same.name) == key.name) {
                    same.read(std::to_string(code));
                }
            }
            choice.written.push_back(std::move(copy));
        }
        choices.push_back(std::move(choice));
    }
    return choices;
}

bool CConfigCommon::LeftOut(std::string_view key) const {
    for (const LeftOutValue& value : leftOut_) {
        if (value.key == key) {
            return leftOutAs(key, savedForm(key));
        }
    }
    return false;
}

bool CConfigCommon::leftOutAs(std::string_view key, std::string_view now) const {
    for (const LeftOutValue& value : leftOut_) {
        if (value.key == key) {
            return now == value.held;  // an edit since the load set it
        }
    }
    return false;
}

std::string CConfigCommon::UnreadWords(const UnreadValue& value) {
    return automation::quoted(value.key) + " (" + automation::quoted(value.text) +
           ") does not read";
}

std::string CConfigCommon::exposureKeyOf(Column c) const {
    for (const ExposureKey& key : exposureKeys()) {
        if (key.column == c && forTest(key.tests, OwnerTestID_)) {
            return key.name;
        }
    }
    return {};
}

std::string CConfigCommon::savedForm(std::string_view key) const {
    const auto digits = key.find_first_of("0123456789");
    if (digits != std::string_view::npos && digits > 0 &&
        key.find_first_not_of("0123456789", digits) == std::string_view::npos) {
        const std::string_view stem = key.substr(0, digits);
        const auto exposure = host::FormatService::TextToWholeNumber(key.substr(digits));
        for (const ExposureKey& k : exposureKeys()) {
            if (stem != k.name || !forTest(k.tests, OwnerTestID_) || !exposure) {
                continue;
            }
            const TextColumn& column = columns_[k.column];
            return column.isDimensioned() && *exposure >= column.LBound() &&
                           *exposure <= column.UBound()
                       ? column(static_cast<std::int32_t>(*exposure))
                       : std::string();
        }
    }
    auto& self = const_cast<CConfigCommon&>(*this);
    for (const auto& keys : {headKeys(self), scalarKeys(self)}) {
        for (const Key& k : keys) {
            if (key == k.name) {
                return k.write();
            }
        }
    }
    return {};
}

void CConfigCommon::writeElement(const std::shared_ptr<host::IDataDocument>& document,
                                 const std::shared_ptr<host::IDataElement>& element) const {
    auto& self = const_cast<CConfigCommon&>(*this);
    element->SetAttribute("PlugIn", "Halvex");
    // A value that did not read is saved as written: read back, it is told again.
    for (const Key& key : headKeys(self)) {
        const std::string now = key.write();
        const auto* kept = keptAsWritten(key.name, now);
        // A count left out stays so: read back, it is told again.
        if (kept == nullptr && std::string_view(key.name) == "NumberOfExposures" &&
            leftOutAs(key.name, now)) {
            continue;
        }
        element->AddTextElement(key.name, kept != nullptr ? kept->text : now);
    }
    std::string name;  // the key and the exposure's number, built in one buffer
    std::string held;
    for (std::int32_t i = 0; i < pNoOfExposures_; ++i) {
        const std::string number = std::to_string(i);
        for (const ExposureKey& key : exposureKeys()) {
            if (!forTest(key.tests, OwnerTestID_)) {
                continue;
            }
            // A column shorter than the count writes what GetArrayData gives for it.
            const TextColumn& column = columns_[key.column];
            if (column.isDimensioned() && i >= column.LBound() && i <= column.UBound()) {
                held = column(i);
            } else {
                held = key.fallback;
            }
            name.assign(key.name).append(number);
            // One that did not read is saved as written: read back, it is told again.
            if (const auto* kept = keptAsWritten(name, held)) {
                element->AddTextElement(name, kept->text);
                continue;
            }
            // A number left out stays left out: saved as 0 it would read back as set to 0
            // (a results file printing "Set mAs 0" where the run told it was left empty).
            if ((key.setPoint || key.written == ExposureKey::normalised) &&
                automation::Trim(held).empty()) {
                continue;
            }
            switch (key.written) {
                case ExposureKey::text:
                    element->AddTextElement(name, held);
                    break;
                case ExposureKey::normalised:
                    element->AddTextElement(name, storedNumberText(held));
                    break;
                case ExposureKey::localText:
                    element->AddTextElement(name, withDecimalSeparator(held, '.'));
                    break;
            }
        }
    }
    for (const Key& key : scalarKeys(self)) {
        const std::string now = key.write();
        // One left out stays left out: read back, it is known to hold the test's default.
        if (leftOutAs(key.name, now)) {
            continue;
        }
        const auto* kept = keptAsWritten(key.name, now);
        element->AddTextElement(key.name, kept != nullptr ? kept->text : now);
    }
    const auto guide = automation::objectRef(testGuideConfig_).Save(document);
    if (guide) {
        element->AppendChild(guide);
    }
    for (const host::WrittenElement& stray : strays_) {
        host::addWrittenElement(*element, stray);
    }
}

void CConfigCommon::Load(const std::shared_ptr<host::IDataElement>& element,
                         const std::shared_ptr<host::ILoadLog>& log) {
    testGuideConfig_ = std::make_shared<host::TestGuideConfig>();
    try {
        if (!element || element->Name() != "PlugInData" ||
            element->GetAttribute("PlugIn") != "Halvex") {
            host::errorReporter().RaiseError(
                "Halvex", kForeignElement, kSource, 4,
                {std::string(element
                                 ? "the stored configuration " +
                                       automation::quoted(element->Name()) + " of the plug-in " +
                                       automation::quoted(element->GetAttribute("PlugIn"))
                                 : "no stored configuration") +
                 " is not this plug-in's \"PlugInData\"; none of its values is read"});
        }
        readElement(element, log);
    } catch (const automation::HostError& error) {
        if (error.number() == kForeignElement) {
            host::errorReporter().RaiseError("", 0, "", 1);
        }
        host::errorReporter().LogError(error, kSource);
    } catch (...) {
        host::errorReporter().LogError(automation::currentError(), kSource);
    }
}

namespace {

// The tests of which name is a field (an exposure's field with its number).
std::vector<std::int32_t> testsWithField(std::string_view name) {
    // The names of each test's own fields, made once.
    static const auto scalarNames = [] {
        std::vector<std::vector<std::string>> names;
        for (const std::int32_t test : kInstrumentTests) {
            C other;
            other.OwnerTestID(test);
            names.emplace_back();
            for (const Key& key : scalarKeys(other)) {
                names.back().emplace_back(key.name);
            }
        }
        return names;
    }();
    const auto digits = name.find_first_of("0123456789");
    const std::string_view stem =
        digits != std::string_view::npos && digits > 0 &&
                name.find_first_not_of("0123456789", digits) == std::string_view::npos
            ? name.substr(0, digits)
            : std::string_view();
    std::vector<std::int32_t> with;
    for (std::size_t t = 0; t < kInstrumentTests.size(); ++t) {
        bool field =
            std::find(scalarNames[t].begin(), scalarNames[t].end(), name) != scalarNames[t].end();
        for (const ExposureKey& key : exposureKeys()) {
            field = field || (stem == key.name && forTest(key.tests, kInstrumentTests[t]));
        }
        if (field) {
            with.push_back(kInstrumentTests[t]);
        }
    }
    return with;
}

// "tests 100, 300, 900 and 1200"
std::string testsText(const std::vector<std::int32_t>& tests) {
    std::string text = tests.size() == 1 ? "test " : "tests ";
    for (std::size_t i = 0; i < tests.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == tests.size() ? " and " : ", ") + std::to_string(tests[i]);
    }
    return text;
}

}  // namespace

// The first child of each name, looked up in a table of its own: a configuration holds
// thousands of children, read once each. A document the plug-in saved holds them in the order
// they are read, so a lookup tries the child after the one found last before the table.
class CConfigCommon::FirstChildIndex {
  public:
    using ChildValue = host::IDataElement::ValueText;

    explicit FirstChildIndex(std::vector<ChildValue> children) : children_(std::move(children)) {
        std::size_t size = 16;
        while (size < children_.size() * 2) {
            size *= 2;
        }
        mask_ = size - 1;
        slots_.assign(size, kEmpty);
        state_.assign(children_.size(), 0);
        for (std::size_t i = 0; i < children_.size(); ++i) {
            std::size_t& slot = slots_[position(children_[i].name)];
            if (slot == kEmpty) {
                slot = i;  // a later child of the same name is not the first
                state_[i] = kFirst;
            }
        }
    }

    // The first child of that name, not marked read.
    const ChildValue* peek(std::string_view name) const {
        const std::size_t at = locate(name);
        return at == kEmpty ? nullptr : &children_[at];
    }

    // Marks the child read.
    const ChildValue* find(std::string_view name) const {
        const std::size_t at = locate(name);
        if (at == kEmpty) {
            return nullptr;
        }
        state_[at] |= kRead;
        next_ = at + 1;
        return &children_[at];
    }

    // The names of the children no find asked for, in their order (of several of one name,
    // the first).
    std::vector<std::string_view> unread() const {
        std::vector<std::string_view> names;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            if (state_[i] == kFirst) {
                names.push_back(children_[i].name);
            }
        }
        return names;
    }

  private:
    static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
    static constexpr unsigned char kFirst = 1;  // the first child of its name
    static constexpr unsigned char kRead = 2;   // looked up

    // The first child of that name, or kEmpty.
    std::size_t locate(std::string_view name) const {
        if (next_ < children_.size() && (state_[next_] & kFirst) != 0 &&
            children_[next_].name == name) {
            return next_;
        }
        return slots_[position(name)];
    }

    // The slot holding that name, or the empty slot where it would go.
    std::size_t position(std::string_view name) const {
        // Eight bytes at a time: names are long and differ in their last digits.
        constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
        std::uint64_t hash = name.size();
        std::size_t at = 0;
        for (; at + 8 <= name.size(); at += 8) {
            std::uint64_t word;
            std::memcpy(&word, name.data() + at, 8);
            hash = (hash ^ word) * kMultiplier;
            hash ^= hash >> 29;
        }
        std::uint64_t rest = 0;
        for (; at < name.size(); ++at) {
            rest = rest << 8 | static_cast<unsigned char>(name[at]);
        }
        hash = (hash ^ rest) * kMultiplier;
        hash ^= hash >> 32;
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            if (slots_[i] == kEmpty || children_[slots_[i]].name == name) {
                return i;
            }
        }
    }

    std::vector<ChildValue> children_;
    std::vector<std::size_t> slots_;
    std::size_t mask_ = 0;
    mutable std::vector<unsigned char> state_;  // per child: kFirst, kRead
    mutable std::size_t next_ = 0;              // the child after the one found last
};

// One reading of a stored "PlugInData" element into the configuration: each child looked up
// once; a value that does not read is told with its place and kept as written.
class CConfigCommon::ElementReading {
  public:
    using ChildValue = FirstChildIndex::ChildValue;

    ElementReading(CConfigCommon& config, const std::shared_ptr<host::IDataElement>& element);

    // The detector and the count; a count of no exposure is told.
    void readHead();
    // The per-exposure set-points and settings, one row per exposure of the count.
    void readExposures();
    // The values held once for all exposures, the test guide's settings among them.
    void readOnceForAll(const std::shared_ptr<host::ILoadLog>& log);
    // The children no key read: another test's fields, fields beyond the count, and children
    // that are no field of any test.
    void tellUnreadChildren(const std::shared_ptr<host::ILoadLog>& log);
    // A source-to-detector distance of 0 or below where nothing is computed from it.
    void tellDistanceAtOrBelowZero(const std::shared_ptr<host::ILoadLog>& log) const;

  private:
    bool holdsNoValue(const ChildValue* found, const char* then) const;
    bool setPointUsed(std::string_view name) const;
    void tellNotANumber(const ChildValue& found, const Reading& reading, const char* then,
                        const std::string& held);
    void keep(const ChildValue& found, const char* expected, std::string held, bool taken);
    void readKey(const Key& key);
    void tellACountOfNone() const;
    void readExposureValue(const ExposureKey& key, std::int32_t i, const std::string& index,
                           bool importFallback);

    CConfigCommon& c_;
    const std::shared_ptr<host::IDataElement>& element_;
    const bool comma_;
    const FirstChildIndex children_;
    // The generator set-up decides which set-points a radiographic test takes: the mAs (1), or
    // the mA and the time (2). It is read after the exposures: looked at here first.
    std::int32_t generatorSetup_ = 1;      // as a missing one loads
    std::vector<std::string> leftOut_;     // per-exposure set-points the element does not hold
    std::string name_;                     // the per-exposure key being read, with its number
    std::vector<std::string_view> known_;  // the keys held once for all exposures
};

CConfigCommon::ElementReading::ElementReading(CConfigCommon& config,
                                              const std::shared_ptr<host::IDataElement>& element)
    : c_(config),
      element_(element),
      comma_(LocaleUsesDecimalComma()),
      children_(element->ChildValues()) {
    if (const auto* stored = children_.peek("GeneratorSetup"); stored && !stored->holdsElements) {
        automation::skipOnError([&] {
            generatorSetup_ = GeneratorSetupFromCode(lenientLong(std::string(stored->text)));
        });
    }
}

// A child that holds an element holds no value: told with its place, as written, and with what
// follows; nothing is read from it.
bool CConfigCommon::ElementReading::holdsNoValue(const ChildValue* found, const char* then) const {
    if (found == nullptr || !found->holdsElements) {
        return false;
    }
    (void)host::readValue(*element_->ChildElement(*found),
                          "The value " + automation::quoted(found->name), then, nullptr, kSource);
    return true;
}

bool CConfigCommon::ElementReading::setPointUsed(std::string_view name) const {
    if (c_.OwnerTestID_ != kRadioAccuracy && c_.OwnerTestID_ != kRadioLinearity) {
        return true;
    }
    return name == "MachinemAs"                           ? generatorSetup_ != 2
           : name == "MachinemA" || name == "MachineTime" ? generatorSetup_ == 2
                                                          : true;
}

// A number that does not read is not taken: told with its place and what follows, and kept as
// written (held: the value's saved form as the load leaves it).
void CConfigCommon::ElementReading::tellNotANumber(const ChildValue& found, const Reading& reading,
                                                   const char* then, const std::string& held) {
    const std::string at = host::placeNote(*element_->ChildElement(found));
    const std::string expected = expectedOf(reading, found.text);
    logUnread(found.name, found.text,
              automation::Error(automation::err::kTypeMismatch, kSource, std::string()),
              (expected + "; " + then + at).c_str());
    c_.unread_.push_back({std::string(found.name), std::string(found.text), at, expected, held});
}

// Any other value that does not read is kept as written too, whether its reading took it or
// not: what the person wrote never leaves the record.
void CConfigCommon::ElementReading::keep(const ChildValue& found, const char* expected,
                                         std::string held, bool taken) {
    c_.unread_.push_back({std::string(found.name), std::string(found.text),
                          host::placeNote(*element_->ChildElement(found)),
                          expected != nullptr ? expected : "", std::move(held), taken});
}

// Reads one value; a value that does not read is logged and kept as written, and skipped when
// its reading fails. One left out is noted: it holds the test's default.
void CConfigCommon::ElementReading::readKey(const Key& key) {
    if (holdsNoValue(children_.peek(key.name), "the value it had stays")) {
        (void)children_.find(key.name);
        return;
    }
    const auto* found = children_.find(key.name);
    const auto text = found != nullptr ? std::optional<std::string>(found->text) : std::nullopt;
    try {
        if (found != nullptr && !key.reading.takenUnread && !readsAs(key.reading, *text)) {
            if (key.notRead) {
                key.notRead();
            }
            tellNotANumber(*found, key.reading, key.then, key.write());
        } else if (text) {
            key.read(*text);
            if (key.reading.reads != nullptr && !readsAs(key.reading, *text)) {
                logTakenUnread(key.name, *text, key.reading.expected, key.write(),
                               host::placeNote(*element_->ChildElement(*found)));
                keep(*found, key.reading.expected, key.write(), true);
            }
        } else {
            if (key.missing) {
                key.missing();
            }
            c_.leftOut_.push_back({key.name, key.write()});
        }
    } catch (const automation::Error& error) {
        // What the value leaves, where the key says, and the note says it.
        const std::string expected =
            key.reading.expected != nullptr ? key.reading.expected : error.description();
        const std::string said =
            (key.notRead ? expected + "; " + key.then : expected) +
            (found != nullptr ? host::placeNote(*element_->ChildElement(*found)) : "");
        if (key.notRead) {
            key.notRead();
        }
        logUnread(key.name, text, error, said.c_str());
        if (found != nullptr) {
            keep(*found, key.reading.expected, key.write(), false);
        }
    }
}

void CConfigCommon::ElementReading::readHead() {
    std::vector<Key> head = headKeys(c_);
    readKey(head[0]);
    if (c_.DetectorName_ == 0) {
        c_.DetectorName_ = 1;
    }
    // A count left out is 0; one that does not read keeps the test's count it had, so that
    // the test runs as its default asks and no count is made up.
    const auto countHeld = c_.pNoOfExposures_;
    c_.pNoOfExposures_ = 0;
    head[1].notRead = [&] { c_.pNoOfExposures_ = countHeld; };
    head[1].then = "the test keeps its default count";
    readKey(head[1]);
    tellACountOfNone();
}

// A test of no exposure measures nothing: the run would end it without a word of why. One left
// out stays so when saved, told again when read back.
void CConfigCommon::ElementReading::tellACountOfNone() const {
    const auto* stored = children_.find("NumberOfExposures");
    const auto count = stored != nullptr ? std::optional<std::string>(stored->text) : std::nullopt;
    if (count && host::FormatService::TextToWholeNumber(*count) == 0 &&
        IsInstrumentTest(c_.OwnerTestID_)) {
        logUnread("NumberOfExposures", *count,
                  automation::Error(automation::err::kInvalidProcedureCall, kSource, std::string()),
                  "the test takes no exposure, so it measures and judges nothing (1 to 255 "
                  "expected)");
    } else if (!count && IsInstrumentTest(c_.OwnerTestID_)) {
        host::errorReporter().LogError(
            automation::Error(automation::err::kInvalidProcedureCall, kSource,
                              "The configuration of test " + std::to_string(c_.OwnerTestID_) +
                                  host::placeNote(*element_) +
                                  " leaves out \"NumberOfExposures\": the test takes no exposure, "
                                  "so it measures and judges nothing (1 to 255 expected)"),
            kSource);
    }
}

void CConfigCommon::ElementReading::readExposures() {
    const std::int32_t n = c_.pNoOfExposures_;
    if (n <= 0) {
        return;
    }
    for (auto& column : c_.columns_) {
        column = TextColumn();
        column.ReDim(n - 1);
    }
    const bool importFallback = forTest({200, 300, 500, 700}, c_.OwnerTestID_);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::string index = std::to_string(i);
        for (const ExposureKey& key : exposureKeys()) {
            if (forTest(key.tests, c_.OwnerTestID_)) {
                readExposureValue(key, i, index, importFallback);
            }
        }
    }
}

// One per-exposure value (key with exposure i's index) into its column.
void CConfigCommon::ElementReading::readExposureValue(const ExposureKey& key, std::int32_t i,
                                                      const std::string& index,
                                                      bool importFallback) {
    std::string& name = name_;
    name.assign(key.name).append(index);
    // The child's text is read where it stands; most are kept as they are.
    const auto* found = children_.find(name);
    if (found == nullptr && key.column == ExposureImportWaveform && importFallback) {
        found = children_.find("ImportWaveformStatus" + index);
    }
    if (holdsNoValue(found, key.setPoint && setPointUsed(key.name)
                                ? "it is left empty, and what is computed from it "
                                  "is not judged"
                                : "it is left empty")) {
        return;
    }
    if (found == nullptr && key.setPoint && setPointUsed(key.name)) {
        leftOut_.push_back(name);
    }
    const std::string_view text = found != nullptr ? found->text : std::string_view{};
    std::string& entry = c_.columns_[key.column](i);
    if (found != nullptr && !key.reading.takenUnread && !automation::isGeneralText(text) &&
        !key.reading.reads(text)) {
        entry.clear();
        tellNotANumber(*found, key.reading,
                       key.setPoint && setPointUsed(key.name) ? kLeftEmpty : "it is left empty",
                       std::string());
        return;
    }
    try {
        switch (key.read) {
            case ExposureKey::asText:
                entry.assign(text);
                break;
            // A missing child leaves the entry empty; an empty choice reads as 0. A number
            // written as its value's general text, as the plug-in saves it, is kept as it is.
            case ExposureKey::invariant:
                if (found == nullptr) {
                    break;
                }
                if (automation::isGeneralText(text)) {
                    entry.assign(text);
                } else {
                    entry = text.empty() ? "0" : normalisedText(text);
                }
                break;
            case ExposureKey::leading:
                if (found != nullptr) {
                    entry = automation::CStr(automation::Variant(automation::Val(text)));
                }
                break;
            case ExposureKey::textThenLocal:
                entry = withDecimalSeparator(std::string(text), comma_ ? ',' : '.');
                break;
        }
        if (found != nullptr && key.reading.reads != nullptr && key.reading.takenUnread &&
            !key.reading.reads(text)) {
            logTakenUnread(name, text, key.reading.expected, std::nullopt,
                           host::placeNote(*element_->ChildElement(*found)));
            keep(*found, key.reading.expected, entry, true);
        }
    } catch (const automation::Error& error) {
        logUnread(name, text, error, key.reading.expected);
        if (found != nullptr) {
            keep(*found, key.reading.expected, entry, false);
        }
    }
}

void CConfigCommon::ElementReading::readOnceForAll(const std::shared_ptr<host::ILoadLog>& log) {
    std::vector<Key> keys = scalarKeys(c_);
    // Load reads "OverridePrint" before "TestguidemAsInput", and the test-guide options
    // before "DetectorOption".
    const auto at = [&](const char* name) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (std::string_view(keys[k].name) == name) {
                return k;
            }
        }
        return keys.size();
    };
    std::swap(keys[at("OverridePrint")], keys[at("TestguidemAsInput")]);
    const Key detectorOption = keys.back();
    keys.pop_back();
    for (const Key& key : keys) {
        readKey(key);
    }
    if (const auto* guide = children_.find("TestGuideSettings")) {
        try {
            c_.testGuideConfig_->Load(element_->ChildElement(*guide), log);
        } catch (const automation::Error& error) {
            logUnread("TestGuideSettings", std::nullopt, error);
        }
    }
    readKey(detectorOption);
    known_ = {"TestGuideSettings", "TestGuide", detectorOption.name};
    for (const Key& key : keys) {
        known_.emplace_back(key.name);
    }
}

// A child of another test's field, or of an exposure beyond the count, is noted; one that is no
// field of any test (misspelled, in the wrong case, limits written in the configuration) is
// passed over, named with its place.
void CConfigCommon::ElementReading::tellUnreadChildren(const std::shared_ptr<host::ILoadLog>& log) {
    std::vector<std::string_view> fields;
    std::vector<std::string> othersFields;  // "MachineKV" (tests 100, 300, 900 and 1200)
    std::deque<std::string> numbered;       // the per-exposure fields names write in another case
    for (const std::string_view name : children_.unread()) {
        const auto digits = name.find_first_of("0123456789");
        const bool exposure =
            digits != std::string_view::npos && digits > 0 &&
            name.find_first_not_of("0123456789", digits) == std::string_view::npos;
        bool field = std::find(known_.begin(), known_.end(), name) != known_.end();
        if (const auto tests = testsWithField(name);
            !field && !tests.empty() &&
            std::find(tests.begin(), tests.end(), c_.OwnerTestID_) == tests.end()) {
            othersFields.push_back(automation::quoted(name) + " (" + testsText(tests) + ")");
            continue;
        }
        std::vector<std::string_view> candidates = known_;
        for (const ExposureKey& key : exposureKeys()) {
            const std::string_view stem = exposure ? name.substr(0, digits) : std::string_view();
            field = field || (exposure && (stem == key.name || stem == "ImportWaveformStatus"));
            if (exposure &&
                automation::StrComp(stem, key.name, automation::CompareMode::Text) == 0) {
                numbered.push_back(std::string(key.name) + std::string(name.substr(digits)));
                candidates.emplace_back(numbered.back());
            }
        }
        if (field) {
            fields.push_back(name);
            continue;
        }
        if (const auto stray = element_->FindChild(std::string(name), 0)) {
            host::errorReporter().LogError(
                automation::Error(host::errors::kInvalidElementContent, kSource,
                                  host::unreadElementText(*stray, " in \"PlugInData\"", candidates,
                                                          "it is no field of any test")),
                kSource);
        }
        // Kept as written, each of the name: what the person wrote stays in the record.
        for (std::int32_t k = 0; const auto stray = element_->FindChild(std::string(name), k);
             ++k) {
            c_.strays_.push_back(host::writtenElement(*stray));
        }
    }
    // Test 900's errors are computed against the kV it takes for all exposures: one left out
    // is told. The kV rows of tests 100, 300 and 1200 only stand beside theirs: left out, they
    // stand beside none, and a limit of the set value's form judges nothing and is told there.
    // A dosimeter reads no kV, and a test of no exposure sets nothing (its count is told).
    const bool readsKV = c_.DetectorName_ == 1 || c_.DetectorName_ == 4;
    if (c_.OwnerTestID_ == kMammoAccRepro && readsKV && c_.pNoOfExposures_ > 0 &&
        c_.LeftOut("MachineKV")) {
        leftOut_.push_back("MachineKV");
    }
    c_.tellUnread(fields, leftOut_, log);
    if (log && !othersFields.empty()) {
        std::string names;
        for (std::size_t i = 0; i < othersFields.size(); ++i) {
            names += (i == 0                         ? ""
                      : i + 1 == othersFields.size() ? " and "
                                                     : ", ") +
                     othersFields[i];
        }
        const bool one = othersFields.size() == 1;
        log->AddMessage(
            0, 1,
            (one ? "The configuration child " : "The configuration children ") + names +
                (one ? " is" : " are") + " not read by test " + std::to_string(c_.OwnerTestID_) +
                (one ? ": it is a field of other tests" : ": they are fields of other tests") +
                "; nothing of this test changes");
    }
}

// A distance of 0 or below places the detector nowhere. Only test 1100 computes with its
// distance (and refuses one of 0 or below); the others tell it to the operator and print it, so
// their rows are judged all the same: a note with its place.
void CConfigCommon::ElementReading::tellDistanceAtOrBelowZero(
    const std::shared_ptr<host::ILoadLog>& log) const {
    const std::int32_t test = c_.OwnerTestID_;
    const char* key = test == kMammoRadiation ? "SDD" : "SDDValue";
    const auto* found = children_.peek(key);
    if (!log || found == nullptr || found->holdsElements ||
        !forTest({kRadioRepro, kRadioAccuracy, kRadioLinearity, kFluoroAccuracy,
                  kFluoroExposureRate, kMammoRadiation},
                 test) ||
        !readsAsNumber(found->text) || ParseInvariantNumber(found->text) > 0) {
        return;
    }
    log->AddMessage(0, 1,
                    "The value " + automation::quoted(key) + " (" +
                        automation::quoted(found->text) +
                        ") is 0 or below: a source-to-detector distance above 0 expected; test " +
                        std::to_string(test) +
                        " computes nothing from it, so its rows are judged all the same" +
                        host::placeNote(*element_->ChildElement(*found)));
}

void CConfigCommon::readElement(const std::shared_ptr<host::IDataElement>& element,
                                const std::shared_ptr<host::ILoadLog>& log) {
    unread_.clear();
    leftOut_.clear();
    strays_.clear();
    ElementReading reading(*this, element);
    reading.readHead();
    reading.readExposures();
    reading.readOnceForAll(log);
    reading.tellDistanceAtOrBelowZero(log);
    reading.tellUnreadChildren(log);
}

// A misspelled child loads as if it were not there and its value stays as it was, without a
// word: the children the load did not read and the set-points it did not find are told in the
// load log, one line each, naming the first few.
void CConfigCommon::tellUnread(const std::vector<std::string_view>& unread,
                               const std::vector<std::string>& leftOut,
                               const std::shared_ptr<host::ILoadLog>& log) const {
    const std::string test = "test " + std::to_string(OwnerTestID_) + " (" +
                             std::to_string(pNoOfExposures_) +
                             (pNoOfExposures_ == 1 ? " exposure)" : " exposures)");
    // "a", "b" and 3 more
    const auto names = [](const auto& all) {
        std::string text;
        const std::size_t shown = std::min(all.size(), automation::kMostNotesOfAKind);
        for (std::size_t i = 0; i < shown; ++i) {
            text += (i == 0                ? ""
                     : i + 1 == all.size() ? " and "
                                           : ", ") +
                    automation::quoted(all[i]);
        }
        if (all.size() > shown) {
            text += " and " + automation::countText(all.size() - shown) + " more";
        }
        return text;
    };
    // Fields of exposures beyond the count change nothing: a note, not a value passed over. A
    // test of no exposure reads none of them: its count is what is told.
    if (log && !unread.empty()) {
        const std::string notRead =
            unread.size() == 1
                ? "The configuration child " + names(unread) + " is not read by "
                : "The configuration children " + names(unread) + " are not read by ";
        log->AddMessage(0, 1,
                        pNoOfExposures_ == 0
                            ? notRead + "test " + std::to_string(OwnerTestID_) +
                                  ", which takes no exposure: its count \"NumberOfExposures\" is "
                                  "left out or 0"
                            : notRead + test +
                                  ": exposures beyond its count are not taken; nothing of the "
                                  "test changes");
    }
    // A set-point the test takes that is left out is a value that does not read: what is
    // computed from it stays empty and judges nothing.
    if (!leftOut.empty()) {
        host::errorReporter().LogError(
            automation::Error(
                automation::err::kTypeMismatch, kSource,
                (leftOut.size() == 1 ? "The configuration leaves out the set-point "
                                     : "The configuration leaves out the set-points ") +
                    names(leftOut) + " of " + test +
                    (leftOut.size() == 1
                         ? ": it is left empty, and what is computed from it is not judged"
                         : ": they are left empty, and what is computed from them is not judged")),
            kSource);
    }
}

}  // namespace testlib
