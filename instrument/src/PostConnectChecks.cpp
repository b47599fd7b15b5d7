/*
 * Checks the calibration of the connected detectors and tells the user what is overdue or invalid.
 * RunPostConnectChecks goes through the detectors one by one, judging the detector date, the
 * target/filter list and the mAs date as the kind requires. Overdue findings are gathered into one
 * text for a single box at the end, while invalid filters on a detector that is not overdue get
 * their own box at once. A failure with one device becomes a line in the gathered text and does
 * not stop the others.
 */
#include <automation/dates.h>
#include <automation/error.h>
#include <forms/Operator.h>

#include "instrument/CHalvexQuery.h"
#include "instrument/FConnect.h"
#include "instrument/LibraryState.h"
#include "instrument/MCommUtils.h"
#include "instrument/NRdllFunctions.h"
#include "instrument/frmDateTime.h"

namespace instrument {

namespace {
const std::string kCrLf = "\r\n";

// Whether the date's due date lies before today; an impossible date is never overdue.
bool isOverdue(CalDate date) {
    // Rough limits come first because DateSerial accepts out-of-range parts and rolls them over,
    // and takes years below 100 as short forms of later ones.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31 || date.year < 100 ||
        date.year > 9998) {
        return false;
    }
    const CalDate due = dueDate(date);
    try {
        const automation::Date dueDay = automation::DateSerial(due.year, due.month, due.day);
        // A day the month lacks rolls into the next one: 31 April becomes 1 May, whose day 1
        // differs from 31.
        if (automation::Day(dueDay) != due.day) {
            return false;  // 31 April and the like
        }
        // A calibration due today still counts as valid.
        return dueDay < automation::Today();
    } catch (...) {
        automation::recordIfFault();
        return false;
    }
}

std::string paragraph(CalDate date, const std::string& name) {
    const CalDate due = dueDate(date);
    return std::string(18, ' ') + name + " " + T("22460::detector calibration over due.") + kCrLf +
           T("22403::Calibration Date: ") + formatCalDate(date.day, date.month, date.year) + "   " +
           T("22404::Calibration Due Date: ") + formatCalDate(due.day, due.month, due.year) + "   ";
}

void addTo(std::string& collected, const std::string& text) {
    // The line break goes between texts, so the first one starts without a blank line.
    collected += collected.empty() ? text : kCrLf + text;
}

std::vector<std::string> invalidTargetFilters(std::uint32_t id) {
    // The number from this call sizes the buffer the next call fills; with zero there is nothing
    // to fetch and the second call is left out.
    const std::uint8_t n = NR(NRGetNumberOfInvalidTargetFilters, id);
    std::vector<std::string> names;
    if (n == 0) {
        return names;
    }
    std::vector<NRTargetFilterEntry> entries(n, NRTargetFilterEntry{});
    std::uint8_t count = n;
    NR(NRGetAllInvalidTargetFilters, id, entries.data(), &count);
    for (const auto& entry : entries) {
        // Name and terminator: 16 bytes, cut at the first zero even when none ends the name.
        names.push_back(ByteArrayToString(std::span<const char>(entry.Name, 16)));
    }
    return names;
}
// The words for a device whose checks failed: told in the box with the others.
std::string notChecked(const DetectorInfo& entry, const std::string& why) {
    // The plain word stands if the display name cannot be built. This runs inside the caller's
    // catch block, where a further error would leave the loop and lose the remaining devices.
    std::string name = "detector";
    automation::skipOnError([&] { name = GetDetectorDisplayName(entry, 1); });
    return name + ": the calibration could not be checked (" + why + ")";
}
}  // namespace

void RunPostConnectChecks() {
    std::string collected;
    // Works on a copy, because a message box opened in the loop may let other code run that
    // changes the list.
    const std::vector<DetectorInfo> detectors = connectedDetectors();
    for (std::size_t d = 0; d < detectors.size(); ++d) {
        const DetectorInfo& entry = detectors[d];
        const std::int32_t kind = connectedKind(d);
        try {
            const CalDate first = calDate(entry.Calibration.Date);
            const CalDate second = calDate(entry.Calibration.MasDate);
            const bool overdue = isOverdue(first);
            std::vector<std::string> invalid;
            // Of the kinds handled here, 1 and 4 are asked for target/filters, and a blank entry
            // has no serial to ask with.
            if ((kind == 1 || kind == 4) && signedId(entry) > 0) {
                invalid = invalidTargetFilters(entry.NameSerial);
            }
            if (!invalid.empty()) {
                // Below an overdue paragraph the list takes the same 18 spaces of indent; in a box
                // of its own it needs just 3, with 5 at the line's end.
                const std::string lead = overdue ? std::string(18, ' ') : std::string(3, ' ');
                const std::string tail = overdue ? std::string() : std::string(5, ' ');
                std::string list;
                for (const std::string& name : invalid) {
                    list += lead + T("22461::Target/Filter: ") + name + " " + T("22462::Invalid") +
                            tail + kCrLf;
                }
                if (overdue) {
                    // The overdue paragraph and the filter list stay together as one entry, parted
                    // by a blank line.
                    addTo(collected, paragraph(first, GetDetectorDisplayName(entry, 1)) + kCrLf +
                                         kCrLf + list);
                } else {
                    forms::MsgBox(list, forms::iconCritical | forms::okOnly,
                                  T("22459::Calibration Error"));
                }
            } else if ((kind == 1 || kind == 3 || kind == 4 || kind == 5) && overdue) {
                addTo(collected, paragraph(first, GetDetectorDisplayName(entry, 1)));
            }
            // The mAs meter has its own calibration date, judged by itself.
            if ((kind == 2 || kind == 4 || kind == 5) && isOverdue(second)) {
                // Kind 4 or 5 with both dates past due gets two paragraphs, one under each name;
                // kind 2 gets this one alone, since the branches above leave it out.
                collected += kCrLf + paragraph(second, GetDetectorDisplayName(entry, 2));
            }
        } catch (...) {
            automation::recordIfFault();
            // The next device is checked; this one's failure is told with the rest.
            addTo(collected, notChecked(entry, automation::currentError().description()));
        }
    }
    if (!collected.empty()) {
        // The checks are done by now, so a box that cannot be shown is recorded and the caller
        // carries on.
        try {
            forms::MsgBox(collected, forms::iconCritical | forms::okOnly,
                          T("22459::Calibration Error"));
        } catch (...) {
            automation::recordIfFault();
        }
    }
}

}  // namespace instrument
