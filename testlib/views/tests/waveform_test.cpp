// The waveform record: samples from the instrument's text, the saved element both ways, and
// what bad stored input does.
#include <cmath>
#include <limits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <automation/error.h>
#include <automation/object.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>
#include <host/report/testing/RecordingReport.h>

#include "../../../automation/tests/test_support.h"
#include "testlib/CWaveform.h"

namespace testlib {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Reads the samples through the public Values array and checks its shape on the way: it must be an
// array, start at 0 and agree with ValueCount. The checks are EXPECTs, so a mismatch is reported
// and the caller still gets the samples to compare.
std::vector<float> valuesOf(const IWaveform& waveform) {
    std::vector<float> result;
    const auto values = waveform.Values();
    EXPECT_TRUE(values.isArray());
    for (const auto& v : values.array()) {
        result.push_back(v.toSingle());
    }
    // The lower bound is checked only when there are samples; an empty array is not held to one.
    if (!result.empty()) {
        EXPECT_EQ(values.array().LBound(), 0);
    }
    EXPECT_EQ(static_cast<std::int32_t>(result.size()), waveform.ValueCount());
    return result;
}

// Loads into the document it is given and returns that document's root, so one document can serve
// a whole series of cases in turn.
std::shared_ptr<host::IDataElement> element(host::DataDocument& document, const std::string& xml) {
    document.LoadXml(xml, "test");
    return document.RootElement();
}

class WaveformRecord : public automation::testing::UnderLocale {
  protected:
    // The error reporter is reached through a global accessor and outlives a single test. Clearing
    // it here lets tests count entries from zero.
    void SetUp() override { host::errorReporter().Clear(); }
    std::shared_ptr<CWaveform> waveform_ = std::make_shared<CWaveform>();
    std::shared_ptr<host::DataDocument> document_ = std::make_shared<host::DataDocument>();
};
AUTOMATION_UNDER_BOTH_LOCALES(WaveformRecord);

TEST_P(WaveformRecord, NewRecordAndResolutionReadBack) {
    EXPECT_EQ(waveform_->ValueCount(), 0);
    EXPECT_EQ(waveform_->Resolution(), 1.0F);
    EXPECT_FALSE(waveform_->IncludeInReport());
    EXPECT_THAT(valuesOf(*waveform_), IsEmpty());

    // Zero, negative and NaN resolutions all read back as 1, so a reader that divides by the
    // resolution gets a usable number.
    for (float stored : {0.0F, -2.0F, std::numeric_limits<float>::quiet_NaN()}) {
        waveform_->Resolution(stored);
        EXPECT_EQ(waveform_->Resolution(), 1.0F) << stored;
    }
    // The fallback to 1 is made on reading, not on storing: the 0 set here is saved as "0"
    // although the getter answers 1.
    waveform_->Resolution(0);
    const auto saved = waveform_->Save(document_);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->FindChild("WaveformResolution", 0)->Text(), "0");
}

TEST_P(WaveformRecord, InitializeReadsEveryItemInvariantly) {
    struct Case {
        const char* text;
        std::vector<float> samples;
    };
    // An empty item and unreadable text count as 0 and keep their place, so "1,,3" gives three
    // samples and "2," gives two. Text after a leading number is dropped, so "4.5x" gives 4.5. The
    // decimal sign is a point under both locales, as the comma separates items.
    const Case cases[] = {
        {"1,2,3", {1, 2, 3}},
        {"1,,3", {1, 0, 3}},
        {"1.5,2,-0.25", {1.5F, 2, -0.25F}},
        {"7", {7}},
        {"2,", {2, 0}},
        {"abc,4.5x", {0, 4.5F}},
        {"1e39,2", {0, 2}},  // beyond a Single: that sample alone is lost
        {"nan,inf", {0, 0}},
        {"", {}},  // after a filled record: the old samples do not linger
    };
    // All cases go through the same record, so each one also shows that Initialize replaces the
    // samples of the case before it.
    for (const Case& c : cases) {
        waveform_->Initialize(automation::Variant(std::string(c.text)));
        EXPECT_THAT(valuesOf(*waveform_), ElementsAreArray(c.samples)) << c.text;
    }
    // Initialize replaces the samples only; the print flag and resolution set before it must
    // survive.
    waveform_->IncludeInReport(true);
    waveform_->Resolution(4);
    waveform_->Initialize(automation::Variant(std::string("1,2")));
    EXPECT_TRUE(waveform_->IncludeInReport());
    EXPECT_EQ(waveform_->Resolution(), 4.0F);
}

TEST_P(WaveformRecord, ValuesIsACopy) {
    waveform_->Initialize(automation::Variant(std::string("1,2")));
    auto copy = waveform_->Values();
    // Writes into the returned array. If Values shared its storage with the record, the next read
    // would give 9, 2 instead of 1, 2.
    copy.array()(0) = automation::Variant(9.0F);
    EXPECT_THAT(valuesOf(*waveform_), ElementsAre(1, 2));
}

TEST_P(WaveformRecord, SavesInvariantSamplesAndLocaleResolution) {
    waveform_->Initialize(automation::Variant(std::string("1.5,2,-0.25")));
    waveform_->IncludeInReport(true);
    waveform_->Resolution(0.5F);
    // The waveform type decides the element's name: 1 saves as "Waveform", and 3, further down, as
    // "mAsWaveform".
    waveform_->WaveformType(1);
    const auto saved = waveform_->Save(document_);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Name(), "Waveform");
    // The samples keep the decimal point under both locales, because a decimal comma would be
    // taken for a separator. The resolution stands alone in its element and follows the locale, so
    // it is "0,5" where the comma is the decimal sign.
    EXPECT_EQ(saved->Text(), "1.5,2,-0.25");
    EXPECT_EQ(saved->FindChild("PrintWaveform", 0)->Text(), "True");
    EXPECT_EQ(saved->FindChild("WaveformResolution", 0)->Text(), local("0.5"));

    // Loading into a new record proves that the saved form reads back under the locale that wrote
    // it. A null log is accepted.
    auto loaded = std::make_shared<CWaveform>();
    loaded->Load(saved, nullptr);
    EXPECT_THAT(valuesOf(*loaded), ElementsAre(1.5F, 2, -0.25F));
    EXPECT_TRUE(loaded->IncludeInReport());
    EXPECT_EQ(loaded->Resolution(), 0.5F);

    // A record without samples still saves a complete element, with empty text and both children.
    auto empty = std::make_shared<CWaveform>();
    empty->WaveformType(3);
    const auto emptySaved = empty->Save(document_);
    ASSERT_TRUE(emptySaved);
    EXPECT_EQ(emptySaved->Name(), "mAsWaveform");
    EXPECT_EQ(emptySaved->Text(), "");
    EXPECT_EQ(emptySaved->FindChild("PrintWaveform", 0)->Text(), "False");
    EXPECT_TRUE(emptySaved->FindChild("WaveformResolution", 0));
}

TEST_P(WaveformRecord, LoadsStoredElements) {
    struct Case {
        const char* xml;
        std::vector<float> samples;
        bool print;
        float resolution;
    };
    // The record starts as 9, 9 / printed / resolution 3 in each case.
    const Case cases[] = {
        {"<Waveform>1,2<PrintWaveform>False</PrintWaveform>"
         "<WaveformResolution>0,25</WaveformResolution></Waveform>",
         {1, 2},
         false,
         0.25F},
        {"<Waveform>7<PrintWaveform>False</PrintWaveform></Waveform>", {7}, false, 3},
        {"<Waveform>1,2<PrintWaveform>true</PrintWaveform></Waveform>", {1, 2}, false, 3},
        {"<Waveform>1,2</Waveform>", {1, 2}, true, 3},
        {"<Waveform><PrintWaveform>False</PrintWaveform></Waveform>", {9, 9}, true, 3},
        {"<Waveform>1e39,5,x<WaveformResolution>abc</WaveformResolution></Waveform>",
         {0, 5, 0},
         true,
         1},
        {"<Waveform>,</Waveform>", {0, 0}, true, 3},
    };
    // A missing child leaves the record's own value, as "<Waveform>7..." without a resolution
    // keeps 3. Only the sample text opens the rest: without it the 9, 9 stay and even the
    // PrintWaveform child is passed over. Lower-case "true" reads as False, "0,25" reads as 0.25
    // under both locales, and the resolution "abc" ends up as 1.
    for (const Case& c : cases) {
        // Each case gets a new record whose starting values all differ from the defaults, so a
        // value left alone can be told from one that was reset.
        auto record = std::make_shared<CWaveform>();
        record->Initialize(automation::Variant(std::string("9,9")));
        record->IncludeInReport(true);
        record->Resolution(3);
        record->Load(element(*document_, c.xml), nullptr);
        EXPECT_THAT(valuesOf(*record), ElementsAreArray(c.samples)) << c.xml;
        EXPECT_EQ(record->IncludeInReport(), c.print) << c.xml;
        EXPECT_EQ(record->Resolution(), c.resolution) << c.xml;
    }
}

TEST_P(WaveformRecord, LoadClosesItsLogSectionAndLogsBadSamples) {
    auto log = std::make_shared<host::LoadLog>();
    // 1e39 is too large for a Single. It becomes 0 and is logged as one overflow entry, while the
    // 2 after it is still read.
    waveform_->Load(element(*document_, "<Waveform>1e39,2</Waveform>"), log);
    EXPECT_THAT(valuesOf(*waveform_), ElementsAre(0, 2));
    ASSERT_EQ(host::errorReporter().Entries().size(), 1U);
    EXPECT_EQ(host::errorReporter().Entries()[0].number, automation::err::kOverflow);
    // The logged source is spelled CWaveForm, unlike the creation identifier
    // "OvantHalvexTest.CWaveform". The comparison is case-sensitive, so the two spellings must not
    // be merged.
    EXPECT_EQ(host::errorReporter().Entries()[0].source, "OvantHalvexTest.CWaveForm");

    // No element at all: logged, the record unchanged, the section still closed.
    waveform_->Load(nullptr, log);
    EXPECT_THAT(valuesOf(*waveform_), ElementsAre(0, 2));
    EXPECT_EQ(host::errorReporter().Entries().size(), 2U);
    EXPECT_EQ(log->BeginSection("", ""), 3);  // two sections before, both ended
}

// An element among the samples would join the two beside it ("80<b/>80.5" read as 8080.5):
// told with its place, and the waveform is not charted.
TEST_P(WaveformRecord, AnElementAmongTheSamplesIsToldAndNothingIsCharted) {
    auto log = std::make_shared<host::LoadLog>();
    waveform_->Load(element(*document_,
                            "<Waveform>79.5,80<b/>80.5,81<PrintWaveform>True</PrintWaveform>"
                            "</Waveform>"),
                    log);
    // No samples at all are kept, not even 79.5 and 81, which would read correctly by themselves.
    EXPECT_THAT(valuesOf(*waveform_), ElementsAre());
    // The expected text stops before the column number, so the line is fixed by this test and the
    // column is not.
    EXPECT_THAT(log->Text(false), HasSubstr("The waveform's samples do not read: they hold the "
                                            "element \"<b>\", where samples are text alone; the "
                                            "waveform is not charted (line 1, column "));
}

// A document that cannot create elements.
class NoElementDocument : public host::IDataDocument {
  public:
    std::shared_ptr<host::IDataElement> RootElement() const override { return nullptr; }
    void RootElement(const std::shared_ptr<host::IDataElement>&) override {}
    std::shared_ptr<host::IDataElement> CreateElement(const std::string&) override {
        return nullptr;
    }
};

TEST_P(WaveformRecord, SaveWithoutElementPassesTheHostErrorOn) {
    waveform_->Initialize(automation::Variant(std::string("1,2")));
    try {
        waveform_->Save(std::make_shared<NoElementDocument>());
        // Reached only when Save returns normally; the test requires the exception.
        FAIL() << "Save returned";
    } catch (const automation::HostError& e) {
        // The expected number has its top bit set, so both sides are compared as unsigned values.
        EXPECT_EQ(static_cast<std::uint32_t>(e.number()), 0x8004A3ECu);
    }
    // Any other failure is logged and gives no element.
    EXPECT_EQ(waveform_->Save(nullptr), nullptr);
    EXPECT_EQ(host::errorReporter().Entries().back().number, automation::err::kObjectNotSet);
}

TEST_P(WaveformRecord, PrintsOnlyWhenMarked) {
    host::LanguageService language;
    auto report = std::make_shared<host::report::RecordingReport>(language);
    // The samples are filled in before the first print, so the empty report can only come from the
    // print flag being off.
    waveform_->Initialize(automation::Variant(std::string("1,2")));
    waveform_->PrintReport(report);
    EXPECT_THAT(report->calls(), IsEmpty());

    // Two samples draw no chart; the gap row still ends the block.
    waveform_->IncludeInReport(true);
    waveform_->PrintReport(report);
    // The table's column format is built from the page width: PageWidth(-1) answers 10800 and the
    // format becomes "<+10800". The calls are matched in order and in full, so an additional
    // report call fails the test.
    EXPECT_THAT(
        report->calls(),
        ElementsAre("GetText(\"Halvex\", \"22301::KV Waveform\") -> \"KV Waveform\"",
                    "PageWidth(-1) -> 10800", "PrintTable(\"<+10800\", \"\", \";\", 0, 0, 0)"));
    // The record is still marked for printing here, so a null report really reaches the printing
    // path and must not throw.
    waveform_->PrintReport(nullptr);
}

TEST(WaveformCreation, ByIdentifier) {
    // The identifier is looked up at run time, so this fails if the class is no longer registered
    // under that name.
    auto waveform = automation::createObjectAs<IWaveform>("OvantHalvexTest.CWaveform");
    ASSERT_TRUE(waveform);
    EXPECT_EQ(waveform->ValueCount(), 0);
}

}  // namespace
}  // namespace testlib
