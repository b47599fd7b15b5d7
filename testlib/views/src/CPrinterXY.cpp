/*
 * Turns one waveform's samples into printer coordinates and finds round tick values for its value
 * axis. The plot rectangle and the data range, given directly or taken from samples, are only
 * stored; CalculateScales combines them into a factor and offset per axis, which XToPrinter and
 * YToPrinter then apply. Both must therefore be set before CalculateScales, which has to run again
 * when either changes. An error inside SetData or CalculateScales ends that call silently, and
 * fields already written keep their new values.
 */
#include "CPrinterXY.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <automation/error.h>
#include <automation/numbers.h>

namespace testlib {

namespace {

// A double stored in a Single field: 6 beyond the Single range, as the run-time raises it.
float single(double value) {
    return automation::CSng(automation::Variant(value));
}

// A double as a 32-bit whole number, halves to even; 6 beyond the range.
std::int32_t whole(double value) {
    return automation::CLng(automation::Variant(value));
}

// std::clamp passes NaN through, so NaN raises overflow first; infinities end at the 32-bit
// limits.
std::int32_t toPrinter(double value) {
    if (std::isnan(value)) {
        automation::raise(automation::err::kOverflow);
    }
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return whole(std::clamp(value, lo, hi));
}

// Runs the steps of a member that ends at its first failing step.
template <typename Body>
void endOnError(Body&& body) noexcept {
    automation::skipOnError(std::forward<Body>(body));
}

}  // namespace

void CPrinterXY::SetPlotRect(const PrinterRect& rect) {
    rect_ = rect;
    xAxis_.X1 = rect.Left;
    xAxis_.Y1 = rect.Bottom;
    xAxis_.X2 = rect.Right;
    xAxis_.Y2 = rect.Bottom;
    yAxis_.X1 = rect.Left;
    yAxis_.Y1 = rect.Top;
    yAxis_.X2 = rect.Left;
    yAxis_.Y2 = rect.Bottom;
}

void CPrinterXY::SetDataRect(float xMin, float yMin, float xMax, float yMax) {
    xMin_ = xMin;
    yMin_ = yMin;
    xMax_ = xMax;
    yMax_ = yMax;
}

void CPrinterXY::SetData(const std::vector<float>& values, std::int32_t factor) {
    if (values.empty()) {
        return;
    }
    endOnError([&] {
        xMin_ = 0;
        xMax_ = single(static_cast<double>(values.size()));
        yMin_ = 0;
        yMax_ = 0;
        // yMax_ starts at 0, so negative samples do not widen the range, and NaN fails the
        // comparison. Three samples with peak 50 and factor 2 give x 0 to 6 and y 0 to 55.
        for (float value : values) {
            if (value > yMax_) {
                yMax_ = value;
            }
        }
        const float margin = single((static_cast<double>(yMax_) - yMin_) * 0.1);
        yMax_ = single(static_cast<double>(yMax_) + margin);
        xMin_ = single(static_cast<double>(xMin_) * factor);
        xMax_ = single(static_cast<double>(xMax_) * factor);
    });
}

void CPrinterXY::CalculateScales(float resolution) {
    endOnError([&] {
        const double xSpan = static_cast<double>(xMax_) - xMin_;
        // Raised before any axis field is written, so an empty time range leaves the former scales
        // whole.
        if (xSpan == 0) {
            automation::raise(automation::err::kDivisionByZero);
        }
        // With Left 100, Right 1100 and x from 0 to 500, the factor is 2 and the offset 100: x 250
        // prints at 600.
        xAxis_.Factor = single((static_cast<double>(rect_.Right) - rect_.Left) / xSpan);
        xAxis_.Offset = single(rect_.Left - static_cast<double>(xMin_) * xAxis_.Factor);
        const float ySpan = single(static_cast<double>(yMax_) - yMin_);
        // A flat range gets factor 0, which puts finite values on the bottom edge instead of
        // dividing by zero.
        yAxis_.Factor =
            ySpan > 0 ? single((static_cast<double>(rect_.Bottom) - rect_.Top) / ySpan) : 0.0F;
        yAxis_.Offset = single(rect_.Bottom + static_cast<double>(yMin_) * yAxis_.Factor);
        CalculateXAxis(xMin_, xMax_, resolution);
        CalculateYAxis(yMin_, yMax_);
    });
}

std::int32_t CPrinterXY::XToPrinter(float x) const {
    return toPrinter(static_cast<double>(x) * xAxis_.Factor + xAxis_.Offset);
}

// Subtracts because printer y grows downwards: yMin_ lands on Bottom, yMax_ on Top.
std::int32_t CPrinterXY::YToPrinter(float y) const {
    return toPrinter(static_cast<double>(yAxis_.Offset) - static_cast<double>(y) * yAxis_.Factor);
}

void CPrinterXY::CalculateXAxis(float min, float max, float resolution) {
    xAxis_.Min = min;
    xAxis_.Max = max;
    xAxis_.Step = single((static_cast<double>(max) - min) / 10);
    xAxis_.Scale = resolution;
}

void CPrinterXY::CalculateYAxis(float min, float max) {
    // A range that cannot be made whole (not finite, or past 32 bits once multiplied) raises
    // here and leaves the old record, Step 0 included: the printer then draws no value ticks.
    float range = single(automation::Round(static_cast<double>(max) - min, 4));
    if (!std::isfinite(range)) {
        automation::raise(automation::err::kOverflow);
    }
    std::int32_t multiplier = 1;
    // Scales the range by tens until it is whole; rounding each time drops the Single's
    // representation error, which could keep the loop going. A range of 5.5 becomes 55 with
    // multiplier 10, and step 5 follows.
    while (range != std::nearbyint(range)) {
        range = single(automation::Round(static_cast<double>(range) * 10, 4));
        multiplier = whole(static_cast<double>(multiplier) * 10);
    }
    const std::int32_t lo = whole(static_cast<double>(min) * multiplier);
    const std::int32_t hi = whole(static_cast<double>(max) * multiplier);
    const std::int32_t span = whole(static_cast<double>(hi) - lo);
    const std::int32_t step = GetAxisStep(span, 11);
    const std::int32_t loRest = lo % step;
    const std::int32_t hiRest = hi % step;
    // The remainder takes the sign of its dividend, hence the two cases: first is the lowest
    // multiple of step not below lo, last the highest not above hi. For lo -7 and step 5, first is
    // -5. 64 bits hold a multiple just past the 32-bit range.
    const std::int64_t first =
        loRest > 0 ? std::int64_t{lo} - loRest + step : std::int64_t{lo} - loRest;
    const std::int64_t last =
        hiRest < 0 ? std::int64_t{hi} - hiRest - step : std::int64_t{hi} - hiRest;
    yAxis_.Min = single(static_cast<double>(first));
    yAxis_.Max = single(static_cast<double>(last));
    yAxis_.Step = single(step);
    yAxis_.Scale = single(multiplier);
}

std::int32_t CPrinterXY::GetAxisStep(std::int32_t span, std::int32_t most) {
    static constexpr std::int64_t mantissas[] = {1, 2, 5};
    for (std::int64_t power = 1;; power *= 10) {
        for (std::int64_t mantissa : mantissas) {
            const std::int64_t step = mantissa * power;
            if (step > std::numeric_limits<std::int32_t>::max()) {
                automation::raise(automation::err::kOverflow);
            }
            // Whole division drops the remainder: span 23 with most 11 still gets step 2, span 24
            // gets 5. The result is at least 1, so callers can divide by it.
            if (span / step <= most) {
                return static_cast<std::int32_t>(step);
            }
        }
    }
}

}  // namespace testlib
