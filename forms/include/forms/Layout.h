// The layout check: what a person would find wrong with a window as it is laid out now.
// Run over a form or user control in each state it is shown in; an empty list means nothing
// overlaps, nothing leaves its container, every caption fits and every control a person
// must reach is in the tab order.
#pragma once

#include <string>
#include <vector>

namespace forms {

class ControlHost;

struct LayoutProblem {
    enum Kind {
        overlap,        // two visible controls of one container overlap, neither holds the other
        outside,        // a visible control reaches past its container's client area (a
                        // frame's begins below its border's top line)
        captionCut,     // a caption does not fit its control at the font metric, or a
                        // label's line runs into the control beside it (other)
        notInTabOrder,  // an enabled control that takes the focus is skipped by Tab
    };
    Kind kind;
    std::string control;  // "Form.ctl.name(index)"
    std::string other;    // the other control of an overlap
    std::string detail;   // readable, with the rectangles or sizes in twips

    std::string describe() const;
};

// The problems of window (a form or user control) and the user controls on it, visible
// controls only (a hidden container hides what it holds; window itself need not be shown).
std::vector<LayoutProblem> layoutProblems(const ControlHost& window);

// One line per problem ("" when there are none), for test messages.
std::string describe(const std::vector<LayoutProblem>& problems);

// A caption as drawn: a single '&' marks the access key and is not drawn, "&&" draws '&'.
std::string drawnCaption(const std::string& caption);

}  // namespace forms
