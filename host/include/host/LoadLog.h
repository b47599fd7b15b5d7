// The host's load log: the sections and messages of one load, readable as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/ILoadLog.h"

namespace host {

// The load log's note of an error that a stored element logged and went past while it loaded
// (a value that does not read, a table cut short, an element of no known name) starts with
// this: what it stands for was not loaded, so a host tells its user.
inline constexpr const char* kPassedOverNote = "Passed over: ";

// Notes in the log what a load passes over (kPassedOverNote before the text); without a log
// the error reporter logs it, so that an enclosing LoggedErrors collects it.
void notePassedOver(const std::shared_ptr<ILoadLog>& log, std::int32_t number,
                    const std::string& source, const std::string& text);

class LoadLog : public ILoadLog {
  public:
    struct Entry {
        int level = 0;         // nesting depth of the section it stands in
        bool section = false;  // a section title (true) or a message
        std::int32_t number = 0;
        std::int32_t severity = 0;
        std::string text;
    };

    std::int32_t BeginSection(const std::string& title, const std::string& text) override;
    void AddMessage(std::int32_t number, std::int32_t severity, const std::string& text,
                    const std::vector<automation::Variant>& arguments = {}) override;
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
