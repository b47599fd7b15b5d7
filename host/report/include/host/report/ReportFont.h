// The report's font object: the font of the text that follows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/IReportFont.h"
#include "host/report/TextFont.h"

namespace host::report {

// Font sizes outside this range (points) are refused.
inline constexpr std::int32_t kMinFontSize = 1;
inline constexpr std::int32_t kMaxFontSize = 720;

class ReportFont : public IReportFont {
  public:
    using CallObserver = std::function<void(const std::string&)>;

    explicit ReportFont(TextFont font, CallObserver observer = {});

    std::string Name() const override;
    void Name(const std::string& name) override;
    std::int16_t Size() const override;
    void Size(std::int16_t size) override;
    bool Bold() const override;
    void Bold(bool bold) override;
    bool Italic() const override;
    void Italic(bool italic) override;

    const TextFont& font() const { return font_; }
    // FontSize of the report: the same setting as Size; raises 380 out of range.
    void setSize(std::int32_t points);

  private:
    void observe(const std::string& call) const;

    TextFont font_;
    CallObserver observer_;
};

}  // namespace host::report
