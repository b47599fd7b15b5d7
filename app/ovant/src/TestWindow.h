// What a window that shows waits for, as an unattended run must know it: a test's window
// whose run goes on waits for the detector's exposures, and no script or person can hurry
// them; an idle one waits for the person (or script) to press Start, or Next once the test
// is evaluated; the survey, which takes no exposures, waits for a mark on every item of its
// checklist, then Next; any other window waits for an action.
#pragma once

#include <string>
#include <vector>

namespace forms {
class Form;
}
namespace host {
class ITestElement;
}

namespace ovant {

enum class Awaited { detector, start, next, checklist, action };

// What window waits for.
Awaited awaitedIn(const forms::Form& window);
// Whether the window may close by itself: a timer of its own runs (a scan's).
bool mayCloseItself(const forms::Form& window);
// The shown window that runs element's test (holds a test-guide toolbar given the element);
// nullptr when none shows.
const forms::Form* testWindowOf(const host::ITestElement& element);
// The captions of the commands the test itself offers in its window's toolbar now (enabled,
// shown), as Wake Up Detector while its detector sleeps.
std::vector<std::string> offeredCommands(const forms::Form& window);
// The name a script gives the survey's checklist in window ("irvResult.sGridResult"); empty
// when the window shows none.
std::string checklistIn(const forms::Form& window);
// "the detector's exposures", "Start", "Next", "a mark on every item of its checklist
// irvResult.sGridResult, then Next" (the checklist named when the window is given), "an
// action".
std::string awaitedText(Awaited awaited, const forms::Form* window = nullptr);

}  // namespace ovant
