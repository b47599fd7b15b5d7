// The host's persistence service: documents, and the typed "Value" and "Status" elements.
//
//   <Value Type="1">12.5</Value>      numbers (types 1, 2) invariant; Boolean (3) "True" or
//                                     "False"; text (5) and other types as written
//   <Status Code="2">text</Status>
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/variant.h>

namespace host {

class IDataDocument;
class IDataDocumentFile;
class IDataElement;

class PersistenceService {
  public:
    // A new empty document.
    std::shared_ptr<IDataDocumentFile> CreateDocument() const;

    // A "Value" element holding value with its value type. A value that does not fit a
    // numeric or Boolean type is written as text (type 5), so the document stays readable.
    std::shared_ptr<IDataElement> CreateValueElement(const std::shared_ptr<IDataDocument>& document,
                                                     const automation::Variant& value,
                                                     std::int32_t valueType) const;
    // Raises errors::kWrongElement for another element and errors::kInvalidElementContent
    // for a number or Boolean that does not read; the outputs are then left as they were.
    void ReadValueElement(const std::shared_ptr<IDataElement>& element, automation::Variant& value,
                          std::int32_t& valueType) const;

    std::shared_ptr<IDataElement> CreateStatusElement(
        const std::shared_ptr<IDataDocument>& document, std::int32_t status,
        const std::string& statusText) const;
    void ReadStatusElement(const std::shared_ptr<IDataElement>& element, std::int32_t& status,
                           std::string& statusText) const;
};

// The process-wide persistence service.
PersistenceService& persistenceService();

}  // namespace host
