/*
 * Builds the errors of the run-time, turns any C++ exception into one, and keeps a record of
 * exceptions that were really program faults. raise throws an Error by number; currentError
 * translates whatever is being handled, and ResumeNext stores that result for code that goes on
 * after a failure. Exceptions that are neither an Error nor a shortage of resources pass through
 * recordIfFault to the trace, a bounded list and an optional hook. A host error can also be parked
 * in a single slot for the process and thrown later. Small text helpers keep messages short and
 * make invisible characters readable.
 */
#include <automation/error.h>
#include <cxxabi.h>
#include <platform/environment_problem.h>
#include <platform/trace.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <typeinfo>

#include "unicode.h"

namespace automation {

// Numbers without a text of their own share the general one, so the result is never empty, which
// the Error constructor relies on.
std::string errorDescription(std::int32_t number) {
    switch (number) {
        case err::kInvalidProcedureCall:
            return "Invalid procedure call or argument";
        case err::kOverflow:
            return "Overflow";
        case err::kOutOfMemory:
            return "Out of memory";
        case err::kSubscriptOutOfRange:
            return "Subscript out of range";
        case err::kDivisionByZero:
            return "Division by zero";
        case err::kTypeMismatch:
            return "Type mismatch";
        case err::kInternalError:
            return "Internal error";
        case err::kBadFileNameOrNumber:
            return "Bad file name or number";
        case err::kFileNotFound:
            return "File not found";
        case err::kBadFileMode:
            return "Bad file mode";
        case err::kFileAlreadyOpen:
            return "File already open";
        case err::kDeviceIoError:
            return "Device I/O error";
        case err::kFileAlreadyExists:
            return "File already exists";
        case err::kBadRecordLength:
            return "Bad record length";
        case err::kDiskFull:
            return "Disk full";
        case err::kInputPastEndOfFile:
            return "Input past end of file";
        case err::kBadRecordNumber:
            return "Bad record number";
        case err::kBadFileName:
            return "Bad file name";
        case err::kTooManyFiles:
            return "Too many files";
        case err::kDeviceUnavailable:
            return "Device unavailable";
        case err::kPermissionDenied:
            return "Permission denied";
        case err::kDiskNotReady:
            return "Disk not ready";
        case err::kRenameAcrossDrives:
            return "Can't rename with different drive";
        case err::kPathFileAccessError:
            return "Path/File access error";
        case err::kPathNotFound:
            return "Path not found";
        case err::kObjectNotSet:
            return "Object variable or With block variable not set";
        case err::kInvalidUseOfNull:
            return "Invalid use of Null";
        case err::kInvalidPropertyValue:
            return "Invalid property value";
        case err::kObjectRequired:
            return "Object required";
        case err::kCannotCreateObject:
            return "Component can't create object";
        case err::kNotSupported:
            return "Object doesn't support this property or method";
        case err::kDuplicateKey:
            return "This key is already associated with an element of this collection";
        default:
            return "Application-defined or object-defined error";
    }
}

// The limit counts UTF-8 characters, not bytes, and the dots come on top of it: "abcdef" cut at 3
// is "abc...", while "abc" stays as it is.
std::string clipped(std::string_view text, std::size_t mostCharacters) {
    std::size_t cut = 0;
    std::size_t characters = 0;
    while (cut < text.size() && characters < mostCharacters) {
        ++cut;
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            ++cut;  // a UTF-8 character stays whole
        }
        ++characters;
    }
    return std::string(text.substr(0, cut)) + (cut < text.size() ? "..." : "");
}

std::string countText(std::size_t count) {
    std::string digits = std::to_string(count);
    // Works from the right so that earlier insertions do not move the positions still to come:
    // 1234567 becomes 1234,567 and then 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

namespace {

// A character nobody sees in a message: a control character, a no-break or other Unicode
// blank, a soft hyphen, a joiner or a mark of writing direction.
bool unseen(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x205F && c <= 0x2064) || c == 0x3000 || c == 0xFEFF;
}

// The code point in upper-case hexadecimal, at least that many digits.
std::string hexDigits(char32_t c, int digits) {
    std::string text;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const auto digit = static_cast<unsigned>(c >> shift) & 0xFu;
        // Skips leading zeros until a digit is due or only the required places remain: 0xA0 with 4
        // digits is "00A0", while a five-digit code point keeps all five.
        if (digit != 0 || !text.empty() || shift < 4 * digits) {
            text += "0123456789ABCDEF"[digit];
        }
    }
    return text;
}

// The text with each character nobody would see shown ("5<U+00A0>"): a message names what it
// objects to.
std::string withUnseenShown(std::string_view text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        // decode moves at past the character it reads; nothing else advances this loop.
        const char32_t c = unicode::decode(text, at);
        if (c != unicode::kReplacement && unseen(c)) {
            // A control character as every program shows one (platform::printable), a blank
            // or mark by its code point.
            const bool control = c < 0x20 || c == 0x7F;
            shown += control ? "\\x" + hexDigits(c, 2) : codePointText(c);
        } else {
            // Copies the original bytes, not the decoded character, so input that decodes to the
            // replacement character is passed on unchanged.
            shown.append(text.substr(from, at - from));
        }
    }
    return shown;
}

}  // namespace

std::string quoted(std::string_view text) {
    // Clipping comes first, so the limit counts characters of the original text and never cuts
    // through an escape such as "<U+00A0>".
    return "\"" + withUnseenShown(clipped(text)) + "\"";
}

// An empty description is replaced by the standard text for the number.
Error::Error(std::int32_t number, std::string source, std::string description)
    : number_(number),
      source_(std::move(source)),
      description_(description.empty() ? errorDescription(number) : std::move(description)) {}

Error::Error(std::int32_t number, std::string source, std::string description,
             platform::FileCause cause)
    : Error(number, std::move(source), std::move(description)) {
    fileCause_ = std::move(cause);
}

void raise(std::int32_t number, std::string source, std::string description) {
    throw Error(number, std::move(source), std::move(description));
}

HostError::HostError(std::int32_t number, std::string category, std::string source,
                     std::int32_t severity, std::string description)
    : Error(number, std::move(source), std::move(description)),
      category_(std::move(category)),
      severity_(severity) {}

namespace {

// One slot for the whole process, shared by all threads: setting an error replaces the one before.
struct PendingHostError {
    std::mutex mutex;
    std::optional<HostError> error;
};

PendingHostError& pending() {
    static PendingHostError instance;
    return instance;
}

}  // namespace

void setPendingHostError(HostError error) {
    std::lock_guard lock(pending().mutex);
    pending().error = std::move(error);
}

// Returns a copy and leaves the slot filled; only clearPendingHostError empties it.
std::optional<HostError> pendingHostError() {
    std::lock_guard lock(pending().mutex);
    return pending().error;
}

void clearPendingHostError() {
    std::lock_guard lock(pending().mutex);
    pending().error.reset();
}

// Throws a copy with its full HostError type. The slot stays filled, and with nothing pending the
// caller gets an invalid procedure call instead.
void passOnPendingHostError() {
    std::optional<HostError> error = pendingHostError();
    if (!error) {
        raise(err::kInvalidProcedureCall);
    }
    throw *error;
}

// Call this only while an exception is being handled: the bare throw raises it again to find its
// type, and with none active it ends the process. Specific types are caught before std::exception,
// which would otherwise take them all. A HostError comes back as its plain Error part.
Error currentError() {
    try {
        throw;
    } catch (const Error& e) {
        return e;
    } catch (const std::bad_alloc&) {
        platform::noteResourceFailure({});  // for the program: a step may go on without it
        return Error(err::kOutOfMemory);
    } catch (const std::out_of_range& e) {
        // Still inside the handler, so recordIfFault can rethrow the same exception and examine
        // it.
        recordIfFault();
        return Error(err::kSubscriptOutOfRange, {}, e.what());
    } catch (const std::overflow_error& e) {
        recordIfFault();
        return Error(err::kOverflow, {}, e.what());
    } catch (const std::exception& e) {
        recordIfFault();
        return Error(err::kInternalError, {}, e.what());
    } catch (...) {
        recordIfFault();
        return Error(err::kInternalError);
    }
}

// 0 means that no error is remembered.
std::int32_t ResumeNext::number() const noexcept {
    return error_ ? error_->number() : 0;
}

namespace {

constexpr std::size_t kMostRecordedFaults = 100;

struct FaultRecord {
    std::mutex mutex;
    std::vector<std::string> faults;
    std::function<void(const std::string&)> hook;
};

FaultRecord& faultRecord() {
    static FaultRecord record;
    return record;
}

// __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it fails,
// the raw type name is used.
std::string typeName(const std::type_info& type) {
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : type.name();
}

}  // namespace

// Has to run inside a handler, like currentError. An Error is an expected outcome and is not
// recorded, and neither is a shortage of memory or other resources. The outer try catches whatever
// the recording itself throws, since leaving a noexcept function that way would end the process.
void recordIfFault() noexcept {
    try {
        std::string text;
        try {
            throw;
        } catch (const Error&) {
            return;
        } catch (const std::bad_alloc&) {
            platform::noteResourceFailure({});  // the run-time's "Out of memory"
            return;
        } catch (const std::exception& e) {
            if (platform::noteResourceFailure({})) {
                return;  // no thread or descriptor left: the environment's, no fault of ours
            }
            text = typeName(typeid(e)) + ": " + e.what();
        } catch (...) {
            // Reached by exceptions not derived from std::exception, such as a thrown int, which
            // have no what() and are named by type alone.
            const std::type_info* type = abi::__cxa_current_exception_type();
            text = type != nullptr ? typeName(*type) : "an unknown exception";
        }
        platform::traceLine("fault passed over by a step that goes on: " + text);
        std::function<void(const std::string&)> hook;
        {
            auto& record = faultRecord();
            const std::lock_guard lock(record.mutex);
            // A process that nobody asks keeps the first ones only.
            if (record.faults.size() < kMostRecordedFaults) {
                record.faults.push_back(text);
            }
            // The hook is copied under the lock and called after it, so it may itself call
            // takeRecordedFaults or setFaultHook without blocking. It also hears of faults beyond
            // the first 100, which the list drops.
            hook = record.hook;
        }
        if (hook) {
            hook(text);
        }
    } catch (...) {
        // Recording must not fail the step's caller: the fault stays in the trace at most.
    }
}

// Hands over the list and leaves it empty in one locked step, so no fault is lost or given twice,
// and there is room for 100 more.
std::vector<std::string> takeRecordedFaults() {
    auto& record = faultRecord();
    const std::lock_guard lock(record.mutex);
    return std::exchange(record.faults, {});
}

// An empty function turns the hook off. A call already under way on another thread may still
// finish with the old one, as it works on a copy.
void setFaultHook(std::function<void(const std::string&)> hook) {
    auto& record = faultRecord();
    const std::lock_guard lock(record.mutex);
    record.hook = std::move(hook);
}

// Must be called from a handler, since it relies on currentError. If building the Error throws in
// turn, nothing stays remembered.
void ResumeNext::remember() noexcept {
    try {
        error_ = currentError();
    } catch (...) {
        error_.reset();
    }
}

// Pads to four digits, so a no-break space is "<U+00A0>".
std::string codePointText(char32_t c) {
    return "<U+" + hexDigits(c, 4) + ">";
}

}  // namespace automation
