// The small pieces every layer shares: a file opened to be read (the documents' reader, the
// simulator's exposure lists), a Unix socket connected to (the trace, the socket maker's probe,
// the device stand-ins, the window system's look for a compositor), and what /proc tells of a
// process (the writer's stale temporaries, the simulator's job).
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_cause.h"
#include "platform/process_name.h"
#include "platform/unix_socket.h"
#include "test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using test::TempWorld;

// Runs openFileToRead over one regular file and five paths it must turn down, and checks the kind,
// the errno value, the path and the start of the reason of every refusal. An open that waited for
// the pipe's writer would hang here, so reaching the end is part of the check.
TEST(OpenFileToReadTest, OnlyARegularFileOpensAndNothingWaits) {
    TempWorld world;
    const fs::path folder = world.root() / "files";
    fs::create_directory(folder);
    std::ofstream(folder / "file") << "four";
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path path;
        std::optional<FileFault> fault;  // empty: opened
        int error;
        // Compared with starts_with, so "it is a" is enough for /dev/zero, however the rest of its
        // reason runs.
        const char* reason;  // its start
    };
    // The last two rows both give ENOENT and differ only in the kind: "none" is missing from a
    // folder that exists, so the fault is open; "none/file" lacks its folder, so the fault is
    // folder.
    const Case cases[] = {
        {"a file", folder / "file", std::nullopt, 0, ""},
        {"a named pipe with no writer", folder / "pipe", FileFault::refused, EINVAL,
         "it is a named pipe, not a file"},
        {"a folder", folder, FileFault::refused, EISDIR, "it is a folder, not a file"},
        {"a device that never ends", "/dev/zero", FileFault::refused, EINVAL, "it is a"},
        {"no file", folder / "none", FileFault::open, ENOENT, std::strerror(ENOENT)},
        {"no folder", folder / "none" / "file", FileFault::folder, ENOENT, std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat info {};
        FileCause cause;
        const UniqueFd file = openFileToRead(c.path, info, cause);
        if (!c.fault) {
            ASSERT_TRUE(file) << cause.reason;
            // Four bytes, the length of "four" written above: info was filled in for the file that
            // was opened.
            EXPECT_EQ(info.st_size, 4);
            continue;
        }
        EXPECT_FALSE(file);
        EXPECT_EQ(cause.kind, *c.fault);
        EXPECT_EQ(cause.error, c.error);
        EXPECT_EQ(cause.path, c.path);
        EXPECT_TRUE(cause.reason.starts_with(c.reason)) << cause.reason;
    }
}

TEST(ConnectUnixTest, TellsWhyNoConnectionWasMade) {
    TempWorld world;
    const fs::path listening = world.root() / "listening.sock";
    const fs::path ended = world.root() / "ended.sock";
    UniqueFd listener;
    // Both sockets are bound, which makes their names on disk, but only one listens. The other is
    // closed at the end of its round while its name stays, as closing a Unix socket does not
    // unlink it.
    for (const fs::path& path : {listening, ended}) {
        UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and one byte is held back, so the copied name is ended by a
        // zero.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  0);
        if (path == listening) {
            ASSERT_EQ(::listen(socket.get(), 1), 0);
            // Kept past the loop: a listener closed here would refuse the connection like the
            // ended one.
            listener = std::move(socket);
        }
    }
    struct Case {
        const char* name;
        fs::path path;
        int error;  // 0: connected
    };
    const Case cases[] = {
        {"a listener", listening, 0},
        {"a socket nobody listens on", ended, ECONNREFUSED},
        {"nothing there", world.root() / "none.sock", ENOENT},
        {"no name", "", ENOENT},
        {"a name no address holds", world.root() / std::string(sizeof(sockaddr_un::sun_path), 's'),
         ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that an error left by the row before cannot pass for this one's.
        errno = 0;
        const UniqueFd socket = connectUnix(c.path);
        EXPECT_EQ(static_cast<bool>(socket), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error) << std::strerror(errno);
        } else {
            EXPECT_NE(::fcntl(socket.get(), F_GETFD) & FD_CLOEXEC, 0);
        }
    }
}

// The fields follow the name, which may hold ") " and spaces of its own.
TEST(ProcessStatTest, ReadsPastANameThatLooksLikeTheEndOfIt) {
    // The child takes a name with ") " in it and stops itself, so the parent reads a process that
    // holds still in a known state. /proc writes the name in parentheses, "(a) b (c) d) T", so a
    // reader ending the name at the first ") " would take "b" for the state.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_NAME, "a) b (c) d", 0, 0, 0);
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    int status = 0;
    // WUNTRACED makes the wait return at the stop; without it the wait would last for ever, as the
    // stopped child does not end by itself.
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    const auto stopped = processStat(child);
    const auto self = processStat(::getpid());
    ::kill(child, SIGKILL);
    // The child must be reaped before the last check: a killed child not yet waited for is a
    // zombie and still has its entry in /proc.
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->state, 'T');
    EXPECT_EQ(stopped->parent, ::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->parent, ::getppid());
    // The parent started first; equal is allowed, as both may start within one clock tick.
    EXPECT_LE(self->startTicks, stopped->startTicks);
    EXPECT_FALSE(processStat(child)) << "a process that ended and was reaped";
}

}  // namespace
}  // namespace platform
