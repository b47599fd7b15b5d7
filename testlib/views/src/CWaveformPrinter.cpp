/*
 * Draws a waveform as a chart on a report page. PrintWaveform reads the samples, has layout draw
 * the panel and return the plot rectangle, and gives both to a CPrinterXY, which converts sample
 * indexes and values to page positions. Both axes and the curve are drawn from that one object, so
 * they share a scale. The drawing steps are guarded one by one, so a failing axis still leaves the
 * curve, and the print position is set last.
 */
#include "CWaveformPrinter.h"

#include <automation/error.h>
#include <automation/numbers.h>
#include <host/IReport.h>
#include <host/IReportCanvas.h>
#include <host/IReportFont.h>

#include "testlib/IWaveform.h"

namespace testlib {

namespace {

constexpr std::int32_t kAnyArea = -1;  // the page members' flag: the printable area

struct KindTexts {
    const char* timeCaption;
    const char* valueCaption;
    std::int32_t timeDecimals;
};

// A kind other than 1 or 3 still gets its axes and tick marks: captionOf turns the null keys into
// empty text, and timeLabel turns -1 decimals into an empty label.
KindTexts textsOf(std::uint8_t kind) {
    switch (kind) {
        case 1:
            return {"22329::Time [sec]", "22330::kVp [KV]", 5};
        case 3:
            return {"25630::Time [msec]", "22110::mA", 3};
        default:
            return {nullptr, nullptr, -1};
    }
}

std::string captionOf(host::IReport& report, const char* key) {
    return key == nullptr ? std::string() : report.GetText("Halvex", key, {});
}

void setFont(host::IReport& report, std::int16_t size, bool bold, std::int32_t style) {
    const auto font = report.Font();
    auto& f = automation::objectRef(font);
    f.Name("Arial");
    f.Size(size);
    f.Bold(bold);
    report.TextStyle(style);
}

// A time label in its shortest form: "0", "0.1", "1" (the locale's separator).
std::string timeLabel(double value, std::int32_t decimals) {
    if (decimals < 0) {
        return {};
    }
    // Rounding first drops the tail a float leaves: 0.1F widened to double is about 0.10000000149,
    // which becomes 0.1 at 5 decimals.
    return automation::CStr(automation::Variant(automation::Round(value, decimals)));
}

std::vector<float> samplesOf(const IWaveform& waveform) {
    const automation::Variant values = waveform.Values();
    std::vector<float> samples;
    if (!values.isArray()) {
        return samples;
    }
    const auto& array = values.array();
    samples.reserve(array.size());
    for (const auto& value : array) {
        samples.push_back(value.toSingle());
    }
    return samples;
}

}  // namespace

void CWaveformPrinter::PrintWaveform(const IWaveform& waveform, const std::string& title,
                                     const std::shared_ptr<host::IReport>& report,
                                     std::uint8_t kind) noexcept {
    automation::skipOnError([&] {
        auto canvas = std::dynamic_pointer_cast<host::IReportCanvas>(report);
        if (!canvas) {
            return;
        }
        const std::vector<float> values = samplesOf(waveform);
        if (values.size() < 3) {
            return;
        }
        PrinterRect rect;
        automation::skipOnError([&] { rect = layout(*report, *canvas, title); });
        CPrinterXY xy;
        xy.SetPlotRect(rect);
        xy.SetData(values, 1);
        xy.CalculateScales(waveform.Resolution());
        automation::skipOnError([&] { drawTimeAxis(*report, *canvas, xy, kind); });
        automation::skipOnError([&] { drawValueAxis(*report, *canvas, xy, kind); });
        automation::skipOnError([&] { drawCurve(*report, xy, rect, values); });
        // rect.Bottom lies 700 above the panel's lower edge, so this sets the position to that
        // edge: a start at 1000 gives a panel from 1280 to 4640, a rect.Bottom of 3940, and 4640
        // again here.
        report->CurrentY(rect.Bottom + 700);
    });
}

PrinterRect CWaveformPrinter::layout(host::IReport& report, host::IReportCanvas& canvas,
                                     const std::string& title) {
    // The 3920 are 280 above the panel, 3360 for the panel and 280 below it. The check comes
    // before y1 is read, since a new page changes CurrentY.
    if (report.CurrentY() + 3920 > report.PageBottom(kAnyArea)) {
        report.NewPage();
    }
    std::int32_t x1 = report.PageLeft(kAnyArea) + 560;
    const std::int32_t x2 = report.PageRight(kAnyArea) - 1120;
    const std::int32_t y1 = report.CurrentY() + 280;
    const std::int32_t y2 = y1 + 3360;

    canvas.FillStyle(0);
    canvas.FillColor(0xC0C0C0);
    // The shadow goes first, shifted 70 right and down; the white panel then covers all of it but
    // a strip at the right and lower edges.
    canvas.DrawBox(x1 + 70, y1 + 70, x2 + 70, y2 + 70, 0, 0);
    canvas.FillColor(0xFFFFFF);
    canvas.DrawBox(x1, y1, x2, y2, 0, 0);
    canvas.DrawLine(report.PageRight(kAnyArea), y1 - 560, report.PageRight(kAnyArea), y2 + 210);

    setFont(report, 8, true, 1);
    {
        const auto font = report.Font();
        automation::objectRef(font).Italic(false);
    }
    // Shifted only after the panel is drawn, so the inset applies to the title and the plot, not
    // to the box.
    x1 += 140;
    // The title's band runs from 140 below the panel's top to the plot's top; the host takes
    // the band's lower edge in the height position.
    canvas.PrintTextAt(title, x1, y1 + 140, x2 - x1, y1 + 560, true, 0, 0);
    canvas.CurrentY(y2 + 140);
    return PrinterRect{x1 + 840, y1 + 560, x2 - 560, y2 - 700};
}

void CWaveformPrinter::drawTimeAxis(host::IReport& report, host::IReportCanvas& canvas,
                                    const CPrinterXY& xy, std::uint8_t kind) {
    const KindTexts texts = textsOf(kind);
    setFont(report, 7, true, 1);
    const std::int32_t w = report.TextWidth("00:00:00");
    const std::string caption = captionOf(report, texts.timeCaption);
    const AxisScale axis = xy.XAxis();
    canvas.PrintTextAt(caption, axis.X1, axis.Y2 + 400, axis.X2 - axis.X1, 200, true, 0, 0);

    {
        const auto font = report.Font();
        automation::objectRef(font).Bold(false);
    }
    const std::int32_t y = axis.Y2;
    canvas.DrawLine(axis.X1, y, axis.X2, y);
    const float step = axis.Step == 0 ? 1.0F : axis.Step;
    // Half a step of slack keeps the last tick when repeated float additions land just above Max:
    // with Max 10 and step 1 the end is 10.5, so 10 is drawn and 11 is not.
    const float end = axis.Max + step / 2;
    std::int64_t last = 0;
    for (float t = axis.Min; t <= end; t += step) {
        const std::int32_t x = xy.XToPrinter(t);
        // A tick gets a label only if it lies more than w beyond the last labelled one. With w =
        // 500 and a label at 1000, a tick at 1400 gets just its mark and one at 1600 is labelled
        // again.
        if (x > last + w) {
            const std::string label =
                timeLabel(static_cast<double>(t) / axis.Scale, texts.timeDecimals);
            canvas.PrintTextAt(label, x - w, y + 150, 2 * w, 200, true, 0, 0);
            last = x;
        }
        canvas.DrawLine(x, y - 60, x, y + 60);
        if (t + step == t) {
            break;  // a step too small to move on: one tick is all there is
        }
    }
}

void CWaveformPrinter::drawValueAxis(host::IReport& report, host::IReportCanvas& canvas,
                                     const CPrinterXY& xy, std::uint8_t kind) {
    const KindTexts texts = textsOf(kind);
    const AxisScale axis = xy.YAxis();
    canvas.DrawLine(axis.X1, axis.Y1, axis.X2, axis.Y2);

    automation::ResumeNext next;
    next([&] { setFont(report, 7, true, 0); });
    std::string caption;
    std::int32_t wc = 0;
    std::int32_t angle = 0;
    next([&] { caption = captionOf(report, texts.valueCaption); });
    next([&] { wc = report.TextWidth(caption); });
    // The angle is read before it is changed and put back after the caption, so the tick labels
    // are not turned with it; if the reading fails, 0 is put back.
    next([&] { angle = canvas.TextAngle(); });
    next([&] { canvas.TextAngle(900); });
    next([&] {
        // The start lies half the box length below the axis middle: for an axis from 1000 to 3000
        // and wc = 800 it is 1000 + (2000 + 1000) / 2 = 2500, and 1000 upwards from there is
        // centred on 2000.
        canvas.PrintTextAt(caption, axis.X1 - 900, axis.Y1 + ((axis.Y2 - axis.Y1) + wc + 200) / 2,
                           wc + 200, 200, true, 0, 0);
    });
    next([&] { canvas.TextAngle(angle); });

    setFont(report, 7, false, 2);
    const std::int32_t h = report.TextHeight("0");
    const std::int32_t first = automation::CLng(automation::Variant(axis.Min));
    const std::int32_t lastTick = automation::CLng(automation::Variant(axis.Max));
    const std::int32_t step = automation::CLng(automation::Variant(axis.Step));
    // No step means the scale could not be worked out: no ticks rather than an endless walk.
    if (step <= 0 || axis.Scale == 0) {
        return;
    }
    const std::int32_t x = axis.X1;
    // Ticks are counted in whole scaled units, so no rounding error builds up: Scale 10, Max 20
    // and step 5 give 0.0, 0.5, 1.0, 1.5 and 2.0. The position is taken from the divided value,
    // whereas the time axis passes its undivided t.
    for (std::int64_t i = first; i <= lastTick; i += step) {
        const double value = static_cast<double>(i) / axis.Scale;
        const std::int32_t y = xy.YToPrinter(static_cast<float>(value));
        const std::string label = automation::Format(automation::Variant(value), "0.0####");
        canvas.DrawLine(x - 60, y, x + 60, y);
        canvas.PrintTextAt(label, x - 750, automation::CLng(automation::Variant(y - h / 2.0)), 550,
                           200, true, 0, 0);
    }
}

void CWaveformPrinter::drawCurve(host::IReport& report, const CPrinterXY& xy,
                                 const PrinterRect& rect, const std::vector<float>& values) {
    if (values.empty()) {
        return;
    }
    std::int32_t prevX = 0;
    std::int32_t prevY = 0;
    const std::int64_t from = automation::CLng(automation::Variant(xy.DataXMin()));
    const std::int64_t to = automation::CLng(automation::Variant(xy.DataXMax()));
    const auto count = static_cast<std::int64_t>(values.size());
    // The sample index is the x value, so the range is cut to the indexes that exist in values.
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i <= to && i < count; ++i) {
        const std::int32_t x = xy.XToPrinter(static_cast<float>(i));
        std::int32_t y = xy.YToPrinter(values[static_cast<std::size_t>(i)]);
        bool draw = false;
        // Points outside the plot are moved to its edge, and a run along that edge is not drawn.
        // With Top = 1000, y values of 1200, 900, 800 and 1300 give a line up to the edge, nothing
        // between the two clipped points, and a line back down from the edge. A prevX of 0 stands
        // for no previous point.
        if (y < rect.Top) {
            y = rect.Top;
            draw = prevY != rect.Top;
        } else if (y > rect.Bottom) {
            y = rect.Bottom;
            draw = prevY != rect.Bottom;
        } else {
            draw = prevX != 0;
        }
        if (draw && prevX != 0 && prevY != 0) {
            report.DrawLine(prevX, prevY, x, y);
        }
        prevX = x;
        prevY = y;
    }
}

}  // namespace testlib
