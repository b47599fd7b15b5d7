// A host data document: a tree of elements under one root element.
#pragma once

#include <memory>
#include <string>

#include <automation/object.h>

namespace host {

class IDataElement;

class IDataDocument : public virtual automation::Object {
  public:
    // The root element; Nothing for a new empty document.
    virtual std::shared_ptr<IDataElement> RootElement() const = 0;
    // Makes an element of this document the root, replacing the old root.
    virtual void RootElement(const std::shared_ptr<IDataElement>& element) = 0;
    // A new element of this document, not yet placed. Raises 5 for a name that is not an XML
    // name.
    virtual std::shared_ptr<IDataElement> CreateElement(const std::string& name) = 0;
};

}  // namespace host
