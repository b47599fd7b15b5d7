// A document that does not read, as data: what it is, the kind of fault, what was found and
// where; and an element of it that could not be made. The description keeps the whole sentence
// for the error log; a program that tells the fault words it from these fields.
#pragma once

#include <cstdint>
#include <string>

#include <automation/error.h>

namespace host {

struct DocumentFault {
    enum class Kind {
        notWellFormed,   // it is no well-formed XML
        refusedForSize,  // well-formed, but a part of it is larger than any document holds
    };
    Kind kind = Kind::notWellFormed;
    std::string origin;  // the document as the reader names it (its file)
    std::string what;    // what was found ("the entity \"&foo;\" is not declared")
    std::string place;   // where ("line 3, column 7"); empty where what says it

    // What was found, with its place.
    std::string detail() const { return place.empty() ? what : what + " at " + place; }
    // The whole sentence: "<origin> is not a well-formed document: <detail>".
    std::string sentence() const;
};

class DocumentError : public automation::HostError {
  public:
    DocumentError(std::int32_t number, const std::string& category, const std::string& source,
                  std::int32_t severity, DocumentFault fault);

    const DocumentFault& fault() const noexcept { return fault_; }

  private:
    DocumentFault fault_;
};

// An element of a stored document that could not be made: the document, the element as the
// messages name it ("test element 1 (test ID 250)") and the words of the error it raised, its
// number kept. Its description is "<document>: <element>: <words>".
class DocumentElementError : public automation::Error {
  public:
    DocumentElementError(std::int32_t number, std::string source, std::string document,
                         std::string element, std::string words);

    const std::string& document() const noexcept { return document_; }
    const std::string& element() const noexcept { return element_; }
    const std::string& words() const noexcept { return words_; }

  private:
    std::string document_;
    std::string element_;
    std::string words_;
};

}  // namespace host
