// The bus is a folder of Unix datagram sockets, one per listener, named
// "<pid>-<n>.sock". A broadcast sends one 24-byte datagram to each of them without
// blocking: "OVB1", id (u32), wParam (u64), lParam (u64), in host byte order. Sockets whose
// listener is gone refuse the datagram and are removed. Listeners accept datagrams from
// processes of the same user only.
//
// Message numbers live in the folder's "messages" table ("<id> <hex of the folded name>"
// per line), under a file lock: the first process to register a name takes the number its
// hash points to, or the next free one after it, and every later process reads it there.
#include "platform/message_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/bound_socket.h"
#include "platform/error.h"
#include "platform/lock_wait.h"
#include "posix.h"
#include "runtime_dir.h"
#include "text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFirstMessage = 0xC000;
constexpr std::uint32_t kMessageCount = 0x4000;
constexpr std::size_t kMaxMessageName = 255;
constexpr char kMagic[4] = {'O', 'V', 'B', '1'};
constexpr std::size_t kDatagramSize = 24;
constexpr std::size_t kMaxTable = std::size_t{16} << 20;

fs::path busDir() {
    fs::path dir = fs::path(detail::envOr("OVANT_BUS_DIR")).lexically_normal();
    if (!dir.empty() && !dir.has_filename()) {
        dir = dir.parent_path();  // named with a slash at its end
    }
    if (!dir.empty()) {
        detail::ensurePrivateDir(dir, "the bus folder", "OVANT_BUS_DIR",
                                 dir.has_parent_path() ? dir.parent_path() : ".", false);
        return dir;
    }
    const fs::path runtime = detail::runtimeDir();
    dir = runtime / "bus";
    detail::ensurePrivateDir(dir, "the bus folder", "XDG_RUNTIME_DIR", runtime, true);
    return dir;
}

// The number of folded in the folder's table, added when missing; 0 when the table is full.
std::uint32_t lookUpOrAdd(const fs::path& dir, const std::string& folded) {
    const fs::path path = dir / "messages";
    detail::UniqueFd fd =
        detail::openRuntimeFile(path, "the message bus's table", O_RDWR | O_CREAT | O_APPEND);
    takeFileLock({fd.get(), path, "the message bus's lock", ""});
    std::string wanted;
    for (unsigned char c : folded) {
        detail::appendHex(wanted, c);
    }
    std::set<std::uint32_t> taken;
    const std::string text = detail::readAll(fd.get(), kMaxTable);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            break;  // a torn last line: ignore it
        }
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            continue;
        }
        std::uint32_t id = 0;
        const auto parsed = std::from_chars(line.data(), line.data() + space, id);
        if (parsed.ptr != line.data() + space || id < kFirstMessage ||
            id >= kFirstMessage + kMessageCount) {
            continue;
        }
        if (line.substr(space + 1) == wanted) {
            return id;
        }
        taken.insert(id);
    }
    const std::uint32_t first = detail::stableHash(folded) % kMessageCount;
    for (std::uint32_t step = 0; step < kMessageCount; ++step) {
        const std::uint32_t id = kFirstMessage + (first + step) % kMessageCount;
        if (!taken.contains(id)) {
            // After a torn last line (a writer died mid-line) start a fresh one.
            const std::string line = (text.empty() || text.back() == '\n' ? "" : "\n") +
                                     std::to_string(id) + ' ' + wanted + '\n';
            if (!detail::writeAll(fd.get(), line)) {
                detail::raiseErrnoFailure("cannot write the message bus's table " + path.string(),
                                          errno);
            }
            return id;
        }
    }
    return 0;
}

// The process id a listener's socket is named by ("<pid>-<n>.sock"); empty for any other name.
std::optional<long> listenerProcess(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dash = name.find('-');
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 10 &&
               text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string::npos || !name.ends_with(".sock") ||
        !digits(std::string_view(name).substr(0, dash)) ||
        !digits(std::string_view(name).substr(dash + 1, name.size() - dash - 1 - 5))) {
        return std::nullopt;
    }
    return std::stol(name.substr(0, dash));
}

}  // namespace

std::uint32_t MessageBus::registerMessage(const std::string& name) {
    if (name.empty() || name.size() > kMaxMessageName) {
        return 0;
    }
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::uint32_t> known;
    try {
        const fs::path dir = busDir();
        const std::string folded = detail::foldCase(name);
        std::lock_guard guard(mutex);
        auto& id = known[{dir.string(), folded}];
        if (id == 0) {
            id = lookUpOrAdd(dir, folded);
        }
        return id;
    } catch (const PlatformError&) {
        return 0;  // as a failed registration: the caller sends nothing under id 0
    }
}

int MessageBus::broadcast(const BusMessage& message) {
    char datagram[kDatagramSize];
    std::memcpy(datagram, kMagic, 4);
    std::memcpy(datagram + 4, &message.id, 4);
    std::memcpy(datagram + 8, &message.wParam, 8);
    std::memcpy(datagram + 16, &message.lParam, 8);

    detail::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return 0;
    }
    fs::path dir;
    try {
        dir = busDir();
    } catch (const PlatformError&) {
        return 0;
    }
    int reached = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const fs::path& path = entry.path();
        if (path.extension() != ".sock" || !entry.is_socket(ec)) {
            continue;
        }
        const auto address = detail::unixAddress(path.native());
        if (!address) {
            continue;
        }
        const ssize_t sent =
            ::sendto(fd.get(), datagram, sizeof datagram, MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
        if (sent == static_cast<ssize_t>(sizeof datagram)) {
            ++reached;
        } else if (errno == ECONNREFUSED) {
            // Nobody reads it any more: removed when a listener of the user's left it and its
            // process has ended; nobody else's file is.
            if (const auto pid = listenerProcess(path);
                pid && ::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH) {
                BoundSocket::removeEnded(path, SOCK_DGRAM);
            }
        }
    }
    return reached;
}

// ---- Listener ----

struct MessageBus::Listener::Impl {
    struct State {
        std::function<void(const BusMessage&)> callback;
        BoundSocket socket;
        detail::UniqueFd stop;  // eventfd, readable when the listener ends
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    std::thread thread;

    static void run(const std::shared_ptr<State>& state) {
        for (;;) {
            pollfd fds[2] = {{state->socket.fd(), POLLIN, 0}, {state->stop.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (fds[1].revents != 0) {
                return;
            }
            receiveOne(*state);
        }
    }

    static void receiveOne(State& state) {
        char datagram[kDatagramSize + 1];
        iovec io{datagram, sizeof datagram};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr header{};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(state.socket.fd(), &header, MSG_DONTWAIT);
        if (n != static_cast<ssize_t>(kDatagramSize) || std::memcmp(datagram, kMagic, 4) != 0) {
            return;
        }
        const cmsghdr* cmsg = CMSG_FIRSTHDR(&header);
        if (cmsg == nullptr || cmsg->cmsg_level != SOL_SOCKET ||
            cmsg->cmsg_type != SCM_CREDENTIALS) {
            return;
        }
        ucred sender{};
        std::memcpy(&sender, CMSG_DATA(cmsg), sizeof sender);
        if (sender.uid != ::geteuid()) {
            return;  // only the user's own processes may post to it
        }
        BusMessage message;
        std::memcpy(&message.id, datagram + 4, 4);
        std::memcpy(&message.wParam, datagram + 8, 8);
        std::memcpy(&message.lParam, datagram + 16, 8);
        state.callback(message);
    }
};

MessageBus::Listener::Listener(std::function<void(const BusMessage&)> callback)
    : impl_(std::make_unique<Impl>()) {
    static std::atomic<unsigned> counter{0};
    auto& state = *impl_->state;
    state.callback = std::move(callback);
    state.stop.reset(::eventfd(0, EFD_CLOEXEC));
    if (!state.stop) {
        detail::raiseErrnoFailure("cannot make a bus listener", errno);
    }
    const fs::path path =
        busDir() / (std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".sock");
    // A socket an earlier process with our pid left there is cleared as it is made.
    try {
        state.socket = BoundSocket::bindInSystemFolder(path, SOCK_DGRAM, true);
    } catch (const FileError& failure) {
        if (failure.error() == ENAMETOOLONG) {
            throw PlatformError("bus folder path too long for a socket: " + path.string());
        }
        if (failure.refused()) {
            throw PlatformError("cannot listen on " + path.string() + ": " + failure.reason());
        }
        detail::raiseErrnoFailure("cannot listen on " + path.string(), failure.error());
    }
    impl_->thread = std::thread([state = impl_->state] { Impl::run(state); });
}

MessageBus::Listener::~Listener() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(impl_->state->stop.get(), &one, sizeof one);
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
        impl_->thread.detach();  // destroyed from its own callback: the thread ends after it
    } else {
        impl_->thread.join();
    }
    impl_->state->socket.removeName();
}

}  // namespace platform
