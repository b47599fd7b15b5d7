/*
 * Turns failures in the host's services into errors with readable messages, and fills numbered
 * placeholders in texts. The element checks build their message and pass it to raiseHostError,
 * which hands it to the shared error reporter and does not return. Document faults take a separate
 * path: their error object is built here, noted with the reporter and then thrown.
 */
#include "service_support.h"

#include <automation/error.h>

#include "host/DocumentError.h"
#include "host/ErrorReporter.h"
#include "host/FormatService.h"
#include "host/HostErrors.h"
#include "host/IDataElement.h"

namespace host {

// Null also gives "", so a placeholder whose argument is null disappears, while one with no
// argument at all stays in the text.
std::string argumentText(const automation::Variant& value) {
    if (value.isObject() || value.isArray() || value.isNull()) {
        return {};
    }
    return value.toString();
}

std::string fillArguments(const std::string& text,
                          const std::vector<automation::Variant>& arguments) {
    if (arguments.empty()) {
        return text;
    }
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only one digit is read: "%%10" becomes the first argument followed by "0". With the
        // single argument "3", "%%1 of %%2" becomes "3 of %%2".
        if (text.compare(i, 2, "%%") == 0 && i + 2 < text.size() && text[i + 2] >= '1' &&
            text[i + 2] <= '9') {
            const std::size_t index = static_cast<std::size_t>(text[i + 2] - '1');
            if (index < arguments.size()) {
                result += argumentText(arguments[index]);
                // Skips two characters and the loop's ++i the third. Inserted text goes straight
                // to result, so placeholders inside an argument are not expanded.
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

void raiseHostError(std::int32_t number, const std::string& source,
                    const std::string& description) {
    errorReporter().raiseDescribed(errors::kHostCategory, number, source, 3, description);
}

std::string DocumentFault::sentence() const {
    return origin +
           (kind == Kind::notWellFormed ? " is not a well-formed document: "
                                        : " is refused for its size: ") +
           detail();
}

// The base is initialised first, so sentence() reads the fault before it is moved into fault_.
DocumentError::DocumentError(std::int32_t number, const std::string& category,
                             const std::string& source, std::int32_t severity, DocumentFault fault)
    : HostError(number, category, source, severity, fault.sentence()), fault_(std::move(fault)) {}

DocumentElementError::DocumentElementError(std::int32_t number, std::string source,
                                           std::string document, std::string element,
                                           std::string words)
    : Error(number, std::move(source), document + ": " + element + ": " + words),
      document_(std::move(document)),
      element_(std::move(element)),
      words_(std::move(words)) {}

void raiseDocumentFault(const std::string& source, DocumentFault fault) {
    DocumentError error(errors::kDocumentNotWellFormed, errors::kHostCategory, source, 3,
                        std::move(fault));
    // Must come before the throw, which leaves the function; throwing here keeps the type
    // DocumentError, so handlers can reach the fault.
    errorReporter().noteRaised(error);
    throw error;
}

void requireElement(const std::shared_ptr<IDataElement>& element, const std::string& name,
                    const std::string& source) {
    // The null test comes first because Name() needs an element; the message below repeats it and
    // then names no actual element.
    if (!element || element->Name() != name) {
        raiseHostError(
            errors::kWrongElement, source,
            "A \"" + name + "\" element was expected" +
                (element ? ", not " + automation::quoted(element->Name()) : std::string{}));
    }
}

std::int32_t wholeNumberAttribute(const IDataElement& element, const std::string& attribute,
                                  std::int32_t errorNumber, const std::string& source) {
    const std::string text = element.GetAttribute(attribute);
    const std::optional<std::int32_t> number = FormatService::TextToWholeNumber(text);
    if (!number) {
        raiseHostError(errorNumber, source,
                       "The " + attribute + " " + automation::quoted(text) + " of a " +
                           automation::quoted(element.Name()) + " element is not a whole number");
    }
    // Reached only with a value, since raiseHostError never returns.
    return *number;
}

}  // namespace host
