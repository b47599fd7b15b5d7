// A named lock held by at most one owner across all processes of the user.
#pragma once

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
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    bool owned() const;
    bool alreadyExists() const { return !owned(); }

    // The process other than this one that holds the lock named name, as "ovant (process
    // 1234)"; empty when none does, or /proc/locks does not tell.
    static std::string holderElsewhere(const std::string& name);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
