// The USB interface library on Unix sockets.
#include "NRUSBInterface.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "devices/runtime_folder.h"
#include "devices/unix_socket.h"
#include "devices/wide_path.h"

namespace {

using devices::Fd;

// One opened device. The table and each running call hold it by shared pointer, so the descriptors
// stay valid, and their numbers cannot be reused, while a call still waits on them.
struct Device {
    Fd socket;
    Fd wake;  // set by close, so a blocked read or write returns
    // Set once the other end has gone and never cleared; the path must be opened again. Writes
    // then return 0 at once and reads stop watching the socket. Atomic, because a reader and a
    // writer may run on different threads.
    std::atomic<bool> gone{false};
};

// Turns handles into devices. The lock covers only the lookup, never the input or output that
// follows, so a blocked read does not hold up a close.
class HandleTable {
  public:
    NRUSB_HANDLE add(std::shared_ptr<Device> device) {
        std::lock_guard lock(mutex_);
        // Counting starts at 1, so a null handle matches no device.
        std::uintptr_t id = next_++;
        devices_.emplace(id, std::move(device));
        return reinterpret_cast<NRUSB_HANDLE>(id);
    }
    std::shared_ptr<Device> find(NRUSB_HANDLE handle) {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == devices_.end() ? nullptr : it->second;
    }
    // Hands the device to one caller only: of two closes racing for the same handle, the second
    // gets null and does nothing.
    std::shared_ptr<Device> remove(NRUSB_HANDLE handle) {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == devices_.end()) {
            return nullptr;
        }
        auto device = std::move(it->second);
        devices_.erase(it);
        return device;
    }

  private:
    std::mutex mutex_;
    // Handles are numbers never handed out twice, so a stale handle finds nothing.
    std::uintptr_t next_ = 1;
    std::map<std::uintptr_t, std::shared_ptr<Device>> devices_;
};

// Built on first use, which the language makes safe between threads.
HandleTable& handles() {
    static HandleTable table;
    return table;
}

// Uses lstat, so a symbolic link to a socket does not count as a device. A file that vanished
// since it was listed gives false.
bool isSocket(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Leaves out hidden files. The empty name matters to the watcher, where an event may come without
// one.
bool isDeviceName(const std::string& name) {
    return !name.empty() && name.front() != '.';
}

// Waits until fd is ready for events, or the caller's event or the close signal is set.
// True when fd is ready.
bool waitReady(const Device& device, short events, int eventFd, bool watchSocket) {
    while (true) {
        // poll skips entries with a negative descriptor, so a missing event (-1) or an unwatched
        // socket simply never reports.
        pollfd entries[3] = {{device.wake.get(), POLLIN, 0},
                             {eventFd, POLLIN, 0},
                             {watchSocket ? device.socket.get() : -1, events, 0}};
        int n = ::poll(entries, 3, -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Checked before the socket, so a close or the caller's event wins even when data is
        // waiting. The close signal is not read here and stays set, ending every call blocked on
        // this device.
        if (entries[0].revents != 0 || (eventFd >= 0 && entries[1].revents != 0)) {
            return false;
        }
        // poll also reports errors and hang-ups that were not asked for. They count as ready, and
        // the caller's recv or send then finds out what happened.
        if (entries[2].revents != 0) {
            return true;
        }
    }
}

}  // namespace

extern "C" {

int NRUSBEnumerateDevice(wchar_t devicePaths[][NRUSB_PATH_CHARS]) {
    if (devicePaths == nullptr) {
        return 0;
    }
    auto folder = devices::usbDeviceFolder();
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms report failure without throwing; an error ends the loop and is judged
    // below.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        auto name = entry->path().filename().string();
        if (isDeviceName(name) && isSocket(entry->path())) {
            names.push_back(name);
        }
    }
    // No folder is no device; one that cannot be read (no descriptor or memory left) is told.
    if (error && error.value() != ENOENT) {
        errno = error.value();
        return -1;
    }
    // A directory is listed in no fixed order. Sorting before the limit is applied makes the same
    // first eight names win each time.
    std::sort(names.begin(), names.end());
    int count = 0;
    for (const auto& name : names) {
        if (count == NRUSB_MAX_DEVICES) {
            break;
        }
        auto wide = devices::widenUtf8((folder / name).string());
        // One place is needed for the terminator, so 255 characters is the longest path that fits.
        // A skipped path uses up no slot.
        if (!wide || wide->size() >= NRUSB_PATH_CHARS) {
            continue;
        }
        std::copy(wide->begin(), wide->end(), devicePaths[count]);
        devicePaths[count][wide->size()] = L'\0';
        ++count;
    }
    return count;
}

NRUSB_HANDLE NRUSBOpenDevice(const wchar_t* devicePath) {
    if (devicePath == nullptr) {
        return NRUSB_INVALID_HANDLE;
    }
    // The scan stops at 256 characters, so a path without a terminator is not followed beyond a
    // slot's size.
    auto path =
        devices::narrowToUtf8(std::wstring(devicePath, wcsnlen(devicePath, NRUSB_PATH_CHARS)));
    if (!path || !isSocket(*path)) {
        errno = ENOENT;  // not plugged
        return NRUSB_INVALID_HANDLE;
    }
    auto device = std::make_shared<Device>();
    device->socket = devices::connectUnix(*path);
    if (!device->socket) {
        return NRUSB_INVALID_HANDLE;
    }
    device->wake = devices::makeWakeFd();
    if (!device->wake) {
        const int error = errno;
        device.reset();
        errno = error;  // the socket's close leaves the reason
        return NRUSB_INVALID_HANDLE;
    }
    return handles().add(std::move(device));
}

uint16_t NRUSBReadData(NRUSB_HANDLE handle, uint8_t* buffer, uint16_t size, int eventFd) {
    // This reference keeps the device alive for the whole call, even if another thread closes the
    // handle meanwhile.
    auto device = handles().find(handle);
    if (!device || buffer == nullptr || size == 0) {
        return 0;
    }
    // Once the device is gone its socket is no longer watched. An ended stream always polls as
    // ready, and the loop would spin.
    while (waitReady(*device, POLLIN, eventFd, !device->gone)) {
        // Another reader may have taken the data since the poll. Without MSG_DONTWAIT this call
        // would then block where neither the event nor a close signal is looked at.
        ssize_t n = ::recv(device->socket.get(), buffer, size, MSG_DONTWAIT);
        if (n > 0) {
            return static_cast<uint16_t>(n);
        }
        // These cases only mean trying again. A result of 0, the end of the stream, falls through
        // with the real errors and marks the device gone.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        // Unplugged: from now on only the event or a close ends a read.
        device->gone = true;
    }
    return 0;
}

uint16_t NRUSBWriteData(NRUSB_HANDLE handle, const uint8_t* bytes, uint16_t length, int eventFd) {
    auto device = handles().find(handle);
    if (!device || bytes == nullptr || device->gone) {
        return 0;
    }
    uint16_t done = 0;
    while (done < length) {
        // Tries to send before waiting, so the caller's event matters only when the socket's
        // buffer is full. MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE
        // that could end the process.
        ssize_t n =
            ::send(device->socket.get(), bytes + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // A send may take only part: if 6 of 10 bytes went out, the next round offers the 4
            // from bytes + 6.
            done = static_cast<uint16_t>(done + n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitReady(*device, POLLOUT, eventFd, true)) {
                break;
            }
            continue;
        }
        device->gone = true;
        break;
    }
    return done;
}

void NRUSBCloseDevice(NRUSB_HANDLE handle) {
    // Taking the handle out first keeps new calls from finding the device; the signal and the
    // shutdown then end those already under way.
    auto device = handles().remove(handle);
    if (!device) {
        return;
    }
    // The socket itself closes when the last pending read or write lets go of it.
    devices::signalWakeFd(device->wake.get());
    ::shutdown(device->socket.get(), SHUT_RDWR);
}

}  // extern "C"

// State of one registration, shared by the caller and the watching thread. The fields up to stop
// are filled in before the thread starts and do not change afterwards.
struct NRUSBNotification {
    NRUSBDeviceChangeCallback callback = nullptr;
    void* context = nullptr;
    std::filesystem::path folder;
    Fd inotify;
    Fd stop;
    std::mutex started;  // held until thread is assigned
    std::thread thread;
    // Lets unregistering recognise a call made from the callback. Until the thread stores its id,
    // the value matches no running thread.
    std::atomic<std::thread::id> threadId{};
    std::atomic<bool> detached{false};

    void run();
    void report(int arrived, const std::string& name);
};

// The path lives only for the duration of the callback, which must copy it to keep it. The length
// limit is the same as in the enumeration.
void NRUSBNotification::report(int arrived, const std::string& name) {
    auto wide = devices::widenUtf8((folder / name).string());
    if (wide && wide->size() < NRUSB_PATH_CHARS) {
        callback(arrived, wide->c_str(), context);
    }
}

void NRUSBNotification::run() {
    // The alignment allows events to be read in place through the cast below.
    alignas(inotify_event) char buffer[4096];
    while (!detached) {
        // The stop descriptor is looked at first, so a stop wins over events still queued.
        pollfd entries[2] = {{stop.get(), POLLIN, 0}, {inotify.get(), POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (entries[0].revents != 0) {
            return;
        }
        ssize_t n = ::read(inotify.get(), buffer, sizeof(buffer));
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            return;
        }
        // Events lie back to back, each a 16-byte header followed by a zero-padded name. A
        // four-letter name padded to 16 bytes moves the offset by 32, while strnlen keeps just the
        // four letters.
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            std::size_t nameLength = strnlen(event->name, event->len);
            std::string name(event->len > 0 ? event->name : "", event->len > 0 ? nameLength : 0);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // The offset has already moved on, so skipping cannot loop on the same event. Testing
            // detached for each event stops further callbacks when one of them unregistered, even
            // with events left in the buffer.
            if (!isDeviceName(name) || detached) {
                continue;
            }
            // Only an arrival can be checked for being a socket. A removed file is no longer there
            // to inspect, so removal goes by the name alone.
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && isSocket(folder / name)) {
                report(1, name);
            } else if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
                report(0, name);
            }
        }
    }
}

namespace {

NRUSBNotification* registerNotification(NRUSBDeviceChangeCallback callback, void* context) {
    auto notification = std::make_unique<NRUSBNotification>();
    notification->callback = callback;
    notification->context = context;
    notification->folder = devices::usbDeviceFolder();
    // The folder must exist before a watch can be placed on it.
    if (!devices::ensurePrivateFolder(notification->folder)) {
        errno = EACCES;  // no private folder of the user's
        return nullptr;
    }
    notification->inotify = Fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    notification->stop = devices::makeWakeFd();
    if (!notification->inotify || !notification->stop ||
        ::inotify_add_watch(notification->inotify.get(), notification->folder.c_str(),
                            IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
        return nullptr;
    }
    auto* raw = notification.get();
    // Holds the new thread back until the assignment below is done; otherwise its callback could
    // unregister, and the object be deleted, while the member is still being written. Declared
    // after notification, the guard also releases the mutex before the object is destroyed if
    // starting the thread throws.
    std::lock_guard started(raw->started);
    notification->thread = std::thread([raw] {
        // Stored before any callback can run, so the comparison in the unregister function is
        // reliable.
        raw->threadId = std::this_thread::get_id();
        { std::lock_guard wait(raw->started); }
        raw->run();
        if (raw->detached) {
            // Unregistered from its own callback: the thread owns the object now.
            std::unique_ptr<NRUSBNotification> owned(raw);
            // Destroying a std::thread that is still joinable terminates the program, and a thread
            // cannot join itself.
            owned->thread.detach();
        }
    });
    return notification.release();
}

}  // namespace

extern "C" {

NRUSBNotification* NRUSBRegisterDeviceNotification(NRUSBDeviceChangeCallback callback,
                                                   void* context) {
    if (callback == nullptr) {
        return nullptr;
    }
    // Nothing is thrown across the library's edge: a thread or memory that could not be had
    // is told by errno, as every other failure here.
    try {
        return registerNotification(callback, context);
    } catch (const std::system_error& e) {
        errno = e.code().value();
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
    }
    return nullptr;
}

void NRUSBUnregisterDeviceNotification(NRUSBNotification* notification) {
    if (notification == nullptr) {
        return;
    }
    // Joining here would mean the thread waiting for itself. It is only marked, and the object
    // stays valid until the callback has returned.
    if (notification->threadId.load() == std::this_thread::get_id()) {
        notification->detached = true;
        devices::signalWakeFd(notification->stop.get());
        return;
    }
    std::unique_ptr<NRUSBNotification> owned(notification);
    devices::signalWakeFd(owned->stop.get());
    // Waits for a callback in progress, which is why none runs afterwards. The caller must
    // therefore not hold a lock that the callback needs.
    owned->thread.join();
}

}  // extern "C"
