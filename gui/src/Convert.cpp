/*
 * Translates between the form models and Qt: colours, fonts, pictures and rectangles go out to be
 * drawn, while keys, modifiers and mouse buttons come back as the models' codes. What is kept
 * between calls is in Qt's global pixmap cache, which holds pictures loaded from files. The models
 * hold red in a colour's low byte and QRgb holds blue there, so the drawing half swaps channels
 * wherever it reads a model's colour.
 */
#include "Convert.h"

#include <QBitmap>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmapCache>

#include <forms/InputEvents.h>
#include <forms/SystemColors.h>

namespace gui {

// System colours are resolved before the channels are cut out: 0x00FF8000 gives red 0, green 128
// and blue 255.
QColor qcolor(forms::Color color) {
    const forms::Color rgb = forms::resolveColor(color);
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
}

namespace {
constexpr int kSystemSansStretch = 97;
}  // namespace

// Names match whatever their case, and a family outside the lists goes to Qt as it stands. An
// empty name and the two sans serif names are narrowed; Arial or Tahoma get the same face at full
// width. A size of zero or less becomes 8.25 points.
QFont qfont(const forms::Font& font) {
    QString family = qs(font.Name);
    const QString lower = family.toLower();
    // The system's own sans serif is narrower than Liberation Sans at its size: drawn a little
    // narrower, a caption takes the room it was designed in (as the headless metric counts it).
    const bool systemSans =
        lower.isEmpty() || lower == "ms sans serif" || lower == "microsoft sans serif";
    if (systemSans || lower == "arial" || lower == "tahoma" || lower == "ms shell dlg" ||
        lower == "ms shell dlg 2" || lower == "helvetica") {
        family = "Liberation Sans";
    } else if (lower == "courier" || lower == "courier new" || lower == "lucida console") {
        family = "Liberation Mono";
    } else if (lower == "times new roman" || lower == "ms serif") {
        family = "Liberation Serif";
    }
    QFont result(family);
    result.setPointSizeF(font.Size > 0 ? font.Size : 8.25);
    result.setBold(font.Bold);
    result.setItalic(font.Italic);
    result.setUnderline(font.Underline);
    result.setStrikeOut(font.Strikethrough);
    if (systemSans) {
        result.setStretch(kSystemSansStretch);
    }
    return result;
}

// The picture's own pixels win; its file is used when they are missing or fewer than width times
// height.
QPixmap qpixmap(const forms::PicturePtr& picture, std::optional<forms::Color> mask) {
    if (!picture) {
        return {};
    }
    const auto& pixels = picture->pixels();
    const int width = picture->widthPixels();
    const int height = picture->heightPixels();
    if (pixels.empty() || width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        // A file is read once: views draw their pictures at every paint.
        const QString key = "ovant:" + qs(picture->source()) + "#" +
                            (mask ? QString::number(forms::resolveColor(*mask)) : QString());
        QPixmap file;
        if (QPixmapCache::find(key, &file)) {
            return file;
        }
        file.load(qs(picture->source()));
        // Masked before it is cached, with the resolved mask colour in the key, so one file drawn
        // with two masks has two entries.
        if (!file.isNull() && mask) {
            file.setMask(file.createMaskFromColor(qcolor(*mask)));
        }
        QPixmapCache::insert(key, file);
        return file;
    }
    const bool masked = mask.has_value();
    // Compared in the model's byte order, before the swap. The 0 used without a mask is also
    // black, so the loop tests masked first and black pixels stay opaque.
    const std::uint32_t key = masked ? forms::resolveColor(*mask) & 0xFFFFFFu : 0;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t bgr =
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)] &
                0xFFFFFFu;
            line[x] = masked && bgr == key
                          ? qRgba(0, 0, 0, 0)
                          : qRgb(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                                 static_cast<int>((bgr >> 16) & 0xFF));
        }
    }
    return QPixmap::fromImage(image);
}

// Black becomes 128 and white 128 + 127 = 255, so shading survives in the lighter half; alpha 255
// becomes 127 and 0 stays 0. A null pixmap has no rows and comes back null.
QPixmap greyed(const QPixmap& pixmap) {
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Lightened grey, half as opaque: read as unavailable on any face colour.
            const int grey = 128 + qGray(line[x]) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
        }
    }
    return QPixmap::fromImage(image);
}

// Each value is rounded by itself: a left of 10.5 pixels and a width of 10.5 give 11 and 11, an
// edge at 22 rather than 21.
QRect pixelRect(const forms::VisualControl& control) {
    return QRect(px(control.Left()), px(control.Top()), px(control.Width()), px(control.Height()));
}

std::int16_t keyCodeOf(const QKeyEvent& event) {
    const int key = event.key();
    switch (key) {
        case Qt::Key_Backspace:
            return forms::keyBack;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as Key_Backtab; the code stays Tab, and the Shift is found through
        // shiftOf().
        case Qt::Key_Backtab:
            return forms::keyTab;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return forms::keyReturn;
        case Qt::Key_Escape:
            return forms::keyEscape;
        case Qt::Key_Space:
            return forms::keySpace;
        case Qt::Key_PageUp:
            return forms::keyPageUp;
        case Qt::Key_PageDown:
            return forms::keyPageDown;
        case Qt::Key_End:
            return forms::keyEnd;
        case Qt::Key_Home:
            return forms::keyHome;
        case Qt::Key_Left:
            return forms::keyLeft;
        case Qt::Key_Up:
            return forms::keyUp;
        case Qt::Key_Right:
            return forms::keyRight;
        case Qt::Key_Down:
            return forms::keyDown;
        case Qt::Key_Delete:
            return forms::keyDelete;
        case Qt::Key_Insert:
            return forms::keyInsert;
        case Qt::Key_Menu:
            return forms::keyApps;
        default:
            break;
    }
    // Qt's values here are the ASCII digits and capitals, so the A key gives 65 with or without
    // Shift.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        return static_cast<std::int16_t>(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        // F1 gives 112 and F12 gives 123.
        return static_cast<std::int16_t>(112 + key - Qt::Key_F1);
    }
    return 0;
}

// The masks are ORed together, so Shift with Ctrl sets both; other modifiers, such as Meta, are
// dropped.
std::int16_t shiftOf(Qt::KeyboardModifiers modifiers) {
    std::int16_t shift = 0;
    if (modifiers & Qt::ShiftModifier) {
        shift |= forms::shiftMask;
    }
    if (modifiers & Qt::ControlModifier) {
        shift |= forms::ctrlMask;
    }
    if (modifiers & Qt::AltModifier) {
        shift |= forms::altMask;
    }
    return shift;
}

std::int16_t buttonOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::RightButton:
            return forms::rightButton;
        case Qt::MiddleButton:
            return forms::middleButton;
        // Other buttons count as left, NoButton included, so the result cannot tell whether a
        // button is down.
        default:
            return forms::leftButton;
    }
}

}  // namespace gui
