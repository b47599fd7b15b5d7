// One measured or computed quantity of a result: a row of an instrument test result, a
// calculated row, or a checklist item of the survey. Stored as the element "Measurement":
// attribute "Key", then "Description", the host's "Value", "Unit", "PresetValue" and the host's
// "Status" (the optional children only when not empty).
//
// Limit indexes are the host's: 0 the high limit, 1 the low limit. StatusUnder fails a value
// above limit 0 or below limit 1 and passes one at its limit (compared in single precision, as
// the host does); FindLimit keeps the smallest limit 0 and the largest limit 1 over the
// expected results that apply.
//
// Decisions where the stored form was unsafe:
// - Save stores a number (value type 1) only when the value's text reads as one ("," accepted);
//   any other text (a mark, "12.5*", empty) is stored as text (type 5), marks as their text
//   keys, so an over-range reading reloads as such and never as a passing 0.
// - A mark replaces the value by its text key only when the whole text equals the mark
//   (blanks and letter case ignored), never when a longer text merely contains it.
// - FormatValue applies the mark and "*" rules before any display pattern.
// - GetValueText reads number texts invariantly and keeps every other text as it is.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <automation/variant.h>
#include <host/IMeasurement.h>
#include <host/IMeasurement2.h>
#include "testlib/ResultKeys.h"

namespace host {
class IStandard;
class IExpectedResult;
class IReport;
}  // namespace host

namespace testlib {

// How the limits of the standards a result was judged against stood to one row: the standards
// one of whose limits judged it, those of them whose limits its value breaks, those whose
// limits were meant to judge it and judged nothing (a bound that does not read, the low above
// the high), and whether a limit was meant to judge it and none did. A row no limit was meant
// to judge has none of it. A value that breaks a bound that read fails whatever the other
// bound: the standard then judged it.
struct RowJudgement {
    std::vector<std::shared_ptr<host::IStandard>> by;
    std::vector<std::shared_ptr<host::IStandard>> broke;
    std::vector<std::shared_ptr<host::IStandard>> idle;
    // Meant to judge it and holding no limit for it: test 700's standards that bound the rate
    // of other exposures and not this one's.
    std::vector<std::shared_ptr<host::IStandard>> lacking;
    bool leftUnjudged = false;
    // No limit is meant to judge it: its test's rule reads it or passes it as it stands (a kVp
    // error the criterion leaves out, the first linearity coefficient).
    bool withoutLimits = false;
    // Progress over a series that a later exposure judges: test 100's coefficients of the kV
    // readings before the last exposure. Not judged, and counts toward nothing.
    bool progress = false;
    // A spread (a coefficient of variation, a standard deviation) over a single reading
    // (CResultCommon::overOneReading): no measurement. Not judged, counts toward nothing; the
    // standards whose limits were meant for it stand in idle.
    bool oneReading = false;
    // Why the first limit meant for the row that could not judge it did not (a bound that does
    // not read, the low above the high); empty when every one judged.
    std::string why;
};

class CMeasurement : public host::IMeasurement,
                     public host::IMeasurement2,
                     public std::enable_shared_from_this<CMeasurement> {
  public:
    CMeasurement() = default;

    void Initialize(const std::string& key, const std::string& description, const std::string& unit,
                    std::int32_t valueType);

    // The class's own Description get: the stored text key, untranslated (IMeasurement's
    // Description gives the caption translated).
    std::string DescriptionKey() const { return description_; }
    void Description(const std::string& description) { description_ = description; }
    void Key(const std::string& key) { key_ = key; }
    void ValueType(std::int32_t valueType) { valueType_ = valueType; }
    void ValueFormat(const std::string& format) { valueFormat_ = format; }
    void PresetValue(const automation::Variant& value) { presetValue_ = value; }
    void Status(std::int32_t status) { status_ = status; }
    const automation::Variant& Value() const { return value_; }
    void Value(const automation::Variant& value) { value_ = value; }
    // The status's text as stored with it: the limits that judged the row (JudgedLimits), or
    // what a person wrote there (PersonsText).
    std::string StatusText() const { return statusText_; }
    void StatusText(std::string text) { statusText_ = std::move(text); }
    // The stored status text when it is not the limits in the system's own form: what a person
    // wrote beside the status, kept as written and never read as limits; empty otherwise.
    std::string PersonsText() const;
    // Whether the text is the limits that judged a row as JudgedLimits writes them, exactly.
    static bool IsJudgedLimitsText(const std::string& text);
    // The limits that judged the row, as its record keeps them beside its status, so that one
    // removed, added or changed is told when the row is read back: each standard of
    // judgement.by with the bounds of the row's key that bound it ("\"OWN\" high 5, low -5"),
    // joined by "; "; empty when no limit judged it.
    std::string JudgedLimits(const RowJudgement& judgement) const;

    // The status the standard's limits give the row's value: 2 when it breaks a limit that
    // bounds the row (a coefficient of variation by its "CV" limits, a reading by the others;
    // a value that is no number breaks them all), else 1. The one judgement of a value against
    // one standard: the evaluation and the host's FindFailedStandards both ask it.
    std::int32_t StatusUnder(host::IStandard& standard) const;

    // The value text for the views and the service record, and the status.
    void GetValueText(std::string& text, std::int32_t& status) const;
    // The row (or rows, one per standard beside it) of the printed result table; "" when the
    // report prints failed rows only and this one did not fail. The printed standards
    // (ReportStandards) stand beside it in their order as the judgement names them: each of
    // judgement.by with the limits that judged the row, its mark when the value breaks them
    // (judgement.broke; beside every one when that is empty: a reading out of range breaks them
    // all); each of judgement.idle with "not judged" where its limits would stand. A row left
    // unjudged with no such standard prints no limits and "not judged" in the standard's cell.
    // A failed row beside no standard carries its mark alone whenever the report prints
    // limits. (The rows once printed every standard with an entry for the key, limits or not,
    // and the mark beside each of them: a record that named standards beside rows they did not
    // judge, and a failure beside limits the value met.)
    // caption: the caption printed, when it is not the row's own text.
    std::string GetReportRow(const std::shared_ptr<host::IReport>& report,
                             const RowJudgement& judgement = {},
                             const std::optional<std::string>& caption = std::nullopt) const;
    // How limits stood to the row when it was last evaluated, recorded by its result; none for
    // a row not evaluated since it was made or read.
    const std::optional<RowJudgement>& Judgement() const { return judgement_; }
    void Judgement(std::optional<RowJudgement> judgement) { judgement_ = std::move(judgement); }
    // Where the row was read from (" (line 12, column 5)"); empty for one made in memory.
    const std::string& StoredAt() const { return storedAt_; }
    void StoredAt(std::string place) { storedAt_ = std::move(place); }
    // A stored value that did not read: the row holds no value in its place (never another
    // exposure's), and is not judged.
    struct UnreadValue {
        std::string text;  // as written
        std::string why;
        std::string at;  // where it stood (" (line 12, column 9)")
    };
    const std::optional<UnreadValue>& Unread() const { return unread_; }
    void Unread(std::optional<UnreadValue> unread) { unread_ = std::move(unread); }
    // Read back: its exposure stores no such row (a hand edit). It holds nothing of another
    // exposure's row: no value, set value, status or place.
    bool NotStored() const { return notStored_; }
    void NotStored(bool notStored) { notStored_ = notStored; }
    // Read back: an earlier exposure's value over the series that its record keeps as progress
    // the last exposure judges (passed without its limits by the build that judged a series by
    // its last exposure alone). It stays as stored and counts toward nothing, as it did then.
    bool StoredAsProgress() const { return storedAsProgress_; }
    void StoredAsProgress(bool progress) { storedAsProgress_ = progress; }
    // Read back: the unit its key and the test's settings give, where the stored unit is
    // another (a hand edit). Limits are in the key's unit: none judges the row.
    const std::optional<std::string>& KeyUnit() const { return keyUnit_; }
    void KeyUnit(std::optional<std::string> unit) { keyUnit_ = std::move(unit); }
    // The text of a value or preset value in the report.
    std::string FormatValue(const automation::Variant& value) const;

    // The key under which limits are looked up: "ER " in front of a raw reading's key.
    std::string LimitLookupKey() const;
    // Whether a limit of this form bounds this row. A coefficient-of-variation limit ("CV")
    // bounds the coefficient of a reading (test 100's rows keyed as the eight direct readings,
    // kExposureValueKey), and those rows take no other form; every other coefficient of
    // variation (test 900's kCVKey, test 1100's, the mAs meter's kCVMAsKey) takes every form;
    // any other row every form but "CV", which bounds a coefficient of variation only.
    bool JudgedBy(const std::string& form) const;
    // Whether the expected result has a limit at index that bounds this row.
    bool Bounds(const host::IExpectedResult& expected, std::int32_t index) const;
    // Whether a limit of one of the standard's expected results bounds this row.
    bool LimitedBy(const std::shared_ptr<host::IStandard>& standard) const;
    // Test 100's coefficient of variation of a reading: keyed as the eight direct readings.
    bool IsCoefficientOfReading() const;
    // A coefficient of variation, the one kind of row a "CV" limit bounds.
    bool IsCoefficientOfVariation() const;

    // IMeasurement
    std::string Description() const override;
    std::string Key() const override { return key_; }
    std::string LimitKey() const override { return key_; }
    std::int32_t Status() const override { return status_; }
    std::string Unit() const override { return unit_; }
    automation::Variant value() const override { return value_; }
    automation::Variant PresetValue() const override { return presetValue_; }
    std::int32_t ValueType() const override { return valueType_; }
    std::string ValueFormat() const override { return valueFormat_; }
    std::int32_t Flags() const override { return 0; }
    std::string ToolTipText() const override { return {}; }
    void Load(const std::shared_ptr<host::IDataElement>& node,
              const std::shared_ptr<host::ILoadLog>& log) override;
    std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) override;

    // IMeasurement2
    automation::Variant GetLimitValue(const std::shared_ptr<host::IStandard>& standard,
                                      std::int32_t index, std::int32_t flags) override;
    automation::Variant GetResultValue(std::int32_t flags) override;
    bool SupportsLimit(const automation::Variant& argument) override;
    float CalculateLimitValue(const std::shared_ptr<host::IExpectedResult>& expectedResult,
                              std::int32_t index) override;

    // The limit at index in one standard; found, limit and unit keep what the caller passed
    // when no expected result applies.
    void FindLimit(std::int32_t index, const std::shared_ptr<host::IStandard>& standard,
                   bool useComputed, bool& found, float& limit, std::string& unit) const;

  private:
    void normaliseForSave();

    std::string key_;
    std::string description_;
    std::int32_t valueType_ = 0;
    std::int32_t status_ = host::kStatusNotEvaluated;
    automation::Variant value_;
    automation::Variant presetValue_;
    std::string unit_;
    std::string statusText_;
    std::optional<RowJudgement> judgement_;
    std::string storedAt_;
    std::optional<UnreadValue> unread_;
    bool notStored_ = false;
    bool storedAsProgress_ = false;
    std::optional<std::string> keyUnit_;
    std::string valueFormat_;
};

// The eight keys of the direct readings, in row order (kKVpAvgKey to kHVLKey); a
// measurement with one of them as its own key has no limits.
const std::array<std::string_view, 8>& DirectReadingKeys();

// A coefficient of variation or of linearity, by its row's key (a snapshot's copy holds no
// display pattern): judged, shown and printed to six decimals, in fixed notation.
bool IsCoefficientKey(const std::string& key);

// Keys that hold numbers limits apply to (the eight direct reading keys, the calculated keys
// and every key beginning with kMaxiExposureRateKey).
bool IsNumericResultKey(const std::string& key);
// The first 22 characters are kMaxiExposureRateKey (exact case).
bool IsMaxExposureRateKey(const std::string& key);

}  // namespace testlib
