// The system's two savers, registry hives and documents, follow one rule: modes, owners and
// symbolic links are kept, no new file is made through a link, a failure leaves the old file
// and no temporary file, and a saver killed mid-save leaves nothing the next save does not
// clean. A hive is a file the system keeps for itself: a link or another user's file in its
// place is refused, not kept (platform/tests/runtime_file_test.cpp).
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include <automation/error.h>
#include <gtest/gtest.h>
#include <platform/atomic_file.h>
#include <platform/registry.h>
#include <platform/testing/PrivateRuntime.h>
#include <platform/testing/Programs.h>

#include "host/atomic_file.h"
#include "test_support.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing::hiddenFiles;
using testing::readFile;
using testing::TempFolder;
using testing::writeFileAtomically;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// One saver as the rules see it: where its file lives, a save of a marker text, and the
// marker its file holds now.
struct Saver {
    const char* name;
    mode_t newFileMode;
    std::function<fs::path()> file;
    std::function<void(const std::string&)> save;
    std::function<std::string()> marker;
    bool ownFilesOnly = false;  // only a regular file of the user's, never through a link
};

class SaveRules : public ::testing::Test {
  protected:
    platform::testing::PrivateRuntime runtime_;
    TempFolder folder_;
    const fs::path document_ = folder_ / "daily.xml";

    std::vector<Saver> savers() const {
        return {
            {"registry", 0600,
             [] { return platform::Registry::location() / "HKEY_CURRENT_USER.txt"; },
             [](const std::string& marker) {
                 platform::Registry::setValue(platform::Hive::CurrentUser, "Software", "Marker",
                                              marker);
             },
             [] {
                 return platform::Registry::text(platform::Hive::CurrentUser, "Software", "Marker")
                     .value_or("");
             },
             true},
            {"document", 0644, [this] { return document_; },
             [this](const std::string& marker) {
                 writeFileAtomically(document_, "<Doc>" + marker + "</Doc>\n");
             },
             [this] {
                 const std::string text = readFile(document_);
                 return text.size() > 12 ? text.substr(5, text.size() - 12) : text;
             }},
        };
    }
};

TEST_F(SaveRules, ModesOwnersAndLinksAreKept) {
    fs::create_directories(platform::Registry::location());
    const fs::path elsewhere = folder_ / "shared";
    fs::create_directories(elsewhere);
    struct Case {
        const char* name;
        // Prepares the file (saved once with "old" unless it is new) and gives the file the
        // save must replace.
        std::function<fs::path(const fs::path& file)> prepare;
        bool refused;
        mode_t mode;  // of the replaced file afterwards; 0: the saver's mode for new files
        bool link = false;
    };
    const auto moveBehindLink = [&](const fs::path& file, const std::string& target) {
        fs::rename(file, elsewhere / target);
        fs::create_symlink(fs::relative(elsewhere / target, file.parent_path()), file);
        return elsewhere / target;
    };
    const Case cases[] = {
        {"a new file gets the saver's mode", [](const fs::path& file) { return file; }, false, 0},
        {"a file's mode is kept",
         [](const fs::path& file) {
             fs::permissions(file, fs::perms(0640));
             return file;
         },
         false, 0640},
        {"a file protected 0444 is not replaced",
         [](const fs::path& file) {
             fs::permissions(file, fs::perms(0444));
             return file;
         },
         true, 0444},
        {"a link is written through to its target",
         [&](const fs::path& file) {
             const fs::path target = moveBehindLink(file, "linked");
             fs::permissions(target, fs::perms(0660));
             return target;
         },
         false, 0660, true},
    };
    for (const Saver& saver : savers()) {
        for (const Case& c : cases) {
            if (c.link && saver.ownFilesOnly) {
                continue;
            }
            SCOPED_TRACE(std::string(saver.name) + ": " + c.name);
            const fs::path file = saver.file();
            saver.save("old");
            const fs::path target = c.prepare(file);
            bool threw = false;
            try {
                saver.save("new");
            } catch (const platform::PlatformError&) {
                threw = true;
            } catch (const automation::Error& e) {
                EXPECT_EQ(e.number(), automation::err::kPermissionDenied);
                threw = true;
            }
            EXPECT_EQ(threw, c.refused);
            EXPECT_EQ(saver.marker(), c.refused ? "old" : "new");
            EXPECT_EQ(modeOf(target), c.mode != 0 ? c.mode : saver.newFileMode);
            EXPECT_EQ(fs::is_symlink(file), file != target);
            EXPECT_TRUE(hiddenFiles(file.parent_path()).empty());
            EXPECT_TRUE(hiddenFiles(elsewhere).empty());
            fs::permissions(target, fs::perms(0644));
            fs::remove(file);
            fs::remove(target);
        }
    }
    // A link to a file not there yet is refused by both: no new file is made through a link.
    for (const Saver& saver : savers()) {
        SCOPED_TRACE(saver.name);
        fs::create_symlink(elsewhere / "fresh", saver.file());
        EXPECT_ANY_THROW(saver.save("new"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere / "fresh")));
        EXPECT_TRUE(fs::is_symlink(saver.file()));
        fs::remove(saver.file());
    }
}

// When the folder cannot be synced after the rename the new content is in place: both
// savers report the save as done (the trace says that it may not survive a power loss).
TEST_F(SaveRules, UnsyncedFolderAfterTheRenameStillCountsAsSaved) {
    platform::testing::setSaveFault([](const fs::path&, platform::testing::SaveStep step) {
        return step == platform::testing::SaveStep::syncFolder ? EIO : 0;
    });
    for (const Saver& saver : savers()) {
        SCOPED_TRACE(saver.name);
        EXPECT_NO_THROW(saver.save("synced or not"));
        EXPECT_EQ(saver.marker(), "synced or not");
    }
    const platform::AtomicSaveOptions options;
    EXPECT_FALSE(platform::saveFileAtomically(folder_ / "plain.txt", "x", options));
    platform::testing::setSaveFault({});
    EXPECT_TRUE(platform::saveFileAtomically(folder_ / "plain.txt", "y", options));
}

TEST_F(SaveRules, OwnerIsKept) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing a file's owner needs root";
    }
    for (const Saver& saver : savers()) {
        if (saver.ownFilesOnly) {
            continue;
        }
        SCOPED_TRACE(saver.name);
        saver.save("old");
        ASSERT_EQ(::chown(saver.file().c_str(), 4321, 4322), 0);
        saver.save("new");
        struct stat info {};
        ASSERT_EQ(::stat(saver.file().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
        EXPECT_EQ(saver.marker(), "new");
    }
}

// A document saver killed after writing its temporary file, before the rename, leaves the
// old file and a temporary that the next save removes.
TEST_F(SaveRules, KilledSaverLeavesATemporaryTheNextSaveRemoves) {
    writeFileAtomically(document_, "<Doc>old</Doc>\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        writeFileAtomically(document_, "<Doc>new</Doc>\n", [] { ::_exit(42); });
        ::_exit(0);
    }
    const std::optional<int> status = platform::testing::endOf(child, 60);
    ASSERT_TRUE(status) << "the saving child did not end within 60 s";
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 42);
    EXPECT_EQ(readFile(document_), "<Doc>old</Doc>\n");
    const auto left = hiddenFiles(folder_.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.front().starts_with(".daily.xml~ovant-save." + std::to_string(child) + "."))
        << left.front();

    // Another file's temporaries and files not of the writer's naming are not touched.
    testing::writeFile(folder_ / ".other.xml~ovant-save.1.abcd0123", "x");
    testing::writeFile(folder_ / ".daily.xml.keep", "x");
    testing::writeFile(folder_ / (".daily.xml." + std::to_string(child) + ".abcdef"), "x");
    writeFileAtomically(document_, "<Doc>next</Doc>\n");
    EXPECT_EQ(readFile(document_), "<Doc>next</Doc>\n");
    auto remaining = hiddenFiles(folder_.path());
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(remaining,
              (std::vector<std::string>{".daily.xml." + std::to_string(child) + ".abcdef",
                                        ".daily.xml.keep", ".other.xml~ovant-save.1.abcd0123"}));
}

// A saver that is still at work (between writing its temporary file and the rename) keeps
// its temporary while another process saves the same file; then it finds the file it was to
// replace gone (the other save landed) and leaves the other's file as it is (58).
TEST_F(SaveRules, ALiveSaversTemporaryIsNotTakenForStale) {
    writeFileAtomically(document_, "<Doc>old</Doc>\n");
    int written[2];
    int release[2];
    ASSERT_EQ(::pipe(written), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        try {
            writeFileAtomically(document_, "<Doc>child</Doc>\n", [&] {
                if (::write(written[1], "w", 1) != 1 || ::read(release[0], &byte, 1) != 1) {
                    ::_exit(3);
                }
            });
        } catch (const automation::Error& error) {
            ::_exit(error.number() == automation::err::kFileAlreadyExists ? 58 : 1);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(written[0], &byte, 1), 1);
    writeFileAtomically(document_, "<Doc>parent</Doc>\n");
    EXPECT_EQ(hiddenFiles(folder_.path()).size(), 1u) << "the child's temporary went";
    ASSERT_EQ(::write(release[1], "r", 1), 1);
    const std::optional<int> status = platform::testing::endOf(child, 60);
    for (const int fd : {written[0], written[1], release[0], release[1]}) {
        ::close(fd);
    }
    ASSERT_TRUE(status) << "the saving child did not end within 60 s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 58) << "the child's save replaced";
    EXPECT_EQ(readFile(document_), "<Doc>parent</Doc>\n");
    EXPECT_TRUE(hiddenFiles(folder_.path()).empty());
}

// A small file system that fills up: a tmpfs where the test may mount one, else the fault
// injected at the write.
class FullDisk {
  public:
    explicit FullDisk(const fs::path& folder) : folder_(folder) {
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs",
                                               MS_NOSUID | MS_NODEV, "size=256k") == 0;
        if (!mounted_) {
            platform::testing::setSaveFault(
                [](const fs::path& target, platform::testing::SaveStep) {
                    return target.filename() == "HKEY_LOCAL_MACHINE.txt" ||
                                   target.filename() == "big.xml"
                               ? ENOSPC
                               : 0;
                });
        }
    }
    ~FullDisk() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        } else {
            platform::testing::setSaveFault({});
        }
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

  private:
    fs::path folder_;
    bool mounted_ = false;
};

TEST_F(SaveRules, FullDiskLeavesNoTemporaryAndOtherSavesGoOn) {
    const fs::path disk = folder_ / "disk";
    fs::create_directories(disk);
    const FullDisk full(disk);
    ::setenv("OVANT_REGISTRY", (disk / "registry").c_str(), 1);  // put back by runtime_
    using platform::Hive;
    using platform::Registry;
    Registry::setValue(Hive::CurrentUser, "Software", "Unit", std::string("mGy"));
    writeFileAtomically(disk / "daily.xml", "<Doc/>\n");

    const std::vector<std::uint8_t> large(200 * 1024, 0x5a);  // 400 KiB as text
    EXPECT_THROW(Registry::setValue(Hive::LocalMachine, "Software", "Waveform", large),
                 platform::PlatformError);
    EXPECT_EQ(testing::errorNumberOf(
                  [&] { writeFileAtomically(disk / "big.xml", std::string(300 * 1024, 'x')); }),
              automation::err::kDiskFull);
    EXPECT_TRUE(hiddenFiles(disk / "registry").empty());
    EXPECT_TRUE(hiddenFiles(disk).empty());
    EXPECT_FALSE(fs::exists(disk / "big.xml"));

    Registry::setValue(Hive::CurrentUser, "Software", "Unit", std::string("Gy"));
    EXPECT_EQ(Registry::text(Hive::CurrentUser, "Software", "Unit"), "Gy");
    writeFileAtomically(disk / "daily.xml", "<Doc>saved</Doc>\n");
    EXPECT_EQ(readFile(disk / "daily.xml"), "<Doc>saved</Doc>\n");
}

}  // namespace
}  // namespace host
