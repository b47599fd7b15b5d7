// The forms models' units, colours, fonts and keys as Qt has them.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include <forms/Control.h>
#include <forms/Picture.h>

class QKeyEvent;

namespace gui {

inline int px(double twips) {
    return static_cast<int>(twips / forms::kTwipsPerPixel + 0.5);
}
inline float twips(double pixels) {
    return static_cast<float>(pixels * forms::kTwipsPerPixel);
}
inline QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A forms colour (0x00BBGGRR or a system colour).
QColor qcolor(forms::Color color);
// The font a model's font is drawn with: the system's sans-serif faces map to Liberation Sans.
QFont qfont(const forms::Font& font);
// A picture as drawn: its own pixels (drawn and library pictures) or the file it names; a
// null pixmap when there is none. Pixels of the mask colour are transparent.
QPixmap qpixmap(const forms::PicturePtr& picture, std::optional<forms::Color> mask = {});
// The same picture greyed, as a disabled button shows it.
QPixmap greyed(const QPixmap& pixmap);
// A control's rectangle in its container, in pixels.
QRect pixelRect(const forms::VisualControl& control);
// The forms key code of a Qt key (0 when it has none) and the shift mask of its modifiers.
std::int16_t keyCodeOf(const QKeyEvent& event);
std::int16_t shiftOf(Qt::KeyboardModifiers modifiers);
std::int16_t buttonOf(Qt::MouseButton button);

}  // namespace gui
