// The configuration report on the recording report: the configuration table's rows, each
// exposure table's header, cells, rules and lines, page breaks, and report calls that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <automation/error.h>
#include <automation/locale.h>
#include <host/DataDocument.h>
#include <host/IReport.h>
#include <host/LanguageService.h>
#include <host/report/testing/RecordingReport.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CConfigCommon.h"

namespace testlib {
namespace {

// Holds the three strings of one PrintTable call. They are copied before the call is passed on,
// because PrintTable takes them by non-const reference and the report behind it may change them.
struct Table {
    std::string format;
    std::string header;
    std::string body;
    bool operator==(const Table&) const = default;
};

// Hands every call to a recording report, keeps what PrintTable got and raises on the
// calls named in failing (by name, as "GetText", "PrintTable", "DrawLine").
class Wrapper : public host::IReport {
  public:
    // The inner report is shared with the tests, which reach it through r for the recorded calls,
    // the page number and the page edges.
    explicit Wrapper(std::shared_ptr<host::report::RecordingReport> inner) : r(std::move(inner)) {}

    std::int32_t CurrentY() const override { return r->CurrentY(); }
    void CurrentY(std::int32_t y) override { r->CurrentY(y); }
    std::int32_t FontSize() const override { return r->FontSize(); }
    void FontSize(std::int32_t s) override { r->FontSize(s); }
    std::int32_t CanFormat() const override { return r->CanFormat(); }
    std::int32_t PageLeft(std::int32_t f) const override { return r->PageLeft(f); }
    std::int32_t PageRight(std::int32_t f) const override { return r->PageRight(f); }
    std::int32_t PageWidth(std::int32_t f) const override { return r->PageWidth(f); }
    std::int32_t PageTop(std::int32_t f) const override { return r->PageTop(f); }
    std::int32_t PageBottom(std::int32_t f) const override { return r->PageBottom(f); }
    std::int32_t Indent() const override { return r->Indent(); }
    void Indent(std::int32_t i) override { r->Indent(i); }
    std::int32_t TableBorder() const override { return r->TableBorder(); }
    void TableBorder(std::int32_t b) override { r->TableBorder(b); }
    std::int32_t TextStyle() const override { return r->TextStyle(); }
    void TextStyle(std::int32_t s) override { r->TextStyle(s); }
    void PrintTable(std::string& format, std::string& header, std::string& body, std::int32_t a,
                    std::int32_t b, std::int32_t c) override {
        // The spacer rows are left out of what the tests compare.
        if (body != ";") {
            // Kept before the checks for a failure below, so a table whose printing raises still
            // counts in tables. The failure test relies on this when it expects the full number of
            // tables.
            tables.push_back({format, header, body});
        }
        // The counter also counts the spacer rows left out above, so "PrintTable1" names the first
        // call of all, which need not be tables[0]. Both checks come before the forwarding, so a
        // call that raises leaves no trace in the inner recording.
        fail("PrintTable" + std::to_string(++printTables));
        fail("PrintTable");
        r->PrintTable(format, header, body, a, b, c);
    }
    void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override {
        fail("DrawLine");
        r->DrawLine(x1, y1, x2, y2);
    }
    void NewPage() override { r->NewPage(); }
    std::string GetText(const std::string& category, const std::string& key,
                        const std::vector<automation::Variant>& arguments) override {
        // Raised before forwarding, so the caller gets no text at all rather than a text it could
        // still use.
        fail("GetText");
        return r->GetText(category, key, arguments);
    }
    std::int32_t PageNumber() const override { return r->PageNumber(); }
    std::shared_ptr<host::IReportFont> Font() const override { return r->Font(); }
    void PrintParagraph(std::string& text) override { r->PrintParagraph(text); }
    void PrintRuledParagraph(std::string& text, std::int32_t x) override {
        r->PrintRuledParagraph(text, x);
    }
    std::int32_t TextWidth(const std::string& t) const override { return r->TextWidth(t); }
    std::int32_t TextHeight(const std::string& t) const override { return r->TextHeight(t); }
    std::int32_t Options() const override { return r->Options(); }
    std::int32_t ReportKind() const override { return r->ReportKind(); }
    void PrintText(const std::string& f, const std::string& t) override { r->PrintText(f, t); }
    std::string Title() const override { return r->Title(); }
    std::string SubTitle() const override { return r->SubTitle(); }

    std::shared_ptr<host::report::RecordingReport> r;
    std::vector<Table> tables;
    // Names must match exactly. Calls that do not run through fail() cannot be made to raise by
    // adding their name here.
    std::set<std::string> failing;
    // Runs on for the life of the wrapper and is not reset. A test that wants "PrintTable1" to
    // mean the first call of a print needs a new wrapper for that print.
    int printTables = 0;

  private:
    // Throws through automation::raise when the name is listed and otherwise does nothing. It runs
    // ahead of the forwarding, so a listed call has no effect on the inner report.
    void fail(const std::string& call) const {
        if (failing.count(call) > 0) {
            automation::raise(5, "test", "failing " + call);
        }
    }
};

// Owns one configuration that a test edits and prints as often as it likes. The helpers record
// each print on a new report, so results of an earlier print do not mix with those of a later one.
class ConfigReport : public testing::TestlibTest {
  protected:
    // Kind 1 is the starting point because it can print an exposure table. Tests that do not set
    // DetectorName themselves depend on this.
    ConfigReport() { config->DetectorName(1); }

    // Prints the configuration as it stands now and returns the wrapper with its tables and
    // recorded calls. Later edits of config do not change a report already returned.
    std::shared_ptr<Wrapper> print() {
        auto report = std::make_shared<Wrapper>(
            std::make_shared<host::report::RecordingReport>(host::languageService()));
        config->PrintReport(report);
        return report;
    }
    // The body of the configuration table.
    std::string body() {
        // The configuration table is the first one kept, since spacers are not stored. An empty
        // result can mean that no table was printed, so tests that must tell this apart look at
        // tables as well.
        const auto report = print();
        return report->tables.empty() ? std::string() : report->tables.front().body;
    }
    // The exposure table's header and rows.
    std::vector<std::string> exposureRows() {
        const auto report = print();
        std::vector<std::string> rows;
        // Starts at 1 to skip the configuration table. The exposure header is printed as a table
        // of its own with its titles in the body, so element 0 is the header and element i is
        // exposure i.
        for (std::size_t i = 1; i < report->tables.size(); ++i) {
            rows.push_back(report->tables[i].body);
        }
        return rows;
    }
    // The test ID selects the layout of the exposure table and the count sets its number of rows.
    // The count is one byte, so 255 is the largest table that can be asked for.
    void exposures(std::int32_t testID, std::uint8_t count) {
        config->OwnerTestID(testID);
        config->pNoOfExposures(count);
    }
    // Replaces the whole column. It may hold fewer values than there are exposures, which several
    // tests use to see how a row without a value prints.
    void column(CConfigCommon::Column c, std::vector<std::string> values) {
        config->column(c) = TextColumn::fromVector(std::move(values));
    }

    // A pointer rather than a plain member so that a test can put a newly loaded configuration in
    // its place, after which the helpers print that one.
    std::shared_ptr<CConfigCommon> config = std::make_shared<CConfigCommon>();
};

// Builds one expected row: item("Delay", "-5") gives "|      Delay|-5;". The value goes in
// unchanged, so an expected text with separators in it must be passed already escaped.
std::string item(const std::string& label, const std::string& value) {
    return "|      " + label + "|" + value + ";";
}

// Runs a case under "." and under ",".
class ConfigReportLocales : public ConfigReport, public ::testing::WithParamInterface<const char*> {
  protected:
    // A member of the derived fixture, so it is set up after the base fixture has built config and
    // before the test body runs. Edits and prints in the body therefore happen under the
    // parameter's locale.
    automation::ScopedLocale locale{automation::LocaleSettings::fromName(GetParam())};
    // Takes any name other than "C" for a locale with a decimal comma, so a locale added to
    // kLocales has to fit that.
    bool comma() const { return std::string(GetParam()) != "C"; }
    // Turns an expected text written with a point into the current locale's form: "2.5 cm" stays
    // so under "C" and becomes "2,5 cm" otherwise. It replaces every point, so it must not be
    // given text whose points are not decimal separators.
    std::string n(std::string text) const {
        if (comma()) {
            std::replace(text.begin(), text.end(), '.', ',');
        }
        return text;
    }
};
INSTANTIATE_TEST_SUITE_P(Locales, ConfigReportLocales, ::testing::ValuesIn(testing::kLocales));

TEST_F(ConfigReport, HeadingAndTableSettingsBeforeTheConfigurationTable) {
    // Test 1 has no exposure table, so the configuration table is the only one and the count can
    // be checked exactly.
    config->OwnerTestID(1);
    const auto report = print();
    ASSERT_EQ(report->tables.size(), 1u);
    EXPECT_EQ(report->tables[0].format,
              "<+560|<2440|>+1952|>+1776|>+1376|>+1376|>+1376|>+!504!|<+560;");
    EXPECT_EQ(report->tables[0].header, "|{\\i\\b Configuration}|{\\i\\b Value};");
    const auto& calls = report->r->calls();
    // Finds the first recorded PrintTable by its prefix. The settings are then checked by their
    // distance from it, so another call recorded in between would fail the test.
    const auto at = std::find_if(calls.begin(), calls.end(),
                                 [](const auto& c) { return c.rfind("PrintTable", 0) == 0; });
    // Makes the three steps back from the found call valid before they are dereferenced.
    ASSERT_GE(at - calls.begin(), 3);
    EXPECT_EQ(*(at - 3), "FontSize = 7");
    EXPECT_EQ(*(at - 2), "Indent = 0");
    EXPECT_EQ(*(at - 1), "TableBorder = 1");
}

TEST_F(ConfigReport, NothingPrintedWithoutReportOrForAnUnknownKind) {
    // A null report must be accepted and simply end the print.
    config->PrintReport(nullptr);
    // 0 and 6 lie just outside the kinds 1 to 5 that the other tests use.
    for (const std::int32_t kind : {0, 6}) {
        config->DetectorName(kind);
        // Test 200 with two exposures prints an exposure table for kind 1, so its absence here is
        // due to the kind alone.
        exposures(200, 2);
        const auto report = print();
        EXPECT_TRUE(report->tables.empty()) << kind;
        for (const auto& c : report->r->calls()) {
            EXPECT_EQ(c.find("DrawLine"), std::string::npos) << kind;
        }
    }
}

// The mAs meter alone has no measurement settings: nothing is printed for it, its mAs input
// type and exposures included.
TEST_F(ConfigReport, AnMasMeterAlonePrintsNothing) {
    config->DetectorName(2);
    config->MASInput(true);
    exposures(100, 3);
    EXPECT_EQ(body(), "");
    const auto report = print();
    // body() returns an empty string both for an empty table and for none, so the absence of
    // tables is checked separately.
    EXPECT_TRUE(report->tables.empty());
    for (const auto& c : report->r->calls()) {
        EXPECT_EQ(c.find("DrawLine"), std::string::npos);
    }
}

TEST_F(ConfigReport, MasInputTypeRowFollowsTheDosimeterSettings) {
    config->DetectorName(3);
    // Kind 3 prints its settings without this row, while kind 5 below adds it.
    EXPECT_EQ(body().find("mAs Input Type"), std::string::npos);
    EXPECT_EQ(print()->tables.size(), 1u);
    config->DetectorName(5);
    config->MASInput(true);
    // ends_with checks the place as well as the text: the row closes the table, after the
    // dosimeter rows.
    EXPECT_TRUE(body().ends_with("|      mAs Input Type|Shunt;"));
    config->MASInput(false);
    EXPECT_TRUE(body().ends_with("|      mAs Input Type|Clamp;"));
    // The manual choice takes precedence. MASInput is set to true again below, which gave "Shunt"
    // before, and the row still reads "Manual".
    config->ManualSelectedInTestGuide(true);
    config->MASInput(true);
    EXPECT_TRUE(body().ends_with("|      mAs Input Type|Manual;"));
}

TEST_F(ConfigReport, ExposureTableOnlyForHalvexWithExposuresAndATableTest) {
    // Each case varies kind, test or count. Kind 4 with test 500 and two exposures gives 1
    // configuration table + 1 header + 2 rows = 4, whereas the other four cases give the
    // configuration table alone.
    struct Case {
        std::int32_t kind, testID, count;
        std::size_t tables;  // configuration table + header + rows
    };
    for (const Case c : {Case{4, 500, 2, 4}, Case{1, 500, 0, 1}, Case{1, 100, 2, 1},
                         Case{1, 900, 2, 1}, Case{5, 500, 2, 1}}) {
        config->DetectorName(c.kind);
        exposures(c.testID, static_cast<std::uint8_t>(c.count));
        EXPECT_EQ(print()->tables.size(), c.tables) << c.kind << " " << c.testID;
    }
}

// The rate and time units as the rows they set spell them: one spelling across one record.
TEST_F(ConfigReport, MeasurementSettingsRows) {
    // This test ID prints no machine settings, so the whole body can be compared and an unexpected
    // row would show.
    config->OwnerTestID(1);
    config->MeasurementMode(3);
    config->MeasurementSettings(1);
    config->MeasurementExposure(1);
    config->MeasurementExposureRateUnit(2);
    EXPECT_EQ(body(), "|Measurement Settings;" + item("Detector Mode", "FLUORO") +
                          item("Detector Settings", "AUTO") + item("Exposure Unit", "R") +
                          item("Exposure Rate Unit", "R/min"));
    // The rate unit code is set together with the exposure unit: code 2 printed "R/min" under
    // exposure 1, and code 4 prints "mGy/pulse" under exposure 2.
    config->MeasurementExposure(2);
    config->MeasurementExposureRateUnit(4);
    EXPECT_TRUE(body().ends_with(item("Exposure Rate Unit", "mGy/pulse")));
    config->MeasurementExposure(1);
    config->MeasurementMode(1);
    // Manual settings bring in the time unit row, where code 1 prints "ms" and code 2, used below,
    // prints "Pulses".
    config->MeasurementSettings(2);
    config->MeasurementTimeUnit(1);
    EXPECT_NE(body().find(item("Time Units", "ms")), std::string::npos);
    config->MeasurementMode(2);
    config->MeasurementSettings(2);
    config->MeasurementTimeUnit(2);
    config->MeasurementPercentKV(80);
    config->MeasurementDelay(-5);
    config->MeasurementIncludeDelay(true);
    // Compared whole on purpose. The rate unit set earlier is still stored, yet its row must not
    // appear in this mode.
    EXPECT_EQ(body(), "|Measurement Settings;" + item("Detector Mode", "MAMMO") +
                          item("Detector Settings", "MANUAL") + item("Exposure Unit", "R") +
                          item("Time Units", "Pulses") + item("%KV", "80") + item("Delay", "-5") +
                          item("Include Delay", "True"));
    // A name of blanks counts as no name and drops the row. Blanks around a real name, as in the
    // next case, are kept.
    config->pTargetFilterName("   ");
    EXPECT_EQ(body().find("Target/Filter"), std::string::npos);
    config->pTargetFilterName(" Mo/Rh ");
    EXPECT_TRUE(body().ends_with(item("Target/Filter", " Mo/Rh ")));
    // A free text stays in its cell.
    config->pTargetFilterName("a;b|c{d");
    EXPECT_TRUE(body().ends_with(item("Target/Filter", "a\\;b\\|c\\{d")));
}

TEST_P(ConfigReportLocales, DosimeterRows) {
    config->DetectorName(3);
    config->AirDensityCorrection(true);
    // 22.5, 0.5 and -1.5 are exact in binary floating point, so the expected texts do not depend
    // on rounding.
    config->TemperatureValue(22.5f);
    config->InternalTemperatureOffset(0.5f);
    config->InternalPressureOffset(-1.5f);
    config->IonChamberName("IC;1");
    config->CalFactor("1.05");
    config->CalConstant("2");
    config->TVDoseUnit(1);
    config->TVDoseRateUnit(1);
    // One snapshot of the body with the settings above. The later checks on text still refer to it
    // even after the dose units have been changed, while the checks that call body() see the new
    // units.
    const std::string text = body();
    EXPECT_NE(text.find(item("Air Density Correction", "ON")), std::string::npos);
    EXPECT_NE(text.find(item("User Set Temperature", n("22.5"))), std::string::npos);
    EXPECT_NE(text.find(item("Dose Rate Unit", "Gy/Min")), std::string::npos);
    // A charge per second as its rows spell it, the ampere.
    config->TVDoseUnit(2);
    // The same rate code reads differently by dose unit: code 1 gave "Gy/Min" for unit 1 and gives
    // "C/Min" for unit 2, where code 0 is written "A".
    config->TVDoseRateUnit(0);
    EXPECT_NE(body().find(item("Dose Rate Unit", "A")), std::string::npos);
    config->TVDoseRateUnit(1);
    EXPECT_NE(body().find(item("Dose Rate Unit", "C/Min")), std::string::npos);
    // Each sensor row shows its own member.
    EXPECT_NE(text.find(item("Internal Temperature Offset", n("0.5")) +
                        item("Internal Pressure Offset", n("-1.5"))),
              std::string::npos);
    // These rows come last and their labels are not indented. The semicolon in the chamber name is
    // escaped, as it would otherwise end the row.
    EXPECT_TRUE(text.ends_with("|Ion Chamber Name|IC\\;1;|Cal Factor|1.05;|Cal Constant|2;"));

    config->AirDensityCorrection(false);
    // A mode without a text of its own keeps its row and leaves the value cell empty.
    config->TVMode(5);
    // Without a chamber name the calibration rows go too, although CalFactor and CalConstant still
    // hold their values.
    config->IonChamberName("");
    const std::string off = body();
    EXPECT_NE(off.find(item("Air Density Correction", "OFF")), std::string::npos);
    EXPECT_NE(off.find(item("Mode", "")), std::string::npos);
    // Each word is joined to the "User Set " label prefix before the search. The temperature is
    // still stored as 22.5, so its row disappears because the correction is off.
    for (const char* absent : {"Temperature", "Pressure|", "Sensor", "Cal Factor"}) {
        EXPECT_EQ(off.find(std::string("|      User Set ") + absent), std::string::npos);
    }
    EXPECT_EQ(off.find("Sensor Adjust"), std::string::npos);
    EXPECT_EQ(off.find("Cal Factor"), std::string::npos);
    EXPECT_TRUE(off.ends_with("|Ion Chamber Name|No Ion Chamber;"));
}

TEST_P(ConfigReportLocales, MachineSettingsRowLists) {
    // Begins with the semicolon that ends the previous row, so the heading is found only as the
    // start of a row of its own.
    const std::string head = ";|Machine Settings;";
    // Returns the rows after the heading up to the end of the body, or an empty string when there
    // is no heading. An expected first row then fails to match instead of being found elsewhere in
    // the table.
    const auto machine = [&] {
        const std::string text = body();
        const auto at = text.find(head);
        return at == std::string::npos ? std::string() : text.substr(at + head.size());
    };
    config->OwnerTestID(100);
    // 80.1 has no exact float value. Expecting "80.1" checks that the number is printed to float
    // precision, without the extra digits a plain widening to double would show.
    config->pMachineKV(80.1f);
    EXPECT_EQ(machine(), item("SDD", "26 Inches") + item("Generator Setup", "mAs") +
                             item("Focal Spot Size", "Large") + item("kVp", n("80.1 KV")) +
                             item("mAs", "10 mAs"));
    // Setup 2 replaces the single mAs row with one row for mA and one for time.
    config->GeneratorSetup(2);
    EXPECT_TRUE(machine().ends_with(item("Generator Setup", "mA*Time") +
                                    item("Focal Spot Size", "Large") + item("kVp", n("80.1 KV")) +
                                    item("mA", "200 mA") + item("Time", "100 ms")));
    // A setup code without a label of its own is printed as "mAs", but the rows that follow are
    // still the mA and time pair. The label and the row list are thus chosen separately.
    config->GeneratorSetup(7);
    EXPECT_TRUE(machine().ends_with(item("Generator Setup", "mAs") +
                                    item("Focal Spot Size", "Large") + item("kVp", n("80.1 KV")) +
                                    item("mA", "200 mA") + item("Time", "100 ms")));
    config->SDDUnit(1);
    config->pSDDValue(40);
    EXPECT_TRUE(machine().starts_with(item("SDD", "40 Inches")));
    config->SDDUnit(0);
    EXPECT_TRUE(machine().starts_with(item("SDD", "40 Centimeters")));
    // The rows for this test read "26 cm" for SDD although 40 was just stored, so they do not
    // follow the SDD value and unit set above.
    config->OwnerTestID(1200);
    config->pMachineAnode("W|x");
    // An empty filter keeps its row with an empty cell, unlike the empty target/filter name, whose
    // row is dropped.
    config->pMachineFilter("");
    EXPECT_EQ(machine(), item("SDD", "26 cm") + item("kVp", n("80.1 KV")) + item("Time", "100 ms") +
                             item("Anode(Target)", "W\\|x") + item("Filter", ""));
    config->OwnerTestID(900);
    config->FocalSpotSize(2);
    EXPECT_TRUE(machine().starts_with(item("Focal Spot Size", "Small")));
    // 0 prints the same as 2, so a focal spot that was not chosen is not shown as "Large".
    config->FocalSpotSize(0);
    EXPECT_TRUE(machine().starts_with(item("Focal Spot Size", "Small")));

    config->OwnerTestID(1100);
    // Empty and blank thickness both give an empty cell, without a lone "cm" behind it.
    for (const char* blank : {"", "  "}) {
        config->pBreastThickness(blank);
        EXPECT_TRUE(machine().starts_with(item("Breast Thickness", ""))) << blank;
    }
    // A decimal comma in the stored text is read in both locales: "4,5" prints as "4.5 cm" under
    // "C" and as "4,5 cm" under the other.
    config->pBreastThickness("4,5");
    // An empty fraction prints as 0, in contrast to the empty thickness above, which stays blank.
    config->pGlandularFraction("");
    // 1E999 is beyond the range of a double. The row must still print, with 0 as its value, and
    // the print must not fail.
    config->pSourceToBuckyDistance("1E999");
    const std::string aec = machine();
    EXPECT_TRUE(
        aec.starts_with(item("Breast Thickness", n("4.5 cm")) + item("Glandular Fraction", "0")));
    EXPECT_NE(aec.find(item("Souce to Bucky Distance", "0 cm")), std::string::npos);

    // For tests without machine settings the heading must be gone entirely. A double semicolon
    // would mean that an empty row was left in its place.
    for (const std::int32_t id : {1, 400, 600, 1000, 1300}) {
        config->OwnerTestID(id);
        EXPECT_EQ(body().find(";;"), std::string::npos) << id;
        EXPECT_EQ(body().find("Machine Settings"), std::string::npos) << id;
    }
}

// A value judged rows are computed from that the stored configuration left out prints as the
// test's default it holds, marked so: never as if it were written. One written, and one no row
// is computed from, print as they stand.
TEST_F(ConfigReport, AValueLeftOutThatRowsAreComputedFromIsMarkedTheDefault) {
    // Builds a new configuration from the test's defaults and then loads the XML over them. The
    // order matters: defaults applied after Load would overwrite the values that were written. It
    // also replaces the fixture's config, so later edits act on the last one loaded.
    const auto loaded = [&](std::int32_t test, const std::string& children) {
        auto document = std::make_shared<host::DataDocument>();
        document->LoadXml("<PlugInData PlugIn=\"Halvex\"><NumberOfExposures>1</NumberOfExposures>" +
                              children + "</PlugInData>",
                          "config");
        config = std::make_shared<CConfigCommon>();
        config->DefaultValues(test);
        config->Load(document->RootElement(), nullptr);
        return body();
    };
    const std::string aec = loaded(1100,
                                   "<MeasuredHVL>0.32</MeasuredHVL><BreastThickness>4.5"
                                   "</BreastThickness><SouceToBuckyDistance>65"
                                   "</SouceToBuckyDistance>");
    // Rows with and without the mark are checked in one list. Since item() closes the cell with a
    // semicolon, "4.5 cm" does not match a row that carries the mark by mistake.
    for (const std::string& marked :
         {item("Nominal KV", "25 KV (default: not written)"),
          item("Glandular Fraction", "0.5 (default: not written)"),
          item("Source to Detector Distance", "26 cm (default: not written)"),
          item("Correction Factor", "1 (default: not written)"),
          item("Target Material", "Mo (default: not written)"),
          item("Filter", "Mo (default: not written)"), item("Breast Thickness", "4.5 cm"),
          item("Souce to Bucky Distance", "65 cm"), item("Measured HVL", "0.32 mm Al"),
          item("Phantom", "")}) {
        EXPECT_NE(aec.find(marked), std::string::npos) << marked << "\n" << aec;
    }
    // The default and the written value are both 25, so the mark is the only difference between
    // these two checks.
    EXPECT_NE(loaded(900, "").find(item("kVp", "25 KV (default: not written)")), std::string::npos);
    EXPECT_NE(loaded(900, "<MachineKV>25</MachineKV>").find(item("kVp", "25 KV")),
              std::string::npos);
    // Set by an edit, it is the value written.
    config->pMachineKV(28);
    EXPECT_NE(body().find(item("kVp", "28 KV")), std::string::npos);
}

TEST_P(ConfigReportLocales, RadioAccuracyTable) {
    exposures(200, 2);
    // The stored texts mix point and comma. Both are read as the same number in either locale, and
    // the output then uses the locale's own separator.
    column(CConfigCommon::ExposureKV, {"80", "80,5"});
    column(CConfigCommon::ExposureMAS, {"", "12"});
    column(CConfigCommon::ExposureFocalSpot, {"1.0", "1,0"});
    // A set-point left empty prints nothing: never a 0 nobody set.
    EXPECT_EQ(exposureRows(),
              (std::vector<std::string>{"|  Focal Spot Size|     kVp|     mAs;",
                                        "|            Large|        80|;",
                                        "|            Large|      " + n("80.5") + "|        12;"}));
    const auto report = print();
    // Table 1 is the exposure header. Its three data columns, 1700 + 1000 + 1000, add up to the
    // 3700 by which the rule extends: from 720 to 4420.
    EXPECT_EQ(report->tables[1].format, "<+600|<+1700|<+1000|<+1000;");
    // Rules run L..L+3700.
    bool rule = false;
    for (const auto& c : report->r->calls()) {
        rule = rule || c == "DrawLine(720, 2800, 4420, 2800)";
    }
    EXPECT_TRUE(rule);

    // With setup 2 the mAs column becomes an mA and a ms column, which also adds a fourth data
    // column to the format. The second exposure has neither value and leaves both cells empty.
    config->GeneratorSetup(2);
    column(CConfigCommon::ExposureMA, {"100"});  // shorter than the exposures
    column(CConfigCommon::ExposureTime, {"20"});
    const auto rows = exposureRows();
    EXPECT_EQ(rows,
              (std::vector<std::string>{"|  Focal Spot Size|     kVp|     mA|    ms;",
                                        "|            Large|        80|       100|        20;",
                                        "|            Large|      " + n("80.5") + "||;"}));
    EXPECT_EQ(print()->tables[1].format, "<+600|<+1700|<+1000|<+1000|<+1000;");
}

TEST_P(ConfigReportLocales, RadioLinearityTable) {
    exposures(300, 3);
    // The first row's cell stays empty although its value is 1. From the second row on, "1.0"
    // reads as "Yes" and "2" as "No".
    column(CConfigCommon::ExposureAdjacent, {"1", "1.0", "2"});
    // The third exposure has no focal spot value, and its row still prints "Small".
    column(CConfigCommon::ExposureFocalSpot, {"1", "2"});
    column(CConfigCommon::ExposureMAS, {"10", "2,5", ""});
    EXPECT_EQ(exposureRows(), (std::vector<std::string>{
                                  "|  Adjacent|Focal Spot Size|     Set mAs;",
                                  "||            Large|            10;",
                                  "|        Yes|            Small|           " + n("2.5") + ";",
                                  "|         No|            Small|;"}));
    // With setup 2 the set-point column shows the mA values under another title, padded to 15
    // characters instead of 14.
    config->GeneratorSetup(2);
    column(CConfigCommon::ExposureMA, {"100"});
    const auto rows = exposureRows();
    EXPECT_EQ(rows[0], "|  Adjacent|Focal Spot Size|      Set mA;");
    EXPECT_EQ(rows[1], "||            Large|            100;");
}

TEST_P(ConfigReportLocales, FluoroAndMammoTables) {
    exposures(500, 5);
    // Covers no value, plain numbers, a number followed by other text and one with more digits
    // than a double can show.
    column(CConfigCommon::ExposureKV, {"", "1", "2", "50%", "12345678901234567890"});
    column(CConfigCommon::ExposureMA, {"", "1,5"});
    const auto fluoro = exposureRows();
    EXPECT_EQ(fluoro[0], "|          kVp|          mA;");
    EXPECT_EQ(fluoro[1], "||;");
    EXPECT_EQ(fluoro[2], "|" + std::string(16, ' ') + "1|" + std::string(12, ' ') + n("1.5") + ";");
    // The padding follows the stored text and not the printed one: "50%" has 3 characters, so 17 -
    // 3 = 14 blanks come before the printed "50".
    EXPECT_EQ(fluoro[4], "|" + std::string(14, ' ') + "50|;");
    // Twenty digits are cut to fifteen significant ones and written with an exponent.
    EXPECT_TRUE(fluoro[5].starts_with("|1" + n(".23456789012346") + "E+19|"));

    exposures(1100, 3);
    // The width here is 10. "12.50" gets 10 - 5 = 5 blanks although it prints as "12.5", and the
    // twelve-digit value is longer than the cell, so it gets none and is not cut.
    column(CConfigCommon::ExposureMAS, {"12.50", "2,5", "123456789012"});
    EXPECT_EQ(exposureRows(),
              (std::vector<std::string>{"|    mAs;", "|     " + n("12.5") + ";",
                                        "|       " + n("2.5") + ";", "|123456789012;"}));

    exposures(1200, 3);
    // "65 cm" prints as 65, but its five characters leave 17 - 5 = 12 blanks, against 15 for the
    // plain "65".
    column(CConfigCommon::ExposureSID, {"65", "60,5", "65 cm"});
    column(CConfigCommon::ExposureMAS, {"20", ""});
    EXPECT_EQ(exposureRows(), (std::vector<std::string>{
                                  "|          SID(cm)|          mAs;",
                                  "|" + std::string(15, ' ') + "65|" + std::string(13, ' ') + "20;",
                                  "|" + std::string(13, ' ') + n("60.5") + "|;",
                                  "|" + std::string(12, ' ') + "65|;"}));
}

TEST_P(ConfigReportLocales, FluoroRateTable) {
    exposures(700, 3);
    column(CConfigCommon::ExposureKV, {"80", "80"});
    column(CConfigCommon::ExposureMA, {"1,5"});
    // The texts are 6, 20 and 25 characters long against a width of 21, which gives 15 blanks, one
    // blank and none. The longest is printed in full.
    column(CConfigCommon::ExposurePhantomThickness,
           {"2.5 cm", std::string(20, 'p'), std::string(25, 'p')});
    // "v1.2" does not start with a number, so its point stays in both locales, while "2.5 cm"
    // takes the locale's separator.
    column(CConfigCommon::ExposureMode, {"v1.2", std::string(21, 'm')});
    const auto rows = exposureRows();
    EXPECT_EQ(rows[0], "|    kVp|     mA| Phantom Thickness|               Mode;");
    EXPECT_EQ(rows[1], "|        80|      " + n("1.5") + "|" + std::string(15, ' ') + n("2.5 cm") +
                           "|" + std::string(17, ' ') + "v1.2;");
    EXPECT_EQ(rows[2], "|        80|| " + std::string(20, 'p') + "|" + std::string(21, 'm') + ";");
    // Columns differ when a value is not there: kVp and mA become empty cells, whereas the mode is
    // a text padded to its full width of 21 blanks.
    EXPECT_EQ(rows[3], "|||" + std::string(25, 'p') + "|" + std::string(21, ' ') + ";");
    // Rules to L+6500, column lines at L+0 ... 6000.
    std::set<std::string> lines;
    // The set answers whether a line was drawn at all. The search for the right edge below goes
    // through the recorded calls again, because there each piece matters.
    const auto report = print();
    for (const auto& c : report->r->calls()) {
        lines.insert(c);
    }
    EXPECT_TRUE(lines.count("DrawLine(720, 2800, 7220, 2800)"));
    // The steps between the lines are the column widths 1000, 1000, 2000 and 2000. The last line
    // stands at 6720, short of the rule's end at 7220.
    for (const int x : {720, 1720, 2720, 4720, 6720}) {
        EXPECT_TRUE(lines.count("DrawLine(" + std::to_string(x) + ", 2800, " + std::to_string(x) +
                                ", 2960)"))
            << x;
    }
    // A continuous line at the right edge of the printable area beside the table, from above
    // the header to below the last row, drawn in pieces.
    const int right = report->r->PageRight(-1);
    std::vector<std::pair<int, int>> pieces;
    for (const auto& line : report->r->calls()) {
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        // sscanf returns 4 only for a DrawLine call with four numbers, so other calls drop out.
        // Requiring both x values to equal the right edge leaves just the vertical pieces there.
        if (std::sscanf(line.c_str(), "DrawLine(%d, %d, %d, %d)", &x1, &y1, &x2, &y2) == 4 &&
            x1 == right && x2 == right) {
            // Stored as top and bottom whichever way the line was drawn, since the sweep below
            // needs the smaller y first.
            pieces.emplace_back(std::min(y1, y2), std::max(y1, y2));
        }
    }
    ASSERT_GE(pieces.size(), 5U) << "the spacer's, the header's and each row's";
    std::sort(pieces.begin(), pieces.end());
    // With the pieces sorted by their top, reached is the lowest point covered so far. Pieces 2640
    // to 2800 and 2800 to 2960 join up, while one starting at 2970 after them would be reported as
    // a gap.
    int reached = pieces.front().second;
    for (const auto& [from, to] : pieces) {
        EXPECT_LE(from, reached) << "a gap in the right edge at " << reached;
        // The maximum is needed because a short piece may lie inside a longer one, and taking its
        // end would move reached back up.
        reached = std::max(reached, to);
    }
    EXPECT_LE(pieces.front().first, 2800);
    EXPECT_GE(reached, 2960);
}

TEST_F(ConfigReport, LongTableContinuesOverPagesEveryRowOnceInOrder) {
    exposures(700, 255);
    std::vector<std::string> kv;
    for (int i = 0; i < 255; ++i) {
        kv.push_back(std::to_string(i));
    }
    column(CConfigCommon::ExposureKV, kv);
    const auto report = print();
    // 1 configuration table + 1 header + 255 rows = 257, so the header is not printed again on the
    // following pages.
    ASSERT_EQ(report->tables.size(), 257u);
    for (int i = 0; i < 255; ++i) {
        const std::string& body = report->tables[static_cast<std::size_t>(i) + 2].body;
        // Each number is padded to 10 characters: "7" gets nine blanks and "254" seven. The
        // numbers have at most three digits, so the subtraction cannot go below zero.
        EXPECT_TRUE(body.starts_with("|" + std::string(10 - kv[i].size(), ' ') + kv[i] + "|")) << i;
    }
    // More than one page break is needed, or the count of moved rows below would prove little.
    EXPECT_GT(report->r->PageNumber(), 2);
    // Each moved row gets its rule 225 below the page top (720) and the edge from there.
    std::size_t moved = 0;
    for (const auto& c : report->r->calls()) {
        moved += c == "DrawLine(720, 945, 7220, 945)";
    }
    // Every page after the first must begin with exactly one such rule, so the count equals the
    // number of page breaks.
    EXPECT_EQ(moved, static_cast<std::size_t>(report->r->PageNumber() - 1));
}

TEST_F(ConfigReport, TableNearThePageBottomStartsOnANewPage) {
    exposures(500, 1);
    // The configuration table's height, then a start that leaves less than 500 below it.
    const auto first = print();
    std::int32_t after = 0;
    const auto& all = first->r->calls();
    const auto printed = std::find_if(all.begin(), all.end(),
                                      [](const auto& c) { return c.rfind("PrintTable", 0) == 0; });
    // Takes the first recorded reading of CurrentY after the first PrintTable. The prefix
    // "CurrentY -> " is 12 characters long, so the number begins at offset 12. The loop stops once
    // a value has been found.
    for (auto it = printed; it != all.end() && after == 0; ++it) {
        if (it->rfind("CurrentY -> ", 0) == 0) {
            after = std::stoi(it->substr(12));
        }
    }
    ASSERT_GT(after, 720);
    auto report = std::make_shared<Wrapper>(
        std::make_shared<host::report::RecordingReport>(host::languageService()));
    // after - 720 is the height used on a page whose top is 720. Starting that height plus 300
    // above the page bottom leaves 300 once the table is printed. With after = 2800, the start is
    // 2380 above the bottom.
    report->CurrentY(report->PageBottom(-1) - 300 - (after - 720));
    // Drops the calls made while setting up, so a NewPage found below comes from this print.
    report->r->clear();
    config->PrintReport(report);
    const auto& calls = report->r->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "NewPage"), calls.end());
    // The configuration table, the header and one row: the move to a new page neither loses nor
    // repeats a table.
    EXPECT_EQ(report->tables.size(), 3u);
}

TEST_F(ConfigReport, TallRowIsNotDropped) {
    // A mode with many line breaks is taller than the room left on the page.
    exposures(700, 3);
    column(CConfigCommon::ExposureMode, {"a", std::string(60, '\n') + "tall", "c"});
    auto report = std::make_shared<Wrapper>(
        std::make_shared<host::report::RecordingReport>(host::languageService()));
    // Starts far down the page, so the room left is small when the tall row comes up.
    report->CurrentY(9000);
    config->PrintReport(report);
    // The configuration table, the header and all three rows. The last one is checked next, to
    // show that printing went on after the tall row.
    ASSERT_EQ(report->tables.size(), 5u);
    EXPECT_TRUE(report->tables[4].body.ends_with("c;"));
}

TEST_F(ConfigReport, FailingReportCallsCostOnlyThemselves) {
    exposures(500, 2);
    column(CConfigCommon::ExposureKV, {"80", "90"});
    // Writes the configuration to XML text. Comparing it before and after shows that printing,
    // even when calls fail, leaves the stored settings as they were.
    const auto saved = [&] {
        auto document = std::make_shared<host::DataDocument>();
        document->RootElement(config->Save(document));
        return document->XmlText();
    };
    const std::string before = saved();
    struct Case {
        std::set<std::string> failing;
        std::size_t tables;
    };
    // The expected count is 4 in each case: the configuration table, the header and two rows. The
    // wrapper keeps a table before it raises, so the one that fails is counted as well.
    for (const Case& c : {Case{{"GetText"}, 4}, Case{{"PrintTable1"}, 4}, Case{{"DrawLine"}, 4}}) {
        auto report = std::make_shared<Wrapper>(
            std::make_shared<host::report::RecordingReport>(host::languageService()));
        report->failing = c.failing;
        EXPECT_NO_THROW(config->PrintReport(report));
        EXPECT_EQ(report->tables.size(), c.tables) << *c.failing.begin();
        // The last exposure must still be reached after the failure: "90" behind 17 - 2 = 15
        // blanks.
        EXPECT_TRUE(report->tables.back().body.starts_with("|" + std::string(15, ' ') + "90|"));
        // When no text can be fetched, the labels come out empty but the separators, indents and
        // font codes stay, so the table keeps its shape.
        if (c.failing.count("GetText")) {
            EXPECT_EQ(report->tables[0].header, "|{\\i\\b }|{\\i\\b };");
            EXPECT_TRUE(report->tables[0].body.starts_with("|;|      |;|      |;"));
        }
    }
    EXPECT_EQ(saved(), before);
}

}  // namespace
}  // namespace testlib
