// Saving a whole file so that a crash, a full disk or a second writer never leaves it half
// written: the one rule of every saver of the system (registry hives, XML documents).
//
// - The content goes to a hidden temporary file beside the file (".<name>.<pid>.XXXXXX"),
//   is synced, and renamed over the file; then the folder is synced.
// - Any failure removes the temporary file and leaves the previous file as it was.
// - A save keeps the existing file's mode and owner; a file without write permission is
//   refused as an open for writing would be (root included: a file with no write bit).
// - A symbolic link is written through when the save replaces: its final target is replaced,
//   in the target's folder, and the link stays a link. A save that must not replace makes
//   its name itself and never follows a link: a link there, one to nowhere included, is a
//   name taken (EEXIST).
// - Content larger than the process's file-size limit (RLIMIT_FSIZE) fails with EFBIG
//   before anything is written, as a full disk fails.
// - When the folder cannot be synced after the rename, the file is saved but the rename may
//   not survive a power loss: that is traced and the save counts as done.
// - Temporary files of the same file left by a process that has ended (killed mid-save) are
//   removed by the next save.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// A file operation that failed: the errno value and the file.
class FileError : public PlatformError {
  public:
    FileError(const std::string& what, int error, std::filesystem::path path)
        : PlatformError(what), error_(error), path_(std::move(path)) {}
    int error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    int error_;
    std::filesystem::path path_;
};

struct AtomicSaveOptions {
    // The mode of a file that does not exist yet.
    mode_t newFileMode = 0644;
    // false: a file or link that exists (or appears before the rename) is never replaced nor
    // followed; the save raises FileError with EEXIST instead.
    bool replace = true;
    // Runs after the temporary file is written and synced, just before the rename (tests end
    // the process there as a crash would).
    std::function<void()> beforeRename;
};

// Replaces the file at path (or a symbolic link's target) with content under the rules
// above. Raises FileError when it cannot. Returns false when the file is saved but the
// folder could not be synced after the rename.
bool saveFileAtomically(const std::filesystem::path& path, std::string_view content,
                        const AtomicSaveOptions& options = {});

// Whether a save may replace the existing file described by info at target: one without
// write permission may not, root included (a file with no write bit).
bool replaceable(const struct stat& info, const std::filesystem::path& target);

// The file a save to path replaces: path, or the final target of a symbolic link (also one
// that does not exist yet). Raises FileError for a loop of links.
std::filesystem::path saveTarget(const std::filesystem::path& path);

namespace testing {
// For tests: fault returns the errno value with which a step of a save to the given target
// fails (0: the step goes ahead). An empty function removes the fault.
enum class SaveStep { write, syncFolder };
void setSaveFault(std::function<int(const std::filesystem::path& target, SaveStep step)> fault);
}  // namespace testing

}  // namespace platform
