/*
 * Checks what CConfigMQSA keeps of its two tables, its print flag and its test-guide options when
 * it is saved, loaded, cloned or given a new table. Cells are edited through setCell; an element
 * comes from the fixture's save or from parse and goes into a configuration whose cells are then
 * compared. Load is tried on elements it refuses with an error and on damaged ones, where it logs
 * and stops part way. The error reporter is shared by the whole process, so the fixture clears it
 * when a test ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <automation/error.h>
#include <automation/locale.h>
#include <host/DataDocument.h>
#include <host/ErrorReporter.h>
#include <host/IDataElement.h>
#include <host/ITestGuideConfig.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/FDialogWrapper.h"
#include "testlib/SeparatedTable.h"
#include "testlib/XMQSAConfig.h"

namespace testlib {
namespace {

const std::string S(kTableSeparator);

// True reads the light-field table, rows 0 and 1; false reads the artifact table, rows 0 to 3.
// Both have columns 0 to 5, with the row's caption in column 0.
std::string cell(const CConfigMQSA& config, bool lightField, std::int32_t row,
                 std::int32_t column) {
    const auto table = lightField ? config.DeviXrayLightField() : config.ArtifactEvaluation();
    return table.array()(row, column).toString();
}

// Changes one cell of a local table and hands the whole table back to the setter, so the edit
// passes the setter's shape check and its handling of the separator.
void setCell(CConfigMQSA& config, bool lightField, std::int32_t row, std::int32_t column,
             const std::string& text) {
    auto table = lightField ? config.DeviXrayLightField() : config.ArtifactEvaluation();
    table.array()(row, column) = automation::Variant(text);
    if (lightField) {
        config.DeviXrayLightField(table);
    } else {
        config.ArtifactEvaluation(table);
    }
}

// The document is static and loaded anew on each call, so it outlives the returned root; use that
// element before the next parse.
std::shared_ptr<host::IDataElement> parse(const std::string& xml) {
    static auto document = std::make_shared<host::DataDocument>();
    document->LoadXml(xml, "test");
    return document->RootElement();
}

class ConfigMQSA : public testing::TestlibTest {
  protected:
    ~ConfigMQSA() override {
        host::errorReporter().Clear();
        automation::clearPendingHostError();
    }
    std::shared_ptr<host::IDataElement> save(CConfigMQSA& config) {
        const auto node = config.Save(document);
        document->RootElement(node);
        return node;
    }
    std::shared_ptr<host::DataDocument> document = std::make_shared<host::DataDocument>();
};

TEST_F(ConfigMQSA, NewConfigurationSavesItsDefaultsInTheStoredForm) {
    CConfigMQSA config;
    const auto node = save(config);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->Name(), "PlugInData");
    EXPECT_EQ(node->GetAttribute("PlugIn"), "Halvex");
    // Two rows of six cells, joined row by row with 11 separators: the three empty cells after the
    // second Mo leave four separators in a row, the three at the end leave three.
    EXPECT_EQ(node->FindChild("Collimation", 0)->FindChild("DeviXrayLightField", 0)->Text(),
              "Target Material" + S + "Mo" + S + "Mo" + S + S + S + S + "Collimator (cm)" + S +
                  "18x24" + S + "24x30" + S + S + S);
    EXPECT_EQ(node->FindChild("ArtifactEval", 0)->FindChild("ArtifactEvaluation", 0)->Text(),
              "Image receptor size" + S + "18x24cm" + S + "24x30cm" + S + S + S + "MAG (18x24cm)" +
                  S + "Target" + S + "Mo" + S + "Mo" + S + S + S + "Mo" + S + "Filter" + S + "Mo" +
                  S + "Mo" + S + S + S + "Mo" + S + "Focal spot" + S + "Large" + S + "Large" + S +
                  S + S + "Small");
    EXPECT_EQ(node->FindChild("OverridePrint", 0)->Text(), "True");
    EXPECT_TRUE(node->FindChild("TestGuideSettings", 0));
    EXPECT_TRUE(config.HasDialog());
    // The dialog hosts the editor page bound to this configuration.
    auto shown = std::make_shared<CConfigMQSA>();
    const auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(shown->CreateDialog());
    ASSERT_TRUE(dialog);
    const auto page = std::dynamic_pointer_cast<XMQSAConfig>(dialog->page());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->config(), shown);
    dialog->Unload();
}

TEST_F(ConfigMQSA, RoundTripBringsSizeRowsToTheLocaleAndKeepsCaptionsOfTheLanguage) {
    for (const char* locale : testing::kLocales) {
        SCOPED_TRACE(locale);
        automation::ScopedLocale scoped(automation::LocaleSettings::fromName(locale));
        // Counts every tested locale but C as one with a decimal comma; a locale with a decimal
        // point added to kLocales would need its own case here.
        const bool comma = std::string(locale) != "C";
        CConfigMQSA config;
        // Row 1 here and row 0 of the artifact table hold sizes, and one is written with a comma,
        // the other with a point: C turns 18,5x24 into 18.5x24, the other locales turn 10.5x12
        // into 10,5x12.
        setCell(config, true, 1, 3, "18,5x24");
        setCell(config, true, 0, 3, "W,1.2");
        setCell(config, false, 0, 4, "10.5x12");
        setCell(config, false, 3, 4, "0,3");
        setCell(config, true, 1, 0, "Stored caption");
        // This flag and the options below differ from their defaults, True and 3, so the checks
        // after the load cannot pass on values that were never read.
        config.OverridePrintReport(false);
        config.TestGuideConfig()->Flags(1);
        config.PrintTheComment("not stored");
        const auto node = save(config);

        CConfigMQSA loaded;
        loaded.Load(node, nullptr);
        EXPECT_EQ(cell(loaded, true, 1, 3), comma ? "18,5x24" : "18.5x24");
        EXPECT_EQ(cell(loaded, false, 0, 4), comma ? "10,5x12" : "10.5x12");
        EXPECT_EQ(cell(loaded, true, 0, 3), "W,1.2") << "other rows as stored";
        EXPECT_EQ(cell(loaded, false, 3, 4), "0,3");
        EXPECT_EQ(cell(loaded, true, 1, 0), "Collimator (cm)") << "captions of the language";
        EXPECT_EQ(cell(loaded, false, 3, 5), "Small");
        EXPECT_FALSE(loaded.OverridePrintReport());
        EXPECT_EQ(loaded.TestGuideConfig()->Flags(), 1);
        EXPECT_EQ(loaded.PrintTheComment(), "");
    }
}

// A refused load changes nothing, the test-guide options included: the element is looked at
// before anything is reset.
TEST_F(ConfigMQSA, ForeignElementsAreRefusedAndChangeNothing) {
    // A wrong plug-in name, no plug-in name, and the right name on the wrong element: the
    // element's name and its attribute both have to match.
    for (const char* xml : {"<PlugInData PlugIn=\"Other\"/>", "<PlugInData/>",
                            "<Configuration PlugIn=\"Halvex\"/>"}) {
        SCOPED_TRACE(xml);
        CConfigMQSA config;
        // Neither 0 nor the W below is a default (those are 3 and Mo), so a reset before the
        // refusal would show.
        config.TestGuideConfig()->Flags(0);
        setCell(config, true, 0, 1, "W");
        try {
            config.Load(parse(xml), nullptr);
            ADD_FAILURE() << "no error";
        } catch (const automation::Error& error) {
            EXPECT_EQ(static_cast<std::uint32_t>(error.number()), 0x8004A3C2u);
        }
        EXPECT_EQ(config.TestGuideConfig()->Flags(), 0);
        EXPECT_EQ(cell(config, true, 0, 1), "W");
    }
}

TEST_F(ConfigMQSA, DamagedStoredTablesStopTheLoadWhereTheyEnd) {
    const std::string head = "<PlugInData PlugIn=\"Halvex\">";
    // The flag stored here is False against a default of True and stands after the tables, so its
    // value after the load tells whether reading got past them.
    const std::string tail =
        "<OverridePrint>False</OverridePrint><TestGuideSettings Flags=\"1\"/></PlugInData>";
    struct Case {
        std::string body;
        std::string lightCell;  // cell (0, 2) afterwards
        bool overrideFlag;      // True unless OverridePrint was read
        bool logged;
    };
    // Pieces fill the cells row by row: c, A and B reach (0, 0) to (0, 2), then the fourth cell
    // finds no piece and the load ends. A full table takes 12 pieces, so "extra" is the
    // thirteenth.
    const Case cases[] = {
        // No table elements: both tables stay, the rest is read.
        {"", "Mo", false, false},
        // A section without its table: logged, nothing of it or after it is read.
        {"<Collimation/>", "Mo", true, true},
        // Too few pieces: the cells before the missing piece are read.
        {"<Collimation><DeviXrayLightField>c" + S + "A" + S +
             "B</DeviXrayLightField></Collimation>",
         "B", true, true},
        {"<Collimation><DeviXrayLightField></DeviXrayLightField></Collimation>", "Mo", true, true},
        // Extra pieces are ignored.
        {"<Collimation><DeviXrayLightField>c" + S + "A" + S + "B" + S + S + S + S + "c" + S + "x" +
             S + "y" + S + S + S + S + "extra</DeviXrayLightField></Collimation>",
         "B", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        host::errorReporter().Clear();
        CConfigMQSA config;
        config.Load(parse(head + c.body + tail), nullptr);
        EXPECT_EQ(cell(config, true, 0, 2), c.lightCell);
        EXPECT_EQ(config.OverridePrintReport(), c.overrideFlag);
        EXPECT_EQ(host::errorReporter().Entries().size(), c.logged ? 1u : 0u);
    }
}

TEST_F(ConfigMQSA, OverridePrintReadsOnlyExactTrue) {
    const std::pair<const char*, bool> cases[] = {
        {"", true}, {"True", true}, {"true", false}, {"1", false}, {"False", false}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        CConfigMQSA config;
        // Starts from the opposite of the expected value, so a load that left the flag alone would
        // fail; the empty text has to turn false into true.
        config.OverridePrintReport(!expected);
        config.Load(parse(std::string("<PlugInData PlugIn=\"Halvex\"><OverridePrint>") + text +
                          "</OverridePrint></PlugInData>"),
                    nullptr);
        EXPECT_EQ(config.OverridePrintReport(), expected);
    }
}

TEST_F(ConfigMQSA, TablesTakeOnlyArraysOfTheirShapeAndClonesAreIndependent) {
    CConfigMQSA config;
    // Text, and below it an array of one row by six columns, are ignored without an error; the
    // cell checked lies in row 1, which the wrong array does not have.
    config.DeviXrayLightField(automation::Variant("text"));
    automation::Array<std::string> wrong;
    wrong.ReDim({{0, 0}, {0, 5}});
    config.DeviXrayLightField(automation::Variant(wrong));
    EXPECT_EQ(cell(config, true, 1, 2), "24x30");

    // A cell holding the separator is stored without it, so it stays one piece when saved.
    setCell(config, true, 1, 3, "a" + S + "b");
    EXPECT_EQ(cell(config, true, 1, 3), "a[]b");
    CConfigMQSA loaded;
    loaded.Load(save(config), nullptr);
    EXPECT_EQ(cell(loaded, true, 1, 3), "a[]b");
    // Had the separator stayed in the text, b would have landed in this cell.
    EXPECT_EQ(cell(loaded, true, 1, 4), "");

    auto original = std::make_shared<CConfigMQSA>();
    original->PrintTheComment("comment");
    const auto clone = std::dynamic_pointer_cast<CConfigMQSA>(original->Clone());
    ASSERT_TRUE(clone);
    // A clone carries the comment over, although a save does not store it.
    EXPECT_EQ(clone->PrintTheComment(), "comment");
    setCell(*clone, false, 3, 1, "Small");
    // The options are an object behind a pointer; a clone that shared it would change the
    // original's flags here as well.
    clone->TestGuideConfig()->Flags(0);
    EXPECT_EQ(cell(*original, false, 3, 1), "Large");
    EXPECT_EQ(original->TestGuideConfig()->Flags(), 3);
    EXPECT_NE(clone->TestGuideConfig(), original->TestGuideConfig());
    clone->CopyFrom(nullptr);
    EXPECT_EQ(cell(*clone, false, 3, 1), "Small");
}

TEST(SeparatedTable, EmptyCellsMeetAndReadBackCellForCell) {
    automation::Array<std::string> table;
    table.ReDim({{0, 1}, {0, 1}});
    table(0, 0) = "a";
    table(1, 0) = "c";
    table(1, 1) = "d";
    const std::string text = WriteSeparatedTable(table);
    EXPECT_EQ(text, "a" + S + S + "c" + S + "d");
    automation::Array<std::string> back;
    back.ReDim({{0, 1}, {0, 1}});
    // The text does not mark where a row ends, so the shape comes from the array, which has to be
    // dimensioned before the call.
    ReadSeparatedTable(text, back);
    EXPECT_EQ(back(0, 0), "a");
    EXPECT_EQ(back(0, 1), "");
    EXPECT_EQ(back(1, 0), "c");
    EXPECT_EQ(back(1, 1), "d");

    automation::Array<std::string> list(0, 2);
    // Elements 0 and 2 stay empty: three cells give two separators, one on either side of x.
    list(1) = "x";
    EXPECT_EQ(WriteSeparatedTable(list), S + "x" + S);
}

}  // namespace
}  // namespace testlib
