// What the windows share with the rest of a person's desktop: the clipboard (Ctrl+C, Ctrl+V),
// the selection (the text a person selected last, which the middle button pastes, as on X)
// and the bell that tells a key the box refused. Headless, both texts are kept in this process
// and the bell is counted; a renderer puts the window system's in their place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace forms {

enum class Board { clipboard, selection };

class Desktop {
  public:
    virtual ~Desktop() = default;
    // Text as the system holds it (UTF-8; a line break of a multi-line box is CR LF).
    virtual std::string text(Board board) = 0;
    virtual void setText(Board board, const std::string& text) = 0;
    virtual void bell() {}
};

// The installed desktop; the process's own until a renderer installs another.
Desktop& desktop();
// nullptr puts the process's own back.
void setDesktop(std::shared_ptr<Desktop> desktop);

// Rings the bell (a refused key, a paste that did not fit) and counts it.
void ringBell();
std::uint64_t bellsRung();

}  // namespace forms
