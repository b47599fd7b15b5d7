// The limits of one test element: its standards, each a set of expected results kept in the
// host's objects. Stored as one element "ExpectedResult" written by the host's standard
// collection; no element without standards.
//
// Limit indexes are the host's: 0 the high limit, 1 the low limit.
// Printing limits without standards resets ReportStandards to none, so a result never prints
// the limits of an element printed before it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <host/IConfigData.h>
#include <host/ILimitData.h>
#include <host/Standards.h>

namespace host::testguide {
class XLimitView;
}

namespace testlib {

// The standards of the limits printed last, for the report rows. Slots 0 to size - 2 hold
// standards, the last slot stays empty: a size of 1 means none.
std::vector<std::shared_ptr<host::IStandard>>& ReportStandards();

class CLimitData : public host::ILimitData, public std::enable_shared_from_this<CLimitData> {
  public:
    CLimitData();
    ~CLimitData() override;

    // ILimitData
    std::string Description() const override { return {}; }
    void Description(const std::string&) override {}
    bool HasDialog() const override { return mHasDialog; }
    std::shared_ptr<host::IStandardCollection> Standards() const override { return mStandards; }
    std::shared_ptr<host::ITestElement> Owner() const override { return mOwner.lock(); }
    std::shared_ptr<host::ILimitData> Clone() override;
    std::shared_ptr<host::IDialog> CreateDialog() override;
    std::shared_ptr<host::IStandard> CreateStandard(std::string& alphaName,
                                                    std::string& completeName) override;
    void Load(const std::shared_ptr<host::IDataElement>& node,
              const std::shared_ptr<host::ILoadLog>& log) override;
    std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) override;
    void PrintReport(const std::shared_ptr<host::IReport>& report,
                     const automation::Variant& second) override;
    void UpdateLimits(const automation::Variant&) override {}
    std::shared_ptr<host::IStandardCollection> FindFailedStandards(
        const std::shared_ptr<host::IMeasurement>& measurement,
        const std::shared_ptr<host::IStandardCollection>& selected) override;

    // Why limits of the selected standards judge nothing of a result of the test, whatever its
    // rows: a limit key that names no measurement the test can produce, a standard spelled
    // like a selected one but not it. Empty when there is nothing to say.
    std::vector<std::string> IdleLimits(const std::shared_ptr<host::IStandardCollection>& selected,
                                        std::int32_t testID);
    // The limits of the selected standards passed over where no row of the test stands to say
    // so (a key of the mAs meter without one): each named with why and its place. What judges
    // nothing is never left off the record.
    std::vector<std::string> LimitsOfNoRow(
        const std::shared_ptr<host::IStandardCollection>& selected);

    // Adds the default expected results of a test type to a standard.
    void CreateTestLimits(const std::shared_ptr<host::IStandard>& standard, std::int32_t testID);
    // The owner is held weakly: it owns these limits.
    void SetOwner(const std::shared_ptr<host::ITestElement>& owner, bool& hasDialog);
    void CopyStandards(const std::shared_ptr<host::ILimitData>& source);
    void AddExpectedResult(const std::shared_ptr<host::IStandard>& standard, std::string& key,
                           std::string& unit, std::string& limitForm);
    bool pHasDialog() const { return mHasDialog; }
    void pHasDialog(bool value) { mHasDialog = value; }
    // Registers the rows of a test type in the limit editor (and brings the standards' units
    // and the per-exposure expected results of test 700 up to date).
    void FillLimitView(host::testguide::XLimitView& view, std::int32_t testType);
    // Releases the owner and the standards.
    void Terminate();

  private:
    std::string exposureRateUnit(bool forEditor) const;
    // Whether the owner's rows are a dosimeter's (one rate row for every exposure).
    bool dosimeterRows() const;
    // Limits of the standard in a unit other than the one their rows are judged in (or "%")
    // judge nothing: each is passed over, and told.
    void passOverForeignUnits(const host::IStandard& standard,
                              const std::shared_ptr<host::IConfigData>& config) const;
    // The standards held, by ID and Name. The host calls CreateStandard once per selected
    // standard and every row asks FindFailedStandards, so the look-up is kept between calls,
    // and taken again when the standards changed otherwise (another collection, count or last
    // standard). Needs standards.
    const host::StandardLookup& lookup();

    std::shared_ptr<host::IStandardCollection> mStandards;
    std::weak_ptr<host::ITestElement> mOwner;
    bool mHasDialog = true;
    // The editor binds these limits; held weakly so the two do not keep each other alive.
    std::weak_ptr<host::testguide::XLimitView> xlv;
    struct KnownNames {
        std::shared_ptr<host::IStandardCollection> of;
        std::int32_t count = -1;
        std::shared_ptr<host::IStandard> last;
        std::shared_ptr<host::StandardLookup> lookup;
    };
    KnownNames known_;
};

}  // namespace testlib
