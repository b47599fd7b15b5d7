// What a painted view would draw, reduced to a number: the drawing is run against a paint
// device that rasterises nothing and hashes every drawing call with the state it is drawn in.
// A view repaints only when the number changes, so a window in line with its model stays idle.
#pragma once

#include <cstdint>
#include <functional>

class QPainter;
class QWidget;

namespace gui {

// The digest of what paint draws on a device the size, resolution and font of like.
std::uint64_t drawingDigest(const QWidget& like, const std::function<void(QPainter&)>& paint);

}  // namespace gui
