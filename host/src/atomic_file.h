// Whole-file reads and atomic replacement of files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace host {

// The file's bytes. Raises the file errors 53, 76, 70, 75 or 57.
std::string readWholeFile(const std::filesystem::path& path);

// Writes content to a temporary file beside path, flushes it to the disk and renames it over
// path, so the old file stays whole until the new one is complete. beforeRename runs just
// before the rename (tests interrupt the save there). Raises 76, 70, 61, 75 or 57; the
// temporary file is removed on failure.
void writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         const std::function<void()>& beforeRename = {});

}  // namespace host
