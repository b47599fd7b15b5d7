#include <automation/error.h>

#include <mutex>
#include <new>

namespace automation {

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
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

std::string quoted(std::string_view text) {
    return "\"" + clipped(text) + "\"";
}

Error::Error(std::int32_t number, std::string source, std::string description)
    : number_(number),
      source_(std::move(source)),
      description_(description.empty() ? errorDescription(number) : std::move(description)) {}

void raise(std::int32_t number, std::string source, std::string description) {
    throw Error(number, std::move(source), std::move(description));
}

HostError::HostError(std::int32_t number, std::string category, std::string source,
                     std::int32_t severity, std::string description)
    : Error(number, std::move(source), std::move(description)),
      category_(std::move(category)),
      severity_(severity) {}

namespace {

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

std::optional<HostError> pendingHostError() {
    std::lock_guard lock(pending().mutex);
    return pending().error;
}

void clearPendingHostError() {
    std::lock_guard lock(pending().mutex);
    pending().error.reset();
}

void passOnPendingHostError() {
    std::optional<HostError> error = pendingHostError();
    if (!error) {
        raise(err::kInvalidProcedureCall);
    }
    throw *error;
}

Error currentError() {
    try {
        throw;
    } catch (const Error& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return Error(err::kOutOfMemory);
    } catch (const std::out_of_range& e) {
        return Error(err::kSubscriptOutOfRange, {}, e.what());
    } catch (const std::overflow_error& e) {
        return Error(err::kOverflow, {}, e.what());
    } catch (const std::exception& e) {
        return Error(err::kInternalError, {}, e.what());
    } catch (...) {
        return Error(err::kInternalError);
    }
}

std::int32_t ResumeNext::number() const noexcept {
    return error_ ? error_->number() : 0;
}

void ResumeNext::remember() noexcept {
    try {
        error_ = currentError();
    } catch (...) {
        error_.reset();
    }
}

}  // namespace automation
