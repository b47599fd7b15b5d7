// A host data document kept in a file.
#pragma once

#include <string>

#include "host/IDataDocument.h"

namespace host {

// A path is a Linux name, taken as written: a backslash is a character of the name.
class IDataDocumentFile : public virtual IDataDocument {
  public:
    // Replaces the content by the file's. Raises the file errors 53 (not found), 76 (path
    // not found), 70 (permission denied), 75 (not a file), 57 (read failed) and the host
    // error errors::kDocumentNotWellFormed for content that is not a well-formed document;
    // on failure the document keeps its previous content.
    virtual void LoadFile(const std::string& path) = 0;
    // Writes the document atomically: the old file stays whole until the new one is complete.
    virtual void SaveFile(const std::string& path) = 0;
    // The path last loaded or saved.
    virtual std::string FileName() const = 0;
};

}  // namespace host
