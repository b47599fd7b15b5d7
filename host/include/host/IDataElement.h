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
    // The element's own text: every piece of text directly in it, joined (comments and
    // processing instructions are no part of it, CDATA sections are). Of an element that holds
    // elements it is the text beside them (a waveform's samples); a value is read as AsValue
    // reads it, through readValue (LoadLog.h).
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
    // An element read as a value, the one way every value is read: its name and whole text, as
    // views that stay valid until the document changes. An element that holds an element holds
    // no value: its text is empty and holdsElements is set (readValue tells it).
    struct ValueText {
        std::string_view name;
        std::string_view text;
        bool holdsElements = false;
        const void* element = nullptr;  // the element read, for ChildElement
    };
    virtual ValueText AsValue() const = 0;
    // Every child element read as a value (AsValue), in document order: for readers of
    // elements with thousands of children, which need no element objects to read their values.
    virtual std::vector<ValueText> ChildValues() const = 0;
    // The element of a child that ChildValues gave, without a search among the children;
    // raises 5 for a value read from no child of this element.
    virtual std::shared_ptr<IDataElement> ChildElement(const ValueText& child) const = 0;
    virtual bool HasChildNodes() const = 0;
};

}  // namespace host
