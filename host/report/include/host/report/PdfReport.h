// A report written to a PDF file through cairo, one PDF page per report page. Font names
// are looked up through fontconfig (a name that is not installed gives its nearest match).
#pragma once

#include <filesystem>

#include <platform/atomic_file.h>

#include "host/report/ReportEngine.h"

namespace host::report {

class PdfReport : public ReportEngine {
  public:
    // The PDF is made in memory; nothing is written before Close(), which saves it through the
    // one writer with save's options (host/atomic_file.h).
    PdfReport(const std::filesystem::path& file, LanguageService& language,
              ReportSettings settings = {}, platform::AtomicSaveOptions save = {});
    // A report not closed is dropped: the file stays as it was.
    ~PdfReport() override;

    // Finishes the last page and saves the file by the system's one rule for saves
    // (host/atomic_file.h): raises 75 when the PDF could not be made, else the save's errors
    // (76 path not found, 70 permission denied, 61 disk full ...), leaving an earlier file
    // as it was. Later calls do nothing.
    void Close();
    // The file Close() saved the PDF to: the file named, or a name beside it when the file
    // there was not the one the save was meant to replace; empty before.
    const std::filesystem::path& SavedTo() const;
    // What the file the PDF replaced had that the PDF saved in its place does not, in words
    // (platform::SaveResult::notKept).
    const std::vector<std::string>& NotKept() const;
};

}  // namespace host::report
