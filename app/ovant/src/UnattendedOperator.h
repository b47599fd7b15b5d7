// The operator of unattended runs: the forms run-time's scripted operator, fed from an
// operator script. What the script does not foresee never waits for a person: a message box
// it does not answer gets its default button, a window it has no action for is closed (as
// by its close box); both are noted, and the window counts as a problem of the run. So is a
// window still showing after its entry's last action once it waits for an action (not for its
// test's exposures): the script has no more for it, so it is closed as by its close box. Each
// problem is told once, with the script's line, the window and what it belongs to, then its
// cause.
//
// The script, one entry a line ("#" starts a comment; texts in double quotes, in which a
// backslash escapes a quote or a backslash):
//   box ANSWER ["PROMPT PART"]          the next message box: ok, cancel, abort, retry,
//                                       ignore, yes or no; its prompt must hold the part
//   window FORM wait                    the next modal show of that form closes by itself
//   window FORM [after MS] ACTION [; ACTION]...
//                                       the next modal show of that form, MS ms after it
//                                       opens: click CONTROL [X Y] (X, Y in twips inside
//                                       the control), type CONTROL "TEXT" (a text box's
//                                       text is replaced, as when a person selects it
//                                       first; "\n" is Enter),
//                                       check LISTVIEW ITEM (key or index from 1),
//                                       choose LIST ITEM (text or index from 1),
//                                       press TOOLBAR ID|KEY (a test-guide toolbar's button
//                                       by ID, a toolbar's by key or index from 1),
//                                       cell GRID ROW COL (a click at the centre of the
//                                       cell as it lies now) or close
//   menu COMMAND|"CAPTION" [after MS]   the next pop-up menu: that entry (0 dismisses)
// A control is named as on its form: "cmdNext", an element of a control array "cmdNav(2)",
// a control inside a user control "tgToolbar.cmdStart", a page docked into the window by
// its name on its own form ("isc.cmbDoseUnit").
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <forms/ScriptedOperator.h>

namespace ovant {

// A script that does not read: "<name>:<line>: what is wrong".
class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What went wrong for the operator, told with where it stands: the script's line (or that it
// had none for the window), the window and the element it belongs to, then the cause.
struct ScriptAction;

struct OperatorProblem {
    std::string text;
    // The script's own fault whatever the run did (no line for a window, a control the window
    // lacks, a box answered with a button it does not have); otherwise it may follow from the
    // run (a button disabled because the detector went, a list without the item looked for).
    bool scriptsOwn = false;
};

// How the script ended the latest modal window to end: the window, and the line that acted on
// it or that none did. Empty where it closed by itself (a "wait" line) or a person closed it.
struct ScriptEnding {
    std::string window;
    std::string how;  // "s.txt:4: window FScan click cmdCancel", "s.txt had no line for it ..."
};

class UnattendedOperator : public forms::Operator {
  public:
    UnattendedOperator();
    ~UnattendedOperator() override;

    // A person answers what the script does not foresee (a windowed run): boxes and menus the
    // script has no entry for are theirs, and windows without an action stay open for them.
    void setPerson(std::shared_ptr<forms::Operator> person) { person_ = std::move(person); }

    // The run has gone where the script could not foresee (the plug-in found no detector): a
    // window it has no line for from now on follows from that, not from the script.
    void runLeftTheScript() { offScript_ = true; }

    // What the windows shown from now on belong to, as messages name it ("test 100
    // (Reproducibility)"); empty: nothing in particular.
    void belongTo(std::string element) { element_ = std::move(element); }

    // Told of every message box before it is answered (a run notes what the plug-in showed
    // while each test performed).
    void watchMessageBoxes(std::function<void(const forms::MessageBoxRequest&)> watcher) {
        boxWatcher_ = std::move(watcher);
    }
    // Told of every window the script could not go on in (a refused action, a window closed
    // for want of one) as it happens (a run notes them with the test they stopped).
    void watchProblems(std::function<void(const OperatorProblem&)> watcher) {
        problemWatcher_ = std::move(watcher);
    }
    // Told of every modal window as it shows, before the script or a person acts on it (a run
    // watches its close box from the start).
    void watchModalWindows(std::function<void(forms::Form&)> watcher) {
        modalWatcher_ = std::move(watcher);
    }

    // Adds the entries of a script; name is what errors call it. A UTF-8 byte-order mark at
    // its start is passed over. Raises ScriptError.
    void load(std::string_view script, const std::string& name);

    std::int32_t messageBox(const forms::MessageBoxRequest& request) override;
    void modalShown(forms::Form& form) override;
    void modalEnded(forms::Form& form) override;
    forms::PopupMenuAnswer popupMenu(const forms::PopupMenuRequest& request) override;

    // The run is being stopped: from now on every message box is answered with the button
    // that goes on with the stop (Yes, OK, Abort; Cancel for retry boxes).
    // A box or menu a person holds is answered the same way (or dismissed) at once.
    void stopping();

    // What went wrong for the operator, then each script entry never used, with its line (not
    // after a stop, which leaves entries unused through no fault of the script); each distinct
    // message once, with how often it came. Without consequences, the problems that may follow
    // from the run (not the script's own) are left out: a command that names their cause
    // counts them.
    std::vector<std::string> problems(bool withConsequences = true) const;
    // How many problems may follow from the run rather than the script.
    std::size_t consequences() const;
    // Whether the script itself went wrong: a problem of its own, or an entry never used while
    // the run went as the script foresaw. Entries left once the run left the script (no
    // detector answered, the detector was lost) or after a stop follow from that, but one for
    // a window the system does not have is the script's all the same.
    bool wentWrong() const;

    // How the script ended the latest modal window to end, when no window was shown since;
    // empty when it ended by itself or by a person.
    const std::optional<ScriptEnding>& lastEndedByTheScript() const { return lastEnded_; }
    // The script's action being done now, when one is (a box shown meanwhile is its doing:
    // Abort's question); how: "s.txt:1: press xtbToolbar 101".
    const std::optional<ScriptEnding>& actionUnderWay() const { return acting_; }

    // The message boxes answered for the script (with their default button, or to stop the
    // run), each distinct box once with how often it came: its text as its lines.
    std::vector<std::string> notes() const;

  private:
    // A script entry: where it stands and what it says, to be shown when it is not used.
    struct Entry {
        std::size_t line = 0;
        std::string text;
    };
    // A box answer of the script.
    struct BoxEntry {
        Entry entry;
        std::int32_t answer = 0;
        std::string promptPart;  // empty: any box
    };
    // A message box answered for the script, and how often one with the same text was.
    struct AnsweredBox {
        std::string prompt;
        std::string how;  // "with its default button, OK"
        std::size_t count = 0;
    };
    // A modal show of a window and the line that answers it (0: none).
    struct Show {
        std::size_t line = 0;
        std::string text;           // the line's text
        bool closesItself = false;  // a "wait" line, or a person's window
        std::string element;        // what it belongs to
        bool acting = false;        // its line's actions have begun
    };

    // The one place the operator's messages are made: the script's place ("s.txt:4: ", the
    // script's name when no line is meant), the subject and the element it belongs to, then
    // what went wrong and what was done.
    std::string told(std::size_t line, const std::string& subject, const std::string& element,
                     const std::string& what) const;
    // "the window FX" and what the window belongs to, as messages name them.
    std::string windowSubject(const forms::Form& form) const;
    std::string elementOf(const forms::Form& form) const;
    // Does the actions of line in the window shown; a refused one is told and the window
    // closed.
    void act(forms::Form& target, std::size_t line, const std::vector<ScriptAction>& actions);
    void closeUnscripted(forms::Form& form);
    // The actions of the entry on line are done and its window still shows: unattended, nothing
    // else acts in it, so once it waits for an action (not for its test's exposures) it is told and
    // closed as by its close box, and the run goes on.
    void watchLeftOpen(forms::Form& form, std::size_t line, std::uint32_t afterMs);
    void problem(std::string text, bool scriptsOwn);
    void answered(const forms::MessageBoxRequest& request, const std::string& how);
    std::int32_t scriptedAnswer(const forms::MessageBoxRequest& request);
    std::int32_t stopAnswer(const forms::MessageBoxRequest& request);

    std::shared_ptr<forms::Operator> person_;
    std::function<void(const forms::MessageBoxRequest&)> boxWatcher_;
    std::function<void(const OperatorProblem&)> problemWatcher_;
    std::function<void(forms::Form&)> modalWatcher_;
    forms::ScriptedOperator scripted_;  // the windows' actions and the menus' choices
    // Scripted shows not yet used, by form, in order: true for a window that closes by itself.
    std::map<std::string, std::deque<std::pair<bool, Entry>>> windowScripts_;
    std::deque<BoxEntry> boxEntries_;  // box answers not yet used, in order
    std::deque<Entry> menuEntries_;    // menu choices not yet used, in order
    std::string scriptName_;
    std::string element_;
    std::size_t lastLineUsed_ = 0;  // the latest line of an entry used, 0 before any
    std::vector<AnsweredBox> answeredBoxes_;
    std::map<const forms::Form*, Show> shows_;  // the modal shows going on
    std::optional<ScriptEnding> lastEnded_;
    std::optional<ScriptEnding> acting_;
    std::set<std::string> shownWindows_;  // the names of the windows shown so far
    // Timers that close a window the script has nothing (more) for, by window.
    std::vector<std::pair<const forms::Form*, std::uint64_t>> closing_;
    std::vector<OperatorProblem> problems_;
    bool stopping_ = false;
    bool offScript_ = false;
};

}  // namespace ovant
