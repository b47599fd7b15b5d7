// The survey record in the host's documents: every section saved and loaded, numbers brought
// to the locale, labels to the language, and a failing value costing only itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <automation/locale.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/IDataNodeList.h>
#include <host/LanguageService.h>
#include <host/LoadLog.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CResultMQSA.h"
#include "testlib/RegistrySettings.h"
#include "testlib/SeparatedTable.h"
#include "testlib/SurveyTables.h"

namespace testlib {
namespace {

using Table = automation::Array<std::string>;
// Held as a std::string so that it joins with + and its size() steps over it when a stored table
// is cut up.
const std::string S(kTableSeparator);

// Ties a table's identifier to its getter and setter, so that one loop can fill, save and compare
// all the tables and still find their label definitions.
struct TableAccess {
    SurveyTableId id;
    std::function<Table(const CResultMQSA&)> get;
    std::function<void(CResultMQSA&, const Table&)> let;
};
// The lambdas are needed because getter and setter share a name: the call inside each one settles
// the overload by its arguments.
#define SURVEY_TABLE(name)                                                  \
    TableAccess {                                                           \
        SurveyTableId::name, [](const CResultMQSA& r) { return r.name(); }, \
            [](CResultMQSA& r, const Table& t) { r.name(t); }               \
    }
// SummaryPage and PreliminaryResults are not listed, so fill() leaves them alone and the round
// trip compares them separately. A table added here is covered by every loop over the list.
const TableAccess kTables[] = {
    SURVEY_TABLE(Evaluation),
    SURVEY_TABLE(DeviXrayLightField),
    SURVEY_TABLE(DeviXrayEdgeImageReceptor),
    SURVEY_TABLE(Alignment),
    SURVEY_TABLE(Resolution),
    SURVEY_TABLE(ThicknesskVpTracking),
    SURVEY_TABLE(DensityControlFunction),
    SURVEY_TABLE(SmallCassettes),
    SURVEY_TABLE(LargeCassettes),
    SURVEY_TABLE(ArtifactEvaluation),
    SURVEY_TABLE(ImageQuality),
    SURVEY_TABLE(Viewbox),
    SURVEY_TABLE(ImageModeTracking),
};
#undef SURVEY_TABLE

// The name comes from the macro's argument. It labels failures, makes up the value fill() writes,
// and lets the fixture test pick a text by name.
struct TextAccess {
    const char* name;
    std::function<std::string(const CResultMQSA&)> get;
    std::function<void(CResultMQSA&, const std::string&)> let;
};
#define SURVEY_TEXT(name)                                                                          \
    TextAccess {                                                                                   \
#name, [](const CResultMQSA& r) { return r.name(); },                                      \
                                                           [](CResultMQSA & r,                     \
                                                              const std::string& v) { r.name(v); } \
    }
// Every text the document keeps.
const TextAccess kTexts[] = {
    SURVEY_TEXT(Site),
    SURVEY_TEXT(Technologist),
    SURVEY_TEXT(RoomID),
    SURVEY_TEXT(Day),
    SURVEY_TEXT(Month),
    SURVEY_TEXT(Year),
    SURVEY_TEXT(IQDay1),
    SURVEY_TEXT(IQMonth1),
    SURVEY_TEXT(IQYear1),
    SURVEY_TEXT(IQDay2),
    SURVEY_TEXT(IQMonth2),
    SURVEY_TEXT(IQYear2),
    SURVEY_TEXT(XrayUnitManufacturer),
    SURVEY_TEXT(XrayUnitModel),
    SURVEY_TEXT(ProcessorManufacturer),
    SURVEY_TEXT(ProcessorModel),
    SURVEY_TEXT(FilmManufacturer),
    SURVEY_TEXT(GenInfoFilmType),
    SURVEY_TEXT(ScreenManufacturer),
    SURVEY_TEXT(GenInfoScreenType),
    SURVEY_TEXT(SID),
    SURVEY_TEXT(XrayTubeManufacturer),
    SURVEY_TEXT(XrayTubeModel),
    SURVEY_TEXT(AECposition),
    SURVEY_TEXT(DensityControl),
    SURVEY_TEXT(SmallCassetteID),
    SURVEY_TEXT(LargeCassetteID),
    SURVEY_TEXT(UniformityScreenType),
    SURVEY_TEXT(UniformityFilmType),
    SURVEY_TEXT(ProcessorUsed),
    SURVEY_TEXT(kVpSetting),
    SURVEY_TEXT(FocalSpot),
    SURVEY_TEXT(AECdensityControl),
    SURVEY_TEXT(SmallCassetteSize),
    SURVEY_TEXT(LargeCassetteSize),
    SURVEY_TEXT(SmallCassetteFilmEmulsion),
    SURVEY_TEXT(LargeCassetteFilmEmulsion),
    SURVEY_TEXT(AttenuatorType),
    SURVEY_TEXT(AttenuatorThickness),
    SURVEY_TEXT(AEkVpSetting),
    SURVEY_TEXT(DensityControlSetting),
    SURVEY_TEXT(Phantom),
    SURVEY_TEXT(AECdetectorPosition),
    SURVEY_TEXT(CassetteSize),
    SURVEY_TEXT(Cassette),
};
#undef SURVEY_TEXT

// Counts only labels that have a key. A blank such as cell (0, 0) of the Viewbox is defined
// without one, is not restored in another language, and so may be filled like any other cell.
bool isLabel(SurveyTableId id, std::int32_t row, std::int32_t column) {
    for (const auto& label : surveyTable(id).labels) {
        if (label.row == row && label.column == column && !label.key.empty()) {
            return true;
        }
    }
    return false;
}

// Keeps document order and repeated names, because tests check the order of the sections and count
// the "Measurement" elements.
std::vector<std::string> childNames(const std::shared_ptr<host::IDataElement>& node) {
    std::vector<std::string> names;
    const auto children = node->ChildNodes();
    for (std::int32_t i = 0; i < children->Count(); ++i) {
        names.push_back(children->Item(i)->Name());
    }
    return names;
}

// Each test gets a clean error list, the same seven texts in two languages, and one document that
// its saves go through. The helpers split a round trip into fill(), save() and reload(), so that a
// test can change the language, the locale or the stored element between the steps.
class SurveyStorage : public testing::TestlibTest {
  protected:
    SurveyStorage() {
        writeTexts("en",
                   "22237=Pass\n22238=Fail\n22239=NA\n22795=Compressed breast thickness\n"
                   "22684=Reading Area\n22810=Left edge deviation\n22721=Previous Film\n");
        writeTexts("de",
                   "22237=Bestanden\n22238=Nicht bestanden\n22239=Entfällt\n"
                   "22795=Brustdicke komprimiert\n22684=Lesebereich\n"
                   "22810=Abweichung links\n22721=Voriger Film\n");
        // The reporter is shared by the whole process, so errors left by an earlier test would
        // upset the counts taken here.
        host::errorReporter().Clear();
    }
    // Clears the reporter and a pending host error again, so that tests which provoke failures
    // leave nothing to the next one.
    ~SurveyStorage() override {
        host::errorReporter().Clear();
        automation::clearPendingHostError();
    }
    // Records used for saving and loading are initialized first, unlike the plain ones a
    // constructor test would use.
    std::shared_ptr<CResultMQSA> fresh() const {
        auto result = std::make_shared<CResultMQSA>();
        result->Initialize(nullptr);
        return result;
    }
    std::shared_ptr<host::IDataElement> save(CResultMQSA& result) { return result.Save(document); }
    // Loads into a new record, so a value that matches the saved one can only have come from the
    // element or from the defaults. No load log is passed; a test that reads the log calls Load
    // itself.
    std::shared_ptr<CResultMQSA> reload(const std::shared_ptr<host::IDataElement>& element) {
        auto loaded = fresh();
        loaded->Load(element, nullptr);
        return loaded;
    }
    // Every cell that is not a label gets a text of its own, without decimal separators.
    void fill(CResultMQSA& result) {
        for (const auto& t : kTables) {
            // The getter hands out a copy, so the filled table has to go back through the setter
            // below. For ImageQuality that setter also sets the scores, which is why they later
            // read "ImageQuality_14_2" and the like.
            Table table = t.get(result);
            for (std::int32_t row = 0; row <= table.UBound(1); ++row) {
                for (std::int32_t column = 0; column <= table.UBound(2); ++column) {
                    if (!isLabel(t.id, row, column)) {
                        // Table name, row and column make each text unique, for example
                        // "Viewbox_10_3", so a shifted or swapped cell shows up in a comparison.
                        table(row, column) = std::string(surveyTable(t.id).name) + "_" +
                                             std::to_string(row) + "_" + std::to_string(column);
                    }
                }
            }
            t.let(result, table);
        }
        // Every text is replaced, the date parts included: the day becomes "v_Day". Tests that
        // need real dates must set them after fill().
        for (const auto& t : kTexts) {
            t.let(result, std::string("v_") + t.name);
        }
    }
    // Returns the descriptions by value, so the list is a snapshot; Clear() on the reporter starts
    // a new count.
    std::vector<std::string> loggedErrors() const {
        std::vector<std::string> out;
        for (const auto& entry : host::errorReporter().Entries()) {
            out.push_back(entry.description);
        }
        return out;
    }

    std::shared_ptr<host::DataDocument> document = std::make_shared<host::DataDocument>();
};

TEST_F(SurveyStorage, EverySectionSurvivesASaveAndLoadInEitherLocale) {
    for (const char* locale : testing::kLocales) {
        SCOPED_TRACE(locale);
        automation::ScopedLocale scoped(automation::LocaleSettings::fromName(locale));
        auto result = fresh();
        fill(*result);
        Table comments(0, 9);
        for (std::int32_t k = 0; k <= 9; ++k) {
            // The line break, the semicolon and the bar check that a comment comes back unchanged
            // even with characters that often serve as delimiters.
            comments(k) = "comment " + std::to_string(k) + "\r\nline;|2";
        }
        result->pComment(comments);
        result->Comment("general");
        for (std::uint8_t row = 1; row <= 49; ++row) {
            // Column 2 marks an item as passed and column 3 as failed. The single failure in row 7
            // is enough to make the whole survey's status 2, a fail.
            result->MQSAClickHandle(row, row == 7 ? 3 : 2);
        }
        // This status belongs to the process and not to the record. It is set before the save and
        // put back to 0 before the load, so the 2 found afterwards must have come from the
        // document.
        RegistrySettings::BQC69(2);

        const auto element = save(*result);
        ASSERT_TRUE(element);
        // The streamed message is evaluated only when the expectation fails, that is when there is
        // a first entry, so front() is not reached on an empty list.
        EXPECT_TRUE(loggedErrors().empty()) << loggedErrors().front();
        const auto names = childNames(element);
        // The sections close the document in this order, and the names are spelled as the document
        // stores them.
        const std::vector<std::string> sections{
            "GeneralInformation", "Evaluation",   "Collimation",  "Resolution", "AEC",
            "Unifomity",          "ArtifactEval", "ImageQuality", "Viewbox",    "SummaryPage",
            "PreliminaryResults", "ResultComment"};
        // Must hold before the next line, which steps back from the end by the number of sections.
        ASSERT_GT(names.size(), sections.size());
        EXPECT_EQ(std::vector<std::string>(names.end() - sections.size(), names.end()), sections);
        // One element for each of the 49 marked items, all of them ahead of the sections.
        EXPECT_EQ(std::count(names.begin(), names.end(), "Measurement"), 49);

        RegistrySettings::BQC69(0);
        const auto loaded = reload(element);
        EXPECT_TRUE(loggedErrors().empty()) << loggedErrors().front();
        for (const auto& t : kTables) {
            EXPECT_EQ(t.get(*loaded), t.get(*result)) << surveyTable(t.id).name;
        }
        for (const auto& t : kTexts) {
            EXPECT_EQ(t.get(*loaded), t.get(*result)) << t.name;
        }
        EXPECT_EQ(loaded->pComment(), comments);
        EXPECT_EQ(loaded->Comment(), "general");
        EXPECT_EQ(loaded->Status(), 2);
        EXPECT_EQ(RegistrySettings::BQC69(), 2);
        EXPECT_EQ(loaded->SummaryPage(), result->SummaryPage());
        EXPECT_EQ(loaded->PreliminaryResults(), result->PreliminaryResults());
        // The phantom scores come from the stored grid.
        EXPECT_EQ(loaded->pSummPage1Fiber(), "ImageQuality_14_2");
        EXPECT_EQ(loaded->pSummPage1Mass(), "ImageQuality_20_2");
        // Puts the process-wide status back, so that the next locale starts from the same state.
        RegistrySettings::BQC69(0);
    }
}

TEST_F(SurveyStorage, LabelsComeBackInTheLoadingLanguageOnly) {
    auto result = fresh();
    fill(*result);
    const auto element = save(*result);
    // Switched between save and load: the document holds labels in the first language, and the
    // load has to replace them with German ones.
    host::languageService().Language("de");
    const auto loaded = reload(element);
    auto& language = host::languageService();
    for (const auto& t : kTables) {
        const Table table = t.get(*loaded);
        for (const auto& label : surveyTable(t.id).labels) {
            if (!label.key.empty()) {
                // The expected text is asked of the language service itself, so labels missing
                // from the small German file are compared too, by whatever the service returns for
                // their key. The suffix is added after the lookup and is not translated.
                EXPECT_EQ(
                    table(label.row, label.column),
                    language.GetText("Halvex", std::string(label.key)) + std::string(label.suffix))
                    << surveyTable(t.id).name << " " << label.row << "," << label.column;
            }
        }
    }
    EXPECT_EQ(loaded->Evaluation()(0, 0), "Brustdicke komprimiert");
    // A reading area keeps the number creation gives it.
    EXPECT_EQ(loaded->Viewbox()(1, 1), "Lesebereich 1");
    EXPECT_EQ(loaded->Viewbox()(1, 3), "Lesebereich 3");
    EXPECT_EQ(loaded->DeviXrayLightField()(2, 0), "Abweichung links");
    EXPECT_EQ(loaded->ImageQuality()(0, 1), "Voriger Film");
}

// Pins how many cells a load overwrites with labels. Adding or removing a keyed label means
// changing its count here; the 17 of the Viewbox are the same 17 lookups that the record test
// counts.
TEST_F(SurveyStorage, LabelCellsAreThoseTheLoadRestores) {
    const std::pair<SurveyTableId, int> counts[] = {
        {SurveyTableId::Evaluation, 30},
        {SurveyTableId::DeviXrayLightField, 8},
        {SurveyTableId::DeviXrayEdgeImageReceptor, 8},
        {SurveyTableId::Alignment, 2},
        {SurveyTableId::Resolution, 18},
        {SurveyTableId::ThicknesskVpTracking, 39},
        {SurveyTableId::DensityControlFunction, 23},
        {SurveyTableId::SmallCassettes, 24},
        {SurveyTableId::LargeCassettes, 24},
        {SurveyTableId::ArtifactEvaluation, 13},
        {SurveyTableId::ImageQuality, 31},
        {SurveyTableId::Viewbox, 17},
        {SurveyTableId::ImageModeTracking, 39},
    };
    for (const auto& [id, count] : counts) {
        int keyed = 0;
        for (const auto& label : surveyTable(id).labels) {
            // Labels without a key are left out of the count, as in isLabel(). A cell that was
            // both label and number would be open to replacement and to separator conversion in
            // the same load.
            keyed += label.key.empty() ? 0 : 1;
            // No cell is both a label and a number.
            EXPECT_FALSE(!label.key.empty() && isSurveyNumberCell(id, label.row, label.column))
                << surveyTable(id).name << " " << label.row << "," << label.column;
        }
        EXPECT_EQ(keyed, count) << surveyTable(id).name;
    }
}

TEST_F(SurveyStorage, NumberCellsTakeTheLoadingLocalesSeparator) {
    // Declared outside the block, so that the element outlives the comma locale in which it was
    // saved.
    std::shared_ptr<host::IDataElement> element;
    {
        automation::ScopedLocale comma(automation::LocaleSettings::fromName("de_DE.UTF-8"));
        auto result = fresh();
        auto evaluation = result->Evaluation();
        // Each table gets a comma in a number cell and another in a text cell. Only the first may
        // change on loading, so "28,5" becomes "28.5" while "0,03 mm Rh" stays.
        evaluation(2, 3) = "28,5";
        evaluation(2, 2) = "0,03 mm Rh";
        result->Evaluation(evaluation);
        auto resolution = result->Resolution();
        resolution(7, 3) = "13,5";
        resolution(1, 3) = "W,Rh";
        // Looks like a number but sits in a row that is not converted: the cell's position
        // decides, not its content.
        resolution(6, 3) = "1,8";
        result->Resolution(resolution);
        auto viewbox = result->Viewbox();
        viewbox(3, 1) = "3000,5";
        viewbox(2, 1) = "Room 1,2";
        result->Viewbox(viewbox);
        auto artifacts = result->ArtifactEvaluation();
        // The same value goes into rows 2 and 6, and only row 2 is a number cell, so the two come
        // back as "1.45" and "1,45".
        artifacts(2, 3) = "1,45";
        artifacts(6, 3) = "1,45";
        result->ArtifactEvaluation(artifacts);
        auto small = result->SmallCassettes();
        small(2, 0) = "A,1";
        small(2, 3) = "1,25";
        result->SmallCassettes(small);
        // Single texts follow the same rule: the cassette's identifier keeps its comma, while the
        // SID is a number and becomes "65.5".
        result->SmallCassetteID("C,7");
        result->SID("65,5");
        element = save(*result);
    }
    // The comma locale ended with the block above, so the load runs entirely under the point.
    automation::ScopedLocale point(automation::LocaleSettings::fromName("C"));
    const auto loaded = reload(element);
    EXPECT_EQ(loaded->Evaluation()(2, 3), "28.5");
    EXPECT_EQ(loaded->Evaluation()(2, 2), "0,03 mm Rh");
    EXPECT_EQ(loaded->Resolution()(7, 3), "13.5");
    EXPECT_EQ(loaded->Resolution()(1, 3), "W,Rh");
    EXPECT_EQ(loaded->Resolution()(6, 3), "1,8");
    EXPECT_EQ(loaded->Viewbox()(3, 1), "3000.5");
    EXPECT_EQ(loaded->Viewbox()(2, 1), "Room 1,2");
    EXPECT_EQ(loaded->ArtifactEvaluation()(2, 3), "1.45");
    EXPECT_EQ(loaded->ArtifactEvaluation()(6, 3), "1,45");
    EXPECT_EQ(loaded->SmallCassettes()(2, 0), "A,1");
    EXPECT_EQ(loaded->SmallCassettes()(2, 3), "1.25");
    EXPECT_EQ(loaded->SmallCassetteID(), "C,7");
    EXPECT_EQ(loaded->SID(), "65.5");
}

TEST_F(SurveyStorage, TablesAreCellsBetweenSeparatorsAndASeparatorInACellIsBroken) {
    Table table;
    table.ReDim({{0, 1}, {0, 1}});
    table(0, 0) = "a";
    table(1, 0) = "c";
    table(1, 1) = "d";
    // Cells run row by row with a separator between neighbours and none at the end. The empty cell
    // (0, 1) shows as two separators in a row, so four cells always give three separators.
    EXPECT_EQ(WriteSeparatedBlock(table, 2, 2), "a" + S + S + "c" + S + "d");
    Table back;
    back.ReDim({{0, 1}, {0, 1}});
    // Reading needs the same row and column counts as writing, because the text itself does not
    // say where a row ends.
    ReadSeparatedBlock("a" + S + S + "c" + S + "d", back, 2, 2);
    EXPECT_EQ(back, table);

    // A cell holding the separator keeps the cells after it in their places.
    table(0, 1) = "x" + S + "y";
    const std::string text = WriteSeparatedBlock(table, 2, 2);
    EXPECT_EQ(text, "a" + S + "x[\xC2\xA4 ]y" + S + "c" + S + "d");
    ReadSeparatedBlock(text, back, 2, 2);
    EXPECT_EQ(back(0, 1), "x[\xC2\xA4 ]y");
    EXPECT_EQ(back(1, 1), "d");
    // A table smaller than its block cannot be written.
    EXPECT_EQ(testing::errorNumberOf([&] { (void)WriteSeparatedBlock(table, 3, 2); }), 9);
}

// A stored document changed in one place, loaded into a fresh result.
class SurveyDocument : public SurveyStorage {
  protected:
    // The member initializers have already made the original record when this body runs. It stays
    // as the reference for comparisons, while tests edit the saved element.
    SurveyDocument() {
        fill(*original);
        element = save(*original);
    }
    void setText(const std::string& path, const std::string& text) {
        auto node = element;
        std::string rest = path;
        // Goes down one level for each slash: "AEC/ThicknesskVpTracking" first selects AEC, then
        // leaves the grid's name for the last lookup. A path without a slash names a direct child.
        // Every step takes the first child of that name and has to exist.
        for (auto at = rest.find('/'); at != std::string::npos; at = rest.find('/')) {
            node = node->FindChild(rest.substr(0, at), 0);
            rest = rest.substr(at + 1);
        }
        node->FindChild(rest, 0)->Text(text);
    }
    // The first n pieces of a stored table.
    std::string pieces(const std::string& path, std::size_t n) {
        auto node = element;
        std::string rest = path;
        for (auto at = rest.find('/'); at != std::string::npos; at = rest.find('/')) {
            node = node->FindChild(rest.substr(0, at), 0);
            rest = rest.substr(at + 1);
        }
        const std::string text = node->FindChild(rest, 0)->Text();
        std::size_t end = 0;
        // Each round moves to the next separator, starting behind the one before. For "a", "b" and
        // "c" with n = 2 it stops at the second separator and gives "a" and "b" with one separator
        // between them. If the text has fewer separators, the end becomes npos and the whole text
        // is returned.
        for (std::size_t i = 0; i < n && end != std::string::npos; ++i) {
            end = text.find(S, i == 0 ? 0 : end + S.size());
        }
        return text.substr(0, end);
    }
    // Declared ahead of the element and built by its initializer, so the constructor body can fill
    // and save it at once.
    std::shared_ptr<CResultMQSA> original = fresh();
    std::shared_ptr<host::IDataElement> element;
};

TEST_F(SurveyDocument, AShortViewboxKeepsTheCellsReadAndRestoresNoLabel) {
    // The full table has 11 times 5, or 55 cells, so only the last one, (10, 4), is missing. Cell
    // (10, 3) is piece number 54 and is still read.
    setText("Viewbox", pieces("Viewbox", 54));
    // The values of a new record, to show that a cell the text does not reach keeps what it held
    // before the load.
    const auto before = fresh()->Viewbox();
    const auto loaded = reload(element);
    const Table viewbox = loaded->Viewbox();
    EXPECT_EQ(viewbox(10, 3), "Viewbox_10_3");
    EXPECT_EQ(viewbox(10, 4), before(10, 4));
    EXPECT_EQ(viewbox(2, 0), original->Viewbox()(2, 0)) << "the stored label text stays";
    // The missing cell is reported once, for the table as a whole.
    EXPECT_EQ(loggedErrors().size(), 1U);
    // The children after it are still read.
    EXPECT_EQ(loaded->pComment(), original->pComment());
}

TEST_F(SurveyDocument, GeneralInformationWithOnlyTheSiteChangesOnlyTheSite) {
    const auto general = element->FindChild("GeneralInformation", 0);
    const auto reduced = document->CreateElement("GeneralInformation");
    reduced->AddTextElement("Site", "  North  ");
    // The document now has two GeneralInformation elements. The load reads both in order, so the
    // second one, with only a site, overwrites the site and leaves the values of the first.
    element->AppendChild(reduced);
    auto target = fresh();
    target->Day("");
    target->Month("");
    target->Year("");
    // Marker values: if the load did not rebuild the dates from their parts, these texts would
    // still be there.
    target->SurveyDate("stale");
    target->IQDate1("stale");
    target->Technologist("kept");
    target->Load(element, nullptr);
    EXPECT_EQ(target->Site(), "  North  ") << "read as stored";
    EXPECT_EQ(target->Technologist(), "v_Technologist") << "the first element set it";
    // The three dates are rebuilt from the components held.
    EXPECT_NE(target->SurveyDate(), "stale");
    EXPECT_NE(target->IQDate1(), "stale");

    // Saving trims the site, the room and the makers, nothing else.
    target->Site("  North  ");
    // The technologist gets the same outer blanks as the site, to show that saving trims one and
    // not the other.
    target->Technologist("  Ann  ");
    const auto saved = save(*target);
    const auto info = saved->FindChild("GeneralInformation", 0);
    EXPECT_EQ(info->FindChild("Site", 0)->Text(), "North");
    EXPECT_EQ(info->FindChild("Technologist", 0)->Text(), "  Ann  ");
    // A save writes the full set of 20 children, even though the last element loaded held only
    // one.
    EXPECT_EQ(childNames(info).size(), 20U);
    (void)general;
}

// Covers status 0, where nothing is marked, and status 3, where every item is marked not
// applicable through column 4. Neither writes a "Measurement" element, not even in the second
// case, where all 49 items do carry a mark.
TEST_F(SurveyDocument, ASurveyNotPassedOrFailedKeepsItsItemsOutOfTheDocument) {
    for (std::uint8_t column : {0, 4}) {
        auto result = fresh();
        if (column) {
            result->TestNotApp();
            result->pUpdateMQSATestStatus();
            for (std::uint8_t row = 1; row <= 49; ++row) {
                result->MQSAClickHandle(row, column);
            }
        }
        ASSERT_EQ(result->Status(), column ? 3 : 0);
        const auto names = childNames(save(*result));
        EXPECT_EQ(std::count(names.begin(), names.end(), "Measurement"), 0);
    }
}

// A status read back is what its checklist gives; one that is not, or that no marked item
// stands behind (an edited document), is told and read as judged.
TEST_F(SurveyStorage, AStoredStatusIsWhatItsChecklistGivesOrIsToldJudgedAgain) {
    // Each case saves a checklist, overwrites the stored code, and loads the result. The expected
    // status and message depend on whether the code agrees with the items stored beside it.
    struct Case {
        const char* name;
        std::uint8_t failedRow;  // 0: every item passes; 255: nothing marked
        const char* storedCode;
        std::int32_t status;
        const char* told;  // empty: nothing
    };
    // The codes are 0 for not evaluated, 1 for pass, 2 for fail and 3 for not applicable. The last
    // case is accepted silently because a survey that is not applicable stores no items in the
    // first place.
    const Case cases[] = {
        {"a pass as its checklist gives", 0, "1", 1, ""},
        {"a fail as its checklist gives", 7, "2", 2, ""},
        {"a pass over a failed item", 7, "1", 2,
         "The stored status \"pass\" of test 1300 does not follow from its checklist: judged "
         "again it is \"fail\""},
        {"a fail over passed items", 0, "2", 1,
         "The stored status \"fail\" of test 1300 does not follow from its checklist: judged "
         "again it is \"pass\""},
        {"not evaluated over passed items", 0, "0", 1,
         "The stored status \"not evaluated\" of test 1300 does not follow from its checklist: "
         "judged again it is \"pass\""},
        {"a pass with no item", 255, "1", 0,
         "The stored status \"pass\" of test 1300 has no checklist item stored behind it: "
         "judged again it is \"not evaluated\""},
        {"a fail with no item", 255, "2", 0,
         "The stored status \"fail\" of test 1300 has no checklist item stored behind it: "
         "judged again it is \"not evaluated\""},
        {"not evaluated with no item", 255, "0", 0,
         "The stored status \"not evaluated\" of test 1300 has no checklist item stored behind "
         "it: it stays not evaluated"},
        {"not applicable keeps no item", 255, "3", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = fresh();
        // With 255 the loop does not run and nothing is marked. With 0 no row matches, since rows
        // start at 1, and every item passes.
        for (std::uint8_t row = 1; c.failedRow != 255 && row <= 49; ++row) {
            result->MQSAClickHandle(row, row == c.failedRow ? 3 : 2);
        }
        const auto element = save(*result);
        // Changes only the code, after the save, so the items in the element still say what was
        // really marked.
        element->FindChild("Status", 0)->SetAttribute("Code", c.storedCode);
        auto loaded = fresh();
        const auto log = std::make_shared<host::LoadLog>();
        // Load is called directly with a log here, because reload() passes none and the messages
        // would be lost.
        loaded->Load(element, log);
        EXPECT_EQ(loaded->Status(), c.status);
        const std::string text = log->Text(false);
        // An empty expected message means that the load must not mention judging again at all.
        if (*c.told == 0) {
            EXPECT_EQ(text.find("Judged again"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(std::string("Judged again: ") + c.told), std::string::npos) << text;
        }
    }
}

// A status table's cell holds a mark or "-": cells left empty are told once per table, with
// the first of them, and read as stored.
TEST_F(SurveyDocument, EmptyStatusCellsAreToldAndReadAsStored) {
    const std::string text = element->FindChild("SummaryPage", 0)->Text();
    // Start of the second piece, just behind the first separator; the next line finds the start of
    // the third in the same way.
    const std::size_t second = text.find(S) + S.size();
    const std::size_t third = text.find(S, second) + S.size();
    // Replaces the second piece by nothing and keeps both separators around it. The number of
    // cells stays the same, and with two columns the emptied piece is cell (0, 1).
    setText("SummaryPage", text.substr(0, second) + S + text.substr(third));
    std::string blank;  // 26 empty cells
    // 25 separators enclose 26 empty cells, which is the 13 by 2 size of the table, so the text is
    // complete and only its content is missing.
    for (int i = 1; i < 26; ++i) {
        blank += S;
    }
    setText("PreliminaryResults", blank);
    auto loaded = fresh();
    const auto log = std::make_shared<host::LoadLog>();
    loaded->Load(element, log);
    const std::string told = log->Text(false);
    EXPECT_NE(told.find("Passed over: The survey's \"SummaryPage\" holds 1 empty cell (the first "
                        "at row 0, column 1), where a cell holds a mark or \"-\": it prints "
                        "blank"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("Passed over: The survey's \"PreliminaryResults\" holds 26 empty cells "
                        "(the first at row 0, column 0)"),
              std::string::npos)
        << told;
    EXPECT_EQ(loaded->SummaryPage()(0, 1), "");
    // The piece right after the emptied one is still in its place, so the cells did not shift.
    EXPECT_EQ(loaded->SummaryPage()(1, 0), original->SummaryPage()(1, 0));
}

TEST_F(SurveyDocument, AShortImageQualitySetsTheScoresItReached) {
    // 60 pieces at four to a row fill rows 0 to 14. That includes (14, 2), the fiber score, but
    // reaches neither row 17 nor row 20.
    setText("ImageQuality/ImageQuality", pieces("ImageQuality/ImageQuality", 60));
    auto target = fresh();
    // Set before the load, so it shows that scores whose cells were not reached keep their earlier
    // values and are not blanked.
    target->pSummPage1Speck("speck");
    target->pSummPage1Mass("mass");
    target->Load(element, nullptr);
    EXPECT_EQ(target->ImageQuality()(14, 3), "ImageQuality_14_3");
    EXPECT_EQ(target->pSummPage1Fiber(), "ImageQuality_14_2");
    EXPECT_EQ(target->pSummPage1Speck(), "speck");
    EXPECT_EQ(target->pSummPage1Mass(), "mass");
    EXPECT_EQ(loggedErrors().size(), 1U);
    EXPECT_EQ(target->Viewbox(), original->Viewbox()) << "the load went on";
}

TEST_F(SurveyDocument, AFailingValueCostsOnlyItself) {
    // A short technique chart: the collimation after it is still loaded.
    setText("Evaluation", "only" + S + "two");
    const auto loaded = reload(element);
    ASSERT_EQ(loggedErrors().size(), 1U);
    EXPECT_NE(loggedErrors().front().find("Evaluation"), std::string::npos);
    EXPECT_EQ(loaded->Evaluation()(0, 1), "two");
    EXPECT_EQ(loaded->DeviXrayLightField(), original->DeviXrayLightField());
    EXPECT_EQ(loaded->SID(), "v_SID");

    // A short tracking grid inside its section: the next grid of the section is loaded.
    host::errorReporter().Clear();
    // Saving the original again gives an undamaged element, so each part of this test has exactly
    // one fault. The errors are cleared first for the same reason.
    element = save(*original);
    setText("AEC/ThicknesskVpTracking", "x");
    const auto second = reload(element);
    EXPECT_EQ(loggedErrors().size(), 1U);
    EXPECT_EQ(second->DensityControlFunction(), original->DensityControlFunction());
    EXPECT_EQ(second->ImageModeTracking(), original->ImageModeTracking());

    // A status that is not a number.
    host::errorReporter().Clear();
    element = save(*original);
    setText("kVpL38", "high");
    // The comments are stored in the last section, so finding them intact shows that the load ran
    // to its end.
    const auto third = reload(element);
    EXPECT_EQ(loggedErrors().size(), 1U);
    EXPECT_EQ(third->pComment(), original->pComment());
}

TEST_F(SurveyDocument, AnIdentityBeyond32BitsIsNamedAndTakenAsZeroAndTheRestLoads) {
    original->Comment("remark");
    original->MTIID(4);
    // The last two values lie just outside 32 bits: 4294967296 is 2 to the power of 32, and
    // -2147483649 is one below the smallest signed value. The first is far beyond any integer
    // type.
    for (const char* mti : {"1e300", "4294967296", "-2147483649"}) {
        SCOPED_TRACE(mti);
        host::errorReporter().Clear();
        element = save(*original);
        element->SetAttribute("MTI", mti);
        auto loaded = fresh();
        // Neither the 4 saved nor the 0 expected, so a zero afterwards proves that the load
        // assigned it and did not just skip the attribute.
        loaded->MTIID(9);
        loaded->Load(element, nullptr);
        EXPECT_EQ(loaded->MTIID(), 0);
        ASSERT_EQ(loggedErrors().size(), 1U);
        // The message must name both the attribute and the rejected text, so that the damaged
        // value can be found in the document.
        EXPECT_NE(loggedErrors().front().find("\"MTI\" = \"" + std::string(mti) + "\""),
                  std::string::npos)
            << loggedErrors().front();
        EXPECT_EQ(loaded->Comment(), "remark");
        for (const auto& t : kTables) {
            EXPECT_EQ(t.get(*loaded), t.get(*original)) << surveyTable(t.id).name;
        }
        for (const auto& t : kTexts) {
            EXPECT_EQ(t.get(*loaded), t.get(*original)) << t.name;
        }
        EXPECT_EQ(loaded->pComment(), original->pComment());
    }
}

TEST_F(SurveyDocument, ATableOfOtherBoundsLeavesOnlyItsSectionOutOfTheSave) {
    Table short_;
    // 20 rows where the stored block has 22. The setter accepts such a table; only writing it
    // fails.
    short_.ReDim({{0, 19}, {0, 3}});
    original->ImageQuality(short_);
    const auto saved = save(*original);
    ASSERT_TRUE(saved);
    EXPECT_EQ(loggedErrors().size(), 1U);
    const auto names = childNames(saved);
    // The section is left out entirely, with no empty or partial element. The sections after it
    // are still written, the last one included.
    EXPECT_EQ(std::count(names.begin(), names.end(), "ImageQuality"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Viewbox"), 1);
    EXPECT_EQ(names.back(), "ResultComment");
}

TEST_F(SurveyDocument, TheLightFieldKeepsAllTenRowsAndReadsEarlierEightRowDocuments) {
    auto field = original->DeviXrayLightField();
    // Rows 8 and 9 are the two that an eight-row document lacks; their values must survive a save
    // and a load of the current form.
    field(8, 2) = "8.2";
    field(9, 5) = "9.5";
    original->DeviXrayLightField(field);
    const auto saved = save(*original);
    const auto loaded = reload(saved);
    EXPECT_EQ(loaded->DeviXrayLightField()(8, 2), "8.2");
    EXPECT_EQ(loaded->DeviXrayLightField()(9, 5), "9.5");

    // An earlier document's 48 cells load without error; rows 8 and 9 keep their values.
    element = saved;
    // 48 pieces are 8 rows of 6 cells, ending at (7, 5). Unlike other short tables, this length is
    // accepted without an error.
    setText("Collimation/DeviXrayLightField", pieces("Collimation/DeviXrayLightField", 48));
    const auto earlier = reload(element);
    EXPECT_TRUE(loggedErrors().empty()) << loggedErrors().front();
    EXPECT_EQ(earlier->DeviXrayLightField()(7, 5), "DeviXrayLightField_7_5");
    // The edited document no longer contains the "8.2" saved above, so the cell shows the new
    // record's empty default, and the label in (8, 0) is the one written at creation.
    EXPECT_EQ(earlier->DeviXrayLightField()(8, 2), "");
    EXPECT_EQ(earlier->DeviXrayLightField()(8, 0), "Sum of anterior and chest edge deviations");
}

}  // namespace
}  // namespace testlib

namespace testlib {
namespace {

// A survey filled as a physicist would, saved where the decimal separator is a comma: the
// document the host program's end-to-end report prints. OVANT_UPDATE_FIXTURES=1 rewrites it.
TEST_F(SurveyStorage, AFilledSurveySavedUnderACommaIsTheReportsFixture) {
    // Stays in force for the whole test, so the numbers below are entered with a comma and saved
    // that way.
    automation::ScopedLocale comma(automation::LocaleSettings::fromName("de_DE.UTF-8"));
    // The instrument statuses are the process's: none set by earlier tests.
    using Set = void (*)(std::int32_t);
    // These statuses go into the document, so one left over from another test would make the
    // output differ from the stored fixture.
    for (const Set set : std::initializer_list<Set>{
             RegistrySettings::kVpL36, RegistrySettings::kVpL38, RegistrySettings::kVpL39,
             RegistrySettings::BQC69, RegistrySettings::BQC79, RegistrySettings::Dose75,
             RegistrySettings::Dose80, RegistrySettings::Dose82, RegistrySettings::Dose78}) {
        set(0);
    }
    auto result = fresh();
    fill(*result);
    // Replaces some of the texts from fill() with realistic ones. They are matched by name against
    // kTexts, so a name that is not in that list would be skipped without notice.
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"Site", "North Clinic; Wing B|2"},
                                                          {"RoomID", "Mammo 1"},
                                                          {"Day", "29"},
                                                          {"Month", "2"},
                                                          {"Year", "2024"},
                                                          {"IQDay1", "1"},
                                                          {"IQMonth1", "2"},
                                                          {"IQYear1", "2024"},
                                                          {"IQDay2", "29"},
                                                          {"IQMonth2", "2"},
                                                          {"IQYear2", "2024"},
                                                          {"XrayUnitManufacturer", "Maker"},
                                                          {"XrayUnitModel", "M-3000"},
                                                          {"SID", "65,5"}}) {
        for (const auto& t : kTexts) {
            if (name == t.name) {
                t.let(*result, value);
            }
        }
    }
    auto evaluation = result->Evaluation();
    evaluation(2, 3) = "28,5";
    result->Evaluation(evaluation);
    // Set through the table and not through the scores, because the setter copies these three
    // cells into them.
    auto quality = result->ImageQuality();
    quality(14, 2) = "4";
    quality(17, 2) = "3,5";
    quality(20, 2) = "3";
    result->ImageQuality(quality);
    Table comments(0, 9);
    comments(0) = "Site visited on the survey date.";
    comments(3) = "Light field slightly off to the left;\r\nchecked twice.";
    std::string longText;
    // 60 lines make one comment far longer than the others, which gives the report a text that
    // needs a lot of room.
    for (int i = 1; i <= 60; ++i) {
        longText +=
            "Artifact line " + std::to_string(i) + ": faint streaks near the chest wall\r\n";
    }
    comments(7) = longText + "end";
    comments(9) = "Viewbox 2 flickers.";
    result->pComment(comments);
    for (std::uint8_t row = 1; row <= 49; ++row) {
        // Two items fail, one is not applicable and the rest pass, so all three kinds of mark
        // occur in the document.
        result->MQSAClickHandle(row, row == 7 || row == 25 ? 3 : row == 38 ? 4 : 2);
    }
    // Every print mark set.
    std::string comment = "Survey complete";
    for (int part = 1; part <= 50; ++part) {
        comment += "!1";
    }
    result->Comment(comment);

    // A document of its own, with the saved survey as its root, so that XmlText() gives a complete
    // file.
    const auto out = std::make_shared<host::DataDocument>();
    out->RootElement(result->Save(out));
    const std::string xml = out->XmlText();
    EXPECT_TRUE(loggedErrors().empty()) << loggedErrors().front();
    const std::filesystem::path fixture = OVANT_SURVEY_FIXTURE;
    // Only a value starting with 1 rewrites the fixture. The comparison still runs afterwards and
    // then reads back what was just written.
    if (const char* update = std::getenv("OVANT_UPDATE_FIXTURES"); update && *update == '1') {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is opened for reading. Binary mode keeps the line ends as they are in the text.
        std::ofstream(fixture, std::ios::binary) << xml;
    }
    std::ifstream in(fixture, std::ios::binary);
    std::vector<std::string> stored;
    for (std::string line; std::getline(in, line);) {
        stored.push_back(line);
    }
    std::istringstream made(xml);
    std::size_t n = 0;
    for (std::string line; std::getline(made, line); ++n) {
        // Guards the index on the next line. A missing or empty fixture stops here at the first
        // line, with the hint on how to write it.
        ASSERT_LT(n, stored.size()) << "run with OVANT_UPDATE_FIXTURES=1 to write " << fixture;
        ASSERT_EQ(stored[n], line) << "line " << n + 1 << " of " << fixture;
    }
    // Catches a fixture that is longer than the new output, which the loop alone would accept.
    EXPECT_EQ(n, stored.size());
}

}  // namespace
}  // namespace testlib
