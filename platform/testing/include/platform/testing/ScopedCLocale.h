// The C library's locale set for a scope, as a window session with that LANG leaves it (Qt
// sets it from the environment as it starts), then put back: code under test must read and
// write numbers through the system's own conversions, never through it. A name the machine
// has no locale for leaves it as it was (available() says so).
#pragma once

#include <clocale>
#include <string>

namespace platform::testing {

class ScopedCLocale {
  public:
    explicit ScopedCLocale(const char* name)
        : before_(std::setlocale(LC_ALL, nullptr)),
          available_(std::setlocale(LC_ALL, name) != nullptr) {}
    ~ScopedCLocale() { std::setlocale(LC_ALL, before_.c_str()); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

    bool available() const { return available_; }

  private:
    std::string before_;
    bool available_;
};

}  // namespace platform::testing
