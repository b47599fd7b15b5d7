// The host's load log: the sections and messages of one load, readable as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/ILoadLog.h"

namespace host {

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
