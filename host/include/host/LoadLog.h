// The host's load log: the sections and messages of one load, readable as text.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/ILoadLog.h"

namespace host {

// The load log's note of an error that a stored element logged and went past while it loaded
// (a value that does not read, a table cut short, an element of no known name) starts with
// this: what it stands for was not loaded, so a host tells its user.
inline constexpr const char* kPassedOverNote = "Passed over: ";

// The load log's note of a stored status that its stored values and limits, judged again as
// they are read, do not give (a pass beside a value its limit fails): what is read holds the
// judgement made now, and a host tells its user where the stored one stood.
inline constexpr const char* kJudgedAgainNote = "Judged again: ";

// The load log's note of a stored child that could not be made again starts with this, so a
// host can tell a load with elements left out from one with notes only.
inline constexpr const char* kLeftOutNote = "A stored test element was left out";

// Notes in the log what a load passes over (kPassedOverNote before the text); without a log
// the error reporter logs it, so that an enclosing LoggedErrors collects it.
void notePassedOver(const std::shared_ptr<ILoadLog>& log, std::int32_t number,
                    const std::string& source, const std::string& text);

class IDataElement;

// " (line 12, column 5)": where a stored element stood in the text it was read from; empty
// for one made in memory.
std::string placeNote(const IDataElement& element);

// What a reader says of a child element it does not take: "The element "result" in the
// standard "OWN" is not read: " and why, its place after it. A known name in another case is
// that name in the wrong case; a name of the stored forms that belongs elsewhere is in the
// wrong place (where it belongs said); any other name is unknown, and holds says what the
// parent holds ("it holds \"Result\""). in names the parent (" in the standard \"OWN\""), or
// is empty.
std::string unreadElementText(const IDataElement& child, const std::string& in,
                              const std::vector<std::string_view>& known, const std::string& holds);

// What a reader says of each attribute of element it does not take (known the names it
// takes; those of XML's own, xmlns and xsi:, are no template's and pass): "The attribute "key"
// of the result "ER Adjacent" in the standard "OWN" is not read: its name is "Key" written in
// the wrong case (line 12, column 9)". of names the element.
std::vector<std::string> unreadAttributeTexts(const IDataElement& element, const std::string& of,
                                              const std::vector<std::string_view>& known);

// Reads element as a value, the one way every stored value is read (IDataElement::AsValue): its
// whole text. An element that holds an element holds no value: it reads as none, and tell is
// given the words that say so, what naming it ("The unit of the measurement \"kVp Avg\""),
// quoting it as written, then what follows ("it is left out") and its place:
//   The unit of the measurement "kVp Avg" ("22200::K<b/>V") does not read: it holds an
//   element, where a value is text alone; it is left out (line 12, column 9)
// A reader that saves the element again keeps it as written (writtenContent,
// addWrittenElement in DataDocument.h).
std::optional<std::string> readValue(const IDataElement& element, std::string_view what,
                                     std::string_view then,
                                     const std::function<void(const std::string&)>& tell);
// The same, told as a load passes a value over (notePassedOver in log, from source).
std::optional<std::string> readValue(const IDataElement& element, std::string_view what,
                                     std::string_view then, const std::shared_ptr<ILoadLog>& log,
                                     const std::string& source);

// The text an element holds beside its child elements, without the blanks around it; empty
// when it holds none. An element of elements reads none of it: a reader tells it.
std::string strayText(const IDataElement& element);

// The known name that name writes in another case; empty when there is none.
std::string_view nameInOtherCase(std::string_view name, const std::vector<std::string_view>& known);

// A section of a load log, open while this lives: closed on every way out of the load, an
// error's too, or earlier by close(). Without a log it does nothing. A failure to close is
// logged, never thrown.
class LoadLogSection {
  public:
    LoadLogSection(std::shared_ptr<ILoadLog> log, const std::string& title,
                   const std::string& text);
    ~LoadLogSection() { close(); }
    LoadLogSection(const LoadLogSection&) = delete;
    LoadLogSection& operator=(const LoadLogSection&) = delete;

    void close() noexcept;

  private:
    std::shared_ptr<ILoadLog> log_;
    std::int32_t handle_ = 0;
};

class LoadLog : public ILoadLog {
  public:
    struct Entry {
        int level = 0;         // nesting depth of the section it stands in
        bool section = false;  // a section title (true) or a message
        std::int32_t number = 0;
        std::int32_t severity = 0;
        std::string text;  // as shown: a note's opening phrase, then its words
        LoadNote kind = LoadNote::Message;
        std::string words;  // its own words, without a note's opening phrase
    };

    std::int32_t BeginSection(const std::string& title, const std::string& text) override;
    void AddMessage(std::int32_t number, std::int32_t severity, const std::string& text,
                    const std::vector<automation::Variant>& arguments = {}) override;
    void AddNote(LoadNote kind, std::int32_t number, std::int32_t severity,
                 const std::string& words) override;
    void EndSection(std::int32_t handle) override;

    const std::vector<Entry>& Entries() const { return entries_; }
    std::int32_t MessageCount() const;
    // One line per entry, indented by section; a message as "[number, severity] text", or
    // as its text alone without numbers.
    std::string Text(bool numbers = true) const;

  private:
    std::vector<Entry> entries_;
    std::vector<std::int32_t> open_;  // handles of the open sections, innermost last
    std::int32_t nextHandle_ = 1;
};

}  // namespace host
