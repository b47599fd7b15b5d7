// A dosimeter's dose through the built programs: `ovant run` against `halvex-sim` whose
// dosimeter is set, test by test, to the configuration's dose unit. The simulator's exposure
// gives its dose in mGy; the dosimeter sends it in the unit it is set to, and the results
// record that number under that unit, as they do the all-in-one detector's.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Ovant.h"
#include "built_programs.h"
#include "simulator_process.h"
#include "test_support.h"

namespace ovant {
namespace {

using host::testing::readFile;
using host::testing::writeFile;
using ::testing::ElementsAre;
using testing::Simulator;

// The value and unit of each stored measurement of the key, in the order stored.
std::vector<std::string> stored(const std::string& results, const std::string& key) {
    std::vector<std::string> found;
    const std::string measurement = "<Measurement Key=\"" + key + "\">";
    for (std::size_t at = results.find(measurement); at != std::string::npos;
         at = results.find(measurement, at + 1)) {
        const std::size_t value = results.find('>', results.find("<Value", at)) + 1;
        const std::size_t unit = results.find("<Unit>", at) + 6;
        found.push_back(results.substr(value, results.find('<', value) - value) + " " +
                        results.substr(unit, results.find('<', unit) - unit));
    }
    return found;
}

// A test 100 of one exposure on the dosimeter with the dose unit (0 R, 1 Gy, 2 C) and the
// dose-rate unit (0 per second, 1 per minute) given, judged by a dose limit every reading passes.
std::string dosimeterTest(int doseUnit, int rateUnit) {
    return "<TestElement PlugIn=\"Halvex\" TestID=\"100\"><Configuration>"
           "<PlugInData PlugIn=\"Halvex\"><DetectorName>3</DetectorName>"
           "<NumberOfExposures>1</NumberOfExposures><TVDoseUnit>" +
           std::to_string(doseUnit) + "</TVDoseUnit><TVDoseRateUnit>" + std::to_string(rateUnit) +
           "</TVDoseRateUnit></PlugInData></Configuration>"
           "<ExpectedResult><Standard ID=\"OWN\" Name=\"Own\"><Result Key=\"ER Exposure\" "
           "Unit=\"\"><High Type=\"Y\">1000000</High></Result></Standard></ExpectedResult>"
           "</TestElement>";
}

class DosimeterJob : public testing::BuiltPrograms {
  protected:
    // Runs the template NAME.xml with operator.txt against a dosimeter sending exposures.txt;
    // the saved results, once the run completed.
    std::string resultsOfRun(const std::string& name) {
        const Simulator simulator(binaries_, file("exposures.txt"),
                                  {"--detector", "kind=3,serial=200001,link=usb"});
        EXPECT_TRUE(simulator.ready());
        const std::string results = file(name + ".results.xml");
        EXPECT_EQ(ovant("run '" + file(name + ".xml") + "' --operator '" + file("operator.txt") +
                        "' --results '" + results + "'"),
                  kExitOK)
            << output();
        return readFile(results);
    }
};

// 1.2 mGy in 0.1 s: 0.137457 R (1 R is 8.73 mGy) at 1.37457 R/s, then 0.0012 Gy at 0.72
// Gy/min; not the mGy the exposure was given in. In C, the charge of the default chamber
// (9.12e6 R/C): per second the current in A, per minute the charge per minute, each under
// its own unit.
TEST_F(DosimeterJob, TheDoseIsRecordedInTheUnitTheDosimeterIsSetTo) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("dose.xml"),
              "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
              "</SelectedStandards>" +
                  dosimeterTest(0, 0) + dosimeterTest(1, 1) + dosimeterTest(2, 0) +
                  dosimeterTest(2, 1) + "</TestTemplate>\n");
    std::string exposures, operatorScript;
    for (int test = 0; test < 4; ++test) {
        exposures += "kvp=80 dose=1.2 rate=12 time=100\n";
        operatorScript += "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n";
    }
    writeFile(file("exposures.txt"), exposures);
    // Each test's configuration differs from the dosimeter's settings: its units are sent.
    operatorScript +=
        "window FScanForDetectors wait\n"
        "window FConnect check lvwDetector DOSE0 ; click btnConnect\n";
    for (int test = 0; test < 4; ++test) {
        operatorScript += "box ok \"settings in Custom setup are different\"\n";
    }
    writeFile(file("operator.txt"), operatorScript);
    const std::string xml = resultsOfRun("dose");
    EXPECT_THAT(stored(xml, "Exposure"),
                ElementsAre("0.137457 R", "0.0012 Gy", "1.507204e-08 C", "1.507204e-08 C"));
    EXPECT_THAT(stored(xml, "Exposure Rate"), ElementsAre("1.37457 R/Sec", "0.72 Gy/Min",
                                                          "1.507204e-07 A", "9.043227e-06 C/Min"));
}

// Test 1100 on a dosimeter: its doses in R are taken as they stand (10, 10.2 and 10.4 mGy are
// 1.145475, 1.168385 and 1.191294 R), and the glandular dose is the printed skin exposure
// times the printed factor: 1.149152 R x 166.144 mrad/R is 190.92 mrad. The deviation and
// the skin exposure are in R, as their mean.
TEST_F(DosimeterJob, TheGlandularDoseIsTheProductOfWhatIsPrinted) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("aec.xml"),
              "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
              "</SelectedStandards><TestElement PlugIn=\"Halvex\" TestID=\"1100\"><Configuration>"
              "<PlugInData PlugIn=\"Halvex\"><DetectorName>3</DetectorName>"
              "<NumberOfExposures>3</NumberOfExposures><TVDoseUnit>0</TVDoseUnit>"
              "<MachinemAs0>80</MachinemAs0><MachinemAs1>82</MachinemAs1>"
              "<MachinemAs2>84</MachinemAs2>"
              "<NominalKV>28</NominalKV><MeasuredHVL>0.35</MeasuredHVL>"
              "<TargetMaterial>Mo</TargetMaterial><Filter>Mo</Filter>"
              "<SouceToBuckyDistance>65</SouceToBuckyDistance>"
              "<SourceToDetectorDistance>60</SourceToDetectorDistance>"
              "<BreastThickness>4.5</BreastThickness><CorrectionFactor>1</CorrectionFactor>"
              "<GlandularFraction>0.5</GlandularFraction></PlugInData></Configuration>"
              "<ExpectedResult><Standard ID=\"OWN\" Name=\"Own\"><Result Key=\"ER Computed "
              "Average Glandular Dose\" Unit=\"\"><High Type=\"Y\">300</High></Result>"
              "</Standard></ExpectedResult></TestElement></TestTemplate>\n");
    writeFile(file("exposures.txt"),
              "kvp=28 dose=10 rate=10 time=1000\n"
              "kvp=28 dose=10.2 rate=10.2 time=1000\n"
              "kvp=28 dose=10.4 rate=10.4 time=1000\n");
    writeFile(file("operator.txt"),
              "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
              "window FScanForDetectors wait\n"
              "window FConnect check lvwDetector DOSE0 ; click btnConnect\n"
              "box ok \"settings in Custom setup are different\"\n");
    const std::string xml = resultsOfRun("aec");
    const struct {
        const char* key;
        const char* last;
    } rows[] = {{"ER Standard Deviations", "0.0229095 R"},
                {"ER Inverse Square Corrected Skin Exposure", "1.149152 R"},
                {"ER Dose Conversion Factor", "166.144 23026::mrad/R"},
                {"ER Computed Average Glandular Dose", "190.92 23025::mrad"}};
    for (const auto& row : rows) {
        const std::vector<std::string> values = stored(xml, row.key);
        ASSERT_EQ(values.size(), 3u) << row.key << "\n" << xml;
        EXPECT_EQ(values.back(), row.last) << row.key;
    }
}

// Test 700 keys a dosimeter's rates "Exposure Rate", whatever the exposure: a maximum rate key
// judges none of them, and the run says so where the key stands, naming the key that does.
TEST_F(DosimeterJob, AMaximumRateKeyNamesTheKeyThatJudgesADosimetersRows) {
    ASSERT_EQ(ovant("setup"), 0) << output();
    writeFile(file("rate.xml"),
              "<TestTemplate><SelectedStandards><Standard ID=\"OWN\" Name=\"Own\"/>"
              "</SelectedStandards><TestElement PlugIn=\"Halvex\" TestID=\"700\"><Configuration>"
              "<PlugInData PlugIn=\"Halvex\"><DetectorName>3</DetectorName>"
              "<NumberOfExposures>1</NumberOfExposures><MeasurementMode>2</MeasurementMode>"
              "<TVDoseUnit>1</TVDoseUnit><TVDoseRateUnit>1</TVDoseRateUnit>"
              "<MachineKV0>80</MachineKV0></PlugInData></Configuration>\n"
              "<ExpectedResult><Standard ID=\"OWN\" Name=\"Own\">\n"
              "  <Result Key=\"ER Maxi. Exposure Rate1\" Unit=\"\"><High Type=\"Y\">1</High>"
              "</Result></Standard></ExpectedResult></TestElement></TestTemplate>\n");
    writeFile(file("exposures.txt"), "mode=fluoro kvp=80 dose=1.2 rate=2.4 time=500\n");
    writeFile(file("operator.txt"),
              "window FHalvexTestGuide press xtbToolbar 202 ; press xtbToolbar 103\n"
              "window FScanForDetectors wait\n"
              "window FConnect check lvwDetector DOSE0 ; click btnConnect\n"
              "box ok \"settings in Custom setup are different\"\n");
    const Simulator simulator(binaries_, file("exposures.txt"),
                              {"--detector", "kind=3,serial=200001,link=usb"});
    ASSERT_TRUE(simulator.ready());
    EXPECT_EQ(ovant("run '" + file("rate.xml") + "' --operator '" + file("operator.txt") +
                    "' --results '" + file("rate.results.xml") + "'"),
              kExitFailed)
        << output();
    EXPECT_THAT(output(),
                ::testing::HasSubstr("the limit key \"ER Maxi. Exposure Rate1\" of the standard "
                                     "\"OWN\" does not apply to the dosimeter's rows: \"ER "
                                     "Exposure Rate\" judges them (line 3, column 3)"))
        << output();
}

}  // namespace
}  // namespace ovant
