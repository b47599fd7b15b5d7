// Saves of the system racing on one name, each in a process of its own, where the file system
// has no rename that never replaces and no hard links: FAT through FUSE where it can be mounted,
// and a stand-in that refuses the rename's flags and hard links as FAT does, with and without the
// lock that keeps the saves to a folder apart. Each save lands once, at the name or beside it, or
// is told that the name is taken; none is told "saved to X" while X holds another's content.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/testing/TestMount.h"
#include "test_support.h"

namespace platform::save_one_name {
namespace {

namespace fs = std::filesystem;

using test::list;
using test::Listing;
using test::writeFile;

// How long a race may take, all its saves together: a FUSE file system is slow, not this slow.
constexpr int kRaceBoundMs = 60'000;
// Races of each kind: a lost save showed in 3 races of 10 with 8 saves on FAT; fewer saves
// meet sooner.
int racesOf(int saves) {
    return saves >= 8 ? 10 : 4;
}

// How one save ended, as its caller learns it.
struct Told {
    bool saved = false;
    std::string savedTo;
    int error = 0;
    std::string words;
};

// A save's outcome through a pipe: "saved PATH" or "refused ERRNO WORDS".
std::string encode(const Told& told) {
    return told.saved ? "saved " + told.savedTo
                      : "refused " + std::to_string(told.error) + " " + told.words;
}

Told decode(const std::string& text) {
    Told told;
    if (text.starts_with("saved ")) {
        told.saved = true;
        told.savedTo = text.substr(6);
    } else if (text.starts_with("refused ")) {
        std::istringstream fields(text.substr(8));
        fields >> told.error;
        std::getline(fields >> std::ws, told.words);
    } else {
        told.words = "the save's process told nothing (it ended without a word)";
    }
    return told;
}

// Runs the saves (save(i) for each i) at once, each in a process of its own, all released
// together. Empty when they did not all end within kRaceBoundMs (then ended, and why in failure).
std::optional<std::vector<Told>> race(int saves, const std::function<Told(int)>& save,
                                      std::string& failure) {
    int start[2];
    if (::pipe2(start, O_CLOEXEC) != 0) {
        failure = "no pipe";
        return std::nullopt;
    }
    std::vector<pid_t> children;
    std::vector<int> outcomes;
    for (int i = 0; i < saves; ++i) {
        int told[2];
        if (::pipe2(told, O_CLOEXEC) != 0) {
            failure = "no pipe";
            break;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(start[1]);
            char go = 0;
            while (::read(start[0], &go, 1) < 0 && errno == EINTR) {
            }
            std::string text;
            try {
                text = encode(save(i));
            } catch (const std::exception& error) {
                text = "refused 0 " + std::string(error.what());
            }
            ssize_t written = ::write(told[1], text.data(), text.size());
            ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
        }
        ::close(told[1]);
        children.push_back(child);
        outcomes.push_back(told[0]);
    }
    ::close(start[0]);
    ::close(start[1]);  // every save goes now
    std::vector<std::string> said(outcomes.size());
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kRaceBoundMs);
    bool ended = true;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{outcomes[i], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
                ended = false;
                break;
            }
            char buffer[4096];
            const ssize_t n = ::read(outcomes[i], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            said[i].append(buffer, static_cast<std::size_t>(n));
        }
        ::close(outcomes[i]);
    }
    for (const pid_t child : children) {
        if (!ended) {
            ::kill(child, SIGKILL);
        }
        ::waitpid(child, nullptr, 0);
    }
    if (!ended) {
        failure = "the saves did not all end within " + std::to_string(kRaceBoundMs) + " ms";
        return std::nullopt;
    }
    if (!failure.empty()) {
        return std::nullopt;
    }
    std::vector<Told> told;
    for (const std::string& text : said) {
        told.push_back(decode(text));
    }
    return told;
}

std::string contentOf(int i) {
    return "the results of save " + std::to_string(i);
}

// How the saves meet the name.
enum class Use {
    newBeside,    // a new file; a name taken is saved beside it (the results' default name)
    newOnly,      // a new file, nothing beside: one lands, the others are told the name is taken
    replaceSeen,  // each replaces the file all of them saw: one does, the others go beside it
};

const char* useName(Use use) {
    switch (use) {
        case Use::newBeside:
            return "a new name, saved beside when taken";
        case Use::newOnly:
            return "a new name, nothing beside";
        case Use::replaceSeen:
            return "the file each saw, replaced";
    }
    return "";
}

// Races saves of one name in folder, checking every outcome against what the folder holds.
void raceOn(const fs::path& folder, Use use, int saves) {
    for (int round = 0; round < racesOf(saves); ++round) {
        SCOPED_TRACE(std::string(useName(use)) + ", " + std::to_string(saves) + " saves, race " +
                     std::to_string(round + 1));
        fs::remove_all(folder);
        fs::create_directory(folder);
        const fs::path file = folder / "r.xml";
        std::optional<OutputCheck> seen;
        if (use == Use::replaceSeen) {
            writeFile(file, "the old results");
            seen = checkOutput(file, OutputUse::replace);
        }
        std::string failure;
        const auto told = race(
            saves,
            [&](int i) {
                AtomicSaveOptions options;
                options.replace = use == Use::replaceSeen;
                options.seen = seen;
                if (use != Use::newOnly) {
                    // Each save its own names beside, as two programs each count their own.
                    options.beside = [folder, i, n = 0]() mutable {
                        return folder /
                               ("r-" + std::to_string(i) + "-" + std::to_string(++n) + ".xml");
                    };
                }
                try {
                    return Told{
                        true, saveFile(file, contentOf(i), options).savedTo.string(), 0, {}};
                } catch (const FileError& error) {
                    return Told{false, {}, error.error(), error.what()};
                }
            },
            failure);
        ASSERT_TRUE(told) << failure;
        const Listing now = list(folder);
        EXPECT_TRUE(now.hidden.empty()) << now.hidden.front();
        int atTheName = 0;
        for (int i = 0; i < saves; ++i) {
            const Told& outcome = (*told)[static_cast<std::size_t>(i)];
            std::size_t copies = 0;
            for (const auto& [name, content] : now.files) {
                copies += content == contentOf(i) ? 1 : 0;
            }
            if (!outcome.saved) {
                // Only a save with nowhere beside to go is refused, and for the name alone.
                EXPECT_EQ(use, Use::newOnly) << "save " << i << ": " << outcome.words;
                EXPECT_EQ(outcome.error, EEXIST) << "save " << i << ": " << outcome.words;
                EXPECT_EQ(copies, 0u) << "save " << i << " was refused but landed";
                continue;
            }
            EXPECT_EQ(copies, 1u) << "save " << i << " was told saved to " << outcome.savedTo;
            const std::string name = fs::path(outcome.savedTo).filename().string();
            EXPECT_EQ(now.files.contains(name) ? now.files.at(name) : "(nothing)", contentOf(i))
                << "save " << i << " was told saved to " << outcome.savedTo;
            atTheName += fs::path(outcome.savedTo) == file ? 1 : 0;
        }
        EXPECT_EQ(atTheName, 1) << "saves told they were saved at the name itself";
        if (::testing::Test::HasFailure()) {
            return;  // one race told is enough to read
        }
    }
}

// The races of each use and count on the folder.
void everyRace(const fs::path& folder, std::initializer_list<Use> uses) {
    for (const Use use : uses) {
        for (const int saves : {2, 4, 8}) {
            raceOn(folder, use, saves);
        }
    }
}

// The stand-in for a file system with neither the rename's flags nor hard links; without the
// lock too (a runtime folder that cannot be used), when lock is false.
class WithoutTheRenameFlags {
  public:
    explicit WithoutTheRenameFlags(bool lock) {
        testing::setSaveFault([lock](const fs::path&, testing::SaveStep step) {
            const bool refused = step == testing::SaveStep::renameFlags ||
                                 (!lock && step == testing::SaveStep::folderLock);
            return refused ? EINVAL : 0;
        });
    }
    ~WithoutTheRenameFlags() { testing::setSaveFault({}); }
    WithoutTheRenameFlags(const WithoutTheRenameFlags&) = delete;
    WithoutTheRenameFlags& operator=(const WithoutTheRenameFlags&) = delete;
};

using Mount = platform::testing::TestMount;

class SaveOneNameOnAStick : public ::testing::TestWithParam<Mount::Kind> {};

TEST_P(SaveOneNameOnAStick, RacingSavesLandOnceEach) {
    const test::TempWorld world;
    const Mount stick(GetParam(), world.root() / "stick");
    OVANT_SKIP_UNLESS_MOUNTED(stick);
    everyRace(stick.folder() / "out", {Use::newBeside, Use::newOnly, Use::replaceSeen});
}

INSTANTIATE_TEST_SUITE_P(, SaveOneNameOnAStick,
                         ::testing::Values(Mount::Kind::fuseFat, Mount::Kind::fuseExFat),
                         [](const ::testing::TestParamInfo<Mount::Kind>& info) {
                             return info.param == Mount::Kind::fuseFat ? "FatThroughFuse"
                                                                       : "ExFatThroughFuse";
                         });

// Without the lock (a runtime folder that cannot be used) a new file takes its name first with
// an empty file of its own: racing new files still land once each.
TEST(SaveOneName, RacingSavesWithoutTheRenameFlagsLandOnceEach) {
    const test::TempWorld world;
    {
        SCOPED_TRACE("the saves' lock held");
        const WithoutTheRenameFlags standIn(true);
        everyRace(world.root() / "out", {Use::newBeside, Use::newOnly, Use::replaceSeen});
    }
    SCOPED_TRACE("no lock to be had: the name taken first");
    const WithoutTheRenameFlags standIn(false);
    everyRace(world.root() / "out", {Use::newBeside, Use::newOnly});
}

}  // namespace
}  // namespace platform::save_one_name
