// The waveform chart: the plot mapping and axis scales, and what the printer draws on a
// recording report (Letter, half-inch margins: the fixed metric makes every position exact).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <host/LanguageService.h>
#include <host/report/PdfReport.h>
#include <host/report/testing/RecordingReport.h>

#include "../../../automation/tests/test_support.h"
#include "../src/CPrinterXY.h"
#include "testlib/CWaveform.h"

namespace testlib {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// The plot rectangle and the samples are set before CalculateScales, so both are known when the
// scales are worked out. The tests read only the finished mapping; a new case should go through
// here to keep that order.
CPrinterXY scaled(const std::vector<float>& values, PrinterRect rect = {0, 0, 1000, 1000},
                  float resolution = 1) {
    CPrinterXY xy;
    xy.SetPlotRect(rect);
    xy.SetData(values, 1);
    xy.CalculateScales(resolution);
    return xy;
}

TEST(PrinterXY, ValueAxisSteps) {
    struct Case {
        float highest;
        float min, max, step, scale;
    };
    // Axis limits and steps are in scaled units, so dividing by Scale gives the value a reader
    // sees. For a highest value of 2.5 the axis runs to 250 in steps of 50 at scale 100, that is 0
    // to 2.5 by 0.5. The maximum need not be a round value above the data: 12 ends at 120 / 10 =
    // 12. With nothing above zero the axis collapses to 0 with step 1, so the step never becomes 0
    // here.
    const Case cases[] = {
        {100, 0, 110, 10, 1}, {95, 0, 1000, 100, 10}, {2.5F, 0, 250, 50, 100},
        {12, 0, 120, 20, 10}, {0, 0, 0, 1, 1},        {-4, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const CPrinterXY xy = scaled({0, c.highest, c.highest / 2});
        const AxisScale y = xy.YAxis();
        EXPECT_EQ(y.Min, c.min) << c.highest;
        EXPECT_EQ(y.Max, c.max) << c.highest;
        EXPECT_EQ(y.Step, c.step) << c.highest;
        EXPECT_EQ(y.Scale, c.scale) << c.highest;
    }
    // Nothing above 0: every value lands on the bottom edge.
    const CPrinterXY flat = scaled({0, -4, 0});
    EXPECT_EQ(flat.YToPrinter(-4), 1000);
    EXPECT_EQ(flat.YToPrinter(0), 1000);
}

TEST(PrinterXY, TimeAxisAndMapping) {
    // The time axis spans the sample count, so 500 samples over the 500 units from 100 to 600 map
    // one to one. The resolution comes back as the axis scale and leaves the positions alone.
    const CPrinterXY xy = scaled(std::vector<float>(500, 1.0F), {100, 0, 600, 1000}, 250);
    EXPECT_EQ(xy.DataXMin(), 0);
    EXPECT_EQ(xy.DataXMax(), 500);
    EXPECT_EQ(xy.XAxis().Step, 50);
    EXPECT_EQ(xy.XAxis().Scale, 250);
    EXPECT_EQ(xy.XToPrinter(0), 100);
    EXPECT_EQ(xy.XToPrinter(500), 600);

    // Half as many samples in the same width double the factor: (600 - 100) / 250 = 2, and a
    // position is 100 + 2 * x. The step is 25, a tenth of the span, as 50 was for 500 samples.
    const CPrinterXY half = scaled(std::vector<float>(250, 1.0F), {100, 0, 600, 1000});
    EXPECT_EQ(half.XAxis().Factor, 2);
    EXPECT_EQ(half.XAxis().Offset, 100);
    EXPECT_EQ(half.XAxis().Step, 25);
    EXPECT_EQ(half.XToPrinter(0.25F), 100);  // 100.5: halves to even
    EXPECT_EQ(half.XToPrinter(0.75F), 102);  // 101.5
}

TEST(PrinterXY, AxisStep) {
    // The expected steps are 1, 2 or 5 times a power of ten, the smallest that leaves at most 11
    // whole steps in the span. 23 / 2 gives 11 whole steps, so 2 is enough; 24 / 2 gives 12, so
    // the step moves on to 5. Spans of zero or less yield 1, and the largest 32-bit span must not
    // overflow on the way to its step.
    const std::pair<int, int> cases[] = {{11, 1}, {12, 2},  {23, 2},
                                         {24, 5}, {60, 10}, {1200, 200},
                                         {0, 1},  {-5, 1},  {2147483647, 200000000}};
    for (auto [span, step] : cases) {
        EXPECT_EQ(CPrinterXY::GetAxisStep(span, 11), step) << span;
    }
}

TEST(PrinterXY, FarSamplesLeaveNoStepAndMapToTheLimit) {
    // 3e38 plus 10 % is beyond a Single: the data range keeps 3e38, and the value axis cannot
    // be made whole within 32 bits.
    const CPrinterXY xy = scaled({0, 3e38F, 1});
    EXPECT_EQ(xy.YAxis().Step, 0);
    // Printer y grows downwards, so a sample far below the axis saturates at the largest 32-bit
    // value and one far above it at the smallest. YToPrinter does not hold results inside the
    // plot; code that draws has to do that itself.
    const CPrinterXY one = scaled({0, 1, 1});
    EXPECT_EQ(one.YToPrinter(-3e38F), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(one.YToPrinter(3e38F), std::numeric_limits<std::int32_t>::min());
}

// Each test prints into a recording report and compares the recorded text lines, so expected
// strings must match the recorder's format exactly.
class Chart : public automation::testing::UnderLocale {
  protected:
    // Samples reach the waveform as one comma-separated text, written by std::to_string with six
    // decimals; anything finer is lost before the chart sees it. The defaults mark the waveform
    // for the report, so a test that wants it skipped must clear that flag afterwards.
    std::shared_ptr<CWaveform> waveform(std::vector<float> samples, float resolution = 1,
                                        std::uint8_t kind = 1) {
        std::string text;
        for (float s : samples) {
            text += (text.empty() ? "" : ",") + std::to_string(s);
        }
        auto w = std::make_shared<CWaveform>();
        w->Initialize(automation::Variant(text));
        w->Resolution(resolution);
        w->IncludeInReport(true);
        w->WaveformType(kind);
        return w;
    }
    std::vector<std::string> drawn(const std::string& prefix) const {
        std::vector<std::string> result;
        for (const auto& line : report_->drawing()) {
            if (line.rfind(prefix, 0) == 0) {
                result.push_back(line);
            }
        }
        return result;
    }
    // Must stay declared before report_, whose initialiser uses it; members are initialised in
    // declaration order.
    host::LanguageService language_;
    std::shared_ptr<host::report::RecordingReport> report_ =
        std::make_shared<host::report::RecordingReport>(language_);
};
AUTOMATION_UNDER_BOTH_LOCALES(Chart);

TEST_P(Chart, PanelPlotAndPrintPosition) {
    // From 720 the panel starts 280 lower, at 1000, and is 3360 high, which gives the final 4360.
    // The other box is the same size, shifted by 70 both ways, and has to be drawn first so that
    // the panel covers all but its right and lower edges.
    report_->CurrentY(720);
    waveform({0, 50, 100})->PrintReport(report_);
    const auto& d = report_->drawing();
    EXPECT_EQ(d[0], "page 1");
    EXPECT_EQ(d[1], "box 1350,1070 - 10470,4430 fill 12632256");
    EXPECT_EQ(d[2], "box 1280,1000 - 10400,4360 fill 16777215");
    EXPECT_EQ(d[3], "line 11520,440 - 11520,4570");
    EXPECT_THAT(d[4], HasSubstr("\"KV Waveform\" 8pt bold"));
    // Time axis along the plot's bottom, value axis along its left edge.
    EXPECT_THAT(d, Contains("line 2260,3660 - 9840,3660"));
    EXPECT_THAT(d, Contains("line 2260,1560 - 2260,3660"));
    EXPECT_THAT(d, Contains(HasSubstr("\"Time [sec]\" 7pt bold")));
    EXPECT_THAT(d, Contains(HasSubstr("\"kVp [KV]\" 7pt bold angle 90")));
    // Below the panel, then the gap row.
    EXPECT_THAT(report_->calls(), Contains("CurrentY = 4360"));
}

TEST_P(Chart, TimeAxisTicksAndShortestLabels) {
    report_->CurrentY(720);
    // 1000 samples at resolution 1000 make an axis of one second. The plot is 9840 - 2260 = 7580
    // wide, so ten steps lie 758 apart, and each tick reaches 60 above and below the axis at 3660.
    waveform(std::vector<float>(1000, 10.0F), 1000)->PrintReport(report_);
    std::vector<std::string> ticks;
    std::vector<std::string> labels;
    for (int k = 0; k <= 10; ++k) {
        const int x = 2260 + 758 * k;
        ticks.push_back("line " + std::to_string(x) + ",3600 - " + std::to_string(x) + ",3720");
    }
    for (const auto& line : report_->drawing()) {
        if (line.find(",3810 \"") != std::string::npos) {  // labels 150 below the axis
            // The cut starts at the opening quote and keeps the font suffix, so the comparison
            // also proves that the labels are plain 7pt and not bold.
            labels.push_back(line.substr(line.find('"')));
        }
    }
    for (const auto& tick : ticks) {
        EXPECT_THAT(report_->drawing(), Contains(tick));
    }
    std::vector<std::string> expected;
    for (const char* t :
         {"0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1"}) {
        expected.push_back("\"" + local(t) + "\" 7pt");
    }
    EXPECT_THAT(labels, ElementsAreArray(expected));
}

TEST_P(Chart, ValueAxisLabels) {
    struct Case {
        float highest;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {95,
         {"0.0", "10.0", "20.0", "30.0", "40.0", "50.0", "60.0", "70.0", "80.0", "90.0", "100.0"}},
        {2.5F, {"0.0", "0.5", "1.0", "1.5", "2.0", "2.5"}},
        {12, {"0.0", "2.0", "4.0", "6.0", "8.0", "10.0", "12.0"}},
        {0, {"0.0"}},
    };
    for (const Case& c : cases) {
        // The cases share one report; without clearing it, labels from the previous case would be
        // collected again.
        report_->clear();
        report_->CurrentY(720);
        waveform({0, c.highest, 0})->PrintReport(report_);
        std::vector<std::string> labels;
        for (const auto& line : report_->drawing()) {
            // Value labels stand 750 left of the axis, at x 1510 before centring.
            if (line.rfind("text 1", 0) == 0 && line.find("7pt\"") == std::string::npos &&
                line.find(" 7pt") != std::string::npos && line.find("angle") == std::string::npos &&
                std::stoi(line.substr(5)) < 2260 - 60) {
                // Centring gives labels of different width a different x, so they are picked out
                // by range instead of exact position. The x bound also drops five-digit positions
                // that begin with 1, and the angle check drops the rotated axis title.
                labels.push_back(
                    line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1));
            }
        }
        std::vector<std::string> expected;
        for (const auto& l : c.labels) {
            expected.push_back(local(l));
        }
        EXPECT_THAT(labels, ElementsAreArray(expected)) << c.highest;
    }
}

// A sample can map to the lowest 32-bit coordinate, so the chart must hold it at the plot edge
// before drawing; the test looks for that number in the recorded drawing.
TEST_P(Chart, CurveHeldAtTheEdges) {
    report_->CurrentY(720);
    // Negative samples run along the bottom without a line of their own; a far sample goes to
    // the top edge.
    waveform({10, -5, -5, 10, 3e38F, 10})->PrintReport(report_);
    std::vector<std::string> curve;
    for (const auto& call : report_->calls()) {
        if (call.rfind("DrawLine(", 0) == 0) {
            curve.push_back(call);
        }
    }
    // Canvas lines are recorded too; the curve's are the last five DrawLine calls at most.
    EXPECT_THAT(report_->drawing(), Not(Contains(HasSubstr("-2147483648"))));
    const auto lines = drawn("line ");
    EXPECT_THAT(lines, Contains(HasSubstr(",1560")));  // the far sample sits on the top edge
}

TEST_P(Chart, EdgesOfPrinting) {
    // Two samples: only the gap row.
    waveform({1, 2})->PrintReport(report_);
    EXPECT_THAT(drawn("box"), ElementsAre());
    report_->clear();

    // Not marked: nothing at all.
    auto unmarked = waveform({1, 2, 3});
    // Three samples are enough for a panel, as the last case shows, so only the cleared flag can
    // explain an empty call list. The report was cleared just before because even the two-sample
    // waveform may leave calls behind.
    unmarked->IncludeInReport(false);
    unmarked->PrintReport(report_);
    EXPECT_TRUE(report_->calls().empty());

    // Not enough room: a new page, the panel 280 below its top.
    report_->CurrentY(11300);
    waveform({1, 2, 3})->PrintReport(report_);
    EXPECT_THAT(report_->drawing(), Contains("page 2"));
    EXPECT_THAT(report_->drawing(), Contains("box 1280,1000 - 10400,4360 fill 16777215"));
    EXPECT_THAT(report_->calls(), Contains("CurrentY = 4360"));
}

// The only automatic check is the file size, so a wrong drawing passes unless someone looks at the
// PDF. The locale is part of the file name, which keeps the two runs from overwriting each other.
TEST_P(Chart, MilliampereChartToPdf) {
    // Written for a look with pdftoppm: shadow, axes, labels and both curves.
    const char* binaryDir = std::getenv("OVANT_TEST_BINARY_DIR");
    const auto dir = binaryDir != nullptr ? std::filesystem::path(binaryDir)
                                          : std::filesystem::temp_directory_path();
    const auto file =
        dir / (std::string("waveform-chart-") + (comma() ? "comma" : "point") + ".pdf");
    {
        // The inner block closes the report and lets go of it before the size is read below.
        auto pdf = std::make_shared<host::report::PdfReport>(file, language_);
        std::vector<float> kv;
        std::vector<float> ma;
        // The first curve climbs by 2 per sample to 78, ripples between 80 and 81.8, then falls
        // from 80 to 2. The second climbs to 190, ripples between 196 and 200, and drops straight
        // to 0 at sample 380, which shows a steep edge.
        for (int i = 0; i < 400; ++i) {
            kv.push_back(i < 40 ? 2.0F * i
                                : (i < 360 ? 80.0F + (i % 7) * 0.3F : 80.0F - 2.0F * (i - 360)));
            ma.push_back(i < 20 ? 10.0F * i : (i < 380 ? 200.0F - (i % 5) : 0.0F));
        }
        waveform(kv, 1000, 1)->PrintReport(pdf);
        // Printed into the same report, so this chart follows on from the position the first one
        // left.
        waveform(ma, 1, 3)->PrintReport(pdf);
        pdf->Close();
    }
    EXPECT_GT(std::filesystem::file_size(file), 1000U);
}

}  // namespace
}  // namespace testlib
