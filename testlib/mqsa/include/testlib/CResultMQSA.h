// The result of the mammography survey element (test ID 1300): a checklist of 49 items that
// the physicist marks Pass, Fail or NA (1-based positions: 1 to 13 the assembly evaluation,
// 14 to 35 the technologist QC program, each test twice, 36 to 49 the trainee or assistant
// log), the overall status that follows from the marks, the comment, the instrument number
// and the service record.
//
// Stored as "ResultItem": attribute "MTI" (above 0), "Status", "Comment" (not empty), the nine
// process-wide instrument statuses "kVpL36" ... "Dose78", the service record and, for a passed
// or failed survey, every checklist item's "Measurement". Load reads every child in document
// order and evaluates nothing; a name it does not know is ignored. Every stored value is
// outside input: a value that does not read is logged under its name and costs only itself;
// an "MTI" beyond 32 bits is logged with its text and taken as 0.
//
// Decisions: a click on a position that names no item, and the members that read a checklist
// that was never built, change nothing; Measurement of a position or key that names no item
// gives Nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <automation/array.h>
#include <automation/collection.h>
#include <host/IResultData.h>

#include "testlib/SurveyTables.h"

namespace host {
class IStandardCollection;
class ITestElement;
}  // namespace host

namespace testlib {

// The marks of the survey's evaluations, stored as keys, never as their texts.
inline constexpr const char* kSurveyPass = "22237::Pass";
inline constexpr const char* kSurveyFail = "22238::Fail";
inline constexpr const char* kSurveyNA = "22239::NA";
// A row whose tables hold nothing the physicist entered: judged by no limit, neither pass nor
// fail.
inline constexpr const char* kSurveyNotMeasured = "22947::Not measured";
// A row whose checks found a cell holding text but no number, and failed nothing: judged by no
// value, neither pass nor fail; the survey's status text names the cell.
inline constexpr const char* kSurveyNotEvaluated = "22948::Not evaluated";

// The caption a row of a status table prints beside its marks (the summary page's, or the
// preliminary results'), in the user's language, blanks run together.
std::string SurveyRowCaption(bool summaryPage, std::int32_t row);

class CConfigMQSA;
class CMeasurement;
class FrmTimer;

// Everything the physicist enters for one survey, in declaring order, and the two status
// tables the evaluations fill. Numbers and dates are kept as the texts entered. Survey tables
// are (row, column) from 0 with the bounds of SurveyTables.h until a let replaces them.
struct SurveyRecord {
    std::string Site;
    std::string Technologist;
    std::string RoomID;
    std::string SurveyDate;
    std::string Day;
    std::string Month;
    std::string Year;
    std::string IQDate1;
    std::string IQDay1;
    std::string IQMonth1;
    std::string IQYear1;
    std::string IQDate2;
    std::string IQDay2;
    std::string IQMonth2;
    std::string IQYear2;
    std::string XrayUnitManufacturer;
    std::string XrayUnitModel;
    std::string ProcessorManufacturer;
    std::string ProcessorModel;
    std::string FilmManufacturer;
    std::string GenInfoFilmType;
    std::string ScreenManufacturer;
    std::string GenInfoScreenType;
    automation::Array<std::string> Evaluation;
    std::string SID;
    automation::Array<std::string> DeviXrayLightField;
    automation::Array<std::string> DeviXrayEdgeImageReceptor;
    automation::Array<std::string> Alignment;
    std::string XrayTubeManufacturer;
    std::string XrayTubeModel;
    automation::Array<std::string> Resolution;
    std::string AECposition;
    std::string DensityControl;
    std::string SmallCassetteID;
    std::string LargeCassetteID;
    automation::Array<std::string> ThicknesskVpTracking;
    automation::Array<std::string> DensityControlFunction;
    automation::Array<std::string> ImageModeTracking;
    std::string UniformityScreenType;
    std::string UniformityFilmType;
    std::string ProcessorUsed;
    std::string kVpSetting;
    std::string FocalSpot;
    std::string AECdensityControl;
    std::string SmallCassetteSize;
    std::string LargeCassetteSize;
    std::string SmallCassetteFilmEmulsion;
    std::string LargeCassetteFilmEmulsion;
    automation::Array<std::string> SmallCassettes;
    automation::Array<std::string> LargeCassettes;
    std::string AttenuatorType;
    std::string AttenuatorThickness;
    std::string AEkVpSetting;
    std::string DensityControlSetting;
    automation::Array<std::string> ArtifactEvaluation;
    std::string Phantom;
    std::string AECdetectorPosition;
    std::string CassetteSize;
    std::string Cassette;
    automation::Array<std::string> ImageQuality;
    automation::Array<std::string> Viewbox;
    std::string PreliminaryResultsRemark;
    // One comment per survey page, 0 to 9.
    automation::Array<std::string> pComment;
    // The page the result view showed last.
    std::uint8_t pLBIndex = 0;
    // ImageQuality (14, 2), (17, 2), (20, 2): fibers, speck groups, masses after deduction.
    std::string pSummPage1Fiber;
    std::string pSummPage1Speck;
    std::string pSummPage1Mass;
    // 13 x 2 and 33 x 2: kSurveyPass, kSurveyFail, kSurveyNA, kSurveyNotMeasured,
    // kSurveyNotEvaluated or "-"; column 0
    // by the ACR guides, column 1 by the MQSA regulations.
    automation::Array<std::string> PreliminaryResults;
    automation::Array<std::string> SummaryPage;

    automation::Array<std::string>& table(SurveyTableId id);
    const automation::Array<std::string>& table(SurveyTableId id) const;
};

class CResultMQSA : public host::IResultData, public std::enable_shared_from_this<CResultMQSA> {
  public:
    using Checklist = automation::KeyedCollection<std::shared_ptr<CMeasurement>>;

    CResultMQSA();
    ~CResultMQSA() override;

    // --- Public members
    // A new checklist of 49 unmarked items; the configuration is not read.
    void Initialize(const std::shared_ptr<CConfigMQSA>& ccsConfig);
    // Column 2 pass, 3 fail, any other NA; then the overall status by the complete checklist.
    void MQSAClickHandle(std::uint8_t bRow, std::uint8_t bCol);
    // The item descriptions in the user's language, indexes 0 to count - 1.
    void GetDescriptions(automation::Array<std::string>& sarray) const;
    // Marks NA every item that has no value yet; the overall status stays.
    void TestNotApp();
    // The overall status from the complete checklist, unless it is 3.
    void pUpdateMQSATestStatus();
    void UpdateStatus(const std::shared_ptr<host::ITestElement>& iteOwner,
                      const std::shared_ptr<host::IStandardCollection>& iscSelected, bool fNA);
    // A number text with the user's decimal separator, whichever it was stored with.
    std::string Val_WR(const std::string& strValue) const;

    // --- Report pages of the survey (printed by the survey element).
    void PrintComment(const std::shared_ptr<host::IReport>& iarReport);
    void GetPreliminaryResultsData(const std::shared_ptr<host::IReport>& iarReport,
                                   const std::shared_ptr<CConfigMQSA>& ccMQSA);
    void GetSummaryOneData(const std::shared_ptr<host::IReport>& iarReport,
                           const std::shared_ptr<CConfigMQSA>& ccMQSA);
    void GetSummaryTwoData(const std::shared_ptr<host::IReport>& iarReport,
                           const std::shared_ptr<CConfigMQSA>& ccMQSA);
    void GetAssistantLogData(const std::shared_ptr<host::IReport>& iarReport,
                             const std::shared_ptr<CConfigMQSA>& ccMQSA);

    // --- Friend members
    std::string Site() const { return record_.Site; }
    void Site(const std::string& value) { record_.Site = value; }
    void MTIID(std::int32_t value) { mtiid_ = value; }
    std::string StatusText() const { return statusText_; }
    // The checklist itself (Nothing before Initialize), for the library's views and pages.
    const std::shared_ptr<Checklist>& Items() const { return checklist_; }

    // --- The survey record. A table get hands out a copy; a let takes a copy of any
    // two-dimensional table (its bounds become the table's; anything else keeps the field),
    // each cell's separator "[\u00a4]" stored as "[]" so stored tables keep their cells apart.
    std::string Technologist() const { return record_.Technologist; }
    void Technologist(const std::string& value) { record_.Technologist = value; }
    std::string RoomID() const { return record_.RoomID; }
    void RoomID(const std::string& value) { record_.RoomID = value; }
    std::string SurveyDate() const { return record_.SurveyDate; }
    void SurveyDate(const std::string& value) { record_.SurveyDate = value; }
    std::string Day() const { return record_.Day; }
    void Day(const std::string& value) { record_.Day = value; }
    std::string Month() const { return record_.Month; }
    void Month(const std::string& value) { record_.Month = value; }
    std::string Year() const { return record_.Year; }
    void Year(const std::string& value) { record_.Year = value; }
    std::string IQDate1() const { return record_.IQDate1; }
    void IQDate1(const std::string& value) { record_.IQDate1 = value; }
    std::string IQDay1() const { return record_.IQDay1; }
    void IQDay1(const std::string& value) { record_.IQDay1 = value; }
    std::string IQMonth1() const { return record_.IQMonth1; }
    void IQMonth1(const std::string& value) { record_.IQMonth1 = value; }
    std::string IQYear1() const { return record_.IQYear1; }
    void IQYear1(const std::string& value) { record_.IQYear1 = value; }
    std::string IQDate2() const { return record_.IQDate2; }
    void IQDate2(const std::string& value) { record_.IQDate2 = value; }
    std::string IQDay2() const { return record_.IQDay2; }
    void IQDay2(const std::string& value) { record_.IQDay2 = value; }
    std::string IQMonth2() const { return record_.IQMonth2; }
    void IQMonth2(const std::string& value) { record_.IQMonth2 = value; }
    std::string IQYear2() const { return record_.IQYear2; }
    void IQYear2(const std::string& value) { record_.IQYear2 = value; }
    std::string XrayUnitManufacturer() const { return record_.XrayUnitManufacturer; }
    void XrayUnitManufacturer(const std::string& value) { record_.XrayUnitManufacturer = value; }
    std::string XrayUnitModel() const { return record_.XrayUnitModel; }
    void XrayUnitModel(const std::string& value) { record_.XrayUnitModel = value; }
    std::string ProcessorManufacturer() const { return record_.ProcessorManufacturer; }
    void ProcessorManufacturer(const std::string& value) { record_.ProcessorManufacturer = value; }
    std::string ProcessorModel() const { return record_.ProcessorModel; }
    void ProcessorModel(const std::string& value) { record_.ProcessorModel = value; }
    std::string FilmManufacturer() const { return record_.FilmManufacturer; }
    void FilmManufacturer(const std::string& value) { record_.FilmManufacturer = value; }
    std::string GenInfoFilmType() const { return record_.GenInfoFilmType; }
    void GenInfoFilmType(const std::string& value) { record_.GenInfoFilmType = value; }
    std::string ScreenManufacturer() const { return record_.ScreenManufacturer; }
    void ScreenManufacturer(const std::string& value) { record_.ScreenManufacturer = value; }
    std::string GenInfoScreenType() const { return record_.GenInfoScreenType; }
    void GenInfoScreenType(const std::string& value) { record_.GenInfoScreenType = value; }
    automation::Array<std::string> Evaluation() const { return record_.Evaluation; }
    void Evaluation(const automation::Array<std::string>& value) {
        letTable(record_.Evaluation, value);
    }
    std::string SID() const { return record_.SID; }
    void SID(const std::string& value) { record_.SID = value; }
    automation::Array<std::string> DeviXrayLightField() const { return record_.DeviXrayLightField; }
    void DeviXrayLightField(const automation::Array<std::string>& value) {
        letTable(record_.DeviXrayLightField, value);
    }
    automation::Array<std::string> DeviXrayEdgeImageReceptor() const {
        return record_.DeviXrayEdgeImageReceptor;
    }
    void DeviXrayEdgeImageReceptor(const automation::Array<std::string>& value) {
        letTable(record_.DeviXrayEdgeImageReceptor, value);
    }
    automation::Array<std::string> Alignment() const { return record_.Alignment; }
    void Alignment(const automation::Array<std::string>& value) {
        letTable(record_.Alignment, value);
    }
    std::string XrayTubeManufacturer() const { return record_.XrayTubeManufacturer; }
    void XrayTubeManufacturer(const std::string& value) { record_.XrayTubeManufacturer = value; }
    std::string XrayTubeModel() const { return record_.XrayTubeModel; }
    void XrayTubeModel(const std::string& value) { record_.XrayTubeModel = value; }
    automation::Array<std::string> Resolution() const { return record_.Resolution; }
    void Resolution(const automation::Array<std::string>& value) {
        letTable(record_.Resolution, value);
    }
    std::string AECposition() const { return record_.AECposition; }
    void AECposition(const std::string& value) { record_.AECposition = value; }
    std::string DensityControl() const { return record_.DensityControl; }
    void DensityControl(const std::string& value) { record_.DensityControl = value; }
    std::string SmallCassetteID() const { return record_.SmallCassetteID; }
    void SmallCassetteID(const std::string& value) { record_.SmallCassetteID = value; }
    std::string LargeCassetteID() const { return record_.LargeCassetteID; }
    void LargeCassetteID(const std::string& value) { record_.LargeCassetteID = value; }
    automation::Array<std::string> ThicknesskVpTracking() const {
        return record_.ThicknesskVpTracking;
    }
    void ThicknesskVpTracking(const automation::Array<std::string>& value) {
        letTable(record_.ThicknesskVpTracking, value);
    }
    automation::Array<std::string> DensityControlFunction() const {
        return record_.DensityControlFunction;
    }
    void DensityControlFunction(const automation::Array<std::string>& value) {
        letTable(record_.DensityControlFunction, value);
    }
    automation::Array<std::string> ImageModeTracking() const { return record_.ImageModeTracking; }
    void ImageModeTracking(const automation::Array<std::string>& value) {
        letTable(record_.ImageModeTracking, value);
    }
    std::string UniformityScreenType() const { return record_.UniformityScreenType; }
    void UniformityScreenType(const std::string& value) { record_.UniformityScreenType = value; }
    std::string UniformityFilmType() const { return record_.UniformityFilmType; }
    void UniformityFilmType(const std::string& value) { record_.UniformityFilmType = value; }
    std::string ProcessorUsed() const { return record_.ProcessorUsed; }
    void ProcessorUsed(const std::string& value) { record_.ProcessorUsed = value; }
    std::string kVpSetting() const { return record_.kVpSetting; }
    void kVpSetting(const std::string& value) { record_.kVpSetting = value; }
    std::string FocalSpot() const { return record_.FocalSpot; }
    void FocalSpot(const std::string& value) { record_.FocalSpot = value; }
    std::string AECdensityControl() const { return record_.AECdensityControl; }
    void AECdensityControl(const std::string& value) { record_.AECdensityControl = value; }
    std::string SmallCassetteSize() const { return record_.SmallCassetteSize; }
    void SmallCassetteSize(const std::string& value) { record_.SmallCassetteSize = value; }
    std::string LargeCassetteSize() const { return record_.LargeCassetteSize; }
    void LargeCassetteSize(const std::string& value) { record_.LargeCassetteSize = value; }
    std::string SmallCassetteFilmEmulsion() const { return record_.SmallCassetteFilmEmulsion; }
    void SmallCassetteFilmEmulsion(const std::string& value) {
        record_.SmallCassetteFilmEmulsion = value;
    }
    std::string LargeCassetteFilmEmulsion() const { return record_.LargeCassetteFilmEmulsion; }
    void LargeCassetteFilmEmulsion(const std::string& value) {
        record_.LargeCassetteFilmEmulsion = value;
    }
    automation::Array<std::string> SmallCassettes() const { return record_.SmallCassettes; }
    void SmallCassettes(const automation::Array<std::string>& value) {
        letTable(record_.SmallCassettes, value);
    }
    automation::Array<std::string> LargeCassettes() const { return record_.LargeCassettes; }
    void LargeCassettes(const automation::Array<std::string>& value) {
        letTable(record_.LargeCassettes, value);
    }
    std::string AttenuatorType() const { return record_.AttenuatorType; }
    void AttenuatorType(const std::string& value) { record_.AttenuatorType = value; }
    std::string AttenuatorThickness() const { return record_.AttenuatorThickness; }
    void AttenuatorThickness(const std::string& value) { record_.AttenuatorThickness = value; }
    std::string AEkVpSetting() const { return record_.AEkVpSetting; }
    void AEkVpSetting(const std::string& value) { record_.AEkVpSetting = value; }
    std::string DensityControlSetting() const { return record_.DensityControlSetting; }
    void DensityControlSetting(const std::string& value) { record_.DensityControlSetting = value; }
    automation::Array<std::string> ArtifactEvaluation() const { return record_.ArtifactEvaluation; }
    void ArtifactEvaluation(const automation::Array<std::string>& value) {
        letTable(record_.ArtifactEvaluation, value);
    }
    std::string Phantom() const { return record_.Phantom; }
    void Phantom(const std::string& value) { record_.Phantom = value; }
    std::string AECdetectorPosition() const { return record_.AECdetectorPosition; }
    void AECdetectorPosition(const std::string& value) { record_.AECdetectorPosition = value; }
    std::string CassetteSize() const { return record_.CassetteSize; }
    void CassetteSize(const std::string& value) { record_.CassetteSize = value; }
    std::string Cassette() const { return record_.Cassette; }
    void Cassette(const std::string& value) { record_.Cassette = value; }
    automation::Array<std::string> ImageQuality() const { return record_.ImageQuality; }
    // Also copies cells (14, 2), (17, 2), (20, 2) to the summary page one values.
    void ImageQuality(const automation::Array<std::string>& value);
    automation::Array<std::string> Viewbox() const { return record_.Viewbox; }
    void Viewbox(const automation::Array<std::string>& value) { letTable(record_.Viewbox, value); }
    std::string PreliminaryResultsRemark() const { return record_.PreliminaryResultsRemark; }
    void PreliminaryResultsRemark(const std::string& value) {
        record_.PreliminaryResultsRemark = value;
    }
    // The comment list: a copy; a let takes any one-dimensional list (anything else keeps it).
    automation::Array<std::string> pComment() const { return record_.pComment; }
    void pComment(const automation::Array<std::string>& value);
    std::uint8_t pLBIndex() const { return record_.pLBIndex; }
    void pLBIndex(std::uint8_t value) { record_.pLBIndex = value; }
    std::string pSummPage1Fiber() const { return record_.pSummPage1Fiber; }
    void pSummPage1Fiber(const std::string& value) { record_.pSummPage1Fiber = value; }
    std::string pSummPage1Speck() const { return record_.pSummPage1Speck; }
    void pSummPage1Speck(const std::string& value) { record_.pSummPage1Speck = value; }
    std::string pSummPage1Mass() const { return record_.pSummPage1Mass; }
    void pSummPage1Mass(const std::string& value) { record_.pSummPage1Mass = value; }
    // Copies of the status tables; only the class writes them.
    automation::Array<std::string> PreliminaryResults() const { return record_.PreliminaryResults; }
    automation::Array<std::string> SummaryPage() const { return record_.SummaryPage; }

    // --- IResultData
    std::string Comment() const override { return comment_; }
    void Comment(const std::string& comment) override { comment_ = comment; }
    bool HasDialog() override;
    // The checklist's status, except that a pass is not evaluated while a row of the status
    // tables is (a value entered for it does not read).
    std::int32_t Status() const override;
    // Status, and why the rows not evaluated are so.
    host::ResultVerdict Verdict() const override;
    // What the checklist's marks give alone: whether it is complete enough for Next.
    std::int32_t ChecklistStatus() const { return status_; }
    // A new copy of the item at a 1-based position or under a key, with translated texts.
    std::shared_ptr<host::IMeasurement> Measurement(const automation::Variant& index) override;
    std::int32_t MeasurementCount() const override;
    std::shared_ptr<host::IServiceRecord> ServiceRecord() const override { return serviceRecord_; }
    std::int32_t MTIID() const override { return mtiid_; }
    std::shared_ptr<host::IDialog> CreateDialog() override;
    void Load(const std::shared_ptr<host::IDataElement>& node,
              const std::shared_ptr<host::ILoadLog>& log) override;
    std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) override;
    // Prints nothing: refreshes the instrument-test rows of the status tables.
    void PrintReport(const std::shared_ptr<host::IReport>& report,
                     const automation::ObjectPtr& second) override;

  private:
    // Evaluation steps of the survey pages; they come with the pages' own tables.
    void EvaluatePreliminaryResults(const std::shared_ptr<host::ITestElement>& owner);
    void EvaluateSummaryPage(const std::shared_ptr<host::ITestElement>& owner);
    void UpdateInstrumentTestRows();
    void BuildServiceRecord(const std::shared_ptr<host::ITestElement>& owner);
    void applyCompleteChecklistRule();
    // A passed item raises the status to 1, the first failed one to 2; others change nothing.
    void raiseFromMarks();
    // A new record: status tables, today's dates, empty tables, their labels.
    void createRecord();
    static void letTable(automation::Array<std::string>& field,
                         const automation::Array<std::string>& value);
    void readChildren(const std::shared_ptr<host::IDataElement>& node,
                      const std::shared_ptr<host::ILoadLog>& log);
    // A status read back is what the checklist items of its document give: one that is not,
    // or that no stored item stands behind, is told in the log and read as judged.
    void judgeStatusAgain(const std::shared_ptr<host::IDataElement>& node,
                          const std::shared_ptr<host::ILoadLog>& log);

    // The survey's sections in the document (CResultMQSAPersistence.cpp). A failing value is
    // logged under its name and the save or load goes on with the next.
    using PieceHook =
        std::function<void(std::int32_t row, std::int32_t column, const std::string& piece)>;
    void readChild(const std::string& name, const std::shared_ptr<host::IDataElement>& child,
                   const std::shared_ptr<host::ILoadLog>& log, std::shared_ptr<FrmTimer>& picker);
    void saveSections(const std::shared_ptr<host::IDataDocument>& document,
                      const std::shared_ptr<host::IDataElement>& root);
    std::string tableText(SurveyTableId id) const;
    // Number cells through Val_WR; also sees every piece as stored.
    void readTable(const std::string& text, SurveyTableId id, std::int32_t rows,
                   const PieceHook& also = nullptr);
    void restoreLabels(SurveyTableId id);
    // A table value of a section: read when present, then its labels restored (not after a
    // short text, which keeps the cells read).
    void loadTable(const std::shared_ptr<host::IDataElement>& element, const std::string& section,
                   const std::string& name, SurveyTableId id, const PieceHook& also = nullptr);
    void loadGeneralInformation(const std::shared_ptr<host::IDataElement>& element,
                                std::shared_ptr<FrmTimer>& picker);
    void loadCollimation(const std::shared_ptr<host::IDataElement>& element);
    void loadResolution(const std::shared_ptr<host::IDataElement>& element);
    void loadAEC(const std::shared_ptr<host::IDataElement>& element);
    void loadUniformity(const std::shared_ptr<host::IDataElement>& element);
    void loadArtifactEval(const std::shared_ptr<host::IDataElement>& element);
    void loadImageQuality(const std::shared_ptr<host::IDataElement>& element);

    SurveyRecord record_;
    std::shared_ptr<Checklist> checklist_;
    std::int32_t status_ = host::kStatusNotEvaluated;
    std::string statusText_;
    // Why rows are not evaluated, gathered by the evaluations of one UpdateStatus.
    std::vector<std::string> notEvaluated_;
    std::string statusStoredAt_;  // " (line 23, column 7)": where a loaded status stood
    std::string comment_;
    std::shared_ptr<host::IServiceRecord> serviceRecord_;
    std::int32_t mtiid_ = 0;
};

}  // namespace testlib
