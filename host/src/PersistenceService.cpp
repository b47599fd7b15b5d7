/*
 * Turns values and statuses into "Value" and "Status" elements and back. The Type attribute
 * decides how a value's text is read: 1 and 2 as a number, 3 as True or False, other codes as
 * plain text. Writing gives way to text where a value does not convert to its type, while reading
 * raises an error for text that does not fit the type stored with it. The readers set their output
 * parameters after their checks, so an error from a check leaves the caller's variables as they
 * were.
 */
#include "host/PersistenceService.h"

#include <array>
#include <string_view>

#include <automation/error.h>

#include "host/DataDocument.h"
#include "host/FormatService.h"
#include "host/HostErrors.h"
#include "host/IDataElement.h"
#include "host/LoadLog.h"
#include "service_support.h"

namespace host {

namespace {

// Made once: every value read or written passes it to the checks it calls.
const std::string& persistenceSource() {
    static const std::string source = "PersistenceService";
    return source;
}

// What each status's text is called in a note: the code is known to be one of these.
constexpr std::array<std::string_view, 4> kStatusTextNames = {
    "The text of the status 0", "The text of the status 1", "The text of the status 2",
    "The text of the status 3"};

// Stands for a missing Type on reading and replaces the type of a value that fails to convert on
// writing.
constexpr std::int32_t kTextType = 5;

bool isNumericType(std::int32_t type) {
    return type == 1 || type == 2;
}

}  // namespace

std::shared_ptr<IDataDocumentFile> PersistenceService::CreateDocument() const {
    return std::make_shared<DataDocument>();
}

std::shared_ptr<IDataElement> PersistenceService::CreateValueElement(
    const std::shared_ptr<IDataDocument>& document, const automation::Variant& value,
    std::int32_t valueType) const {
    auto element = document->CreateElement("Value");
    std::string text = argumentText(value);
    // An empty value skips the conversion and keeps its type; with type 1 or 2 it reads back as an
    // empty Variant.
    if (!value.isEmpty() && !text.empty()) {
        try {
            if (isNumericType(valueType)) {
                text = formatService().NumberToText(value);
            } else if (valueType == 3) {
                text = value.toBool() ? "True" : "False";
            }
        } catch (const automation::Error&) {
            // The failed conversion has not touched text, which still holds the plain form. If
            // "abc" given as type 1 raises here, it is stored as "abc" with type 5, which
            // ReadValueElement takes as text instead of refusing it as a number.
            valueType = kTextType;
        }
    }
    element->SetAttribute("Type", std::to_string(valueType));
    element->Text(text);
    return element;
}

void PersistenceService::ReadValueElement(const std::shared_ptr<IDataElement>& element,
                                          automation::Variant& value,
                                          std::int32_t& valueType) const {
    requireElement(element, "Value", persistenceSource());
    const std::int32_t type =
        element->GetAttribute("Type").empty()
            ? kTextType
            : wholeNumberAttribute(*element, "Type", errors::kInvalidElementContent,
                                   persistenceSource());
    // No log is passed, so a value that holds an element is told to the error reporter, and
    // reading goes on with an empty value.
    const std::optional<std::string> read =
        readValue(*element, "The stored value", "it reads as empty", nullptr, persistenceSource());
    const std::string text = read.value_or(std::string());
    // This has to come before the tests of the type: text is empty here, and type 3 would raise on
    // it.
    if (!read) {
        value = automation::Variant();
    } else if (isNumericType(type) && !text.empty()) {
        const std::optional<double> number = FormatService::TextToNumber(text);
        if (!number) {
            raiseHostError(errors::kInvalidElementContent, persistenceSource(),
                           "The value " + automation::quoted(text) + " is not a number");
        }
        // Types 1 and 2 both come back as a double; the difference between them survives in
        // valueType.
        value = *number;
    } else if (isNumericType(type)) {
        value = automation::Variant();
    } else if (type == 3) {
        if (text != "True" && text != "False") {
            raiseHostError(errors::kInvalidElementContent, persistenceSource(),
                           "The value " + automation::quoted(text) + " is neither True nor False");
        }
        value = text == "True";
    } else {
        value = text;
    }
    valueType = type;
}

// The status should be 0 to 3, since ReadStatusElement refuses other codes.
std::shared_ptr<IDataElement> PersistenceService::CreateStatusElement(
    const std::shared_ptr<IDataDocument>& document, std::int32_t status,
    const std::string& statusText) const {
    auto element = document->CreateElement("Status");
    element->SetAttribute("Code", std::to_string(status));
    element->Text(statusText);
    return element;
}

void PersistenceService::ReadStatusElement(const std::shared_ptr<IDataElement>& element,
                                           std::int32_t& status, std::string& statusText) const {
    requireElement(element, "Status", persistenceSource());
    const std::int32_t code =
        wholeNumberAttribute(*element, "Code", errors::kInvalidElementContent, persistenceSource());
    // A code of no status would be shown as one: a verdict nobody gave.
    if (code < 0 || code > 3) {
        raiseHostError(errors::kInvalidElementContent, persistenceSource(),
                       "The status code " + automation::quoted(element->GetAttribute("Code")) +
                           " is no status: 0 (not evaluated), 1 (pass), 2 (fail) or 3 (not "
                           "applicable) expected");
    }
    // The code indexes the four names, so this must stay behind the range check: code 2 takes the
    // third name. The status is set last, once its text has been read.
    statusText = readValue(*element, kStatusTextNames[static_cast<std::size_t>(code)],
                           "it reads as empty", nullptr, persistenceSource())
                     .value_or(std::string());
    status = code;
}

// The one instance is made on the first call, which C++ guards against several threads arriving at
// once.
PersistenceService& persistenceService() {
    static PersistenceService service;
    return service;
}

}  // namespace host
