// A report that keeps every call made on it (calls()) and everything it drew (drawing()),
// for golden tests. It lays out exactly as the PDF report does, with a fixed text metric so
// results do not depend on the fonts installed: each character is half the font size wide,
// a line is 1.2 times the font size high; its face has no glyph for the Arabic-Indic digits
// (U+0660 to U+0669), shown and measured by their code points ("<U+0668>").
//
// A call is one line: "PrintTable(\"<+600|<+1000;\", \"\", \"|a;\", 0, 0, 0)", a read
// "CurrentY -> 720", a write "FontSize = 7", a call that raised "... !! 5 description".
// Drawing lines: "page 2", "line 720,900 - 11520,900", "box 0,0 - 10,10 fill 16777215",
// "text 780,740 \"Row 1\" 7pt bold italic angle 90".
#pragma once

#include <string>
#include <vector>

#include "host/report/ReportEngine.h"

namespace host::report {

class RecordingSurface;

class RecordingReport : public ReportEngine {
  public:
    explicit RecordingReport(LanguageService& language, ReportSettings settings = {});

    const std::vector<std::string>& calls() const { return *calls_; }
    const std::vector<std::string>& drawing() const;
    void clear();

  private:
    RecordingReport(std::unique_ptr<RecordingSurface> surface,
                    std::shared_ptr<std::vector<std::string>> calls, LanguageService& language,
                    ReportSettings settings);

    std::shared_ptr<std::vector<std::string>> calls_;
};

}  // namespace host::report
