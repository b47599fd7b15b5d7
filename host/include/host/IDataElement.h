// An element of a host data document: a name, attributes, a text and ordered child elements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/IDataNode.h"
#include "host/IDataNodeList.h"

namespace host {

class IDataElement : public virtual IDataNode {
  public:
    // Name() comes from IDataNode; this renames the element (raises 5 for a name that is not
    // an XML name).
    virtual void Name(const std::string& name) = 0;
    using IDataNode::Name;
    virtual std::string Text() const = 0;
    virtual void Text(const std::string& text) = 0;
    // The attribute's text; "" when absent.
    virtual std::string GetAttribute(const std::string& name) const = 0;
    virtual void SetAttribute(const std::string& name, const std::string& text) = 0;
    // Appends a new child with that text as the last child and gives it back.
    virtual std::shared_ptr<IDataElement> AddTextElement(const std::string& name,
                                                         const std::string& text) = 0;
    // Appends an element of the same document (moving it when it is placed elsewhere).
    virtual std::shared_ptr<IDataElement> AppendChild(const std::shared_ptr<IDataNode>& node) = 0;
    // The index-th child element of that name (0 the first), or Nothing.
    virtual std::shared_ptr<IDataElement> FindChild(const std::string& name,
                                                    std::int32_t index) const = 0;
    virtual std::shared_ptr<IDataNodeList> ChildNodes() const = 0;
    // The name and text of every child element in document order, as views that stay valid
    // until the document changes: for readers of elements with thousands of children, which
    // need no element objects to read their texts.
    struct ChildText {
        std::string_view name;
        std::string_view text;
        // The child holds elements: its text is no value that can be taken whole.
        bool holdsElements = false;
    };
    virtual std::vector<ChildText> ChildTexts() const = 0;
    virtual bool HasChildNodes() const = 0;
};

}  // namespace host
