#include "forms/Layout.h"

#include <algorithm>
#include <map>
#include <sstream>

#include <automation/numbers.h>

#include "forms/CheckBox.h"
#include "forms/CommandButton.h"
#include "forms/ControlHost.h"
#include "forms/Frame.h"
#include "forms/Label.h"
#include "forms/OptionButton.h"
#include "forms/PictureBox.h"
#include "forms/TextBox.h"

namespace forms {
namespace {

// A size in a problem's words, as %g writes it but with "." whatever the locale.
std::string number(double value) {
    return automation::generalNumberText(value, ".", 6);
}

// Room a control needs beside its caption, in pixels: a button's margins, the box of a check
// or option button and the gap to its text, a frame's indent of its caption.
constexpr int kButtonMarginPixels = 8;
constexpr int kButtonHeightMarginPixels = 4;
constexpr int kBoxPixels = 20;
constexpr int kFrameIndentPixels = 16;
constexpr int kFrameBorderPixels = 2;
constexpr int kLabelBorderPixels = 4;
// Room between a label's text and the control beside it.
constexpr int kCaptionGapPixels = 4;
// Rounding of twips to pixels is not a fault.
constexpr double kSlack = 0.5;

struct Rect {
    double left;
    double top;
    double right;
    double bottom;

    static Rect of(const VisualControl& c) {
        return {c.Left(), c.Top(), c.Left() + c.Width(), c.Top() + c.Height()};
    }
    bool empty() const { return right - left <= kSlack || bottom - top <= kSlack; }
    bool intersects(const Rect& o) const {
        return std::min(right, o.right) - std::max(left, o.left) > kSlack &&
               std::min(bottom, o.bottom) - std::max(top, o.top) > kSlack;
    }
    bool contains(const Rect& o) const {
        return o.left >= left - kSlack && o.top >= top - kSlack && o.right <= right + kSlack &&
               o.bottom <= bottom + kSlack;
    }
    std::string text() const {
        return "(" + number(left) + ", " + number(top) + ")-(" + number(right) + ", " +
               number(bottom) + ")";
    }
};

std::string nameOf(const VisualControl& control) {
    std::string name = control.Name();
    if (control.Index() >= 0) {
        name += "(" + std::to_string(control.Index()) + ")";
    }
    return name;
}

// Visible, and so is every container up to the host (the host's own visibility is the
// caller's concern: a form is checked before it is shown).
bool visibleOnHost(const VisualControl& control, const ControlHost& host) {
    for (const VisualControl* c = &control; c != nullptr && c != &host; c = c->Container()) {
        if (!c->Visible()) {
            return false;
        }
    }
    return true;
}

// The client area of a container in its own coordinates.
Rect clientOf(const VisualControl* container, const ControlHost& host) {
    if (container == nullptr || container == &host) {
        return {0, 0, host.ScaleWidth(), host.ScaleHeight()};
    }
    if (const auto* box = dynamic_cast<const PictureBox*>(container)) {
        return {0, 0, box->ScaleWidth(), box->ScaleHeight()};
    }
    if (const auto* inner = dynamic_cast<const ControlHost*>(container)) {
        return {0, 0, inner->ScaleWidth(), inner->ScaleHeight()};
    }
    if (const auto* frame = dynamic_cast<const Frame*>(container); frame && frame->BorderStyle()) {
        // Below the border's top line, which runs through the middle of the caption's line.
        const double line = fontMetric().lineHeightPixels(frame->Font()) / 2 + kFrameBorderPixels;
        return {0, line * kTwipsPerPixel, frame->Width(), frame->Height()};
    }
    return {0, 0, container->Width(), container->Height()};
}

// Lines of text broken at word boundaries to fit width pixels (a word wider than the line
// stands alone on one).
int wrappedLines(const Font& font, const std::string& text, double widthPixels) {
    int lines = 0;
    std::istringstream paragraphs(text);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) {
        if (!paragraph.empty() && paragraph.back() == '\r') {
            paragraph.pop_back();
        }
        std::istringstream words(paragraph);
        std::string word;
        std::string line;
        ++lines;
        while (words >> word) {
            const std::string wider = line.empty() ? word : line + " " + word;
            if (!line.empty() && fontMetric().textWidthPixels(font, wider) > widthPixels) {
                ++lines;
                line = word;
            } else {
                line = wider;
            }
        }
    }
    return std::max(lines, 1);
}

void checkCaption(const VisualControl& control, const std::string& path,
                  std::vector<LayoutProblem>& out) {
    const auto* captioned = dynamic_cast<const Captioned*>(&control);
    if (captioned == nullptr || captioned->Caption().empty()) {
        return;
    }
    const std::string text = drawnCaption(captioned->Caption());
    const Font& font = control.Font();
    const double lineHeight = fontMetric().lineHeightPixels(font);
    const double width = twipsToPixels(control.Width());
    const double height = twipsToPixels(control.Height());
    double needWidth = twipsToPixels(textWidthTwips(font, text));
    double needHeight = twipsToPixels(textHeightTwips(font, text));
    if (const auto* label = dynamic_cast<const Label*>(&control)) {
        const double border = label->BorderStyle() == 1 ? kLabelBorderPixels : 0;
        if (label->WordWrap()) {
            // Wraps to its width: only the height can be short.
            needWidth = 0;
            needHeight = wrappedLines(font, text, width - border) * lineHeight;
        }
        needWidth += needWidth > 0 ? border : 0;
        needHeight += border;
    } else if (dynamic_cast<const CommandButton*>(&control)) {
        needWidth += kButtonMarginPixels;
        needHeight += kButtonHeightMarginPixels;
    } else if (dynamic_cast<const CheckBox*>(&control) ||
               dynamic_cast<const OptionButton*>(&control)) {
        needWidth += kBoxPixels;
    } else if (dynamic_cast<const Frame*>(&control)) {
        needWidth += kFrameIndentPixels;
        needHeight = lineHeight;  // one caption line on the frame's top edge
    } else {
        return;  // tabs, menus and toolbar buttons size themselves
    }
    if (needWidth > width + kSlack / kTwipsPerPixel ||
        needHeight > height + kSlack / kTwipsPerPixel) {
        out.push_back({LayoutProblem::captionCut,
                       path,
                       {},
                       "\"" + text + "\" needs " + number(needWidth) + "x" + number(needHeight) +
                           " px, has " + number(width) + "x" + number(height) + " px"});
    }
}

// A left-aligned label's line keeps a gap before the control beside it on its right.
void checkRunsInto(const VisualControl& control, const std::vector<const VisualControl*>& siblings,
                   const std::string& prefix, std::vector<LayoutProblem>& out) {
    const auto* label = dynamic_cast<const Label*>(&control);
    if (label == nullptr || label->WordWrap() || label->Alignment() != alignLeft ||
        label->Caption().empty()) {
        return;
    }
    const std::string text = drawnCaption(label->Caption());
    if (text.find_first_of("\r\n") != std::string::npos) {
        return;
    }
    const Rect own = Rect::of(*label);
    const double end =
        own.left + textWidthTwips(label->Font(), text) + kCaptionGapPixels * kTwipsPerPixel;
    for (const VisualControl* other : siblings) {
        const Rect rect = Rect::of(*other);
        if (other == &control || rect.empty() || rect.left <= own.left ||
            std::min(rect.bottom, own.bottom) - std::max(rect.top, own.top) <= kSlack) {
            continue;
        }
        if (end > rect.left + kSlack) {
            out.push_back({LayoutProblem::captionCut, prefix + nameOf(*label),
                           prefix + nameOf(*other), "\"" + text + "\" runs into it"});
        }
    }
}

// Controls a person works with (a picture box draws, it is not reached).
bool mustReach(const VisualControl& control) {
    // A locked text box only shows a value: a person has nothing to do there.
    if (const auto* box = dynamic_cast<const TextBox*>(&control); box && box->Locked()) {
        return false;
    }
    return control.canTakeFocus() && dynamic_cast<const PictureBox*>(&control) == nullptr;
}

void checkHost(const ControlHost& host, const std::string& prefix,
               std::vector<LayoutProblem>& out) {
    // The visible controls of each container, in the order they were added.
    std::map<const VisualControl*, std::vector<const VisualControl*>> byContainer;
    std::vector<const VisualControl*> order;
    for (const auto& item : host.Controls()) {
        const auto* control = dynamic_cast<const VisualControl*>(item.get());
        if (control == nullptr || !visibleOnHost(*control, host)) {
            continue;
        }
        byContainer[control->Container()].push_back(control);
        order.push_back(control);
    }
    for (const VisualControl* control : order) {
        const std::string path = prefix + nameOf(*control);
        const Rect rect = Rect::of(*control);
        const Rect client = clientOf(control->Container(), host);
        if (!rect.empty() && !client.contains(rect)) {
            out.push_back(
                {LayoutProblem::outside, path, {}, rect.text() + " outside " + client.text()});
        }
        checkCaption(*control, path, out);
        if (mustReach(*control) && control->Enabled() && !control->TabStop()) {
            out.push_back({LayoutProblem::notInTabOrder, path, {}, "TabStop is False"});
        }
        if (const auto* inner = dynamic_cast<const ControlHost*>(control)) {
            checkHost(*inner, path + ".", out);
        }
    }
    for (const auto& [container, siblings] : byContainer) {
        for (const VisualControl* control : siblings) {
            checkRunsInto(*control, siblings, prefix, out);
        }
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            for (std::size_t j = i + 1; j < siblings.size(); ++j) {
                const Rect a = Rect::of(*siblings[i]);
                const Rect b = Rect::of(*siblings[j]);
                if (a.empty() || b.empty() || !a.intersects(b) || a.contains(b) || b.contains(a)) {
                    continue;
                }
                out.push_back({LayoutProblem::overlap, prefix + nameOf(*siblings[i]),
                               prefix + nameOf(*siblings[j]), a.text() + " and " + b.text()});
            }
        }
    }
}

}  // namespace

std::string LayoutProblem::describe() const {
    static const char* const kinds[] = {"overlaps", "leaves its container", "caption cut",
                                        "not in the tab order"};
    std::string line = control + ": " + kinds[kind];
    if (!other.empty()) {
        line += " " + other;
    }
    return line + ": " + detail;
}

std::string describe(const std::vector<LayoutProblem>& problems) {
    std::string text;
    for (const auto& problem : problems) {
        text += problem.describe() + "\n";
    }
    return text;
}

std::string drawnCaption(const std::string& caption) {
    std::string drawn;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                drawn.push_back('&');
                ++i;
            }
            continue;
        }
        drawn.push_back(caption[i]);
    }
    return drawn;
}

std::vector<LayoutProblem> layoutProblems(const ControlHost& window) {
    std::vector<LayoutProblem> problems;
    checkHost(window, window.Name() + ".", problems);
    return problems;
}

}  // namespace forms
