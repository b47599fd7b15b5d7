#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <automation/error.h>

#include "host/DataDocument.h"
#include "host/DocumentError.h"
#include "host/ErrorReporter.h"
#include "host/HostErrors.h"
#include "host/IDataElement.h"
#include "host/LoadLog.h"
#include "host/PersistenceService.h"
#include "host/atomic_file.h"
#include "test_support.h"

namespace host {
namespace {

using testing::errorNumberOf;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;
using testing::writeFileAtomically;

std::shared_ptr<IDataElement> element(const std::shared_ptr<IDataNodeList>& list, int index) {
    return std::dynamic_pointer_cast<IDataElement>(list->Item(index));
}

// A document with text, attributes and nested elements, including the characters XML has to
// escape and line ends that must come back as they were.
std::shared_ptr<DataDocument> sampleDocument() {
    auto document = std::make_shared<DataDocument>();
    auto root = document->CreateElement("Sequence");
    document->RootElement(root);
    root->SetAttribute("Name", "Tube \"A\" <left> & right");
    auto item = document->CreateElement("ResultItem");
    item->SetAttribute("MTI", "3");
    item->AddTextElement("Comment", "line 1\r\nline 2\ttabbed");
    auto measurement = item->AddTextElement("Measurement", "");
    measurement->SetAttribute("Key", "ER kVp Avg");
    measurement->AddTextElement("Unit", "22200::KV");
    measurement->AddTextElement("Unit", "second");
    root->AppendChild(item);
    root->AddTextElement("Empty", "");
    root->AddTextElement("Text", "Ünïcödé µGy/s");
    return document;
}

void expectSampleContent(const IDataDocument& document) {
    const auto root = document.RootElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Name(), "Sequence");
    EXPECT_EQ(root->GetAttribute("Name"), "Tube \"A\" <left> & right");
    EXPECT_EQ(root->GetAttribute("Missing"), "");
    const auto children = root->ChildNodes();
    ASSERT_EQ(children->Count(), 3);
    const auto item = element(children, 0);
    EXPECT_EQ(item->Name(), "ResultItem");
    EXPECT_EQ(item->GetAttribute("MTI"), "3");
    EXPECT_EQ(item->FindChild("Comment", 0)->Text(), "line 1\r\nline 2\ttabbed");
    const auto measurement = item->FindChild("Measurement", 0);
    ASSERT_TRUE(measurement);
    EXPECT_EQ(measurement->GetAttribute("Key"), "ER kVp Avg");
    EXPECT_EQ(measurement->FindChild("Unit", 0)->Text(), "22200::KV");
    EXPECT_EQ(measurement->FindChild("Unit", 1)->Text(), "second");
    EXPECT_FALSE(measurement->FindChild("Unit", 2));
    EXPECT_FALSE(item->FindChild("Nothing", 0));
    EXPECT_EQ(element(children, 1)->Text(), "");
    EXPECT_FALSE(element(children, 1)->HasChildNodes());
    EXPECT_EQ(element(children, 2)->Text(), "Ünïcödé µGy/s");
    EXPECT_EQ(errorNumberOf([&] { children->Item(3); }), automation::err::kSubscriptOutOfRange);
    EXPECT_EQ(errorNumberOf([&] { children->Item(-1); }), automation::err::kSubscriptOutOfRange);
}

// A document whose memory runs out says so (std::bad_alloc, told as memory by the program),
// never as an element refused with empty names, nor an element silently missing.
TEST(DataDocument, MemoryThatRunsOutIsToldAsMemory) {
    auto document = std::make_shared<DataDocument>();
    auto root = document->CreateElement("Sequence");
    document->RootElement(root);
    pugi::set_memory_management_functions([](std::size_t) -> void* { return nullptr; },
                                          [](void* block) { std::free(block); });
    const struct Restore {
        ~Restore() { pugi::set_memory_management_functions(std::malloc, std::free); }
    } restore;
    const std::vector<std::pair<std::string, std::function<void()>>> makers{
        {"a text element", [&] { root->AddTextElement("Measurement", std::string(64, 'v')); }},
        {"an element", [&] { root->AppendChild(document->CreateElement("ResultItem")); }},
        {"an attribute",
         [&, n = 0]() mutable {
             root->SetAttribute("A" + std::to_string(n++), std::string(64, 'v'));
         }},
    };
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        bool ranOut = false;
        for (int n = 0; n < 100000 && !ranOut; ++n) {
            try {
                make();
            } catch (const std::bad_alloc&) {
                ranOut = true;
            }
        }
        EXPECT_TRUE(ranOut) << "no element was refused for want of memory";
    }
}

TEST(DataDocument, SavedDocumentLoadsBackUnchanged) {
    TempFolder folder;
    const auto path = (folder / "sequence.xml").string();
    sampleDocument()->SaveFile(path);

    DataDocument loaded;
    loaded.LoadFile(path);
    expectSampleContent(loaded);
    EXPECT_EQ(loaded.FileName(), path);
    EXPECT_EQ(loaded.XmlText(), sampleDocument()->XmlText());
}

// The texts read without element objects are what Text() gives, child elements only.
// An element read says where it stood, as a file parsed in place or a text read gives it
// (line ends of either kind, a multi-line attribute before it); one made in memory says
// nothing. Its attributes are listed in order.
TEST(DataDocument, AnElementReadSaysWhereItStood) {
    const TempFolder folder;
    const std::string text = "<a>\r\n  <b x=\"1\"\n     y=\"2\"/>\n\t<c/><d/>\n</a>";
    const std::string path = (folder.path() / "t.xml").string();
    writeFile(path, text);
    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile);
        DataDocument document;
        if (fromFile) {
            document.LoadFile(path);
        } else {
            document.LoadXml(text, "text");
        }
        const auto root = document.RootElement();
        EXPECT_EQ(placeOf(*root), "line 1, column 1");
        const auto b = root->FindChild("b", 0);
        EXPECT_EQ(placeOf(*b), "line 2, column 3");
        EXPECT_EQ(placeOf(*root->FindChild("c", 0)), "line 4, column 2");
        EXPECT_EQ(placeOf(*root->FindChild("d", 0)), "line 4, column 6");
        EXPECT_EQ(attributeNames(*b), (std::vector<std::string>{"x", "y"}));
        EXPECT_EQ(placeNote(*b), " (line 2, column 3)");
        EXPECT_EQ(placeOf(*document.CreateElement("e")), "");
        EXPECT_EQ(placeNote(*root->AddTextElement("f", "")), "");
    }
}

TEST(DataDocument, ChildValuesAreTheChildElementsInOrder) {
    DataDocument document;
    document.LoadXml(
        "<a>lead<!--note--><b><![CDATA[x<y]]></b>between<c/><b>2</b><d><e>deep</e></d></a>",
        "children");
    const auto root = document.RootElement();
    std::vector<std::pair<std::string, std::string>> read;
    for (const auto& child : root->ChildValues()) {
        read.emplace_back(child.name, child.text);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"b", "x<y"}, {"c", ""}, {"b", "2"}, {"d", ""}};
    EXPECT_EQ(read, expected);
    const auto values = root->ChildValues();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto child = element(root->ChildNodes(), static_cast<std::int32_t>(i));
        EXPECT_EQ(child->Text(), expected[i].second);
        // Its element, handed without a search: the same place, the second "b" too.
        EXPECT_EQ(placeOf(*root->ChildElement(values[i])), placeOf(*child));
    }
    EXPECT_TRUE(root->FindChild("c", 0)->ChildValues().empty());
    // A value of no child of the element is refused.
    const auto d = root->FindChild("d", 0);
    EXPECT_EQ(errorNumberOf([&] { d->ChildElement(values[0]); }),
              automation::err::kInvalidProcedureCall);
    EXPECT_EQ(errorNumberOf([&] { root->ChildElement(d->ChildValues()[0]); }),
              automation::err::kInvalidProcedureCall);
    EXPECT_EQ(errorNumberOf([&] { root->ChildElement({}); }),
              automation::err::kInvalidProcedureCall);
}

// A value that holds an element is no value, read the one way by every reader: it reads as
// none, told with its place and quoted as written, and what held it, saved with
// addWrittenElement, reads the same again.
TEST(DataDocument, AValueThatHoldsAnElementIsToldAsWrittenAndKept) {
    const struct {
        const char* content;
        const char* written;  // as quoted
    } cases[] = {
        {"0.0<b/>5", "0.0<b/>5"},
        {"22200::K<b/>V", "22200::K<b/>V"},
        {"<b/>", "<b/>"},
        {"1<!-- n --><b x=\"&lt;\">2<c/></b>&amp;3", "1<b x=\"&lt;\">2<c/></b>&amp;3"},
        {"<![CDATA[<]]><b/>", "<![CDATA[<]]><b/>"},
        // A byte-order mark is a character of the text like any other, first or not.
        {"\xEF\xBB\xBF<b/>", "\xEF\xBB\xBF<b/>"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "1<b/>\xEF\xBB\xBF",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "1<b/>\xEF\xBB\xBF"},
        {"\xEF\xBB\xBF  <b/>", "\xEF\xBB\xBF  <b/>"},
        // In a CDATA section a reference is text, even one to a character XML forbids.
        {"<b><![CDATA[&#0;]]></b>", "<b><![CDATA[&#0;]]></b>"},
        {"<b><![CDATA[&#1;&#9;]]></b><![CDATA[&#x20;]]>",
         "<b><![CDATA[&#1;&#9;]]></b><![CDATA[&#x20;]]>"},
        // A comment is no content, whatever references it holds.
        {"<b>1<!-- &#1; --></b><!-- &#9; --><c/>", "<b>1</b><c/>"},
        // A text of blanks alone is none, however written; beside a text it is text.
        {"<b>1</b>&#9;<c>2</c>", "<b>1</b><c>2</c>"},
        {"<b/>&#32;&#x0A; <c/>&#13;", "<b/><c/>"},
        {"<b/>&#9;x<c/>", "<b/>\tx<c/>"},
        {"<b/>&#9;<![CDATA[ ]]><c/>", "<b/><c/>"},
        {"<b>&#9;</b><c>&#32;<!-- --></c>", "<b/><c/>"},
        // An attribute's value is no markup: what looks like a section there is its text.
        {"<b x=\"&lt;![CDATA[&amp;#1;]]>\"/>", "<b x=\"&lt;![CDATA[&amp;#1;]]>\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        DataDocument document;
        document.LoadXml(std::string("<a>\n  <v>") + c.content + "</v><w>x</w></a>", "text");
        const auto root = document.RootElement();
        const auto v = root->FindChild("v", 0);
        EXPECT_TRUE(v->AsValue().holdsElements);
        EXPECT_EQ(v->AsValue().text, "");
        const auto values = root->ChildValues();
        ASSERT_EQ(values.size(), 2U);
        EXPECT_TRUE(values[0].holdsElements);
        EXPECT_EQ(values[0].text, "");
        EXPECT_FALSE(values[1].holdsElements);
        EXPECT_EQ(values[1].text, "x");
        EXPECT_EQ(writtenContent(*v), c.written);
        std::vector<std::string> told;
        const auto tell = [&](const std::string& words) { told.push_back(words); };
        EXPECT_EQ(readValue(*v, "The value \"v\"", "it is left out", tell), std::nullopt);
        EXPECT_EQ(readValue(*root->FindChild("w", 0), "The value \"w\"", "", tell), "x");
        EXPECT_EQ(told,
                  std::vector<std::string>{"The value \"v\" (" + automation::quoted(c.written) +
                                           ") does not read: it holds an element, where a "
                                           "value is text alone; it is left out (line 2, "
                                           "column 3)"});
        // Kept: saved and read again, it holds the same.
        DataDocument copy;
        copy.RootElement(copy.CreateElement("a"));
        addWrittenElement(*copy.RootElement(), "v", writtenContent(*v));
        DataDocument again;
        again.LoadXml(copy.XmlText(), "saved");
        EXPECT_EQ(writtenContent(*again.RootElement()->FindChild("v", 0)), c.written);
    }
    // A text that is no content of an element is kept as its text; one in pieces, whole.
    DataDocument copy;
    copy.RootElement(copy.CreateElement("a"));
    EXPECT_EQ(addWrittenElement(*copy.RootElement(), "v", "1<b>")->Text(), "1<b>");
    EXPECT_EQ(addWrittenElement(*copy.RootElement(), "v", "1<![CDATA[2]]>3")->AsValue().text,
              "123");
}

// The stored forms the host reads itself take a value that holds an element as none, told
// with its place as written, and read on.
TEST(PersistenceService, AValueThatHoldsAnElementReadsAsNoneAndIsTold) {
    auto& service = persistenceService();
    DataDocument document;
    document.LoadXml(
        "<r><Value Type=\"1\">1<b/>2</Value><Value Type=\"3\"><b/></Value>"
        "<Status Code=\"2\">not <i>judged</i></Status></r>",
        "edited");
    const auto children = document.RootElement()->ChildNodes();
    const LoggedErrors logged;
    for (int i = 0; i < 2; ++i) {
        automation::Variant value = std::string("unchanged");
        std::int32_t type = 7;
        service.ReadValueElement(element(children, i), value, type);
        EXPECT_TRUE(value.isEmpty());
        EXPECT_EQ(type, i == 0 ? 1 : 3);
    }
    std::int32_t status = 0;
    std::string text = "unchanged";
    service.ReadStatusElement(element(children, 2), status, text);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(text, "");
    ASSERT_EQ(logged.Entries().size(), 3U);
    EXPECT_NE(logged.Entries()[0].description.find(
                  "The stored value (\"1<b/>2\") does not read: it holds an element, where a "
                  "value is text alone; it reads as empty (line 1, column 4)"),
              std::string::npos)
        << logged.Entries()[0].description;
    EXPECT_NE(logged.Entries()[2].description.find(
                  "The text of the status 2 (\"not <i>judged</i>\") does not read"),
              std::string::npos)
        << logged.Entries()[2].description;
}

// A value is its element's whole text: comments and processing instructions are no part of it,
// CDATA sections are. Every reader (Text, AsValue, ChildValues, a saved copy) sees the same value.
TEST(DataDocument, AValueIsItsElementsWholeText) {
    const struct {
        const char* xml;
        const char* value;
    } cases[] = {
        {"<v>0.0<!-- dose -->5</v>", "0.05"},
        {"<v>-0.<?note x?>1</v>", "-0.1"},
        {"<v>1<![CDATA[2]]>3</v>", "123"},
        {"<v><![CDATA[<]]><!--c-->&amp;<!--d--></v>", "<&"},
        {"<v>2<!-- a --><!-- b -->5</v>", "25"},
        {"<v><!-- only a note --></v>", ""},
    };
    // Markup before the root splits no text of it; the same markup inside does. What looks like
    // markup inside an instruction or a document type's quotes is their text.
    for (const auto& c : cases) {
        for (const char* prolog :
             {"", "<?xml version=\"1.0\"?>\n<?p q?><!-- before -->\n", "<?p <x a=\"?>\n",
              "<!DOCTYPE a [<!ENTITY e \"<![CDATA[\">]>\n"}) {
            SCOPED_TRACE(std::string(prolog) + c.xml);
            DataDocument document;
            document.LoadXml(std::string(prolog) + "<a>" + c.xml + "<w>x</w></a>", "text");
            const auto root = document.RootElement();
            EXPECT_EQ(root->FindChild("v", 0)->Text(), c.value);
            const auto children = root->ChildValues();
            ASSERT_EQ(children.size(), 2U);
            EXPECT_EQ(children[0].text, c.value);
            EXPECT_EQ(children[1].text, "x");
            DataDocument saved;
            saved.LoadXml(document.XmlText(), "saved");
            EXPECT_EQ(saved.RootElement()->FindChild("v", 0)->Text(), c.value);
            root->FindChild("v", 0)->Text("7");
            EXPECT_EQ(root->FindChild("v", 0)->Text(), "7");
        }
    }
}

TEST(DataDocument, BrokenFilesGiveAClearErrorAndKeepTheContent) {
    TempFolder folder;
    const std::string whole = sampleDocument()->XmlText();
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"empty", ""},
        {"no root", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n"},
        {"mismatched", "<a><b></a></b>"},
        {"two roots", "<a/><b/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "broken.xml";
        writeFile(path, c.content);
        auto document = sampleDocument();
        try {
            document->LoadFile(path.string());
            FAIL() << "loaded";
        } catch (const automation::HostError& error) {
            EXPECT_EQ(error.number(), errors::kDocumentNotWellFormed);
            EXPECT_NE(error.description().find(path.string()), std::string::npos)
                << error.description();
        }
        expectSampleContent(*document);
    }
}

TEST(DataDocument, TruncatedFileNamesWhereItBreaks) {
    DataDocument document;
    try {
        document.LoadXml("<a>\n  <b>\n", "memory");
        FAIL() << "loaded";
    } catch (const automation::Error& error) {
        EXPECT_NE(error.description().find("line 2, column"), std::string::npos)
            << error.description();
    }
    // A file is parsed where it was read, which ends names and shortens references in place:
    // its fault is still told at the place the text gives.
    TempFolder folder;
    const auto path = folder / "broken.xml";
    const std::string text = "<a x='1'\n y='&amp;&#x41;'>\n<b>&lt;&gt;\n</b>\n<c>\n</a>";
    writeFile(path, text);
    const auto description = [](const std::function<void()>& load) {
        try {
            load();
        } catch (const automation::Error& error) {
            return error.description();
        }
        return std::string("loaded");
    };
    const std::string fromFile = description([&] { document.LoadFile(path.string()); });
    EXPECT_EQ(fromFile, description([&] { document.LoadXml(text, path.string()); }));
    EXPECT_NE(fromFile.find("line 6, column"), std::string::npos) << fromFile;
}

// Only XML characters are read and saved: stray bytes are read as U+FFFD with a note, and
// what a program puts in a text that XML cannot hold is saved as U+FFFD, so every saved
// document loads again; characters XML forbids in a file are refused where they stand.
TEST(DataDocument, OnlyXmlCharactersAreReadAndSaved) {
    DataDocument document;
    document.LoadXml("<a>\n  <b>x\xC3(\xFF</b>\n</a>", "memory");
    EXPECT_EQ(document.RootElement()->FindChild("b", 0)->Text(), "x\xEF\xBF\xBD(\xEF\xBF\xBD");
    ASSERT_EQ(document.LoadNotes().size(), 1U);
    EXPECT_EQ(document.LoadNotes()[0],
              "memory: 2 bytes that are not UTF-8 were read as U+FFFD, the first at line 2, "
              "column 7");

    const auto element = document.RootElement()->AddTextElement("c", "bell\x07 \xFE end");
    element->SetAttribute("k", "stx\x02");
    DataDocument again;
    again.LoadXml(document.XmlText(), "saved");
    EXPECT_TRUE(again.LoadNotes().empty());
    EXPECT_EQ(again.RootElement()->FindChild("c", 0)->Text(), "bell\xEF\xBF\xBD \xEF\xBF\xBD end");
    EXPECT_EQ(again.RootElement()->FindChild("c", 0)->GetAttribute("k"), "stx\xEF\xBF\xBD");

    // An attribute's value starts no CDATA section, even with "<" written in it; a reference
    // past the last character is none, however many digits it has.
    for (const char* refused :
         {"<a>\x01</a>", "<a k='&#x1B;'/>", "<a>&#65535;</a>", "<a>\xEF\xBF\xBE</a>",
          "<a k='<![CDATA[&#1;]]>'/>", "<a><b k=\"x<![CDATA[\">&#1;]]></b></a>",
          "<a>&#92222222222;</a>", "<a>&#x1000000041;</a>"}) {
        try {
            DataDocument other;
            other.LoadXml(refused, "memory");
            ADD_FAILURE() << refused;
        } catch (const automation::Error& error) {
            EXPECT_NE(error.description().find("is not allowed in XML at line 1, column"),
                      std::string::npos)
                << error.description();
        }
    }
    // Inside a comment or a CDATA section a reference is text; tab, line ends are allowed.
    EXPECT_NO_THROW(document.LoadXml("<a><!-- &#1; --><![CDATA[&#1;]]>&#9;&#10;&#13;</a>", "m"));
    EXPECT_EQ(
        errorNumberOf([&] { document.LoadXml(std::string("\xFF\xFE<\0a\0/\0>\0", 10), "m"); }),
        errors::kDocumentNotWellFormed);
}

// A reference to an entity XML does not define, and an XML declaration that does not read,
// are refused with their line and column as other malformed XML is; what XML allows loads.
TEST(DataDocument, UndefinedEntitiesAndDamagedDeclarationsAreRefused) {
    const struct {
        const char* text;
        const char* said;  // nullptr: loads
    } cases[] = {
        {"<a>&foo;</a>",
         "the entity \"&foo;\" is not defined (only &lt; &gt; &amp; &apos; "
         "&quot; are) at line 1, column 4"},
        {"<a k='x&nbsp;'/>", "the entity \"&nbsp;\" is not defined"},
        {"<!DOCTYPE a [<!ENTITY e 'x'>]>\n<a>\n &e;</a>", "\"&e;\" is not defined"},
        {"=?xml version=\"1.0\"?>\n<a/>",
         "text stands before the root element at line 1, "
         "column 1"},
        {"<?xml!version=\"1.0\"?>\n<a/>",
         "the XML declaration does not read at line 1, "
         "column 6"},
        {"<?xml version=\"1.0\" encoding=\"UTF-9\"?>\n<a/>",
         "declares the encoding \"UTF-9\"; documents are read in UTF-8 only"},
        {"<?xml version=\"2.0\"?><a/>", "the XML declaration does not read"},
        {"<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", "the XML declaration does not read"},
        {"<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>",
         "an XML declaration stands only at the start at line 1, column 22"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone='yes' ?>\n<a>&lt;&amp;&#38;</a>",
         nullptr},
        {"\xEF\xBB\xBF<?xml version='1.0'?><a k='&quot;&apos;'/>", nullptr},
        {"<?xml-stylesheet href='a?b&c'?><a><![CDATA[&x;]]><!-- &y; --></a>", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DataDocument document;
        if (c.said == nullptr) {
            EXPECT_NO_THROW(document.LoadXml(c.text, "memory"));
            continue;
        }
        try {
            document.LoadXml(c.text, "memory");
            ADD_FAILURE() << "loaded";
        } catch (const automation::HostError& error) {
            EXPECT_EQ(error.number(), errors::kDocumentNotWellFormed);
            EXPECT_NE(error.description().find(c.said), std::string::npos) << error.description();
        }
    }
    DataDocument document;
    document.LoadXml("<a>&lt;&amp;&#38;</a>", "memory");
    EXPECT_EQ(document.RootElement()->Text(), "<&&");
}

// XML that is not well-formed is refused with its place, from a file (parsed where it was
// read) as from a text, and the document keeps what it held: what a parser would pass over
// (character data after the root element, an attribute given twice) included.
TEST(DataDocument, NotWellFormedDocumentsAreRefusedWithTheirPlace) {
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"<a/>\ngarbage\n", "character data follows the root element \"a\" at line 2, column 1"},
        {"<a>\n  <b/>\n</a>  &amp;x",
         "character data follows the root element \"a\" at line 3, column 7"},
        {"<a/><![CDATA[x]]>", "character data follows the root element \"a\" at line 1, column 5"},
        {"<a/>\n<!-- fine -->\n<b/>",
         "an element follows the root element \"a\" at line 3, column 1"},
        {"<a>\n  <b TestID=\"200\" TestID=\"300\"/>\n</a>",
         "the attribute \"TestID\" of the element \"b\" is given twice at line 2, column 19"},
        {"<a x='&amp;' y=\"'\"\n   x='2'/>",
         "the attribute \"x\" of the element \"a\" is given twice at line 2, column 4"},
        {"garbage<a/>", "text stands before the root element at line 1, column 1"},
        // What the XML reader itself finds, in the system's words with its place.
        {"<TestTemplate><TestElement PlugIn=x",
         "an attribute that does not read (an attribute is written name=\"value\") at line 1, "
         "column 35"},
        {"<a>\n<b></c>\n</a>",
         "an end tag that does not close the element open there, or an element not closed before "
         "the end at line 2, column 6"},
        {"<a><!-- x</a>", "a comment (<!--...-->) that is not closed at line 1, column 13"},
        {"<a><![CDATA[x</a>",
         "a CDATA section (<![CDATA[...]]>) that is not closed at line 1, column 17"},
        {"<a>x</a><",
         "a \"<\" that begins no element, end tag, comment or declaration at line 1, "
         "column 9"},
        {"<a><?pi x</a>",
         "a declaration or processing instruction (<?...?>) that does not read or is not closed "
         "at line 1, column 13"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto path = folder / "broken.xml";
        writeFile(path, c.text);
        for (const bool fromFile : {false, true}) {
            auto document = sampleDocument();
            try {
                if (fromFile) {
                    document->LoadFile(path.string());
                } else {
                    document->LoadXml(c.text, path.string());
                }
                ADD_FAILURE() << "loaded";
            } catch (const DocumentError& error) {
                EXPECT_EQ(error.number(), errors::kDocumentNotWellFormed);
                EXPECT_EQ(error.description(),
                          path.string() + " is not a well-formed document: " + c.said);
                // The fault as data, for a program to word.
                EXPECT_EQ(error.fault().kind, DocumentFault::Kind::notWellFormed);
                EXPECT_EQ(error.fault().origin, path.string());
                EXPECT_EQ(error.fault().detail(), c.said);
                EXPECT_TRUE(error.fault().place.starts_with("line ")) << error.fault().place;
            }
            expectSampleContent(*document);
        }
    }
    // Many attributes, one repeated far from the first.
    std::string many = "<a";
    for (int i = 0; i < 40; ++i) {
        many += " k" + std::to_string(i) + "='" + std::to_string(i) + "'";
    }
    DataDocument document;
    EXPECT_NO_THROW(document.LoadXml(many + "/>", "memory"));
    try {
        document.LoadXml(many + " k3='x'/>", "memory");
        ADD_FAILURE() << "loaded";
    } catch (const automation::HostError& error) {
        EXPECT_NE(error.description().find("the attribute \"k3\" of the element \"a\" is given "
                                           "twice at line 1, column " +
                                           std::to_string(many.size() + 2)),
                  std::string::npos)
            << error.description();
    }
}

// A value longer than any the system writes in its place is refused with its place, from a
// file (whose read ends there) or a text alike: any text or attribute past 1 MiB, a
// waveform's samples past what the largest detector section holds; the longest the system
// writes reads.
TEST(DataDocument, ValuesLongerThanTheSystemWritesAreRefusedWithTheirPlace) {
    const std::string mib(std::size_t{1} << 20, '7');
    // Markup of every kind, more than two parts of a file's read long, so that some stands
    // across the parts.
    std::string many = "<a>";
    while (many.size() < std::size_t{9} << 20) {
        many += "<b x='1' y=\"a>b\">text</b><!-- c --><![CDATA[d]]><?p q?>\n";
    }
    const struct {
        const char* name;
        std::string text;
        std::string said;  // empty: it reads
    } cases[] = {
        {"an attribute", "<a>\n  <b x='1' y=\"" + mib + "8\"/></a>",
         "an attribute of the element \"b\" is longer than any the system writes (1 MiB) at "
         "line 2, column 14"},
        {"a text", "<a>\n<b>" + mib + "8</b></a>",
         "the text of the element \"b\" is longer than any the system writes there (1 MiB) at "
         "line 2, column 4"},
        {"a CDATA section", "<a><b><![CDATA[" + mib + "8]]></b></a>",
         "the text of the element \"b\" is longer than any the system writes there (1 MiB) at "
         "line 1, column 16"},
        {"a text after a waveform's", "<a><Waveform>1</Waveform>" + mib + "8</a>",
         "a text is longer than any the system writes there (1 MiB) at line 1, column 26"},
        {"the longest text and attribute",
         "<a x='" + mib + "'><!-- " + mib + mib + " --><b>" + mib + "</b></a>", ""},
        {"a waveform's samples past 1 MiB", "<a><Waveform>" + mib + mib + "</Waveform></a>", ""},
        {"markup across the parts read", many + "</a>", ""},
        // A value is its element's whole text, however comments, processing instructions
        // and CDATA sections split it: measured whole, told where it begins.
        {"a text split by comments and CDATA",
         "<a>\n<b>" + mib.substr(1000) + "<!---->" + mib.substr(0, 500) + "<?p?><![CDATA[" +
             mib.substr(0, 501) + "]]></b></a>",
         "the text of the element \"b\" is longer than any the system writes there (1 MiB) at "
         "line 2, column 4"},
        {"a text split into pieces of 1 MiB together",
         "<a><b>" + mib.substr(1) + "<!---->7</b></a>", ""},
        {"texts of elements side by side", "<a><b>" + mib + "</b><b>" + mib + "</b></a>", ""},
        {"a long text after a waveform of 10 MiB",
         "<a><Waveform>" + std::string(std::size_t{10} << 20, '1') + "</Waveform>\n<b>" + mib +
             "8</b></a>",
         "the text of the element \"b\" is longer than any the system writes there (1 MiB) at "
         "line 2, column 4"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "long.xml";
        writeFile(path, c.text);
        for (const bool fromFile : {false, true}) {
            DataDocument document;
            try {
                if (fromFile) {
                    document.LoadFile(path.string());
                } else {
                    document.LoadXml(c.text, path.string());
                }
                EXPECT_EQ(c.said, "") << "loaded";
            } catch (const DocumentError& error) {
                // The document is XML: it is refused for its size, not as ill-formed.
                EXPECT_EQ(error.description(),
                          path.string() + " is refused for its size: " + c.said);
                EXPECT_EQ(error.fault().kind, DocumentFault::Kind::refusedForSize);
                EXPECT_EQ(error.fault().detail(), c.said);
            }
        }
    }
}

TEST(DataDocument, MissingOrUnreadableFilesRaiseFileErrors) {
    TempFolder folder;
    DataDocument document;
    EXPECT_EQ(errorNumberOf([&] { document.LoadFile((folder / "none.xml").string()); }),
              automation::err::kFileNotFound);
    EXPECT_EQ(errorNumberOf([&] { document.LoadFile((folder / "no/such/none.xml").string()); }),
              automation::err::kPathNotFound);
    EXPECT_EQ(errorNumberOf([&] { document.LoadFile(folder.path().string()); }),
              automation::err::kPathFileAccessError);
    // A named pipe without a writer is named, not waited for.
    const auto pipe = folder / "pipe.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    try {
        document.LoadFile(pipe.string());
        ADD_FAILURE() << "loaded";
    } catch (const automation::Error& error) {
        EXPECT_EQ(error.number(), automation::err::kPathFileAccessError);
        ASSERT_TRUE(error.fileCause()) << error.description();
        EXPECT_EQ(error.fileCause()->kind, platform::FileFault::refused);
        EXPECT_EQ(error.fileCause()->reason, "it is a named pipe, not a file");
        EXPECT_EQ(error.fileCause()->path, pipe);
    }
}

TEST(DataDocument, ABackslashIsACharacterOfTheName) {
    // "a\\b.xml" beside a folder "a" holding "b.xml": the file named is the one read and
    // written, never a/b.xml.
    TempFolder folder;
    std::filesystem::create_directory(folder / "a");
    writeFile(folder / "a" / "b.xml", "<Other/>");
    writeFile(folder / "a\\b.xml", "<Named/>");
    const std::string named = (folder / "a\\b.xml").string();
    DataDocument document;
    document.LoadFile(named);
    EXPECT_EQ(document.RootElement()->Name(), "Named");
    EXPECT_EQ(document.FileName(), named);
    document.SaveFile((folder / "c\\d.xml").string());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "c\\d.xml"));
    EXPECT_EQ(readFile(folder / "a" / "b.xml"), "<Other/>");
    // Without a file of that name, the error names it as written.
    try {
        document.LoadFile((folder / "x\\y.xml").string());
        ADD_FAILURE() << "loaded";
    } catch (const automation::Error& error) {
        EXPECT_EQ(error.number(), automation::err::kFileNotFound);
        EXPECT_NE(error.description().find("x\\y.xml"), std::string::npos) << error.description();
    }
}

TEST(DataDocument, DeepNestingIsRefused) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "<a>";
    }
    DataDocument document;
    EXPECT_EQ(errorNumberOf([&] { document.LoadXml(text, "deep"); }),
              errors::kDocumentNotWellFormed);
    // Well formed but too deep: told where the first element past the depth stands.
    for (int i = 0; i < 300; ++i) {
        text += "</a>";
    }
    try {
        document.LoadXml(text, "deep");
        ADD_FAILURE() << "loaded";
    } catch (const automation::HostError& error) {
        EXPECT_EQ(error.description(),
                  "deep is not a well-formed document: its elements nest deeper than 256 levels "
                  "at line 1, column " +
                      std::to_string(257 * 3 + 1));
    }
}

TEST(DataDocument, InterruptedSaveLeavesTheOldFileWhole) {
    TempFolder folder;
    const auto path = folder / "sequence.xml";
    sampleDocument()->SaveFile(path.string());
    const std::string before = readFile(path);

    const std::string other = "<?xml version=\"1.0\"?>\n<Other/>\n";
    EXPECT_THROW(writeFileAtomically(path, other, [] { throw std::runtime_error("power cut"); }),
                 std::runtime_error);

    EXPECT_EQ(readFile(path), before);
    // No temporary file is left behind either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator{}),
              1);
}

TEST(DataDocument, SaveIntoAMissingFolderFailsAndCreatesNothing) {
    TempFolder folder;
    EXPECT_EQ(errorNumberOf(
                  [&] { sampleDocument()->SaveFile((folder / "missing/sequence.xml").string()); }),
              automation::err::kPathNotFound);
    EXPECT_EQ(errorNumberOf([] { DataDocument().SaveFile("/tmp/never.xml"); }),
              errors::kDocumentNotSaved);
}

TEST(DataDocument, ElementsAreCreatedDetachedAndMovedByAppendChild) {
    DataDocument document;
    EXPECT_FALSE(document.RootElement());
    auto root = document.CreateElement("Root");
    auto a = document.CreateElement("A");
    auto b = document.CreateElement("B");
    document.RootElement(root);
    root->AppendChild(a);
    root->AppendChild(b);
    a->AppendChild(b);  // moves b under a
    EXPECT_EQ(root->ChildNodes()->Count(), 1);
    EXPECT_EQ(a->FindChild("B", 0)->Name(), "B");
    // An element cannot go into itself or its descendants, nor into another document.
    EXPECT_EQ(errorNumberOf([&] { b->AppendChild(a); }), automation::err::kInvalidProcedureCall);
    DataDocument other;
    EXPECT_EQ(errorNumberOf([&] { other.CreateElement("X")->AppendChild(a); }),
              automation::err::kInvalidProcedureCall);
    EXPECT_EQ(document.XmlText(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n  <A>\n    <B />\n  </A>\n"
              "</Root>\n");
}

// A document made anew from one a person annotated keeps the person's comments: each under
// its element (by name and place among its namesakes), after the sibling it followed (the
// nearest earlier one left), one whose element is gone last under the nearest left.
TEST(DataDocument, CommentsOfTheLoadedDocumentAreKeptInTheirPlaces) {
    DataDocument document;
    document.LoadXml("<Root><A/><B><C>1</C></B><B><C>2</C></B><D/></Root>", "made");
    document.KeepComments(
        "<!-- first -->\n<Root><!-- opens --><A/><!-- after A --><!-- and again -->"
        "<B><C>1</C></B><B><!-- in the second B --><C>2<!-- in C --></C></B>"
        "<Gone/><!-- after a gone sibling --><Gone><!-- in a gone element --></Gone>"
        "<D/></Root><!-- last -->");
    EXPECT_EQ(document.XmlText(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!-- first -->\n"
              "<Root>\n"
              "  <!-- opens -->\n"
              "  <A />\n"
              "  <!-- after A -->\n"
              "  <!-- and again -->\n"
              "  <B>\n"
              "    <C>1</C>\n"
              "  </B>\n"
              "  <B>\n"
              "    <!-- in the second B -->\n"
              "    <C>2<!-- in C -->\n"
              "    </C>\n"
              "  </B>\n"
              "  <!-- after a gone sibling -->\n"
              "  <D />\n"
              "  <!-- in a gone element -->\n"
              "</Root>\n"
              "<!-- last -->\n");
    // The text keeps its value; a text that does not read adds nothing.
    DataDocument again;
    again.LoadXml(document.XmlText(), "saved");
    EXPECT_NE(again.XmlText().find("<C>2</C>"), std::string::npos) << again.XmlText();
    const std::string before = document.XmlText();
    document.KeepComments("<Root><!-- cut");
    EXPECT_EQ(document.XmlText(), before);
}

// In a comment a reference is text: kept as written, even one to a character XML forbids.
TEST(DataDocument, AReferenceInACommentIsKeptAsWritten) {
    DataDocument document;
    document.LoadXml("<Root/>", "made");
    document.KeepComments("<!-- &#0; and &#x1; --><Root/>");
    EXPECT_NE(document.XmlText().find("<!-- &#0; and &#x1; -->"), std::string::npos)
        << document.XmlText();
}

TEST(DataDocument, NamesMustBeXmlNames) {
    DataDocument document;
    for (const char* name : {"", "two words", "1st", "a<b", "a&b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorNumberOf([&] { document.CreateElement(name); }),
                  automation::err::kInvalidProcedureCall);
    }
    auto element = document.CreateElement("ExpectedResult");
    EXPECT_EQ(errorNumberOf([&] { element->SetAttribute("bad name", "x"); }),
              automation::err::kInvalidProcedureCall);
    element->Name("Standards");
    EXPECT_EQ(element->Name(), "Standards");
    // Whatever name a read document holds, a save can write again (a name may begin with ':').
    for (const char* name : {":", ":T", "a:b", "_x", "\xC3\xA9t\xC3\xA9"}) {
        SCOPED_TRACE(name);
        DataDocument read;
        read.LoadXml("<" + std::string(name) + "/>", "names");
        EXPECT_EQ(document.CreateElement(read.RootElement()->Name())->Name(), name);
    }
}

TEST(DataDocument, ElementsStayValidWhenTheRootIsReplaced) {
    DataDocument document;
    auto first = document.CreateElement("First");
    document.RootElement(first);
    auto child = first->AddTextElement("Child", "kept");
    document.RootElement(document.CreateElement("Second"));
    EXPECT_EQ(document.RootElement()->Name(), "Second");
    EXPECT_EQ(child->Text(), "kept");
}

TEST(PersistenceService, ValueAndStatusElementsRoundTrip) {
    auto& service = persistenceService();
    auto document = service.CreateDocument();
    const struct {
        automation::Variant value;
        std::int32_t type;
        automation::Variant expected;
        std::int32_t expectedType;
    } cases[] = {
        {12.5, 1, 12.5, 1},
        {std::int32_t{-3}, 2, -3.0, 2},
        {std::string("0.1"), 1, 0.1, 1},
        {automation::Variant(), 1, automation::Variant(), 1},
        {std::string("22237::Pass"), 5, std::string("22237::Pass"), 5},
        {true, 3, true, 3},
        {std::string("OL"), 1, std::string("OL"), 5},  // not a number: kept as text
        {std::string(""), 5, std::string(""), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString());
        automation::Variant value;
        std::int32_t type = -1;
        service.ReadValueElement(service.CreateValueElement(document, c.value, c.type), value,
                                 type);
        EXPECT_EQ(type, c.expectedType);
        EXPECT_EQ(value.type(), c.expected.type());
        EXPECT_TRUE(value == c.expected);
    }

    std::int32_t status = 0;
    std::string text;
    service.ReadStatusElement(service.CreateStatusElement(document, 2, "failed <twice>"), status,
                              text);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(text, "failed <twice>");
}

TEST(PersistenceService, EditedValueAndStatusElementsRaiseClearErrors) {
    auto& service = persistenceService();
    DataDocument document;
    document.LoadXml(
        "<r><Status Code=\"two\"/><Other/><Status Code=\"99\"/><Status Code=\"-1\"/>"
        "<Value Type=\"1\">12,5</Value><Value Type=\"3\">yes</Value>"
        "<Value Type=\"x\">1</Value></r>",
        "edited");
    const auto children = document.RootElement()->ChildNodes();
    for (int i = 4; i < 7; ++i) {
        automation::Variant value = std::string("unchanged");
        std::int32_t type = 7;
        EXPECT_EQ(
            errorNumberOf([&] { service.ReadValueElement(element(children, i), value, type); }),
            errors::kInvalidElementContent);
        EXPECT_EQ(value.toString(), "unchanged");
        EXPECT_EQ(type, 7);
    }
    std::int32_t status = 5;
    std::string text;
    EXPECT_EQ(errorNumberOf([&] { service.ReadStatusElement(element(children, 0), status, text); }),
              errors::kInvalidElementContent);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(errorNumberOf([&] { service.ReadStatusElement(element(children, 1), status, text); }),
              errors::kWrongElement);
    // A whole number that is no status code.
    for (int i : {2, 3}) {
        EXPECT_EQ(
            errorNumberOf([&] { service.ReadStatusElement(element(children, i), status, text); }),
            errors::kInvalidElementContent);
        EXPECT_EQ(status, 5);
    }
}

TEST(LoadLog, SectionsNestAndCloseOnce) {
    LoadLog log;
    const auto outer = log.BeginSection("Loading Result Data", "");
    EXPECT_NE(outer, 0);
    const auto inner = log.BeginSection("Measurement", "ER kVp Avg");
    log.AddMessage(errors::kInvalidElementContent, 2, "Key %%1 is missing", {"ER HVL"});
    log.EndSection(outer);  // closes the inner one as well
    log.EndSection(inner);  // already closed: ignored
    log.AddMessage(1, 1, "after");
    // Sections that hold no message, also nested, are not shown.
    log.EndSection(log.BeginSection("Measurement", "ER HVL"));
    const auto empty = log.BeginSection("Test element", "100");
    log.EndSection(log.BeginSection("Loading Result Data", ""));
    log.EndSection(empty);
    EXPECT_EQ(log.MessageCount(), 2);
    EXPECT_EQ(log.Text(),
              "Loading Result Data\n"
              "  Measurement: ER kVp Avg\n"
              "    [0x80048A04, severity 2] Key ER HVL is missing\n"
              "[1, severity 1] after\n");
    // Without numbers, the words alone.
    EXPECT_EQ(log.Text(false),
              "Loading Result Data\n"
              "  Measurement: ER kVp Avg\n"
              "    Key ER HVL is missing\n"
              "after\n");
}

// A note is shown after its kind's opening phrase and carries its kind and its own words, so
// a host sorts notes without reading their text.
TEST(LoadLog, NotesCarryTheirKind) {
    LoadLog log;
    log.AddMessage(1, 2, "Passed over: written by hand");
    log.AddNote(LoadNote::PassedOver, 2, 2, "The value \"x\" does not read");
    log.AddNote(LoadNote::JudgedAgain, 3, 2, "The stored status \"Passed\" fails");
    log.AddNote(LoadNote::LeftOut, 4, 2, " (test ID \"7\"): no plug-in");
    const struct {
        LoadNote kind;
        const char* text;
        const char* words;
    } expected[] = {
        {LoadNote::Message, "Passed over: written by hand", "Passed over: written by hand"},
        {LoadNote::PassedOver, "Passed over: The value \"x\" does not read",
         "The value \"x\" does not read"},
        {LoadNote::JudgedAgain, "Judged again: The stored status \"Passed\" fails",
         "The stored status \"Passed\" fails"},
        {LoadNote::LeftOut, "A stored test element was left out (test ID \"7\"): no plug-in",
         " (test ID \"7\"): no plug-in"},
    };
    ASSERT_EQ(log.Entries().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(log.Entries()[i].kind, expected[i].kind);
        EXPECT_EQ(log.Entries()[i].text, expected[i].text);
        EXPECT_EQ(log.Entries()[i].words, expected[i].words);
    }
}

// A section guard closes its section on every way out of a load, an error's too; a log that
// fails to close one has the failure logged, not thrown into the load.
TEST(LoadLog, ASectionGuardClosesItOnEveryWayOut) {
    struct Case {
        const char* name;
        std::function<void()> inside;
    };
    const Case cases[] = {
        {"through", [] {}},
        {"a run-time error", [] { automation::raise(automation::err::kTypeMismatch); }},
        {"another exception", [] { throw std::runtime_error("no reader"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto log = std::make_shared<LoadLog>();
        try {
            const LoadLogSection section(log, "Loading Result Data", "");
            log->AddMessage(1, 1, "inside");
            c.inside();
        } catch (...) {
        }
        log->AddMessage(2, 1, "after");
        EXPECT_EQ(log->Text(),
                  "Loading Result Data\n  [1, severity 1] inside\n[2, severity 1] after\n");
    }
    LoadLogSection none(nullptr, "Loading Result Data", "");
    none.close();

    class FailingLog : public ILoadLog {
      public:
        std::int32_t BeginSection(const std::string&, const std::string&) override { return 1; }
        void AddMessage(std::int32_t, std::int32_t, const std::string&,
                        const std::vector<automation::Variant>&) override {}
        void AddNote(LoadNote, std::int32_t, std::int32_t, const std::string&) override {}
        void EndSection(std::int32_t) override {
            automation::raise(automation::err::kInternalError);
        }
    };
    errorReporter().Clear();
    EXPECT_NO_THROW(LoadLogSection(std::make_shared<FailingLog>(), "Loading Result Data", ""));
    EXPECT_NE(errorReporter().Text().find("LoadLogSection"), std::string::npos)
        << errorReporter().Text();
    errorReporter().Clear();
}

}  // namespace
}  // namespace host
