// Prints one waveform as a line chart at the report's print position: a white panel with a
// grey shadow and a title, a time axis of ten intervals, a value axis stepped 1, 2 or 5 times
// a power of ten, and the curve; then moves the print position below the panel.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <automation/object.h>

#include "CPrinterXY.h"

namespace host {
class IReport;
class IReportCanvas;
}  // namespace host

namespace testlib {

class IWaveform;

class CWaveformPrinter : public automation::Object {
  public:
    // kind: the waveform's WaveformType (1 kV, 3 mA; others print without axis captions).
    // Fewer than three samples, or a report that cannot draw, print nothing. Never raises.
    void PrintWaveform(const IWaveform& waveform, const std::string& title,
                       const std::shared_ptr<host::IReport>& report, std::uint8_t kind) noexcept;

  private:
    PrinterRect layout(host::IReport& report, host::IReportCanvas& canvas,
                       const std::string& title);
    void drawTimeAxis(host::IReport& report, host::IReportCanvas& canvas, const CPrinterXY& xy,
                      std::uint8_t kind);
    void drawValueAxis(host::IReport& report, host::IReportCanvas& canvas, const CPrinterXY& xy,
                       std::uint8_t kind);
    void drawCurve(host::IReport& report, const CPrinterXY& xy, const PrinterRect& rect,
                   const std::vector<float>& values);
};

}  // namespace testlib
