// A report written to a PDF file through cairo, one PDF page per report page. Font names
// are looked up through fontconfig (a name that is not installed gives its nearest match).
#pragma once

#include <filesystem>

#include "host/report/ReportEngine.h"

namespace host::report {

class PdfReport : public ReportEngine {
  public:
    // Raises 75 when the file cannot be created.
    PdfReport(const std::filesystem::path& file, LanguageService& language,
              ReportSettings settings = {});
    ~PdfReport() override;

    // Writes out the last page and closes the file; raises 75 when the file could not be
    // written. Later calls do nothing; the destructor closes a report not closed.
    void Close();
};

}  // namespace host::report
