// The font of a report's following text.
#pragma once

#include <cstdint>
#include <string>

#include <automation/object.h>

namespace host {

// Reads and changes the font that IReport::Font hands out by shared pointer. Size is 16 bits wide,
// whereas IReport::FontSize takes 32, so a larger value would not survive the conversion.
class IReportFont : public virtual automation::Object {
  public:
    virtual std::string Name() const = 0;
    virtual void Name(const std::string& name) = 0;
    virtual std::int16_t Size() const = 0;
    virtual void Size(std::int16_t size) = 0;
    virtual bool Bold() const = 0;
    virtual void Bold(bool bold) = 0;
    virtual bool Italic() const = 0;
    virtual void Italic(bool italic) = 0;
};

}  // namespace host
