// A save that must not replace makes its own name and nothing else: a link there (one to
// nowhere included) is a name taken, and the file a link points to is never made or touched.
// Content past the file-size limit fails as a full disk does, without the signal that would
// end the process.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/atomic_file.h"
#include "test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Entries of the folder whose name starts with a dot: temporary files a save left.
std::size_t hiddenEntries(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        n += entry.path().filename().string().starts_with(".") ? 1 : 0;
    }
    return n;
}

// The errno value with which the save failed; 0 when it saved.
int saveError(const fs::path& path, const std::string& content, bool replace) {
    AtomicSaveOptions options;
    options.replace = replace;
    try {
        saveFileAtomically(path, content, options);
    } catch (const FileError& error) {
        return error.error();
    }
    return 0;
}

TEST(AtomicFile, ANewFileIsNeverMadeThroughALink) {
    const test::TempWorld world;
    const fs::path folder = world.root() / "out";
    const fs::path other = world.root() / "other";
    fs::create_directories(folder);
    fs::create_directories(other);
    struct Case {
        const char* name;
        std::function<void(const fs::path& name)> plant;
        int error;                 // of the save that must not replace
        const char* otherContent;  // what other/victim holds afterwards; null: not there
    };
    const Case cases[] = {
        {"a free name is made", [](const fs::path&) {}, 0, nullptr},
        {"a link to nowhere is a name taken",
         [&](const fs::path& name) { fs::create_symlink(other / "victim", name); }, EEXIST,
         nullptr},
        {"a relative link to nowhere is a name taken",
         [](const fs::path& name) { fs::create_symlink("../other/victim", name); }, EEXIST,
         nullptr},
        {"a link to a file is a name taken, the file kept",
         [&](const fs::path& name) {
             writeFile(other / "victim", "theirs");
             fs::create_symlink(other / "victim", name);
         },
         EEXIST, "theirs"},
        {"a link to a folder is a name taken",
         [&](const fs::path& name) { fs::create_directory_symlink(other, name); }, EEXIST, nullptr},
        {"a chain of links to nowhere is a name taken",
         [&](const fs::path& name) {
             fs::create_symlink(other / "victim", other / "hop");
             fs::create_symlink(other / "hop", name);
         },
         EEXIST, nullptr},
        {"a file is kept", [](const fs::path& name) { writeFile(name, "earlier"); }, EEXIST,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path name = folder / "r.results.xml";
        c.plant(name);
        const auto before = fs::symlink_status(name).type();
        EXPECT_EQ(saveError(name, "<Results/>\n", false), c.error);
        if (c.error == 0) {
            EXPECT_EQ(fs::symlink_status(name).type(), fs::file_type::regular);
            EXPECT_EQ(readFile(name), "<Results/>\n");
        } else {
            EXPECT_EQ(fs::symlink_status(name).type(), before);
        }
        if (c.otherContent != nullptr) {
            EXPECT_EQ(readFile(other / "victim"), c.otherContent);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(other / "victim")));
        }
        EXPECT_FALSE(fs::exists(other / "r.results.xml"));
        EXPECT_EQ(hiddenEntries(folder), 0U);
        EXPECT_EQ(hiddenEntries(other), 0U);
        fs::remove_all(folder);
        fs::remove_all(other);
        fs::create_directories(folder);
        fs::create_directories(other);
    }
}

// In a child, whose limit and signals are its own: the default action of SIGXFSZ ends the
// process, so a child that returns proves that no write went past the limit.
TEST(AtomicFile, ContentPastTheFileSizeLimitFailsAndKeepsTheFile) {
    const test::TempWorld world;
    const fs::path file = world.root() / "daily.xml";
    struct Case {
        const char* name;
        bool replace;
        std::size_t size;
        int error;
    };
    constexpr std::size_t kLimit = 64 * 1024;
    const Case cases[] = {
        {"a replacing save past the limit", true, kLimit + 1, EFBIG},
        {"a new file past the limit", false, 4 * kLimit, EFBIG},
        {"a replacing save at the limit", true, kLimit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        if (c.replace) {
            writeFile(file, "earlier");
        }
        const int code = test::inChild([&] {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{kLimit, kLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 97;
            }
            return saveError(file, std::string(c.size, 'x'), c.replace);
        });
        EXPECT_EQ(code, c.error);
        if (c.error != 0) {
            EXPECT_EQ(fs::exists(file) ? readFile(file) : "", c.replace ? "earlier" : "");
        } else {
            EXPECT_EQ(fs::file_size(file), c.size);
        }
        EXPECT_EQ(hiddenEntries(world.root()), 0U);
    }
}

}  // namespace
}  // namespace platform
