// The one writer: every file the system writes passes here (results, reports, templates,
// registry hives, the error log, pictures; the sockets it binds, bound_socket.h), and every
// rule for an output stands here once. The layers above only word what it refuses.
//
// Every output:
// - A name the file system cannot take is refused before anything is done: a name in the
//   path longer than its folder takes (pathconf NAME_MAX), or a path of PATH_MAX bytes or
//   more.
// - The writer follows links itself, every one on the way, each as the kernel's
//   protected-link rule allows whatever the machine's setting: a link in a sticky folder that
//   others may write is followed only when its owner owns the folder or is the writer's user.
//   A new file is never made through a link.
// - Only a regular file is written: a folder, named pipe, device or socket standing there is
//   refused at once, and nothing is opened that could wait.
// - An existing file of another user in a shared sticky folder (the group or others may
//   write it) is neither replaced nor appended to, unless that user owns the folder.
// - A file without any write permission is neither replaced nor appended to, root included;
//   nor is one marked unchangeable (chattr +i), nor one marked append-only (chattr +a)
//   replaced; a folder marked unchangeable takes no new file. Each is named so.
// - A file of the system is never written, however it is named (a link, a hard link,
//   another path), known by device and inode: its program, every file it has mapped (its
//   libraries, the plug-ins and renderer it loaded), every file of its installation whatever
//   it holds, loaded or not (the folder of the system's own libraries, found from the
//   library's own path, the bin/ and lib/ beside it and their subfolders: known by where it
//   stands, never by its content; the folder of a program that loaded the library from
//   elsewhere is not the installation's); nor is a new file made in those folders; nor are the
//   locks and message-bus files it keeps in its runtime folder, made yet or not.
// - An append also refuses a file with a second name (a hard link): that file would grow.
// - A failure carries its cause as data (FileError::cause(), file_cause.h): what failed, the
//   errno value, the file, a rule's words; the layers above word it from these.
//
// A save (saveFile):
// - The folder of the file is opened once, no link followed on the way (the rules followed
//   them already), and every step is made in it: a folder swapped meanwhile cannot split a
//   save between two folders.
// - The content goes to a hidden temporary file beside the file
//   (".<name>~ovant-save.<pid>.<8 random of a-z0-9>", the name cut so that it fits), is synced
//   and put in place; then the folder is synced. Any failure removes the temporary file and
//   leaves the previous file as it was; a temporary its folder lets nobody remove is named in
//   the words and the cause (leftBehind).
// - Every file system a person saves to: a new file is put in place by a rename that never
//   replaces, else a hard link, else (FAT: neither) a rename just after the name is found free
//   (a kill leaves nothing at the name); a replaced one by an exchange, else a rename just
//   after the file there is compared; a mode the file system does not keep is no failure.
//   Where the look and the rename are two steps, the system's saves to one folder are kept
//   apart by a lock in the user's runtime folder held across both (waited for as every lock,
//   bounded and told), so that racing saves each land once, never over one another; where no
//   such lock can be had, a new file takes its name first with an empty file of its own.
// - In an append-only folder (chattr +a: no rename, no removal) a new file is written with no
//   name (O_TMPFILE) and linked at its name, else made at its name and filled there; replacing a
//   file there is refused before any work.
// - A new file is made newFileMode less the umask; one saved in place of another takes its
//   owner, group, mode, access list, extended attributes (those the user can read: trusted.*
//   only root's save sees) and flags (chattr) as far as the user and the file system let, never
//   wider: without its group, the group may do no more than others could; without its access list,
//   the owning group no more than the list let it (never the mask's rights), and no user or group
//   it named keeps a right. What was not kept is in SaveResult::notKept, and so is another name of
//   the file (a hard link): that name keeps the old content.
// - It replaces only the file it is meant to: the one its caller saw when the work began
//   (options.seen, from checkOutput), else the one there when the save began; a save that
//   must not replace (or saw none) only makes a new file, and never follows a link at its
//   name (a link there, one to nowhere included, is a name taken). Another file there at the
//   end (changed, replaced or made meanwhile: another program saved to it) is kept as it is:
//   the content goes beside it under the first free name options.beside gives, else the save
//   fails with EEXIST. Its folder must be the one seen (device and inode of the folder held):
//   a path that leads elsewhere now is refused (ESTALE), nothing saved in it nor beside.
// - Content larger than the process's file-size limit (RLIMIT_FSIZE) fails with EFBIG before
//   anything is written, as a full disk fails.
// - When the folder cannot be synced after the rename, the file is saved but the rename may
//   not survive a power loss: that is traced and the save counts as done.
// - The user's own temporary files of the same file left by a process that has ended (killed
//   mid-save), named exactly so, are removed by the next save; no other file is. Only names of
//   that form are looked at, at most 256 a save: a folder of many costs a save little.
// - Nothing is made, nor saved beside a file, in a folder of the system's (/dev, /proc, /sys).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file_cause.h"

namespace platform {

// A file operation that failed or an output the rules refuse, with its cause as data
// (file_cause.h): what failed, the errno value, the file, and why in words ("it is a named
// pipe, not a file"; the system's text of the errno value when no rule refused it).
class FileError : public PlatformError {
  public:
    FileError(const std::string& what, FileCause cause);
    const FileCause& cause() const { return cause_; }
    int error() const { return cause_.error; }
    const std::filesystem::path& path() const { return cause_.path; }
    const std::string& reason() const { return cause_.reason; }
    // Whether an output rule refused the file (its words start "it" or "its"), rather than
    // the system failing an operation.
    bool refused() const { return cause_.kind == FileFault::refused; }

  private:
    FileCause cause_;
};

// A file as a save saw it: another file there, or this one written meanwhile, differs.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    mode_t mode = 0;           // not compared: a file saved beside it takes no wider mode
    timespec statusChanged{};  // not compared: when it was last changed in any way (ctime)
    // false on a file system whose numbers of a file do not hold while it stands (FUSE, which
    // may number a file anew once the kernel forgot it; overlay, whose copy-up of a file of
    // the lower layer gives it another): there the file is known by its size and modification
    // time alone.
    bool numbersHold = true;

    // numbersHold: of the file system the status is from (inodeNumbersHold).
    static FileIdentity of(const struct stat& info, bool numbersHold = true);
    friend bool operator==(const FileIdentity& a, const FileIdentity& b);
};

// A folder as a save saw it: another folder at its path (one swapped in, or a link to another)
// differs. Where the file system's numbers do not hold (numbersHold false, as for files), only
// its device is compared; no link on its way is followed by a save all the same.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool numbersHold = true;

    friend bool operator==(const FolderIdentity& a, const FolderIdentity& b);
};

// Whether the numbers (device and inode) of the files of the file system that fd (a file or a
// folder, O_PATH will do) is on hold while they stand: not on FUSE nor overlay.
bool inodeNumbersHold(int fd);

// How an output takes its file.
enum class OutputUse {
    replace,  // replaces the file there (a link followed), or makes it
    create,   // makes a new file; a file or link there is a name taken (saved beside)
    append,   // adds to the end of the file there (a link followed), or makes it
};

// What checkOutput found: the file the output writes (every link followed but, for a new
// file, the name itself), the file that stands there now, if any, and the folder it is in.
struct OutputCheck {
    std::filesystem::path target;
    std::optional<FileIdentity> file;
    std::optional<FolderIdentity> folder;
};

// Applies every rule of an output to path, writing nothing: for the layers above to refuse
// before the work that makes the content. Raises FileError (refused() for a rule, else the
// failed operation) when the output would fail: the name too long, a link the rules do not
// follow, a new file through a link, no regular file, another user's file in a shared
// folder, a read-only file, a file of the system, a folder that does not exist or takes no
// new files.
OutputCheck checkOutput(const std::filesystem::path& path, OutputUse use);

struct AtomicSaveOptions {
    // The mode of a file that does not exist yet, the user's umask taken from it.
    mode_t newFileMode = 0666;
    // false: a file or link that exists (or appears before the rename) is never replaced nor
    // followed; the content goes beside it, else the save raises FileError with EEXIST.
    bool replace = true;
    // The program chose the name (the person named at most its folder: the results' default
    // name, the pictures' "NNN-state.png"): a link at it is never followed, the user's own
    // included, but is a name taken (the content beside it, else FileError with EEXIST); only
    // a new file or, when replacing, the user's own regular file there is written.
    bool chosenName = false;
    // The file the save is meant to replace, as checkOutput saw it when the work began (no
    // file: the save makes a new one). Empty: the file there when the save begins.
    // Its folder is seen.folder too: a save whose path leads to another folder now (the folder
    // swapped for another, or for a link) is refused, nothing made in either.
    std::optional<OutputCheck> seen;
    // The folder the save must be made in when there is no seen (a save beside another's, kept
    // in the folder that one saw); empty: the one the path leads to.
    std::optional<FolderIdentity> folder;
    // The next name to keep the content under when the file named is not the one the save is
    // meant to replace; empty when there is none left. Each is saved as a new file.
    std::function<std::filesystem::path()> beside;
    // Runs after the temporary file is written and synced, just before the rename (tests end
    // the process there as a crash would).
    std::function<void()> beforeRename;
};

struct SaveResult {
    std::filesystem::path savedTo;  // the path named, or the name beside it that took the content
    bool synced = true;             // false: the folder could not be synced after the rename
    // What the file replaced had that the file saved in its place does not, each in words that
    // follow the file's name ("its access list (ACL) was not kept (...): ..."; "it has another
    // name (a hard link), which keeps the old content ..."): for the person to be told.
    std::vector<std::string> notKept;
};

// Saves content to path under the rules above. Raises FileError when it cannot.
SaveResult saveFile(const std::filesystem::path& path, std::string_view content,
                    const AtomicSaveOptions& options = {});

// saveFile for the savers that keep their name: false when the file is saved but the folder
// could not be synced after the rename.
bool saveFileAtomically(const std::filesystem::path& path, std::string_view content,
                        const AtomicSaveOptions& options = {});

// Appends text to the end of the file at path in one write (entries of several processes do
// not interleave), under the rules above, making the file when it is not there; one
// with another name too (a hard link) is refused, since that file would grow as well. Made
// 0666 less the umask.
// Empty text makes the file and checks it, writing nothing. Raises FileError.
void appendToFile(const std::filesystem::path& path, std::string_view text);

// The file an output to path writes once the links on the way and at its name are followed
// as the writer follows them, whether it is there or not (for a link to nowhere: where it
// points); path itself where a rule refuses a link or a loop of links.
std::filesystem::path outputTarget(const std::filesystem::path& path);

// The name of a file that fits the folder it is in: name itself, or its stem cut (at a
// character's start) so that stem and tail together take at most the folder's NAME_MAX.
std::string fittingName(const std::filesystem::path& folder, std::string_view stem,
                        std::string_view tail);

namespace testing {
// For tests: fault returns the errno value with which a step of a save to the given target
// fails (0: the step goes ahead). An empty function removes the fault. keepAttributes: the
// file system refuses every access list and extended attribute of the file replaced.
// renameFlags (its path the folder's): the file system has neither the rename's flags (no
// rename that never replaces, no exchange) nor hard links, as FAT; folderLock (the folder's):
// the lock that keeps the saves to a folder apart cannot be had.
enum class SaveStep { write, syncFolder, keepAttributes, renameFlags, folderLock };
void setSaveFault(std::function<int(const std::filesystem::path& target, SaveStep step)> fault);
}  // namespace testing

}  // namespace platform
