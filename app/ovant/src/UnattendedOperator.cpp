#include "UnattendedOperator.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include <automation/error.h>
#include <automation/strings.h>
#include <forms/Application.h>
#include <forms/Control.h>
#include <forms/ControlHost.h>
#include <forms/FlexGrid.h>
#include <forms/Form.h>
#include <forms/InputEvents.h>
#include <forms/ListControl.h>
#include <forms/ListView.h>
#include <forms/OperatorError.h>
#include <forms/SurveyGrid.h>
#include <forms/TextBox.h>
#include <forms/Toolbar.h>
#include <host/DataDocument.h>
#include <host/Sequence.h>
#include <host/testguide/XTgToolbar.h>
#include <platform/decimal.h>
#include <platform/utf8.h>

#include "TestWindow.h"

namespace ovant {

// One action of a window line.
struct ScriptAction {
    enum Kind { click, type, check, choose, press, cell, close };
    ScriptAction(Kind k, std::string c) : kind(k), control(std::move(c)) {}

    Kind kind;
    std::string control;
    std::string text;
    std::string words;  // as the script writes it: "press xtbToolbar 103"
    // click: the point in twips inside the control, when given; cell: the row and column.
    std::optional<std::pair<float, float>> at;
    std::int32_t row = 0;
    std::int32_t col = 0;
};

namespace {

// The longest wait a script may ask for before it acts: an hour.
constexpr std::uint32_t kMaxDelayMs = 3'600'000;
// How often a window the script is done with is looked at while its test takes exposures.
constexpr std::uint32_t kLeftOpenLookMs = 100;
// The largest index or button number a script may name: digits alone, as every number of it.
constexpr std::uint32_t kMostIndex = std::numeric_limits<std::int32_t>::max();

struct Token {
    std::string text;
    bool quoted = false;

    bool is(std::string_view word) const { return !quoted && text == word; }
};

class LineReader {
  public:
    explicit LineReader(const std::string& where) : where_(where) {}

    // The words shown as a person reads them already: an exception's text ends at a NUL, which
    // a line may hold.
    [[noreturn]] void fail(const std::string& what) const {
        throw ScriptError(platform::printable(where_ + ": " + what));
    }

    std::vector<Token> tokens(std::string_view line) const {
        std::vector<Token> result;
        std::size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == ';') {
                result.push_back({";", false});
                ++i;
            } else if (c == '"') {
                Token token{"", true};
                for (++i;; ++i) {
                    if (i >= line.size()) {
                        fail("a quoted text is not closed");
                    }
                    if (line[i] == '"') {
                        ++i;
                        break;
                    }
                    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
                        ++i;
                        token.text += '\n';  // Enter, in a typed text
                        continue;
                    }
                    if (line[i] == '\\' && i + 1 < line.size() &&
                        (line[i + 1] == '"' || line[i + 1] == '\\')) {
                        ++i;
                    }
                    token.text += line[i];
                }
                result.push_back(std::move(token));
            } else {
                Token token;
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                       line[i] != ';' && line[i] != '"' && line[i] != '#') {
                    token.text += line[i++];
                }
                result.push_back(std::move(token));
            }
        }
        return result;
    }

    // A whole number from 0 to high, digits alone.
    template <typename Number>
    Number number(const Token& token, Number high, const char* what) const {
        const auto value =
            token.quoted ? std::nullopt
                         : platform::readWholeNumber(token.text, static_cast<std::uint32_t>(high));
        if (!value) {
            fail(std::string(what) + " " + automation::quoted(token.text) +
                 " is not a number from 0 to " + std::to_string(high));
        }
        return static_cast<Number>(*value);
    }

    // A point's coordinate in twips: a finite number, within a screen's reach.
    float twips(const Token& token, const char* what) const {
        constexpr double kFar = 1e7;
        const auto value = token.quoted ? std::nullopt : platform::readDecimal(token.text);
        if (!value || !(*value >= -kFar && *value <= kFar)) {
            fail(std::string(what) + " " + automation::quoted(token.text) +
                 " is not a number of twips");
        }
        return static_cast<float>(*value);
    }

    std::int32_t answer(const Token& token) const {
        static constexpr std::array<std::pair<const char*, std::int32_t>, 7> kAnswers{{
            {"ok", forms::answerOK},
            {"cancel", forms::answerCancel},
            {"abort", forms::answerAbort},
            {"retry", forms::answerRetry},
            {"ignore", forms::answerIgnore},
            {"yes", forms::answerYes},
            {"no", forms::answerNo},
        }};
        for (const auto& [word, value] : kAnswers) {
            if (token.is(word)) {
                return value;
            }
        }
        fail(automation::quoted(token.text) +
             " is no answer (ok, cancel, abort, retry, ignore, yes, no)");
    }

  private:
    std::string where_;
};

// "after MS" at position i, when there; moves i past it.
std::uint32_t delayAt(const LineReader& reader, const std::vector<Token>& tokens, std::size_t& i) {
    if (i < tokens.size() && tokens[i].is("after")) {
        if (i + 1 >= tokens.size()) {
            reader.fail("\"after\" needs a number of milliseconds");
        }
        const auto ms = reader.number<std::uint32_t>(tokens[i + 1], kMaxDelayMs, "the delay");
        i += 2;
        return ms;
    }
    return 0;
}

std::vector<ScriptAction> readActions(const LineReader& reader, const std::vector<Token>& tokens,
                                      std::size_t i) {
    std::vector<ScriptAction> actions;
    while (true) {
        const std::size_t left = tokens.size() - i;
        if (left == 0) {
            reader.fail(
                "a window entry needs an action (click, type, check, choose, press, cell or "
                "close)");
        }
        const Token& verb = tokens[i];
        std::size_t used = 0;
        const auto controlAt = [&](std::size_t at) {
            if (at >= tokens.size() || tokens[at].quoted || tokens[at].is(";")) {
                reader.fail(automation::clipped(verb.text) + " needs a control");
            }
            return tokens[at].text;
        };
        // A bare number where a control's point or a grid's cell is written.
        const auto numberAt = [&](std::size_t at) {
            if (at >= tokens.size() || tokens[at].quoted || tokens[at].text.empty()) {
                return false;
            }
            const char first = tokens[at].text.front();
            return (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.';
        };
        if (verb.is("click")) {
            actions.emplace_back(ScriptAction::click, controlAt(i + 1));
            used = 2;
            if (numberAt(i + 2)) {
                if (!numberAt(i + 3)) {
                    reader.fail("click CONTROL X Y needs both X and Y (twips)");
                }
                actions.back().at = std::pair{reader.twips(tokens[i + 2], "the X"),
                                              reader.twips(tokens[i + 3], "the Y")};
                used = 4;
            }
        } else if (verb.is("cell")) {
            actions.emplace_back(ScriptAction::cell, controlAt(i + 1));
            if (!numberAt(i + 2) || !numberAt(i + 3)) {
                reader.fail("cell needs a grid, a row and a column");
            }
            constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
            actions.back().row = reader.number<std::int32_t>(tokens[i + 2], kMax, "the row");
            actions.back().col = reader.number<std::int32_t>(tokens[i + 3], kMax, "the column");
            used = 4;
        } else if (verb.is("type")) {
            actions.emplace_back(ScriptAction::type, controlAt(i + 1));
            if (left < 3 || !tokens[i + 2].quoted) {
                reader.fail("type needs a quoted text after the control");
            }
            actions.back().text = tokens[i + 2].text;
            used = 3;
        } else if (verb.is("check")) {
            actions.emplace_back(ScriptAction::check, controlAt(i + 1));
            if (left < 3 || tokens[i + 2].is(";")) {
                reader.fail(
                    "check needs a list item (its key, or its index from 1) after the "
                    "control");
            }
            actions.back().text = tokens[i + 2].text;
            used = 3;
        } else if (verb.is("choose")) {
            actions.emplace_back(ScriptAction::choose, controlAt(i + 1));
            if (left < 3 || tokens[i + 2].is(";")) {
                reader.fail("choose needs an item (its text, or its index from 1) after the list");
            }
            actions.back().text = tokens[i + 2].text;
            used = 3;
        } else if (verb.is("press")) {
            actions.emplace_back(ScriptAction::press, controlAt(i + 1));
            if (left < 3 || tokens[i + 2].is(";")) {
                reader.fail("press needs a toolbar button's ID or key after the toolbar");
            }
            actions.back().text = tokens[i + 2].text;
            used = 3;
        } else if (verb.is("close")) {
            actions.emplace_back(ScriptAction::close, std::string{});
            used = 1;
        } else {
            reader.fail(automation::quoted(verb.text) +
                        " is no window action (click CONTROL [X Y], type CONTROL \"TEXT\", "
                        "check CONTROL ITEM, choose CONTROL ITEM, press TOOLBAR ID|KEY, "
                        "cell GRID ROW COL, close)");
        }
        for (std::size_t w = i; w < i + used; ++w) {
            actions.back().words +=
                (w == i ? "" : " ") + (tokens[w].quoted ? automation::quoted(tokens[w].text)
                                                        : automation::clipped(tokens[w].text));
        }
        i += used;
        if (i == tokens.size()) {
            return actions;
        }
        if (!tokens[i].is(";")) {
            reader.fail(automation::quoted(tokens[i].text) +
                        " follows an action; actions are separated by \";\"");
        }
        ++i;
    }
}

// A page another window holds (a dialog docked into this one by its handle) whose name is
// name: the page's controls are reached through it, as the person sees them in the window.
forms::Control* dockedPage(const forms::ControlHost& window, const std::string& name) {
    for (const auto& holder : forms::Forms()) {
        for (const auto& control : holder->Controls()) {
            auto* visual = dynamic_cast<forms::VisualControl*>(control.get());
            if (visual && visual->Container() == &window && control->Name() == name) {
                return control.get();
            }
        }
    }
    return nullptr;
}

// The control a script names: "name", "name(index)", "userControl.name".
forms::Control* findControl(forms::ControlHost& form, const std::string& path) {
    forms::ControlHost* host = &form;
    forms::Control* control = nullptr;
    std::size_t start = 0;
    while (start <= path.size()) {
        if (host == nullptr) {
            return nullptr;
        }
        const std::size_t dot = path.find('.', start);
        std::string part = path.substr(start, dot == std::string::npos ? dot : dot - start);
        std::int32_t index = -1;
        if (const auto open = part.find('('); open != std::string::npos && part.back() == ')') {
            const auto read = platform::readWholeNumber(
                std::string_view(part).substr(open + 1, part.size() - open - 2), kMostIndex);
            if (!read) {
                return nullptr;
            }
            index = static_cast<std::int32_t>(*read);
            part.resize(open);
        }
        control = host->Controls().find(part, index);
        if (control == nullptr && host == &form) {
            control = dockedPage(form, part);
        }
        if (control == nullptr || dot == std::string::npos) {
            return control;
        }
        host = dynamic_cast<forms::ControlHost*>(control);
        start = dot + 1;
    }
    return control;
}

bool isToolbar(const forms::Control& control);

// The names a script can give the controls of host that are shown and take input, each after
// prefix: a user control's own are named through it, a toolbar as itself; the window's are
// followed by those of the pages docked into it.
void nameControls(const forms::ControlHost& host, const std::string& prefix,
                  std::vector<std::string>& names) {
    const auto name = [&](const forms::Control& control) {
        std::string text = prefix + control.Name();
        if (control.Index() >= 0) {
            text += "(" + std::to_string(control.Index()) + ")";
        }
        const auto* visual = dynamic_cast<const forms::VisualControl*>(&control);
        if (visual != nullptr && !visual->Visible()) {
            return;
        }
        if (isToolbar(control) || (dynamic_cast<const forms::KeyboardInput*>(&control) &&
                                   !dynamic_cast<const forms::ControlHost*>(&control))) {
            names.push_back(std::move(text));
        } else if (const auto* inner = dynamic_cast<const forms::ControlHost*>(&control)) {
            nameControls(*inner, text + ".", names);
        }
    };
    for (const auto& control : host.Controls()) {
        name(*control);
    }
    if (dynamic_cast<const forms::Form*>(&host) == nullptr) {
        return;
    }
    for (const auto& holder : forms::Forms()) {
        if (holder.get() == &host) {
            continue;
        }
        for (const auto& control : holder->Controls()) {
            const auto* visual = dynamic_cast<const forms::VisualControl*>(control.get());
            if (visual && visual->Container() == &host) {
                name(*control);
            }
        }
    }
}

// What a script that names a control the window lacks can name instead: the controls of the
// deepest part of the path that is there (a docked page, a user control), else the window's,
// those named most like it first.
std::string nameableControls(forms::ControlHost& form, const std::string& path) {
    forms::ControlHost* host = &form;
    std::string prefix;
    for (std::size_t dot = path.find('.'); dot != std::string::npos;
         dot = path.find('.', dot + 1)) {
        auto* inner = dynamic_cast<forms::ControlHost*>(findControl(form, path.substr(0, dot)));
        if (inner == nullptr || isToolbar(*inner)) {
            break;
        }
        host = inner;
        prefix = path.substr(0, dot + 1);
    }
    std::vector<std::string> names;
    nameControls(*host, prefix, names);
    if (names.empty()) {
        return "it has none a script can name";
    }
    // The names that begin most like the one written come first (a page holds dozens).
    const auto last = [](const std::string& name) {
        return automation::LCase(name.substr(name.rfind('.') + 1));
    };
    const std::string wanted = last(path);
    const auto alike = [&](const std::string& name) {
        const std::string other = last(name);
        return std::mismatch(wanted.begin(), wanted.end(), other.begin(), other.end()).first -
               wanted.begin();
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const auto& a, const auto& b) { return alike(a) > alike(b); });
    constexpr std::size_t kMostNames = 40;
    std::string text = "a script can name ";
    for (std::size_t i = 0; i < names.size() && i < kMostNames; ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    if (names.size() > kMostNames) {
        text += " and " + automation::countText(names.size() - kMostNames) + " more";
    }
    return text;
}

// Ticks a list item's check box as the operator does: by key, or by index when the item is
// a whole number that names no key. False when there is no such item.
bool checkListItem(forms::ListView& list, const std::string& item) {
    try {
        list.operatorCheck(automation::Variant(item));
        return true;
    } catch (const automation::Error&) {
    }
    const auto index = platform::readWholeNumber(item, kMostIndex);
    if (!index) {
        return false;
    }
    try {
        list.operatorCheck(automation::Variant(static_cast<std::int32_t>(*index)));
        return true;
    } catch (const automation::Error&) {
        return false;
    }
}

// Picks a list's item as the operator does: by its text, or by index from 1 when the item is
// a whole number that is no item's text. False when there is no such item.
bool chooseListItem(forms::ListControl& list, const std::string& item) {
    for (std::int32_t i = 0; i < list.ListCount(); ++i) {
        if (list.List(i) == item) {
            list.chooseItem(i);
            return true;
        }
    }
    const auto index = platform::readWholeNumber(item, kMostIndex);
    if (!index || *index < 1 || *index > static_cast<std::uint32_t>(list.ListCount())) {
        return false;
    }
    list.chooseItem(static_cast<std::int32_t>(*index) - 1);
    return true;
}

// The items a script can name in a list, as it names them: a list view's keys (its positions
// from 1 for an item with none) with their texts, a list's texts.
std::string listItems(forms::Control& control) {
    std::vector<std::string> names;
    if (auto* view = dynamic_cast<forms::ListView*>(&control)) {
        for (const auto& entry : view->ListItems()) {
            names.push_back((entry->Key().empty() ? std::to_string(entry->Index())
                                                  : automation::clipped(entry->Key())) +
                            (entry->Text().empty() ? "" : " " + automation::quoted(entry->Text())));
        }
    } else if (auto* list = dynamic_cast<forms::ListControl*>(&control)) {
        for (std::int32_t i = 0; i < list->ListCount(); ++i) {
            names.push_back(automation::clipped(list->List(i)));
        }
    }
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "it has none" : "its items: " + text;
}

bool isToolbar(const forms::Control& control) {
    return dynamic_cast<const host::testguide::XTgToolbar*>(&control) != nullptr ||
           dynamic_cast<const forms::Toolbar*>(&control) != nullptr;
}

// What pressing a toolbar's button came to.
enum class Press { done, notEnabled, noSuchButton };

// Whether a forms toolbar's button is one a person can press at all (no separator or gap).
bool pressable(const forms::Button& button) {
    return button.Style() != forms::buttonSeparator && button.Style() != forms::buttonPlaceholder;
}

// Presses a toolbar's button as the operator does: a test-guide toolbar's by its ID, a
// forms toolbar's by its key, or by index from 1 when the text is a whole number that is no
// key. A button the toolbar has but does not show enabled is told apart from one it lacks.
Press pressToolbarButton(forms::Control& control, const std::string& button) {
    const auto read = platform::readWholeNumber(button, kMostIndex);
    const bool whole = read.has_value();
    const auto number = static_cast<std::int32_t>(read.value_or(0));
    if (auto* testGuide = dynamic_cast<host::testguide::XTgToolbar*>(&control)) {
        const auto found = whole ? testGuide->Button(number) : nullptr;
        if (!found) {
            return Press::noSuchButton;
        }
        if (!found->Enabled() || !found->Visible()) {
            return Press::notEnabled;
        }
        testGuide->clickButton(number);
        return Press::done;
    }
    auto& toolbar = dynamic_cast<forms::Toolbar&>(control);
    automation::Variant which(button);
    if (!toolbar.Buttons().hasKey(button)) {
        if (!whole || number < 1 || number > toolbar.Buttons().Count()) {
            return Press::noSuchButton;
        }
        which = automation::Variant(number);
    }
    const forms::Button& found = toolbar.Buttons().Item(which);
    if (!pressable(found)) {
        return Press::noSuchButton;
    }
    if (!toolbar.Enabled() || !found.Enabled() || !found.Visible()) {
        return Press::notEnabled;
    }
    toolbar.clickButton(which);
    return Press::done;
}

// The buttons a script can name on a toolbar: "101 Abort, 102 Previous, ..." (a test-guide
// toolbar's IDs), or a forms toolbar's keys (its positions from 1 for a button with none).
std::string toolbarButtons(forms::Control& control) {
    std::vector<std::string> names;
    if (auto* testGuide = dynamic_cast<host::testguide::XTgToolbar*>(&control)) {
        for (const auto& button : testGuide->tbrButtons->Buttons()) {
            const std::string& key = button->Key();
            names.push_back((key.rfind("ID", 0) == 0 ? key.substr(2) : key) + " " +
                            automation::clipped(button->Caption()));
        }
    } else {
        for (const auto& button : dynamic_cast<forms::Toolbar&>(control).Buttons()) {
            if (pressable(*button)) {
                names.push_back(button->Key().empty() ? std::to_string(button->Index())
                                                      : automation::clipped(button->Key()));
            }
        }
    }
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "it has none" : "its buttons: " + text;
}

// Whether a script can name a cell of the control: a flex grid, survey grid or list view.
bool isGrid(const forms::Control& control) {
    return dynamic_cast<const forms::FlexGrid*>(&control) != nullptr ||
           dynamic_cast<const forms::SurveyGrid*>(&control) != nullptr ||
           dynamic_cast<const forms::ListView*>(&control) != nullptr;
}

// Clicks the centre of a grid's cell as it lies now, as a person does. False when the
// control is no grid or the cell is not in it.
bool clickCell(forms::Control& control, std::int32_t row, std::int32_t col) {
    forms::CellRect rect;
    forms::MouseInput* mouse = nullptr;
    if (auto* flex = dynamic_cast<forms::FlexGrid*>(&control)) {
        if (row >= flex->Rows() || col >= flex->Cols()) {
            return false;
        }
        rect = flex->cellRect(row, col);
        mouse = flex;
    } else if (auto* survey = dynamic_cast<forms::SurveyGrid*>(&control)) {
        if (row < 1 || row > survey->Rows() || col < 1 || col > survey->Columns() ||
            !survey->Column(col).Visible()) {
            return false;
        }
        rect = survey->cellRect(row, col);
        mouse = survey;
    } else if (auto* list = dynamic_cast<forms::ListView*>(&control)) {
        // A report list's cell: rows are its items, columns its headers, both from 1.
        if (row < 1 || row > list->ListItems().Count() || col < 1 ||
            col > list->ColumnHeaders().Count()) {
            return false;
        }
        auto& item = list->ListItems().Item(row);
        item.EnsureVisible();
        const auto& header = list->ColumnHeaders().Item(col);
        rect = {header.Left() - forms::pixelsToTwips(list->horizontalScrollPos()), item.Top(),
                header.Width(), item.Height()};
        mouse = list;
    } else {
        return false;
    }
    mouse->click(forms::leftButton, 0, static_cast<float>(rect.left + rect.width / 2),
                 static_cast<float>(rect.top + rect.height / 2));
    return true;
}

// Types as a person who selects a text box's text first, so the typed text replaces it. A
// text box drops the keys it does not take (a number's box takes digits and its decimal sign
// alone): the characters before the first key that is none (Enter, Tab ...) must be what it
// then holds, or the script typed what the box would not hold (a person sees it; a script does
// not). Why it did not go in, naming the box by name; empty when it went in.
std::optional<std::string> typeInto(forms::Control& control, forms::KeyboardInput& keyboard,
                                    const std::string& text, const std::string& name) {
    auto* box = dynamic_cast<forms::TextBox*>(&control);
    if (box == nullptr) {
        keyboard.typeText(text);
        return std::nullopt;
    }
    box->focusByOperator();
    box->SelStart(0);
    box->SelLength(automation::Len(box->Text()));
    const std::string characters = text.substr(0, text.find_first_of("\r\n\t\b\x1b"));
    keyboard.typeText(characters);
    if (box->Text() != characters) {
        return "did not take the typed text " + automation::quoted(characters) + " into " + name +
               " whole: the box holds " + automation::quoted(box->Text()) +
               " (it drops the keys it does not take)";
    }
    keyboard.typeText(std::string_view(text).substr(characters.size()));
    return std::nullopt;
}

// Unloads the form as its close box does; one that refuses is hidden, so no run waits.
void closeWindow(forms::Form& form) {
    if (!forms::Unload(form, forms::unloadFromControlMenu)) {
        form.Hide();
    }
}

// A message box's button by its answer.
std::string buttonName(std::int32_t answer) {
    static constexpr std::array<const char*, 8> kNames{"",      "OK",     "Cancel", "Abort",
                                                       "Retry", "Ignore", "Yes",    "No"};
    return answer > 0 && answer < static_cast<std::int32_t>(kNames.size())
               ? kNames[static_cast<std::size_t>(answer)]
               : "button " + std::to_string(answer);
}

// A box's text as a person reads it: its lines, without trailing blanks, and without empty
// lines before the first and after the last.
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        line.erase(line.find_last_not_of(" \t") + 1);
        lines.push_back(std::move(line));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    const auto first = std::find_if(lines.begin(), lines.end(), [](auto& l) { return !l.empty(); });
    lines.erase(lines.begin(), first);
    return lines;
}

// Whether a box of the button set has the answer's button; a set of another kind takes any.
bool offers(std::int32_t buttonSet, std::int32_t answer) {
    using namespace forms;
    switch (buttonSet) {
        case okOnly:
            return answer == answerOK;
        case okCancel:
            return answer == answerOK || answer == answerCancel;
        case abortRetryIgnore:
            return answer == answerAbort || answer == answerRetry || answer == answerIgnore;
        case yesNoCancel:
            return answer == answerYes || answer == answerNo || answer == answerCancel;
        case yesNo:
            return answer == answerYes || answer == answerNo;
        case retryCancel:
            return answer == answerRetry || answer == answerCancel;
        default:
            return true;
    }
}

// The buttons of a box, as messages name them: "OK", "Yes, No and Cancel".
std::string buttonsOf(std::int32_t buttonSet) {
    std::vector<std::string> names;
    for (std::int32_t answer = forms::answerOK; answer <= forms::answerNo; ++answer) {
        if (offers(buttonSet, answer)) {
            names.push_back(buttonName(answer));
        }
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

// A message box as messages name it: by its first line.
std::string boxSubject(const forms::MessageBoxRequest& request) {
    const auto lines = textLines(request.prompt);
    return "the message box " + automation::quoted(lines.empty() ? std::string() : lines.front());
}

// Why a script's action could not be done in its window, and whether that is the script's own
// fault whatever the run did.
struct Refusal {
    std::string what;
    bool scriptsOwn = false;
};

// Does one action in the window as a person would; why it could not, when it could not.
std::optional<Refusal> perform(forms::Form& target, const ScriptAction& action) {
    if (action.kind == ScriptAction::close) {
        closeWindow(target);
        return std::nullopt;
    }
    const std::string name = automation::clipped(action.control);
    forms::Control* control = findControl(target, action.control);
    if (control == nullptr) {
        return Refusal{
            "has no control " + name + " (" + nameableControls(target, action.control) + ")", true};
    }
    // What the window waits for tells why a control is not there to be used yet.
    const Awaited awaited = awaitedIn(target);
    const std::string waiting = " (it waits for " + awaitedText(awaited, &target) + ")";
    auto* visual = dynamic_cast<forms::VisualControl*>(control);
    if (!control->Enabled() || (visual && !visual->Visible())) {
        return Refusal{"shows no enabled control " + name + waiting};
    }
    const std::string item = automation::clipped(action.text);
    // What the list holds may follow from the run (no detector found, no item to tick).
    const auto picked = [&](bool found) {
        return found ? std::nullopt
                     : std::optional(Refusal{"has no item " + item + " in " + name + " (" +
                                             listItems(*control) + ")"});
    };
    switch (action.kind) {
        case ScriptAction::check:
            if (auto* list = dynamic_cast<forms::ListView*>(control)) {
                return picked(checkListItem(*list, action.text));
            }
            return Refusal{"cannot check an item of " + name + ", which is no list view", true};
        case ScriptAction::choose:
            if (auto* list = dynamic_cast<forms::ListControl*>(control)) {
                return picked(chooseListItem(*list, action.text));
            }
            return Refusal{"cannot choose an item of " + name + ", which is no list", true};
        case ScriptAction::press:
            if (!isToolbar(*control)) {
                return Refusal{"has no toolbar " + name, true};
            }
            switch (pressToolbarButton(*control, action.text)) {
                case Press::done:
                    return std::nullopt;
                case Press::noSuchButton:
                    return Refusal{"has no button " + item + " on " + name + " (" +
                                       toolbarButtons(*control) + ")",
                                   true};
                default:
                    // The survey has no Start, and its Next follows from the script's marks.
                    return Refusal{"shows no enabled button " + item + " on " + name + waiting,
                                   awaited == Awaited::checklist};
            }
        case ScriptAction::cell:
            if (!isGrid(*control)) {
                return Refusal{"cannot click a cell of " + name + ", which is no grid", true};
            }
            return clickCell(*control, action.row, action.col)
                       ? std::nullopt
                       : std::optional(Refusal{"has no cell " + std::to_string(action.row) + ", " +
                                               std::to_string(action.col) + " in " + name});
        case ScriptAction::click:
            if (auto* mouse = dynamic_cast<forms::MouseInput*>(control)) {
                if (action.at) {
                    mouse->click(forms::leftButton, 0, action.at->first, action.at->second);
                } else {
                    mouse->click();
                }
                return std::nullopt;
            }
            return Refusal{"cannot click " + name, true};
        default:
            if (auto* keyboard = dynamic_cast<forms::KeyboardInput*>(control)) {
                if (auto why = typeInto(*control, *keyboard, action.text, name)) {
                    return Refusal{std::move(*why), true};
                }
                return std::nullopt;
            }
            return Refusal{"cannot type into " + name, true};
    }
}

constexpr const char* kClosed = "; closed as by its close box";

// The windows the system shows, by the names a script gives them.
constexpr std::array kSystemWindows{"FHalvexTestGuide",
                                    "FScanForDetectors",
                                    "FConnect",
                                    "FZeroMeasurement",
                                    "FLimits",
                                    host::kConfigureWindow,
                                    host::kPreferencesWindow,
                                    "FDialogWrapper",
                                    "DisplayMessage",
                                    "FrmTimer",
                                    "frmIonChamberSetup",
                                    "frmEditIonChamber",
                                    "frmDeleteIC",
                                    "frmDateTime"};

// What an unused entry for the window name says when no window of that name exists: neither
// one of the system's nor one shown during the run (shown).
std::string unknownWindowWords(const std::string& name, const std::set<std::string>& shown) {
    if (shown.contains(name) ||
        std::find(kSystemWindows.begin(), kSystemWindows.end(), name) != kSystemWindows.end()) {
        return {};
    }
    std::string names;
    for (const char* known : kSystemWindows) {
        names += (names.empty() ? "" : ", ") + std::string(known);
    }
    return "the system has no window " + automation::clipped(name) + " (its windows: " + names +
           "), so ";
}

}  // namespace

UnattendedOperator::UnattendedOperator() = default;

std::string UnattendedOperator::told(std::size_t line, const std::string& subject,
                                     const std::string& element, const std::string& what) const {
    std::string text = scriptName_.empty() ? std::string()
                       : line == 0         ? scriptName_ + ": "
                                           : scriptName_ + ":" + std::to_string(line) + ": ";
    if (!subject.empty()) {
        text += subject + (element.empty() ? "" : " of " + element) + " ";
    }
    return text + what;
}

std::string UnattendedOperator::windowSubject(const forms::Form& form) const {
    return "the window " + form.Name();
}

std::string UnattendedOperator::elementOf(const forms::Form& form) const {
    const auto show = shows_.find(&form);
    return show == shows_.end() ? element_ : show->second.element;
}

void UnattendedOperator::answered(const forms::MessageBoxRequest& request, const std::string& how) {
    const auto known = std::find_if(answeredBoxes_.begin(), answeredBoxes_.end(), [&](auto& box) {
        return box.prompt == request.prompt && box.how == how;
    });
    if (known != answeredBoxes_.end()) {
        ++known->count;
    } else {
        answeredBoxes_.push_back({request.prompt, how, 1});
    }
}

std::vector<std::string> UnattendedOperator::notes() const {
    std::vector<std::string> notes;
    for (const auto& box : answeredBoxes_) {
        std::string note = "a message box answered " + box.how +
                           (box.count > 1 ? " (" + std::to_string(box.count) + " times)" : "") +
                           ":";
        for (const auto& line : textLines(box.prompt)) {
            note += "\n" + (line.empty() ? line : "    " + line);
        }
        notes.push_back(std::move(note));
    }
    return notes;
}

UnattendedOperator::~UnattendedOperator() {
    for (const auto& [form, timer] : closing_) {
        forms::Application::instance().killTimer(timer);
    }
}

void UnattendedOperator::load(std::string_view script, const std::string& name) {
    if (host::encodedInUtf16(script)) {
        throw ScriptError(name + " is encoded in UTF-16; operator scripts are read in UTF-8 only");
    }
    // A mark some editors put before the first line: no part of the first entry.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (script.starts_with(kByteOrderMark)) {
        script.remove_prefix(kByteOrderMark.size());
    }
    scriptName_ = name;
    std::size_t lineNumber = 0;
    while (!script.empty()) {
        ++lineNumber;
        const std::size_t end = script.find('\n');
        const std::string_view line = script.substr(0, end);
        script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);

        const LineReader reader(name + ":" + std::to_string(lineNumber));
        const std::vector<Token> tokens = reader.tokens(line);
        if (tokens.empty()) {
            continue;
        }
        std::string text(line);
        text.erase(text.find_last_not_of(" \t\r") + 1);
        text.erase(0, text.find_first_not_of(" \t"));
        const Entry entry{lineNumber, std::move(text)};
        const Token& kind = tokens.front();
        std::size_t i = 1;
        if (kind.is("box")) {
            if (tokens.size() < 2 || tokens.size() > 3 ||
                (tokens.size() == 3 && !tokens[2].quoted)) {
                reader.fail("write: box ANSWER [\"PROMPT PART\"]");
            }
            boxEntries_.push_back({entry, reader.answer(tokens[1]),
                                   tokens.size() == 3 ? tokens[2].text : std::string{}});
        } else if (kind.is("window")) {
            if (tokens.size() < 2 || tokens[1].quoted || tokens[1].is(";")) {
                reader.fail("write: window FORM [after MS] ACTION [; ACTION]...");
            }
            const std::string form = tokens[1].text;
            if (tokens.size() >= 3 && tokens[2].is("wait")) {
                if (tokens.size() > 3) {
                    reader.fail("\"wait\" stands alone: the window closes by itself");
                }
                windowScripts_[form].emplace_back(true, entry);
                continue;
            }
            i = 2;
            const std::uint32_t delay = delayAt(reader, tokens, i);
            scripted_.onModal(
                form,
                [this, line = lineNumber, actions = readActions(reader, tokens, i)](
                    forms::Form& target) { act(target, line, actions); },
                delay);
            windowScripts_[form].emplace_back(false, entry);
        } else if (kind.is("menu")) {
            if (tokens.size() < 2) {
                reader.fail("write: menu COMMAND|\"CAPTION\" [after MS]");
            }
            i = 2;
            const std::uint32_t delay = delayAt(reader, tokens, i);
            if (i != tokens.size()) {
                reader.fail(automation::quoted(tokens[i].text) +
                            " is not expected after the menu entry");
            }
            menuEntries_.push_back(entry);
            if (tokens[1].quoted) {
                scripted_.choosePopupCaption(tokens[1].text, delay);
            } else {
                scripted_.choosePopupCommand(
                    reader.number<std::int32_t>(tokens[1], std::numeric_limits<std::int32_t>::max(),
                                                "the menu command"),
                    delay);
            }
        } else {
            reader.fail(automation::quoted(kind.text) + " is no entry (box, window, menu)");
        }
    }
}

void UnattendedOperator::act(forms::Form& target, std::size_t line,
                             const std::vector<ScriptAction>& actions) {
    if (const auto show = shows_.find(&target); show != shows_.end()) {
        show->second.acting = true;
    }
    const std::string subject = windowSubject(target);
    for (std::size_t a = 0; a < actions.size(); ++a) {
        if (a > 0 && !target.Visible()) {
            // A stop closes the windows: the script did nothing wrong.
            if (!stopping_) {
                problem(told(line, subject, elementOf(target),
                             "closed before this line's action " + std::to_string(a + 1) + " (" +
                                 actions[a].words + ")"),
                        false);
            }
            return;
        }
        acting_ = ScriptEnding{target.Name(), scriptName_ + ":" + std::to_string(line) + ": " +
                                                  automation::clipped(actions[a].words)};
        const auto refusal = perform(target, actions[a]);
        acting_.reset();
        if (refusal) {
            problem(told(line, subject, elementOf(target), refusal->what + kClosed),
                    refusal->scriptsOwn);
            closeWindow(target);
            return;
        }
    }
    watchLeftOpen(target, line, 0);
}

std::int32_t UnattendedOperator::messageBox(const forms::MessageBoxRequest& request) {
    if (boxWatcher_) {
        boxWatcher_(request);
    }
    if (stopping_) {
        return stopAnswer(request);
    }
    if (person_ && boxEntries_.empty()) {
        return person_->messageBox(request);
    }
    const std::int32_t answer = scriptedAnswer(request);
    if (person_) {
        person_->messageBoxAnswered(request, answer);
    }
    return answer;
}

// A box the script gets wrong is told with the script's line; the run goes on with the
// default button rather than stopping in the middle.
std::int32_t UnattendedOperator::scriptedAnswer(const forms::MessageBoxRequest& request) {
    const std::int32_t fallback = forms::ScriptedOperator::defaultButton(request);
    if (boxEntries_.empty()) {
        answered(request, "with its default button, " + buttonName(fallback));
        return fallback;
    }
    const BoxEntry box = boxEntries_.front();
    boxEntries_.pop_front();  // the box takes the script's next answer, matching or not
    lastLineUsed_ = std::max(lastLineUsed_, box.entry.line);
    std::string wrong;
    if (!box.promptPart.empty() && request.prompt.find(box.promptPart) == std::string::npos) {
        wrong = "does not hold " + automation::quoted(box.promptPart);
    } else if (!offers(request.buttonSet(), box.answer)) {
        wrong = "has no button " + buttonName(box.answer) + " (it has " +
                buttonsOf(request.buttonSet()) + ")";
    }
    if (wrong.empty()) {
        return box.answer;
    }
    problem(told(box.entry.line, boxSubject(request), element_,
                 wrong + "; answered with its default button, " + buttonName(fallback)),
            true);
    return fallback;
}

std::int32_t UnattendedOperator::stopAnswer(const forms::MessageBoxRequest& request) {
    std::int32_t answer = forms::answerOK;
    switch (request.buttons & 7) {
        case forms::abortRetryIgnore:
            answer = forms::answerAbort;
            break;
        case forms::yesNoCancel:
        case forms::yesNo:
            answer = forms::answerYes;
            break;
        case forms::retryCancel:
            answer = forms::answerCancel;
            break;
        default:
            break;
    }
    answered(request, "to stop the run, " + buttonName(answer));
    return answer;
}

void UnattendedOperator::stopping() {
    stopping_ = true;
    // A box the person still holds is answered as the script's would be.
    if (person_) {
        person_->withdraw(
            [this](const forms::MessageBoxRequest& request) { return stopAnswer(request); });
    }
}

void UnattendedOperator::modalShown(forms::Form& form) {
    if (modalWatcher_) {
        modalWatcher_(form);
    }
    lastEnded_.reset();
    shownWindows_.insert(form.Name());
    Show& show = shows_[&form];
    show = Show{};
    show.element = element_;
    const auto scripted = windowScripts_.find(form.Name());
    if (scripted != windowScripts_.end() && !scripted->second.empty()) {
        const auto [closesItself, entry] = scripted->second.front();
        scripted->second.pop_front();
        lastLineUsed_ = std::max(lastLineUsed_, entry.line);
        show.line = entry.line;
        show.text = entry.text;
        show.closesItself = closesItself;
        if (!closesItself) {
            scripted_.modalShown(form);
        }
        return;
    }
    if (person_) {
        show.closesItself = true;  // the person's to close
        person_->modalShown(form);
        return;
    }
    closeUnscripted(form);
}

void UnattendedOperator::closeUnscripted(forms::Form& form) {
    // What it waits for, and where the script stands, show whether the script ended early.
    const std::string where = scriptName_.empty()  ? "with no operator script"
                              : lastLineUsed_ == 0 ? "before any line of the script was used"
                                                   : "after line " + std::to_string(lastLineUsed_);
    // A window that waits for no test and runs a timer (a scan's) may close by itself.
    const Awaited awaited = awaitedIn(form);
    const std::string acts = automation::quoted("window " + form.Name() + " ...") + " acts on it";
    const std::string lines = awaited != Awaited::action || scriptName_.empty()
                                  ? "it waits for " + awaitedText(awaited, &form)
                              : mayCloseItself(form)
                                  ? acts + ", " +
                                        automation::quoted("window " + form.Name() + " wait") +
                                        " lets it close by itself"
                                  : acts + "; it does not close by itself";
    problem(told(0, windowSubject(form), elementOf(form),
                 "was shown " + where + (scriptName_.empty() ? "" : ", and no line is for it") +
                     " (" + lines + ")" + kClosed),
            !offScript_);
    forms::Form* target = &form;
    const auto timer = forms::Application::instance().setTimeout(0, [this, target] {
        std::erase_if(closing_, [&](const auto& entry) { return entry.first == target; });
        closeWindow(*target);
    });
    closing_.emplace_back(target, timer);
}

void UnattendedOperator::watchLeftOpen(forms::Form& form, std::size_t line, std::uint32_t afterMs) {
    if (stopping_ || person_ || !form.Visible()) {
        return;  // closed by the script, a stop's or left to the person
    }
    forms::Form* target = &form;
    const auto timer = forms::Application::instance().setTimeout(afterMs, [this, target, line] {
        std::erase_if(closing_, [&](const auto& pending) { return pending.first == target; });
        const Awaited awaited = awaitedIn(*target);
        if (awaited == Awaited::detector) {
            watchLeftOpen(*target, line, kLeftOpenLookMs);  // its exposures are not all in
            return;
        }
        if (stopping_ || !target->Visible()) {
            return;
        }
        // The script's next line for this window acts on its next showing, not this one.
        const auto later = windowScripts_.find(target->Name());
        const std::string more =
            later == windowScripts_.end() || later->second.empty()
                ? "the script has no more for it"
                : "the script's next line for it, " + scriptName_ + ":" +
                      std::to_string(later->second.front().second.line) +
                      ", is for its next showing (a showing's actions go on one line, "
                      "separated by \";\")";
        problem(told(line, windowSubject(*target), elementOf(*target),
                     "waits for " + awaitedText(awaited, target) +
                         " after this line's actions, and " + more + kClosed),
                true);
        closeWindow(*target);
    });
    closing_.emplace_back(target, timer);
}

void UnattendedOperator::modalEnded(forms::Form& form) {
    std::erase_if(closing_, [&](const auto& entry) {
        if (entry.first != &form) {
            return false;
        }
        forms::Application::instance().killTimer(entry.second);
        return true;
    });
    scripted_.modalEnded(form);
    if (person_) {
        person_->modalEnded(form);
    }
    const auto ended = shows_.find(&form);
    if (ended == shows_.end()) {
        return;
    }
    const Show show = ended->second;
    shows_.erase(ended);
    // Its line's actions were still to come (after MS): they never ran.
    if (show.line != 0 && !show.closesItself && !show.acting && !stopping_) {
        problem(told(show.line, windowSubject(form), show.element,
                     "closed before this line's actions began"),
                false);
    }
    lastEnded_.reset();
    if (!show.closesItself && (show.line != 0 || !offScript_)) {
        lastEnded_ = ScriptEnding{form.Name(), show.line != 0
                                                   ? scriptName_ + ":" + std::to_string(show.line) +
                                                         ": " + automation::clipped(show.text)
                                                   : told(0, {}, {}, "no line for it")};
    }
}

forms::PopupMenuAnswer UnattendedOperator::popupMenu(const forms::PopupMenuRequest& request) {
    if (person_ && !scripted_.expectsPopupMenu()) {
        return person_->popupMenu(request);
    }
    std::size_t line = 0;
    if (scripted_.expectsPopupMenu() && !menuEntries_.empty()) {
        line = menuEntries_.front().line;
        lastLineUsed_ = std::max(lastLineUsed_, line);
        menuEntries_.pop_front();
    }
    try {
        return scripted_.popupMenu(request);
    } catch (const forms::OperatorError& error) {
        problem(told(line, {}, {}, error.what() + std::string("; dismissed")), true);
        return {};
    }
}

void UnattendedOperator::problem(std::string text, bool scriptsOwn) {
    problems_.push_back({std::move(text), scriptsOwn});
    if (problemWatcher_) {
        problemWatcher_(problems_.back());
    }
}

std::size_t UnattendedOperator::consequences() const {
    return static_cast<std::size_t>(std::count_if(problems_.begin(), problems_.end(),
                                                  [](const auto& p) { return !p.scriptsOwn; }));
}

bool UnattendedOperator::wentWrong() const {
    if (std::any_of(problems_.begin(), problems_.end(),
                    [](const auto& p) { return p.scriptsOwn; })) {
        return true;
    }
    if (stopping_) {
        return false;
    }
    for (const auto& [form, entries] : windowScripts_) {
        if (!entries.empty() && (!offScript_ || !unknownWindowWords(form, shownWindows_).empty())) {
            return true;
        }
    }
    return !offScript_ && (!boxEntries_.empty() || !menuEntries_.empty());
}

std::vector<std::string> UnattendedOperator::problems(bool withConsequences) const {
    std::vector<std::string> all;
    for (const auto& problem : problems_) {
        if (withConsequences || problem.scriptsOwn) {
            all.push_back(problem.text);
        }
    }
    if (!stopping_) {
        // A run stopped early leaves entries for what never came: no fault.
        // Each with what comes before its words: why it could not be used, when that is known.
        std::vector<std::pair<Entry, std::string>> unused;
        for (const auto& box : boxEntries_) {
            unused.emplace_back(box.entry, std::string());
        }
        for (const auto& entry : menuEntries_) {
            unused.emplace_back(entry, std::string());
        }
        for (const auto& [form, entries] : windowScripts_) {
            for (const auto& [closesItself, entry] : entries) {
                unused.emplace_back(entry, unknownWindowWords(form, shownWindows_));
            }
        }
        std::sort(unused.begin(), unused.end(),
                  [](const auto& a, const auto& b) { return a.first.line < b.first.line; });
        for (const auto& [entry, why] : unused) {
            all.push_back(
                told(entry.line, {}, {},
                     why + "this entry was not used: " + automation::clipped(entry.text)));
        }
    }
    // Each message once, with how often it came.
    std::vector<std::string> once;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (std::find(all.begin(), it, *it) != it) {
            continue;
        }
        const auto times = std::count(it, all.end(), *it);
        once.push_back(times > 1 ? *it + " (" + std::to_string(times) + " times)" : *it);
    }
    return once;
}

}  // namespace ovant
