// A named lock held by at most one owner across all processes of the user.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/error.h"

namespace platform {

class SingleInstanceLock {
  public:
    // Takes the lock named name. alreadyExists() tells whether another owner (another
    // process, or another open in this process) held it; the lock is then not owned.
    // The lock is a file in the user's runtime folder ($XDG_RUNTIME_DIR/ovant, else
    // /tmp/ovant-<uid>). Raises PlatformError for an empty name or one longer than 200
    // characters, or when the runtime folder cannot be used.
    explicit SingleInstanceLock(const std::string& name);
    // Also locks folder itself (its own descriptor, opened for reading: nothing is written in
    // it) when it exists and can be opened, so programs whose runtime folders differ but who
    // share that folder exclude each other too. Owned only when both locks were taken.
    SingleInstanceLock(const std::string& name, const std::filesystem::path& folder);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    bool owned() const;
    bool alreadyExists() const { return !owned(); }

    // The process other than this one that holds the lock named name, as "ovant (process
    // 1234)"; empty when none does, or /proc/locks does not tell.
    static std::string holderElsewhere(const std::string& name);
    // The same, for the lock named name or a lock on folder itself.
    static std::string holderElsewhere(const std::string& name,
                                       const std::filesystem::path& folder);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
