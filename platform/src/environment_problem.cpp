#include "platform/environment_problem.h"

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <system_error>

#include "platform/trace.h"
#include "platform/utf8.h"

namespace platform {

namespace {

// A process that nobody asks keeps the first ones only.
constexpr std::size_t kMostKept = 20;
// A trace viewer that is behind holds up whoever tells a problem no longer than this.
constexpr std::uint32_t kTraceSendMs = 500;

struct Book {
    std::mutex mutex;
    std::vector<EnvironmentProblem> problems;
    std::set<std::string> told;  // texts on the standard error already, whoever took them since
    std::atomic<bool> openFilesRanOut{false};
    std::atomic<bool> memoryRanOut{false};
    std::atomic<int> first{-1};  // the Refused that ran out first
};

Book& book() {
    static Book instance;
    return instance;
}

// The soft limit of resource; 0 when there is none.
rlim_t softLimit(int resource) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    return limit.rlim_cur;
}

std::string memoryLimit() {
    const rlim_t bytes = softLimit(RLIMIT_AS);
    return bytes == 0 ? ""
                      : " (this process may use " + std::to_string(bytes >> 20) +
                            " MiB of memory: ulimit -v raises it)";
}

std::string threadWords() {
    const std::string limit = memoryLimit();
    return "no thread could be started" +
           (limit.empty() ? " (threads or memory ran out: ulimit -u, ulimit -v)" : limit);
}

// The kind and words of a resource failure in flight; false for any other exception.
bool describeCurrent(Refused& what, std::string& words) {
    try {
        throw;
    } catch (const ShortageError&) {
        words.clear();  // noted where it was raised
    } catch (const std::bad_alloc&) {
        what = Refused::memory;
        words = "out of memory" + memoryLimit();
    } catch (const std::system_error& e) {
        if (e.code().category() != std::generic_category() &&
            e.code().category() != std::system_category()) {
            return false;
        }
        const int error = e.code().value();
        if (error == EAGAIN) {
            // What std::thread raises when the system cannot start one.
            what = Refused::memory;
            words = threadWords();
        } else if (isResourceError(error)) {
            what = error == ENOMEM ? Refused::memory : Refused::openFiles;
            words = resourceErrorText(error);
        } else {
            return false;
        }
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

void noteEnvironmentProblem(Refused what, const std::string& text) noexcept {
    Book& b = book();
    if (what == Refused::openFiles || what == Refused::memory) {
        (what == Refused::openFiles ? b.openFilesRanOut : b.memoryRanOut) = true;
        int none = -1;
        b.first.compare_exchange_strong(none, static_cast<int>(what));
    }
    if (text.empty()) {
        return;
    }
    try {
        const std::lock_guard guard(b.mutex);
        for (const auto& problem : b.problems) {
            if (problem.text == text) {
                return;
            }
        }
        if (b.problems.size() < kMostKept) {
            b.problems.push_back({what, text, b.told.contains(text)});
        }
    } catch (...) {
        // Memory ran out here too: the flags above still tell it.
    }
}

void tellEnvironmentProblem(const std::string& who, Refused what,
                            const std::string& text) noexcept {
    noteEnvironmentProblem(what, text);
    Book& b = book();
    try {
        {
            const std::lock_guard guard(b.mutex);
            if (!b.told.insert(text).second) {
                return;
            }
            for (auto& problem : b.problems) {
                problem.told = problem.told || problem.text == text;
            }
        }
        const std::string line = who + ": " + text;
        std::fprintf(stderr, "%s\n", printable(line).c_str());
        std::fflush(stderr);
        traceLine(line, kTraceSendMs);
    } catch (...) {
        // Memory ran out here: the note above still tells the program.
    }
}

std::optional<Refused> shortage() noexcept {
    const int first = book().first;
    return first < 0 ? std::nullopt : std::optional(static_cast<Refused>(first));
}

std::vector<EnvironmentProblem> takeEnvironmentProblems() {
    Book& b = book();
    std::vector<EnvironmentProblem> problems;
    {
        const std::lock_guard guard(b.mutex);
        problems.swap(b.problems);
    }
    // Each shortage is told, also when its words could not be kept.
    const auto told = [&](Refused what) {
        for (const auto& problem : problems) {
            if (problem.what == what) {
                return true;
            }
        }
        return false;
    };
    b.first = -1;
    if (b.openFilesRanOut.exchange(false) && !told(Refused::openFiles)) {
        problems.push_back({Refused::openFiles, "too many open files"});
    }
    if (b.memoryRanOut.exchange(false) && !told(Refused::memory)) {
        problems.push_back({Refused::memory, "out of memory" + memoryLimit()});
    }
    return problems;
}

bool isResourceError(int error) noexcept {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

std::string resourceErrorText(int error) {
    switch (error) {
        case EMFILE: {
            const rlim_t files = softLimit(RLIMIT_NOFILE);
            return files == 0 ? "too many open files"
                              : "too many open files (this process may have " +
                                    std::to_string(files) + " open at once: ulimit -n raises it)";
        }
        case ENFILE:
            return "too many open files in the system";
        case ENOMEM:
            return "out of memory" + memoryLimit();
        case ENOLCK:
            // A network file system without its lock service (NFS without lockd).
            return "its file system keeps no locks (ENOLCK)";
        default:
            return std::strerror(error);
    }
}

void noteResourceError(const std::string& what, int error) noexcept {
    if (!isResourceError(error)) {
        return;
    }
    const Refused kind = error == ENOMEM ? Refused::memory : Refused::openFiles;
    try {
        noteEnvironmentProblem(kind, what + ": " + resourceErrorText(error));
    } catch (...) {
        noteEnvironmentProblem(kind, {});  // no memory for the words: the flag tells it
    }
}

bool noteResourceFailure(const std::string& where) noexcept {
    Refused what = Refused::memory;
    std::string words;
    try {
        if (!describeCurrent(what, words)) {
            return false;
        }
        if (!words.empty()) {
            noteEnvironmentProblem(what, where.empty() ? words : where + ": " + words);
        }
    } catch (...) {
        noteEnvironmentProblem(what, {});  // no memory for the words: the flag tells it
    }
    return true;
}

}  // namespace platform
