/*
 * Checks a newly built CResultMQSA and its getters and setters, with nothing saved or loaded. One
 * table of expected shapes drives the bounds checks, and further tests cover default marks, labels
 * and dates, the label writer called directly, and what a setter does with tables of unusual
 * bounds. The fixture fixes both the language texts and the clock before a record exists, because
 * the constructor already fills in today's date and the labels. Getters and setters share one name
 * and differ only in their parameters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <automation/dates.h>
#include <automation/error.h>
#include <automation/locale.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CResultMQSA.h"
#include "testlib/SurveyTables.h"

namespace testlib {
namespace {

using Table = automation::Array<std::string>;

// ReDim takes inclusive bounds, so table(11, 5) spans rows 0 to 10 and columns 0 to 4, with every
// cell empty.
Table table(std::int32_t rows, std::int32_t columns) {
    Table t;
    t.ReDim({{0, rows - 1}, {0, columns - 1}});
    return t;
}

// Four numbered texts are enough here: labels that use other keys are expected in their English
// wording.
class SurveyRecordTest : public testing::TestlibTest {
  protected:
    SurveyRecordTest() {
        writeTexts("en", "22684=Lesebereich\n22827=Annehmbar\n22777=Null\n22722=Aktuell\n");
    }
    // As a member, the fixed clock is in place before a test body builds its record. A leap day
    // makes the expected parts "29", "2" and "2024", whatever day the tests run.
    automation::ScopedWallClock wallClock{automation::DateSerial(2024, 2, 29)};
};

// Rows and columns are counts, so the highest expected index is one less: 6 and 13 mean bounds of
// 5 and 12.
struct Shape {
    const char* name;
    // The const, parameterless signature picks the getter out of the overloads that share the name
    // with a setter.
    Table (CResultMQSA::*get)() const;
    std::int32_t rows;
    std::int32_t columns;
};

const Shape kShapes[] = {
    {"Evaluation", &CResultMQSA::Evaluation, 6, 13},
    {"DeviXrayLightField", &CResultMQSA::DeviXrayLightField, 10, 6},
    {"DeviXrayEdgeImageReceptor", &CResultMQSA::DeviXrayEdgeImageReceptor, 8, 6},
    {"Alignment", &CResultMQSA::Alignment, 2, 6},
    {"Resolution", &CResultMQSA::Resolution, 9, 6},
    {"ThicknesskVpTracking", &CResultMQSA::ThicknesskVpTracking, 10, 8},
    {"DensityControlFunction", &CResultMQSA::DensityControlFunction, 14, 6},
    {"ImageModeTracking", &CResultMQSA::ImageModeTracking, 11, 8},
    {"SmallCassettes", &CResultMQSA::SmallCassettes, 35, 4},
    {"LargeCassettes", &CResultMQSA::LargeCassettes, 35, 4},
    {"ArtifactEvaluation", &CResultMQSA::ArtifactEvaluation, 13, 6},
    {"ImageQuality", &CResultMQSA::ImageQuality, 22, 4},
    {"Viewbox", &CResultMQSA::Viewbox, 11, 5},
    {"PreliminaryResults", &CResultMQSA::PreliminaryResults, 13, 2},
    {"SummaryPage", &CResultMQSA::SummaryPage, 33, 2},
};

TEST_F(SurveyRecordTest, NewRecordHoldsTodayTheTablesAndTheDefaultMarks) {
    for (const char* locale : testing::kLocales) {
        SCOPED_TRACE(locale);
        // The locale must be set before the record is built, since the constructor writes the
        // dates as text in the current locale.
        automation::ScopedLocale scoped(automation::LocaleSettings::fromName(locale));
        CResultMQSA result;
        for (const auto& shape : kShapes) {
            SCOPED_TRACE(shape.name);
            const Table t = (result.*shape.get)();
            // An assertion, because the two-dimensional bounds asked for next mean nothing on a
            // table of another rank.
            ASSERT_EQ(t.dimensions(), 2);
            EXPECT_EQ(t.LBound(1), 0);
            EXPECT_EQ(t.UBound(1), shape.rows - 1);
            EXPECT_EQ(t.LBound(2), 0);
            EXPECT_EQ(t.UBound(2), shape.columns - 1);
        }
        EXPECT_EQ(result.Day(), "29");
        EXPECT_EQ(result.Month(), "2");
        EXPECT_EQ(result.Year(), "2024");
        for (const auto& [day, month, year] :
             {std::tuple{result.IQDay1(), result.IQMonth1(), result.IQYear1()},
              std::tuple{result.IQDay2(), result.IQMonth2(), result.IQYear2()}}) {
            EXPECT_EQ(day, "29");
            EXPECT_EQ(month, "2");
            EXPECT_EQ(year, "2024");
        }
        // The expected text is made under the same scoped locale, so one comparison serves every
        // locale's date order and separators.
        const std::string picked = automation::shortDateText(automation::DateSerial(2024, 2, 29));
        EXPECT_EQ(result.SurveyDate(), picked);
        EXPECT_EQ(result.IQDate1(), picked);
        EXPECT_EQ(result.IQDate2(), picked);

        const Table pr = result.PreliminaryResults();
        for (std::int32_t row = 0; row <= 12; ++row) {
            EXPECT_EQ(pr(row, 0), "22237::Pass");
            // Only the last of the 13 rows starts as not applicable, and only in the second
            // column.
            EXPECT_EQ(pr(row, 1), row == 12 ? "22239::NA" : "22237::Pass");
        }
        const Table sp = result.SummaryPage();
        // These rows carry no mark in either column; a new record shows "-" there instead of a
        // default pass.
        const std::vector<int> unmarked{1, 5, 8, 12, 14, 16, 18, 19, 20, 21, 24, 26, 30};
        for (std::int32_t row = 0; row <= 32; ++row) {
            SCOPED_TRACE(row);
            const bool dash = std::find(unmarked.begin(), unmarked.end(), row) != unmarked.end();
            // These rows start as a pass in column 0 but as not applicable in column 1.
            const bool acrOnly = row == 11 || row == 31 || row == 32;
            EXPECT_EQ(sp(row, 0), dash ? "-" : "22237::Pass");
            EXPECT_EQ(sp(row, 1), dash ? "-" : acrOnly ? "22239::NA" : "22237::Pass");
        }
        const Table comments = result.pComment();
        ASSERT_EQ(comments.dimensions(), 1);
        EXPECT_EQ(comments.LBound(), 0);
        EXPECT_EQ(comments.UBound(), 9);
        for (const auto& comment : comments) {
            EXPECT_EQ(comment, "");
        }
        EXPECT_EQ(result.pLBIndex(), 0);
        EXPECT_EQ(result.PreliminaryResultsRemark(), "");
        EXPECT_EQ(result.Site(), "");
    }
}

TEST_F(SurveyRecordTest, NewRecordWritesTheLabelsAndDefaults) {
    CResultMQSA result;
    const Table viewbox = result.Viewbox();
    EXPECT_EQ(viewbox(0, 0), " ");
    EXPECT_EQ(viewbox(1, 1), "Lesebereich 1");
    EXPECT_EQ(viewbox(1, 2), "Lesebereich 2");
    EXPECT_EQ(viewbox(1, 3), "Lesebereich 3");
    EXPECT_EQ(viewbox(0, 2), "Radiologist's Viewboxes");
    EXPECT_EQ(viewbox(2, 1), "");

    const Table dcf = result.DensityControlFunction();
    // The middle step takes its text from the language file, so row 9 reads "Null" under this
    // fixture; the other steps are fixed signs and digits.
    const char* steps[] = {"-4", "-3", "-2", "-1", "Null", "+1", "+2", "+3", "+4"};
    // The image numbers skip 9: the last step, in row 13, belongs to image 10.
    const char* images[] = {"1", "2", "3", "4", "5", "6", "7", "8", "10"};
    for (std::int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(dcf(5 + i, 0), steps[i]);
        EXPECT_EQ(dcf(5 + i, 1), images[i]);
        EXPECT_EQ(dcf(5 + i, 2), "");
    }

    const Table artifacts = result.ArtifactEvaluation();
    for (std::int32_t row = 0; row <= 12; ++row) {
        for (std::int32_t column = 1; column <= 5; ++column) {
            // These three rows start at "0" in columns 1 to 5; the other rows start empty there.
            const bool acceptable = row == 5 || row == 8 || row == 11;
            EXPECT_EQ(artifacts(row, column), acceptable ? "0" : "") << row << "," << column;
        }
    }
    EXPECT_EQ(artifacts(8, 0), "Annehmbar");

    const Table quality = result.ImageQuality();
    EXPECT_EQ(quality(0, 0), "");
    EXPECT_EQ(quality(0, 2), "Aktuell");
    for (std::int32_t row = 1; row <= 21; ++row) {
        // The number of blanks is part of the default: row 14 holds two, row 16 only one. A change
        // that trims or evens them out fails here.
        const bool two = row == 7 || row == 8 || (row >= 13 && row <= 15) || row >= 19;
        EXPECT_EQ(quality(row, 3), two ? "  " : " ") << row;
    }
    EXPECT_EQ(quality(5, 0), quality(5, 1));
    EXPECT_EQ(quality(5, 1), "mAs change");

    const Table lightField = result.DeviXrayLightField();
    // The two top rows have no label in any of the six columns.
    for (std::int32_t column = 0; column <= 5; ++column) {
        EXPECT_EQ(lightField(0, column), "");
        EXPECT_EQ(lightField(1, column), "");
    }
    EXPECT_EQ(lightField(9, 0), "Sum as % of SID");
    EXPECT_EQ(result.ThicknesskVpTracking()(9, 6), "To");
    EXPECT_EQ(result.ImageModeTracking()(7, 7), " ");
    EXPECT_EQ(result.SmallCassettes()(34, 2), "Density Range");
    EXPECT_EQ(result.SmallCassettes()(34, 3), "");
}

TEST_F(SurveyRecordTest, EachLabelIsLookedUpOnItsOwnAndAFailingLookupEmptiesOnlyItsCell) {
    std::vector<std::string> asked;
    Table viewbox = table(11, 5);
    WriteSurveyLabels(viewbox, SurveyTableId::Viewbox, [&](const std::string& key) {
        asked.push_back(key);
        // The key is counted before the test, so this is the sixth call. Calls 5 and 7 still give
        // "T5 1" and "T7 3", while the cell of call 6 ends up empty, without even its " 2" suffix.
        if (asked.size() == 6) {  // Reading Area, column 2
            automation::raise(5);
        }
        return "T" + std::to_string(asked.size());
    });
    EXPECT_EQ(asked.size(), 17u);  // 19 cells, two of them blanks without a key
    EXPECT_EQ(viewbox(1, 1), "T5 1");
    EXPECT_EQ(viewbox(1, 2), "");
    EXPECT_EQ(viewbox(1, 3), "T7 3");
    EXPECT_EQ(viewbox(10, 0), "T17");

    // A smaller table keeps the cells it has.
    Table small = table(2, 2);
    // Labels whose cells lie outside the 2 by 2 table are skipped without an error. Cell (0, 0)
    // stays a blank and not "x", because a label without a key is written without a lookup.
    WriteSurveyLabels(small, SurveyTableId::Viewbox, [](const std::string&) { return "x"; });
    EXPECT_EQ(small(0, 0), " ");
    EXPECT_EQ(small(1, 1), "x 1");
}

TEST_F(SurveyRecordTest, GetsAndLetsHandOutAndTakeCopies) {
    CResultMQSA result;
    Table resolution = result.Resolution();
    // Changes only the copy the getter returned; the record sees it once the table is passed back.
    resolution(7, 2) = "12";
    EXPECT_EQ(result.Resolution()(7, 2), "");
    result.Resolution(resolution);
    // Changed after the setter took the table, so the record must still hold "12".
    resolution(7, 2) = "14";
    EXPECT_EQ(result.Resolution()(7, 2), "12");

    // Other bounds replace the table with them; anything not two-dimensional keeps it.
    Table other;
    other.ReDim({{1, 3}, {2, 2}});
    // The setter removes the two bytes between each pair of brackets and keeps the brackets, at
    // every place they occur in the cell.
    other(3, 2) = "a[\xC2\xA4]b[\xC2\xA4]";
    result.Viewbox(other);
    EXPECT_EQ(result.Viewbox().LBound(1), 1);
    EXPECT_EQ(result.Viewbox().UBound(2), 2);
    EXPECT_EQ(result.Viewbox()(3, 2), "a[]b[]");
    // A one-dimensional table and one without dimensions are both ignored, so the upper row bound
    // stays 3 from the table before.
    result.Viewbox(Table(0, 4));
    result.Viewbox(Table());
    EXPECT_EQ(result.Viewbox().UBound(1), 3);

    Table list(0, 2);
    list(2) = "third";
    result.pComment(list);
    EXPECT_EQ(result.pComment().UBound(), 2);
    // For the comments the rule is turned round: they accept a one-dimensional table and ignore a
    // two-dimensional one.
    result.pComment(table(2, 2));
    EXPECT_EQ(result.pComment()(2), "third");
    Table fromGet = result.pComment();
    fromGet(2) = "changed";
    EXPECT_EQ(result.pComment()(2), "third");
}

TEST_F(SurveyRecordTest, ImageQualityLetCopiesTheSummaryValuesThatExist) {
    CResultMQSA result;
    result.pSummPage1Mass("kept");
    Table quality = table(22, 4);
    quality(14, 2) = "5";
    quality(17, 2) = "4";
    quality(20, 2) = "3";
    // The setter also copies column 2 of rows 14, 17 and 20 into the fiber, speck and mass scores,
    // so the mass value set before gives way to "3".
    result.ImageQuality(quality);
    EXPECT_EQ(result.pSummPage1Fiber(), "5");
    EXPECT_EQ(result.pSummPage1Speck(), "4");
    EXPECT_EQ(result.pSummPage1Mass(), "3");

    // Rows 0 to 19: the table is replaced, the mass value stays.
    Table shorter = table(20, 4);
    shorter(14, 2) = "6";
    shorter(17, 2) = "2";
    result.ImageQuality(shorter);
    EXPECT_EQ(result.ImageQuality().UBound(1), 19);
    EXPECT_EQ(result.pSummPage1Fiber(), "6");
    EXPECT_EQ(result.pSummPage1Speck(), "2");
    EXPECT_EQ(result.pSummPage1Mass(), "3");

    // Another table's let leaves them; a one-dimensional ImageQuality keeps everything.
    result.Viewbox(quality);
    result.ImageQuality(Table(0, 30));
    EXPECT_EQ(result.ImageQuality().UBound(1), 19);
    EXPECT_EQ(result.pSummPage1Fiber(), "6");
}

}  // namespace
}  // namespace testlib
