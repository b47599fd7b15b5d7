// Named shared-memory sections that another process can open by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {

enum class SectionAccess { Read, ReadWrite };

class SectionView;

// A named section. The name lives while its creator holds the section; creating a name
// that still exists returns the existing section with its old size (existed() is true).
// Names: 1 to 200 characters, letters, digits, '_', '-' and '.' only.
class SharedSection {
  public:
    // Creates (or, when the name exists, opens) a section of size bytes (size > 0).
    // Empty when the name is invalid or the section cannot be made.
    static std::optional<SharedSection> create(const std::string& name, std::size_t size);

    // Opens an existing section; empty when there is none by that name.
    static std::optional<SharedSection> open(const std::string& name, SectionAccess access);

    SharedSection(SharedSection&&) noexcept;
    SharedSection& operator=(SharedSection&&) noexcept;
    ~SharedSection();

    const std::string& name() const;
    // Size of the section, known before any mapping.
    std::size_t size() const;
    bool existed() const;

    // Maps length bytes from offset (length 0: to the end). Empty when the range passes the
    // end of the section or the access exceeds how the section was opened.
    std::optional<SectionView> map(SectionAccess access, std::size_t offset = 0,
                                   std::size_t length = 0) const;

    static bool validName(const std::string& name);

  private:
    struct Impl;
    explicit SharedSection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A mapped range of a section; unmapped when destroyed.
class SectionView {
  public:
    SectionView(SectionView&&) noexcept;
    SectionView& operator=(SectionView&&) noexcept;
    ~SectionView();

    std::span<const std::byte> bytes() const;
    // Empty span for a read-only view.
    std::span<std::byte> writableBytes();

  private:
    friend class SharedSection;
    SectionView(void* base, std::size_t mapLength, std::size_t skip, std::size_t length,
                bool writable);
    void* base_ = nullptr;
    std::size_t mapLength_ = 0;
    std::size_t skip_ = 0;
    std::size_t length_ = 0;
    bool writable_ = false;
};

}  // namespace platform
