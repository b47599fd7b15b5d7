/*
 * Turns a table's column format text into a list of column specs, or into a problem message with
 * no columns. One pass feeds each character to a small state machine that gathers marks, then a
 * width, for the column in hand and pushes it when a separator or the next column's first mark
 * arrives. The first problem stops the pass. The report engine lays out equal columns when the
 * result is not ok.
 */
#include "host/report/ColumnFormat.h"

#include <cctype>

namespace host::report {

namespace {

std::string describeAt(std::string_view what, std::size_t position) {
    return std::string(what) + " at position " + std::to_string(position + 1);
}

class FormatParser {
  public:
    explicit FormatParser(std::string_view text) : text_(text) {}

    ColumnFormat parse() {
        for (pos_ = 0; pos_ < text_.size() && result_.ok(); ++pos_) {
            step(text_[pos_]);
        }
        // Without a closing ";" the last column is still open, so "<100|>200" gives two columns
        // and an empty text gives one default column.
        if (result_.ok() && !ended_) {
            closeColumn();
        }
        if (result_.ok() && result_.columns.size() > kMaxColumns) {
            fail("more than " + std::to_string(kMaxColumns) + " columns", text_.size() - 1);
        }
        if (!result_.ok()) {
            result_.columns.clear();
        }
        return std::move(result_);
    }

  private:
    // Marks runs until the first digit, Width while digits follow each other, AfterWidth once a
    // blank or a gap's closing "!" has ended the number.
    enum class State { Marks, Width, AfterWidth };

    void step(char c) {
        // Even a blank after the ";" is refused.
        if (ended_) {
            fail("text after the closing \";\"", pos_);
            return;
        }
        switch (c) {
            case '<':
            case '>':
            case '^':
            case '+':
                markOrNextColumn(c);
                return;
            case '!':
                // Without this case the second "!" of "!504!" would open another column. It closes
                // a gap only once, so a third "!" does start one.
                if (state_ != State::Marks && column_.gap && !gapClosed_) {
                    gapClosed_ = true;  // ">+!504!": the closing mark of a gap column
                    state_ = State::AfterWidth;
                    return;
                }
                markOrNextColumn(c);
                return;
            case '|':
                closeColumn();
                return;
            case ';':
                closeColumn();
                ended_ = true;
                return;
            case ' ':
                // Ending the number here makes "5 0" a second width, not 50.
                if (state_ == State::Width) {
                    state_ = State::AfterWidth;
                }
                return;
            case '-':
                fail("a negative column width", pos_);
                return;
            default:
                break;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            fail(std::string("an unexpected character '") + c + "'", pos_);
            return;
        }
        if (state_ == State::AfterWidth) {
            fail("a second width in one column", pos_);
            return;
        }
        state_ = State::Width;
        // Digits build up as 5, 50, 504. The sum is 64-bit so that it can't overflow before the
        // limit is checked.
        const std::int64_t width = std::int64_t{column_.width.value_or(0)} * 10 + (c - '0');
        if (width > kMaxColumnWidth) {
            fail("a column width above " + std::to_string(kMaxColumnWidth), pos_);
            return;
        }
        column_.width = static_cast<std::int32_t>(width);
    }

    // A mark after a width starts the next column, as if a "|" stood before it.
    void markOrNextColumn(char c) {
        if (state_ != State::Marks) {
            closeColumn();
        }
        switch (c) {
            case '<':
                setAlign(Align::Left);
                break;
            case '>':
                setAlign(Align::Right);
                break;
            case '^':
                setAlign(Align::Centre);
                break;
            case '+':
                column_.wrap = true;
                break;
            default:
                column_.gap = true;
                break;
        }
    }

    void setAlign(Align align) {
        // Repeating a mark is harmless, but "<>" fails. alignSet_ tells a written alignment from
        // the default.
        if (alignSet_ && column_.align != align) {
            fail("two alignments in one column", pos_);
            return;
        }
        column_.align = align;
        alignSet_ = true;
    }

    void closeColumn() {
        result_.columns.push_back(column_);
        column_ = ColumnSpec{};
        state_ = State::Marks;
        alignSet_ = false;
        gapClosed_ = false;
    }

    void fail(const std::string& what, std::size_t position) {
        // Later failures must not replace the first message.
        if (result_.ok()) {
            result_.problem = describeAt(what, position);
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    ColumnFormat result_;
    ColumnSpec column_;
    State state_ = State::Marks;
    bool alignSet_ = false;
    bool gapClosed_ = false;
    bool ended_ = false;
};

}  // namespace

ColumnFormat parseColumnFormat(std::string_view text) {
    return FormatParser(text).parse();
}

}  // namespace host::report
