// A program of anyone's that loads the library with dlopen, run from a folder of its own in the
// temporary folder: served wherever it lives and wherever its runtime folder lies (in /tmp
// itself with XDG_RUNTIME_DIR unset, its runtime folder beside it; in a folder every user may
// write; below its own folder, as in a home folder; in the lib/ beside its bin/, as
// /usr/local), since the installation is where the library lives. A library that
// cannot reach the detectors (its runtime folder refused, another program holding them) tells
// its program once, on the standard error and in the trace, and serves it as a system without
// detectors: the scan completes at once, finding none, and every export answers as for none.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_name.h"
#include "platform/single_instance.h"
#include "protocol/testing/NRLibraryFixture.h"

namespace nrdll_test {
namespace {

namespace fs = std::filesystem;

// How long the client may take in all: a scan is bounded by 20 s, the rest by little.
constexpr int kClientBoundMs = 60'000;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t timesSaid(const std::string& said, const std::string& words) {
    std::size_t times = 0;
    for (auto at = said.find(words); at != std::string::npos; at = said.find(words, at + 1))
        ++times;
    return times;
}

// A trace viewer: the datagram socket the trace module sends its lines to.
class TraceViewer {
  public:
    explicit TraceViewer(const fs::path& path)
        : path_(path), fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TraceViewer() { ::close(fd_); }
    TraceViewer(const TraceViewer&) = delete;
    TraceViewer& operator=(const TraceViewer&) = delete;

    bool bound() const { return bound_; }
    const fs::path& path() const { return path_; }
    // Every line sent so far, joined.
    std::string lines() {
        std::string all;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            all.append(buffer, static_cast<std::size_t>(n)).push_back('\n');
        return all;
    }

  private:
    fs::path path_;
    int fd_;
    bool bound_ = false;
};

struct Ran {
    bool ended = false;  // within kClientBoundMs
    int status = -1;
    std::string out;
    std::string err;
};

// The exit status of a client that could not be given a temporary folder of its own.
constexpr int kNoPrivateTmp = 125;

bool writeProcFile(const char* path, const char* text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool written =
        fd >= 0 && ::write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
    if (fd >= 0)
        ::close(fd);
    return written;
}

// In the forked client, before its exec: a mount namespace of its own (and a user namespace
// when not root) in which folder is the temporary folder, /tmp. Only calls a forked child of a
// threaded process may make; false when the machine gives no such namespace.
bool takeFolderAsTmp(const char* folder, const char* uidMap, const char* gidMap, bool root) {
    if (::unshare(CLONE_NEWNS | (root ? 0 : CLONE_NEWUSER)) != 0)
        return false;
    if (!root && (!writeProcFile("/proc/self/setgroups", "deny") ||
                  !writeProcFile("/proc/self/uid_map", uidMap) ||
                  !writeProcFile("/proc/self/gid_map", gidMap)))
        return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(folder, "/tmp", nullptr, MS_BIND, nullptr) == 0;
}

// Runs the client at program with the environment changed so (an empty value unsets), its
// output kept in folder. With asTmp, the client runs where asTmp is /tmp, and program names it
// there ("/tmp/client").
Ran runClient(const fs::path& program, const fs::path& library,
              const std::map<std::string, std::string>& changed, const fs::path& folder,
              const std::optional<fs::path>& asTmp = std::nullopt) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        if (!changed.contains(entry.substr(0, entry.find('='))))
            environment.push_back(entry);
    }
    for (const auto& [name, value] : changed)
        if (!value.empty())
            environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    std::string libraryPath = library.string();
    std::string seconds = "20";
    char* argv[] = {path.data(), libraryPath.data(), seconds.data(), nullptr};
    const fs::path out = folder / "client.out";
    const fs::path err = folder / "client.err";
    const std::string tmp = asTmp ? asTmp->string() : std::string();
    const std::string uidMap = "0 " + std::to_string(::geteuid()) + " 1";
    const std::string gidMap = "0 " + std::to_string(::getegid()) + " 1";
    const bool root = ::geteuid() == 0;
    const pid_t child = ::fork();
    if (child == 0) {
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        if (asTmp && !takeFolderAsTmp(tmp.c_str(), uidMap.c_str(), gidMap.c_str(), root)) {
            const char why[] = "no mount namespace of its own to be had here";
            [[maybe_unused]] const ssize_t written = ::write(2, why, sizeof why - 1);
            ::_exit(kNoPrivateTmp);
        }
        ::chdir(program.parent_path().c_str());
        ::execve(path.c_str(), argv, envp.data());
        ::_exit(127);
    }
    Ran ran;
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    pollfd done{process, POLLIN, 0};
    ran.ended = process >= 0 && ::poll(&done, 1, kClientBoundMs) == 1;
    if (!ran.ended)
        ::kill(child, SIGKILL);
    if (process >= 0)
        ::close(process);
    int status = 0;
    ::waitpid(child, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = readAll(out);
    ran.err = readAll(err);
    return ran;
}

class OutsideClient : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* binaryDir = std::getenv("OVANT_TEST_BINARY_DIR");
        if (binaryDir == nullptr)
            GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set";
        built_ = fs::path(binaryDir) / "bin" / "nrdll_outside_client";
        library_ = fs::path(binaryDir) / "lib" / "libOvantNRDll.so";
        ASSERT_TRUE(fs::exists(built_)) << built_;
    }

    // The detector simulator, its one detector over USB in the device folder NRUSB_DIR names.
    static std::unique_ptr<halvex_sim::Simulator> startedSimulator() {
        halvex_sim::SimulatorOptions options;
        options.exposurePeriodMs = 0;
        options.log = [](const std::string&) {};
        auto simulator = std::make_unique<halvex_sim::Simulator>(std::move(options));
        std::string error;
        EXPECT_TRUE(simulator->start(error)) << error;
        return simulator;
    }

    // The client copied to folder (made, with mode), as its own program there.
    fs::path placeClient(const fs::path& folder, fs::perms mode) const {
        fs::create_directories(folder);
        fs::permissions(folder, mode);
        const fs::path client = folder / "client";
        fs::copy_file(built_, client, fs::copy_options::overwrite_existing);
        return client;
    }

    fs::path built_;
    fs::path library_;
};

// Served wherever it lives: in a folder every user may write with its runtime folder there (as
// /tmp is without XDG_RUNTIME_DIR), in a home folder with its runtime folder below it, in a bin/
// whose lib/ beside holds its runtime folder (as /usr/local).
TEST_F(OutsideClient, IsServedWhereverItLives) {
    PrivateRuntime runtime;
    const auto simulator = startedSimulator();
    ASSERT_FALSE(HasFailure());
    const fs::path root = runtime.folder();
    struct Case {
        const char* name;
        fs::path folder;
        fs::perms mode;
        fs::path runtimeBase;
    };
    constexpr auto kShared = fs::perms::all | fs::perms::sticky_bit;
    constexpr auto kOwn = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    const Case cases[] = {
        {"in a folder every user may write, its runtime folder there", root / "shared", kShared,
         root / "shared"},
        {"in a home folder, its runtime folder below it", root / "home", kOwn,
         root / "home" / "run"},
        {"in a bin/, its runtime folder in the lib/ beside it", root / "local" / "bin", kOwn,
         root / "local" / "lib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path client = placeClient(c.folder, c.mode);
        fs::create_directories(c.runtimeBase);
        const Ran ran =
            runClient(client, library_,
                      {{"XDG_RUNTIME_DIR", c.runtimeBase.string()}, {"OVANT_TRACE", ""}}, root);
        ASSERT_TRUE(ran.ended) << "the client did not end within " << kClientBoundMs << " ms";
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_EQ(ran.out, "scan: completed\nthen: 0\nfound: 1\nconnected: 30100001\n") << ran.err;
        EXPECT_EQ(ran.err, "");
    }
}

// Kept in /tmp itself and run from there, XDG_RUNTIME_DIR unset, so that its runtime folder
// lies in /tmp beside it, its device folder too: served. The case runs where a folder of the
// test's is /tmp, so that no other program's files there meet it.
TEST_F(OutsideClient, IsServedKeptInTheTemporaryFolderWithoutARuntimeFolderSet) {
    if (library_.string().starts_with("/tmp/"))
        GTEST_SKIP() << "the build lies in /tmp, which this case puts a folder in place of";
    PrivateRuntime runtime;
    const fs::path tmp = runtime.folder() / "tmp";
    fs::create_directory(tmp);
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    // The simulator's devices in the folder that is /tmp to the client.
    ::setenv("NRUSB_DIR", (tmp / "nrusb").c_str(), 1);
    const auto simulator = startedSimulator();
    ASSERT_FALSE(HasFailure());
    placeClient(tmp, fs::perms::all | fs::perms::sticky_bit);
    const Ran ran = runClient("/tmp/client", library_,
                              {{"XDG_RUNTIME_DIR", ""},
                               {"NRUSB_DIR", "/tmp/nrusb"},
                               {"OVANT_REGISTRY", "/tmp/registry"},
                               {"OVANT_BUS_DIR", "/tmp/bus"},
                               {"OVANT_TRACE", ""}},
                              runtime.folder(), tmp);
    if (ran.status == kNoPrivateTmp)
        GTEST_SKIP() << ran.err;
    ASSERT_TRUE(ran.ended) << "the client did not end within " << kClientBoundMs << " ms";
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, "scan: completed\nthen: 0\nfound: 1\nconnected: 30100001\n") << ran.err;
    EXPECT_EQ(ran.err, "");
    // The runtime folder was made in /tmp, named for the user, as for any program there.
    const auto made = fs::directory_iterator(tmp);
    EXPECT_TRUE(std::any_of(fs::begin(made), fs::end(made), [](const fs::directory_entry& entry) {
        return entry.path().filename().string().starts_with("ovant-");
    }));
}

// Cut off from the detectors, the library tells why once and serves its program as a system
// without any: a runtime folder that is a file, another program holding the detectors.
TEST_F(OutsideClient, ALibraryThatCannotReachTheDetectorsSaysWhyOnceAndServesAsWithoutThem) {
    PrivateRuntime runtime;
    const fs::path root = runtime.folder();
    const fs::path client = placeClient(root / "client", fs::perms::owner_all);
    const fs::path file = root / "a-file";
    std::ofstream(file).close();
    TraceViewer viewer(root / "trace.sock");
    ASSERT_TRUE(viewer.bound());
    const std::string lockHolder = "another program, " + platform::processNamed(::getpid()) +
                                   ", holds the detectors (the detector library's lock)";
    struct Case {
        const char* name;
        std::string runtimeBase;
        bool held;
        std::string cause;
    };
    const Case cases[] = {
        {"a runtime folder refused", file.string(), false,
         "cannot make the runtime folder " + file.string() + "/ovant: " + file.string() +
             " (XDG_RUNTIME_DIR) is a file, not a folder"},
        {"another program holding the detectors", root.string(), true, lockHolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<platform::SingleInstanceLock> held;
        if (c.held) {
            held.emplace("OVANTNRDLL");
            ASSERT_TRUE(held->owned());
        }
        const Ran ran = runClient(
            client, library_,
            {{"XDG_RUNTIME_DIR", c.runtimeBase}, {"OVANT_TRACE", viewer.path().string()}}, root);
        ASSERT_TRUE(ran.ended) << "the client did not end within " << kClientBoundMs << " ms";
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_EQ(ran.out,
                  "scan: completed\nthen: 0\nfound: 0\nwithout a detector: every export answered "
                  "so\n")
            << ran.err;
        EXPECT_EQ(timesSaid(ran.err, "libOvantNRDll: " + c.cause), 1u) << ran.err;
        EXPECT_EQ(timesSaid(ran.err, "\n"), 1u) << "more than the cause was said: " << ran.err;
        EXPECT_EQ(timesSaid(viewer.lines(), "libOvantNRDll: " + c.cause), 1u);
    }
}

}  // namespace
}  // namespace nrdll_test
