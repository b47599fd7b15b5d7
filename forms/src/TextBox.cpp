/*
 * Implements a text box: its text and selection, the keys and mouse edits of a person, the
 * clipboard, and undo. A person's changes go through personChange, which records undo steps around
 * replaceSelection, while writes from code go through forgetEdits and drop the history. A paste is
 * delivered character by character, yet counts as one change and one undo step. Selections made by
 * the person are also offered to the desktop's selection board, except from a password box.
 */
#include "forms/TextBox.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include <automation/strings.h>

#include "Utf8.h"
#include "forms/Application.h"
#include "forms/Desktop.h"
#include "forms/FontMetric.h"
#include "forms/Operator.h"
#include "forms/WindowPlacement.h"

namespace forms {
namespace {

// Enough to undo a cell's or a comment's edits; the oldest go first.
constexpr std::size_t kMostUndoSteps = 100;

}  // namespace

std::int32_t TextBox::length() const {
    return automation::Len(text_);
}

void TextBox::Text(std::string value) {
    // Writing the same text again keeps the caret, the selection and the undo history, and raises
    // no Change.
    if (value == text_) {
        return;
    }
    forgetEdits();
    text_ = std::move(value);
    // The caret goes to the start, as after a write from code.
    selStart_ = 0;
    selLength_ = 0;
    caretAtStart_ = false;
    Change.raise();
}

// A start beyond the text is cut to its end. The selection is dropped, so code that sets both must
// set SelStart before SelLength.
void TextBox::SelStart(std::int32_t value) {
    requireValid(value >= 0);
    selStart_ = std::min(value, length());
    selLength_ = 0;
    caretAtStart_ = false;
}

void TextBox::SelLength(std::int32_t value) {
    requireValid(value >= 0);
    selLength_ = std::min(value, length() - selStart_);
    caretAtStart_ = false;
}

// Unlike a plain select, this counts as the person's own selection and is therefore offered to
// other programs.
void TextBox::operatorSelect(std::int32_t anchor, std::int32_t caret) {
    select(anchor, caret);
    claimSelection();
}

// The selection is stored as a start and a length, and caretAtStart_ remembers its direction:
// anchor 7 and caret 3 give start 3, length 4 and the caret at the start. Clearing typing_ makes
// the next typed character begin a new undo step.
void TextBox::select(std::int32_t anchor, std::int32_t caret) {
    const std::int32_t end = length();
    anchor = std::clamp(anchor, 0, end);
    caret = std::clamp(caret, 0, end);
    selStart_ = std::min(anchor, caret);
    selLength_ = std::abs(caret - anchor);
    caretAtStart_ = caret < anchor;
    typing_ = false;
}

void TextBox::claimSelection() const {
    // A hidden text is not handed to other programs.
    if (selLength_ > 0 && passwordChar_.empty()) {
        desktop().setText(Board::selection, SelText());
    }
}

void TextBox::onFocusedByTab() {
    // A line's value is selected to be typed over; a multi-line text (a comment) is kept, the
    // caret at its end to go on writing. Not the person's selection: the desktop's stays.
    select(MultiLine() ? length() : 0, length());
}

// With extend the anchor stays and the selection grows or shrinks towards the new position;
// without it both ends meet there.
void TextBox::moveCaret(std::int32_t position, bool extend) {
    select(extend ? anchor() : position, position);
    if (extend) {
        claimSelection();
    }
}

std::int32_t TextBox::wordStep(std::int32_t position, bool forward) const {
    // A word is a run of letters, digits and underscores (a character beyond ASCII counts as a
    // letter).
    const auto characters = detail::codePoints(text_);
    const auto isWord = [&](std::int32_t i) {
        const char32_t c = characters[static_cast<std::size_t>(i)];
        // The test for 0x80 comes first because isalnum is defined just for values that fit an
        // unsigned char.
        return c >= 0x80 || std::isalnum(static_cast<int>(c)) != 0 || c == U'_';
    };
    const auto end = static_cast<std::int32_t>(characters.size());
    std::int32_t at = std::clamp(position, 0, end);
    // Forward skips the rest of the word and then the gap, backward the gap and then the word, so
    // both stop at a word's start. In "one two", forward from 1 gives 4, and backward from 4 gives
    // 0.
    if (forward) {
        while (at < end && isWord(at)) {
            ++at;
        }
        while (at < end && !isWord(at)) {
            ++at;
        }
    } else {
        while (at > 0 && !isWord(at - 1)) {
            --at;
        }
        while (at > 0 && isWord(at - 1)) {
            --at;
        }
    }
    return at;
}

std::string TextBox::SelText() const {
    // Mid counts characters from 1, the selection from 0.
    return automation::Mid(text_, selStart_ + 1, selLength_);
}

// A write from code, so the undo history goes even if the text comes out the same.
void TextBox::SelText(const std::string& value) {
    forgetEdits();
    replaceSelection(value);
}

void TextBox::MaxLength(std::int32_t value) {
    requireValid(value >= 0);
    maxLength_ = value;
}

void TextBox::Alignment(std::int16_t value) {
    requireValid(value >= alignLeft && value <= alignCenter);
    alignment_ = value;
}

void TextBox::BorderStyle(std::int16_t value) {
    requireValid(value == 0 || value == 1);
    borderStyle_ = value;
}

void TextBox::ScrollBars(std::int16_t value) {
    requireValid(value >= 0 && value <= 3);
    scrollBars_ = value;
}

// Puts a text in place of the selection and the caret after it: in "abcd" with "bc" selected, "X"
// gives "aXd" and caret 2. It checks neither the lock nor MaxLength; those are the callers' task.
void TextBox::replaceSelection(const std::string& with) {
    const std::string before = automation::Left(text_, selStart_);
    const std::string after = automation::Mid(text_, selStart_ + selLength_ + 1);
    const std::int32_t caret = selStart_ + automation::Len(with);
    const std::string changed = before + with + after;
    selLength_ = 0;
    caretAtStart_ = false;
    // Typing over a selection with the same text moves the caret but is no change, so no event is
    // raised.
    if (changed == text_) {
        selStart_ = caret;
        return;
    }
    text_ = changed;
    selStart_ = caret;
    if (holdChange_) {
        return;  // told once the paste is in
    }
    Change.raise();
}

// The order of the tests matters. editOfKey comes first so that Shift+Delete cuts before the plain
// Delete branch sees it, and redo has its own test because editOfKey does not know its keys.
void TextBox::onKeyDown(std::int16_t keyCode, std::int16_t shift) {
    const bool extend = (shift & shiftMask) != 0;
    const bool words = (shift & ctrlMask) != 0;
    const std::int32_t at = caret();
    if (const auto command = editOfKey(keyCode, shift)) {
        edit(*command);
    } else if (words && ((keyCode == 'Y' && !extend) || (keyCode == 'Z' && extend))) {
        redo();
    } else if (keyCode == keyApps || (keyCode == keyF10 && extend && !words)) {
        openEditMenu();
    } else if (keyCode == keyDelete) {
        if (locked_) {
            ringBell();
            return;
        }
        personChange(true, [&] {
            // The character is selected inside personChange, after its snapshot. Undo then returns
            // to a bare caret, and repeated deletes can join into one step.
            if (selLength_ == 0 && selStart_ < length()) {
                selLength_ = 1;
            }
            replaceSelection({});
        });
    } else if (keyCode == keyLeft) {
        // Without Shift, a selection collapses to its start.
        moveCaret(words            ? wordStep(at, false)
                  : extend         ? std::max(0, at - 1)
                  : selLength_ > 0 ? selStart_
                                   : std::max(0, at - 1),
                  extend);
    } else if (keyCode == keyRight) {
        moveCaret(words            ? wordStep(at, true)
                  : extend         ? std::min(length(), at + 1)
                  : selLength_ > 0 ? selStart_ + selLength_
                                   : std::min(length(), at + 1),
                  extend);
    } else if ((keyCode == keyUp || keyCode == keyDown) && multiLine_) {
        moveCaret(lineStep(at, keyCode == keyDown), extend);
    } else if ((keyCode == keyPageUp || keyCode == keyPageDown) && multiLine_) {
        moveCaret(pageStep(at, keyCode == keyPageDown), extend);
    } else if (keyCode == keyHome) {
        // Home and End go to the ends of the whole text, in a multi-line box too.
        moveCaret(0, extend);
    } else if (keyCode == keyEnd) {
        moveCaret(length(), extend);
    }
}

// Gives the edit a key combination stands for. Combinations with Alt, or with Ctrl and Shift
// together, give none, which leaves Ctrl+Shift+Z to the redo test in onKeyDown.
std::optional<EditCommand> editOfKey(std::int16_t keyCode, std::int16_t shift) {
    const bool shifted = (shift & shiftMask) != 0;
    const bool ctrl = (shift & ctrlMask) != 0;
    if ((shift & altMask) != 0) {
        return std::nullopt;
    }
    if (ctrl && !shifted) {
        switch (keyCode) {
            case 'C':
            case keyInsert:
                return EditCommand::copy;
            case 'X':
                return EditCommand::cut;
            case 'V':
                return EditCommand::paste;
            case 'Z':
                return EditCommand::undo;
            case 'A':
                return EditCommand::selectAll;
            default:
                return std::nullopt;
        }
    }
    if (shifted && !ctrl && keyCode == keyDelete) {
        return EditCommand::cut;
    }
    if (shifted && !ctrl && keyCode == keyInsert) {
        return EditCommand::paste;
    }
    return std::nullopt;
}

void TextBox::edit(EditCommand command) {
    switch (command) {
        case EditCommand::undo:
            undo();
            break;
        case EditCommand::cut:
            // Cutting would put hidden text on the clipboard, so a password box takes no cut.
            // Erase below has no such test, as it copies nothing.
            if (selLength_ == 0 || !passwordChar_.empty()) {
                break;
            }
            if (locked_) {
                ringBell();
                break;
            }
            // Copied first, because replaceSelection drops the selection that copy reads.
            copy();
            personChange(false, [&] { replaceSelection({}); });
            break;
        case EditCommand::copy:
            copy();
            break;
        case EditCommand::paste:
            paste(desktop().text(Board::clipboard));
            break;
        case EditCommand::erase:
            if (selLength_ == 0) {
                break;
            }
            if (locked_) {
                ringBell();
                break;
            }
            personChange(false, [&] { replaceSelection({}); });
            break;
        case EditCommand::selectAll:
            select(0, length());
            claimSelection();
            break;
    }
}

// Runs an edit made without the keyboard and then raises KeyUp with key code 0, so that handlers
// watching KeyUp hear of it as well.
template <typename Edit>
void TextBox::mouseEdit(Edit&& edit) {
    const bool wasShown = Visible();
    const bool hadFocus = hasFocus();
    edit();
    // As after a key: none for a box the edit hid or took the keys from.
    if ((wasShown && !Visible()) || (hadFocus && !hasFocus())) {
        return;
    }
    std::int16_t noKey = 0;
    KeyUp.raise(noKey, 0);
}

void TextBox::operatorEdit(EditCommand command) {
    mouseEdit([&] { edit(command); });
}

void TextBox::operatorPaste(Board board) {
    mouseEdit([&] { paste(desktop().text(board)); });
}

void TextBox::onMousePress(std::int16_t button, std::int16_t, float x, float y) {
    if (button == rightButton) {
        openEditMenu(std::pair{x, y});
    } else if (button == middleButton) {
        // Where the button was pressed, over nothing (the selection it pastes may be there).
        select(caret(), caret());
        operatorPaste(Board::selection);
    }
}

void TextBox::openEditMenu(std::optional<std::pair<float, float>> at) {
    if (!at) {
        // Below the caret, as far as the box shows it.
        const double before =
            pixelsToTwips(fontMetric().textWidthPixels(Font(), automation::Left(text_, caret())));
        // Thirty twips right of the caret's text position, held within the box: a text 600 twips
        // wide puts the menu at 630.
        at = std::pair{static_cast<float>(std::clamp(before + 30, 0.0, Width())),
                       static_cast<float>(Height())};
    }
    const bool selected = selLength_ > 0;
    const bool hidden = !passwordChar_.empty();
    PopupMenuRequest request;
    request.owner = Name();
    const auto entry = [](EditCommand command, const char* caption, bool enabled) {
        PopupEntry e;
        e.command = static_cast<std::int32_t>(command);
        e.caption = caption;
        e.enabled = enabled;
        return e;
    };
    PopupEntry separator;
    separator.separator = true;
    // The enabled flags follow the refusals in edit(): a password box offers no cut or copy but
    // does offer delete, and a locked box is left with copy and select all.
    request.entries = {
        entry(EditCommand::undo, "&Undo\tCtrl+Z", canUndo() && !locked_),
        separator,
        entry(EditCommand::cut, "Cu&t\tCtrl+X", selected && !hidden && !locked_),
        entry(EditCommand::copy, "&Copy\tCtrl+C", selected && !hidden),
        entry(EditCommand::paste, "&Paste\tCtrl+V",
              !locked_ && !desktop().text(Board::clipboard).empty()),
        entry(EditCommand::erase, "&Delete\tDel", selected && !locked_),
        separator,
        entry(EditCommand::selectAll, "Select &All\tCtrl+A", length() > 0),
    };
    const ScreenRect box = screenRect(*this);
    request.screenX = box.left + static_cast<int>(twipsToPixels(at->first));
    request.screenY = box.top + static_cast<int>(twipsToPixels(at->second));
    request.control = this;
    request.controlX = at->first;
    request.controlY = at->second;
    // The box may be destroyed while its menu is open. The weak pointer tells, and is asked before
    // the members are used again.
    const std::weak_ptr<Control> self = weak_from_this();
    const std::int32_t chosen = Application::instance().trackPopupMenu(
        request, [self, this] { return !self.expired() && Visible(); });
    // A result outside the range from undo to selectAll runs nothing, so those two must stay the
    // lowest and highest commands of the enum.
    if (chosen >= static_cast<std::int32_t>(EditCommand::undo) &&
        chosen <= static_cast<std::int32_t>(EditCommand::selectAll) && !self.expired()) {
        operatorEdit(static_cast<EditCommand>(chosen));
    }
}

TextBox::Snapshot TextBox::snapshot() const {
    return Snapshot{text_, selStart_, selLength_, caretAtStart_};
}

// Writes the fields directly and not through Text(), which would clear the very history being
// travelled. Change is raised last, when text and selection agree.
void TextBox::restore(const Snapshot& state) {
    const bool changed = state.text != text_;
    text_ = state.text;
    selStart_ = std::min(state.selStart, length());
    selLength_ = std::min(state.selLength, length() - selStart_);
    caretAtStart_ = state.caretAtStart;
    typing_ = false;
    if (changed) {
        Change.raise();
    }
}

// Runs a person's change and records the state before it as an undo step. The change itself raises
// Change, so handlers run before the step is recorded, and what they do is taken into account
// afterwards.
template <typename Edit>
void TextBox::personChange(bool typing, Edit&& change) {
    if (changing_) {
        change();  // a character of a paste: the paste is the step
        return;
    }
    const Snapshot before = snapshot();
    // A run of typing shares one step: typing "abc" into an empty box stores just the empty state.
    // The caret must still be where the last character left it, which catches a move from code
    // through SelStart, as that does not clear typing_.
    const bool goesOn = typing && typing_ && before.selLength == 0 && caret() == typedTo_;
    const std::uint64_t writes = codeWrites_;
    changing_ = true;
    // Clears the flag on every way out, an exception from a handler included. If it stayed set,
    // later edits would be taken for parts of a paste and go unrecorded.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{changing_};
    change();
    if (codeWrites_ != writes || text_ == before.text) {
        return;  // nothing changed, or code wrote the text meanwhile (the edits start anew)
    }
    if (!goesOn) {
        undo_.push_back(before);
        if (undo_.size() > kMostUndoSteps) {
            undo_.erase(undo_.begin());
        }
    }
    // A new edit makes the undone states unreachable, also when it joins the step before it.
    redo_.clear();
    typing_ = typing;
    typedTo_ = caret();
}

void TextBox::undo() {
    travel(undo_, redo_);
}

void TextBox::redo() {
    travel(redo_, undo_);
}

// Moves one step from one history to the other, so undo and redo mirror each other. An empty
// history is passed over silently, while a locked box rings the bell.
void TextBox::travel(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    if (from.empty()) {
        return;
    }
    if (locked_) {
        ringBell();
        return;
    }
    to.push_back(snapshot());
    // Copied and popped before restore, whose Change event may lead a handler to write the text
    // and clear both histories.
    const Snapshot back = from.back();
    from.pop_back();
    restore(back);
}

void TextBox::copy() const {
    if (selLength_ > 0 && passwordChar_.empty()) {
        desktop().setText(Board::clipboard, SelText());
    }
}

// Delivers the text as typed characters, all or nothing: if one is refused, the text and selection
// from before come back and the bell rings. If a handler hides or locks the box midway, the
// characters already in remain.
void TextBox::paste(const std::string& text) {
    if (locked_) {
        ringBell();
        return;
    }
    // The characters a person could type: a line break is Enter's (a single-line box takes
    // the text up to its first), other control characters are passed over.
    const auto points = detail::codePoints(text);
    std::vector<char32_t> characters;
    for (std::size_t i = 0; i < points.size(); ++i) {
        char32_t c = points[i];
        if (c == U'\r' || c == U'\n') {
            if (!multiLine_) {
                break;
            }
            if (c == U'\n' && i > 0 && points[i - 1] == U'\r') {
                continue;  // CR LF is one line break
            }
            // Each kind of line break becomes one carriage return, so "a", CR, LF, "b" is
            // delivered as three characters.
            characters.push_back(U'\r');
            continue;
        }
        if (c < U' ' || c == 0x7F) {
            continue;
        }
        // Surrogates and values beyond Unicode's last code point are no characters, so the
        // replacement character U+FFFD stands in for them.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;
        }
        characters.push_back(c);
    }
    const Snapshot before = snapshot();
    const bool shown = Visible();
    bool refused = false;
    personChange(false, [&] {
        // Holds back the Change of each character, so that handlers do not see a half-finished
        // paste as a value.
        holdChange_ = true;
        struct Release {
            bool& flag;
            ~Release() { flag = false; }
        } release{holdChange_};
        for (const char32_t c : characters) {
            // A program's handler may close or lock the box on a character.
            if ((shown && !Visible()) || locked_) {
                break;
            }
            // The selected characters count as free room, since the first one typed replaces them:
            // with a limit of 5, a full box with two characters selected still takes one.
            refused = (maxLength_ > 0 && length() - selLength_ >= maxLength_) ||
                      !deliver(static_cast<std::int32_t>(c));
            if (refused) {
                break;
            }
        }
        // Lifted before Change is raised, so that a replacement a handler makes through SelText
        // raises its own event.
        holdChange_ = false;
        if (refused) {
            // What the box would take of it is another value ("1.5" a 15): none goes in.
            text_ = before.text;
            selStart_ = before.selStart;
            selLength_ = before.selLength;
            caretAtStart_ = before.caretAtStart;
        } else if (text_ != before.text) {
            Change.raise();
        }
    });
    if (refused) {
        ringBell();  // told as a refused key is
    }
}

// The stored steps hold whole texts, and undoing one would wipe out what code has written since.
// The counter tells a personChange still running that its step is no longer valid.
void TextBox::forgetEdits() {
    undo_.clear();
    redo_.clear();
    typing_ = false;
    ++codeWrites_;
}

// Moves one line up or down and keeps the column, cut to the length of the line reached. In
// "abcd", CR, LF, "ef", down from 3 gives 8, the end of "ef", and up from 8 gives 2. On the first
// or last line the position comes back unchanged, which pageStep takes as the end.
std::int32_t TextBox::lineStep(std::int32_t position, bool forward) const {
    const std::vector<char32_t> chars = detail::codePoints(text_);
    const auto count = static_cast<std::int32_t>(chars.size());
    const auto breaks = [&](std::int32_t i) {
        const char32_t c = chars[static_cast<std::size_t>(i)];
        return c == U'\r' || c == U'\n';
    };
    const auto crLf = [&](std::int32_t i) {
        return i + 1 < count && chars[static_cast<std::size_t>(i)] == U'\r' &&
               chars[static_cast<std::size_t>(i + 1)] == U'\n';
    };
    const auto lineEnd = [&](std::int32_t from) {
        while (from < count && !breaks(from)) {
            ++from;
        }
        return from;
    };
    std::int32_t start = position;
    while (start > 0 && !breaks(start - 1)) {
        --start;
    }
    const std::int32_t column = position - start;
    if (forward) {
        const std::int32_t end = lineEnd(position);
        if (end == count) {
            return position;
        }
        const std::int32_t next = end + (crLf(end) ? 2 : 1);
        return std::min(next + column, lineEnd(next));
    }
    if (start == 0) {
        return position;
    }
    std::int32_t previousEnd = start - 1;  // the break before this line
    // Steps back over a CR LF pair as one break, so that the caret does not land between the two.
    if (previousEnd > 0 && crLf(previousEnd - 1)) {
        --previousEnd;
    }
    std::int32_t previous = previousEnd;
    while (previous > 0 && !breaks(previous - 1)) {
        --previous;
    }
    return std::min(previous + column, previousEnd);
}

// Moves by about a page, one row less than the box shows and at least one, counting wrapped rows.
// Each step goes through lineStep, so a short line on the way narrows the column for the rest of
// the move.
std::int32_t TextBox::pageStep(std::int32_t position, bool forward) const {
    const int rowHeight = std::max(1, fontMetric().lineHeightPixels(Font()));
    const int rows = std::max(1, static_cast<int>(twipsToPixels(Height())) / rowHeight - 1);
    std::int32_t at = position;
    for (int passed = 0;;) {
        const std::int32_t next = lineStep(at, forward);
        if (next == at) {
            return at;
        }
        // Going down counts the rows of the line being left, going up those of the line being
        // entered.
        passed += rowsOfLine(forward ? at : next);
        // The first step is taken even if that line alone is higher than a page; otherwise the
        // caret would be stuck on it.
        if (passed > rows && at != position) {
            return at;
        }
        at = next;
    }
}

// Estimates how many rows the line at a position takes when wrapped at spaces. An empty line
// counts as one.
int TextBox::rowsOfLine(std::int32_t position) const {
    if (scrollBars_ & 1) {
        return 1;  // a horizontal bar: lines do not wrap
    }
    const std::vector<char32_t> chars = detail::codePoints(text_);
    const auto count = static_cast<std::int32_t>(chars.size());
    const auto breaks = [&](std::int32_t i) {
        return chars[static_cast<std::size_t>(i)] == U'\r' ||
               chars[static_cast<std::size_t>(i)] == U'\n';
    };
    std::int32_t start = std::clamp(position, 0, count);
    while (start > 0 && !breaks(start - 1)) {
        --start;
    }
    std::int32_t end = start;
    while (end < count && !breaks(end)) {
        ++end;
    }
    // The room a line has: the box less its frame, the margins a text area keeps and a
    // vertical scroll bar, all taken wide.
    constexpr int kTakenPixels = 40;
    const int room = std::max(1, static_cast<int>(twipsToPixels(Width())) - kTakenPixels);
    const FontMetric& metric = fontMetric();
    int rows = 1;
    int used = 0;
    for (std::int32_t word = start; word < end;) {
        std::int32_t after = word;
        while (after < end && chars[static_cast<std::size_t>(after)] != U' ') {
            ++after;
        }
        // Including the space moves the loop on even when the word is empty, as between two
        // spaces.
        after = std::min(end, after + 1);  // with its space
        const int width =
            metric.textWidthPixels(Font(), automation::Mid(text_, word + 1, after - word));
        // In a room of 100, words of 60 and 50 do not fit together, so the second opens a new row
        // with 50 used.
        if (used > 0 && used + width > room) {
            ++rows;
            used = 0;
        }
        // In a room of 100, a word of 250 adds two rows and leaves 50 used on the last.
        rows += (used + width) / room;  // a word wider than the room breaks within it
        used = (used + width) % room;
        word = after;
    }
    return rows;
}

// Takes one typed character. Control characters other than Enter and Backspace are ignored without
// a sound, and so is Enter in a single-line box; what a lock or the limit refuses rings the bell.
void TextBox::onCharacter(std::int32_t character) {
    if ((character == keyReturn && !multiLine_) ||
        (character < 32 && character != keyReturn && character != keyBack)) {
        return;  // not a character the box takes
    }
    if (locked_) {
        ringBell();
        return;
    }
    // Comes before the length test, so that a full box can still be shortened.
    if (character == keyBack) {
        personChange(true, [&] {
            if (selLength_ == 0 && selStart_ > 0) {
                selStart_ -= 1;
                selLength_ = 1;
            }
            replaceSelection({});
        });
        return;
    }
    if (maxLength_ > 0 && length() - selLength_ >= maxLength_) {
        ringBell();
        return;
    }
    personChange(true, [&] {
        // Enter puts in two characters, CR and LF, so the caret moves on by two.
        replaceSelection(character == keyReturn ? std::string("\r\n")
                                                : automation::ChrW(character));
    });
}

}  // namespace forms
