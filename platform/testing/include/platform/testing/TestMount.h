// File systems a person may save to, mounted for a test on a folder of its own: a FAT or exFAT
// image through FUSE (as USB sticks often are), the kernel's FAT, tmpfs, overlay. Each is
// unmounted when the mount goes, whatever the test did; one that cannot be had here (no
// /dev/fuse, no driver, not root) says why, for the test to skip with it.
#pragma once

#include <fcntl.h>
#include <linux/loop.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace platform::testing {

// Runs a program to its end, its output thrown away; waits for it at most timeoutMs, then
// ends it. Returns its exit code, -1 when it could not run or did not end in time.
inline int runProgram(const std::vector<std::string>& args, int timeoutMs = 30'000) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (child < 0) {
        return -1;
    }
    // The wait for the program, bounded: its process descriptor polled.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    pollfd ended{process, POLLIN, 0};
    if (process < 0 || ::poll(&ended, 1, timeoutMs) != 1) {
        ::kill(child, SIGKILL);
    }
    if (process >= 0) {
        ::close(process);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program of that name in the folders of programs (the administrator's too); empty when
// none is there.
inline std::string findProgram(const std::string& name) {
    for (const char* folder :
         {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        const std::string path = std::string(folder) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

class TestMount {
  public:
    enum class Kind { fuseFat, fuseExFat, kernelFat, tmpfs, overlay };

    static const char* name(Kind kind) {
        switch (kind) {
            case Kind::fuseFat:
                return "a FAT image through FUSE";
            case Kind::fuseExFat:
                return "an exFAT image through FUSE";
            case Kind::kernelFat:
                return "a FAT image through the kernel";
            case Kind::tmpfs:
                return "tmpfs";
            case Kind::overlay:
                return "overlay";
        }
        return "";
    }

    // Mounts a file system of the kind on work/mnt (work: a folder of the test's own). lower:
    // fills the lower layer of an overlay before it is mounted.
    TestMount(Kind kind, std::filesystem::path work,
              const std::function<void(const std::filesystem::path&)>& lower = {})
        : work_(std::move(work)) {
        std::filesystem::create_directories(folder());
        if (kind == Kind::overlay && lower) {
            std::filesystem::create_directories(work_ / "lower");
            lower(work_ / "lower");
        }
        skipped_ = mount(kind);
        if (skipped_.empty()) {
            mounted_ = true;
        }
    }
    ~TestMount() {
        if (mounted_ && ::umount2(folder().c_str(), 0) != 0) {
            // Still in use (a descriptor a failed test left open): detached all the same.
            ::umount2(folder().c_str(), MNT_DETACH);
        }
        if (mounted_ && ::geteuid() != 0) {
            runProgram({findProgram("fusermount"), "-u", folder().string()});
        }
        if (loop_ >= 0) {
            ::close(loop_);  // the device frees itself now that nothing holds it
        }
        std::error_code ignored;
        std::filesystem::remove(folder(), ignored);
        std::filesystem::remove(image(), ignored);
        for (const char* part : {"lower", "upper", "work"}) {
            std::filesystem::remove_all(work_ / part, ignored);
        }
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    std::filesystem::path folder() const { return work_ / "mnt"; }
    // Why it is not mounted; empty when it is.
    const std::string& skipped() const { return skipped_; }

  private:
    std::filesystem::path image() const { return work_ / "disk.img"; }

    std::string mount(Kind kind) {
        const bool root = ::geteuid() == 0;
        switch (kind) {
            case Kind::fuseFat:
                return fuse("mkfs.vfat", "fusefat", {"-o", "rw+"}, false);
            case Kind::fuseExFat:
                return root ? fuse("mkfs.exfat", "mount.exfat-fuse", {}, true)
                            : "an exFAT image through FUSE needs root (a loop device)";
            case Kind::kernelFat:
                return kernelFat();
            case Kind::tmpfs:
                return !root ? "mounting tmpfs needs root"
                       : ::mount("tmpfs", folder().c_str(), "tmpfs", 0, "size=16m") != 0
                           ? std::string("tmpfs cannot be mounted: ") + std::strerror(errno)
                           : std::string();
            case Kind::overlay:
                return overlay();
        }
        return "unknown";
    }

    // An image of 16 MiB made by the program named.
    std::string makeImage(const std::string& maker) {
        const std::string program = findProgram(maker);
        if (program.empty()) {
            return maker + " is not installed (scripts/setup.sh installs it)";
        }
        std::ofstream(image()).close();
        std::filesystem::resize_file(image(), std::uintmax_t{16} << 20);
        return runProgram({program, image().string()}) == 0 ? std::string()
                                                            : maker + " could not make the image";
    }

    // A free loop device holding the image, held until the mount goes and freed when its last
    // user closes it; empty when none can be had.
    std::string loopDevice() {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int number = control < 0 ? -1 : ::ioctl(control, LOOP_CTL_GET_FREE);
        if (control >= 0) {
            ::close(control);
        }
        if (number < 0) {
            return {};
        }
        const std::string device = "/dev/loop" + std::to_string(number);
        loop_ = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        const int file = ::open(image().c_str(), O_RDWR | O_CLOEXEC);
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        const bool set = loop_ >= 0 && file >= 0 && ::ioctl(loop_, LOOP_SET_FD, file) == 0 &&
                         ::ioctl(loop_, LOOP_SET_STATUS64, &info) == 0;
        if (file >= 0) {
            ::close(file);
        }
        return set ? device : std::string();
    }

    std::string fuse(const std::string& maker, const std::string& driver,
                     std::vector<std::string> options, bool onDevice) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            return "/dev/fuse is not there or cannot be opened";
        }
        const std::string program = findProgram(driver);
        if (program.empty()) {
            return driver + " is not installed (scripts/setup.sh installs it)";
        }
        if (std::string why = makeImage(maker); !why.empty()) {
            return why;
        }
        const std::string source = onDevice ? loopDevice() : image().string();
        if (source.empty()) {
            return "no loop device can be had for the image";
        }
        std::vector<std::string> args{program};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(source);
        args.push_back(folder().string());
        if (runProgram(args) != 0 || !isMountPoint()) {
            return driver + " could not mount the image";
        }
        return {};
    }

    std::string kernelFat() {
        std::ifstream known("/proc/filesystems");
        const std::string kinds{std::istreambuf_iterator<char>(known), {}};
        if (kinds.find("\tvfat\n") == std::string::npos) {
            return "the kernel has no FAT (vfat) driver loaded";
        }
        if (::geteuid() != 0) {
            return "mounting a FAT image through the kernel needs root";
        }
        if (std::string why = makeImage("mkfs.vfat"); !why.empty()) {
            return why;
        }
        const std::string device = loopDevice();
        if (device.empty() || ::mount(device.c_str(), folder().c_str(), "vfat", 0, "") != 0) {
            return "the FAT image cannot be mounted through the kernel";
        }
        return {};
    }

    std::string overlay() {
        if (::geteuid() != 0) {
            return "mounting overlay needs root";
        }
        for (const char* part : {"lower", "upper", "work"}) {
            std::filesystem::create_directories(work_ / part);
        }
        const std::string options = "lowerdir=" + (work_ / "lower").string() +
                                    ",upperdir=" + (work_ / "upper").string() +
                                    ",workdir=" + (work_ / "work").string();
        if (::mount("overlay", folder().c_str(), "overlay", 0, options.c_str()) != 0) {
            return std::string("overlay cannot be mounted: ") + std::strerror(errno);
        }
        return {};
    }

    bool isMountPoint() const {
        struct stat here {};
        struct stat above {};
        return ::stat(folder().c_str(), &here) == 0 && ::stat(work_.c_str(), &above) == 0 &&
               here.st_dev != above.st_dev;
    }

    std::filesystem::path work_;
    std::string skipped_;
    bool mounted_ = false;
    int loop_ = -1;  // the loop device the image is on, held while it is mounted
};

}  // namespace platform::testing
