/*
 * Stores graph properties by number and index list, and builds a chart from them only when the
 * action property asks for a redraw. Until then, writes change the stored values but not chart_.
 * Each redraw starts from a fresh Chart, so nothing carries over from the last one.
 */
#include "forms/GraphControl.h"

#include <algorithm>

namespace forms {

automation::Variant GraphControl::property(std::int32_t dispid,
                                           const std::vector<std::int32_t>& indices) const {
    // A property never set reads as an empty Variant, which text and number turn into "" and 0.
    const auto found = values_.find({dispid, indices});
    return found == values_.end() ? automation::Variant() : found->second;
}

void GraphControl::property(std::int32_t dispid, const automation::Variant& value,
                            const std::vector<std::int32_t>& indices) {
    // Refuses negative indices before storing, because redraw casts them to size_t.
    requireIndex(
        std::all_of(indices.begin(), indices.end(), [](std::int32_t i) { return i >= 0; }));
    values_[{dispid, indices}] = value;
    // The action runs on each write, even when the value is the same as before.
    if (dispid == graph::kAction && indices.empty()) {
        const std::int32_t action = value.toLong();
        if (action == graph::kActionRedraw) {
            redraw();
        } else if (action == graph::kActionFullScreen) {
            ++fullScreenCount_;
        }
    }
}

std::string GraphControl::text(std::int32_t dispid) const {
    const automation::Variant value = property(dispid);
    return value.isEmpty() ? std::string() : value.toString();
}

std::int32_t GraphControl::number(std::int32_t dispid) const {
    const automation::Variant value = property(dispid);
    return value.isEmpty() ? 0 : value.toLong();
}

void GraphControl::redraw() {
    Chart chart;
    chart.mainTitle = text(graph::kMainTitle);
    chart.subTitle = text(graph::kSubTitle);
    chart.xAxisLabel = text(graph::kXAxisLabel);
    chart.yAxisLabel = text(graph::kYAxisLabel);
    chart.plottingMethod = number(graph::kPlottingMethod);
    chart.gridLines = number(graph::kGridLines);
    const std::int32_t points = std::max(0, number(graph::kPoints));
    std::int32_t seriesCount = 0;
    for (const auto& [key, value] : values_) {
        if (key.first == graph::kYData && key.second.size() == 2) {
            // The highest index sets the count: data for series 0 and 2 gives three series, with
            // series 1 all zeros.
            seriesCount = std::max(seriesCount, key.second[0] + 1);
        }
    }
    chart.series.assign(static_cast<std::size_t>(seriesCount),
                        std::vector<float>(static_cast<std::size_t>(points), 0.0f));
    chart.pointLabels.assign(static_cast<std::size_t>(points), std::string());
    for (const auto& [key, value] : values_) {
        const auto& idx = key.second;
        // Data past the point count is skipped but stays stored, so it appears on a redraw after
        // the count is raised.
        if (key.first == graph::kYData && idx.size() == 2 && idx[1] < points) {
            chart.series[static_cast<std::size_t>(idx[0])][static_cast<std::size_t>(idx[1])] =
                value.toSingle();
        } else if (key.first == graph::kPointLabels && idx.size() == 1 && idx[0] < points) {
            chart.pointLabels[static_cast<std::size_t>(idx[0])] = value.toString();
        } else if (key.first == graph::kSeriesColors && idx.size() == 1) {
            // Colours have no count of their own: setting only index 3 gives four entries, the
            // first three black.
            if (chart.seriesColors.size() <= static_cast<std::size_t>(idx[0])) {
                chart.seriesColors.resize(static_cast<std::size_t>(idx[0]) + 1, colorBlack);
            }
            chart.seriesColors[static_cast<std::size_t>(idx[0])] =
                static_cast<Color>(value.toLong());
        }
    }
    // Replaced only once complete, so a conversion that throws leaves the old chart and count in
    // place.
    chart_ = std::move(chart);
    ++redrawCount_;
}

}  // namespace forms
