/*
 * Keeps the font that report text is printed in, together with two size settings: the one set on
 * the report and the one set on the font object. Either setter writes its own whole-number copy
 * and then font_.size, so the size set last is the one in force. Property calls go to the observer
 * as text.
 */
#include "host/report/ReportFont.h"

#include <cmath>

#include <automation/error.h>

#include "call_text.h"

namespace host::report {

ReportFont::ReportFont(TextFont font, CallObserver observer)
    : font_(std::move(font)),
      reportSize_(static_cast<std::int32_t>(std::lround(font_.size))),
      objectSize_(reportSize_),
      observer_(std::move(observer)) {}

std::string ReportFont::Name() const {
    observe("Font.Name -> " + textArg(font_.family));
    return font_.family;
}

void ReportFont::Name(const std::string& name) {
    observe("Font.Name = " + textArg(name));
    font_.family = name;
}

std::int16_t ReportFont::Size() const {
    const auto size = static_cast<std::int16_t>(objectSize_);
    observe("Font.Size -> " + std::to_string(size));
    return size;
}

void ReportFont::Size(std::int16_t size) {
    // Recorded before the check, so a refused size still shows as a call and changes nothing.
    observe("Font.Size = " + std::to_string(size));
    checkSize(size);
    objectSize_ = size;
    font_.size = size;
}

bool ReportFont::Bold() const {
    observe("Font.Bold -> " + boolText(font_.bold));
    return font_.bold;
}

void ReportFont::Bold(bool bold) {
    observe("Font.Bold = " + boolText(bold));
    font_.bold = bold;
}

bool ReportFont::Italic() const {
    observe("Font.Italic -> " + boolText(font_.italic));
    return font_.italic;
}

void ReportFont::Italic(bool italic) {
    observe("Font.Italic = " + boolText(italic));
    font_.italic = italic;
}

// Leaves objectSize_ alone: after Size(8) and setReportSize(11), Size() still reads 8.
void ReportFont::setReportSize(std::int32_t points) {
    checkSize(points);
    reportSize_ = points;
    font_.size = points;
}

void ReportFont::checkSize(std::int32_t points) {
    if (points < kMinFontSize || points > kMaxFontSize) {
        automation::raise(automation::err::kInvalidPropertyValue, "Report",
                          "Font size " + std::to_string(points) + " is outside " +
                              std::to_string(kMinFontSize) + " to " + std::to_string(kMaxFontSize) +
                              " points");
    }
}

void ReportFont::observe(const std::string& call) const {
    if (observer_) {
        observer_(call);
    }
}

}  // namespace host::report
