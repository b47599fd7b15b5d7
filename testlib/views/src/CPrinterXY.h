// The mapping of one waveform chart: sample position and value to report units, and the
// range, tick step and line of both axes. One object per chart, used by CWaveformPrinter.
#pragma once
#include <cstdint>
#include <vector>

#include <automation/object.h>

namespace testlib {

struct PrinterRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

// Min, Max and Step of the value axis are whole numbers in units of 1/Scale; on the time axis
// Scale is the waveform's resolution (a tick t is labelled t / Scale).
struct AxisScale {
    float Min = 0;
    float Max = 0;
    float Step = 0;
    float Scale = 0;
    float Offset = 0;
    float Factor = 0;
    std::int32_t X1 = 0;
    std::int32_t Y1 = 0;
    std::int32_t X2 = 0;
    std::int32_t Y2 = 0;
};

class CPrinterXY : public automation::Object {
  public:
    AxisScale XAxis() const { return xAxis_; }
    AxisScale YAxis() const { return yAxis_; }
    float DataXMax() const { return xMax_; }
    float DataXMin() const { return xMin_; }

    void SetPlotRect(const PrinterRect& rect);
    void SetDataRect(float xMin, float yMin, float xMax, float yMax);
    // The samples sit at positions 0 to n - 1; the x range ends one past the last, the y range
    // runs from 0 to the largest sample plus 10 %. Without samples nothing changes.
    void SetData(const std::vector<float>& values, std::int32_t factor);
    void CalculateScales(float resolution);
    // Printer coordinates; a world value whose printer coordinate lies beyond 32 bits is held
    // at the 32-bit limit (the chart holds it at its edge).
    std::int32_t XToPrinter(float x) const;
    std::int32_t YToPrinter(float y) const;

    // The first of 1, 2, 5, 10, 20, 50 ... that divides span into at most `most` steps.
    static std::int32_t GetAxisStep(std::int32_t span, std::int32_t most);

  private:
    void CalculateXAxis(float min, float max, float resolution);
    void CalculateYAxis(float min, float max);

    PrinterRect rect_;
    float xMin_ = 0;
    float yMin_ = 0;
    float xMax_ = 0;
    float yMax_ = 0;
    AxisScale xAxis_;
    AxisScale yAxis_;
};

}  // namespace testlib
