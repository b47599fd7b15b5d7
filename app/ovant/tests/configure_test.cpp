// `ovant configure` on the main job's template, whose tests stand in a group: every test with
// a page is offered in template order, and the saved template keeps the group. A template's
// text is kept as written where the system keeps it so: a byte-order mark in it too.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "built_programs.h"
#include "test_support.h"

namespace ovant {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::filesystem::path kJob = OVANT_JOB_DIR;

class Configure : public testing::BuiltPrograms {};

TEST_F(Configure, TheMainJobsTestsInsideItsGroupAreOfferedInTemplateOrder) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string path = file("radiographic.xml");
    // The template's comments (a person's notes) with two more: between tests and after the
    // root.
    std::string text = host::testing::readFile((kJob / "radiographic.xml").string());
    const std::string before200 = "<TestElement PlugIn=\"Halvex\" TestID=\"200\"/>";
    ASSERT_NE(text.find(before200), std::string::npos);
    text.replace(text.find(before200), 0, "<!-- 200: the plug-in's limits -->\n    ");
    text += "<!-- checked by the physicist -->\n";
    host::testing::writeFile(path, text);
    // One window a test, in template order: only page 300 has the box "txtSDD", so the script
    // goes wrong if the pages come in another order or one is left out.
    host::testing::writeFile(file("script.txt"),
                             "window FConfigureElement click cmdOK\n"
                             "window FConfigureElement click cmdOK\n"
                             "window FConfigureElement type isc.txtSDD \"30\" ; click cmdOK\n");
    ASSERT_EQ(ovant("configure '" + path + "' --operator '" + file("script.txt") + "'"), 0)
        << output();
    EXPECT_EQ(output(), "1 of 3 test elements changed; " + path + " saved\n");
    const std::string saved = host::testing::readFile(path);
    // The group holds its three tests, test 300 with the value typed; the limits stay.
    const auto group = saved.find("<TestElement PlugIn=\"Halvex\" TestID=\"1\"");
    const auto reproducibility = saved.find("TestID=\"100\"");
    const auto linearity = saved.find("TestID=\"300\"");
    ASSERT_NE(group, std::string::npos) << saved;
    EXPECT_LT(group, reproducibility);
    EXPECT_LT(saved.find("TestID=\"200\""), linearity);
    EXPECT_NE(saved.find("<SDDValue>30</SDDValue>", linearity), std::string::npos) << saved;
    EXPECT_THAT(saved, HasSubstr("<High Type=\"CV\">0.05</High>"));
    // Each comment in its place.
    const auto at = [&](const std::string& what) { return saved.find(what); };
    EXPECT_LT(at("<!-- The main job: the radiographic test set"), at("<TestTemplate>")) << saved;
    EXPECT_LT(reproducibility, at("<!-- 200: the plug-in's limits -->")) << saved;
    EXPECT_LT(at("<!-- 200: the plug-in's limits -->"), at("TestID=\"200\"")) << saved;
    EXPECT_LT(linearity, at("<!-- Three exposures at 10, 20 and 40 mAs")) << saved;
    EXPECT_LT(at("<!-- Three exposures at 10, 20 and 40 mAs"),
              saved.find("<Configuration>", linearity))
        << saved;
    EXPECT_LT(at("</TestTemplate>"), at("<!-- checked by the physicist -->")) << saved;
    EXPECT_NE(at("<!-- checked by the physicist -->"), std::string::npos) << saved;

    // A template whose elements have no page says so and saves nothing.
    const std::string empty = file("groups.xml");
    host::testing::writeFile(empty,
                             "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"1\"/>"
                             "</TestTemplate>\n");
    ASSERT_EQ(ovant("configure '" + empty + "'"), 0) << output();
    EXPECT_EQ(output(), "no test element of the template has a configuration page\n");
    EXPECT_THAT(host::testing::readFile(empty), Not(HasSubstr("<?xml")));
}

// Limits written twice are kept as written, and so is the byte-order mark (U+FEFF) that starts
// them: saved by configure, read and saved again, it is still there.
TEST_F(Configure, AByteOrderMarkWrittenInATemplateIsKept) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string path = file("marked.xml");
    const std::string limits =
        "<Standard ID=\"SITE\" Name=\"Site\"><Result Key=\"ER Adjacent\" "
        "Unit=\"\"><High Type=\"Y\">0.3</High></Result></Standard>";
    constexpr const char* kMark = "\xEF\xBB\xBF";
    host::testing::writeFile(path,
                             "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"300\">"
                             "<ExpectedResult>" +
                                 limits + "</ExpectedResult><ExpectedResult>" + kMark + limits +
                                 "</ExpectedResult></TestElement></TestTemplate>\n");
    for (const char* sdd : {"30", "31"}) {
        host::testing::writeFile(file("script.txt"),
                                 std::string("window FConfigureElement type isc.txtSDD \"") + sdd +
                                     "\" ; click cmdOK\n");
        ASSERT_EQ(ovant("configure '" + path + "' --operator '" + file("script.txt") + "'"), 0)
            << output();
        EXPECT_THAT(output(), HasSubstr("1 of 1 test element changed; " + path + " saved\n"));
        const std::string saved = host::testing::readFile(path);
        EXPECT_THAT(saved,
                    HasSubstr(std::string("<ExpectedResult>") + kMark + "<Standard ID=\"SITE\""))
            << saved;
        EXPECT_THAT(saved, HasSubstr(std::string("<SDDValue>") + sdd + "</SDDValue>"));
    }
}

// A number's box drops the keys it does not take (a sign, an exponent, the comma of a point
// locale, letters): a script's typed text that did not go in whole is the script's fault, told
// with its line, the window, the box and what the box holds, and nothing is saved in its place.
TEST_F(Configure, ATypedTextTheBoxDidNotTakeWholeIsToldAndNothingSaved) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string path = file("cfg.xml");
    const std::string written =
        "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"300\"/></TestTemplate>\n";
    const struct {
        const char* locale;
        const char* typed;
        const char* held;  // what the box holds; empty when the text went in
    } cases[] = {
        {"C", "26,5", "265"},        {"C", "-5", "5"},           {"C", "2e1", "21"},
        {"C", "abc", "26"},          {"de_DE.UTF-8", "-5", "5"}, {"C", "26.5", ""},
        {"de_DE.UTF-8", "26,5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        host::testing::writeFile(path, written);
        host::testing::writeFile(file("c.txt"), std::string("window FConfigureElement type "
                                                            "isc.txtSDD \"") +
                                                    c.typed + "\" ; click cmdOK\n");
        const int exit = ovant("configure '" + path + "' --operator '" + file("c.txt") + "'",
                               std::string("LC_ALL=") + c.locale);
        if (*c.held == '\0') {
            EXPECT_EQ(exit, 0) << output();
            EXPECT_THAT(output(), HasSubstr("1 of 1 test element changed"));
            continue;
        }
        EXPECT_EQ(exit, 1) << output();
        EXPECT_THAT(output(),
                    HasSubstr(file("c.txt") +
                              ":1: the window FConfigureElement of test 300 (Linearity) "
                              "did not take the typed text \"" +
                              c.typed + "\" into isc.txtSDD whole: the box holds \"" + c.held +
                              "\" (it drops the keys it does not take); closed as by "
                              "its close box"));
        EXPECT_THAT(output(), HasSubstr("0 of 1 test element changed"));
        EXPECT_EQ(host::testing::readFile(path), written);
    }
}

// A German session: the values typed are stored with a point, and every value nobody edited
// (the other set-points, the page left with Cancel, the fields beside the one edited) is saved
// as the template held it.
TEST_F(Configure, AGermanSessionStoresOnlyWhatWasEditedAndWithAPoint) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string path = file("german.xml");
    host::testing::writeFile(
        path,
        "<TestTemplate>"
        "<TestElement PlugIn=\"Halvex\" TestID=\"200\"><Configuration><PlugInData "
        "PlugIn=\"Halvex\"><NumberOfExposures>1</NumberOfExposures><MachineKV0>80.5</MachineKV0>"
        "<MachinemAs0>2.5</MachinemAs0><SDDValue>26</SDDValue></PlugInData></Configuration>"
        "</TestElement>"
        "<TestElement PlugIn=\"Halvex\" TestID=\"700\"><Configuration><PlugInData "
        "PlugIn=\"Halvex\"><NumberOfExposures>1</NumberOfExposures><MachineKV0>80</MachineKV0>"
        "<MachinemA0>1.5</MachinemA0><PhantomThickness0>2.5 cm</PhantomThickness0>"
        "<TVTemperature>22.5</TVTemperature></PlugInData></Configuration></TestElement>"
        "<TestElement PlugIn=\"Halvex\" TestID=\"1100\"><Configuration><PlugInData "
        "PlugIn=\"Halvex\"><NumberOfExposures>1</NumberOfExposures><MachinemAs0>80</MachinemAs0>"
        "<BreastThickness>4.2</BreastThickness>"
        "<GlandularFraction>0.5</GlandularFraction><CorrectionFactor>1.05</CorrectionFactor>"
        "<TVOffsetTemp>0.25</TVOffsetTemp></PlugInData></Configuration></TestElement>"
        "</TestTemplate>\n");
    host::testing::writeFile(
        file("script.txt"),
        "window FConfigureElement type isc.txtSDDValue \"26,5\" ; click cmdOK\n"
        "window FConfigureElement click cmdCancel\n"
        "window FConfigureElement type isc.txtGlandularFraction \"0,6\" ; "
        "click cmdOK\n");
    ASSERT_EQ(ovant("configure '" + path + "' --operator '" + file("script.txt") + "'",
                    "LC_ALL=de_DE.UTF-8"),
              0)
        << output();
    EXPECT_EQ(output(), "2 of 3 test elements changed; " + path + " saved\n");
    const std::string saved = host::testing::readFile(path);
    for (const char* kept :
         {"<SDDValue>26.5</SDDValue>", "<MachineKV0>80.5</MachineKV0>",
          "<MachinemAs0>2.5</MachinemAs0>", "<MachinemA0>1.5</MachinemA0>",
          "<PhantomThickness0>2.5 cm</PhantomThickness0>", "<TVTemperature>22.5</TVTemperature>",
          "<GlandularFraction>0.6</GlandularFraction>", "<BreastThickness>4.2</BreastThickness>",
          "<CorrectionFactor>1.05</CorrectionFactor>", "<TVOffsetTemp>0.25</TVOffsetTemp>"}) {
        EXPECT_THAT(saved, HasSubstr(kept)) << saved;
    }
}

// A number's box left empty saves the value as the template held it: a key left out stays left
// out and an empty one stays empty, never 0 (which reads back as set to 0), while another box
// of the page is edited.
TEST_F(Configure, AnEmptyNumberBoxKeepsItsValueEmptyNever0) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    const std::string path = file("empty.xml");
    const struct {
        const char* held;   // the configuration's values; null: the template holds none
        const char* typed;  // the script's typing before OK
        std::vector<const char*> saved;
        std::vector<const char*> absent;
    } cases[] = {
        {nullptr,
         "type isc.txtBreastThickness \"5\"",
         {"<SID />", "<MeasuredHVL />"},
         {"<SID>", "<CassetteSize>", "<MeasuredHVL>", "<SouceToBuckyDistance>"}},
        {"",
         "type isc.txtBreastThickness \"5\"",
         {"<BreastThickness>5</BreastThickness>"},
         {"<SID", "<CassetteSize", "<MeasuredHVL", "<SouceToBuckyDistance"}},
        {"<SID /><CassetteSize></CassetteSize><MeasuredHVL/>",
         "type isc.txtBreastThickness \"5\"",
         {"<SID />", "<CassetteSize />", "<MeasuredHVL />"},
         {"<SID>", "<CassetteSize>", "<MeasuredHVL>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held != nullptr ? c.held : "no configuration");
        const std::string held =
            c.held == nullptr
                ? std::string("/>")
                : std::string(
                      "><Configuration><PlugInData PlugIn=\"Halvex\"><NumberOfExposures>"
                      "1</NumberOfExposures><MachinemAs0>10</MachinemAs0>") +
                      c.held + "</PlugInData></Configuration></TestElement>";
        host::testing::writeFile(
            path, "<TestTemplate><TestElement PlugIn=\"Halvex\" TestID=\"1100\"" + held +
                      "</TestTemplate>\n");
        host::testing::writeFile(
            file("c.txt"), std::string("window FConfigureElement ") + c.typed + " ; click cmdOK\n");
        ASSERT_EQ(ovant("configure '" + path + "' --operator '" + file("c.txt") + "'"), 0)
            << output();
        EXPECT_THAT(output(), HasSubstr("1 of 1 test element changed")) << output();
        const std::string saved = host::testing::readFile(path);
        for (const char* kept : c.saved) {
            EXPECT_THAT(saved, HasSubstr(kept)) << saved;
        }
        for (const char* gone : c.absent) {
            EXPECT_THAT(saved, Not(HasSubstr(gone))) << saved;
        }
        // Read again, the empty values are no fault of the template.
        ASSERT_EQ(ovant("configure '" + path + "' --operator '" + file("c.txt") + "'"), 0)
            << output();
        EXPECT_THAT(output(), Not(HasSubstr("does not read"))) << output();
    }
}

}  // namespace
}  // namespace ovant
