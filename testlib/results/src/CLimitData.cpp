/*
 * Holds the limits a test is judged by, as a collection of standards each listing expected results
 * by key. The collection comes from Load, CopyStandards or CreateStandard; FindFailedStandards
 * then judges a measurement against it, matching each selected standard by ID and Name through a
 * cached lookup. Load also marks limits that cannot judge anything, because of their unit, form or
 * configuration, with a reason that LimitsOfNoRow later reads back. CreateTestLimits and
 * FillLimitView give the default limits and the editor's rows for each test number, both drawing
 * on the owner's configuration. SetOwner therefore has to come before Load, CreateStandard or
 * CreateDialog for these to know their test. PrintReport publishes the standards in a list shared
 * by the whole process.
 */
#include "testlib/CLimitData.h"

#include <algorithm>

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/Form.h>
#include <host/ErrorReporter.h>
#include <host/FormatService.h>
#include <host/HostErrors.h>
#include <host/IDataElement.h>
#include <host/IExpectedResult.h>
#include <host/IExpectedResultCollection.h>
#include <host/IMeasurement.h>
#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/ITestElement.h>
#include <host/LanguageService.h>
#include <host/Standards.h>
#include <host/testguide/XLimitView.h>

#include "ResultConfig.h"
#include "ResultShared.h"
#include "testlib/CConfigCommon.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultCommon.h"
#include "testlib/FDialogWrapper.h"
#include "testlib/GGlobals.h"
#include "testlib/MMiscUtils.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestIds.h"

namespace testlib {

namespace {

constexpr const char* kLimitDataSource = "OvantHalvexTest.CLimitData";
// CreateStandard's handler passes this one error number to RaiseError before the log call; other
// errors go straight to the log.
constexpr std::int32_t kStandardError = static_cast<std::int32_t>(0x8004A50F);

// The keys have the form number, two colons, English words, as in "22207::mm Al". Units go through
// here as well as captions, so a unit made with it follows what the language service returns.
std::string text(const std::string& key) {
    return host::languageService().GetText("Halvex", key);
}

std::shared_ptr<host::IStandardCollection> newCollection() {
    return std::make_shared<host::StandardCollection>();
}

// The keys of the standard's limits (those that did not read included) that no measurement of
// the test can produce, with their places; none for a test without results of its own
// (a group, the survey).
struct KeyAt {
    std::string key;
    std::string place;  // " (line 12, column 9)"; empty when not known
};

// Walks the expected results, whose index starts at 1, and keeps each one that carries a high or
// low limit under a key the test does not know. An expected result without any limit is left out
// even when its key is unknown. The places are filled in only for host::ExpectedResult objects,
// since other kinds cannot tell theirs.
std::vector<KeyAt> keysNamingNothing(const host::IStandard& standard, std::int32_t testID) {
    std::vector<KeyAt> keys;
    if (!HasLimitKeys(testID)) {
        return keys;
    }
    const auto results = standard.ExpectedResults();
    for (std::int32_t e = 1; results && e <= results->Count(); ++e) {
        const auto item = results->Item(e);
        const auto* own = dynamic_cast<const host::ExpectedResult*>(item.get());
        bool limited = false;
        for (std::int32_t index = 0; index < 2; ++index) {
            // A limit whose text did not read counts as well, so a wrong key is still told when
            // its value is wrong too.
            limited = limited || item->HasLimit(index) || (own != nullptr && own->Unread(index));
        }
        if (limited && !IsLimitKeyOf(testID, item->Key())) {
            const std::string place = own != nullptr ? own->Place() : std::string();
            // The place carries its own leading blank and brackets, so callers append it to a
            // sentence as it is and an empty one adds nothing.
            keys.push_back({item->Key(), place.empty() ? place : " (" + place + ")"});
        }
    }
    return keys;
}

// Whether the key is one of the all-in-one detector's rates of the test, which a dosimeter's
// record keys "Exposure Rate": test 700's maximum rate of each exposure ("ER Maxi. Exposure
// Rate1" ...), test 1200's rate and air kerma rate.
bool detectorRateKey(std::int32_t testID, const std::string& key) {
    return (testID == kFluoroExposureRate && IsMaxExposureRateKey(key)) ||
           (testID == kMammoRadiation &&
            (key == kExposureRateMRPerSecKey || key == kAirKermaRateMGyPerSecKey));
}

// The detector's rate keys of the test that hold a limit, with their places.
std::vector<KeyAt> detectorRateKeys(const host::IStandard& standard, std::int32_t testID) {
    std::vector<KeyAt> keys;
    const auto results = standard.ExpectedResults();
    for (std::int32_t e = 1; results && e <= results->Count(); ++e) {
        const auto item = results->Item(e);
        const auto* own = dynamic_cast<const host::ExpectedResult*>(item.get());
        if ((item->HasLimit(0) || item->HasLimit(1)) && detectorRateKey(testID, item->Key())) {
            const std::string place = own != nullptr ? own->Place() : std::string();
            keys.push_back({item->Key(), place.empty() ? place : " (" + place + ")"});
        }
    }
    return keys;
}

struct Row {
    const char* key;
    const char* caption;
    std::string unit;
};

// The glandular dose's unit as its row shows it; mrad without a configuration.
std::string glandularDoseUnit(const std::shared_ptr<CConfigCommon>& config) {
    return text(config ? GlandularDoseUnitKey(*config) : "23025::mrad");
}

}  // namespace

// One list for the whole process, handed out by reference, so a change by one caller is seen by
// the others. It starts with a single null slot; PrintReport resizes it to one slot more than
// there are standards.
std::vector<std::shared_ptr<host::IStandard>>& ReportStandards() {
    static std::vector<std::shared_ptr<host::IStandard>> standards(1);
    return standards;
}

// Each new CLimitData, the one made in Clone included, puts the shared report list back to a
// single null slot. What a PrintReport filled in is gone once another object is built, so the list
// has to be read before that.
CLimitData::CLimitData() {
    ReportStandards().assign(1, nullptr);
}

CLimitData::~CLimitData() = default;

// Clear empties the collection itself, so anyone else holding the same collection sees it empty
// too. An error from it is skipped so that the pointer is still released. A second call finds no
// collection and does nothing more.
void CLimitData::Terminate() {
    mOwner.reset();
    if (mStandards) {
        automation::skipOnError([&] { mStandards->Clear(); });
        mStandards.reset();
    }
}

void CLimitData::SetOwner(const std::shared_ptr<host::ITestElement>& owner, bool& hasDialog) {
    mOwner = owner;
    mHasDialog = hasDialog;
}

// The clone gets its own copy of the standards and the dialog flag but no owner; until SetOwner is
// called on it, it has no test number or configuration to work with. When copying the standards
// fails, the error is logged and the clone is still returned. The object must be held by a
// shared_ptr, as shared_from_this needs it.
std::shared_ptr<host::ILimitData> CLimitData::Clone() {
    auto clone = std::make_shared<CLimitData>();
    automation::endInHandler(
        [&] {
            clone->CopyStandards(std::static_pointer_cast<host::ILimitData>(shared_from_this()));
        },
        [&](const automation::Error& error) {
            host::errorReporter().LogError(error, kLimitDataSource);
        });
    clone->pHasDialog(mHasDialog);
    return clone;
}

// A null source leaves the present standards alone, while a source without standards leaves this
// object without any. The copy is a clone, so later changes to the collection on one side do not
// reach the other's.
void CLimitData::CopyStandards(const std::shared_ptr<host::ILimitData>& source) {
    if (!source) {
        return;
    }
    mStandards.reset();
    if (auto standards = source->Standards()) {
        mStandards = standards->Clone();
    }
}

// The limits start without a value: only key and unit are given, and the form is set for index 0,
// the high limit. An empty form leaves the type as Initialize made it.
void CLimitData::AddExpectedResult(const std::shared_ptr<host::IStandard>& standard,
                                   std::string& key, std::string& unit, std::string& limitForm) {
    auto expected = std::make_shared<host::ExpectedResult>();
    expected->Initialize(key, unit, "", "");
    if (!limitForm.empty()) {
        expected->LimitType(0, limitForm);
    }
    standard->AddExpectedResult(expected);
}

// Returns null when the owner was set without a dialog and also when any step of building it
// fails, because the result is assigned only at the very end. A caller never receives a half-built
// dialog.
std::shared_ptr<host::IDialog> CLimitData::CreateDialog() {
    if (!mHasDialog) {
        return nullptr;
    }
    std::shared_ptr<host::IDialog> result;
    automation::skipOnError([&] {
        auto wrapper = std::make_shared<FDialogWrapper>();
        forms::Load(*wrapper);
        wrapper->CreateSetupCtrl("OvantView.XLimitView");
        const auto editor = std::dynamic_pointer_cast<host::testguide::XLimitView>(wrapper->page());
        // Kept so that CreateTestLimits can reach the editor while it exists. It is set before the
        // check below, so a page of another type also drops the editor remembered earlier.
        xlv = editor;
        if (!editor) {
            // The wrapper was loaded above and has to be unloaded on this way out, since nobody
            // receives it.
            wrapper->Unload();
            return;
        }
        const auto owner = mOwner.lock();
        // Without an owner the test number is 0, for which FillLimitView offers just the four rows
        // it adds at its end (mA, mAs, mAs/Pulse and Dose/mAs). The rows are in place before
        // Initialize hands this object to the wrapper.
        FillLimitView(*editor, owner ? owner->TestID() : 0);
        wrapper->Initialize(automation::Variant(
            automation::ObjectPtr(std::static_pointer_cast<host::ILimitData>(shared_from_this()))));
        result = wrapper;
    });
    return result;
}

// Asks the plug-in for the standard first and builds one from the default limits only when that
// gives none or fails. The result is returned in either case, but it joins this object's
// collection only when no standard of its name is there yet, so the returned standard is not
// necessarily one that FindFailedStandards will judge by.
std::shared_ptr<host::IStandard> CLimitData::CreateStandard(std::string& alphaName,
                                                            std::string& completeName) {
    std::shared_ptr<host::IStandard> standard;
    auto& reporter = host::errorReporter();
    const auto onError = [&](const automation::Error& error) {
        if (error.number() == kStandardError) {
            reporter.RaiseError("", 0, "", 1);
        }
        reporter.LogError(error, "CLimitData");
    };
    automation::endInHandler(
        [&] {
            if (const auto owner = mOwner.lock()) {
                standard = LoadStandardViaPlugIn(owner->TestID(), alphaName, completeName);
            }
        },
        onError);
    if (!standard) {
        standard = std::make_shared<host::Standard>();
        // Naming the standard and giving it limits end in separate handlers, so an error in the
        // first, once logged, does not keep the limits from being added.
        automation::endInHandler([&] { standard->Initialize(alphaName, completeName, 1); },
                                 onError);
        automation::endInHandler(
            [&] {
                const auto owner = mOwner.lock();
                if (!owner) {
                    // The default limits depend on the test number, so a missing owner is an error
                    // here. It is logged, and the standard is returned without default limits.
                    automation::raise(automation::err::kObjectNotSet, "CLimitData");
                }
                CreateTestLimits(standard, owner->TestID());
            },
            onError);
    }
    if (!mStandards) {
        mStandards = newCollection();
    }
    if (!lookup().HoldsName(standard->Name())) {
        mStandards->Add(standard);
        // The call of lookup() in the condition has just brought known_ in line with mStandards,
        // so the new standard can be added to it in place. Count and last item must be updated
        // with it: otherwise the next lookup() would see a difference and build the whole index
        // again.
        known_.lookup->Add(standard);
        known_.count = mStandards->Count();
        known_.last = standard;
    }
    return standard;
}

// Returns the index of mStandards by ID and Name, rebuilt only when the collection, its count or
// its last item is another than at the last build. Those three are all it compares: exchanging an
// item in the middle leaves them equal and does not start a rebuild. mStandards must not be null,
// which each caller checks or ensures first. The reference holds until a later call rebuilds the
// index.
const host::StandardLookup& CLimitData::lookup() {
    const std::int32_t count = mStandards->Count();
    const auto last = count > 0 ? mStandards->Item(count) : nullptr;
    if (!known_.lookup || known_.of != mStandards || known_.count != count || known_.last != last) {
        known_ = {mStandards, count, last, std::make_shared<host::StandardLookup>(mStandards)};
    }
    return *known_.lookup;
}

// Gives the standards that the measurement fails, or null when it fails none, when there are no
// standards or when nothing is selected. The limits are taken from this object's own standards;
// the selected ones serve only to name them by ID and Name. A selected standard not held here is
// passed by without a word, which IdleLimits is there to report where it looks like a misspelling.
std::shared_ptr<host::IStandardCollection> CLimitData::FindFailedStandards(
    const std::shared_ptr<host::IMeasurement>& measurement,
    const std::shared_ptr<host::IStandardCollection>& selected) {
    if (!mStandards || !measurement || mStandards->Count() <= 0) {
        return nullptr;
    }
    // A row of another kind is judged as one of this library's with its key, value and set
    // value.
    auto row = std::dynamic_pointer_cast<CMeasurement>(measurement);
    if (!row) {
        row = std::make_shared<CMeasurement>();
        row->Key(measurement->Key());
        row->Value(measurement->value());
        row->PresetValue(measurement->PresetValue());
    }
    auto failed = newCollection();
    if (selected) {
        // Every row asks this: each selected standard is found by ID and Name at once.
        const host::StandardLookup& standards = lookup();
        for (std::int32_t i = 1; i <= selected->Count(); ++i) {
            // An error ends only this standard's turn: it is not listed as failed, and the
            // remaining ones are still judged.
            automation::skipOnError([&] {
                const auto s = selected->Item(i);
                const auto own = standards.Find(s->ID(), s->Name());
                // Only a plain failure is listed. Any other status under the standard, such as not
                // evaluated, leaves it out.
                if (own && row->StatusUnder(*own) == host::kStatusFail) {
                    failed->Add(own);
                }
            });
        }
    }
    return failed->Count() == 0 ? nullptr : failed;
}

// Collects sentences on limits that will not take effect for the selected standards: a standard
// held under a slightly different name, keys that no measurement of the test has, entries the
// standard itself reports as unkeyed, and detector rate keys when the rows come from a dosimeter.
// An empty list means nothing was found or there was nothing to compare.
std::vector<std::string> CLimitData::IdleLimits(
    const std::shared_ptr<host::IStandardCollection>& selected, std::int32_t testID) {
    std::vector<std::string> idle;
    if (!mStandards || !selected || mStandards->Count() <= 0) {
        return idle;
    }
    const host::StandardLookup& standards = lookup();
    for (std::int32_t i = 1; i <= selected->Count(); ++i) {
        automation::skipOnError([&] {
            const auto s = selected->Item(i);
            // Asked before the exact search, because a misspelled standard is usually not found by
            // it and the step would return without having told why.
            if (const auto alike = host::misspelledStandard(mStandards, *s)) {
                idle.push_back("the limits of the standard " + automation::quoted(alike->ID()) +
                               " (" + automation::clipped(alike->Name()) +
                               ") are not those of the selected standard " +
                               automation::quoted(s->ID()) + " (" + automation::clipped(s->Name()) +
                               ")");
            }
            const auto own = standards.Find(s->ID(), s->Name());
            if (!own) {
                // Leaves the step for this one selected standard; the loop goes on with the next.
                return;
            }
            for (const auto& [key, place] : keysNamingNothing(*own, testID)) {
                idle.push_back("the limit key " + automation::quoted(key) + " of the standard " +
                               automation::quoted(own->ID()) + " names no measurement of test " +
                               std::to_string(testID) + place);
            }
            if (const auto* held = dynamic_cast<const host::Standard*>(own.get());
                held != nullptr && HasLimitKeys(testID)) {
                idle.insert(idle.end(), held->Unkeyed().begin(), held->Unkeyed().end());
            }
            if (dosimeterRows()) {
                for (const auto& [key, place] : detectorRateKeys(*own, testID)) {
                    idle.push_back("the limit key " + automation::quoted(key) +
                                   " of the standard " + automation::quoted(own->ID()) +
                                   " does not apply to the dosimeter's rows: " +
                                   automation::quoted(kExposureRateKey) + " judges them" + place);
                }
            }
        });
    }
    return idle;
}

// Reports the limits that were passed over and whose key has no row under the owner's present
// configuration. A limit passed over for another reason, say a foreign unit, still has rows of its
// key and is not repeated here. Nothing is reported without an owner, as the rows depend on its
// configuration.
std::vector<std::string> CLimitData::LimitsOfNoRow(
    const std::shared_ptr<host::IStandardCollection>& selected) {
    std::vector<std::string> idle;
    const auto owner = mOwner.lock();
    if (!mStandards || !selected || !owner) {
        return idle;
    }
    const auto config = owner->Configuration();
    const host::StandardLookup& standards = lookup();
    for (std::int32_t i = 1; i <= selected->Count(); ++i) {
        automation::skipOnError([&] {
            const auto s = selected->Item(i);
            const auto own = standards.Find(s->ID(), s->Name());
            const auto results = own ? own->ExpectedResults() : nullptr;
            for (std::int32_t e = 1; results && e <= results->Count(); ++e) {
                const auto* expected = dynamic_cast<host::ExpectedResult*>(results->Item(e).get());
                if (expected == nullptr || expected->PassedOver().empty() ||
                    !RowsOfKey(config, expected->Key()).empty()) {
                    continue;
                }
                const std::string place = expected->Place();
                idle.push_back("the limits of " + automation::quoted(expected->Key()) +
                               " in the standard " + automation::quoted(own->ID()) +
                               " judge nothing: " + expected->PassedOver() +
                               (place.empty() ? place : " (" + place + ")"));
            }
        });
    }
    return idle;
}

// False when the owner has no configuration to tell the detector, so the rows are then treated as
// those of the all-in-one detector.
bool CLimitData::dosimeterRows() const {
    const auto config = results::ownerConfig(mOwner.lock());
    // A dosimeter's record keys its rate "Exposure Rate", whatever the test.
    return config && (config->DetectorName() == 3 || config->DetectorName() == 5);
}

// Reads the standards from an "ExpectedResult" element, then checks what was read against the
// test: first the units of the limits, then their keys. Both checks only mark and log, and the
// standards stay in the collection. A missing node or one of another name raises
// kLimitDataLoadError, which the handler passes to RaiseError before logging; other errors are
// just logged.
void CLimitData::Load(const std::shared_ptr<host::IDataElement>& node,
                      const std::shared_ptr<host::ILoadLog>& log) {
    auto& reporter = host::errorReporter();
    automation::endInHandler(
        [&] {
            if (!node || node->Name() != "ExpectedResult") {
                reporter.RaiseError("0", kLimitDataLoadError, kLimitDataSource, 1);
            }
            auto standards = newCollection();
            // Set before reading starts, so when reading breaks off with an error the object keeps
            // whatever the collection holds by then.
            mStandards = standards;
            standards->Load(node, log);
            if (standards->Count() == 0) {
                mStandards.reset();
            }
            // A misspelled key judges nothing: it is a value that does not read.
            const auto owner = mOwner.lock();
            // Without an owner the unit check is left out altogether and the keys are compared for
            // test 0, so the owner has to be set before loading.
            const std::int32_t testID = owner ? owner->TestID() : 0;
            for (std::int32_t i = 1; mStandards && i <= mStandards->Count(); ++i) {
                const auto standard = mStandards->Item(i);
                if (owner && HasLimitKeys(testID)) {
                    passOverForeignUnits(*standard, owner->Configuration());
                }
                for (const auto& [key, place] : keysNamingNothing(*standard, testID)) {
                    reporter.LogError(
                        automation::Error(
                            host::errors::kInvalidElementContent, kLimitDataSource,
                            "The limit key " + automation::quoted(key) + " of the standard " +
                                automation::quoted(standard->ID()) +
                                " names no measurement of test " + std::to_string(testID) +
                                ": it judges nothing" + place),
                        kLimitDataSource);
                }
            }
        },
        [&](const automation::Error& error) {
            if (error.number() == kLimitDataLoadError) {
                reporter.RaiseError("", 0, "", 1);
            }
            reporter.LogError(error, kLimitDataSource);
        });
}

namespace {

// A unit as it is compared: letter case, the micro sign for "u" and blanks inside make no
// other unit, as a physicist writes them ("kV" is "KV", "µGy" "uGy", "mmAl" "mm Al", "R/Min"
// "R/min", "mGy/s" "mGy/sec").
std::string comparedUnit(std::string_view unit) {
    // Works on UTF-8 bytes in two passes. The first drops blanks, lowers ASCII letters and turns
    // both signs for micro into "u"; the second spells out the time symbols between slashes. "µGy
    // / s" becomes "ugy/s" and then "ugy/sec", the same as "uGy/sec" gives. The result is meant
    // for comparing and is not shown to anyone.
    std::string compared;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        const auto c = static_cast<unsigned char>(unit[i]);
        // Zero stands for the end of the text, so a lone lead byte in last position matches none
        // of the pairs below and is copied as it is.
        const auto next = i + 1 < unit.size() ? static_cast<unsigned char>(unit[i + 1]) : 0;
        if (c == ' ' || c == '\t') {
            continue;
        }
        if ((c == 0xC2 && next == 0xA0) || (c == 0xC2 && next == 0xB5) ||
            (c == 0xCE && next == 0xBC)) {
            // A no-break space is a blank; the micro sign and the Greek mu are "u".
            compared += next == 0xA0 ? "" : "u";
            // Skips the second byte of the pair, which would otherwise be copied as a character of
            // its own.
            ++i;
            continue;
        }
        compared += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    }
    // A time written by its symbol is the time the rows spell out: "s" is "sec", "h" "hr".
    std::string spelt;
    std::size_t from = 0;
    // The bound includes the end itself, so that an empty text and one ending in a slash give a
    // last, empty part and the loop still ends: from moves past the size after it. The symbols are
    // replaced only as whole parts, so the "s" in "mas" stays.
    while (from <= compared.size()) {
        const std::size_t to = std::min(compared.find('/', from), compared.size());
        const std::string_view part = std::string_view(compared).substr(from, to - from);
        spelt += part == "s" ? "sec" : part == "h" ? "hr" : std::string(part);
        if (to < compared.size()) {
            spelt += '/';
        }
        from = to + 1;
    }
    return spelt;
}

// Both sides are compared in their reduced form. An empty unit matches a row without a unit, and
// an empty list holds nothing.
bool holdsUnit(const std::vector<std::string>& units, const std::string& unit) {
    const std::string compared = comparedUnit(unit);
    return std::any_of(units.begin(), units.end(),
                       [&](const std::string& u) { return comparedUnit(u) == compared; });
}

// "\"mR\" or \"mGy\"": the units of rows that have one.
std::string unitsText(const std::vector<std::string>& units) {
    // Rows without a unit are left out, so the result is empty when none has one. Callers use that
    // to choose another wording.
    std::string text;
    for (const auto& u : units) {
        if (!u.empty()) {
            text += (text.empty() ? "" : " or ") + automation::quoted(u);
        }
    }
    return text;
}

// Why a "CV" limit written as a percentage judges nothing: a coefficient of variation is a
// fraction ("5%" read as 5 would pass any coefficient); empty when it is written as one.
std::string percentOnACoefficient(const host::ExpectedResult& expected, std::int32_t index) {
    // Catches the percent sign in the limit's text as well as "%" as its unit. With "5%" the
    // number is 5 and the fraction 5/100, so the message tells to write 0.05 for 5%; a plain "5"
    // with the unit "%" gets the same advice.
    const std::string text = expected.LimitValue(index);
    const bool percent = text.find('%') != std::string::npos;
    if (!percent && comparedUnit(expected.Unit()) != "%") {
        return {};
    }
    const auto number = host::FormatService::TextToNumber(automation::Replace(text, "%", ""));
    // A text that does not read as a number cannot be converted, so the advice falls back to the
    // pair 0.05 and 5.
    const std::string fraction =
        number ? host::formatService().NumberToText(automation::Variant(*number / 100)) : "0.05";
    const std::string example = number ? automation::Replace(text, "%", "") : "5";
    return "its " + std::string(index == 0 ? "high" : "low") + " limit " +
           automation::quoted(text) + " of the form \"CV\" is " +
           (percent ? "a percentage" : "in \"%\"") +
           ", but a coefficient of variation is a fraction without unit: write " + fraction +
           " for " + example + "%";
}

// Why a "CV" limit judges nothing where none of its key's rows is a coefficient of variation
// (a linearity coefficient bounded as if it were one); empty when one is.
std::string coefficientLimitOnOtherRows(const host::ExpectedResult& expected,
                                        const std::vector<std::shared_ptr<CMeasurement>>& rows) {
    for (std::int32_t index = 0; index < 2; ++index) {
        if (!expected.HasLimit(index) || expected.LimitType(index) != "CV") {
            continue;
        }
        if (std::any_of(rows.begin(), rows.end(),
                        [](const auto& row) { return row->IsCoefficientOfVariation(); })) {
            // One coefficient among the rows is enough. The rows are the same for the high and the
            // low limit, so the other index needs no look.
            return {};
        }
        return "its " + std::string(index == 0 ? "high" : "low") + " limit " +
               automation::quoted(expected.LimitValue(index)) +
               " is of the form \"CV\", which bounds a coefficient of variation, and none of "
               "its rows is one";
    }
    return {};
}

// Why a percent written on limits whose rows are no percentages makes them judge nothing
// ("5%" read as 5 would bound a coefficient by 5); empty when none is written so. The form
// X+(X*Y%) takes a percentage of the set value whatever the rows' unit.
std::string percentOnOtherRows(const host::ExpectedResult& expected,
                               const std::vector<std::string>& units) {
    // Looks at the high limit first and then the low one, and the first reason found is the one
    // told. The caller asks only when none of the rows is in percent. A high limit "5%" on rows in
    // "mR" gives: its high limit "5%" is a percentage, but its rows are no percentages (judged in
    // "mR").
    for (std::int32_t index = 0; index < 2; ++index) {
        if (!expected.HasLimit(index) || expected.LimitType(index) == "X+(X*Y%)") {
            continue;
        }
        if (expected.LimitType(index) == "CV") {
            if (const std::string why = percentOnACoefficient(expected, index); !why.empty()) {
                return why;
            }
            // A coefficient limit written as a fraction is in order, and the checks of the rows'
            // unit below do not concern it.
            continue;
        }
        const std::string theirs = unitsText(units);
        const std::string rows =
            "its rows are no percentages (" +
            (theirs.empty() ? std::string("they have no unit") : "judged in " + theirs) + ")";
        if (comparedUnit(expected.Unit()) == "%") {
            return "its unit \"%\" is not the unit its rows are judged in: " + rows;
        }
        if (const std::string text = expected.LimitValue(index);
            text.find('%') != std::string::npos) {
            return "its " + std::string(index == 0 ? "high" : "low") + " limit " +
                   automation::quoted(text) + " is a percentage, but " + rows;
        }
    }
    return {};
}

// Why limits judge nothing whose rows' unit follows a choice that did not read (a dose unit
// written "Gy"): the rows are in the unit of the value taken in its place, not one the
// physicist chose. Empty when no such choice sets their unit, and for bounds of a coefficient
// of variation alone, which has none.
std::string unitOfAChoiceNotRead(const std::shared_ptr<host::IConfigData>& config,
                                 const host::ExpectedResult& expected,
                                 const std::vector<std::string>& units) {
    // For each choice that did not read, the units of the key's rows are worked out again under
    // each configuration in its written list. If one of them gives other units than the present
    // ones, the rows' unit hangs on that choice and the limits cannot be trusted to be meant in
    // it. If rows are now in "mR" and one of those configurations puts them in "mGy", the choice
    // is named. Choices that change nothing are passed by.
    const auto* own = dynamic_cast<const CConfigCommon*>(config.get());
    const bool inAUnit = (expected.HasLimit(0) && expected.LimitType(0) != "CV") ||
                         (expected.HasLimit(1) && expected.LimitType(1) != "CV");
    if (own == nullptr || !inAUnit) {
        return {};
    }
    // Sorted copies make the comparison independent of the order of the rows; a unit that occurs a
    // different number of times still counts as a difference.
    const auto sorted = [](std::vector<std::string> all) {
        std::sort(all.begin(), all.end());
        return all;
    };
    const auto theirs = sorted(units);
    for (const auto& choice : own->UnreadChoices()) {
        for (const auto& written : choice.written) {
            if (sorted(RowUnitsOf(RowsOfKey(written, expected.Key()))) == theirs) {
                continue;
            }
            const std::string shown = unitsText(units);
            return "the unit of its rows" + (shown.empty() ? "" : " (" + shown + ")") +
                   " follows the setting " + automation::quoted(choice.value->key) + " (" +
                   automation::quoted(choice.value->text) +
                   "), which does not read: they are in no unit the configuration chose";
        }
    }
    return {};
}

}  // namespace

// Goes through the reasons for which limits judge nothing, in a fixed order: no row of the key, a
// coefficient form on other rows, a percent where none fits, a unit that hangs on an unread
// choice, and last a foreign unit. The first that applies is kept, and the later checks are
// skipped by the test of why. The method is const for this object, but it writes the reason into
// the standard's expected results.
void CLimitData::passOverForeignUnits(const host::IStandard& standard,
                                      const std::shared_ptr<host::IConfigData>& config) const {
    const auto results = standard.ExpectedResults();
    for (std::int32_t e = 1; results && e <= results->Count(); ++e) {
        auto* expected = dynamic_cast<host::ExpectedResult*>(results->Item(e).get());
        // Entries already passed over are left alone, so a second run over the same standard
        // neither replaces a reason nor logs it twice.
        if (expected == nullptr || !expected->PassedOver().empty() ||
            (!expected->HasLimit(0) && !expected->HasLimit(1))) {
            continue;
        }
        // A limit is in the unit its rows are judged in; no unit is that one. Percent is a
        // unit of rows that are percentages, and of the form that takes a percentage of the
        // set value.
        const std::string unit = expected->Unit();
        const auto rows = RowsOfKey(config, expected->Key());
        auto units = RowUnitsOf(rows);
        std::string why;
        if (units.empty()) {
            // A key of the test that no row takes as configured (an mAs meter's key without
            // one): its limits judge nothing. A key of no row of the test, and a detector's
            // rate on a dosimeter, are told where they are found.
            const auto owner = mOwner.lock();
            const std::int32_t testID = owner ? owner->TestID() : 0;
            if (!IsLimitKeyOf(testID, expected->Key()) ||
                (dosimeterRows() && detectorRateKey(testID, expected->Key()))) {
                continue;
            }
            why = "test " + std::to_string(testID) +
                  " keeps no row of this key with the detector and settings it is configured for";
        }
        if (why.empty()) {
            why = coefficientLimitOnOtherRows(*expected, rows);
        }
        // Has to stand here, between the checks: at this point a reason together with existing
        // rows can only come from the coefficient check. Further down why may hold other reasons,
        // and the flag would be set for those too.
        expected->MeantForEveryRow(!why.empty() && !units.empty());
        if (why.empty() && !holdsUnit(units, "%")) {
            why = percentOnOtherRows(*expected, units);
        }
        if (why.empty()) {
            why = unitOfAChoiceNotRead(config, *expected, units);
        }
        // Reached without a reason, an empty unit is taken as that of the rows. A "%" passes too,
        // since percentOnOtherRows has already objected where rows without percent and the limit's
        // form do not take one.
        if (why.empty() && (comparedUnit(unit).empty() || comparedUnit(unit) == "%")) {
            continue;
        }
        // The rate units the limit editor and the default limits give test 700's keys read too.
        if (IsMaxExposureRateKey(expected->Key())) {
            for (const std::string& editors : {exposureRateUnit(true), exposureRateUnit(false)}) {
                // The exact spelling is compared here only to avoid naming a unit twice in the
                // message below; whether the limit's unit fits is decided by holdsUnit, which
                // overlooks case and blanks.
                if (std::find(units.begin(), units.end(), editors) == units.end()) {
                    units.push_back(editors);
                }
            }
        }
        if (why.empty() && holdsUnit(units, unit)) {
            continue;
        }
        if (why.empty()) {
            const std::string theirs = unitsText(units);
            // Rows without any unit give an empty text and the first wording: a limit in "mR" on a
            // coefficient's rows is told that they have none.
            why = "its unit " + automation::quoted(unit) +
                  (theirs.empty() ? " is none of its rows': they have none (empty reads)"
                                  : " is not the unit its rows are judged in, " + theirs +
                                        " (empty also reads)");
        }
        // The reason is stored on the expected result before it is logged, and LimitsOfNoRow reads
        // it back from there.
        expected->PassedOver(why);
        const std::string place = expected->Place();
        host::errorReporter().LogError(
            automation::Error(host::errors::kInvalidElementContent, kLimitDataSource,
                              "The limits of " + automation::quoted(expected->Key()) +
                                  " in the standard " + automation::quoted(standard.ID()) +
                                  " judge nothing: " + why +
                                  (place.empty() ? place : " (" + place + ")")),
            kLimitDataSource);
    }
}

std::shared_ptr<host::IDataElement> CLimitData::Save(
    const std::shared_ptr<host::IDataDocument>& document) {
    // An emptied set (a test the plug-in made without its template's standards) is no set:
    // loading an empty element gives none, so saving it as one would flip at every save.
    if (!mStandards || mStandards->Count() == 0) {
        return nullptr;
    }
    auto node = mStandards->Save(document);
    if (node) {
        // Load accepts an element of this name only, so without the renaming a saved set could not
        // be read again.
        node->Name("ExpectedResult");
    }
    return node;
}

// Writes nothing to the report handed in; it only fills the shared list of ReportStandards with
// this object's standards, in their order. An error midway is logged and leaves the remaining
// slots null.
void CLimitData::PrintReport(const std::shared_ptr<host::IReport>&, const automation::Variant&) {
    auto& slots = ReportStandards();
    automation::endInHandler(
        [&] {
            const std::int32_t n = mStandards ? mStandards->Count() : 0;
            // Without standards the list is emptied, so no foreign limits are printed.
            slots.assign(static_cast<std::size_t>(n) + 1, nullptr);
            // The cached lookup() cannot serve here, because it reads mStandards without a check
            // and there may be none.
            const host::StandardLookup own(mStandards);
            for (std::int32_t k = 0; k < n; ++k) {
                const auto s = mStandards->Item(k + 1);
                slots[static_cast<std::size_t>(k)] = own.Find(s->ID(), s->Name());
            }
        },
        [&](const automation::Error& error) {
            host::errorReporter().LogError(error, kLimitDataSource);
        });
}

// The editor and the default limits read the settings through two tables that agree for exposure 1
// and 2 and for rate 1 to 4 but fall back differently on any other value. With no configuration
// both settings are 0, and the editor gets R/sec while the default limits get mGy/pulse. That is
// why passOverForeignUnits accepts both results for these keys.
std::string CLimitData::exposureRateUnit(bool forEditor) const {
    const auto config = results::ownerConfig(mOwner.lock());
    const std::int32_t exposure = config ? config->MeasurementExposure() : 0;
    const std::int32_t rate = config ? config->MeasurementExposureRateUnit() : 0;
    std::string dose;
    std::string time;
    if (forEditor) {
        dose = text(exposure == 2 ? "23024::mGy" : "22020::R");
        time = rate == 2   ? "22004::min"
               : rate == 3 ? "23151::hr"
               : rate == 4 ? "23152::pulse"
                           : "22209::sec";
    } else {
        dose = text(exposure == 1 ? "22020::R" : "23024::mGy");
        time = rate == 1   ? "22209::sec"
               : rate == 2 ? "22004::min"
               : rate == 3 ? "23151::hr"
                           : "23152::pulse";
    }
    return dose + "/" + text(time);
}

// Adds the keys that the test can be judged by, each with its unit and the form "Y" but no value,
// for the user to fill in. Test 0 gets only the four keys at the end, the survey none. Keys and
// units should stay in step with those FillLimitView offers.
void CLimitData::CreateTestLimits(const std::shared_ptr<host::IStandard>& standard,
                                  std::int32_t testID) {
    const auto editor = xlv.lock();
    if (editor) {
        automation::skipOnError([&] { editor->AutoRefresh(false); });
    }
    if (testID == kMqsaSurvey) {
        return;
    }
    const auto add = [&](const std::string& key, const std::string& unit) {
        // Each key ends its own errors, so one that cannot be added does not keep out the ones
        // after it.
        automation::skipOnError([&] {
            // AddExpectedResult takes its strings by non-const reference, so it is given copies
            // and the caller's texts cannot change.
            std::string k = key;
            std::string u = unit;
            std::string form = "Y";
            AddExpectedResult(standard, k, u, form);
        });
    };
    if (testID != 0) {
        for (std::string_view key : DirectReadingKeys()) {
            add(std::string(key), "");
        }
    }
    const auto config = results::ownerConfig(mOwner.lock());
    switch (testID) {
        case kRadioAccuracy:
            add(kRAPercentageTimerErrorKey, "%");
            add(kRAPercentageKVpAvgErrorKey, "%");
            add(kRAAbsoluteKVpAvgErrorKey, text("22200::KV"));
            break;
        case kRadioLinearity:
            add(kAdjacentKey, "");
            add(kNonAdjacentKey, "");
            break;
        case 400:
        case 600:
            add(kCriterionMinimumHVLKey, text("22207::mm Al"));
            break;
        case kFluoroAccuracy:
            // The note belongs to the editor's window, so it is shown only when CreateDialog has
            // made one that still exists.
            if (editor) {
                automation::skipOnError([&] {
                    editor->ShowNote(true, text("23006::You have to put +5% and -5% in the limit "
                                                "settings in order to get +/- limits."));
                });
            }
            add(kFAKVpAvgKey, "%");
            break;
        case kFluoroExposureRate:
            // Just the first exposure gets a default limit. The others are added by FillLimitView,
            // which knows the number of exposures from the configuration.
            add("ER Maxi. Exposure Rate1", exposureRateUnit(false));
            break;
        case kMammoAccRepro:
            add(kPercentageErrorKey, "%");
            add(kCVKey, "");
            break;
        case 1000:
            add(kMQSAHVLKey, text("22207::mm Al"));
            add(kACRHVLKey, text("22207::mm Al"));
            break;
        case kMammoAec:
            add(kCoefficientOfVariationExposureKey, "");
            add(kCoefficientOfVariationMAsKey, "");
            add(kComputedAverageGlandularDoseKey, glandularDoseUnit(config));
            break;
        case kMammoRadiation:
            add(kExposureRateMRPerSecKey, text("23012::mR") + "/" + text("22209::sec"));
            add(kAirKermaRateMGyPerSecKey, text("23024::mGy") + "/" + text("22209::sec"));
            break;
        default:
            break;
    }
    add(kMAKey, text("22110::mA"));
    add(kMAsKey, text("22103::mAs"));
    add(kMAsPulseKey, "");
    add(kDosemAsKey, "");
}

// Adds to the editor a row for each key of the test, with its caption, unit and the forms of limit
// it may take. It also changes the standards: units of some keys are set to the ones configured
// now, and for test 700 missing limits are added. Opening the dialog can therefore alter what is
// saved later.
void CLimitData::FillLimitView(host::testguide::XLimitView& view, std::int32_t testType) {
    // These three lists name the forms offered for a row, separated by semicolons: a plain value,
    // an offset from the set value in absolute terms or percent, and a coefficient of variation or
    // plain value.
    const std::string value = "<op>Y</op>";
    const std::string offset = "<op>X+Y;X+(X*Y%)</op>";
    const std::string variation = "<op>CV;Y</op>";
    if (testType == 1300) {
        return;
    }
    const auto config = results::ownerConfig(mOwner.lock());
    const auto add = [&](const std::string& key, const std::string& captionKey,
                         const std::string& unit, const std::string& forms) {
        automation::skipOnError([&] {
            std::string caption = text(captionKey);
            std::string f = forms;
            view.AddMeasurement(key, caption, unit, f);
        });
    };
    // Sets the unit of every expected result whose key matches.
    const auto updateUnits = [&](auto matches, const std::string& unit) {
        if (!mStandards) {
            return;
        }
        for (std::int32_t s = 1; s <= mStandards->Count(); ++s) {
            automation::skipOnError([&] {
                const auto results = mStandards->Item(s)->ExpectedResults();
                for (std::int32_t e = 1; e <= results->Count(); ++e) {
                    const auto er = results->Item(e);
                    if (matches(er->Key())) {
                        er->Unit(unit);
                    }
                }
            });
        }
    };
    const auto exactly = [](const char* key) {
        return [key](const std::string& k) { return k == key; };
    };
    if (testType == 700) {
        // Done before the first row is added, and for this test alone.
        automation::skipOnError([&] { view.PrepareRows(); });
    }
    if (testType != 0) {
        add(kKVpAvgKey, "22104::kVp Avg", "", offset);
        add(kKVpMaxKey, "22145::kVp Max", "", offset);
        add(kKVPPVKey, "22146::kV PPV", "", offset);
        add(kExposureValueKey, "22147::Exposure", "", variation);
        add(kExposureRateKey, "22148::Exposure Rate", "", value);
        add(kExposureTimeKey, "22115::Exposure Time", "", value);
        add(kExposureInPulsesKey, "22149::Exposure In Pulses", "", value);
        add(kHVLKey, "22150::HVL", text("22207::mm Al"), value);
    }
    switch (testType) {
        case kRadioAccuracy:
            add(kRAPercentageTimerErrorKey, "22532::%Timer Error", "%", value);
            add(kRAPercentageKVpAvgErrorKey, "22388::%kVp Avg. Error", "%", value);
            add(kRAAbsoluteKVpAvgErrorKey, "22529::Absolute kVp Avg. Error", text("22200::KV"),
                value);
            updateUnits(exactly(kRAAbsoluteKVpAvgErrorKey), text("22200::KV"));
            break;
        case kRadioLinearity:
            add(kAdjacentKey, "22383::Adjacent Coefficient of Linearity", "", value);
            add(kNonAdjacentKey, "22541::Non Adjacent Coefficient of Linearity", "", value);
            break;
        case kFluoroAccuracy:
            automation::skipOnError([&] {
                view.ShowNote(true, text("23006::You have to put +5% and -5% in the limit "
                                         "settings in order to get +/- limits."));
            });
            add(kFAKVpAvgKey, "22388::%kVp Avg. Error", "%", value);
            break;
        case kFluoroExposureRate: {
            const std::string unit = exposureRateUnit(true);
            updateUnits(
                [](const std::string& k) {
                    // Compares the first 22 characters, the length of "ER Maxi. Exposure Rate",
                    // without regard to case. The exposure's number behind them is left out, so
                    // one call updates the keys of all exposures.
                    return automation::UCase(automation::Left(k, 22)) ==
                           automation::UCase(kMaxiExposureRateKey);
                },
                unit);
            // Without a configuration there are no exposures, so neither rows nor limits are added
            // below.
            const std::uint8_t exposures = config ? config->pNoOfExposures() : 0;
            for (std::int32_t k = 1; k <= exposures; ++k) {
                const std::string key = kMaxiExposureRateKey + std::to_string(k);
                automation::skipOnError([&] {
                    std::string caption = text("22387::Max. Exposure Rate") + " " +
                                          text("23003::Exposure #") + std::to_string(k);
                    std::string forms = value;
                    view.AddMeasurement(key, caption, unit, forms);
                });
                if (!mStandards) {
                    continue;
                }
                for (std::int32_t s = 1; s <= mStandards->Count(); ++s) {
                    automation::skipOnError([&] {
                        const auto standard = mStandards->Item(s);
                        const auto results = standard->ExpectedResults();
                        for (std::int32_t e = 1; e <= results->Count(); ++e) {
                            if (results->Item(e)->Key() == key) {
                                // The standard already has this exposure's limit, which stays as
                                // the user set it. The return leaves the step for this standard
                                // only.
                                return;
                            }
                        }
                        auto expected = std::make_shared<host::ExpectedResult>();
                        // Unlike the default limits, the ones added here carry a value, a high
                        // limit of 10. With three exposures, a standard that holds only the first
                        // key keeps it unchanged and gains the second and third with 10 each.
                        expected->Initialize(key, unit, "10", "");
                        expected->LimitType(0, "Y");
                        standard->AddExpectedResult(expected);
                    });
                }
            }
            break;
        }
        case kMammoAccRepro:
            add(kPercentageErrorKey, "22388::%kVp Avg. Error", "%", value);
            add(kCVKey, "22389::Coefficient of Variation for kVp Avg.", "", value);
            break;
        case kMammoAec: {
            const std::string unit = glandularDoseUnit(config);
            add(kCoefficientOfVariationExposureKey, "22594::Coefficient of Variation for Exposure",
                "", value);
            add(kCoefficientOfVariationMAsKey, "23130::Coefficient of Variation for mAS", "",
                value);
            add(kComputedAverageGlandularDoseKey, "22596::Computed Average Glandular Dose", unit,
                value);
            // Stored limits take over the unit of the row, so the editor does not show a row in
            // one dose unit with a limit labelled in another.
            updateUnits(exactly(kComputedAverageGlandularDoseKey), unit);
            break;
        }
        case kMammoRadiation: {
            const std::string mr = text("23012::mR") + "/" + text("22209::sec");
            const std::string mgy = text("23024::mGy") + "/" + text("22209::sec");
            add(kExposureRateMRPerSecKey, "22148::Exposure Rate", mr, value);
            add(kAirKermaRateMGyPerSecKey, "22600::Air Kerma Rate", mgy, value);
            updateUnits(exactly(kExposureRateMRPerSecKey), mr);
            updateUnits(exactly(kAirKermaRateMGyPerSecKey), mgy);
            break;
        }
        default:
            break;
    }
    // These four rows are offered for test 0 as well, the only ones it gets; test 1300 has already
    // returned above.
    add(kMAKey, "22110::mA", text("22110::mA"), value);
    add(kMAsKey, "22103::mAs", text("22103::mAs"), value);
    add(kMAsPulseKey, "25608::mAs/Pulse", "", value);
    add(kDosemAsKey, "25609::Dose/mAs", "", value);
}

}  // namespace testlib
