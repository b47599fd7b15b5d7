// A person's program that exchanges two names (a folder and a link, a file and another) in a
// tight loop while a test's save runs: the race a writer must hold whatever the timing.
#pragma once

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace platform::testing {

// Exchanges a and b (renameat2 RENAME_EXCHANGE) from its construction until its end, at most
// ten million times.
class NameSwapper {
  public:
    NameSwapper(std::filesystem::path a, std::filesystem::path b)
        : thread_([this, a = std::move(a), b = std::move(b)] {
              for (long n = 0; n < 10'000'000 && !stop_; ++n) {
                  ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
                  // As tight while a core is free; on a busy machine it no longer starves the
                  // save it races (and the tests beside) of their share.
                  std::this_thread::yield();
              }
          }) {}
    ~NameSwapper() {
        stop_ = true;
        thread_.join();
    }
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace platform::testing
