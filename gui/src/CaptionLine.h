// A window's caption drawn inside it where nothing else draws one: on X with no window manager
// (the root window names none), a window has no frame and a person would not see what it is.
// Where a window manager frames the windows, and offscreen, there is none.
#pragma once

#include <QLabel>

namespace gui {

class CaptionLine final : public QLabel {
  public:
    // The caption line of window, following its title; nullptr where the window system draws
    // captions itself.
    static CaptionLine* addTo(QWidget& window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit CaptionLine(QWidget& window);
};

}  // namespace gui
