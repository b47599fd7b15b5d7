// The host's data document: an XML document (UTF-8) held with pugixml. Elements that are
// created and not yet placed belong to the document until they are appended somewhere.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <platform/atomic_file.h>

#include "host/IDataDocumentFile.h"

namespace host {

class DataDocument : public IDataDocumentFile {
  public:
    DataDocument();
    ~DataDocument() override;

    std::shared_ptr<IDataElement> RootElement() const override;
    void RootElement(const std::shared_ptr<IDataElement>& element) override;
    std::shared_ptr<IDataElement> CreateElement(const std::string& name) override;

    void LoadFile(const std::string& path) override;
    void SaveFile(const std::string& path) override;
    // Saves to a file that must not exist yet: one that exists, or appears while saving, is
    // left alone and the save raises 58 (file already exists).
    void SaveNewFile(const std::string& path);
    // Saves through the one writer with its options (host/atomic_file.h); returns the file
    // the document went to (a name beside path when the file there is not the one the save
    // was meant to replace) and what of the replaced file's could not be kept.
    platform::SaveResult SaveFileBy(const std::string& path,
                                    const platform::AtomicSaveOptions& options);
    std::string FileName() const override;

    // Replaces the content by the document in text; `origin` names it in error messages.
    // Raises errors::kDocumentNotWellFormed; on failure the content stays as it was. Bytes
    // that are not UTF-8 are read as U+FFFD (a note says where); a character XML 1.0 forbids
    // and UTF-16 text are refused.
    void LoadXml(std::string_view text, const std::string& origin);
    // What the last load noted without refusing the document (also in the error log).
    const std::vector<std::string>& LoadNotes() const;
    // Puts the comments of the document in text (the file this one was loaded from: a
    // person's notes are data) in their places here: under the same element (the same name
    // and place among its siblings of that name), after the same sibling (or the nearest
    // earlier one left; none: first), one whose element is gone last under the nearest
    // element left. A text that does not read adds nothing.
    void KeepComments(std::string_view text);
    // The document as it is saved: always UTF-8 with XML characters only (others are saved
    // as U+FFFD).
    std::string XmlText() const;

    struct State;

  private:
    // LoadXml, parsing a text it may keep (owned, the bytes of text) where it is: a text read
    // from a file is not copied again. A text so parsed that is not well formed gives false
    // instead of raising, the place of the fault being lost with it.
    // scanned: text is what a LongValueScan already looked at whole as it was read.
    bool load(std::string_view text, std::string* owned, const std::string& origin,
              bool scanned = false);
    std::shared_ptr<State> state_;
    std::string fileName_;
    std::vector<std::string> loadNotes_;
};

// True when text starts as UTF-16 does: with its byte-order mark, or with an ASCII character
// as two bytes, one of them zero.
bool encodedInUtf16(std::string_view text);

// Where an element read from a text stands in it: "line 12, column 5" (the place of its "<");
// empty for an element made in memory.
std::string placeOf(const IDataElement& element);

// The names of the element's attributes, in document order.
std::vector<std::string> attributeNames(const IDataElement& element);

// What the element holds as written, its elements' markup and all ("0.0<b/>5"), as a reader
// quotes a value that holds an element.
std::string writtenContent(const IDataElement& element);

// Appends to parent a new child of that name holding written (writtenContent of an element
// read), so that a save keeps it as it was read; a text that is no such content is held as
// its text.
std::shared_ptr<IDataElement> addWrittenElement(IDataElement& parent, const std::string& name,
                                                const std::string& written);

// An element as it was read: its name, its attributes in order and what it holds, so that a
// save writes it again as it stood (a mistake kept to be told again).
struct WrittenElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string content;
};
WrittenElement writtenElement(const IDataElement& element);
std::shared_ptr<IDataElement> addWrittenElement(IDataElement& parent,
                                                const WrittenElement& written);

}  // namespace host
