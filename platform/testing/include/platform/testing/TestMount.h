// File systems a person may save to, mounted for a test on a folder of its own: a FAT or exFAT
// image through FUSE (as USB sticks often are), the kernel's FAT, tmpfs, overlay. Each is
// unmounted when the mount goes, whatever the test did. One this machine cannot have (no
// /dev/fuse, no driver, a tool not installed, not root) says why, for the test to skip with it;
// one that failed although the machine has all it needs says what failed, for the test to fail.
#pragma once

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Programs.h"

namespace platform::testing {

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
        : kind_(kind), work_(std::move(work)) {
        std::filesystem::create_directories(folder());
        if (kind == Kind::overlay && lower) {
            std::filesystem::create_directories(work_ / "lower");
            lower(work_ / "lower");
        }
        mounted_ = mount();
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
    // Why this machine cannot have the file system; empty when it is mounted or failed.
    const std::string& unavailable() const { return unavailable_; }
    // What failed although the machine has all the file system needs; empty otherwise.
    const std::string& failed() const { return failed_; }

  private:
    std::filesystem::path image() const { return work_ / "disk.img"; }

    // What stops the mount, each returning false: this machine's lack, or a fault.
    bool lacks(const std::string& why) {
        unavailable_ = std::string(name(kind_)) + ": " + why;
        return false;
    }
    bool fails(const std::string& why) {
        failed_ = std::string(name(kind_)) + ": " + why;
        return false;
    }
    static std::string asUser() { return "uid " + std::to_string(::geteuid()); }
    static std::string ended(int exit) {
        return exit < 0 ? "was ended by a signal or after 30 s"
                        : "exited with code " + std::to_string(exit);
    }

    bool mount() {
        const bool root = ::geteuid() == 0;
        switch (kind_) {
            case Kind::fuseFat:
                return fuse("mkfs.vfat", "fusefat", {"-o", "rw+"}, false);
            case Kind::fuseExFat:
                return root ? fuse("mkfs.exfat", "mount.exfat-fuse", {}, true)
                            : lacks("it needs root (a loop device holds the image), not " +
                                    asUser());
            case Kind::kernelFat:
                return root ? kernelFat() : lacks("mounting it needs root, not " + asUser());
            case Kind::tmpfs:
                return root ? mountCall("tmpfs", "tmpfs", "size=16m")
                            : lacks("mounting it needs root, not " + asUser());
            case Kind::overlay:
                return root ? overlay() : lacks("mounting it needs root, not " + asUser());
        }
        return fails("an unknown kind");
    }

    // mount(2) of the source; a kernel without the driver, or a root without the right to
    // mount (a container's), is this machine's lack.
    bool mountCall(const std::string& source, const std::string& type, const std::string& options) {
        if (::mount(source.c_str(), folder().c_str(), type.c_str(), 0, options.c_str()) == 0) {
            return true;
        }
        const int error = errno;
        if (error == ENODEV) {
            return lacks("this machine's kernel has no " + type + " driver");
        }
        if (error == EPERM) {
            return lacks("this root may not mount (no CAP_SYS_ADMIN, as in a container)");
        }
        return fails("mount(2) of " + type + " failed: " + std::strerror(error));
    }

    // An image of 16 MiB made by the program named.
    bool makeImage(const std::string& maker) {
        const std::string program = findProgram(maker);
        if (program.empty()) {
            return lacks(maker + " is not installed (scripts/setup.sh installs it)");
        }
        std::ofstream(image()).close();
        std::filesystem::resize_file(image(), std::uintmax_t{16} << 20);
        const int exit = runProgram({program, image().string()});
        return exit == 0 || fails(program + " could not make the image: it " + ended(exit));
    }

    // A free loop device holding the image, held until the mount goes and freed when its last
    // user closes it; empty when none can be had (said why). Another process may take the free
    // device between its finding and its holding (tests mounting side by side): the next free
    // one is taken then, a bounded number of times.
    std::string loopDevice() {
        constexpr int kTries = 20;
        std::string device;
        int setError = 0;
        for (int attempt = 0; attempt < kTries; ++attempt) {
            const int number = freeLoopNumber();
            if (number < 0) {
                return {};
            }
            device = "/dev/loop" + std::to_string(number);
            loop_ = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
            if (loop_ < 0) {
                // A container may be given the control and no devices.
                lacks(device + " cannot be opened: " + std::strerror(errno));
                return {};
            }
            setError = holdImage();
            if (setError == 0) {
                return device;
            }
            ::close(loop_);
            loop_ = -1;
            if (setError != EBUSY) {
                break;
            }
        }
        fails(device + " cannot hold the image: " + std::strerror(setError) +
              (setError == EBUSY ? " (each of " + std::to_string(kTries) +
                                       " free devices was taken by another first)"
                                 : ""));
        return {};
    }

    // The number of a free loop device; -1 when none can be had (said why).
    int freeLoopNumber() {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0) {
            lacks(std::string("no loop device can be had: /dev/loop-control: ") +
                  std::strerror(errno));
            return -1;
        }
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        const int error = errno;
        ::close(control);
        if (number < 0) {
            fails(std::string("no free loop device: ") + std::strerror(error));
        }
        return number;
    }

    // The image on the open loop device; 0, or the errno of what failed.
    int holdImage() {
        const int file = ::open(image().c_str(), O_RDWR | O_CLOEXEC);
        if (file < 0) {
            return errno;
        }
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        int error = 0;
        if (::ioctl(loop_, LOOP_SET_FD, file) != 0) {
            error = errno;
        } else if (::ioctl(loop_, LOOP_SET_STATUS64, &info) != 0) {
            error = errno;
            ::ioctl(loop_, LOOP_CLR_FD, 0);
        }
        ::close(file);
        return error;
    }

    // Through the FUSE driver named. Root, with /dev/fuse and the driver, must mount; another
    // user may be refused FUSE mounts by the machine's settings.
    bool fuse(const std::string& maker, const std::string& driver,
              const std::vector<std::string>& options, bool onDevice) {
        if (::access("/dev/fuse", F_OK) != 0) {
            return lacks("there is no /dev/fuse");
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            return lacks("/dev/fuse cannot be opened by " + asUser());
        }
        const std::string program = findProgram(driver);
        if (program.empty()) {
            return lacks(driver + " is not installed (scripts/setup.sh installs it)");
        }
        if (!makeImage(maker)) {
            return false;
        }
        const std::string source = onDevice ? loopDevice() : image().string();
        if (source.empty()) {
            return false;
        }
        std::vector<std::string> args{program};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(source);
        args.push_back(folder().string());
        const int exit = runProgram(args);
        if (exit == 0 && isMountPoint()) {
            return true;
        }
        const std::string why = program + " did not mount the image: it " +
                                (exit == 0 ? "exited with code 0, nothing mounted" : ended(exit));
        return ::geteuid() == 0 ? fails(why)
                                : lacks(why + " (as " + asUser() +
                                        ": this machine may refuse users FUSE mounts)");
    }

    bool kernelFat() {
        if (!makeImage("mkfs.vfat")) {
            return false;
        }
        const std::string device = loopDevice();
        return !device.empty() && mountCall(device, "vfat", "");
    }

    bool overlay() {
        for (const char* part : {"lower", "upper", "work"}) {
            std::filesystem::create_directories(work_ / part);
        }
        return mountCall("overlay", "overlay",
                         "lowerdir=" + (work_ / "lower").string() + ",upperdir=" +
                             (work_ / "upper").string() + ",workdir=" + (work_ / "work").string());
    }

    bool isMountPoint() const {
        struct stat here {};
        struct stat above {};
        return ::stat(folder().c_str(), &here) == 0 && ::stat(work_.c_str(), &above) == 0 &&
               here.st_dev != above.st_dev;
    }

    Kind kind_;
    std::filesystem::path work_;
    std::string unavailable_;
    std::string failed_;
    bool mounted_ = false;
    int loop_ = -1;  // the loop device the image is on, held while it is mounted
};

}  // namespace platform::testing

// A test's first step on a mount: skipped with why where this machine cannot have the file
// system, failed with what failed where it has all it needs; on when it is mounted.
#define OVANT_SKIP_UNLESS_MOUNTED(mount)           \
    do {                                           \
        if (!(mount).failed().empty()) {           \
            FAIL() << (mount).failed();            \
        }                                          \
        if (!(mount).unavailable().empty()) {      \
            GTEST_SKIP() << (mount).unavailable(); \
        }                                          \
    } while (false)
