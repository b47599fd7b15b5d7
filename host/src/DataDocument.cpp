#include "host/DataDocument.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <automation/error.h>

#include "host/DocumentError.h"
#include "host/ErrorReporter.h"
#include "host/HostErrors.h"
#include "host/IDataElement.h"
#include "host/IDataNodeList.h"
#include "host/atomic_file.h"
#include "host/utf8.h"
#include "service_support.h"

namespace host {

// A node or attribute pugixml made: an empty one means its memory ran out, told as such rather
// than as a document that refuses the element.
template <typename Made>
Made madeOrOutOfMemory(Made node) {
    if (!node) {
        throw std::bad_alloc();
    }
    return node;
}

// The pugixml document and, as its first child, an unnamed holder of the elements that are
// created and not placed yet. Nodes are never deleted while the document lives, so every
// element handed out stays valid.
struct DataDocument::State {
    std::string text;  // a document parsed in place is kept in it
    // Where each line of the text read begins, so that an element read can say where it
    // stood (parsing in place changes the text itself).
    std::vector<std::size_t> lineStarts;
    pugi::xml_document xml;
    pugi::xml_node detached;

    State() { detached = madeOrOutOfMemory(xml.append_child(pugi::node_element)); }

    pugi::xml_node root() const {
        for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element && child != detached) {
                return child;
            }
        }
        return {};
    }
};

namespace {

constexpr const char* kDataDocumentSource = "DataDocument";

// Elements deeper than this are refused, so no reader of a document recurses without bound.
constexpr int kMaxDepth = 256;

// As the reader takes them: a name may begin with ':', as XML allows.
constexpr bool isNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

constexpr bool isNameCharacter(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// Every element name written is checked: a table per byte keeps that out of the profile.
constexpr std::array<bool, 256> kNameCharacters = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        table[c] = isNameCharacter(static_cast<unsigned char>(c));
    }
    return table;
}();

bool isXmlName(const std::string& name) {
    if (name.empty() || !isNameStart(static_cast<unsigned char>(name[0]))) {
        return false;
    }
    // One test for the whole name: a byte that is no name character sets the flag.
    bool other = false;
    for (const char ch : name) {
        other |= !kNameCharacters[static_cast<unsigned char>(ch)];
    }
    return !other;
}

void checkName(const std::string& name) {
    if (!isXmlName(name)) {
        automation::raise(automation::err::kInvalidProcedureCall, kDataDocumentSource,
                          "\"" + name + "\" is not a valid element or attribute name");
    }
}

class DataElement;

// The element behind a node of a document, or null for any other node. The node's own type
// is compared and the object found from its most derived address: elements are appended by
// the thousand, and a cast searching the virtual bases is most of what that costs.
DataElement* dataElement(IDataNode* node);

std::shared_ptr<IDataElement> wrap(const std::shared_ptr<DataDocument::State>& state,
                                   pugi::xml_node node);

class DataNodeList : public IDataNodeList {
  public:
    DataNodeList(std::shared_ptr<DataDocument::State> state, pugi::xml_node parent)
        : state_(std::move(state)) {
        for (pugi::xml_node child : parent.children()) {
            if (child.type() == pugi::node_element) {
                nodes_.push_back(child);
            }
        }
    }

    std::int32_t Count() const override { return static_cast<std::int32_t>(nodes_.size()); }

    std::shared_ptr<IDataNode> Item(std::int32_t index) const override {
        if (index < 0 || index >= Count()) {
            automation::raise(automation::err::kSubscriptOutOfRange, kDataDocumentSource);
        }
        return wrap(state_, nodes_[static_cast<std::size_t>(index)]);
    }

  private:
    std::shared_ptr<DataDocument::State> state_;
    std::vector<pugi::xml_node> nodes_;
};

bool isText(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// An element's value is all its text, as XML reads it: comments and processing instructions
// between its pieces are no part of it, CDATA sections are.
std::string wholeText(pugi::xml_node node) {
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (isText(child)) {
            text += child.value();
        }
    }
    return text;
}

// An element read as a value. The load joins the pieces of a text that comments, processing
// instructions and CDATA sections split, and a text set is one piece: an element that holds no
// element holds its whole text in one piece, handed out without a copy. One that holds an
// element holds no value.
IDataElement::ValueText valueOf(pugi::xml_node node) {
    // No text is an empty one, never a view of nothing.
    IDataElement::ValueText value{node.name(), "", false, node.internal_object()};
    // Read by its type alone: the type of no node is node_null (every call goes into pugixml).
    pugi::xml_node_type type{};
    for (pugi::xml_node child = node.first_child(); (type = child.type()) != pugi::node_null;
         child = child.next_sibling()) {
        if (type == pugi::node_element) {
            return {value.name, "", true, value.element};
        }
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            value.text = child.value();
        }
    }
    return value;
}

class DataElement : public IDataElement {
  public:
    DataElement(std::shared_ptr<DataDocument::State> state, pugi::xml_node node)
        : state_(std::move(state)), node_(node) {}

    std::string Name() const override { return node_.name(); }
    void Name(const std::string& name) override {
        checkName(name);
        node_.set_name(name.c_str());
    }
    std::string Text() const override { return wholeText(node_); }
    void Text(const std::string& text) override {
        pugi::xml_text value = node_.text();
        value.set(text.c_str());
        // The first piece holds the whole value now.
        for (pugi::xml_node child = node_.first_child(); child;) {
            const pugi::xml_node next = child.next_sibling();
            if (isText(child) && child != value.data()) {
                node_.remove_child(child);
            }
            child = next;
        }
    }

    std::string GetAttribute(const std::string& name) const override {
        return node_.attribute(name.c_str()).value();
    }
    void SetAttribute(const std::string& name, const std::string& text) override {
        checkName(name);
        pugi::xml_attribute attribute = node_.attribute(name.c_str());
        if (!attribute) {
            attribute = madeOrOutOfMemory(node_.append_attribute(name.c_str()));
        }
        if (!attribute.set_value(text.c_str())) {
            throw std::bad_alloc();
        }
    }

    std::shared_ptr<IDataElement> AddTextElement(const std::string& name,
                                                 const std::string& text) override {
        checkName(name);
        pugi::xml_node child = madeOrOutOfMemory(node_.append_child(name.c_str()));
        if (!text.empty() && !child.text().set(text.c_str())) {
            throw std::bad_alloc();
        }
        return wrap(state_, child);
    }

    std::shared_ptr<IDataElement> AppendChild(const std::shared_ptr<IDataNode>& node) override {
        auto* element = dataElement(node.get());
        if (element == nullptr) {
            automation::raise(automation::err::kObjectRequired, kDataDocumentSource);
        }
        // pugixml refuses nodes of another document and an element moved into itself or
        // its own descendants.
        if (element->state_ != state_ || !node_.append_move(element->node_)) {
            automation::raise(
                automation::err::kInvalidProcedureCall, kDataDocumentSource,
                "The element \"" + element->Name() + "\" cannot be appended to \"" + Name() + "\"");
        }
        // The element given is the element appended: handed back without a new object.
        return {node, element};
    }

    std::shared_ptr<IDataElement> FindChild(const std::string& name,
                                            std::int32_t index) const override {
        if (index < 0) {
            automation::raise(automation::err::kInvalidProcedureCall, kDataDocumentSource);
        }
        for (pugi::xml_node child = node_.child(name.c_str()); child;
             child = child.next_sibling(name.c_str())) {
            if (index-- == 0) {
                return wrap(state_, child);
            }
        }
        return nullptr;
    }

    std::shared_ptr<IDataNodeList> ChildNodes() const override {
        return std::make_shared<DataNodeList>(state_, node_);
    }

    ValueText AsValue() const override { return valueOf(node_); }

    std::vector<ValueText> ChildValues() const override {
        std::vector<ValueText> values;
        pugi::xml_node_type type{};
        for (pugi::xml_node child = node_.first_child(); (type = child.type()) != pugi::node_null;
             child = child.next_sibling()) {
            if (type == pugi::node_element) {
                values.push_back(valueOf(child));
            }
        }
        return values;
    }

    std::shared_ptr<IDataElement> ChildElement(const ValueText& child) const override {
        const pugi::xml_node element(
            static_cast<pugi::xml_node_struct*>(const_cast<void*>(child.element)));
        if (!element || element.parent() != node_) {
            automation::raise(automation::err::kInvalidProcedureCall, kDataDocumentSource,
                              "The value read is of no child of \"" + Name() + "\"");
        }
        return wrap(state_, element);
    }

    bool HasChildNodes() const override {
        return static_cast<bool>(node_.find_child(
            [](pugi::xml_node child) { return child.type() == pugi::node_element; }));
    }

    const std::shared_ptr<DataDocument::State>& state() const { return state_; }
    pugi::xml_node node() const { return node_; }

    std::string place() const {
        const std::ptrdiff_t offset = node_.offset_debug();
        const auto& starts = state_->lineStarts;
        if (offset <= 0 || starts.empty()) {
            return {};
        }
        // The offset is that of the name, after its "<".
        const auto at = static_cast<std::size_t>(offset - 1);
        const auto line = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin();
        const std::size_t column = at - starts[static_cast<std::size_t>(line - 1)] + 1;
        // Written into one buffer: a load keeps the place of every row it reads.
        std::array<char, 64> buffer{};
        const int length =
            std::snprintf(buffer.data(), buffer.size(), "line %td, column %zu", line, column);
        return std::string(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
    }

    std::vector<std::string> attributeNames() const {
        std::vector<std::string> names;
        for (const pugi::xml_attribute attribute : node_.attributes()) {
            names.emplace_back(attribute.name());
        }
        return names;
    }

  private:
    std::shared_ptr<DataDocument::State> state_;
    pugi::xml_node node_;
};

std::shared_ptr<IDataElement> wrap(const std::shared_ptr<DataDocument::State>& state,
                                   pugi::xml_node node) {
    return std::make_shared<DataElement>(state, node);
}

DataElement* dataElement(IDataNode* node) {
    if (node == nullptr || typeid(*node) != typeid(DataElement)) {
        return nullptr;
    }
    return static_cast<DataElement*>(dynamic_cast<void*>(node));
}

std::string position(std::string_view text, std::ptrdiff_t offset) {
    offset = std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(text.size()));
    const auto before = text.substr(0, static_cast<std::size_t>(offset));
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    const auto lineStart = before.rfind('\n');
    const auto column =
        static_cast<std::ptrdiff_t>(before.size()) -
        (lineStart == std::string_view::npos ? 0 : static_cast<std::ptrdiff_t>(lineStart) + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// What the XML parser found that does not read, in the system's words (its own words name its
// code, not the document).
std::string parseFault(const pugi::xml_parse_result& result) {
    switch (result.status) {
        case pugi::status_unrecognized_tag:
            return "a \"<\" that begins no element, end tag, comment or declaration";
        case pugi::status_bad_pi:
            return "a declaration or processing instruction (<?...?>) that does not read or is "
                   "not closed";
        case pugi::status_bad_comment:
            return "a comment (<!--...-->) that is not closed";
        case pugi::status_bad_cdata:
            return "a CDATA section (<![CDATA[...]]>) that is not closed";
        case pugi::status_bad_doctype:
            return "a document type declaration (<!DOCTYPE ...>) that does not read";
        case pugi::status_bad_pcdata:
            return "text that does not read";
        case pugi::status_bad_start_element:
            return "an element's start tag that does not read or is not closed";
        case pugi::status_bad_attribute:
            return "an attribute that does not read (an attribute is written name=\"value\")";
        case pugi::status_bad_end_element:
            return "an end tag that does not read";
        case pugi::status_end_element_mismatch:
            return "an end tag that does not close the element open there, or an element not "
                   "closed before the end";
        case pugi::status_append_invalid_root:
        case pugi::status_no_document_element:
            return "no root element";
        case pugi::status_out_of_memory:
            return "memory ran out while it was read";
        default:
            return "what the XML reader could not read";
    }
}

// Calls visit(node, level) for root (level 0) and every node under it, without recursion:
// a document may be deeper than the stack allows.
template <typename Visit>
void walk(pugi::xml_node root, Visit visit) {
    int level = 0;
    pugi::xml_node node = root;
    while (node) {
        visit(node, level);
        if (node.first_child()) {
            node = node.first_child();
            ++level;
            continue;
        }
        while (node && node != root && !node.next_sibling()) {
            node = node.parent();
            --level;
        }
        if (!node || node == root) {
            break;
        }
        node = node.next_sibling();
    }
}

// The attribute of the element that repeats an earlier one's name (the parser keeps both,
// and a reader would take the first); empty when none does.
pugi::xml_attribute repeatedAttribute(pugi::xml_node element) {
    constexpr std::size_t kCompareEach = 16;  // fewer: each pair compared, no allocation
    std::size_t count = 0;
    for (pugi::xml_attribute a = element.first_attribute(); a && count <= kCompareEach;
         a = a.next_attribute()) {
        ++count;
    }
    if (count <= kCompareEach) {
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            for (pugi::xml_attribute b = element.first_attribute(); b != a;
                 b = b.next_attribute()) {
                if (std::strcmp(a.name(), b.name()) == 0) {
                    return a;
                }
            }
        }
        return {};
    }
    std::vector<pugi::xml_attribute> attributes;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        attributes.push_back(a);
    }
    std::vector<std::pair<std::string_view, std::size_t>> names;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        names.emplace_back(attributes[i].name(), i);
    }
    std::sort(names.begin(), names.end());
    std::size_t first = attributes.size();
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (names[i].first == names[i - 1].first) {
            first = std::min(first, names[i].second);
        }
    }
    return first < attributes.size() ? attributes[first] : pugi::xml_attribute();
}

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Bytes that need no closer look: printable ASCII but the special characters given, and tab
// and line ends.
struct PlainBytes {
    std::array<bool, 256> table{};
    std::array<char, 4> special{};  // padded with the first
};

constexpr PlainBytes plainBytes(std::string_view special) {
    PlainBytes plain;
    for (int c = 0x20; c < 0x7F; ++c) {
        plain.table[c] = special.find(static_cast<char>(c)) == std::string_view::npos;
    }
    plain.table['\t'] = plain.table['\n'] = plain.table['\r'] = true;
    for (std::size_t i = 0; i < plain.special.size(); ++i) {
        plain.special[i] = special[i < special.size() ? i : 0];
    }
    return plain;
}

// The first position from i on whose byte is not plain (size when there is none). Sixteen
// bytes at a time where the processor has it: control bytes, bytes above 0x7E and the
// special ones are flagged at once, and only those flagged are looked up (tabs and line ends
// are plain). Documents are megabytes of number texts.
std::size_t skipPlain(const char* data, std::size_t size, std::size_t i, const PlainBytes& plain) {
#if defined(__SSE2__)
    const __m128i control = _mm_set1_epi8(0x20);
    const __m128i erase = _mm_set1_epi8(0x7F);
    const __m128i special0 = _mm_set1_epi8(plain.special[0]);
    const __m128i special1 = _mm_set1_epi8(plain.special[1]);
    const __m128i special2 = _mm_set1_epi8(plain.special[2]);
    const __m128i special3 = _mm_set1_epi8(plain.special[3]);
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Signed: bytes from 0x80 up count as below 0x20.
        const __m128i outside =
            _mm_or_si128(_mm_cmplt_epi8(block, control), _mm_cmpeq_epi8(block, erase));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, special0), _mm_cmpeq_epi8(block, special1)),
            _mm_or_si128(_mm_cmpeq_epi8(block, special2), _mm_cmpeq_epi8(block, special3)));
        const __m128i flagged = _mm_or_si128(outside, special);
        for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(flagged)); bits != 0;
             bits &= bits - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(bits));
            if (!plain.table[static_cast<unsigned char>(data[at])]) {
                return at;
            }
        }
    }
#endif
    while (i < size && plain.table[static_cast<unsigned char>(data[i])]) {
        ++i;
    }
    return i;
}

// Calls look with each position from which a byte is not plain; look gives the position to go
// on from.
template <typename Look>
void forEachNotPlain(std::string_view text, const PlainBytes& plain, Look&& look) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    for (std::size_t i = skipPlain(data, size, 0, plain); i < size;
         i = skipPlain(data, size, look(i), plain)) {
    }
}

// The characters XML 1.0 allows in a document.
bool isXmlCharacter(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A character reference "&#N;" or "&#xN;" at pos: its value and length, or nothing.
std::optional<std::pair<std::uint32_t, std::size_t>> characterReference(std::string_view text,
                                                                        std::size_t pos) {
    if (text.substr(pos, 2) != "&#") {
        return std::nullopt;
    }
    std::size_t i = pos + 2;
    const bool hex = i < text.size() && text[i] == 'x';
    i += hex ? 1 : 0;
    // However many digits: a value past the last character stays past it.
    constexpr std::uint32_t kPastLast = 0x110000;
    std::uint32_t value = 0;
    const std::size_t digits = i;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            digit = static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
        } else {
            break;
        }
        value = std::min(value * (hex ? 16 : 10) + digit, kPastLast);
    }
    if (i == digits || i >= text.size() || text[i] != ';') {
        return std::nullopt;  // not a reference: the parser judges it
    }
    return std::pair{value, i + 1 - pos};
}

bool isXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the document type declaration at pos ends: past the ">" outside its internal subset
// and quotes; npos when it does not end.
std::size_t endOfDoctype(std::string_view text, std::size_t pos) {
    bool subset = false;
    char quote = 0;
    for (std::size_t j = pos + 9; j < text.size(); ++j) {
        const char c = text[j];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            subset = true;
        } else if (c == ']') {
            subset = false;
        } else if (c == '>' && !subset) {
            return j + 1;
        }
    }
    return std::string_view::npos;
}

// Where the tag that opens at pos ends: past its ">", which a quoted attribute value does not
// hold; the text's end when it has none.
std::size_t endOfTag(std::string_view text, std::size_t pos) {
    for (std::size_t i = text.find_first_of("\"'>", pos); i != std::string_view::npos;
         i = text.find_first_of("\"'>", i + 1)) {
        if (text[i] == '>') {
            return i + 1;
        }
        i = text.find(text[i], i + 1);
        if (i == std::string_view::npos) {
            break;
        }
    }
    return text.size();
}

bool isNameByte(char c) {
    return kNameCharacters[static_cast<unsigned char>(c)];
}

[[noreturn]] void refuseMarkup(std::string_view text, std::size_t at, const std::string& origin,
                               const std::string& what) {
    raiseDocumentFault(kDataDocumentSource, {DocumentFault::Kind::notWellFormed, origin, what,
                                             position(text, static_cast<std::ptrdiff_t>(at))});
}

// A well-formed document refused for its size: it is not read, though it is XML.
[[noreturn]] void refuseLong(std::string_view text, std::size_t at, const std::string& origin,
                             const std::string& what) {
    raiseDocumentFault(kDataDocumentSource, {DocumentFault::Kind::refusedForSize, origin, what,
                                             position(text, static_cast<std::ptrdiff_t>(at))});
}

// Where the index-th attribute of the start tag whose name begins at offset stands.
std::size_t attributeOffset(std::string_view text, std::size_t offset, std::size_t index) {
    std::size_t i = offset;
    while (i < text.size() && isNameByte(text[i])) {
        ++i;
    }
    for (std::size_t n = 0;; ++n) {
        while (i < text.size() && isXmlBlank(text[i])) {
            ++i;
        }
        if (n == index) {
            return i;
        }
        i = text.find_first_of("\"'", i);
        const std::size_t close = i == std::string_view::npos ? i : text.find(text[i], i + 1);
        if (close == std::string_view::npos) {
            return text.size();
        }
        i = close + 1;
    }
}

bool isBlankText(pugi::xml_node node) {
    const std::string_view value = node.value();
    return node.type() == pugi::node_pcdata &&
           std::all_of(value.begin(), value.end(), [](char c) { return isXmlBlank(c); });
}

// Joins the pieces of each text that comments and processing instructions (not kept) or CDATA
// sections split, so that every reader of a value reads it whole, and drops a text of blanks
// alone however it was written ("&#9;" too): the parser drops it as written, so one kept
// would not read back after a save.
void settleTexts(pugi::xml_node root) {
    walk(root, [](pugi::xml_node node, int) {
        for (pugi::xml_node child = node.first_child(); child;) {
            pugi::xml_node next = child.next_sibling();
            if (isText(child) && isText(next)) {
                std::string joined = child.value();
                while (isText(next)) {
                    joined += next.value();
                    const pugi::xml_node after = next.next_sibling();
                    node.remove_child(next);
                    next = after;
                }
                child.set_value(joined.c_str());
            }
            if (isBlankText(child)) {
                node.remove_child(child);
            }
            child = next;
        }
    });
}

// Why a parsed tree is no document (no root element, character data or another element
// after it, an attribute given twice, too deep), with its place in text; what is empty when it
// is one.
DocumentFault treeFault(const pugi::xml_document& parsed, std::string_view text) {
    const auto fault = [](std::string what, std::string place) {
        return DocumentFault{
            DocumentFault::Kind::notWellFormed, {}, std::move(what), std::move(place)};
    };
    const pugi::xml_node root = parsed.document_element();
    if (!root) {
        return fault("it has no root element", {});
    }
    for (pugi::xml_node other = root.next_sibling(); other; other = other.next_sibling()) {
        if (other.type() == pugi::node_element || other.type() == pugi::node_pcdata ||
            other.type() == pugi::node_cdata) {
            // Character data begins with the blanks after the root element's end; an element
            // and a CDATA section are told where their markup begins.
            auto at = std::max<std::ptrdiff_t>(other.offset_debug(), 0);
            if (other.type() == pugi::node_pcdata) {
                while (at < std::ssize(text) && isXmlBlank(text[static_cast<std::size_t>(at)])) {
                    ++at;
                }
            } else {
                at -= other.type() == pugi::node_element ? 1 : std::ssize("<![CDATA[") - 1;
            }
            return fault(
                std::string(other.type() == pugi::node_element ? "an element" : "character data") +
                    " follows the root element " + automation::quoted(root.name()),
                position(text, at));
        }
    }
    pugi::xml_node tooDeep;
    pugi::xml_attribute repeated;
    pugi::xml_node repeatedIn;
    walk(root, [&](pugi::xml_node node, int level) {
        if (node.type() != pugi::node_element) {
            return;
        }
        if (level > kMaxDepth && !tooDeep) {
            tooDeep = node;
        }
        if (!repeatedIn) {
            if (const pugi::xml_attribute a = repeatedAttribute(node)) {
                repeated = a;
                repeatedIn = node;
            }
        }
    });
    if (tooDeep) {
        return fault("its elements nest deeper than " + std::to_string(kMaxDepth) + " levels",
                     position(text, std::max<std::ptrdiff_t>(tooDeep.offset_debug() - 1, 0)));
    }
    if (repeatedIn) {
        std::size_t index = 0;
        for (pugi::xml_attribute a = repeatedIn.first_attribute(); a != repeated;
             a = a.next_attribute()) {
            ++index;
        }
        const auto offset =
            static_cast<std::size_t>(std::max<std::ptrdiff_t>(repeatedIn.offset_debug(), 0));
        return fault(
            "the attribute " + automation::quoted(repeated.name()) + " of the element " +
                automation::quoted(repeatedIn.name()) + " is given twice",
            position(text, static_cast<std::ptrdiff_t>(attributeOffset(text, offset, index))));
    }
    return {};
}

// The length of the entity reference at pos when it is one of XML's five; 0 when the "&"
// starts no reference (the parser judges it). A reference to any other entity is refused:
// no entity is ever expanded, so its text would otherwise stand as if it were the value.
std::size_t predefinedEntity(std::string_view text, std::size_t pos, const std::string& origin) {
    std::size_t end = pos + 1;
    while (end < text.size() && isNameByte(text[end])) {
        ++end;
    }
    if (end == pos + 1 || end >= text.size() || text[end] != ';') {
        return 0;
    }
    const std::string_view name = text.substr(pos + 1, end - pos - 1);
    for (const std::string_view known : {"lt", "gt", "amp", "apos", "quot"}) {
        if (name == known) {
            return end + 1 - pos;
        }
    }
    refuseMarkup(text, pos, origin,
                 "the entity " + automation::quoted(text.substr(pos, end + 1 - pos)) +
                     " is not defined (only &lt; &gt; &amp; &apos; &quot; are)");
}

// Reads the XML declaration that begins at pos ("<?xml" and a blank); the position after it.
// Only version 1.x, an encoding of UTF-8 (or its ASCII subset) and standalone yes or no read.
std::size_t readDeclaration(std::string_view text, std::size_t pos, const std::string& origin) {
    std::size_t i = pos + 5;
    const auto fail = [&] { refuseMarkup(text, i, origin, "the XML declaration does not read"); };
    const auto blanks = [&] {
        const std::size_t from = i;
        while (i < text.size() && isXmlBlank(text[i])) {
            ++i;
        }
        return i > from;
    };
    // name = "value", the value's bounds.
    const auto attribute = [&](std::string_view name) -> std::string_view {
        if (text.substr(i, name.size()) != name) {
            fail();
        }
        i += name.size();
        blanks();
        if (i >= text.size() || text[i] != '=') {
            fail();
        }
        ++i;
        blanks();
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) {
            fail();
        }
        const char quote = text[i++];
        const std::size_t close = text.find(quote, i);
        if (close == std::string_view::npos) {
            fail();
        }
        const std::string_view value = text.substr(i, close - i);
        i = close + 1;
        return value;
    };
    const auto ahead = [&](std::string_view name) {
        const std::size_t from = i;
        const bool blank = blanks();
        if (blank && text.substr(i, name.size()) == name) {
            return true;
        }
        i = from;
        return false;
    };
    blanks();
    const std::string_view version = attribute("version");
    if (version.size() < 3 || version.substr(0, 2) != "1." ||
        !std::all_of(version.begin() + 2, version.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        i -= version.size() + 1;
        fail();
    }
    if (ahead("encoding")) {
        const std::size_t at = i;
        const std::string_view encoding = attribute("encoding");
        std::string upper(encoding);
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
        if (upper != "UTF-8" && upper != "US-ASCII" && upper != "ASCII") {
            refuseMarkup(text, at, origin,
                         "it declares the encoding " + automation::quoted(encoding) +
                             "; documents are read in UTF-8 only");
        }
    }
    if (ahead("standalone")) {
        const std::string_view standalone = attribute("standalone");
        if (standalone != "yes" && standalone != "no") {
            i -= standalone.size() + 1;
            fail();
        }
    }
    blanks();
    if (text.substr(i, 2) != "?>") {
        fail();
    }
    return i + 2;
}

// Checks what stands before the root element: the XML declaration, only at the very start and
// readable, then only blanks, comments, processing instructions and a document type. Text
// there is refused (the parser would take it as content). What does not end is left to the
// parser to tell.
void checkProlog(std::string_view text, const std::string& origin) {
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const auto isDeclaration = [&](std::size_t at) {
        return text.substr(at, 5) == "<?xml" &&
               (at + 5 >= text.size() || !isNameByte(text[at + 5]));
    };
    if (isDeclaration(i)) {
        if (i + 5 >= text.size() || !isXmlBlank(text[i + 5])) {
            refuseMarkup(text, i + 5, origin, "the XML declaration does not read");
        }
        i = readDeclaration(text, i, origin);
    }
    for (;;) {
        while (i < text.size() && isXmlBlank(text[i])) {
            ++i;
        }
        if (i >= text.size()) {
            return;
        }
        if (text[i] != '<') {
            refuseMarkup(text, i, origin, "text stands before the root element");
        }
        std::size_t end = std::string_view::npos;
        if (text.substr(i, 4) == "<!--") {
            end = text.find("-->", i + 4);
            end = end == std::string_view::npos ? end : end + 3;
        } else if (text.substr(i, 2) == "<?") {
            if (isDeclaration(i)) {
                refuseMarkup(text, i, origin, "an XML declaration stands only at the start");
            }
            end = text.find("?>", i + 2);
            end = end == std::string_view::npos ? end : end + 2;
        } else if (text.substr(i, 9) == "<!DOCTYPE") {
            end = endOfDoctype(text, i);
        } else {
            return;  // the root element, or markup the parser judges
        }
        if (end == std::string_view::npos) {
            return;
        }
        i = end;
    }
}

}  // namespace

bool encodedInUtf16(std::string_view text) {
    return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
           (text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0'));
}

namespace {

// A document's bytes as the parser may take them. UTF-16 is refused by name; bytes that are
// not UTF-8 are read as U+FFFD (counted in replaced, the first at firstReplaced); a
// character XML 1.0 forbids, written or as a reference outside comments and CDATA sections,
// is refused with its line and column; a tag's attribute values are no markup, so "<![CDATA["
// inside one starts no section. textToSettle is set when a comment, CDATA section or
// processing instruction follows a tag, or a blank is written as a reference: only then may
// the parse leave a text in pieces or of blanks alone (settleTexts).
// No value the system writes is longer than these, so a longer one is refused before any
// reader spends minutes and gigabytes on it: a waveform's samples ("Waveform", "mAsWaveform")
// as many as the largest section a detector may send (64 MiB of 4-byte samples), each a
// number text of at most 15 characters and its comma; any other text or attribute 1 MiB.
constexpr std::size_t kMaxValueBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxSamplesBytes = (std::size_t{64} << 20) / 4 * 16;

// Refuses a text or attribute value longer than the system writes in its place, with its
// line and column, looking at the raw text before it is parsed (markup found with memchr). It
// looks at a text as it grows (a file as it is read), so a hostile size is refused once its
// first bytes past the bound are in, never read whole; what is no document is left to the
// parser to describe.
class LongValueScan {
  public:
    explicit LongValueScan(const std::string& origin) : origin_(origin) {}

    // text: the document so far, the part looked at before unchanged; complete: no more comes.
    void look(std::string_view text, bool complete) {
        constexpr auto npos = std::string_view::npos;
        // Where a search for the end of what began at start goes on: no byte is searched twice.
        const auto from = [&](std::size_t start, std::size_t endLength) {
            return std::max(start, searched_ > endLength ? searched_ - endLength : 0);
        };
        // An end not found yet: looked at again when more is in.
        const auto wait = [&](std::size_t start) {
            i_ = start;
            searched_ = text.size();
        };
        while (i_ < text.size()) {
            const std::size_t open = text[i_] == '<' ? i_ : text.find('<', from(i_, 0));
            const std::size_t piece = (open == npos ? text.size() : open) - i_;
            if (piece > 0 && run_ == 0) {
                runStart_ = i_;
            }
            if (run_ + piece > limit()) {
                refuseText(text);
            }
            if (open == npos) {
                return complete ? void(i_ = npos) : wait(i_);
            }
            run_ += piece;
            const std::string_view rest = text.substr(open + 1);
            if (rest.size() < 8 && !complete) {
                return wait(open);  // which markup it is not known yet
            }
            std::size_t next = npos;
            // Most markup is a tag: its first byte tells which it may be.
            const char kind = rest.empty() ? '\0' : rest.front();
            if (kind == '!' && rest.starts_with("!--")) {
                const std::size_t close = text.find("-->", from(open, 2));
                next = close == npos ? npos : close + 3;
            } else if (kind == '!' && rest.starts_with("![CDATA[")) {
                const std::size_t start = open + 9;
                const std::size_t close = text.find("]]>", from(start, 2));
                const std::size_t section = (close == npos ? text.size() : close) - start;
                if (run_ == 0) {
                    runStart_ = start;
                }
                if (run_ + section > limit()) {
                    refuseText(text);
                }
                next = close == npos ? npos : close + 3;
                if (close != npos) {
                    run_ += section;
                }
            } else if (kind == '?') {
                const std::size_t close = text.find("?>", from(open, 1));
                next = close == npos ? npos : close + 2;
            } else if (kind == '!' || kind == '/') {
                const std::size_t close = text.find('>', from(open, 0));
                next = close == npos ? npos : close + 1;
                if (close != npos) {
                    element_.clear();
                    run_ = 0;
                }
            } else {
                next = startTag(text, open);
                if (next != npos) {
                    run_ = 0;
                }
            }
            if (next == npos) {
                return complete ? void(i_ = npos) : wait(open);
            }
            i_ = next;
            searched_ = 0;
        }
    }

  private:
    // Looks at the start tag at open: its name, then each attribute's value up to its closing
    // quote. Where it ends; npos when its end is not in text yet.
    std::size_t startTag(std::string_view text, std::size_t open) {
        constexpr auto npos = std::string_view::npos;
        std::size_t j = open + 1;
        while (j < text.size() && isNameByte(text[j])) {
            ++j;
        }
        const std::string_view name = text.substr(open + 1, j - open - 1);
        for (;;) {
            j = text.find_first_of("\"'>", j);
            if (j == npos) {
                return npos;
            }
            if (text[j] == '>') {
                element_ = text[j - 1] == '/' ? std::string() : std::string(name);
                return j + 1;
            }
            const std::size_t end = text.find(text[j], j + 1);
            if ((end == npos ? text.size() : end) - (j + 1) > kMaxValueBytes) {
                refuseLong(text, j, origin_,
                           "an attribute of the element " + automation::quoted(std::string(name)) +
                               " is longer than any the system writes (1 MiB)");
            }
            if (end == npos) {
                return npos;
            }
            j = end + 1;
        }
    }

    std::size_t limit() const {
        return element_ == "Waveform" || element_ == "mAsWaveform" ? kMaxSamplesBytes
                                                                   : kMaxValueBytes;
    }

    // Refuses the text that began at runStart_: an element's whole text, however comments,
    // processing instructions and CDATA sections split it.
    [[noreturn]] void refuseText(std::string_view text) const {
        refuseLong(text, runStart_, origin_,
                   (element_.empty() ? std::string("a text")
                                     : "the text of the element " + automation::quoted(element_)) +
                       " is longer than any the system writes there (" +
                       std::to_string(limit() >> 20) + " MiB)");
    }

    const std::string& origin_;
    std::size_t i_ = 0;         // where the markup or text not looked at to its end begins
    std::size_t searched_ = 0;  // how far the search for its end went
    std::string element_;       // whose content follows; empty after an end tag
    std::size_t run_ = 0;       // the text of that content so far, in every piece before i_
    std::size_t runStart_ = 0;  // where that text began
};

std::string_view xmlCharacters(std::string_view text, const std::string& origin,
                               std::string& replacedText, std::size_t& replaced,
                               std::size_t& firstReplaced, bool& textToSettle) {
    if (encodedInUtf16(text)) {
        raiseHostError(errors::kDocumentNotWellFormed, kDataDocumentSource,
                       origin + " is encoded in UTF-16; documents are read in UTF-8 only");
    }
    const auto refuse = [&](std::uint32_t code, std::size_t at) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", code);
        raiseDocumentFault(kDataDocumentSource,
                           {DocumentFault::Kind::notWellFormed, origin,
                            "the character " + std::string(hex) + " is not allowed in XML",
                            position(text, static_cast<std::ptrdiff_t>(at))});
    };
    // The starts of markup and references and the ends of comments and sections need a look.
    static constexpr auto kPlain = plainBytes("<&-]");
    replaced = 0;
    std::string_view skipTo;         // the end of the comment or CDATA section being read
    std::size_t instructionEnd = 0;  // the end of the processing instruction last met
    // The end of the tag or document type last met: what looks like markup inside its quotes
    // is text.
    std::size_t declarationEnd = 0;
    std::size_t copied = 0;  // text before this is in replacedText when anything was replaced
    bool tagMet = false;
    textToSettle = false;
    forEachNotPlain(text, kPlain, [&](std::size_t i) {
        const char c = text[i];
        if (c == '<' && skipTo.empty() && i >= instructionEnd && i >= declarationEnd) {
            // Most markup is a tag: only "<!" and "<?" are looked at further.
            const char second = i + 1 < text.size() ? text[i + 1] : '\0';
            if (second == '!' && text.substr(i, 4) == "<!--") {
                skipTo = "-->";
            } else if (second == '!' && text.substr(i, 9) == "<![CDATA[") {
                skipTo = "]]>";
            } else if (second == '?') {
                // An "&" inside a processing instruction is its own text.
                instructionEnd = std::min(text.find("?>", i), text.size());
            } else if (text.substr(i, 9) == "<!DOCTYPE") {
                declarationEnd = std::min(endOfDoctype(text, i), text.size());
            } else if (second != '!') {
                declarationEnd = endOfTag(text, i);
            }
            // A comment, CDATA section or instruction after a tag may stand inside a text.
            const bool splits = !skipTo.empty() || second == '?';
            textToSettle = textToSettle || (tagMet && splits);
            tagMet = tagMet || (second != '!' && second != '?');
        } else if (!skipTo.empty() && text.substr(i, skipTo.size()) == skipTo) {
            skipTo = {};
        } else if (c == '&' && skipTo.empty() && i >= instructionEnd) {
            if (const auto reference = characterReference(text, i)) {
                if (!isXmlCharacter(reference->first)) {
                    refuse(reference->first, i);
                }
                textToSettle = textToSettle || (reference->first < 0x80 &&
                                                isXmlBlank(static_cast<char>(reference->first)));
                return i + reference->second;
            }
            if (const std::size_t length = predefinedEntity(text, i, origin)) {
                return i + length;
            }
        }
        const Utf8Character character = readUtf8(text, i);
        if (!character.valid) {
            if (replaced++ == 0) {
                firstReplaced = i;
                replacedText.reserve(text.size() + 2);
            }
            replacedText.append(text.substr(copied, i - copied));
            replacedText += kReplacement;
            copied = i + 1;
        } else if (!isXmlCharacter(character.code)) {
            refuse(character.code, i);
        }
        return i + character.length;
    });
    if (replaced == 0) {
        return text;
    }
    replacedText.append(text.substr(copied));
    return replacedText;
}

// What is saved is always a readable document: bytes that are not UTF-8 and characters XML
// 1.0 forbids (pugixml writes control characters as references) become U+FFFD. Inside a
// comment or a CDATA section "&#0;" is text as written, no reference.
void makeXmlCharacters(std::string& text) {
    // Printable ASCII, tab and line ends are written as they are; the text is copied only
    // from the first character that must be replaced.
    static constexpr auto kPlain = plainBytes("&<");
    std::string out;
    std::size_t kept = 0;  // text from here on is not yet in out
    const auto replace = [&](std::size_t at, std::size_t length) {
        out.append(text, kept, at - kept);
        out += kReplacement;
        kept = at + length;
    };
    std::size_t sectionEnd = 0;  // the end of the comment or CDATA section being read
    forEachNotPlain(text, kPlain, [&](std::size_t i) {
        if (text[i] == '<') {
            if (i >= sectionEnd) {
                const std::string_view rest = std::string_view(text).substr(i);
                const std::string_view end = rest.starts_with("<!--")        ? "-->"
                                             : rest.starts_with("<![CDATA[") ? "]]>"
                                                                             : "";
                sectionEnd = end.empty() ? 0 : std::min(text.find(end, i), text.size());
            }
            return i + 1;
        }
        if (text[i] == '&' && i >= sectionEnd) {
            if (const auto reference = characterReference(text, i)) {
                if (!isXmlCharacter(reference->first)) {
                    replace(i, reference->second);
                }
                return i + reference->second;
            }
        }
        const Utf8Character character = readUtf8(text, i);
        if (!character.valid || !isXmlCharacter(character.code)) {
            replace(i, character.length);
        }
        return i + character.length;
    });
    if (kept > 0) {
        out.append(text, kept);
        text = std::move(out);
    }
}

// Keeps every "\r" and "\t" as written; pugixml would otherwise fold line ends. Character
// data outside the root element is kept (as a fragment's), so that it is refused.
constexpr unsigned kParseOptions = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_fragment;

}  // namespace

DataDocument::DataDocument() : state_(std::make_shared<State>()) {}

DataDocument::~DataDocument() = default;

std::shared_ptr<IDataElement> DataDocument::RootElement() const {
    const pugi::xml_node root = state_->root();
    return root ? wrap(state_, root) : nullptr;
}

void DataDocument::RootElement(const std::shared_ptr<IDataElement>& element) {
    const auto* data = dataElement(element.get());
    if (data == nullptr || data->state() != state_) {
        automation::raise(automation::err::kInvalidProcedureCall, kDataDocumentSource,
                          "The root element must be an element of the same document");
    }
    if (data->node() == state_->root()) {
        return;
    }
    // The old root moves out of the way, so elements taken from it stay valid.
    if (const pugi::xml_node old = state_->root()) {
        state_->detached.append_move(old);
    }
    state_->xml.append_move(data->node());
}

std::shared_ptr<IDataElement> DataDocument::CreateElement(const std::string& name) {
    checkName(name);
    return wrap(state_, madeOrOutOfMemory(state_->detached.append_child(name.c_str())));
}

// A file's name is a Linux name, taken as written: a backslash is a character of the name.
void DataDocument::LoadFile(const std::string& path) {
    // A value longer than the system writes ends the read as soon as it is in.
    LongValueScan scan(path);
    std::string bytes =
        readWholeFile(path, [&scan](std::string_view read, bool whole) { scan.look(read, whole); });
    if (!load(bytes, &bytes, path, true)) {
        // A fault is told with its line and column: those of the file as read again.
        LoadXml(readWholeFile(path), path);
    }
    fileName_ = path;
}

void DataDocument::SaveFile(const std::string& path) {
    SaveFileBy(path, {});
}

void DataDocument::SaveNewFile(const std::string& path) {
    platform::AtomicSaveOptions options;
    options.replace = false;
    SaveFileBy(path, options);
}

platform::SaveResult DataDocument::SaveFileBy(const std::string& path,
                                              const platform::AtomicSaveOptions& options) {
    if (!state_->root()) {
        raiseHostError(errors::kDocumentNotSaved, kDataDocumentSource,
                       "The document has no root element and cannot be saved to " + path);
    }
    platform::SaveResult saved = writeFile(path, XmlText(), options);
    fileName_ = saved.savedTo.string();
    return saved;
}

std::string DataDocument::FileName() const {
    return fileName_;
}

void DataDocument::LoadXml(std::string_view bytes, const std::string& origin) {
    load(bytes, nullptr, origin);
}

bool DataDocument::load(std::string_view bytes, std::string* owned, const std::string& origin,
                        bool scanned) {
    std::string replacedText;
    std::size_t replaced = 0;
    std::size_t firstReplaced = 0;
    bool textToSettle = false;
    const std::string_view text =
        xmlCharacters(bytes, origin, replacedText, replaced, firstReplaced, textToSettle);
    checkProlog(text, origin);
    // A file was scanned as it was read; a text made anew from it (recoded, characters
    // replaced) is looked at again.
    if (!scanned || text.data() != bytes.data() || text.size() != bytes.size()) {
        LongValueScan(origin).look(text, true);
    }
    auto loaded = std::make_shared<State>();
    loaded->lineStarts.push_back(0);
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        loaded->lineStarts.push_back(i + 1);
    }
    // Parsed straight into the new content; the holder of unplaced elements is put back
    // first once the text is known to be a document.
    pugi::xml_document& parsed = loaded->xml;
    pugi::xml_parse_result result;
    if (owned != nullptr) {
        loaded->text = std::move(replaced > 0 ? replacedText : *owned);
        result = parsed.load_buffer_inplace(loaded->text.data(), loaded->text.size(), kParseOptions,
                                            pugi::encoding_utf8);
        // Parsing in place changed the text: a fault's place is found in the text as read.
        if (!result || !treeFault(parsed, {}).what.empty()) {
            return false;
        }
    } else {
        result = parsed.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
        if (!result) {
            raiseDocumentFault(kDataDocumentSource,
                               {DocumentFault::Kind::notWellFormed, origin, parseFault(result),
                                position(text, result.offset)});
        }
        if (DocumentFault fault = treeFault(parsed, text); !fault.what.empty()) {
            fault.origin = origin;
            raiseDocumentFault(kDataDocumentSource, std::move(fault));
        }
    }
    const pugi::xml_node root = parsed.document_element();
    if (textToSettle) {
        settleTexts(root);
    }
    // Only the root element is kept, as a copy of it would keep.
    for (pugi::xml_node other = parsed.first_child(); other;) {
        const pugi::xml_node next = other.next_sibling();
        if (other != root) {
            parsed.remove_child(other);
        }
        other = next;
    }
    loaded->detached = parsed.prepend_child(pugi::node_element);
    state_ = std::move(loaded);
    loadNotes_.clear();
    if (replaced > 0) {
        loadNotes_.push_back(
            origin + ": " + std::to_string(replaced) +
            (replaced == 1 ? " byte that is not UTF-8 was" : " bytes that are not UTF-8 were") +
            " read as U+FFFD, the first at " +
            position(bytes, static_cast<std::ptrdiff_t>(firstReplaced)));
        errorReporter().LogError(automation::Error(errors::kDocumentNotWellFormed,
                                                   kDataDocumentSource, loadNotes_.back()),
                                 kDataDocumentSource);
    }
    return true;
}

const std::vector<std::string>& DataDocument::LoadNotes() const {
    return loadNotes_;
}

namespace {

// Appends pugixml's output to a text as it comes.
class TextWriter : public pugi::xml_writer {
  public:
    explicit TextWriter(std::string& text) : text_(text) {}
    void write(const void* data, std::size_t size) override {
        text_.append(static_cast<const char*>(data), size);
    }

  private:
    std::string& text_;
};

// Pairs each element under from with the element of the same name and place among its
// siblings of that name under to, at every depth; texts by their place among texts.
void pairElements(pugi::xml_node from, pugi::xml_node to,
                  std::map<pugi::xml_node, pugi::xml_node>& pairs) {
    const auto kind = [](pugi::xml_node node) {
        return node.type() == pugi::node_element ? std::string("<") + node.name()
               : node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata
                   ? std::string("text")
                   : std::string();
    };
    std::map<std::string, std::vector<pugi::xml_node>> byKind;
    for (pugi::xml_node child = to.first_child(); child; child = child.next_sibling()) {
        byKind[kind(child)].push_back(child);
    }
    std::map<std::string, std::size_t> seen;
    for (pugi::xml_node child = from.first_child(); child; child = child.next_sibling()) {
        const std::string key = kind(child);
        const auto& candidates = byKind[key];
        const std::size_t place = seen[key]++;
        if (!key.empty() && place < candidates.size()) {
            pairs[child] = candidates[place];
            pairElements(child, candidates[place], pairs);
        }
    }
}

}  // namespace

void DataDocument::KeepComments(std::string_view text) {
    pugi::xml_document original;
    const pugi::xml_node root = state_->root();
    if (!root ||
        !original.load_buffer(text.data(), text.size(),
                              (kParseOptions & ~pugi::parse_fragment) | pugi::parse_comments,
                              pugi::encoding_utf8)) {
        return;
    }
    std::map<pugi::xml_node, pugi::xml_node> pairs{{original, state_->xml}};
    if (const pugi::xml_node originalRoot = original.document_element();
        std::string_view(originalRoot.name()) == root.name()) {
        pairs[originalRoot] = root;
        pairElements(originalRoot, root, pairs);
    }
    // In document order, so that a comment after another goes after its copy.
    std::vector<pugi::xml_node> comments;
    const std::function<void(pugi::xml_node)> collect = [&](pugi::xml_node node) {
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_comment) {
                comments.push_back(child);
            } else if (child.type() == pugi::node_element) {
                collect(child);
            }
        }
    };
    collect(original);
    for (const pugi::xml_node comment : comments) {
        pugi::xml_node parent = comment.parent();
        bool lost = false;
        while (!pairs.contains(parent)) {
            parent = parent.parent();
            lost = true;
        }
        pugi::xml_node under = pairs[parent];
        pugi::xml_node after;
        for (pugi::xml_node sibling = comment.previous_sibling(); sibling && !lost && !after;
             sibling = sibling.previous_sibling()) {
            if (const auto paired = pairs.find(sibling); paired != pairs.end()) {
                after = paired->second;
            }
        }
        pairs[comment] = lost    ? under.append_copy(comment)
                         : after ? under.insert_copy_after(comment, after)
                                 : under.prepend_copy(comment);
    }
}

std::string DataDocument::XmlText() const {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (const pugi::xml_node root = state_->root()) {
        TextWriter writer(text);
        // The root, with the comments kept before and after it.
        for (pugi::xml_node node = state_->xml.first_child(); node; node = node.next_sibling()) {
            if (node == root || node.type() == pugi::node_comment) {
                node.print(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
            }
        }
    }
    makeXmlCharacters(text);
    return text;
}

}  // namespace host

namespace host {

std::string placeOf(const IDataElement& element) {
    const auto* own = dynamic_cast<const DataElement*>(&element);
    return own != nullptr ? own->place() : std::string();
}

std::vector<std::string> attributeNames(const IDataElement& element) {
    const auto* own = dynamic_cast<const DataElement*>(&element);
    return own != nullptr ? own->attributeNames() : std::vector<std::string>();
}

std::string writtenContent(const IDataElement& element) {
    const auto* own = dynamic_cast<const DataElement*>(&element);
    if (own == nullptr) {
        return element.Text();
    }
    std::string written;
    TextWriter writer(written);
    for (pugi::xml_node child = own->node().first_child(); child; child = child.next_sibling()) {
        child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    }
    return written;
}

WrittenElement writtenElement(const IDataElement& element) {
    WrittenElement written{element.Name(), {}, writtenContent(element)};
    for (const std::string& name : attributeNames(element)) {
        written.attributes.emplace_back(name, element.GetAttribute(name));
    }
    return written;
}

std::shared_ptr<IDataElement> addWrittenElement(IDataElement& parent,
                                                const WrittenElement& written) {
    const auto child = addWrittenElement(parent, written.name, written.content);
    for (const auto& [name, value] : written.attributes) {
        child->SetAttribute(name, value);
    }
    return child;
}

std::shared_ptr<IDataElement> addWrittenElement(IDataElement& parent, const std::string& name,
                                                const std::string& written) {
    const auto child = parent.AddTextElement(name, "");
    auto* own = dynamic_cast<DataElement*>(child.get());
    // pugixml takes a byte-order mark at the start of what it parses for the text's own and
    // drops it: here it is content. A text that starts so is parsed after a letter of ours,
    // taken off its first text again.
    const bool marked = written.starts_with("\xEF\xBB\xBF");
    const std::string parsed = marked ? "x" + written : std::string();
    const std::string_view text = marked ? std::string_view(parsed) : std::string_view(written);
    pugi::xml_document content;
    if (own == nullptr ||
        !content.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8)) {
        // Not what a reader took as written: kept as its text.
        child->Text(written);
        return child;
    }
    if (marked) {
        pugi::xml_node first = content.first_child();
        if (!first.set_value(std::string(first.value() + 1).c_str())) {
            throw std::bad_alloc();
        }
    }
    for (pugi::xml_node node = content.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element || isText(node)) {
            own->node().append_copy(node);
        }
    }
    settleTexts(own->node());
    return child;
}

}  // namespace host
