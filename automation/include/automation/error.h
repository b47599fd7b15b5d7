// Run-time errors: numbered exceptions, the host's pending error, and the error-handling
// styles the components use (go on with the next statement, end in a handler, reach the caller).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <platform/file_cause.h>
#include <platform/utf8.h>

namespace automation {

// The run-time's error numbers.
namespace err {
inline constexpr std::int32_t kInvalidProcedureCall = 5;
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kOutOfMemory = 7;
inline constexpr std::int32_t kSubscriptOutOfRange = 9;
inline constexpr std::int32_t kDivisionByZero = 11;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kInternalError = 51;
inline constexpr std::int32_t kBadFileNameOrNumber = 52;
inline constexpr std::int32_t kFileNotFound = 53;
inline constexpr std::int32_t kBadFileMode = 54;
inline constexpr std::int32_t kFileAlreadyOpen = 55;
inline constexpr std::int32_t kDeviceIoError = 57;
inline constexpr std::int32_t kFileAlreadyExists = 58;
inline constexpr std::int32_t kBadRecordLength = 59;
inline constexpr std::int32_t kDiskFull = 61;
inline constexpr std::int32_t kInputPastEndOfFile = 62;
inline constexpr std::int32_t kBadRecordNumber = 63;
inline constexpr std::int32_t kBadFileName = 64;
inline constexpr std::int32_t kTooManyFiles = 67;
inline constexpr std::int32_t kDeviceUnavailable = 68;
inline constexpr std::int32_t kPermissionDenied = 70;
inline constexpr std::int32_t kDiskNotReady = 71;
inline constexpr std::int32_t kRenameAcrossDrives = 74;
inline constexpr std::int32_t kPathFileAccessError = 75;
inline constexpr std::int32_t kPathNotFound = 76;
inline constexpr std::int32_t kObjectNotSet = 91;
inline constexpr std::int32_t kInvalidUseOfNull = 94;
inline constexpr std::int32_t kInvalidPropertyValue = 380;
inline constexpr std::int32_t kObjectRequired = 424;
inline constexpr std::int32_t kCannotCreateObject = 429;
inline constexpr std::int32_t kNotSupported = 438;
inline constexpr std::int32_t kDuplicateKey = 457;
}  // namespace err

// The run-time's standard description of an error number ("Overflow", "Subscript out of
// range" ...); "Application-defined or object-defined error" for numbers it has none for.
std::string errorDescription(std::int32_t number);

// Outside input (a document's value, an argument) as an error text quotes it: cut after 200
// characters with "..." so that a huge value never floods a message; quoted() also puts it
// in double quotes and shows each character nobody would see: a no-break or other Unicode
// blank by its code point, "5<U+00A0>", a control character as printable() shows one, "5\x09".
// A text the system composed around such values (a reason) takes a longer cut.
std::string clipped(std::string_view text, std::size_t mostCharacters = 200);
std::string quoted(std::string_view text);
// A character by its code point ("<U+00A0>"): how a message shows one nobody would see, and the
// paper one its font does not draw.
std::string codePointText(char32_t c);
// The text with each byte that is no part of a UTF-8 character written as \xHH: the one
// escaping every program uses.
using platform::printable;
// A count in a message, its thousands grouped ("9,990"): messages are English texts.
std::string countText(std::size_t count);
// Notes of one kind past the first few are summed up ("and 9,990 more"): this many are told.
inline constexpr std::size_t kMostNotesOfAKind = 5;

// A run-time error. An empty description takes the standard one of the number. A file error
// (53, 57, 58, 61, 64, 70, 75, 76) carries its cause as data: what failed, the errno value, the
// file and the words of a rule that refused it, for the layers above to word.
class Error : public std::exception {
  public:
    explicit Error(std::int32_t number, std::string source = {}, std::string description = {});
    Error(std::int32_t number, std::string source, std::string description,
          platform::FileCause cause);

    std::int32_t number() const noexcept { return number_; }
    const std::string& source() const noexcept { return source_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    // The cause of a file error; empty for other errors.
    const std::optional<platform::FileCause>& fileCause() const noexcept { return fileCause_; }

  private:
    std::int32_t number_;
    std::string source_;
    std::string description_;
    std::optional<platform::FileCause> fileCause_;
};

// Throws Error(number, source, description).
[[noreturn]] void raise(std::int32_t number, std::string source = {}, std::string description = {});

// An error raised through the host's error reporter: its number (a 32-bit HRESULT-style code
// such as 0x8004A400), category, source and severity.
class HostError : public Error {
  public:
    HostError(std::int32_t number, std::string category, std::string source, std::int32_t severity,
              std::string description = {});

    const std::string& category() const noexcept { return category_; }
    std::int32_t severity() const noexcept { return severity_; }

  private:
    std::string category_;
    std::int32_t severity_;
};

// The host error that was raised last and not yet cleared, process-wide. The host's error
// reporter sets it when it raises one; a handler passes it on to its caller with
// passOnPendingHostError().
void setPendingHostError(HostError error);
std::optional<HostError> pendingHostError();
void clearPendingHostError();
// Throws the pending host error (and keeps it pending); Error 5 when none is pending.
[[noreturn]] void passOnPendingHostError();

// Inside a catch block: the exception being handled as a run-time error. An Error (or
// HostError, sliced to its number, source and description) stays as it is; std::bad_alloc is
// 7; std::out_of_range 9; std::overflow_error 6; any other exception is 51 with its text. Every
// path that turns a fault of our C++ into a run-time error passes here, so such a fault is
// recorded (recordIfFault) whatever the handler then does with the error: endInHandler's, a
// handler that logs it, one that passes it on.
Error currentError();

// --- Faults the run-time would not raise ------------------------------------------------
//
// Going on with the next statement is for the run-time's errors (an Error, or memory that
// ran out). Any other exception is a fault of our C++ (std::out_of_range, a null dereference
// turned exception): a step that passes over one goes on all the same, but the fault is
// recorded as a trace line, through the fault hook (the host puts it in its error log) and
// in a list that the test main checks after every case.

// Inside a catch block: records the exception being handled unless it is a run-time error.
void recordIfFault() noexcept;
// The faults recorded since the last call, each "<type>: <what>", oldest first; clears them.
std::vector<std::string> takeRecordedFaults();
// Called with each recorded fault's text; empty: none.
void setFaultHook(std::function<void(const std::string&)> hook);

// --- "On error go on with the next statement" -------------------------------------------
//
// Each statement that may fail is one step; a failing step is abandoned at the point of the
// error (an assignment whose right side fails leaves its target unchanged) and the member
// goes on with the next step. A failing If condition takes the Then branch. A fault that is
// no run-time error is recorded (see recordIfFault).
//
//     automation::ResumeNext next;
//     next([&] { total = CDbl(text); });
//     if (next.condition([&] { return CLng(n) > 3; })) { ... }
//     if (next.failed()) trace(next.error().description());

// Runs one step; returns false (and swallows the error) when it failed.
template <typename Step>
bool skipOnError(Step&& step) noexcept;

// The value of an If condition; a condition that fails counts as true.
template <typename Condition>
bool conditionOrThen(Condition&& condition) noexcept;

// The same two with the last error remembered, for members that look at it afterwards.
class ResumeNext {
  public:
    template <typename Step>
    bool operator()(Step&& step) noexcept;
    template <typename Condition>
    bool condition(Condition&& condition) noexcept;

    bool failed() const noexcept { return error_.has_value(); }
    // The last error; only valid when failed().
    const Error& error() const { return *error_; }
    // The last error's number, 0 when none (as Err.Number reads).
    std::int32_t number() const noexcept;
    void clear() noexcept { error_.reset(); }

  private:
    void remember() noexcept;
    std::optional<Error> error_;
};

// --- "On error end the member in its handler" -------------------------------------------
//
// Runs body; an error ends it there and handler(const Error&) runs instead (a HostError is
// handed over as itself, so dynamic_cast<const HostError*> tells it apart; a fault of our C++
// as error 51, recorded as currentError records it). The handler may log and return (the
// member ends normally) or throw (for instance passOnPendingHostError()). Returns true when
// body ran through.
//
//     automation::endInHandler([&] { ...body... },
//                              [&](const automation::Error& e) { reporter.LogError(e, src); });
template <typename Body, typename Handler>
bool endInHandler(Body&& body, Handler&& handler);

// --- "No handler: the error reaches the caller" -----------------------------------------
// Plain C++: let the automation::Error propagate.

// ------------------------------------------------------------------------------------------

template <typename Step>
bool skipOnError(Step&& step) noexcept {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (...) {
        recordIfFault();
        return false;
    }
}

template <typename Condition>
bool conditionOrThen(Condition&& condition) noexcept {
    try {
        return static_cast<bool>(std::forward<Condition>(condition)());
    } catch (...) {
        recordIfFault();
        return true;
    }
}

template <typename Step>
bool ResumeNext::operator()(Step&& step) noexcept {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (...) {
        remember();
        return false;
    }
}

template <typename Condition>
bool ResumeNext::condition(Condition&& condition) noexcept {
    try {
        return static_cast<bool>(std::forward<Condition>(condition)());
    } catch (...) {
        remember();
        return true;
    }
}

template <typename Body, typename Handler>
bool endInHandler(Body&& body, Handler&& handler) {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const Error& error) {
        std::forward<Handler>(handler)(error);
        return false;
    } catch (...) {
        const Error error = currentError();
        std::forward<Handler>(handler)(error);
        return false;
    }
}

}  // namespace automation
