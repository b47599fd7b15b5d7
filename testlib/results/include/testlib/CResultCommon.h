// The result of one instrument test element: the rows of the quantities the test measures and
// calculates, one snapshot of those rows per stored exposure, the status, comment, instrument
// number, service record and the waveforms of each exposure. Stored as "ResultItem": attribute
// "MTI" (when above 0), "Status", "Comment" (when not empty), the service record, then (unless
// the status is 0 or 3) every snapshot's "Measurement" elements in order, the "Waveform"
// elements and the "mAsWaveform" elements, one per exposure.
//
// Exposure numbers: snapshots, GetMeasurementColumn, GetValue, SetValue and
// ShowResultInTestguide count from 0; UpdateStatus, UpdateAdjacentResult, UpdateResult,
// ExposureWaveform and the registry value "WaveformIndex" from 1; GetMeasurementValue reads
// snapshot index n and gives "" for 0.
//
// Decisions:
// - Dose per mAs is derived by either record of an exposure's pair only when the new field and
//   the partner's value are in-range readings, the dividend is not empty and the divisor is a
//   number other than 0; so the second record of the pair yields exposure / mAs whichever
//   comes first.
// - Pulsed fluoroscopy (tests 500 and 700, kinds 1 and 4, fluoroscopic mode, fluoro type not 1)
//   has the rows "Pulse Rate" and "Pulse Width" (type 5, no unit) right after the time row.
// - An exposure number more than one above the stored count fills the slots between with
//   copies holding empty values and status 0 and with empty waveforms: no slot is ever empty.
// - A kVp pass/fail choice outside 1 to 4 counts as 4 (both errors judged), so a damaged
//   configuration hides no failure.
// - UpdateAllStatus without a stored exposure gives status 0, not a pass.
// - Copies of a row in the snapshots are found by position, so a redo after the adjacency
//   changed still refreshes the linearity copy; UpdateAdjacentResult finds the linearity row by
//   its key (-1 when there is none).
// - An exposure closes at the last row of the row set as built (test 300: either linearity
//   key), so reloading never shifts the calculated rows. Test 300 loads the linearity element
//   into the row where it stands, under the element's key.
// - Loading skips, with a load-log message, an unknown key, a "MTI" that is no number and a
//   waveform without a slot, and goes on; a node of another name changes nothing.
// - Tests 1100 with a dosimeter in rate mode have no calculated rows in the display list.
// - The row collection aliases the snapshot on show (ShowResultInTestguide, UpdateResult and
//   the list's exposure headings): a redo writes into that snapshot through it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <automation/array.h>
#include <automation/collection.h>
#include <host/IResultData.h>

#include "testlib/CMeasurement.h"
#include "testlib/IResultWaveforms.h"
#include "testlib/ResultKeys.h"

namespace host {
class ILoadLog;
class IConfigData;
class IStandard;
class IElementFilter;
class IStandardCollection;
class ITestElement;
}  // namespace host

namespace testlib {

class CConfigCommon;

using MeasurementRows = automation::KeyedCollection<std::shared_ptr<CMeasurement>>;

// The service record of a result with this status and these rows: code "NA" and no list for
// status 3, else "F" when a row failed and "/" before the value text of every row that has
// one. Nothing (the caller keeps its earlier record) when the filter's bit 0 is clear or the
// status is 0; no rows count as none.
std::shared_ptr<host::IServiceRecord> MakeServiceRecord(
    const std::shared_ptr<host::IElementFilter>& filter, std::int32_t status,
    const MeasurementRows* rows);

// Whether the test has results whose rows limits judge (the instrument tests 100 to 1200).
bool HasLimitKeys(std::int32_t testID);
// Whether a limit of that key can judge a row of a result of the test, with any detector and
// any of its settings: "ER " and a reading's key, a calculated row's own key, test 300's
// kAdjacentKey, test 700's kMaxiExposureRateKey and an exposure's number. False for a
// test without such results.
bool IsLimitKeyOf(std::int32_t testID, const std::string& key);
// The units, as the report shows them, of rows (those a limit of one key judges, RowsOfKey).
std::vector<std::string> RowUnitsOf(const std::vector<std::shared_ptr<CMeasurement>>& rows);
std::vector<std::shared_ptr<CMeasurement>> RowsOfKey(
    const std::shared_ptr<host::IConfigData>& config, const std::string& key);

// The text key of the glandular dose's unit: mrad when the dose is read in R (the all-in-one
// detector's exposure unit, the dosimeter's dose unit), else mGy. The row, the limit editor and
// the default limits all take it from here.
std::string GlandularDoseUnitKey(const CConfigCommon& config);
// The text key of the dose conversion factor's unit: mrad/R, or mGy/Gy for a dose read in Gy,
// so that the glandular dose is the skin exposure times the factor in the units they print.
std::string DoseConversionFactorUnitKey(const CConfigCommon& config);

class CResultCommon;
// The records (each with its kind, as StoreResult takes it) that the run's builders make of one
// stored exposure's readings (exposure from 0), given the result that holds the exposures
// before it as the run held them.
using ExposureRecords = std::vector<std::pair<std::string, std::int32_t>>;
using RecordsOfStored =
    std::function<ExposureRecords(const std::shared_ptr<CResultCommon>& before,
                                  const MeasurementRows& stored, std::uint8_t exposure)>;

class CResultCommon : public host::IResultData,
                      public IResultWaveforms,
                      public std::enable_shared_from_this<CResultCommon> {
  public:
    CResultCommon();
    ~CResultCommon() override;

    // --- Own interface
    void Resolution(float value) { resolution_ = value; }
    void Initialize(const std::shared_ptr<host::IConfigData>& cceconfig);
    std::string GetMeasurementValue(std::uint8_t bExposureNo, std::uint8_t bIndex);
    void GetMeasurementColumn(std::uint8_t bColumnNo, automation::Array<std::string>& sarray);
    void StoreResult(const std::string& sResultData, std::int32_t lValue);
    void UpdateStatus(const std::shared_ptr<host::ITestElement>& iteOwner,
                      const std::shared_ptr<host::IStandardCollection>& iscSelected,
                      std::uint8_t bExpNumber, bool fNA);
    void UpdateAllStatus(const std::shared_ptr<host::ITestElement>& iteOwner,
                         const std::shared_ptr<host::IStandardCollection>& iscSelected, bool fNA);
    // A result read back, judged again as its run judged it: against the standards it was
    // judged against (every one of the owner's for a result stored before it kept them), the
    // survey's statuses left alone. Each stored status the judgement does not give, a row's or
    // the result's, is noted in the log (host::kJudgedAgainNote) with where it stood; the
    // result holds the judgement made now. A row stored as not evaluated that its limits would
    // judge is noted too and stays so, and a result stored so stays so unless a row is judged
    // otherwise: what the run's limits could not judge by the results need not hold as the
    // run read them, and a verdict never rests on a limit that judged nothing. Nothing to
    // judge in
    // a result without exposures or not applicable. Given the run's builders (records), each
    // computed value is first made again from the stored readings and set-points as the run
    // made it; one that differs from its stored value is noted the same way, and the row
    // holds, and is judged on, the value its inputs give.
    void JudgeAgain(const std::shared_ptr<host::ITestElement>& owner,
                    const std::shared_ptr<host::ILoadLog>& log,
                    const RecordsOfStored& records = {});
    void StoreWaveForm(const automation::Variant& vData);
    bool ShowResultInTestguide(std::uint8_t& bRowIndex, bool& bWaveform);
    void pTestGuide(bool value) { pTestGuide_ = value; }
    std::int32_t DetectorName() const override { return detector_; }
    void DetectorName(std::int32_t value) { detector_ = value; }
    void TVMode(std::int32_t value) { tvMode_ = value; }
    std::int32_t UpdateAdjacentResult(const std::shared_ptr<host::ITestElement>& iteOwner,
                                      std::uint8_t bExposureNo, std::uint8_t bValue);
    bool UpdateResult(const std::shared_ptr<host::ITestElement>& iteOwner, std::uint8_t bExposureNo,
                      std::uint8_t bValue);
    std::string GetValue(std::uint8_t bExposureNo, std::uint8_t bIndex);
    void SetValue(std::uint8_t bExposureNo, std::uint8_t bIndex, std::string& strChangedCL);
    void InitResultStatus(bool& bStatusFlag) {
        status_ = bStatusFlag ? host::kStatusPass : host::kStatusNotEvaluated;
    }
    std::uint8_t WaveformType() const override { return waveformType_; }
    void WaveformType(std::uint8_t value) override { waveformType_ = value; }
    // Does nothing; the test-guide window calls it.
    void UpdateOverallStatus() {}
    // Whether exposure n (from 1), as its rows were judged, fails the test: the test guide's
    // mark of the exposure.
    bool ExposureFails(std::uint8_t n) const;
    // Kinds 4 and 5: clears the raw readings and mAs rows that were judged, between exposures.
    void ResetTheMeasurements();
    // Whether the last exposure stored is still measured: set by each reading the run stores,
    // cleared once the run has taken the exposure whole (the verdict tells it).
    void Measuring(bool measuring) { measuring_ = measuring; }
    // Drops what is stored of the exposures after the first taken ones, with their waveforms:
    // readings the run did not take.
    void KeepExposures(std::uint8_t taken);

    // --- Friend members
    std::int32_t InstrumentNumber() const { return instrumentNumber_; }
    void InstrumentNumber(std::int32_t value) { instrumentNumber_ = value; }
    std::int32_t OwnerTestID() const { return testID_; }
    void OwnerTestID(std::int32_t value) { testID_ = value; }
    std::shared_ptr<IWaveform> CurrentWaveform() override;
    std::shared_ptr<IWaveform> ExposureWaveform(std::uint8_t n) override;
    std::uint8_t WaveformExposureCount() override;

    // --- For the library's readers and tests
    const std::shared_ptr<MeasurementRows>& Rows() const { return rows_; }
    std::uint8_t StoredExposureCount() const { return storedCount_; }
    std::uint8_t CurrentExposureNumber() const { return currentExposure_; }
    // The snapshot of exposure index i (from 0); Nothing when the slot is empty or missing.
    std::shared_ptr<MeasurementRows> Snapshot(std::size_t i) const;
    std::size_t SnapshotSlots() const { return snapshots_.size(); }
    // Calls show with each stored exposure's number (from 1) while its rows are the ones
    // shown, then puts back the rows shown before (a run stores into them).
    void ShowEachStoredExposure(const std::function<void(std::uint8_t)>& show);

    // --- IResultData
    std::string Comment() const override { return comment_; }
    void Comment(const std::string& comment) override { comment_ = comment; }
    bool HasDialog() override;
    std::int32_t Status() const override { return status_; }
    // Why a result with stored exposures is not evaluated (stored as the status's text).
    std::string StatusText() const { return statusText_; }
    host::ResultVerdict Verdict() const override;
    // What failed a failed test where no limit did: its readings out of range, with their
    // exposures; empty for any other.
    std::string FailedWithoutLimits() const;
    std::shared_ptr<host::IMeasurement> Measurement(const automation::Variant& index) override;
    std::int32_t MeasurementCount() const override;
    std::shared_ptr<host::IServiceRecord> ServiceRecord() const override { return serviceRecord_; }
    std::int32_t MTIID() const override { return instrumentNumber_; }
    std::shared_ptr<host::IDialog> CreateDialog() override;
    void Load(const std::shared_ptr<host::IDataElement>& node,
              const std::shared_ptr<host::ILoadLog>& log) override;
    std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) override;
    void PrintReport(const std::shared_ptr<host::IReport>& report,
                     const automation::ObjectPtr& second) override;

  private:
    struct EvalFlags {
        bool adjacent = false;
        std::string adjacency;  // the exposure's adjacency as stored
        // The last stored exposure when all are judged (0 while one is stored): test 100's
        // coefficients of the kV readings before it are progress.
        std::uint8_t lastExposure = 0;
        // Test 200's two kVp errors of one exposure, the percentage row first.
        bool eitherPassed = false;    // one was judged and passed
        bool eitherUnjudged = false;  // one the criterion takes was not judged
        bool eitherComputed = false;  // one could be computed
        bool firstJudged = false;     // a limit judged the percentage error
        std::string firstWhy;         // why a limit meant for it did not, when one did not
        // A row a limit was meant to judge was not judged: why, each once, in order, with the
        // exposures it holds for (none: the whole element).
        // Beside them, in the same list, the rows others judged beside a standard whose limits
        // judged nothing (not leftUnjudged).
        struct Reason {
            std::string what;
            std::vector<std::uint8_t> exposures;
            bool leftUnjudged = false;
            bool idleLimit = false;  // a limit of the selected standards that judged nothing
        };
        bool unjudged = false;
        bool judged = false;  // a limit of the selected standards judged a row
        // Spreads (coefficients of variation, standard deviations) by caption: those a limit
        // was meant to judge over a single reading, with what they are, and those a limit
        // judged; a limit of the first alone judged nothing.
        std::vector<std::pair<std::string, const char*>> overOneReading;
        std::vector<std::string> spreadsJudged;
        std::vector<Reason> reasons;
        void unjudgedBecause(const std::string& what, std::uint8_t n = 0);
        void judgedWithout(const std::string& what, std::uint8_t n);
        // A limit that judged nothing beside the rows it was meant for, or of no row at all
        // (n 0); a row it was meant for that no other limit judged is unjudgedBecause too.
        void judgedNothing(const std::string& what, std::uint8_t n);
        // How many of the reasons are limits that judged nothing.
        std::size_t idleLimits() const;
        // The reasons as a status text: the first few in full, the rest counted.
        std::string told() const;
        // Takes what another told; what it left unjudged stays so only when asked.
        void take(const EvalFlags& other, bool unjudgedToo);
        std::vector<Reason> held;  // the percentage error's, until the absolute one is seen

      private:
        void note(const std::string& what, std::uint8_t n, bool leftUnjudged, bool idle = false);
    };
    struct PrintState;

    // The row's caption (its key when it has none), quoted, as the notes name it and the
    // record prints it (test 900's first group over the exposures it has: "Mean kVp(3)").
    std::string captionOf(const CMeasurement& row) const;
    // The note of a stored value of exposure n that did not read.
    std::string unreadNote(const CMeasurement& row, const CMeasurement::UnreadValue& unread,
                           std::size_t exposure) const;

    void addRow(const std::string& key, const std::string& description, const std::string& unit,
                std::int32_t valueType, const std::string& format = {},
                const automation::Variant& preset = {});
    void AddCalculatedMeasurements(const CConfigCommon* config);
    void addMasRows(bool withImport);
    void addMasStatisticsRows();
    void deriveDosePerMas(const std::string& partnerKey, const std::string& newField, bool masForm);
    bool CheckSpecialRow(const std::shared_ptr<host::ITestElement>& owner, CMeasurement& row,
                         std::int32_t mode, std::uint8_t n, EvalFlags& flags);
    void BuildServiceRecord(const std::shared_ptr<host::IElementFilter>& filter);
    std::int32_t kvpChoice(const CConfigCommon* config, std::uint8_t n) const;
    // Whether the evaluation holds the row of exposure n against the limits; the rows it
    // reads or passes without them print none.
    bool judgedByLimits(const std::string& key, std::uint8_t n, const CConfigCommon* config) const;
    // The pass/fail criterion of exposure n that takes the kVp error row alone or as one of
    // either (choices 1, 2 and 3): a limit must judge it. Empty when none does.
    std::string criterionTaking(const std::string& key, std::uint8_t n,
                                const CConfigCommon* config) const;
    // Whether test 300's adjacency of exposure n, beside its coefficient row, was left out.
    bool adjacencyLeftOut(const CMeasurement& row, std::uint8_t n) const;
    // Test 200's kVp errors under "% OR Absolute": the second decides what the two tell.
    void judgeEither(const std::shared_ptr<host::ITestElement>& owner, CMeasurement& row,
                     std::uint8_t n, EvalFlags& flags) const;
    // The rows tests 100, 900 and 1100 compute over the exposures so far (averages, deviations,
    // coefficients of variation, the kVp error and the glandular dose; not the mAs meter's
    // readings): each exposure stores them as computed with it, and they print with the last.
    bool overTheSeries(const std::string& key) const;
    // Of those, the ones every stored exposure takes from the latest (test 900's error and
    // coefficient of variation, test 1100's coefficients of variation and glandular dose), value
    // and judgement.
    bool copiedOverTheSeries(const std::string& key) const;
    // Whether the row of exposure n (last: the last exposure judged) is progress over a series,
    // neither judged nor counted: test 100's coefficients of the kV readings ("ER kV ...") before
    // the last exposure, and a row read back StoredAsProgress.
    bool seriesProgress(const CMeasurement& row, std::uint8_t n, std::uint8_t last) const;
    // Whether the row of exposure n is a spread over a single reading: a coefficient of
    // variation (test 100's of exposure 1, test 900's and 1100's while one exposure is stored,
    // test 1100's of the mAs set-points of a test of one exposure) or a standard deviation
    // (tests 900's and 1100's of exposure 1). It varies about nothing: no measurement.
    bool overOneReading(const CMeasurement& row, std::uint8_t n, const CConfigCommon* config) const;
    // The standard deviations tests 900 and 1100 compute over the exposures so far.
    bool deviationOverTheSeries(const std::string& key) const;
    // What spread of readings the row is ("standard deviation", "coefficient of variation");
    // none for any other row.
    const char* spreadOf(const CMeasurement& row) const;
    // The rows copiedOverTheSeries give their value, status and judgement to every stored
    // exposure (a value out of range gives nothing); what exposure n gave is kept.
    void copyOverTheSeries(std::uint8_t n);
    // The one rule by which exposure n's rows, as judged, fail the test (last: the last
    // exposure stored): a row that failed does, but not test 300's adjacency (a setting), test
    // 200's two kVp errors under "% OR absolute" only together, and no progress over a series.
    bool failsTheTest(const MeasurementRows& rows, std::uint8_t n, std::uint8_t last,
                      const CConfigCommon* config) const;
    // Judges the rows of exposure n, each by its test's rule or its limits.
    void judgeRows(const std::shared_ptr<host::ITestElement>& owner,
                   const std::shared_ptr<MeasurementRows>& rows, std::uint8_t n, EvalFlags& flags);
    // The test's status, made here alone: fail when an exposure fails it (the one being stored,
    // n, in the rows, the others in their snapshots), else pass; then not evaluated where a row
    // a limit was meant for was left unjudged, or, judged whole, where no limit judged the test
    // or fewer exposures were taken than the configuration asks for (a failure stands).
    void settleStatus(const std::shared_ptr<host::ITestElement>& owner,
                      const std::shared_ptr<host::IStandardCollection>& selected, EvalFlags& flags,
                      std::uint8_t n, bool whole);
    // The survey's three kVp statuses from test 900's stored rows as judged.
    std::array<std::int32_t, 3> surveyKvpStatuses() const;
    // Judges the row of exposure n (judgementOf), records the judgement on it and sets its
    // status from it (statusOf); a row a limit was meant to judge and none did is noted, and so
    // is one other standards judged beside a limit that judged nothing.
    void evaluate(const std::shared_ptr<host::ITestElement>& owner, CMeasurement& row,
                  std::uint8_t n, EvalFlags& flags) const;
    // Judges every stored exposure against the selected standards (the status, its text and
    // each row's judgement), the test whole or so far; the survey's three kVp statuses it
    // gives, none when nothing is stored (the status is then not evaluated).
    std::optional<std::array<std::int32_t, 3>> judgeStored(
        const std::shared_ptr<host::ITestElement>& owner,
        const std::shared_ptr<host::IStandardCollection>& selected, bool whole);
    // The owner's standards the result was judged against (all of them for a result stored
    // before it kept them).
    std::shared_ptr<host::IStandardCollection> standardsJudgedAgainst(
        const std::shared_ptr<host::ITestElement>& owner) const;
    // Replays the stored exposures through StoreResult and UpdateStatus with the records the
    // builders make of them, then puts in each computed row the value its inputs give, noting
    // every one that differs from its stored value.
    void computeAgain(const std::shared_ptr<host::ITestElement>& owner,
                      const RecordsOfStored& records, std::vector<std::string>& told);
    // The note of a row of exposure n whose stored status its judgement made again does not
    // give.
    std::string judgedAgainNote(const CMeasurement& row, std::size_t exposure,
                                std::int32_t stored) const;
    // Each stored row's status and the limits that judged it, as stored (none for a status text
    // that is a person's); keepsLimits: whether any row keeps its limits. Marks the rows the
    // build that judged a series by its last exposure stored as progress (StoredAsProgress).
    using StoredJudgements = std::vector<std::vector<std::pair<std::int32_t, std::string>>>;
    StoredJudgements storedJudgements(bool& keepsLimits);
    // Read back with nothing stored, not even a status, and a count above 0: not complete,
    // told in the log.
    void notCompleteIfNothingStored(const std::shared_ptr<host::ITestElement>& owner,
                                    const std::shared_ptr<host::ILoadLog>& log);
    // The note of a row exposure n does not store, with what it holds judged again.
    std::string notStoredNote(const CMeasurement& row, std::size_t exposure) const;
    // The note of a row of exposure n stored as judged by other limits (stored) than the
    // results hold now (now), with the status it is judged again to.
    std::string limitsAgainNote(const CMeasurement& row, std::size_t exposure,
                                const std::string& stored, const std::string& now) const;
    // The status a row is judged again to, as its record prints it.
    static std::string judgedAgainText(const CMeasurement& row);
    // The rows whose readings an error of this exposure's rows is computed from: the
    // exposure's, and for test 900 (computed over the series) every stored exposure's too.
    std::vector<std::shared_ptr<MeasurementRows>> readingsWith(
        const std::shared_ptr<MeasurementRows>& exposure) const;
    // A status that would be a pass while a limit of the selected standards judged nothing of
    // what it was meant to (noted in flags, or a limit key or standard that names nothing), or
    // over the whole test (whole) judged nothing at all, is not evaluated, with why as the
    // status text; a failed test keeps its verdict and says so too, and any verdict says which
    // limits judged nothing beside those that judged.
    void judgeOnWhatWasJudged(const std::shared_ptr<host::ITestElement>& owner,
                              const std::shared_ptr<host::IStandardCollection>& selected,
                              EvalFlags& flags, bool whole);
    std::shared_ptr<CMeasurement> copyOf(const CMeasurement& row, std::int32_t valueType) const;
    bool isClosingKey(const std::string& key) const;
    // The tests whose exposures the list and the stored element know (100 to 1200, not all).
    bool measuresExposures() const;
    // A row's caption as text gives it (a text key and its arguments, in the user's language or
    // the report's): test 900's rows over its first four exposures ("Mean kVp(4)", "SD(4)")
    // name as many as were stored when fewer.
    using TextOf = std::function<std::string(const std::string& key,
                                             const std::vector<automation::Variant>& arguments)>;
    std::string rowCaption(const CMeasurement& row, const TextOf& text) const;
    void SelectDialogWaveforms();
    std::shared_ptr<host::IMeasurement> GetListMeasurement(const automation::Variant& index);
    void listLayout(std::int32_t& blockSize, std::int32_t& shown, std::int32_t& calculated) const;
    std::shared_ptr<CMeasurement> heading(std::int32_t exposure) const;
    std::shared_ptr<CMeasurement> listCopy(std::int32_t position) const;
    bool CheckReportRow(const std::string& key, bool& calculationStart, std::int32_t mode,
                        std::uint8_t n) const;
    // How limits stand to the row of exposure n, the one answer the verdict, the progress and
    // the printed record share: the standards (of those given, and of those the result was
    // judged against) one of whose limits judged it (bounds it, read, and held its value), those
    // of them whose limits its value breaks (a reading out of range breaks them all), those
    // whose limits were meant for it and judged nothing, and whether a limit was meant to judge
    // it and none did. A row no limit was meant to judge has none of it. The evaluation records
    // it on the row, and it is made nowhere else.
    // The rules of its test come first: a row they pass without limits, one whose adjacency does
    // not read, a coefficient left not adjacent or an error the criterion takes with no limit.
    RowJudgement judgementOf(const CMeasurement& row, std::uint8_t n, const CConfigCommon* config,
                             const std::vector<std::shared_ptr<host::IStandard>>& standards,
                             const EvalFlags& flags) const;
    // The judgement recorded on the row, with the printed standards in place of those it
    // names; nothing judged for a row that was not evaluated.
    static RowJudgement printedJudgement(const CMeasurement& row);
    // Whether a limit of a printed standard judged the row, it failed, or it was meant to be
    // judged and was not: it prints whatever the view's columns hid.
    static bool judgedRow(const CMeasurement& row);
    // The standards of the owner's limits.
    static std::vector<std::shared_ptr<host::IStandard>> heldStandards(
        const std::shared_ptr<host::ITestElement>& owner);
    // Whether a standard the result is judged against holds a limit of the owner's: one that
    // could judge a row of it.
    bool anyLimitCanJudge(const std::shared_ptr<host::ITestElement>& owner) const;
    bool anyLimitCanJudge(const std::vector<std::shared_ptr<host::IStandard>>& held) const;
    // Keeps the standards the result is judged against (by ID and Name).
    void judgedAgainst(const std::shared_ptr<host::IStandardCollection>& selected);
    bool waveformHasValues(const std::vector<std::shared_ptr<IWaveform>>& list,
                           std::size_t i) const;

    std::weak_ptr<CConfigCommon> config_;  // the one the rows were made from
    std::shared_ptr<MeasurementRows> rows_;
    std::vector<std::shared_ptr<MeasurementRows>> snapshots_;
    // What each exposure's own record gave the rows copied over the series (by position in the
    // rows), before a later exposure's copy replaced it: kept exposures take back the last one's
    // when the run drops a reading it did not take (KeepExposures).
    struct SeriesValue {
        std::int32_t position = 0;
        automation::Variant value;
        std::int32_t status = host::kStatusNotEvaluated;
        std::optional<RowJudgement> judgement;
    };
    std::vector<std::vector<SeriesValue>> seriesGiven_;
    std::vector<std::shared_ptr<IWaveform>> kvWaves_;
    std::vector<std::shared_ptr<IWaveform>> maWaves_;
    std::shared_ptr<IWaveform> currentKv_;
    std::shared_ptr<IWaveform> currentMa_;
    std::uint8_t storedCount_ = 0;
    std::uint8_t currentExposure_ = 0;
    std::int32_t status_ = host::kStatusNotEvaluated;
    std::string statusText_;
    // What a person wrote beside the stored status: words its rows, judged again, do not give.
    std::string writtenBesideStatus_;
    // What the last judgement over the rows found, beside the status and its text.
    bool limitJudged_ = false;
    bool measuring_ = false;
    bool noLimitJudged_ = false;
    bool rowsUnjudged_ = false;
    std::size_t idleLimits_ = 0;  // limits of the selected standards that judged nothing
    bool judgedWhole_ = false;    // the status judges the whole test, not the exposures so far
    std::size_t reasonCount_ = 0;
    std::string statusStoredAt_;  // where the stored status stood (placeNote)
    bool statusRead_ = false;     // a stored status element read as a status
    // Stored as marked not applicable by the operator after its exposures were measured.
    bool markedOverExposures_ = false;
    std::string comment_;
    std::shared_ptr<host::IServiceRecord> serviceRecord_;
    std::int32_t instrumentNumber_ = 0;
    float resolution_ = 1.0F;
    bool pTestGuide_ = false;
    std::int32_t detector_ = 0;
    std::int32_t tvMode_ = 0;
    std::int32_t testID_ = 0;
    std::string closing200_;
    std::string closingKey_;
    std::int32_t calculatedRows_ = 0;
    std::uint8_t waveformType_ = 0;
    // The selected standards the result was judged against, as ID and Name; none known for a
    // result stored before it kept them (every standard it prints counts then). Stored as
    // "JudgedBy" with a "Standard" (ID, Name) each.
    std::optional<std::vector<std::pair<std::string, std::string>>> judgedAgainst_;
};

}  // namespace testlib
