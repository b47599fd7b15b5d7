// The operator of unattended runs: the forms run-time's scripted operator, fed from an
// operator script. What the script does not foresee never waits for a person: a message box
// it does not answer gets its default button, a window it has no action for is closed (as
// by its close box); both are noted, and the window counts as a problem of the run. So is a
// window still showing after its entry's last action once it waits for an action (not for its
// test's exposures): the script has no more for it, so it is closed as by its close box.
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
#include <ostream>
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

class UnattendedOperator : public forms::Operator {
  public:
    // Notes of a script that does not match a box or menu go to notes.
    explicit UnattendedOperator(std::ostream& notes);
    ~UnattendedOperator() override;

    // A person answers what the script does not foresee (a windowed run): boxes and menus the
    // script has no entry for are theirs, and windows without an action stay open for them.
    void setPerson(std::shared_ptr<forms::Operator> person) { person_ = std::move(person); }

    // Told of every message box before it is answered (a run notes what the plug-in showed
    // while each test performed).
    void watchMessageBoxes(std::function<void(const forms::MessageBoxRequest&)> watcher) {
        boxWatcher_ = std::move(watcher);
    }
    // Told of every window the script could not go on in (a refused action, a window closed
    // for want of one) as it happens (a run notes them with the test they stopped).
    void watchProblems(std::function<void(const std::string&)> watcher) {
        problemWatcher_ = std::move(watcher);
    }

    // Adds the entries of a script; name is what errors call it. Raises ScriptError.
    void load(std::string_view script, const std::string& name);

    std::int32_t messageBox(const forms::MessageBoxRequest& request) override;
    void modalShown(forms::Form& form) override;
    void modalEnded(forms::Form& form) override;
    forms::PopupMenuAnswer popupMenu(const forms::PopupMenuRequest& request) override;

    // The run is being stopped: from now on every message box is answered with the button
    // that goes on with the stop (Yes, OK, Abort; Cancel for retry boxes).
    // A box or menu a person holds is answered the same way (or dismissed) at once.
    void stopping();

    // What went wrong for the operator: the scripted operator's failures, windows closed for
    // want of an action (windowProblems), and each script entry never used, with its line
    // (not after a stop, which leaves entries unused through no fault of the script).
    std::vector<std::string> problems() const;
    const std::vector<std::string>& windowProblems() const { return problems_; }

    // The message boxes answered for the script (with their default button, or to stop the
    // run), each distinct box once with how often it came: its text as its lines.
    std::vector<std::string> notes() const;

  private:
    // A script entry: where it stands and what it says, to be shown when it is not used.
    struct Entry {
        std::size_t line = 0;
        std::string text;
    };
    // A message box answered for the script, and how often one with the same text was.
    struct AnsweredBox {
        std::string prompt;
        std::string how;  // "with its default button, OK"
        std::size_t count = 0;
    };

    void closeUnscripted(forms::Form& form);
    // The actions of the entry on line are done and its window still shows: unattended, nothing
    // else acts in it, so once it waits for an action (not for its test's exposures) it is told and
    // closed as by its close box, and the run goes on.
    void watchLeftOpen(forms::Form& form, std::size_t line, std::uint32_t afterMs);
    void problem(std::string text);
    void answered(const forms::MessageBoxRequest& request, const std::string& how);
    std::int32_t stopAnswer(const forms::MessageBoxRequest& request);

    std::ostream& notes_;
    std::shared_ptr<forms::Operator> person_;
    std::function<void(const forms::MessageBoxRequest&)> boxWatcher_;
    std::function<void(const std::string&)> problemWatcher_;
    forms::ScriptedOperator scripted_;
    // Scripted shows not yet used, by form, in order: true for a window that closes by itself.
    std::map<std::string, std::deque<std::pair<bool, Entry>>> windowScripts_;
    std::deque<Entry> boxEntries_;   // box answers not yet used, in order
    std::deque<Entry> menuEntries_;  // menu choices not yet used, in order
    std::string scriptName_;
    std::size_t lastLineUsed_ = 0;  // the latest line of an entry used, 0 before any
    std::vector<AnsweredBox> answeredBoxes_;
    // Timers that close a window the script has nothing (more) for, by window.
    std::vector<std::pair<const forms::Form*, std::uint64_t>> closing_;
    std::vector<std::string> problems_;
    bool stopping_ = false;
};

}  // namespace ovant
