/*
 * Records errors in a bounded list in memory and, when a log file is chosen, also as lines in that
 * file. Errors being raised come through raiseDescribed or noteRaised, which also set the pending
 * host error; errors that are only logged come through LogError, which first hands a copy to the
 * innermost LoggedErrors of the calling thread. Both ways end in record(), which writes file and
 * list under mutex_. The log file is settled at the first need of it, from the environment unless
 * a path was set before.
 */
#include "host/ErrorReporter.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include <platform/atomic_file.h>

#include "service_support.h"

namespace host {

namespace {

// The memory log keeps the newest entries only; the log file keeps everything.
constexpr std::size_t kMaxEntries = 1000;

// gmtime_r fills the caller's own struct, so threads logging at once share no static buffer.
std::string utcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Head of a per-thread stack of collectors linked through outer_; null while the thread has none.
thread_local LoggedErrors* innermostCollector = nullptr;

// Appends text to the log file through the one writer (no link it does not follow, only a
// regular file of the user's to write, never a file of the system, nothing that waits).
// Empty when done, else why not ("/x: it is a named pipe, not a file").
std::string appendToLog(const std::filesystem::path& path, std::string_view text) {
    try {
        platform::appendToFile(path, text);
        return {};
    } catch (const platform::FileError& error) {
        return path.string() + ": " + error.reason();
    }
}

}  // namespace

LoggedErrors::LoggedErrors() : outer_(innermostCollector) {
    innermostCollector = this;
}

// Puts back the collector that was current before. Collectors must therefore end in reverse order
// of their making, on the thread that made them, as local variables do; otherwise the pointer
// would name the wrong one.
LoggedErrors::~LoggedErrors() {
    innermostCollector = outer_;
}

// Numbers 0 to 65535 are written in decimal, everything else as eight hex digits of the same bits:
// 13 gives "13", 70000 gives "0x00011170" and -1 gives "0xFFFFFFFF".
std::string errorNumberText(std::int32_t number) {
    if (number >= 0 && number <= 0xFFFF) {
        return std::to_string(number);
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(number));
    return text;
}

automation::Error ErrorLogEntry::error() const {
    return fileCause ? automation::Error(number, source, description, *fileCause)
                     : automation::Error(number, source, description);
}

// Cuts the "Error N in Source: " part out and keeps the places before it: "t.xml: Error 13 in
// Parser: bad" becomes "t.xml: bad". A description without such a part comes back unchanged.
std::string errorWords(const std::string& description) {
    // The places an error was passed on through may stand before it ("t.xml: test element 1
    // (test ID 250): Error 0x8004A233 in Source: words"): each ends with ": ".
    for (std::size_t at = 0;;) {
        constexpr std::string_view kError = "Error ";
        const std::size_t number = at + kError.size();
        // The digit or minus after "Error " keeps ordinary words such as "Error in file" from
        // being cut.
        if (description.compare(at, kError.size(), kError) == 0 && number < description.size() &&
            (std::isdigit(static_cast<unsigned char>(description[number])) != 0 ||
             description[number] == '-')) {
            const auto colon = description.find(": ", number);
            return description.substr(0, at) +
                   (colon == std::string::npos ? std::string() : description.substr(colon + 2));
        }
        const auto next = description.find(": ", at);
        if (next == std::string::npos) {
            return description;
        }
        // At most this equals the size of description, a position that compare() still accepts.
        at = next + 2;
    }
}

// Builds the description that errorWords can take apart again: number 13, source "Parser" and
// arguments with the texts a and b give "Error 13 in Parser: a, b". Number 0 asks for the pending
// error to be passed on.
void ErrorReporter::RaiseError(const std::string& category, std::int32_t number,
                               const std::string& source, std::int32_t severity,
                               const std::vector<automation::Variant>& arguments) {
    if (number == 0) {
        automation::passOnPendingHostError();
    }
    std::string description = "Error " + errorNumberText(number);
    if (!source.empty()) {
        description += " in " + source;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        description += (i == 0 ? ": " : ", ") + argumentText(arguments[i]);
    }
    raiseDescribed(category, number, source, severity, description);
}

// Never returns normally. The entry is recorded and the pending error set before the throw, so
// both are in place whoever catches it.
void ErrorReporter::raiseDescribed(const std::string& category, std::int32_t number,
                                   const std::string& source, std::int32_t severity,
                                   const std::string& description) {
    automation::HostError error(number, category, source, severity, description);
    record({utcNow(), true, number, category, source, severity, description, {}});
    automation::setPendingHostError(error);
    throw error;
}

// Does the same bookkeeping as raiseDescribed for an error that already exists, but leaves the
// throwing to the caller.
void ErrorReporter::noteRaised(const automation::HostError& error) {
    record({utcNow(),
            true,
            error.number(),
            error.category(),
            error.source(),
            error.severity(),
            error.description(),
            {}});
    automation::setPendingHostError(error);
}

void ErrorReporter::LogError(const automation::Error& error, const std::string& source) {
    ErrorLogEntry entry{utcNow(), false, error.number(),      {},
                        source,   0,     error.description(), error.fileCause()};
    // Only a HostError carries a category and severity; for other errors they stay empty and 0,
    // which FormatEntry leaves out.
    if (const auto* hostError = dynamic_cast<const automation::HostError*>(&error)) {
        entry.category = hostError->category();
        entry.severity = hostError->severity();
    }
    // Outer collectors do not get the entry. The copy has to be taken before the entry is moved
    // into record().
    if (innermostCollector != nullptr) {
        innermostCollector->entries_.push_back(entry);
    }
    record(std::move(entry));
}

std::vector<ErrorLogEntry> ErrorReporter::Entries() const {
    std::lock_guard lock(mutex_);
    std::vector<ErrorLogEntry> entries;
    entries.reserve(entries_.size());
    // Returns the entries oldest first. Until the list is full oldest_ is 0 and the second insert
    // adds nothing; with a full list and oldest_ at 3, slots 3 to 999 come first, then 0 to 2.
    const auto oldest = entries_.begin() + static_cast<std::ptrdiff_t>(oldest_);
    entries.insert(entries.end(), oldest, entries_.end());
    entries.insert(entries.end(), entries_.begin(), oldest);
    return entries;
}

std::string ErrorReporter::Text() const {
    std::string text;
    for (const ErrorLogEntry& entry : Entries()) {
        text += FormatEntry(entry) + "\n";
    }
    return text;
}

void ErrorReporter::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    // Without this reset, Entries() would step past the end of the emptied list.
    oldest_ = 0;
}

// A path set here wins over the environment, and an empty one turns the log file off.
void ErrorReporter::LogFile(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    logFile_ = path;
    logFileChosen_ = true;
}

std::filesystem::path ErrorReporter::LogFile() {
    std::lock_guard lock(mutex_);
    chooseLogFile();
    return logFile_;
}

// Category, severity and source appear only when set: "13: bad" follows the time and kind at the
// least, "13  [Io]  severity 2  Parser: bad" with all of them.
std::string ErrorReporter::FormatEntry(const ErrorLogEntry& entry) {
    std::string line = entry.time + "  " + (entry.raised ? "raised" : "logged") + "  " +
                       errorNumberText(entry.number);
    if (!entry.category.empty()) {
        line += "  [" + entry.category + "]";
    }
    if (entry.severity != 0) {
        line += "  severity " + std::to_string(entry.severity);
    }
    if (!entry.source.empty()) {
        line += "  " + entry.source;
    }
    return line + ": " + entry.description;
}

// Tries the log file by appending an empty text. The result is empty when that works or when no
// file is chosen.
std::string ErrorReporter::LogFileProblem() {
    std::lock_guard lock(mutex_);
    chooseLogFile();
    return logFile_.empty() ? std::string() : appendToLog(logFile_, {});
}

// The caller must hold mutex_. The environment is looked at once; later changes to the variable
// have no effect.
void ErrorReporter::chooseLogFile() {
    if (!logFileChosen_) {
        if (const char* path = std::getenv("OVANT_ERROR_LOG"); path != nullptr) {
            logFile_ = path;
        }
        logFileChosen_ = true;
    }
}

// One lock spans the file and the list, so both hold the entries in the same order.
void ErrorReporter::record(ErrorLogEntry entry) {
    std::lock_guard lock(mutex_);
    chooseLogFile();
    if (!logFile_.empty()) {
        // A log that cannot take the entry loses it: the command refused such a log at its
        // start (LogFileProblem), so only one changed meanwhile gets here.
        appendToLog(logFile_, FormatEntry(entry) + '\n');
    }
    if (entries_.size() < kMaxEntries) {
        entries_.push_back(std::move(entry));
        return;
    }
    // The list is full, so the oldest slot is reused: entry 1001 goes into slot 0 and oldest_
    // becomes 1, and after slot 999 it wraps to 0.
    entries_[oldest_] = std::move(entry);
    oldest_ = (oldest_ + 1) % kMaxEntries;
}

// Made at the first call, so code that runs during static initialization can use it too.
ErrorReporter& errorReporter() {
    static ErrorReporter reporter;
    return reporter;
}

namespace {

// A C++ fault that a step passed over goes in the error log as the run-time's internal error.
[[maybe_unused]] const bool kFaultsGoToTheErrorLog = [] {
    // Set during static initialization. The reporter itself is only asked for when a fault
    // arrives.
    automation::setFaultHook([](const std::string& text) {
        errorReporter().LogError(
            automation::Error(automation::err::kInternalError, "skipOnError", text), "skipOnError");
    });
    return true;
}();

}  // namespace

}  // namespace host
