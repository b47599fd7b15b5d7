// Helpers the host's services share: texts with "%%1"-style placeholders, raising the
// services' own errors, and reading the elements they store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <automation/variant.h>

namespace host {

// The text of an argument; "" for values without one (objects, arrays).
std::string argumentText(const automation::Variant& value);

// Replaces "%%1" to "%%9" by the arguments' texts; placeholders without an argument stay.
std::string fillArguments(const std::string& text,
                          const std::vector<automation::Variant>& arguments);

// Raises a host error of the host's own services through the error reporter.
[[noreturn]] void raiseHostError(std::int32_t number, const std::string& source,
                                 const std::string& description);

struct DocumentFault;
// Raises a document that does not read as a DocumentError (errors::kDocumentNotWellFormed),
// its fault carried as data, through the error reporter.
[[noreturn]] void raiseDocumentFault(const std::string& source, DocumentFault fault);

class IDataElement;

// Raises errors::kWrongElement unless element is an element of that name.
void requireElement(const std::shared_ptr<IDataElement>& element, const std::string& name,
                    const std::string& source);

// The attribute as a 32-bit whole number; raises errorNumber naming the element otherwise.
std::int32_t wholeNumberAttribute(const IDataElement& element, const std::string& attribute,
                                  std::int32_t errorNumber, const std::string& source);

}  // namespace host
