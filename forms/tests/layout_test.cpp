/*
 * Checks the layout checker against small forms built in memory and never shown. A table gives
 * each case a function that adds controls to a fresh form and the problems expected, as short
 * strings. One loop builds the form, runs layoutProblems over it, turns each problem into such a
 * string and compares the lists whole, so an extra, absent or reordered problem fails. The cases
 * pair a layout that must be reported with a near one that must not, to pin the limits from both
 * sides. A second test covers how ampersands in a caption are drawn.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/CheckBox.h"
#include "forms/CommandButton.h"
#include "forms/Form.h"
#include "forms/Frame.h"
#include "forms/Label.h"
#include "forms/Layout.h"
#include "forms/PictureBox.h"
#include "forms/TextBox.h"
#include "forms/UserControl.h"
#include "forms_fixture.h"

namespace forms {
namespace {

using testing::FormsTest;
using LayoutTest = FormsTest;

// The smallest user control that can hold children, so that a case can nest controls one level
// below the form.
class Pane : public UserControl {
  public:
    Pane() : UserControl("Pane", 2400, 1200) {}
};

// A form with an OK button laid out well, plus what each case adds.
struct Case {
    const char* name;
    // Runs once the OK button is in place, so it can rely on that button and must keep clear of it
    // unless the case is about a collision.
    std::function<void(Form&)> build;
    std::vector<std::string> expected;  // "kind control [other]" per problem
};

// Gives the form the expected lists use, such as "overlap F.ok F.b"; a problem with one control
// ends after its name.
std::string summary(const LayoutProblem& p) {
    // Indexed by the problem's kind, so the order here must match the values of the kinds; a new
    // kind needs its word added.
    static const char* const kinds[] = {"overlap", "outside", "caption", "tab"};
    return std::string(kinds[p.kind]) + " " + p.control + (p.other.empty() ? "" : " " + p.other);
}

TEST_F(LayoutTest, FindsWhatAPersonWouldSeeWrong) {
    const std::vector<Case> cases = {
        {"clean", [](Form&) {}, {}},
        {"overlapping buttons",
         [](Form& f) { f.add<CommandButton>("b")->Move(3000, 2600, 1215, 375); },
         {"overlap F.ok F.b"}},
        {"a frame drawn around a label of the same container",
         [](Form& f) {
             f.add<Frame>("fra")->Move(60, 60, 3000, 1200);
             auto label = f.add<Label>("lbl");
             // Spans 200 to 1700 across and 400 to 655 down, wholly within the frame's 60 to 3060
             // and 60 to 1260, so it counts as framed rather than overlapping.
             label->Move(200, 400, 1500, 255);
             label->Caption("Inside");
         },
         {}},
        {"a label half over a frame",
         [](Form& f) {
             f.add<Frame>("fra")->Move(60, 60, 2000, 1200);
             // Runs from 1500 to 3000 while the frame ends at 2060, so it is neither inside nor
             // clear of it.
             f.add<Label>("lbl")->Move(1500, 400, 1500, 255);
         },
         {"overlap F.fra F.lbl"}},
        {"controls of a frame are measured against the frame",
         [](Form& f) {
             auto frame = f.add<Frame>("fra");
             frame->Move(60, 60, 2000, 1200);
             f.add<TextBox>("in", frame.get())->Move(100, 300, 1000, 300);
             // Ends at 1500 + 1000 = 2500, past the frame's width of 2000, though the form itself
             // has room for it.
             f.add<TextBox>("out", frame.get())->Move(1500, 300, 1000, 300);
         },
         {"outside F.out"}},
        {"a label over its frame's top border, which runs through the caption's line",
         [](Form& f) {
             auto frame = f.add<Frame>("fra");
             frame->Move(60, 60, 3000, 1200);
             frame->Caption("Settings");
             auto over = f.add<Label>("over", frame.get());
             // Lies within the frame's rectangle, yet is reported for its height at 60; the same
             // label at 300 is not.
             over->Move(60, 60, 1500, 195);
             auto below = f.add<Label>("below", frame.get());
             below->Move(60, 300, 1500, 195);
         },
         {"outside F.over"}},
        {"hidden controls and what a hidden frame holds are not drawn",
         [](Form& f) {
             f.add<CommandButton>("b")->Move(3000, 2600, 1215, 375);
             dynamic_cast<CommandButton&>(f.Controls().Item("b")).Visible(false);
             auto frame = f.add<Frame>("fra");
             frame->Visible(false);
             // Visible in its own right and far off to the right, so only the hidden frame keeps
             // it from being reported.
             f.add<TextBox>("in", frame.get())->Move(9000, 300, 1000, 300);
         },
         {}},
        {"a control past the client area",
         [](Form& f) { f.add<TextBox>("t")->Move(3000, 100, 2000, 300); },
         {"outside F.t"}},
        {"past the bottom: the caption bar is not client area",
         [](Form& f) { f.add<TextBox>("t")->Move(100, f.Height() - 400, 1000, 300); },
         {"outside F.t"}},
        {"a button caption wider than the button",
         [](Form& f) {
             f.add<CommandButton>("b")->Move(60, 60, 600, 375);
             dynamic_cast<CommandButton&>(f.Controls().Item("b")).Caption("Select Detector(s)");
         },
         {"caption F.b"}},
        {"the access-key mark takes no room",
         [](Form& f) {
             auto b = f.add<CommandButton>("b");
             b->Move(60, 60, 720, 375);
             b->Caption("&Stop");
         },
         {}},
        {"a check box needs room for its box",
         [](Form& f) {
             auto c = f.add<CheckBox>("c");
             // Exactly as wide as the text in the control's own font, so any room the box needs
             // makes the caption too wide.
             c->Move(60, 60, textWidthTwips(c->Font(), "Connected"), 255);
             c->Caption("Connected");
         },
         {"caption F.c"}},
        {"a label's line runs into the box beside it",
         [](Form& f) {
             auto l = f.add<Label>("l");
             l->Caption("Energy Correction Factor");
             const double text = textWidthTwips(l->Font(), "Energy Correction Factor");
             l->Move(60, 60, text, 195);
             // A gap of 30 after the text is reported; the next case leaves 60 and is not.
             f.add<TextBox>("t")->Move(60 + text + 30, 40, 600, 285);
         },
         {"caption F.l F.t"}},
        {"a label's line with room before the box beside it, and one above a box",
         [](Form& f) {
             auto l = f.add<Label>("l");
             l->Caption("Energy Correction Factor");
             const double text = textWidthTwips(l->Font(), "Energy Correction Factor");
             l->Move(60, 60, text, 195);
             f.add<TextBox>("t")->Move(60 + text + 60, 40, 600, 285);
             // Starts at 300, under the label's bottom edge at 60 + 195 = 255, so it is not beside
             // the line.
             f.add<TextBox>("below")->Move(600, 300, 600, 285);
         },
         {}},
        {"a wrapping label fits when its lines fit its height",
         [](Form& f) {
             auto l = f.add<Label>("l");
             l->WordWrap(true);
             l->Move(60, 60, 1500, 600);
             l->Caption("The detector did not answer in time; check its cable");
         },
         {}},
        {"a wrapping label too low for its lines",
         [](Form& f) {
             auto l = f.add<Label>("l");
             l->WordWrap(true);
             // Same caption and width as the case before; only the height drops, from 600 to 255.
             l->Move(60, 60, 1500, 255);
             l->Caption("The detector did not answer in time; check its cable");
         },
         {"caption F.l"}},
        {"a button taken out of the tab order",
         [](Form& f) {
             f.add<TextBox>("t")->Move(60, 60, 1000, 300);
             dynamic_cast<TextBox&>(f.Controls().Item("t")).TabStop(false);
         },
         {"tab F.t"}},
        {"disabled controls and picture boxes need not be reached",
         [](Form& f) {
             auto t = f.add<TextBox>("t");
             t->Move(60, 60, 1000, 300);
             t->TabStop(false);
             t->Enabled(false);
             auto p = f.add<PictureBox>("p");
             p->Move(60, 500, 480, 480);
             p->TabStop(false);
         },
         {}},
        {"the controls of a user control, against its client area",
         [](Form& f) {
             auto pane = std::make_shared<Pane>();
             f.adopt(pane, "pane", -1, nullptr);
             pane->Move(60, 60, 2400, 1200);
             pane->add<TextBox>("a")->Move(0, 0, 1500, 300);
             // Ends at 2500, past the pane's 2400, and shares 1000 to 1500 with the first box,
             // hence two problems, named through the pane.
             pane->add<TextBox>("b")->Move(1000, 100, 1500, 300);
         },
         {"outside F.pane.b", "overlap F.pane.a F.pane.b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form form("F");
        form.Move(0, 0, 4800, 3600);
        auto ok = form.add<CommandButton>("ok");
        ok->Caption("OK");
        // Bottom right corner with a margin of 120, taken from the client size so that it fits
        // whatever the borders and caption bar use.
        ok->Move(form.ScaleWidth() - 1215 - 120, form.ScaleHeight() - 375 - 120, 1215, 375);
        c.build(form);
        std::vector<std::string> found;
        for (const auto& problem : layoutProblems(form)) {
            found.push_back(summary(problem));
            EXPECT_FALSE(problem.describe().empty());
        }
        EXPECT_EQ(found, c.expected) << describe(layoutProblems(form));
    }
}

TEST_F(LayoutTest, DrawnCaptionDropsTheAccessKeyMark) {
    EXPECT_EQ(drawnCaption("&Connect"), "Connect");
    EXPECT_EQ(drawnCaption("Save && Close"), "Save & Close");
    EXPECT_EQ(drawnCaption("Trailing&"), "Trailing");
}

}  // namespace
}  // namespace forms
