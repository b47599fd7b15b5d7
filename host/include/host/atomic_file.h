// Whole-file reads and atomic replacement of files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <platform/atomic_file.h>

namespace host {

// The file's bytes. Raises the file errors 53, 76, 70, 75 or 57, each with its cause
// (automation::Error::fileCause()). look (when given) sees the
// bytes read so far after each part (a few MiB) and the whole at the end, and may end the
// read by raising: a file refused by its first bytes is never read whole.
std::string readWholeFile(const std::filesystem::path& path,
                          const std::function<void(std::string_view read, bool whole)>& look = {});

// Saves content to path through the one writer (platform/atomic_file.h), under its rules
// and options: a temporary file beside the file (or beside a link's target, as the rules
// follow links), synced and renamed over it; what the file had kept (its mode, owner, access
// list ...); a failure leaves the previous file whole and no temporary file. Returns where
// the content went (path, or a name beside it when the file there is not the one the save
// was meant to replace) and what of the replaced file's could not be kept. Raises 53, 76, 70,
// 61, 75, 64, 58 or 57 with its cause (automation::Error::fileCause()): a rule's words ("it is
// a named pipe, not a file") or the errno value of the step that failed.
platform::SaveResult writeFile(const std::filesystem::path& path, std::string_view content,
                               const platform::AtomicSaveOptions& options);

}  // namespace host
