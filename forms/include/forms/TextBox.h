// A text box. Every change of Text raises Change before the change returns, from code as
// from typing; writing the text it already holds raises nothing. Typing goes through
// KeyPress (0 drops the key), respects Locked and MaxLength, and replaces the selection.
// Positions and lengths count characters. The keys select as in any text box: Shift with
// Left, Right, Home and End extends the selection from where it was begun, Ctrl with Left and
// Right moves by words, Ctrl+A selects all; in a multi-line box Up and Down move by lines,
// PgUp and PgDn by the rows it shows. Tab into the box selects its whole text, so that
// typing replaces it; a click places the caret.
//
// The clipboard and undo work as in any text box: Ctrl+C and Ctrl+Insert copy, Ctrl+X and
// Shift+Delete cut, Ctrl+V and Shift+Insert paste, Ctrl+Z undoes the person's edits one by one
// (a run of typing is one), Ctrl+Y and Ctrl+Shift+Z redo them; the middle button pastes the
// selection (the text a person selected last) where it is pressed; the right button, the menu
// key and Shift+F10 open a menu of those edits. Pasted text goes in as typed text does, each
// character through KeyPress, as one change; a paste the program's filter or MaxLength would
// change (a character refused, the rest cut) is refused whole, told by the bell. A single-line
// box takes it up to its first line break. A key the box itself refuses (Locked, MaxLength
// reached) rings the bell. Text written by code starts the edits anew: undo never reaches past
// it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/Control.h"
#include "forms/Desktop.h"
#include "forms/InputEvents.h"
#include "forms/Label.h"

namespace forms {

// The edits of a text box's menu, numbered as its entries are.
enum class EditCommand : std::int32_t { undo = 1, cut, copy, paste, erase, selectAll };

// The edit a key makes in a text box (Ctrl+V and Shift+Insert paste ...); none for others.
std::optional<EditCommand> editOfKey(std::int16_t keyCode, std::int16_t shift);

class TextBox : public VisualControl, public KeyboardInput, public MouseInput {
  public:
    TextBox() : VisualControl("TextBox", 1215, 285) {}

    const std::string& Text() const { return text_; }
    void Text(std::string value);
    std::int32_t SelStart() const { return selStart_; }
    // Beyond the end: the end. Negative raises 380.
    void SelStart(std::int32_t value);
    std::int32_t SelLength() const { return selLength_; }
    void SelLength(std::int32_t value);
    std::string SelText() const;
    // Replaces the selection (Change when that changes the text).
    void SelText(const std::string& value);
    // Where the caret stands, the end of the selection it was extended to (SelStart, or
    // SelStart + SelLength), and where the selection was begun, its other end.
    std::int32_t caret() const { return caretAtStart_ ? selStart_ : selStart_ + selLength_; }
    std::int32_t anchor() const { return caretAtStart_ ? selStart_ + selLength_ : selStart_; }
    // A person's selection made with the mouse, from anchor to caret (the renderer reads it
    // from the drawn box); positions past the end are the end. Raises nothing, as selecting
    // does not; a selection that holds text becomes the desktop's (Board::selection).
    void operatorSelect(std::int32_t anchor, std::int32_t caret);
    // 0: no limit. Limits typing; text written by code is kept whole.
    std::int32_t MaxLength() const { return maxLength_; }
    void MaxLength(std::int32_t value);
    bool Locked() const { return locked_; }
    void Locked(bool value) { locked_ = value; }
    bool MultiLine() const { return multiLine_; }
    void MultiLine(bool value) { multiLine_ = value; }
    std::int16_t Alignment() const { return alignment_; }
    void Alignment(std::int16_t value);
    const std::string& PasswordChar() const { return passwordChar_; }
    void PasswordChar(std::string value) { passwordChar_ = std::move(value); }
    std::int16_t BorderStyle() const { return borderStyle_; }
    void BorderStyle(std::int16_t value);
    // 0 none, 1 horizontal, 2 vertical, 3 both; anything else raises 380.
    std::int16_t ScrollBars() const { return scrollBars_; }
    void ScrollBars(std::int16_t value);

    bool canTakeFocus() const override { return true; }
    bool takesEnterByKind() const override { return MultiLine(); }  // a new line

    // Whether the person's edits can be undone, or undone ones redone.
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // Edits a person makes with the mouse: an entry of the box's menu, and a paste of the
    // clipboard's or the selection's text over the box's selection (the middle button pastes
    // the selection where it is pressed, over nothing). Each ends with KeyUp of no key (0), as
    // an edit made by a key ends with its release, so that what writes the box through at
    // each key release (a cell's editor) keeps it.
    void operatorEdit(EditCommand command);
    void operatorPaste(Board board);
    // The box's menu, opened at a point of the box in twips (none: below the caret), and the
    // edit chosen in it.
    void openEditMenu(std::optional<std::pair<float, float>> at = std::nullopt);

    automation::Event<> Change;

  private:
    // The text and selection, as an undo step brings them back.
    struct Snapshot {
        std::string text;
        std::int32_t selStart = 0;
        std::int32_t selLength = 0;
        bool caretAtStart = false;
    };

    void onKeyDown(std::int16_t keyCode, std::int16_t shift) override;
    void onCharacter(std::int32_t character) override;
    void onFocusedByTab() override;
    void onMousePress(std::int16_t button, std::int16_t shift, float x, float y) override;
    void edit(EditCommand command);
    // An edit by the mouse: the edit, then KeyUp of no key unless the box went or lost the keys.
    template <typename Edit>
    void mouseEdit(Edit&& edit);
    // A change the person makes: one undo step, or part of the run of typing before it.
    template <typename Change>
    void personChange(bool typing, Change&& change);
    Snapshot snapshot() const;
    void restore(const Snapshot& state);
    void undo();
    void redo();
    // The last state of one history brought back, the present kept in the other.
    void travel(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    void copy() const;
    void paste(const std::string& text);
    // Code wrote the text or the selection's text: the edits start anew.
    void forgetEdits();
    // The selection as made, and as the person made it: their selection becomes the desktop's.
    void select(std::int32_t anchor, std::int32_t caret);
    void claimSelection() const;
    void replaceSelection(const std::string& with);
    std::int32_t length() const;
    // Moves the caret to position: with extend the selection stretches from its anchor.
    void moveCaret(std::int32_t position, bool extend);
    // Where a word starts before (or ends after) position, as Ctrl with the arrows moves.
    std::int32_t wordStep(std::int32_t position, bool forward) const;
    // The same column of the line above (or below) position, at most that line's end; position
    // itself on the first (or last) line. Lines end at CR LF, CR or LF.
    std::int32_t lineStep(std::int32_t position, bool forward) const;
    // Where PgUp (or PgDn) takes the caret: by the rows the box shows less one, a wrapped
    // line counting its rows (counted generously, so that no row goes by unseen); at least
    // one line.
    std::int32_t pageStep(std::int32_t position, bool forward) const;
    // The rows the line holding position takes in the box.
    int rowsOfLine(std::int32_t position) const;

    std::string text_;
    std::int32_t selStart_ = 0;
    std::int32_t selLength_ = 0;
    bool caretAtStart_ = false;  // the selection was extended leftwards
    std::int32_t maxLength_ = 0;
    bool locked_ = false;
    bool multiLine_ = false;
    std::int16_t alignment_ = alignLeft;
    std::string passwordChar_;
    std::int16_t borderStyle_ = 1;
    std::int16_t scrollBars_ = 0;
    std::vector<Snapshot> undo_;
    std::vector<Snapshot> redo_;
    bool typing_ = false;           // the last edit was typing, which the next may go on with
    std::int32_t typedTo_ = -1;     // where that typing left the caret
    std::uint64_t codeWrites_ = 0;  // grows with each write by code
    bool changing_ = false;         // a change of the person's is under way (a paste's)
    bool holdChange_ = false;       // a paste's characters go in: Change once it is in
};

}  // namespace forms
