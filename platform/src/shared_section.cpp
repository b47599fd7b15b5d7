#include "platform/shared_section.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/environment_problem.h"
#include "platform/runtime_folder.h"
#include "posix.h"
#include "text.h"

namespace platform {

namespace {

// Sections share the system's shm namespace with everyone else's: the user id in the object
// name keeps users apart (and a section found there must belong to us), and a hash of the
// user's runtime folder keeps apart sessions that have their own, as tests running side by
// side do. The processes of one session agree on both.
std::string objectName(const std::string& name) {
    std::string scope;
    const std::uint32_t hash = detail::stableHash(runtimeFolderName().string());
    for (int shift = 24; shift >= 0; shift -= 8) {
        detail::appendHex(scope, static_cast<unsigned char>(hash >> shift));
    }
    return "/ovant." + std::to_string(::geteuid()) + "." + scope + "." + name;
}

// Largest section we make: sizes come from detectors and must not exhaust memory.
constexpr std::size_t kMaxSectionSize = std::size_t{1} << 30;

// The size of an open section owned by us; nullopt when it is someone else's.
std::optional<std::size_t> ownSectionSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || st.st_size < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(st.st_size);
}

// Opens an existing section. Its creator sizes it right after making it, so a size of 0 is
// a creation in progress: give it a moment.
std::optional<std::pair<detail::UniqueFd, std::size_t>> openExisting(const std::string& name,
                                                                     SectionAccess access) {
    detail::UniqueFd fd(
        ::shm_open(objectName(name).c_str(), access == SectionAccess::Read ? O_RDONLY : O_RDWR, 0));
    if (!fd) {
        noteResourceError("cannot open the shared section " + name, errno);
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto size = ownSectionSize(fd.get());
        if (!size) {
            return std::nullopt;
        }
        if (*size > 0) {
            return std::make_pair(std::move(fd), *size);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

}  // namespace

struct SharedSection::Impl {
    std::string name;
    detail::UniqueFd fd;
    std::size_t size = 0;
    bool existed = false;
    bool creator = false;
    SectionAccess access = SectionAccess::ReadWrite;

    ~Impl() {
        if (creator) {
            ::shm_unlink(objectName(name).c_str());
        }
    }
};

bool SharedSection::validName(const std::string& name) {
    if (name.empty() || name.size() > 200) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), detail::isSafeNameChar);
}

SharedSection::SharedSection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SharedSection::SharedSection(SharedSection&&) noexcept = default;
SharedSection& SharedSection::operator=(SharedSection&&) noexcept = default;
SharedSection::~SharedSection() = default;

std::optional<SharedSection> SharedSection::create(const std::string& name, std::size_t size) {
    if (!validName(name) || size == 0 || size > kMaxSectionSize) {
        return std::nullopt;
    }
    auto impl = std::make_unique<Impl>();
    impl->name = name;
    // The name may vanish between a failed exclusive create and the open: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        detail::UniqueFd fd(::shm_open(objectName(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
        if (fd) {
            impl->creator = true;  // from here on the name is ours to remove
            if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
                noteResourceError("cannot make the shared section " + name, errno);
                return std::nullopt;
            }
            impl->fd = std::move(fd);
            impl->size = size;
            return SharedSection(std::move(impl));
        }
        if (errno != EEXIST) {
            noteResourceError("cannot make the shared section " + name, errno);
            return std::nullopt;
        }
        if (auto existing = openExisting(name, SectionAccess::ReadWrite)) {
            impl->fd = std::move(existing->first);
            impl->size = existing->second;
            impl->existed = true;
            return SharedSection(std::move(impl));
        }
    }
    return std::nullopt;
}

std::optional<SharedSection> SharedSection::open(const std::string& name, SectionAccess access) {
    if (!validName(name)) {
        return std::nullopt;
    }
    auto existing = openExisting(name, access);
    if (!existing) {
        return std::nullopt;
    }
    auto impl = std::make_unique<Impl>();
    impl->name = name;
    impl->fd = std::move(existing->first);
    impl->size = existing->second;
    impl->existed = true;
    impl->access = access;
    return SharedSection(std::move(impl));
}

const std::string& SharedSection::name() const {
    return impl_->name;
}
std::size_t SharedSection::size() const {
    return impl_->size;
}
bool SharedSection::existed() const {
    return impl_->existed;
}

std::optional<SectionView> SharedSection::map(SectionAccess access, std::size_t offset,
                                              std::size_t length) const {
    if (access == SectionAccess::ReadWrite && impl_->access == SectionAccess::Read) {
        return std::nullopt;
    }
    // Check against the size now as well: a section shrunk since it was opened would
    // otherwise fault on access.
    const auto current = ownSectionSize(impl_->fd.get());
    if (!current) {
        return std::nullopt;
    }
    const std::size_t size = std::min(impl_->size, *current);
    if (offset >= size) {
        return std::nullopt;
    }
    if (length == 0) {
        length = size - offset;
    }
    if (length > size - offset) {
        return std::nullopt;
    }
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t skip = offset % page;
    const int protection = access == SectionAccess::Read ? PROT_READ : PROT_READ | PROT_WRITE;
    void* base = ::mmap(nullptr, skip + length, protection, MAP_SHARED, impl_->fd.get(),
                        static_cast<off_t>(offset - skip));
    if (base == MAP_FAILED) {
        noteResourceError("cannot map the shared section " + impl_->name, errno);
        return std::nullopt;
    }
    return SectionView(base, skip + length, skip, length, access == SectionAccess::ReadWrite);
}

// ---- SectionView ----

SectionView::SectionView(void* base, std::size_t mapLength, std::size_t skip, std::size_t length,
                         bool writable)
    : base_(base), mapLength_(mapLength), skip_(skip), length_(length), writable_(writable) {}

SectionView::SectionView(SectionView&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      mapLength_(std::exchange(other.mapLength_, 0)),
      skip_(std::exchange(other.skip_, 0)),
      length_(std::exchange(other.length_, 0)),
      writable_(std::exchange(other.writable_, false)) {}

SectionView& SectionView::operator=(SectionView&& other) noexcept {
    if (this != &other) {
        SectionView old(std::move(*this));
        base_ = std::exchange(other.base_, nullptr);
        mapLength_ = std::exchange(other.mapLength_, 0);
        skip_ = std::exchange(other.skip_, 0);
        length_ = std::exchange(other.length_, 0);
        writable_ = std::exchange(other.writable_, false);
    }
    return *this;
}

SectionView::~SectionView() {
    if (base_ != nullptr) {
        ::munmap(base_, mapLength_);
    }
}

std::span<const std::byte> SectionView::bytes() const {
    return {static_cast<const std::byte*>(base_) + skip_, length_};
}

std::span<std::byte> SectionView::writableBytes() {
    if (!writable_) {
        return {};
    }
    return {static_cast<std::byte*>(base_) + skip_, length_};
}

}  // namespace platform
