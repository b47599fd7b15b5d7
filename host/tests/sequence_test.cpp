// How the host moves through a sequence by the navigation codes its elements leave.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/InputEvents.h>
#include <forms/PictureBox.h>
#include <forms/ScriptedOperator.h>
#include <platform/clock.h>

#include "host/DataDocument.h"
#include "host/ICallBack.h"
#include "host/IConfigData.h"
#include "host/IDataDocument.h"
#include "host/IDataElement.h"
#include "host/IDialog.h"
#include "host/IElementFilter.h"
#include "host/IElementInfo.h"
#include "host/ILimitData.h"
#include "host/LoadLog.h"
#include "host/RunContext.h"
#include "host/Sequence.h"
#include "host/Standards.h"
#include "host/TestContainerCore.h"
#include "host/TestElementCore.h"
#include "host/testing/StandardsLimits.h"

namespace host {
namespace {

// An element that leaves the next of its scripted codes each time it is performed and
// writes its name into the trace.
class ScriptedElement : public TestElementCore {
  public:
    // The trace is shared by reference between the elements of one run and has to outlive them;
    // the codes are the element's own copy and are used up as it runs.
    ScriptedElement(std::string name, std::vector<std::string>& trace, std::deque<int> codes)
        : name_(std::move(name)), trace_(trace), codes_(std::move(codes)) {}

    // One code is taken off the front per call, so a second visit in the same run can answer
    // differently: {1, 0} goes back the first time and on the second time. With an empty queue the
    // context's status is not touched at all, which the last navigation case relies on.
    void Perform(const std::shared_ptr<IRunContext>& context) override {
        trace_.push_back(name_);
        if (!codes_.empty()) {
            context->Status(codes_.front());
            codes_.pop_front();
        }
    }

  private:
    std::string name_;
    std::vector<std::string>& trace_;
    std::deque<int> codes_;
};

struct NavigationCase {
    const char* what;
    // The outer length decides how many elements are built. An element visited twice needs two
    // codes, otherwise its second visit leaves nothing.
    std::vector<std::deque<int>> codes;  // per element A, B, C
    std::vector<bool> included;
    std::string expectedTrace;
    RunOutcome expectedOutcome;
};

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

// Builds the elements of one case, runs them on a fresh context and compares both the outcome and
// the path; the outcome alone would not show a wrong turn that still completes.
TEST_P(Navigation, FollowsTheCodesTheElementsLeave) {
    const NavigationCase& c = GetParam();
    std::vector<std::string> trace;
    std::vector<std::shared_ptr<ITestElement>> elements;
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
        auto element =
            std::make_shared<ScriptedElement>(std::string(1, char('A' + i)), trace, c.codes[i]);
        // Flag 1 takes the element into the run and 0 leaves it out, so it has to be set before
        // the run starts.
        element->Filter()->Flags(c.included[i] ? 1 : 0);
        elements.push_back(element);
    }
    const auto context = std::make_shared<RunContext>();
    EXPECT_EQ(runSequence(elements, context), c.expectedOutcome);
    std::string joined;
    for (const auto& name : trace) {
        joined += name;
    }
    EXPECT_EQ(joined, c.expectedTrace);
}

// The traces show the codes at work: 0 and 3 go on, 1 goes back and 2 ends the run. In "previous",
// A leaves 0, B leaves 1, A is performed again and leaves its second 0, then B its second 0 and C
// follows: ABABC. With B excluded, C's 1 goes back past B to A, giving ACAC. Test names are made
// from the index because GoogleTest allows no spaces or commas in them.
INSTANTIATE_TEST_SUITE_P(
    Sequence, Navigation,
    ::testing::Values(
        NavigationCase{"next", {{0}, {0}, {0}}, {true, true, true}, "ABC", RunOutcome::completed},
        NavigationCase{"skip", {{3}, {3}, {3}}, {true, true, true}, "ABC", RunOutcome::completed},
        NavigationCase{"abort", {{0}, {2}, {0}}, {true, true, true}, "AB", RunOutcome::aborted},
        NavigationCase{"previous",
                       {{0, 0}, {1, 0}, {0}},
                       {true, true, true},
                       "ABAB"
                       "C",
                       RunOutcome::completed},
        NavigationCase{"previous on the first performs it again",
                       {{1, 0}, {0}, {0}},
                       {true, true, true},
                       "AABC",
                       RunOutcome::completed},
        NavigationCase{"excluded elements are passed over, also going back",
                       {{0, 0}, {0}, {1, 0}},
                       {true, false, true},
                       "ACAC",
                       RunOutcome::completed},
        NavigationCase{"an element that leaves nothing goes on",
                       {{}, {}, {}},
                       {true, true, true},
                       "ABC",
                       RunOutcome::completed}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Limits that hold standards and record what they are asked to create.
class RecordingLimits : public testing::StandardsLimits {
  public:
    explicit RecordingLimits(std::vector<std::string>& created) : created_(created) {}
    // Besides recording the request, it puts the new standard into the inherited collection.
    // Without that, a second selection would find it still lacking and ask for it again.
    std::shared_ptr<IStandard> CreateStandard(std::string& alphaName,
                                              std::string& completeName) override {
        created_.push_back(alphaName + "/" + completeName);
        auto standard = std::make_shared<Standard>();
        standard->Initialize(alphaName, completeName, 1);
        standards->Add(standard);
        return standard;
    }

  private:
    std::vector<std::string>& created_;
};

std::shared_ptr<Standard> standard(const std::string& id, const std::string& name) {
    auto made = std::make_shared<Standard>();
    made->Initialize(id, name, 1);
    return made;
}

// Single holds SITE, so it asks just for IEC; the group and its first child hold neither and ask
// for both, which makes 1 + 2 + 2 = 5 requests. The group and the child write the same pairs, so
// the record does not tell which of them came first.
TEST(Sequence, SelectedStandardsReachEveryElementThatLacksThem) {
    std::vector<std::string> created;
    const auto withLimits = [&](const std::shared_ptr<TestElementCore>& element) {
        auto limits = std::make_shared<RecordingLimits>(created);
        element->Limits(limits);
        return limits;
    };
    const auto single = std::make_shared<TestElementCore>();
    const auto singleLimits = withLimits(single);
    // Holds SITE already; a standard of that ID under another name is another standard.
    singleLimits->standards->Add(standard("SITE", "Site limits"));
    const auto group = std::make_shared<TestContainerCore>();
    withLimits(group);
    const auto child = std::make_shared<TestElementCore>();
    withLimits(child);
    group->Add(child, nullptr, 1);
    group->Add(std::make_shared<TestElementCore>(), nullptr, 1);  // no limits: passed over

    const auto selected = std::make_shared<StandardCollection>();
    selected->Add(standard("SITE", "Site limits"));
    selected->Add(standard("IEC", "IEC 61223-3-1"));
    // The child is not listed itself; it is reached through the group that contains it.
    selectStandards({single, group}, selected);
    EXPECT_EQ(created, (std::vector<std::string>{"IEC/IEC 61223-3-1", "SITE/Site limits",
                                                 "IEC/IEC 61223-3-1", "SITE/Site limits",
                                                 "IEC/IEC 61223-3-1"}));
    // Selecting again finds them all present.
    created.clear();
    // This holds only because CreateStandard stored what it made; the record was emptied just
    // before, so an entry now would be a new request.
    selectStandards({single, group}, selected);
    EXPECT_TRUE(created.empty());
    selectStandards({single}, nullptr);
    EXPECT_TRUE(created.empty());
}

// The run record of stored results: what does not read is passed over, noted and left out.
TEST(Sequence, ARunRecordValueThatDoesNotReadIsPassedOver) {
    struct Case {
        const char* attribute;
        const char* value;
        bool reads;
    };
    // Outcome words must match in case. Times need two-digit hours below 24, nothing in front, and
    // a day the calendar has: 29 February reads in 2024, a leap year, but not in 2025, and 30
    // February in no year.
    const Case cases[] = {
        {"Outcome", "completed", true},
        {"Outcome", "aborted", true},
        {"Outcome", "failed", true},
        {"Outcome", "bogus", false},
        {"Outcome", "Completed", false},
        {"Started", "2026-12-14 09:00:00", true},
        {"Started", "2024-02-29 23:59:59", true},
        {"Started", "garbage2026-12-14 09:00:00", false},
        {"Finished", "2026-02-30 09:00:00", false},
        {"Finished", "2025-02-29 09:00:00", false},
        {"Finished", "2026-12-14 24:00:00", false},
        {"Finished", "2026-12-14 9:00:00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
        const auto document = std::make_shared<DataDocument>();
        const auto root = document->CreateElement(kResultsRoot);
        // Set in each case beside the value under test, to show that one unreadable attribute does
        // not cost the readable ones.
        root->SetAttribute("StopReason", "stopped by the time-out");
        root->SetAttribute(c.attribute, c.value);
        const auto log = std::make_shared<LoadLog>();
        const RunRecord run = readRunRecord(*root, log);
        // The outcome is optional, so a missing one is turned into empty text and can be compared
        // like the two times.
        const std::string outcome = run.outcome ? outcomeText(*run.outcome) : "";
        const std::string read = std::string(c.attribute) == "Outcome"   ? outcome
                                 : std::string(c.attribute) == "Started" ? run.started
                                                                         : run.finished;
        EXPECT_EQ(read, c.reads ? c.value : "");
        EXPECT_EQ(run.stopReason, "stopped by the time-out");
        // Has to stop the test on a mismatch, because the first entry is indexed below.
        ASSERT_EQ(log->Entries().size(), c.reads ? 0U : 1U);
        if (!c.reads) {
            // Searching backwards from position 0 can match only at the start, so this checks a
            // prefix. For the value bogus the text has to go on, after the note, with: The value
            // "Outcome" ("bogus"). What follows is left open.
            EXPECT_EQ(log->Entries()[0].text.rfind(std::string(kPassedOverNote) + "The value \"" +
                                                       c.attribute + "\" (\"" + c.value + "\")",
                                                   0),
                      0U)
                << log->Entries()[0].text;
        }
    }
}

// With nothing to perform, the run counts as completed, not as aborted or failed.
TEST(Sequence, AnEmptySequenceCompletes) {
    EXPECT_EQ(runSequence({}, std::make_shared<RunContext>()), RunOutcome::completed);
}

// A button of the host's window.
forms::CommandButton& button(forms::Form& window, const char* name) {
    // The cast is to a reference, so a control of another type throws std::bad_cast instead of
    // giving a null pointer to follow.
    return dynamic_cast<forms::CommandButton&>(window.Controls().Item(automation::Variant(name)));
}

// The window's OK button, as a person clicks it.
void pressOK(forms::Form& window) {
    button(window, "cmdOK").click();
}

// A dialog that docks like the system's dialog host and records the host's calls.
class DockingDialog : public IDialog {
  public:
    explicit DockingDialog(std::vector<std::string>& calls) : calls_(calls) {}
    std::shared_ptr<ICallBack> CallBack() const override { return callBack_; }
    void CallBack(const std::shared_ptr<ICallBack>& callBack) override { callBack_ = callBack; }
    bool IsDocked() const override { return docked_; }
    bool Locked() const override { return false; }
    void Locked(bool) override {}
    void Initialize(const automation::Variant&) override { calls_.push_back("Initialize"); }
    void Hide() override {}
    void Show(std::int32_t) override { calls_.push_back("Show"); }
    // A zero window handle counts as not docked and is recorded under its own text, so it cannot
    // pass for a real docking.
    void Dock(std::int64_t window) override {
        docked_ = window != 0;
        calls_.push_back(docked_ ? "Dock" : "Dock 0");
    }
    void UnDock() override {}
    void Unload() override { calls_.push_back("Unload"); }
    void Move(float, float, float width, float height) override {
        calls_.push_back(width > 0 && height > 0 ? "Move" : "Move nowhere");
    }
    void Refresh() override {}
    void SetFocus() override {}
    // Calls straight through the pointer, so the host must have set its call-back before the
    // operator's script uses this.
    void change() { callBack_->Notify("Change", {}); }

  private:
    std::vector<std::string>& calls_;
    std::shared_ptr<ICallBack> callBack_;
    bool docked_ = false;
};

class DialogConfig : public IConfigData {
  public:
    explicit DialogConfig(std::shared_ptr<DockingDialog> dialog) : dialog_(std::move(dialog)) {}
    bool HasDialog() const override { return true; }
    std::shared_ptr<IConfigData> Clone() override { return nullptr; }
    std::shared_ptr<IDialog> CreateDialog() override { return dialog_; }
    void Load(const std::shared_ptr<IDataElement>&, const std::shared_ptr<ILoadLog>&) override {}
    // Gives no saved form to compare, so in its test the change has to come from the dialog's
    // notice.
    std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>&) override {
        return nullptr;
    }
    void PrintReport(const std::shared_ptr<IReport>&) override {}

  private:
    std::shared_ptr<DockingDialog> dialog_;
};

TEST(Sequence, ConfigureDocksTheDialogIntoTheHostsModalWindow) {
    platform::ScopedClock clock(std::make_shared<platform::VirtualClock>(0));
    auto op = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scoped(op);
    std::vector<std::string> calls;
    auto dialog = std::make_shared<DockingDialog>(calls);
    auto element = std::make_shared<TestElementCore>();
    element->Configuration(std::make_shared<DialogConfig>(dialog));
    // The script is registered first because configureElement does not return until the modal
    // window is left; the script runs within that call.
    op->onModal(kConfigureWindow, [&](forms::Form& window) {
        calls.push_back("operator");
        dialog->change();
        pressOK(window);
    });
    EXPECT_TRUE(configureElement(element));
    // Show has to come after the dialog is docked and moved, and Unload after the operator has
    // finished. Neither "Dock 0" nor "Move nowhere" may turn up.
    EXPECT_EQ(calls, (std::vector<std::string>{"Initialize", "Dock", "Move", "Show", "operator",
                                               "Unload"}));
    EXPECT_TRUE(op->failures().empty());
}

// A dialog that is itself a form, as the system's dialog host is: docking puts its page into
// the host's window; Move moves the page; closing the window leaves it docked.
class FormDialog : public forms::Form, public IDialog {
  public:
    FormDialog() : Form("FormDialog") {
        page = add<forms::PictureBox>("isc");
        page->Move(0, 0, 11295, 3825);
    }
    std::shared_ptr<ICallBack> CallBack() const override { return callBack_; }
    void CallBack(const std::shared_ptr<ICallBack>& callBack) override { callBack_ = callBack; }
    bool IsDocked() const override { return true; }
    bool Locked() const override { return false; }
    void Locked(bool) override {}
    void Initialize(const automation::Variant&) override {}
    void Hide() override {}
    void Show(std::int32_t) override {}
    // Turns the handle back into a control and makes that the page's container. The handle arrives
    // as 64 bits and is narrowed to the 32 bits passed to the lookup.
    void Dock(std::int64_t window) override {
        page->Container(forms::controlFromHandle(static_cast<std::int32_t>(window)).get());
    }
    void UnDock() override {}
    // Takes the page out of the host's window. The page is held by this dialog, which lives on in
    // the test after that window is left.
    void Unload() override { page->Container(nullptr); }
    void Move(float left, float top, float width, float height) override {
        page->Move(left, top, width, height);
    }
    void Refresh() override {}
    void SetFocus() override {}
    void notify(const std::string& name) { callBack_->Notify(name, {}); }

    std::shared_ptr<forms::PictureBox> page;

  private:
    std::shared_ptr<ICallBack> callBack_;
};

// A configuration whose saved form is one value the operator's script may change.
class ValueConfig : public IConfigData {
  public:
    explicit ValueConfig(std::shared_ptr<FormDialog> dialog) : dialog_(std::move(dialog)) {}
    bool HasDialog() const override { return true; }
    std::shared_ptr<IConfigData> Clone() override { return nullptr; }
    std::shared_ptr<IDialog> CreateDialog() override { return dialog_; }
    // Reads the same attribute Save writes. The pair lets a saved form put an edited value back,
    // as Cancel needs.
    void Load(const std::shared_ptr<IDataElement>& node,
              const std::shared_ptr<ILoadLog>&) override {
        value = node->GetAttribute("value");
    }
    std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) override {
        auto element = document->CreateElement("Configuration");
        element->SetAttribute("value", value);
        return element;
    }
    void PrintReport(const std::shared_ptr<IReport>&) override {}
    // Public so that the operator's script can edit it without telling the dialog; "80" is the
    // value that the unchanged and the cancelled cases must end with.
    std::string value = "80";

  private:
    std::shared_ptr<FormDialog> dialog_;
};

TEST(Sequence, ConfigureGrowsTheWindowToHoldThePageAtItsDesignSize) {
    platform::ScopedClock clock(std::make_shared<platform::VirtualClock>(0));
    auto op = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scoped(op);
    auto dialog = std::make_shared<FormDialog>();
    auto element = std::make_shared<TestElementCore>();
    element->Configuration(std::make_shared<ValueConfig>(dialog));
    // The checks in the script count only if it ran; without this flag a window that never opened
    // would leave them unmade and unnoticed.
    bool seen = false;
    op->onModal(kConfigureWindow, [&](forms::Form& window) {
        seen = true;
        EXPECT_EQ(dialog->page->Container(), &window);
        EXPECT_GE(window.ScaleWidth(), 11295);
        EXPECT_GE(window.Width(), 9600);  // never below its own size
        // The page fills the inside above OK and Cancel, at its design size at least.
        const auto fills = [&] {
            // Reads the sizes afresh on each call, so the same rules are checked before and after
            // the resize. The page's width must match the inside exactly; its height may grow but
            // has to leave both buttons below it and within the window.
            EXPECT_EQ(dialog->page->Width(), window.ScaleWidth());
            EXPECT_GE(dialog->page->Height(), 3825);
            for (const char* name : {"cmdOK", "cmdCancel"}) {
                const forms::CommandButton& b = button(window, name);
                EXPECT_GE(b.Top(), dialog->page->Height()) << name;
                EXPECT_LE(b.Top() + b.Height(), window.ScaleHeight()) << name;
                EXPECT_LE(b.Left() + b.Width(), window.ScaleWidth()) << name;
            }
        };
        fills();
        // A person makes the window larger: the page follows.
        window.Move(0, 0, window.Width() + 600, window.Height() + 300);
        fills();
        // Leaves the window without OK, which is why configureElement is expected to report no
        // change.
        window.Hide();
    });
    EXPECT_FALSE(configureElement(element));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(op->failures().empty());
}

// Left with OK, the dialog counts as changed by a "Change" notice or by a saved form that
// differs; Cancel, Escape and the close box (which asks nothing) put the configuration back as
// it was shown. The window is captioned with the test it configures.
TEST(Sequence, ConfigureCountsAChangeOnlyWhenLeftWithOK) {
    using Close = std::function<void(forms::Form&)>;
    const Close cancel = [](forms::Form& window) { button(window, "cmdCancel").click(); };
    // The key goes to the OK button, so Escape has to cancel even from there.
    const Close escape = [](forms::Form& window) {
        button(window, "cmdOK").pressKey(forms::keyEscape);
    };
    const Close closeBox = [](forms::Form& window) {
        forms::Unload(window, forms::unloadFromControlMenu);
    };
    // Touches only the configuration and sends no notice, so the change can be found just by
    // comparing saved forms: "80" as shown against "81.5".
    const auto edit = [](FormDialog&, ValueConfig& c) { c.value = "81.5"; };
    struct Case {
        const char* what;
        std::function<void(FormDialog&, ValueConfig&)> edit;
        Close close;
        bool changed;
        const char* value;  // the configuration's afterwards
    };
    // "told Change" counts although the value stays "80"; "edited and put back" does not, since
    // the saved forms at both ends are equal. After Cancel neither a notice nor an edit counts.
    const std::vector<Case> cases = {
        {"untouched", [](FormDialog&, ValueConfig&) {}, pressOK, false, "80"},
        {"told Change", [](FormDialog& d, ValueConfig&) { d.notify("Change"); }, pressOK, true,
         "80"},
        {"told something else", [](FormDialog& d, ValueConfig&) { d.notify("Refresh"); }, pressOK,
         false, "80"},
        {"edited without telling", edit, pressOK, true, "81.5"},
        {"edited and put back",
         [](FormDialog&, ValueConfig& c) {
             c.value = "81.5";
             c.value = "80";
         },
         pressOK, false, "80"},
        {"edited, then Cancel", edit, cancel, false, "80"},
        {"edited, then Escape", edit, escape, false, "80"},
        {"edited, then the close box", edit, closeBox, false, "80"},
        {"told Change, then Cancel", [](FormDialog& d, ValueConfig&) { d.notify("Change"); },
         cancel, false, "80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScopedClock clock(std::make_shared<platform::VirtualClock>(0));
        auto op = std::make_shared<forms::ScriptedOperator>();
        forms::ScopedOperator scoped(op);
        auto dialog = std::make_shared<FormDialog>();
        auto config = std::make_shared<ValueConfig>(dialog);
        auto element = std::make_shared<TestElementCore>();
        element->Initialize("Halvex", 200, 200);
        // The 200 given to Initialize and this name together make the caption checked below.
        element->Info()->Name("kVp Accuracy");
        element->Configuration(config);
        op->onModal(kConfigureWindow, [&](forms::Form& window) {
            EXPECT_EQ(window.Caption(), "200 kVp Accuracy");
            c.edit(*dialog, *config);
            c.close(window);
        });
        EXPECT_EQ(configureElement(element), c.changed);
        EXPECT_EQ(config->value, c.value);
        EXPECT_TRUE(op->failures().empty());
    }
}

}  // namespace
}  // namespace host
