/*
 * Keeps standards, sets of high and low limits stored by key, and judges values by them.
 * StandardCollection::Load reads them from a data document through loadResults, which keeps what
 * does not read, or cannot judge, beside the limits that do and tells each such part through
 * LoadProblems. EvaluateBy turns a matching limit into a number for the row's set value and
 * compares, while JudgingOf walks the same results to say whether a limit was meant for the row
 * and why it could not judge. Save writes back the kept parts as they were, so that loading the
 * result finds the same problems again. StandardLookup indexes the standards of a collection by ID
 * and Name.
 */
#include "host/Standards.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include <automation/error.h>
#include <automation/strings.h>

#include "host/DataDocument.h"
#include "host/ErrorReporter.h"
#include "host/FormatService.h"
#include "host/HostErrors.h"
#include "host/IDataDocument.h"
#include "host/IDataElement.h"
#include "host/IDataNodeList.h"
#include "host/ILoadLog.h"
#include "host/LoadLog.h"

namespace host {

namespace {

constexpr const char* kStandardsSource = "Standards";
// The position is the limit index used throughout: 0 is the high limit, 1 the low. Load turns a
// found name into its index by this order and Save turns the index back into the name, so the
// order must agree with the comparisons in EvaluateBy.
constexpr std::array<const char*, 2> kLimitElements = {"High", "Low"};

// Guards the two-element limit array: entry() calls it before it casts the index to an unsigned
// size, where -1 would become a huge subscript.
void checkIndex(std::int32_t index) {
    if (index != 0 && index != 1) {
        automation::raise(automation::err::kSubscriptOutOfRange, kStandardsSource);
    }
}

std::string numberText(double value) {
    return formatService().NumberToText(value);
}

// The set value X of a row as a number, or none when the variant is neither a number nor a string
// that reads as one. None is not 0: limitOfForm gives no limit for a form that needs X, where 0
// would give a wrong one.
std::optional<double> presetNumber(const automation::Variant& preset) {
    if (preset.isNumber()) {
        return preset.toDouble();
    }
    if (preset.isString()) {
        // A set value read back from a results file: written with the decimal separator of the
        // locale it was saved in ("80.5" or "80,5"), read alike in every locale.
        return FormatService::TextToNumber(automation::Replace(preset.toString(), ",", "."));
    }
    return std::nullopt;
}

// Reports a part of stored standards that is passed over (left out, or of no known name): the
// first few, then how many more.
class LoadProblems {
  public:
    // Lives as long as one load. The destructor tells the remainder, so the object must go out of
    // scope after the last part is reported and before the log is looked at.
    explicit LoadProblems(std::shared_ptr<ILoadLog> log) : log_(std::move(log)) {}
    ~LoadProblems() {
        // The total is known only at the end. With a most of N and N + 4 parts reported, the first
        // N are told in full and this line tells of 4 more.
        if (count_ > automation::kMostNotesOfAKind) {
            tell("and " + automation::countText(count_ - automation::kMostNotesOfAKind) +
                 " more parts of the standards are passed over");
        }
    }
    // A copy would carry the count along and tell the remainder a second time when it is
    // destroyed.
    LoadProblems(const LoadProblems&) = delete;
    LoadProblems& operator=(const LoadProblems&) = delete;

    void operator()(const std::string& text) {
        // Counts before it compares, so parts beyond the most are still counted for the closing
        // line though their text is dropped.
        if (++count_ <= automation::kMostNotesOfAKind) {
            tell(text);
        }
    }

  private:
    void tell(const std::string& text) const {
        notePassedOver(log_, errors::kInvalidElementContent, kStandardsSource, text);
    }

    std::shared_ptr<ILoadLog> log_;
    std::size_t count_ = 0;
};

}  // namespace

namespace {
// One flag for each thread: a template read on one thread does not change how loadResults treats
// results on another.
thread_local bool readingTemplate = false;
}  // namespace

// Marks the current thread as reading a template while the object lives, and remembers the flag it
// found so that scopes can nest.
ReadingTemplate::ReadingTemplate() : outer_(readingTemplate) {
    readingTemplate = true;
}

ReadingTemplate::~ReadingTemplate() {
    // Puts back the earlier state instead of clearing it. When an inner scope ends inside an outer
    // one, the flag stays true, and only the end of the outer one makes it false again. This
    // relies on scopes ending in the reverse order of their start, on the thread that began them.
    readingTemplate = outer_;
}

bool ReadingTemplate::active() {
    return readingTemplate;
}

// Reads the number Y of a limit. Trailing spaces go first, so that a percent sign before them is
// found: "5% " becomes "5%", then "5". One sign at most is taken off, and the sign itself has no
// effect on the number: whether Y counts as a percentage is decided by the form alone.
std::optional<double> readLimitValue(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '%') {
        text.pop_back();
    }
    return FormatService::TextToNumber(text);
}

// The forms limitOfForm can compute, compared exactly, so "x+y" or "X + Y" is not one. The empty
// form is accepted and computed as "Y". A form added here needs a branch in limitOfForm as well,
// or its limits would give no value and judge nothing.
bool isLimitForm(const std::string& form) {
    return form.empty() || form == "Y" || form == "CV" || form == "X+Y" || form == "X+(X*Y%)";
}

namespace {

// What a limit that does not read should be, named by what went wrong: a number written with a
// decimal comma is a number, but limits are read with a point in every locale.
std::string limitExpected(const std::string& form, const std::string& text) {
    // The form is looked at first: with an unknown form the number could not be used even if it
    // read.
    if (!isLimitForm(form)) {
        return "a form Y, X+Y, X+(X*Y%) or CV expected";
    }
    std::string pointed = text;
    std::replace(pointed.begin(), pointed.end(), ',', '.');
    // The comma is named as the cause only when changing it makes the text read: "5,5" becomes
    // "5.5" and is told so, while "abc" holds no comma and falls through to the general answer.
    if (pointed != text && readLimitValue(pointed)) {
        return "it is written with a comma where a point is read: " + automation::quoted(pointed);
    }
    return "a number expected";
}

}  // namespace

// Computes the limit from its number y and the set value X. With X = 80, "X+Y" and y = -5 give 75,
// and "X+(X*Y%)" and y = 10 give 80 + 80 * 10 / 100 = 88. The forms "Y", "CV" and the empty one
// need no X. None comes back for an unknown form, and for a form that needs X when there is no set
// value.
std::optional<double> limitOfForm(const std::string& form, double y, std::optional<double> preset) {
    if (form.empty() || form == "Y" || form == "CV") {
        return y;
    }
    if (form == "X+Y" && preset) {
        return *preset + y;
    }
    if (form == "X+(X*Y%)" && preset) {
        return *preset + *preset * y / 100.0;
    }
    return std::nullopt;
}

// --- ExpectedResult -----------------------------------------------------------------------

const ExpectedResult::LimitEntry& ExpectedResult::entry(std::int32_t index) const {
    checkIndex(index);
    return limits_[static_cast<std::size_t>(index)];
}

ExpectedResult::LimitEntry& ExpectedResult::entry(std::int32_t index) {
    checkIndex(index);
    return limits_[static_cast<std::size_t>(index)];
}

std::string ExpectedResult::LimitType(std::int32_t index) const {
    return entry(index).form;
}

// Checks the form before it is stored, so a refused form leaves the earlier one in place, and a
// form set here is one that limitOfForm knows.
void ExpectedResult::LimitType(std::int32_t index, const std::string& form) {
    if (!isLimitForm(form)) {
        automation::raise(automation::err::kInvalidPropertyValue, kStandardsSource,
                          automation::quoted(form) + " is not a limit form");
    }
    entry(index).form = form;
}

float ExpectedResult::Limit(std::int32_t index) const {
    // A limit that is not set reads as 0, the same as a limit of 0. HasLimit tells the two apart
    // and has to be asked first.
    return static_cast<float>(entry(index).y.value_or(0.0));
}

bool ExpectedResult::HasLimit(std::int32_t index) const {
    return entry(index).y.has_value();
}

// Shows the limit as a formula. The sign is taken from y and the number from its magnitude, so
// that y = -5 of the form "X+Y" reads "X-5" and not "X+-5". The forms "Y" and "CV" have no
// operator before the number and show y with its own sign. A limit that is not set gives an empty
// text.
std::string ExpectedResult::LimitText(std::int32_t index) const {
    const LimitEntry& limit = entry(index);
    if (!limit.y) {
        return {};
    }
    const double y = *limit.y;
    const std::string magnitude = numberText(std::fabs(y));
    const char* sign = y < 0 ? "-" : "+";
    if (limit.form == "X+Y") {
        return "X" + std::string(sign) + magnitude;
    }
    if (limit.form == "X+(X*Y%)") {
        return "X" + std::string(sign) + "(X*" + magnitude + "%)";
    }
    if (limit.form == "CV") {
        return "CV " + numberText(y);
    }
    return numberText(y);
}

void ExpectedResult::Initialize(const std::string& key, const std::string& unit,
                                const std::string& highLimit, const std::string& lowLimit) {
    key_ = key;
    unit_ = unit;
    // Goes through the checking setter: an empty text clears the limit and a text that is no
    // number raises. The forms are not touched here and are set apart through LimitType.
    LimitValue(0, highLimit);
    LimitValue(1, lowLimit);
}

// Gives 0 where LimitFor gives none. EvaluateBy and JudgingOf call LimitFor directly for an
// ExpectedResult, so that they can tell a missing limit from one of 0.
float ExpectedResult::CalculateLimit(float preset, std::int32_t index) {
    return static_cast<float>(LimitFor(index, preset).value_or(0.0));
}

std::string ExpectedResult::LimitValue(std::int32_t index) const {
    return entry(index).text;
}

// Keeps the text and its number in step: they are set together or cleared together. Either way the
// note of an unread limit is dropped, as the new text takes its place. The form stays as it is.
void ExpectedResult::LimitValue(std::int32_t index, const std::string& text) {
    LimitEntry& limit = entry(index);
    if (text.empty()) {
        limit.text.clear();
        limit.y.reset();
        limit.unread.reset();
        return;
    }
    // Read before anything is stored: when the text is no number, the raise leaves the earlier
    // limit whole.
    const std::optional<double> y = readLimitValue(text);
    if (!y) {
        automation::raise(automation::err::kTypeMismatch, kStandardsSource,
                          "The limit " + automation::quoted(text) + " is not a number");
    }
    limit.text = text;
    limit.y = y;
    limit.unread.reset();
}

// None has two causes here: the limit has no number, or its form needs a set value and there is
// none. JudgingOf asks HasLimit first and so can name the second as the reason.
std::optional<double> ExpectedResult::LimitFor(std::int32_t index,
                                               std::optional<double> preset) const {
    const LimitEntry& limit = entry(index);
    if (!limit.y) {
        return std::nullopt;
    }
    return limitOfForm(limit.form, *limit.y, preset);
}

const std::optional<ExpectedResult::UnreadLimit>& ExpectedResult::Unread(std::int32_t index) const {
    return entry(index).unread;
}

// Keeps a limit that did not read beside the empty place of its index. It sets no number, so
// HasLimit stays false and nothing is judged by it; JudgingOf tells of it and Save writes it back.
void ExpectedResult::Unread(std::int32_t index, UnreadLimit limit) {
    entry(index).unread = std::move(limit);
}

// --- Standard -----------------------------------------------------------------------------

class Standard::Results : public IExpectedResultCollection {
  public:
    // Counts from 1 to callers, as the automation collections do, while the vector counts from 0:
    // Item(1) is items[0], and Item(0) raises.
    std::int32_t Count() const override { return static_cast<std::int32_t>(items.size()); }
    std::shared_ptr<IExpectedResult> Item(std::int32_t index) const override {
        if (index < 1 || index > Count()) {
            automation::raise(automation::err::kSubscriptOutOfRange, kStandardsSource);
        }
        return items[static_cast<std::size_t>(index - 1)];
    }
    std::vector<std::shared_ptr<IExpectedResult>> items;
};

Standard::Standard() : results_(std::make_shared<Results>()) {}

// Hands out the live collection, not a copy: results added to the standard later show in it.
std::shared_ptr<IExpectedResultCollection> Standard::ExpectedResults() const {
    return results_;
}

void Standard::Initialize(const std::string& id, const std::string& name, std::int32_t flags) {
    id_ = id;
    name_ = name;
    flags_ = flags;
}

void Standard::AddExpectedResult(const std::shared_ptr<IExpectedResult>& expectedResult) {
    // Refused here because the loops over the results use each item without a check for null.
    if (!expectedResult) {
        automation::raise(automation::err::kObjectNotSet, kStandardsSource);
    }
    results_->items.push_back(expectedResult);
}

// Copies the standard so that a change to a result of the copy does not reach this one.
std::shared_ptr<IStandard> Standard::Clone() const {
    auto copy = std::make_shared<Standard>();
    copy->Initialize(id_, name_, flags_);
    // Initialize sets only ID, Name and flags. What the load noted has to be carried over by
    // itself, or the copy would forget the results without a key and would no longer be kept out
    // of Save.
    copy->unkeyed_ = unkeyed_;
    copy->unkeyedWritten_ = unkeyedWritten_;
    copy->savedApart_ = savedApart_;
    for (const auto& item : results_->items) {
        const auto* own = dynamic_cast<const ExpectedResult*>(item.get());
        // Only an ExpectedResult is known to have Copy. A result of another class is shared by
        // both standards.
        copy->results_->items.push_back(own != nullptr ? own->Copy() : item);
    }
    return copy;
}

std::int32_t Standard::Evaluate(const std::string& key, float value,
                                const automation::Variant& preset) {
    // The empty function stands for no choice of forms: a limit of whatever form judges.
    return EvaluateBy(key, value, preset, {});
}

// Passes unless a limit fails the value, so a key without a result, or with limits that cannot be
// computed, passes as well. A caller that must tell "within its limits" from "not judged" asks
// JudgingOf with the same key, set value and judges. Results of the same key are judged one after
// another, and the first limit broken decides.
std::int32_t Standard::EvaluateBy(
    const std::string& key, float value, const automation::Variant& preset,
    const std::function<bool(const std::string& form)>& judges) const {
    const std::optional<double> x = presetNumber(preset);
    for (const auto& item : results_->items) {
        if (item->Key() != key) {
            continue;
        }
        if (const auto* own = dynamic_cast<const ExpectedResult*>(item.get());
            own != nullptr && !own->PassedOver().empty()) {
            continue;  // limits that cannot judge as written judge nothing
        }
        // A value that is no number cannot be shown to lie within its limits.
        if (std::isnan(value)) {
            // Comparisons with NaN are false, so further down it would break no limit and pass. It
            // fails here before the limits are looked at, even when judges would have left them
            // out.
            return kStatusFail;
        }
        for (std::int32_t index = 0; index < 2; ++index) {
            // The form is only asked for when there is a limit. A judges function lets a caller
            // apply, say, the "CV" limits to one value and the others to another.
            if (!item->HasLimit(index) || (judges && !judges(item->LimitType(index)))) {
                continue;
            }
            std::optional<double> limit;
            // Three ways to a limit, the most exact first. An ExpectedResult can say that no limit
            // can be computed. Another class with ILimitCalculator takes a plain float, so a
            // missing set value goes in as 0. One with neither gives its fixed limit.
            if (const auto* own = dynamic_cast<const ExpectedResult*>(item.get())) {
                limit = own->LimitFor(index, x);
            } else if (auto calculator = std::dynamic_pointer_cast<ILimitCalculator>(item)) {
                limit = calculator->CalculateLimit(static_cast<float>(x.value_or(0.0)), index);
            } else {
                limit = item->Limit(index);
            }
            if (!limit) {
                continue;
            }
            // The value comes in single precision: the limit is compared in the same.
            const float edge = static_cast<float>(*limit);
            // A value equal to the limit passes. Single precision matters for that: 80.1 as a
            // float is about 80.099998, which would lie below a low limit of 80.1 held in double
            // precision and fail.
            if ((index == 0 && value > edge) || (index == 1 && value < edge)) {
                return kStatusFail;
            }
        }
    }
    return kStatusPass;
}

// Tells what EvaluateBy does not: whether a limit was meant for this row at all, and the first
// reason why one could not judge. It has to skip and choose limits by the same rules as
// EvaluateBy, so a change to one belongs in the other too.
Standard::Judging Standard::JudgingOf(
    const std::string& key, const automation::Variant& preset,
    const std::function<bool(const std::string& form)>& judges) const {
    Judging judging;
    const std::optional<double> x = presetNumber(preset);
    const auto accepts = [&](const std::string& form) { return !judges || judges(form); };
    for (const auto& item : results_->items) {
        if (item->Key() != key) {
            continue;
        }
        const auto* own = dynamic_cast<const ExpectedResult*>(item.get());
        if (own != nullptr && !own->PassedOver().empty()) {
            // Meant for the row when a form of it would judge the row, or it has none.
            bool meant = own->MeantForEveryRow() || (!item->HasLimit(0) && !item->HasLimit(1));
            // The loop adds to the two cases above: a passed over result whose limits have only
            // forms that judges refuses is no concern of this row.
            for (std::int32_t index = 0; index < 2; ++index) {
                meant = meant || (item->HasLimit(index) && accepts(item->LimitType(index)));
            }
            if (meant) {
                judging.meant = true;
                // The first reason is kept, so the text names the trouble that comes first in the
                // order of the standard.
                if (judging.unjudged.empty()) {
                    // Named where they stand, as the load named them.
                    const std::string& place = own->Place();
                    // The place is added in brackets only when it is known and the reason does not
                    // give it already, so it is not told twice.
                    const bool placed = place.empty() || own->PassedOverNamesPlace();
                    judging.unjudged = "the limits of " + automation::quoted(key) +
                                       " in the standard " + automation::quoted(id_) +
                                       " judge nothing: " + own->PassedOver() +
                                       (placed ? std::string() : " (" + place + ")");
                }
            }
            continue;
        }
        for (std::int32_t index = 0; index < 2; ++index) {
            const char* which = index == 0 ? "high" : "low";
            const std::string of =
                " of " + automation::quoted(key) + " in the standard " + automation::quoted(id_);
            // An unknown form cannot be put to judges, since it is not known what it was to judge.
            // Such a limit counts as meant for the row whatever judges would say; one with a known
            // form counts only when that form is accepted.
            if (own != nullptr && own->Unread(index) &&
                (!isLimitForm(own->Unread(index)->form) || accepts(own->Unread(index)->form))) {
                judging.meant = true;
                if (judging.unjudged.empty()) {
                    // A form that does not read is named as the form, not as its number.
                    const std::string& form = own->Unread(index)->form;
                    judging.unjudged =
                        (isLimitForm(form) ? std::string()
                                           : "the form " + automation::quoted(form) + " of ") +
                        "the " + which + " limit " + automation::quoted(own->Unread(index)->text) +
                        of + " does not read" +
                        (isLimitForm(form) ? "" : " (Y, X+Y, X+(X*Y%) or CV expected)");
                }
                continue;
            }
            if (!item->HasLimit(index) || !accepts(item->LimitType(index))) {
                continue;
            }
            judging.meant = true;
            // The limit has a number, so none from LimitFor means its form needs a set value that
            // the row lacks, as with "X+Y" and an empty preset.
            if (own != nullptr && !own->LimitFor(index, x) && judging.unjudged.empty()) {
                judging.unjudged = "the " + std::string(which) + " limit " +
                                   automation::quoted(item->LimitText(index)) + of +
                                   " has no set value to be computed from";
            }
        }
    }
    return judging;
}

// True for limits that cannot judge as well as for those that do: results without a key, limits
// that did not read and results passed over all count. What matters is that somebody wrote limits
// in this standard, not that they work.
bool holdsLimits(const IStandard& standard) {
    if (const auto* own = dynamic_cast<const Standard*>(&standard);
        own != nullptr && !own->Unkeyed().empty()) {
        return true;
    }
    const auto results = standard.ExpectedResults();
    // Counts from 1, as Item does. A missing collection ends the loop at once and counts as no
    // limits.
    for (std::int32_t i = 1; results && i <= results->Count(); ++i) {
        const auto item = results->Item(i);
        const auto* own = dynamic_cast<const ExpectedResult*>(item.get());
        for (std::int32_t index = 0; index < 2; ++index) {
            if (item->HasLimit(index) || (own != nullptr && own->Unread(index))) {
                return true;
            }
        }
        if (own != nullptr && !own->PassedOver().empty()) {
            return true;
        }
    }
    return false;
}

// Finds the standard a selection probably meant when ID and Name do not both match: the first one
// with limits that shares exactly one of them. For a selected "A1" / "Acid", a stored "A1" /
// "acid" is returned. Null means that a full match holds limits, or that nothing is alike.
std::shared_ptr<IStandard> misspelledStandard(const std::shared_ptr<IStandardCollection>& own,
                                              const IStandard& selected) {
    const std::int32_t count = own ? own->Count() : 0;
    const std::string id = selected.ID();
    const std::string name = selected.Name();
    std::shared_ptr<IStandard> alike;
    for (std::int32_t i = 1; i <= count; ++i) {
        const auto standard = own->Item(i);
        if (!standard || !holdsLimits(*standard)) {
            // A standard without limits is no candidate, and it does not count as the full match
            // either: the search goes on to one that holds limits.
            continue;
        }
        const bool sameID = standard->ID() == id;
        const bool sameName = standard->Name() == name;
        if (sameID && sameName) {
            return nullptr;  // its limits are there
        }
        // Only the first one alike is kept, and the loop runs on, because a full match further
        // down still makes the answer null.
        if ((sameID || sameName) && !alike) {
            alike = standard;
        }
    }
    return alike;
}

// --- StandardCollection -------------------------------------------------------------------

std::shared_ptr<IStandard> StandardCollection::Item(std::int32_t index, std::string& id,
                                                    std::string& name) const {
    std::shared_ptr<IStandard> found;
    // Index 0 asks for a search by ID and Name, in which an empty text matches any, so two empty
    // texts find the first standard. Other indexes count from 1 and ignore the texts given.
    if (index == 0) {
        for (const auto& standard : standards_) {
            if ((id.empty() || standard->ID() == id) &&
                (name.empty() || standard->Name() == name)) {
                found = standard;
                break;
            }
        }
    } else if (index >= 1 && index <= Count()) {
        found = standards_[static_cast<std::size_t>(index - 1)];
    } else {
        automation::raise(automation::err::kSubscriptOutOfRange, kStandardsSource);
    }
    // The texts are in and out: a caller that gave only one of them, or only an index, gets both
    // back. When the search finds nothing they stay as given and the result is null; only an index
    // out of range raises.
    if (found) {
        id = found->ID();
        name = found->Name();
    }
    return found;
}

void StandardCollection::Add(const std::shared_ptr<IStandard>& standard) {
    if (!standard) {
        automation::raise(automation::err::kObjectNotSet, kStandardsSource);
    }
    standards_.push_back(standard);
}

std::shared_ptr<IStandardCollection> StandardCollection::Clone() const {
    auto copy = std::make_shared<StandardCollection>();
    // Each standard is cloned too, so that the copied collection does not share its standards with
    // this one.
    for (const auto& standard : standards_) {
        copy->standards_.push_back(standard->Clone());
    }
    return copy;
}

namespace {

// A stored limit as written, to be saved again as it was: its form, its text (what it holds,
// markup and all, when it holds an element) and its element's name.
ExpectedResult::UnreadLimit keptAsWritten(const IDataElement& limit) {
    // When the limit holds elements, its plain text would lose them, so the content is taken with
    // its markup. The last field remembers which of the two it is, for addAsWritten to write it
    // back the same way.
    const IDataElement::ValueText value = limit.AsValue();
    return {limit.GetAttribute("Type"),
            value.holdsElements ? writtenContent(limit) : std::string(value.text), limit.Name(),
            value.holdsElements};
}

// The results of a stored standard. A limit that does not read is left out and kept in mind
// (Unread); limits that cannot judge as written (a bound written twice, none, the low above the
// high, a key twice, a name in the wrong case) are kept but judge nothing (PassedOver); one
// whose key cannot be known makes the standard judge nothing it was meant to (Unkeyed). Each
// is told with its place.
void loadResults(const IDataElement& element, Standard& standard, LoadProblems& problem) {
    const std::string inStandard = "the standard " + automation::quoted(standard.ID());
    // Keeps the result together with its place in the document, since both are needed after the
    // loop, once it is known how often each key occurs.
    struct Keyed {
        std::shared_ptr<ExpectedResult> result;
        std::string place;
    };
    // In the order first written, so that a key written twice is told in the standard's order;
    // found by the index, as a standard may hold tens of thousands of results.
    std::vector<std::pair<std::string, std::vector<Keyed>>> byKey;
    // Maps a key to its position in byKey. A position stays right when the vector grows, where a
    // pointer to an entry would not.
    std::unordered_map<std::string, std::size_t> keyIndex;
    // Results with neither bound: the keys of a standard made from a test's defaults, which
    // holds no limit, or, written by hand beside limits, a limit left without its bounds.
    std::vector<Keyed> boundless;
    // Set by a result that has a bound or something gone wrong in it. Whether a result without
    // bounds is a problem depends on this, so that is decided after the loop.
    bool bounded = false;
    const auto results = element.ChildNodes();
    for (std::int32_t j = 0; j < results->Count(); ++j) {
        const auto result = std::dynamic_pointer_cast<IDataElement>(results->Item(j));
        if (!result) {
            continue;
        }
        // Why these limits judge nothing; empty while they judge.
        std::string why;
        bool whyNamesPlace = false;
        if (result->Name() != "Result") {
            // Misspelled, or in the wrong case: whatever limits it holds judge nothing.
            problem(
                unreadElementText(*result, " in " + inStandard, {"Result"}, "it holds \"Result\""));
            // The result is still read to its end: its key and limits are needed to tell which
            // rows go unjudged and to save it again. Only the reason keeps it from judging.
            why = "they stand in an element " + automation::quoted(result->Name()) +
                  ", not \"Result\"";
        }
        std::string key = result->GetAttribute("Key");
        std::string keyName = "Key";
        // Looks for a key under a name that differs from "Key" in case, such as "key". The exact
        // name wins, then the first such attribute that is not empty. The reason is set only when
        // there is none yet, so a wrong element name stays the one told.
        for (const std::string& name : attributeNames(*result)) {
            if (key.empty() && !nameInOtherCase(name, {"Key"}).empty()) {
                key = result->GetAttribute(name);
                keyName = name;
                if (why.empty()) {
                    why = "their key is written " + automation::quoted(name) + ", not \"Key\"";
                }
            }
        }
        const std::string ofKey =
            (key.empty() ? std::string("a result without a key") : automation::quoted(key)) +
            " in " + inStandard;
        for (const auto& text :
             unreadAttributeTexts(*result, "the result " + ofKey, {"Key", "Unit"})) {
            problem(text);
        }
        if (key.empty()) {
            const std::string unkeyed = "a result of " + inStandard + placeNote(*result) +
                                        " has no key: its limits judge nothing";
            // An element of another name has been reported above already. In both cases the
            // standard remembers the loss and the element as written, so that holdsLimits sees it
            // and Save writes it back.
            if (result->Name() == "Result") {
                problem("A result of " + inStandard + " has no key and is left out" +
                        placeNote(*result));
            }
            standard.AddUnkeyed(unkeyed);
            standard.KeepUnkeyed(writtenElement(*result));
            continue;
        }
        auto expected = std::make_shared<ExpectedResult>();
        // The limits start out empty and are filled below one by one, because Initialize would
        // raise on a text that is no number and end the whole load.
        expected->Initialize(key, result->GetAttribute("Unit"), "", "");
        expected->Place(placeOf(*result));
        // Save uses these two names, so an element or attribute misspelled in the document is
        // written back misspelled.
        expected->WrittenAs(result->Name(), keyName);
        if (const std::string stray = strayText(*result); !stray.empty()) {
            problem("The text " + automation::quoted(stray) + " in the result " + ofKey +
                    " is not read: a result holds \"High\" and \"Low\"" + placeNote(*result));
        }
        // The first element seen for each bound, kept whether or not it reads. A second "High" is
        // therefore a repeat even when the first held no number.
        std::array<std::shared_ptr<IDataElement>, 2> read;
        bool misspelled = false;
        const auto limits = result->ChildNodes();
        for (std::int32_t l = 0; l < limits->Count(); ++l) {
            const auto limit = std::dynamic_pointer_cast<IDataElement>(limits->Item(l));
            if (!limit) {
                continue;
            }
            const auto at = std::find(kLimitElements.begin(), kLimitElements.end(), limit->Name());
            if (at == kLimitElements.end()) {
                problem(unreadElementText(*limit, " in the result " + ofKey, {"High", "Low"},
                                          "it holds \"High\" and \"Low\""));
                // Only marked here. Which bound the element stands for is settled after the loop,
                // when it is known which of the two were written properly.
                misspelled = true;
                continue;
            }
            const auto index = static_cast<std::int32_t>(at - kLimitElements.begin());
            const char* which = index == 0 ? "high" : "low";
            if (read[static_cast<std::size_t>(index)]) {
                const auto& first = *read[static_cast<std::size_t>(index)];
                // A result holds one high and one low limit whatever their forms: a bound on a
                // coefficient of variation and one on the readings of its key share them.
                const bool coefficientAndReadings =
                    (first.GetAttribute("Type") == "CV") != (limit->GetAttribute("Type") == "CV");
                const std::string twice =
                    "the " + std::string(which) + " limit is written twice" + placeNote(*limit) +
                    ", first" + placeNote(first) +
                    (coefficientAndReadings
                         ? ": a result holds one high and one low limit, whatever their forms, so "
                           "a \"CV\" " +
                               std::string(which) + " limit on the coefficient and a " + which +
                               " limit on the readings of one key cannot both be written"
                         : std::string());
                problem("The limits of " + ofKey + " judge nothing: " + twice);
                if (why.empty()) {
                    why = twice;
                    whyNamesPlace = !placeOf(*limit).empty();
                }
                // The later limit does not replace the first; it is kept only to be written again.
                // The first keeps its number, but the reason above makes the whole result judge
                // nothing.
                expected->WrittenAgain(keptAsWritten(*limit));
                continue;
            }
            read[static_cast<std::size_t>(index)] = limit;
            for (const auto& text : unreadAttributeTexts(
                     *limit, "the " + std::string(which) + " limit of " + ofKey, {"Type"})) {
                problem(text);
            }
            const std::string form = limit->GetAttribute("Type");
            const std::optional<std::string> text =
                readValue(*limit,
                          "The " + std::string(which) + " limit of the form " +
                              automation::quoted(form) + " of " + ofKey,
                          "it is left out and judges nothing",
                          [&](const std::string& words) { problem(words); });
            // A limit is taken only when its text, form and number all read. The problem is told
            // here only if there is a text, since readValue was given its own way to report.
            if (!text || !isLimitForm(form) || !readLimitValue(*text)) {
                if (text) {
                    problem("The " + std::string(which) + " limit " + automation::quoted(*text) +
                            " of the form " + automation::quoted(form) + " of " + ofKey +
                            " does not read (" + limitExpected(form, *text) +
                            "): it is left out and judges nothing" + placeNote(*limit));
                }
                // Kept as written: saved, it tells the same again.
                expected->Unread(index, keptAsWritten(*limit));
                continue;
            }
            // Both setters raise on bad input. The check above lets through only a known form and
            // a text that reads, so they do not stop the load here.
            expected->LimitType(index, form);
            expected->LimitValue(index, *text);
        }
        // A misspelled limit ("Hihg") stands for one the result lacks: a limit that did not
        // read, so what it was meant to judge is not taken for judged.
        if (misspelled) {
            // Gives each misspelled limit the first bound that was neither written nor taken yet.
            // With "High" present, "Lwo" becomes the unread limit of index 1; with "Hihg" and
            // "Lwo" alone they take 0 and 1 in turn. When both bounds are taken, it is told above
            // but not kept.
            for (std::int32_t l = 0; l < limits->Count(); ++l) {
                const auto limit = std::dynamic_pointer_cast<IDataElement>(limits->Item(l));
                if (!limit || std::find(kLimitElements.begin(), kLimitElements.end(),
                                        limit->Name()) != kLimitElements.end()) {
                    continue;
                }
                for (std::int32_t index = 0; index < 2; ++index) {
                    if (!read[static_cast<std::size_t>(index)] && !expected->Unread(index)) {
                        expected->Unread(index, keptAsWritten(*limit));
                        break;
                    }
                }
            }
        }
        // A result counts as without bounds only when nothing else is wrong with it. One with an
        // unread or misspelled limit was clearly written to hold limits and so sets bounded.
        if (why.empty() && !read[0] && !read[1] && !misspelled) {
            boundless.push_back({expected, placeNote(*result)});
        } else {
            bounded = true;
        }
        // A limit without a form is of the form "Y", in this check too.
        const auto meant = [](const std::string& form) { return form.empty() ? "Y" : form; };
        // Bounds are compared only when their forms agree, since the order of "X+Y" and "Y"
        // depends on the set value. Two "X+Y" limits with high 5 and low 10 leave no value that
        // passes, whatever X is. Equal bounds are allowed and admit just that value.
        if (why.empty() && expected->HasLimit(0) && expected->HasLimit(1) &&
            meant(expected->LimitType(0)) == meant(expected->LimitType(1)) &&
            expected->Limit(1) > expected->Limit(0)) {
            why = "its low limit " + automation::quoted(expected->LimitValue(1)) +
                  " lies above its high limit " + automation::quoted(expected->LimitValue(0)) +
                  placeNote(*result);
            whyNamesPlace = !placeOf(*result).empty();
            problem("The limits of " + ofKey + " judge nothing: " + why);
        }
        if (!why.empty()) {
            expected->PassedOver(why, whyNamesPlace);
        }
        // The size is taken before the new entry is added, so it is the position that entry will
        // get. A key seen before yields its old position, and the result joins the others there.
        const auto [at, added] = keyIndex.try_emplace(key, byKey.size());
        if (added) {
            byKey.push_back({key, {}});
        }
        byKey[at->second].second.push_back({expected, placeOf(*result)});
        // Added even when it judges nothing: Save must write it back, and JudgingOf must find it
        // to give the reason.
        standard.AddExpectedResult(expected);
    }
    // Results without bounds are a fault only beside results with some, and only while a template
    // is read. A standard holding nothing but keys loads without a word.
    if (bounded && ReadingTemplate::active()) {
        for (const auto& entry : boundless) {
            const std::string why = "it has neither a high nor a low limit";
            problem("The result " + automation::quoted(entry.result->Key()) + " in " + inStandard +
                    " judges nothing: " + why + entry.place);
            if (entry.result->PassedOver().empty()) {
                entry.result->PassedOver(why);
            }
        }
    }
    // One key twice: which limits the person meant cannot be known, so neither judges.
    for (const auto& [key, entries] : byKey) {
        if (entries.size() < 2) {
            continue;
        }
        std::string places;
        bool placed = false;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            // One known place is enough to say that the reason names places, which keeps JudgingOf
            // from adding another.
            placed = placed || !entries[e].place.empty();
            // Joins the places into a phrase: two become "a and b", three "a, b and c", and an
            // unknown one shows as "?".
            places += (e == 0                    ? ""
                       : e + 1 == entries.size() ? " and "
                                                 : ", ") +
                      (entries[e].place.empty() ? std::string("?") : entries[e].place);
        }
        const std::string twice = "the key is written " + std::to_string(entries.size()) +
                                  " times in " + inStandard + " (" + places + ")";
        problem("The limits of " + automation::quoted(key) + " in " + inStandard +
                " judge nothing: " + twice);
        // Done for each result of the key, also one that has a reason of its own from above, so
        // that none of them is left judging.
        for (const auto& entry : entries) {
            entry.result->PassedOver(twice, placed);
        }
    }
}

}  // namespace

// Replaces the standards of the collection by those in the node; it does not add to them. Trouble
// inside a standard is reported and read past, so one bad limit does not cost the others.
void StandardCollection::Load(const std::shared_ptr<IDataElement>& node,
                              const std::shared_ptr<ILoadLog>& log) {
    if (!node) {
        automation::raise(automation::err::kObjectNotSet, kStandardsSource);
    }
    // One counter for the whole node: the most notes told applies to all its standards together,
    // and the closing count comes when this function returns.
    LoadProblems problem(log);
    // A selection names its standards by ID and Name: limits written in it are in the wrong
    // place.
    const bool selection = node->Name() == "SelectedStandards";
    for (const auto& text : unreadAttributeTexts(*node, automation::quoted(node->Name()), {})) {
        problem(text);
    }
    std::vector<std::shared_ptr<IStandard>> loaded;
    const auto standards = node->ChildNodes();
    for (std::int32_t i = 0; i < standards->Count(); ++i) {
        const auto element = std::dynamic_pointer_cast<IDataElement>(standards->Item(i));
        if (!element) {
            continue;
        }
        if (element->Name() != "Standard") {
            problem(unreadElementText(*element, " in " + automation::quoted(node->Name()),
                                      {"Standard"}, "it holds \"Standard\""));
            continue;
        }
        auto standard = std::make_shared<Standard>();
        const std::string flags = element->GetAttribute("Flags");
        const std::optional<std::int32_t> flagValue = FormatService::TextToWholeNumber(flags);
        // Only flags that are written but do not read are told; a standard without the attribute
        // takes 0 silently.
        if (!flags.empty() && !flagValue) {
            problem("The standard " + automation::quoted(element->GetAttribute("Name")) +
                    " has the flags " + automation::quoted(flags) +
                    ", which are not a whole number; 0 is taken");
        }
        standard->Initialize(element->GetAttribute("ID"), element->GetAttribute("Name"),
                             flagValue.value_or(0));
        const std::string inStandard = "the standard " + automation::quoted(standard->ID());
        for (const auto& text :
             unreadAttributeTexts(*element, inStandard, {"ID", "Name", "Flags"})) {
            problem(text);
        }
        // Elements inside a selected standard are reported and not loaded, so a selected standard
        // carries only its ID, Name and flags.
        if (selection) {
            const auto held = element->ChildNodes();
            for (std::int32_t j = 0; j < held->Count(); ++j) {
                if (const auto child = std::dynamic_pointer_cast<IDataElement>(held->Item(j))) {
                    problem(unreadElementText(
                        *child, " in the selected standard " + automation::quoted(standard->ID()),
                        {},
                        "a selected standard holds nothing: it is named by "
                        "ID and Name alone"));
                }
            }
            loaded.push_back(standard);
            continue;
        }
        loadResults(*element, *standard, problem);
        loaded.push_back(standard);
    }
    // Swapped in at the end: if something raises during the reading, the collection still holds
    // its earlier standards.
    standards_ = std::move(loaded);
}

namespace {

// Writes back what keptAsWritten took from the document, under its own element name, so "Hihg" is
// saved as "Hihg". The form is written only when there is one; an absent "Type" is read as the
// empty form anyway.
void addAsWritten(IDataElement& result, const ExpectedResult::UnreadLimit& limit) {
    const auto element = limit.markup ? addWrittenElement(result, limit.element, limit.text)
                                      : result.AddTextElement(limit.element, limit.text);
    if (!limit.form.empty()) {
        element->SetAttribute("Type", limit.form);
    }
}

}  // namespace

// Builds the element and returns it without adding it to the document; that is left to the caller.
// Standards and results marked as saved apart are left out.
std::shared_ptr<IDataElement> StandardCollection::Save(
    const std::shared_ptr<IDataDocument>& document) {
    auto node = document->CreateElement("ExpectedResult");
    for (const auto& standard : standards_) {
        const auto* held = dynamic_cast<const Standard*>(standard.get());
        if (held != nullptr && held->SavedApart()) {
            continue;
        }
        auto element = document->CreateElement("Standard");
        element->SetAttribute("ID", standard->ID());
        element->SetAttribute("Name", standard->Name());
        // Flags are known only for the class Standard, so other implementations are saved without
        // the attribute, which Load takes as 0.
        if (const auto* own = dynamic_cast<const Standard*>(standard.get())) {
            element->SetAttribute("Flags", std::to_string(own->Flags()));
        }
        const auto results = standard->ExpectedResults();
        for (std::int32_t j = 1; j <= results->Count(); ++j) {
            const auto expected = results->Item(j);
            const auto* own = dynamic_cast<const ExpectedResult*>(expected.get());
            if (own != nullptr && own->SavedApart()) {
                continue;
            }
            // A name misspelled as read is written so, and passes the limits over again.
            auto result = document->CreateElement(own != nullptr ? own->ElementName() : "Result");
            // Under the name it was read with. Saved as "Key", a result passed over for its "key"
            // would begin to judge after the next load.
            result->SetAttribute(own != nullptr ? own->KeyName() : "Key", expected->Key());
            result->SetAttribute("Unit", expected->Unit());
            for (std::int32_t index = 0; index < 2; ++index) {
                if (!expected->HasLimit(index)) {
                    // Kept as written: the results say again why it judged nothing.
                    if (own != nullptr && own->Unread(index) &&
                        !own->Unread(index)->element.empty()) {
                        addAsWritten(*result, *own->Unread(index));
                    }
                    // A bound that has neither a number nor kept text writes no element, and so is
                    // absent again when loaded.
                    continue;
                }
                // The text as it was set is preferred to the number, so "5%" stays "5%" and no
                // digits change by way of the number.
                auto limit = result->AddTextElement(
                    kLimitElements[index],
                    own != nullptr ? own->LimitValue(index) : numberText(expected->Limit(index)));
                limit->SetAttribute("Type", expected->LimitType(index));
            }
            // Written after the proper limits, so that on the next load the same one comes first
            // and these are again the repeats.
            if (own != nullptr) {
                for (const auto& again : own->WrittenAgain()) {
                    addAsWritten(*result, again);
                }
            }
            element->AppendChild(result);
        }
        if (held != nullptr) {
            // These go after the results with a key, whatever their place was before.
            for (const auto& unkeyed : held->UnkeyedWritten()) {
                addWrittenElement(*element, unkeyed);
            }
        }
        node->AppendChild(element);
    }
    return node;
}

void StandardCollection::UpdateReferences(const std::shared_ptr<ITestElement>&) {
    // Standards hold no references to elements.
}

// --- StandardLookup -----------------------------------------------------------------------

namespace {

// One text of ID and Name that no other pair gives.
std::string pairKey(const std::string& id, const std::string& name) {
    // The length of the ID in front marks where it ends. Without it "AB" / "C" and "A" / "BC"
    // would both give "ABC"; with it they give "2:ABC" and "1:ABC".
    std::string key;
    key.reserve(id.size() + name.size() + 12);
    key += std::to_string(id.size());
    key += ':';
    key += id;
    key += name;
    return key;
}

}  // namespace

// Takes the standards as they stand now. One added to the collection or renamed afterwards is not
// seen here unless a new lookup is built or Add is called. A missing collection gives an empty
// lookup.
StandardLookup::StandardLookup(const std::shared_ptr<IStandardCollection>& standards) {
    const std::int32_t count = standards ? standards->Count() : 0;
    all_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 1; i <= count; ++i) {
        Add(standards->Item(i));
    }
}

void StandardLookup::Add(const std::shared_ptr<IStandard>& standard) {
    if (!standard) {
        return;
    }
    const std::string id = standard->ID();
    const std::string name = standard->Name();
    // try_emplace leaves an existing entry alone, so of two standards with the same ID and Name
    // the first is found, as a search in order would. The position is taken before the standard is
    // appended and must be, or it would point one too far.
    byIdAndName_.try_emplace(pairKey(id, name), all_.size());
    byName_.try_emplace(name, all_.size());
    all_.push_back(standard);
}

// Answers as StandardCollection::Item does for index 0, with an empty text matching any, but
// through the index when both texts are given. Finding nothing gives null.
std::shared_ptr<IStandard> StandardLookup::Find(const std::string& id,
                                                const std::string& name) const {
    if (id.empty() || name.empty()) {
        // A text that matches any: the few callers that give one look in order.
        for (const auto& standard : all_) {
            if ((id.empty() || standard->ID() == id) &&
                (name.empty() || standard->Name() == name)) {
                return standard;
            }
        }
        return nullptr;
    }
    const auto found = byIdAndName_.find(pairKey(id, name));
    return found == byIdAndName_.end() ? nullptr : all_[found->second];
}

// Unlike Find, takes an empty text literally: it matches only a standard whose own ID or Name is
// empty.
bool StandardLookup::Holds(const std::string& id, const std::string& name) const {
    return byIdAndName_.contains(pairKey(id, name));
}

bool StandardLookup::HoldsName(const std::string& name) const {
    return byName_.contains(name);
}

}  // namespace host
