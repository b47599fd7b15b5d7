// The graph control: a chart driven by dispatch identifier. It stores every value written
// to an identifier (indexed identifiers take their indices first) and reads it back; an
// identifier never written reads Empty. Writing the action identifier applies what was
// written: 0 redraws the chart from the stored values (chart() then shows it), 4 asks for
// a full-screen display.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "forms/Control.h"
#include "forms/InputEvents.h"

namespace forms {

// The identifiers whose meaning the chart reads.
namespace graph {
inline constexpr std::int32_t kMainTitle = 11;
inline constexpr std::int32_t kSubTitle = 12;
inline constexpr std::int32_t kPoints = 14;
inline constexpr std::int32_t kXAxisLabel = 35;
inline constexpr std::int32_t kYAxisLabel = 36;
inline constexpr std::int32_t kPlottingMethod = 47;  // 0 line, 1 bar, 3 area
inline constexpr std::int32_t kGridLines = 49;       // 0 both, 1 values, 2 time, 3 none
inline constexpr std::int32_t kAction = 115;         // 0 apply and redraw, 4 full screen
inline constexpr std::int32_t kYData = 135;          // (series, point)
inline constexpr std::int32_t kPointLabels = 140;    // (point)
inline constexpr std::int32_t kSeriesColors = 141;   // (series)
inline constexpr std::int32_t kActionRedraw = 0;
inline constexpr std::int32_t kActionFullScreen = 4;
}  // namespace graph

// What the chart shows after the last redraw.
struct Chart {
    std::string mainTitle;
    std::string subTitle;
    std::string xAxisLabel;
    std::string yAxisLabel;
    std::int32_t plottingMethod = 0;
    std::int32_t gridLines = 0;
    // Series 0 up to the highest series written, each with Points values (unwritten: 0).
    std::vector<std::vector<float>> series;
    std::vector<std::string> pointLabels;
    std::vector<Color> seriesColors;
};

class GraphControl : public VisualControl, public MouseInput {
  public:
    GraphControl() : VisualControl("GraphControl", 4800, 2475) {}

    automation::Variant property(std::int32_t dispid,
                                 const std::vector<std::int32_t>& indices = {}) const;
    // Negative indices raise 9.
    void property(std::int32_t dispid, const automation::Variant& value,
                  const std::vector<std::int32_t>& indices = {});

    const Chart& chart() const { return chart_; }
    std::int32_t redrawCount() const { return redrawCount_; }
    std::int32_t fullScreenCount() const { return fullScreenCount_; }

  private:
    void redraw();
    std::string text(std::int32_t dispid) const;
    std::int32_t number(std::int32_t dispid) const;

    std::map<std::pair<std::int32_t, std::vector<std::int32_t>>, automation::Variant> values_;
    Chart chart_;
    std::int32_t redrawCount_ = 0;
    std::int32_t fullScreenCount_ = 0;
};

}  // namespace forms
