// The host's error reporter: raises host errors (keeping the last one pending, so a handler
// can pass it on), logs errors that members handle themselves, and keeps a readable log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <automation/error.h>
#include <automation/variant.h>

namespace host {

struct ErrorLogEntry {
    std::string time;     // UTC, "2026-12-14 08:05:28"
    bool raised = false;  // raised to a caller (true) or logged by a member that went on
    std::int32_t number = 0;
    std::string category;
    std::string source;
    std::int32_t severity = 0;
    std::string description;
    // The cause of a file error, as its error carried it; empty for other errors.
    std::optional<platform::FileCause> fileCause;

    // The error the entry records, its file cause kept, for a caller to word again.
    automation::Error error() const;
};

class ErrorReporter {
  public:
    // Records the host error and raises it (an automation::HostError) to the caller. With
    // number 0 it raises the pending host error again (error 5 when none is pending); the
    // other arguments are then not used. "%%1" ... in the description take the arguments.
    [[noreturn]] void RaiseError(const std::string& category, std::int32_t number,
                                 const std::string& source, std::int32_t severity,
                                 const std::vector<automation::Variant>& arguments = {});
    // The host's own services raise their errors with a description of their own.
    [[noreturn]] void raiseDescribed(const std::string& category, std::int32_t number,
                                     const std::string& source, std::int32_t severity,
                                     const std::string& description);
    // Records a host error about to be raised, and keeps it pending: for one that carries its
    // cause as data (a DocumentError), which its raiser throws itself.
    void noteRaised(const automation::HostError& error);
    // Records an error a member caught and does not pass on.
    void LogError(const automation::Error& error, const std::string& source);

    std::vector<ErrorLogEntry> Entries() const;
    // The log as lines of text, oldest first.
    std::string Text() const;
    void Clear();
    // Every entry is also appended to this file ("" for none). The default is the file named
    // by OVANT_ERROR_LOG. It is appended to through the one writer (platform/atomic_file.h):
    // only a regular file is written (made when missing), never through a link its rules do
    // not follow, never one of another user in a shared folder, a read-only one, one with a
    // second name or a file of the system; the log never waits on a named pipe.
    void LogFile(const std::filesystem::path& path);
    std::filesystem::path LogFile();
    // Why the log file cannot take entries ("/x: it is a named pipe, not a file"); empty when
    // it can or there is none. Opens (makes) it to find out, writes nothing.
    std::string LogFileProblem();

    // One line of the log.
    static std::string FormatEntry(const ErrorLogEntry& entry);

  private:
    void record(ErrorLogEntry entry);
    void chooseLogFile();

    mutable std::mutex mutex_;
    // The newest entries as a ring: once full, the oldest (at oldest_) is overwritten.
    std::vector<ErrorLogEntry> entries_;
    std::size_t oldest_ = 0;
    std::filesystem::path logFile_;
    bool logFileChosen_ = false;
};

// Collects the errors that members log on this thread (LogError; not those raised) while it
// lives, so that a caller can tell what a step passed over; an inner collector takes them
// before an outer one. They are in the log as well.
class LoggedErrors {
  public:
    LoggedErrors();
    ~LoggedErrors();
    LoggedErrors(const LoggedErrors&) = delete;
    LoggedErrors& operator=(const LoggedErrors&) = delete;

    const std::vector<ErrorLogEntry>& Entries() const { return entries_; }

  private:
    friend class ErrorReporter;
    std::vector<ErrorLogEntry> entries_;
    LoggedErrors* outer_;
};

// The process-wide error reporter.
ErrorReporter& errorReporter();

// "0x8004A400" for host error numbers, the decimal number for run-time errors.
std::string errorNumberText(std::int32_t number);

// What an error says in words: its description without the "Error <number> in <source>"
// that RaiseError puts before the arguments (the error log keeps both), also where the places
// it was passed on through stand before it ("t.xml: test element 1: ..."); empty, or the places
// ending with ": ", when it has no words.
std::string errorWords(const std::string& description);

}  // namespace host
