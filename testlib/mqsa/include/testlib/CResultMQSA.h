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
// outside input: a value that does not read ends the load with a logged error, keeping what
// was read before it.
//
// Decisions: a click on a position that names no item, and the members that read a checklist
// that was never built, change nothing; Measurement of a position or key that names no item
// gives Nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/array.h>
#include <automation/collection.h>
#include <host/IResultData.h>

namespace host {
class IStandardCollection;
class ITestElement;
}  // namespace host

namespace testlib {

class CConfigMQSA;
class CMeasurement;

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
    std::string Site() const { return site_; }
    void Site(const std::string& value) { site_ = value; }
    void MTIID(std::int32_t value) { mtiid_ = value; }
    std::string StatusText() const { return statusText_; }
    // The checklist itself (Nothing before Initialize), for the library's views and pages.
    const std::shared_ptr<Checklist>& Items() const { return checklist_; }

    // --- IResultData
    std::string Comment() const override { return comment_; }
    void Comment(const std::string& comment) override { comment_ = comment; }
    bool HasDialog() override;
    std::int32_t Status() const override { return status_; }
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
    void readChildren(const std::shared_ptr<host::IDataElement>& node,
                      const std::shared_ptr<host::ILoadLog>& log);

    std::shared_ptr<Checklist> checklist_;
    std::int32_t status_ = 0;
    std::string statusText_;
    std::string comment_;
    std::shared_ptr<host::IServiceRecord> serviceRecord_;
    std::string site_;
    std::int32_t mtiid_ = 0;
};

}  // namespace testlib
