// For tests: a fresh folder per test for everything the system keeps per user (runtime
// folder, USB device folder, registry, message bus), so cases run in parallel processes
// without meeting. The environment is put back when the object goes.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform::testing {

class PrivateRuntime {
  public:
    // With sharedFolderVariable naming a set environment variable, uses the folder it names
    // (made by the first process of a test) and leaves it in place.
    explicit PrivateRuntime(const char* sharedFolderVariable = nullptr) {
        if (const char* shared =
                sharedFolderVariable != nullptr ? std::getenv(sharedFolderVariable) : nullptr) {
            folder_ = shared;
            owned_ = false;
        } else {
            char pattern[] = "/tmp/ovant-test-XXXXXX";
            const char* made = ::mkdtemp(pattern);
            if (made == nullptr) {
                throw std::runtime_error("cannot make a test folder");
            }
            folder_ = made;
        }
        set("XDG_RUNTIME_DIR", folder_);
        set("NRUSB_DIR", folder_ / "nrusb");
        set("OVANT_REGISTRY", folder_ / "registry");
        set("OVANT_BUS_DIR", folder_ / "bus");
    }

    ~PrivateRuntime() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
        if (owned_) {
            std::error_code error;
            std::filesystem::remove_all(folder_, error);
        }
    }

    PrivateRuntime(const PrivateRuntime&) = delete;
    PrivateRuntime& operator=(const PrivateRuntime&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

  private:
    void set(const std::string& name, const std::filesystem::path& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    std::filesystem::path folder_;
    bool owned_ = true;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace platform::testing
