// What a window that shows waits for, as an unattended run must know it: a test's window
// whose run goes on waits for the detector's exposures, and no script or person can hurry
// them; an idle one waits for the person (or script) to press Start, or Next once the test
// is evaluated; any other window waits for an action.
#pragma once

#include <string>

namespace forms {
class Form;
}
namespace host {
class ITestElement;
}

namespace ovant {

enum class Awaited { detector, start, next, action };

// What window waits for.
Awaited awaitedIn(const forms::Form& window);
// Whether the window may close by itself: a timer of its own runs (a scan's).
bool mayCloseItself(const forms::Form& window);
// The shown window that runs element's test (holds a test-guide toolbar given the element);
// nullptr when none shows.
const forms::Form* testWindowOf(const host::ITestElement& element);
// "the detector's exposures", "Start", "Next", "an action".
std::string awaitedText(Awaited awaited);

}  // namespace ovant
