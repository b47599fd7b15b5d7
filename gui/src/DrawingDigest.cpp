/*
 * Runs a paint function against a device that produces no pixels and folds what it draws into one
 * 64-bit number. drawingDigest() sets up a Digest, a DigestDevice that answers size and resolution
 * questions as the given widget would, and a QPainter on it. QPainter then hands state changes and
 * drawing calls to the DigestEngine, which feeds them to the shared Digest in the order they come.
 * Order therefore counts: the same shapes drawn in another sequence normally give another number.
 * What a view draws with has to reach the Digest, since a change that is not hashed leaves the
 * number as it was.
 */
#include "DrawingDigest.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <cstring>
#include <type_traits>

namespace gui {
namespace {

// FNV-1a over the bytes of every call and its arguments.
class Digest {
  public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            // The byte is mixed in before the multiplication, which is what makes this the 1a
            // variant; the unsigned product wraps modulo 2^64 by design.
            value_ = (value_ ^ p[i]) * 0x100000001b3ull;
        }
    }
    // Takes numbers and other plain values by their bytes in memory, so the width of the type
    // counts: an int 1 and a double 1.0 hash differently. It is also a better match than an
    // overload reached by conversion, which is why the engine turns QRect and QPoint into their
    // real-valued forms itself.
    template <typename T>
    void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&value, sizeof value);
    }
    void add(const QString& text) {
        // The length goes first to keep neighbouring texts apart: "ab" then "c" would otherwise
        // feed the same characters as "a" then "bc".
        add(text.size());
        bytes(text.constData(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    void add(const QRectF& r) { add4(r.x(), r.y(), r.width(), r.height()); }
    void add(const QPointF& p) { add4(p.x(), p.y(), 0, 0); }
    void add(const QColor& c) { add(c.rgba64()); }
    // Images count by content, not by identity: gui::qpixmap() builds a new pixmap from a
    // picture's pixels at each call, and a cache key would differ each time though nothing
    // changed. The price is a pass over all rows for each image drawn. constScanLine() reads them
    // without detaching a copy.
    void add(const QImage& image) {
        add(image.size().width());
        add(image.size().height());
        add(static_cast<int>(image.format()));
        for (int y = 0; y < image.height(); ++y) {
            bytes(image.constScanLine(y), static_cast<std::size_t>(image.bytesPerLine()));
        }
    }
    void add(const QPixmap& pixmap) { add(pixmap.toImage()); }
    void add(const QBrush& brush) {
        add(static_cast<int>(brush.style()));
        add(brush.color());
        // A texture's picture is not told by style and colour, so its pixels are added as well.
        if (brush.style() == Qt::TexturePattern) {
            add(brush.textureImage());
        }
    }
    void add(const QPen& pen) {
        add(static_cast<int>(pen.style()));
        add(pen.widthF());
        add(static_cast<int>(pen.capStyle()));
        add(static_cast<int>(pen.joinStyle()));
        add(pen.brush());
    }
    void add(const QFont& font) {
        add(font.family());
        // A font is sized in points or in pixels, and Qt gives -1 for the one not in use; hashing
        // both covers either kind.
        add(font.pointSizeF());
        add(font.pixelSize());
        add(static_cast<int>(font.weight()));
        add(font.italic());
        add(font.underline());
        add(font.strikeOut());
    }
    void add(const QPainterPath& path) {
        add(path.elementCount());
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            // The element type travels with the coordinates, so a line to a point and a move to
            // the same point differ.
            add4(e.x, e.y, static_cast<double>(e.type), 0);
        }
    }
    std::uint64_t value() const { return value_; }

  private:
    void add4(double a, double b, double c, double d) {
        const double all[4] = {a, b, c, d};
        bytes(all, sizeof all);
    }
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

class DigestEngine final : public QPaintEngine {
  public:
    // With AllFeatures claimed, QPainter passes transforms, clips, opacity and the like on as
    // state instead of emulating them with other drawing calls. The digest is held by reference
    // and must outlive the engine.
    explicit DigestEngine(Digest& digest) : QPaintEngine(AllFeatures), digest_(digest) {}

    // QPainter refuses to start on a device whose engine returns false here.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    // QPainter calls this before drawing when state has changed since the last call. Just the
    // groups marked dirty are hashed, and the flags go first, so the values that follow are tied
    // to the properties they belong to.
    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags dirty = state.state();
        digest_.add(static_cast<int>(dirty));
        if (dirty & DirtyPen) {
            digest_.add(state.pen());
        }
        if (dirty & DirtyBrush) {
            digest_.add(state.brush());
        }
        if (dirty & DirtyBrushOrigin) {
            digest_.add(state.brushOrigin());
        }
        if (dirty & DirtyFont) {
            digest_.add(state.font());
        }
        if (dirty & DirtyBackground) {
            digest_.add(state.backgroundBrush());
            digest_.add(static_cast<int>(state.backgroundMode()));
        }
        if (dirty & DirtyTransform) {
            const QTransform t = state.transform();
            for (const qreal v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(),
                                  t.m32(), t.m33()}) {
                digest_.add(v);
            }
        }
        // A change to any one of the three adds the whole clip: whether it is on, the operation,
        // the region's rectangles and the path.
        if (dirty & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled)) {
            digest_.add(state.isClipEnabled());
            digest_.add(static_cast<int>(state.clipOperation()));
            for (const QRect& r : state.clipRegion()) {
                digest_.add(QRectF(r));
            }
            digest_.add(state.clipPath());
        }
        if (dirty & DirtyCompositionMode) {
            digest_.add(static_cast<int>(state.compositionMode()));
        }
        if (dirty & DirtyOpacity) {
            digest_.add(state.opacity());
        }
        if (dirty & DirtyHints) {
            digest_.add(static_cast<int>(state.renderHints()));
        }
    }

    void drawRects(const QRect* rects, int count) override {
        // Each kind of call starts with its own number, so an ellipse and a rectangle with the
        // same bounds differ. The integer and real overloads share one number and hash doubles, so
        // they agree for equal coordinates.
        call(1);
        for (int i = 0; i < count; ++i) {
            digest_.add(QRectF(rects[i]));
        }
    }
    void drawRects(const QRectF* rects, int count) override {
        call(1);
        for (int i = 0; i < count; ++i) {
            digest_.add(rects[i]);
        }
    }
    void drawLines(const QLine* lines, int count) override {
        call(2);
        for (int i = 0; i < count; ++i) {
            digest_.add(QPointF(lines[i].p1()));
            digest_.add(QPointF(lines[i].p2()));
        }
    }
    void drawLines(const QLineF* lines, int count) override {
        call(2);
        for (int i = 0; i < count; ++i) {
            digest_.add(lines[i].p1());
            digest_.add(lines[i].p2());
        }
    }
    void drawEllipse(const QRectF& r) override {
        call(3);
        digest_.add(r);
    }
    void drawEllipse(const QRect& r) override { drawEllipse(QRectF(r)); }
    void drawPath(const QPainterPath& path) override {
        call(4);
        digest_.add(path);
    }
    void drawPoints(const QPointF* points, int count) override {
        call(5);
        for (int i = 0; i < count; ++i) {
            digest_.add(points[i]);
        }
    }
    void drawPoints(const QPoint* points, int count) override {
        call(5);
        for (int i = 0; i < count; ++i) {
            digest_.add(QPointF(points[i]));
        }
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        call(6);
        digest_.add(static_cast<int>(mode));
        // The points go through drawPoints(), so a polygon adds 6, its mode, then 5 and the
        // points.
        drawPoints(points, count);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        call(6);
        digest_.add(static_cast<int>(mode));
        drawPoints(points, count);
    }
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override {
        call(7);
        digest_.add(r);
        digest_.add(source);
        digest_.add(pixmap);
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& origin) override {
        call(8);
        digest_.add(r);
        digest_.add(origin);
        digest_.add(pixmap);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags) override {
        call(9);
        digest_.add(r);
        digest_.add(source);
        digest_.add(static_cast<int>(flags));
        digest_.add(image);
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        call(10);
        digest_.add(p);
        digest_.add(item.text());
        digest_.add(item.font());
        digest_.add(static_cast<int>(item.renderFlags()));
    }

  private:
    void call(int kind) { digest_.add(kind); }
    Digest& digest_;
};

// A device with the metrics of a widget that draws through the digest engine.
class DigestDevice final : public QPaintDevice {
  public:
    DigestDevice(const QWidget& like, Digest& digest) : like_(like), engine_(digest) {}
    ~DigestDevice() override = default;
    // QPaintDevice declares this const yet wants a modifiable engine, hence the mutable member.
    QPaintEngine* paintEngine() const override { return &engine_; }

  protected:
    // Answers come from the widget because paint code and Qt's font sizing depend on them: the
    // same point size takes more pixels at a higher resolution.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return like_.width();
            case PdmHeight:
                return like_.height();
            case PdmWidthMM:
                return like_.widthMM();
            case PdmHeightMM:
                return like_.heightMM();
            case PdmNumColors:
                return like_.colorCount();
            case PdmDepth:
                return like_.depth();
            case PdmDpiX:
                return like_.logicalDpiX();
            case PdmDpiY:
                return like_.logicalDpiY();
            case PdmPhysicalDpiX:
                return like_.physicalDpiX();
            case PdmPhysicalDpiY:
                return like_.physicalDpiY();
            case PdmDevicePixelRatio:
                return static_cast<int>(like_.devicePixelRatio());
            case PdmDevicePixelRatioScaled:
                // The scale keeps the fraction that the whole-number ratio above loses: a ratio of
                // 1.5 is reported there as 1.
                return static_cast<int>(like_.devicePixelRatioF() * devicePixelRatioFScale());
        }
        return QPaintDevice::metric(metric);
    }

  private:
    const QWidget& like_;
    mutable DigestEngine engine_;
};

}  // namespace

std::uint64_t drawingDigest(const QWidget& like, const std::function<void(QPainter&)>& paint) {
    Digest digest;
    // The size is hashed by itself, so a resize changes the number even if the drawing calls come
    // out alike.
    digest.add(like.width());
    digest.add(like.height());
    DigestDevice device(like, digest);
    QPainter painter(&device);
    // On a widget QPainter would start with that widget's font and text colour; this device is no
    // widget, so both are set by hand before paint runs.
    painter.setFont(like.font());
    painter.setPen(like.palette().color(QPalette::WindowText));
    paint(painter);
    // Painting is ended before the number is read, and while the device and digest it uses still
    // exist.
    painter.end();
    return digest.value();
}

}  // namespace gui
