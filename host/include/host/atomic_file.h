// Whole-file reads and atomic replacement of files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace host {

// The file's bytes. Raises the file errors 53, 76, 70, 75 or 57. look (when given) sees the
// bytes read so far after each part (a few MiB) and the whole at the end, and may end the
// read by raising: a file refused by its first bytes is never read whole.
std::string readWholeFile(const std::filesystem::path& path,
                          const std::function<void(std::string_view read, bool whole)>& look = {});

// Saves content to path by the system's one rule for saves (platform/atomic_file.h): a
// temporary file beside the file (or beside a symbolic link's target), synced and renamed
// over it; mode and owner kept; a failure leaves the previous file whole and no temporary
// file. beforeRename runs just before the rename (tests interrupt the save there). Raises
// 53, 76, 70, 61, 75 or 57.
void writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         const std::function<void()>& beforeRename = {});
// The same for a file that must not exist yet: one that exists, or appears meanwhile, is
// left alone and the save raises 58.
void writeNewFileAtomically(const std::filesystem::path& path, std::string_view content);

}  // namespace host
