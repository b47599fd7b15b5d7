// Drawing on a report page (the same object as its IReport), in report units.
#pragma once

#include <cstdint>
#include <string>

#include <automation/object.h>

namespace host {

class IReportCanvas : public virtual automation::Object {
  public:
    virtual std::int32_t FillStyle() const = 0;
    virtual void FillStyle(std::int32_t style) = 0;
    virtual std::int32_t FillColor() const = 0;
    virtual void FillColor(std::int32_t color) = 0;
    virtual void DrawBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                         std::int32_t a, std::int32_t b) = 0;
    virtual void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) = 0;
    // centred: the text is centred in its box.
    virtual void PrintTextAt(const std::string& text, std::int32_t left, std::int32_t top,
                             std::int32_t width, std::int32_t height, bool centred, std::int32_t a,
                             std::int32_t b) = 0;
    virtual std::int32_t CurrentY() const = 0;
    virtual void CurrentY(std::int32_t y) = 0;
    // In tenths of a degree.
    virtual std::int32_t TextAngle() const = 0;
    virtual void TextAngle(std::int32_t angle) = 0;
};

}  // namespace host
