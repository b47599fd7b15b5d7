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

    // The font text is printed in: its size is the one of FontSize and Size set last.
    const TextFont& font() const { return font_; }
    // The report's FontSize: a setting of its own, which Size does not read back; raises 380
    // out of range.
    std::int32_t reportSize() const { return reportSize_; }
    void setReportSize(std::int32_t points);

  private:
    void observe(const std::string& call) const;
    static void checkSize(std::int32_t points);

    TextFont font_;
    std::int32_t reportSize_;
    std::int32_t objectSize_;
    CallObserver observer_;
};

}  // namespace host::report
