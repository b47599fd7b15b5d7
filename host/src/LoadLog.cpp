/*
 * Words what a load could not read and collects it in an indented log. The text helpers build a
 * sentence from an element's name, its place and the names its reader knows, and notePassedOver
 * sends such a sentence to the log, or to the error reporter when there is no log. LoadLog keeps
 * one flat list of entries, with the number of sections open when an entry was added as its level;
 * Text turns the levels back into indentation, so the list has to stay in the order of adding.
 * LoadLogSection opens a section when constructed and ends it in close.
 */
#include "host/LoadLog.h"

#include <algorithm>
#include <utility>

#include <automation/error.h>
#include <automation/strings.h>

#include "host/DataDocument.h"
#include "host/ErrorReporter.h"
#include "host/HostErrors.h"
#include "host/IDataElement.h"
#include "service_support.h"

namespace host {

namespace {

// Where each name of the stored forms belongs, to tell one written in the wrong place.
struct Belonging {
    std::string_view name;
    std::string_view where;
};
// The names are compared exactly, letter case included. The second text finishes the sentence "it
// belongs ...", so an entry has to begin with a word such as "in".
constexpr Belonging kBelongings[] = {
    {"SelectedStandards", "in the \"TestTemplate\" itself"},
    {"TestElement", "in the \"TestTemplate\" or a group's \"TestElement\""},
    {"Name", "in a \"TestElement\""},
    {"Description", "in a \"TestElement\""},
    {"Type", "in a \"TestElement\""},
    {"Parameter", "in a \"TestElement\""},
    {"Configuration", "in a \"TestElement\""},
    {"ExpectedResult", "in a \"TestElement\", beside its \"Configuration\""},
    {"ResultItem", "in a \"TestElement\""},
    {"PlugInData", "in a \"Configuration\""},
    {"Standard", "in \"SelectedStandards\" (by ID and Name alone) or an \"ExpectedResult\""},
    {"Result", "in a \"Standard\" of a \"TestElement\"'s \"ExpectedResult\""},
    {"High", "in a \"Result\""},
    {"Low", "in a \"Result\""},
};

}  // namespace

std::string placeNote(const IDataElement& element) {
    const std::string place = placeOf(element);
    return place.empty() ? place : " (" + place + ")";
}

// An empty result means that the element holds elements. A value with no text comes back as an
// empty string instead, so callers can tell an empty value from one that does not read.
std::optional<std::string> readValue(const IDataElement& element, std::string_view what,
                                     std::string_view then,
                                     const std::function<void(const std::string&)>& tell) {
    const IDataElement::ValueText value = element.AsValue();
    if (!value.holdsElements) {
        return std::string(value.text);
    }
    tell(std::string(what) + " (" + automation::quoted(writtenContent(element)) +
         ") does not read: it holds an element, where a value is text alone; " + std::string(then) +
         placeNote(element));
    return std::nullopt;
}

// The lambda refers to the caller's log and source without copying them; that holds because the
// other overload calls tell before it returns and does not keep it.
std::optional<std::string> readValue(const IDataElement& element, std::string_view what,
                                     std::string_view then, const std::shared_ptr<ILoadLog>& log,
                                     const std::string& source) {
    return readValue(element, what, then, [&](const std::string& words) {
        notePassedOver(log, errors::kInvalidElementContent, source, words);
    });
}

// Gives the text without the blanks around it, or nothing when there are just blanks, such as the
// indentation between child elements. For "\n  abc \n" the first other character is at 3 and the
// last at 5, so 5 - 3 + 1 = 3 characters are taken.
std::string strayText(const IDataElement& element) {
    const std::string text = element.Text();
    constexpr const char* kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return {};
    }
    return automation::clipped(
        std::string_view(text).substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

// An exact match is skipped, as its case is not wrong. The result points into the text behind
// known, so that text has to outlive it; an empty result means no match.
std::string_view nameInOtherCase(std::string_view name,
                                 const std::vector<std::string_view>& known) {
    for (const std::string_view k : known) {
        if (k != name && automation::StrComp(k, name, automation::CompareMode::Text) == 0) {
            return k;
        }
    }
    return {};
}

// The first reason that fits is given: a known name in the wrong case, then a name that belongs
// elsewhere, then the caller's own sentence in holds. The parameter in follows the quoted name
// directly, so it has to bring its own leading space or be empty.
std::string unreadElementText(const IDataElement& child, const std::string& in,
                              const std::vector<std::string_view>& known,
                              const std::string& holds) {
    const std::string name = child.Name();
    std::string why;
    if (const std::string_view meant = nameInOtherCase(name, known); !meant.empty()) {
        why = "its name is " + automation::quoted(meant) + " written in the wrong case";
    } else if (const auto* belonging =
                   std::find_if(std::begin(kBelongings), std::end(kBelongings),
                                [&](const Belonging& b) { return b.name == name; });
               belonging != std::end(kBelongings)) {
        why = "it is in the wrong place: it belongs " + std::string(belonging->where);
    } else {
        why = holds;
    }
    return "The element " + automation::quoted(name) + in + " is not read: " + why +
           placeNote(child);
}

// Namespace declarations and "xsi:" attributes belong to XML and its schemas, not to the element,
// so they are passed by without a note.
std::vector<std::string> unreadAttributeTexts(const IDataElement& element, const std::string& of,
                                              const std::vector<std::string_view>& known) {
    std::vector<std::string> texts;
    for (const std::string& name : attributeNames(element)) {
        if (std::find(known.begin(), known.end(), name) != known.end() ||
            name.starts_with("xmlns") || name.starts_with("xsi:")) {
            continue;
        }
        std::string why;
        if (const std::string_view meant = nameInOtherCase(name, known); !meant.empty()) {
            why = "its name is " + automation::quoted(meant) + " written in the wrong case";
        } else {
            why = known.empty() ? std::string("it takes no attribute") : std::string("it takes ");
            for (auto k = known.begin(); k != known.end(); ++k) {
                // Three known names read as A, B and C. The test for the first name comes before
                // the one for the last, so that a single name, which is both, gets no " and " in
                // front.
                why += (k == known.begin()            ? ""
                        : std::next(k) == known.end() ? " and "
                                                      : ", ") +
                       automation::quoted(*k);
            }
        }
        texts.push_back("The attribute " + automation::quoted(name) + " of " + of +
                        " is not read: " + why + placeNote(element));
    }
    return texts;
}

// With no log the note still reaches the error reporter. The severity 2 goes to the log alone, as
// the error carries just number, source and text.
void notePassedOver(const std::shared_ptr<ILoadLog>& log, std::int32_t number,
                    const std::string& source, const std::string& text) {
    if (log) {
        log->AddNote(LoadNote::PassedOver, number, 2, text);
    } else {
        errorReporter().LogError(automation::Error(number, source, text), source);
    }
}

// The handle is taken through log_, since the parameter has been moved from by then; log_ must
// therefore stay declared before handle_. Without a log the handle is 0 and close does nothing.
LoadLogSection::LoadLogSection(std::shared_ptr<ILoadLog> log, const std::string& title,
                               const std::string& text)
    : log_(std::move(log)), handle_(log_ ? log_->BeginSection(title, text) : 0) {}

// The log is let go before the section is ended, so a second call does nothing even if EndSection
// threw. An exception leaving this noexcept function would end the program, hence the catch of
// everything.
void LoadLogSection::close() noexcept {
    const auto log = std::exchange(log_, nullptr);
    if (!log) {
        return;
    }
    try {
        log->EndSection(handle_);
    } catch (...) {
        // A fault of our C++ is recorded as it is taken for an error.
        automation::skipOnError(
            [] { errorReporter().LogError(automation::currentError(), "LoadLogSection"); });
    }
}

std::int32_t LoadLog::BeginSection(const std::string& title, const std::string& text) {
    const std::string shown = text.empty() ? title : title + ": " + text;
    // The level is taken before the handle joins open_: a section opened while none is open gets
    // level 0, and the entries in it level 1.
    entries_.push_back(
        {static_cast<int>(open_.size()), true, 0, 0, shown, LoadNote::Message, shown});
    open_.push_back(nextHandle_);
    return nextHandle_++;
}

void LoadLog::AddMessage(std::int32_t number, std::int32_t severity, const std::string& text,
                         const std::vector<automation::Variant>& arguments) {
    const std::string filled = fillArguments(text, arguments);
    // A message has no phrase in front, so the shown text and the bare words are the same.
    entries_.push_back({static_cast<int>(open_.size()), false, number, severity, filled,
                        LoadNote::Message, filled});
}

void LoadLog::AddNote(LoadNote kind, std::int32_t number, std::int32_t severity,
                      const std::string& words) {
    // The entry keeps the words both with and without this phrase, next to the kind, so neither
    // has to be cut out of the shown text later.
    const char* phrase = kind == LoadNote::PassedOver    ? kPassedOverNote
                         : kind == LoadNote::JudgedAgain ? kJudgedAgainNote
                         : kind == LoadNote::LeftOut     ? kLeftOutNote
                                                         : "";
    entries_.push_back(
        {static_cast<int>(open_.size()), false, number, severity, phrase + words, kind, words});
}

void LoadLog::EndSection(std::int32_t handle) {
    // Closing a section closes the sections opened inside it that were left open.
    const auto it = std::find(open_.begin(), open_.end(), handle);
    // With 1, 2 and 3 open, ending 2 leaves 1. Ending 3 afterwards finds no such handle and
    // changes nothing, so an inner section may be ended after its outer one.
    if (it != open_.end()) {
        open_.erase(it, open_.end());
    }
}

// Notes count as messages; section headings do not.
std::int32_t LoadLog::MessageCount() const {
    return static_cast<std::int32_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.section; }));
}

std::string LoadLog::Text(bool numbers) const {
    // A section is shown only when a message stands in it (or in a section inside it): a
    // load opens one per element and measurement, and most hold nothing to tell. Each is
    // looked into up to its first message, so the walk stays within the depth of nesting.
    std::vector<bool> shown(entries_.size(), true);
    for (std::size_t i = entries_.size(); i-- > 0;) {
        const Entry& entry = entries_[i];
        if (!entry.section) {
            continue;
        }
        bool any = false;
        // The entries after a section belong to it as long as their level is higher. For section
        // 0, section 1, message 2, section 0, the first two sections are shown for the message,
        // and the last has nothing behind it and is dropped.
        for (std::size_t j = i + 1; j < entries_.size() && entries_[j].level > entry.level; ++j) {
            if (!entries_[j].section) {
                any = true;
                break;
            }
        }
        shown[i] = any;
    }
    std::string text;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (!shown[i]) {
            continue;
        }
        text += std::string(static_cast<std::size_t>(entry.level) * 2, ' ');
        // A section has no number or severity of its own, just the zeros it was added with, so its
        // line goes without the brackets.
        if (entry.section || !numbers) {
            text += entry.text + "\n";
        } else {
            text += "[" + errorNumberText(entry.number) + ", severity " +
                    std::to_string(entry.severity) + "] " + entry.text + "\n";
        }
    }
    return text;
}

}  // namespace host
