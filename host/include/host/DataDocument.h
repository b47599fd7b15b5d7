// The host's data document: an XML document (UTF-8) held with pugixml. Elements that are
// created and not yet placed belong to the document until they are appended somewhere.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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
    std::string FileName() const override;

    // Replaces the content by the document in text; `origin` names it in error messages.
    // Raises errors::kDocumentNotWellFormed; on failure the content stays as it was.
    void LoadXml(std::string_view text, const std::string& origin);
    // The document as it is saved.
    std::string XmlText() const;

    struct State;

  private:
    void save(const std::string& path, bool replace);
    std::shared_ptr<State> state_;
    std::string fileName_;
};

}  // namespace host
