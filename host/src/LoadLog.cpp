#include "host/LoadLog.h"

#include <algorithm>

#include "host/ErrorReporter.h"
#include "service_support.h"

namespace host {

void notePassedOver(const std::shared_ptr<ILoadLog>& log, std::int32_t number,
                    const std::string& source, const std::string& text) {
    if (log) {
        log->AddMessage(number, 2, kPassedOverNote + text);
    } else {
        errorReporter().LogError(automation::Error(number, source, text), source);
    }
}

std::int32_t LoadLog::BeginSection(const std::string& title, const std::string& text) {
    entries_.push_back(
        {static_cast<int>(open_.size()), true, 0, 0, text.empty() ? title : title + ": " + text});
    open_.push_back(nextHandle_);
    return nextHandle_++;
}

void LoadLog::AddMessage(std::int32_t number, std::int32_t severity, const std::string& text,
                         const std::vector<automation::Variant>& arguments) {
    entries_.push_back(
        {static_cast<int>(open_.size()), false, number, severity, fillArguments(text, arguments)});
}

void LoadLog::EndSection(std::int32_t handle) {
    // Closing a section closes the sections opened inside it that were left open.
    const auto it = std::find(open_.begin(), open_.end(), handle);
    if (it != open_.end()) {
        open_.erase(it, open_.end());
    }
}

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
