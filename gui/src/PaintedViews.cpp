// Views painted from the model with the model's own geometry: the system places its in-place
// editors by ListItem.Top, ColumnHeader.Left and the scroll positions, so these views draw
// exactly where the model says things are, and hand clicks back in the model's twips.
#include <QCalendarWidget>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>
#include <QStyleOptionToolButton>
#include <QToolTip>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <automation/dates.h>
#include <automation/numbers.h>
#include <forms/Application.h>
#include <forms/ControlHost.h>
#include <forms/DTPicker.h>
#include <forms/FlexGrid.h>
#include <forms/GraphControl.h>
#include <forms/ImageList.h>
#include <forms/ListView.h>
#include <forms/SurveyGrid.h>
#include <forms/TabStrip.h>
#include <forms/Toolbar.h>
#include <forms/UpDown.h>
#include <host/testguide/XTgContentPane.h>

#include "Convert.h"
#include "Session.h"
#include "Views.h"

namespace gui {
namespace {

// In pixels: the thickness of a scroll bar and also the width of the date picker's arrow field, so
// a change here moves both.
constexpr int kScrollBar = 16;

// The colour an image list draws transparent (none when it uses no mask).
std::optional<forms::Color> maskOf(const forms::ImageList& list) {
    return list.UseMaskColor() ? std::optional(list.MaskColor()) : std::nullopt;
}

// A picture set on a control (a flex-grid cell picture) that came from an image list of the
// control's form is drawn with that list's mask.
std::optional<forms::Color> maskOf(const forms::VisualControl& control,
                                   const forms::PicturePtr& picture) {
    // Without a picture or a host there is no image list to search, and the caller draws with no
    // mask colour.
    if (!picture || control.Host() == nullptr) {
        return std::nullopt;
    }
    for (const auto& item : control.Host()->Controls()) {
        const auto* list = dynamic_cast<const forms::ImageList*>(item.get());
        if (list == nullptr) {
            continue;
        }
        // ListImages counts from 1. The first list that holds the picture decides the mask, even
        // if a later list of the same host holds it too. The flex grid asks once for each drawn
        // cell, and the search through the host's controls runs again for each one that has a
        // picture.
        for (std::int32_t i = 1; i <= list->ListImages().Count(); ++i) {
            if (list->ListImages()(i).Picture() == picture) {
                return maskOf(*list);
            }
        }
    }
    // A picture that belongs to no image list of the host is drawn as it is.
    return std::nullopt;
}

// Base of the views below. The widget calls back into draw() with the typed model, and the
// protected helpers draw text, tick boxes and the focus in one manner for all of them. A derived
// view supplies draw() and, where it takes the mouse, input().
template <typename Model>
class PaintedView : public View {
  public:
    PaintedView(Session& session, const std::shared_ptr<Model>& model, PaintedWidget* widget)
        : View(session, model, widget) {
        // The callback keeps a bare this, so the widget may paint only while the view exists. With
        // no model to be had, nothing is drawn.
        widget->paint = [this](QPainter& painter) {
            if (Model* m = this->model()) {
                draw(painter, *m);
            }
        };
    }
    void synchronize() override {
        View::synchronize();
        // The cast holds because the constructor takes nothing but a PaintedWidget. The base has
        // synchronized first, so the widget looks for changes after that.
        static_cast<PaintedWidget*>(widget_.data())->showChanges();
    }

  protected:
    // Gives nullptr when there is no control or it is of another type; the callers here test for
    // that before they use it.
    Model* model() const { return dynamic_cast<Model*>(control()); }
    // Called while the widget paints, with a model that is there. Coordinates are the widget's
    // pixels, so lengths the model gives in twips go through px() first.
    virtual void draw(QPainter& painter, Model& model) = 0;

    // One line of text inside rect, cut with an ellipsis when it is wider; nothing when the
    // rect has no room (a hidden column), never past its edges onto a neighbour.
    void drawText(QPainter& painter, const QRect& rect, const std::string& text, int flags) {
        // Two pixels of margin on the left and the right. A column 60 pixels wide leaves 56 for
        // the text before the ellipsis sets in; one 4 pixels wide leaves 0 and draws nothing.
        const QRect inner = rect.adjusted(2, 0, -2, 0);
        if (inner.width() <= 0 || inner.height() <= 0 || text.empty()) {
            return;
        }
        const QString shown =
            painter.fontMetrics().elidedText(qs(text), Qt::ElideRight, inner.width());
        painter.save();
        // The clip is intersected with the one already set, not put in its place: the list view
        // clips its rows below the header, and a text in a half-hidden row must not run over that.
        painter.setClipRect(inner, Qt::IntersectClip);
        painter.drawText(inner, flags | Qt::TextSingleLine, shown);
        painter.restore();
    }
    // The same, wrapped at words onto the lines the rect holds (a grid's WordWrap); cut as
    // one line when even that does not fit.
    void drawWrappedText(QPainter& painter, const QRect& rect, const std::string& text, int flags) {
        const QRect inner = rect.adjusted(2, 0, -2, 0);
        const QString shown = qs(text);
        // The rectangle the text would take when wrapped at the inner width; its height decides
        // below whether wrapping is possible.
        const QRect needed =
            painter.fontMetrics().boundingRect(inner, flags | Qt::TextWordWrap, shown);
        // One cut line is drawn in three cases: the cell has no width, the wrapped text is higher
        // than the cell, or the text fits on one line anyway. A text that wraps to a height of 45
        // pixels in a cell 40 high is therefore shown as a single line with an ellipsis, and not
        // as lines cut in half.
        if (inner.width() <= 0 || needed.height() > inner.height() ||
            painter.fontMetrics().horizontalAdvance(shown) <= inner.width()) {
            drawText(painter, rect, text, flags);
            return;
        }
        painter.save();
        painter.setClipRect(inner, Qt::IntersectClip);
        painter.drawText(inner, flags | Qt::TextWordWrap, shown);
        painter.restore();
    }
    // Whether the control shows the keyboard focus: it has its window's focus and the window is
    // the active one (one focus shows on the screen, as native widgets draw theirs).
    bool showsFocus(const forms::VisualControl& m) const {
        return m.hasFocus() && widget_->isActiveWindow();
    }
    // The control's edge as the style draws a focused text box's frame.
    void drawFocusedFrame(QPainter& painter) const {
        QStyleOptionFrame frame;
        frame.initFrom(widget_);
        frame.rect = widget_->rect();
        frame.lineWidth = 1;
        // The focus flags are set by hand because initFrom() would take them from Qt's own focus,
        // while here the model's focus decides (showsFocus()).
        frame.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        painter.save();
        widget_->style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &painter, widget_);
        painter.restore();
    }
    // The keyboard focus around rect, as the style draws it: a person sees where the keys go.
    // Only its edge: what the rectangle holds (cells in their colours) stays as drawn.
    void drawFocus(QPainter& painter, const QRect& rect) const {
        QStyleOptionFocusRect option;
        option.initFrom(widget_);
        option.rect = rect;
        // Some styles draw a focus rectangle only when the focus came by the keyboard, so
        // State_KeyboardFocusChange is set along with State_HasFocus; without it the frame could
        // be missing.
        option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        painter.save();
        // The clip is rect less its own inside, a ring two pixels wide. For a cell of 80 by 17 the
        // inner 76 by 13 are left out, so a style that fills the focus rectangle does not tint the
        // text.
        painter.setClipRegion(QRegion(rect).subtracted(QRegion(rect.adjusted(2, 2, -2, -2))),
                              Qt::IntersectClip);
        widget_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget_);
        painter.restore();
    }
    void drawCheck(QPainter& painter, const QRect& box, bool checked) {
        painter.save();
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.setBrush(Qt::white);
        painter.drawRect(box);
        if (checked) {
            // The tick is two strokes that meet left of the middle and near the bottom. In a box
            // of 12 by 12 at (2, 2) they run from (4, 7) to (6, 10) and from there to (11, 5).
            painter.setPen(QPen(Qt::black, 2));
            painter.drawLine(box.left() + 2, box.center().y(), box.center().x() - 1,
                             box.bottom() - 3);
            painter.drawLine(box.center().x() - 1, box.bottom() - 3, box.right() - 2,
                             box.top() + 3);
        }
        painter.restore();
    }
};

// Scroll bars that show the model's scroll position and hand a person's scrolling to it.
class ScrollBars {
  public:
    // The bars are children of parent, which deletes them. scrolled gets the distance moved in the
    // bar's own units, with either dx or dy zero. The connections keep this, so the object has to
    // stay where it was built, as a member of the view does.
    ScrollBars(QWidget* parent, std::function<void(int dx, int dy)> scrolled)
        : vertical_(new QScrollBar(Qt::Vertical, parent)),
          horizontal_(new QScrollBar(Qt::Horizontal, parent)) {
        for (QScrollBar* bar : {vertical_, horizontal_}) {
            // A click on a bar leaves the keyboard focus where it is.
            bar->setFocusPolicy(Qt::NoFocus);
            bar->hide();
            // Qt sends actionTriggered when sliderPosition() has moved but value() has not, so the
            // difference is what the person asked for: at value 10, a step of 1 down gives
            // position 11 and a delta of 1. Afterwards value() would already hold the new position
            // and the difference would be lost.
            QObject::connect(bar, &QScrollBar::actionTriggered, [this, bar, scrolled](int) {
                // The bar moved its slider already; the model decides, the bar follows.
                const int delta = bar->sliderPosition() - shown(bar);
                // A bar already at its end does not move, and the model is not called.
                if (delta != 0) {
                    bar == vertical_ ? scrolled(0, delta) : scrolled(delta, 0);
                }
            });
        }
    }
    // A maximum of 0 or less hides that bar. When both show, each gives up the corner to the
    // other: in an area of 200 by 100 the vertical bar is 84 high and the horizontal one 184 wide.
    void show(QWidget& area, int vMax, int vPos, int vStep, int hMax, int hPos, int hStep) {
        const bool v = vMax > 0;
        const bool h = hMax > 0;
        place(vertical_, v,
              QRect(area.width() - kScrollBar, 0, kScrollBar, area.height() - (h ? kScrollBar : 0)),
              vMax, vPos, vStep);
        place(horizontal_, h,
              QRect(0, area.height() - kScrollBar, area.width() - (v ? kScrollBar : 0), kScrollBar),
              hMax, hPos, hStep);
    }
    QScrollBar* vertical() const { return vertical_; }
    QScrollBar* horizontal() const { return horizontal_; }

  private:
    int shown(QScrollBar* bar) const { return bar->value(); }
    static void place(QScrollBar* bar, bool on, const QRect& rect, int max, int pos, int step) {
        bar->setVisible(on);
        if (!on) {
            return;
        }
        bar->setGeometry(rect);
        // The bar's signals are held back while it takes the model's values, so that writing them
        // does not count as scrolling. The range comes before the value because setValue() clamps
        // to it: with an old range of 0 to 5, position 8 would end as 5.
        const QSignalBlocker quiet(bar);
        bar->setRange(0, max);
        bar->setSingleStep(step);
        // A page is four steps in whatever unit the view uses: a list with rows of 17 pixels pages
        // by 68, a grid that steps by rows pages by 4 rows.
        bar->setPageStep(step * 4);
        bar->setValue(pos);
    }
    QScrollBar* vertical_;
    QScrollBar* horizontal_;
};

// A painted view with scroll bars: they show the model's position and hand a person's
// scrolling to the model's operator call.
template <typename Model>
class ScrolledView : public PaintedView<Model> {
  public:
    // The lambda is only stored here. It calls the virtual scroll() when a person moves a bar, by
    // which time the derived view is complete; a call from this constructor could not reach it.
    ScrolledView(Session& session, const std::shared_ptr<Model>& model, PaintedWidget* widget)
        : PaintedView<Model>(session, model, widget), bars_(widget, [this](int dx, int dy) {
              if (Model* m = this->model()) {
                  this->act([&] { scroll(*m, dx, dy); });
              }
          }) {
        // Qt does not clear the widget before an opaque paint event, which avoids flicker but
        // obliges draw() to cover the whole area. The three scrolled views do so by filling
        // widget_->rect() first; a new one has to do the same.
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The bars are placed after the base has synchronized, from the size the widget then has, so
    // they follow changes in the model's lines, its position and its size alike.
    void synchronize() override {
        PaintedView<Model>::synchronize();
        if (Model* m = this->model()) {
            placeBars(*m, bars_);
        }
    }

  protected:
    // A bar moved by dx across and dy down, in the bar's units.
    virtual void scroll(Model& model, int dx, int dy) = 0;
    // Calls bars.show() with ranges, positions and steps in the units in which the model scrolls.
    // scroll() gets its distances in the same units, so the two have to be changed together.
    virtual void placeBars(Model& model, ScrollBars& bars) = 0;

  private:
    ScrollBars bars_;
};

// --- list view (report view) --------------------------------------------------------------

class ListViewView final : public ScrolledView<forms::ListView> {
  public:
    ListViewView(Session& session, const std::shared_ptr<forms::ListView>& model,
                 PaintedWidget* widget)
        : ScrolledView(session, model, widget) {
        widget->setMouseTracking(true);
    }

  protected:
    void scroll(forms::ListView& m, int dx, int dy) override { m.operatorScroll(dx, dy); }
    void placeBars(forms::ListView& m, ScrollBars& bars) override {
        // Both positions are in pixels. An arrow moves the list by one row's height down or by 16
        // pixels across.
        bars.show(*widget_, m.maxVerticalScroll(), m.verticalScrollPos(), px(m.rowHeight()),
                  m.maxHorizontalScroll(), m.horizontalScrollPos(), 16);
    }
    // Background, rows, header and then the focus or the border are painted in this order, later
    // ones over earlier ones. An item's Top() already allows for the vertical scroll and is used
    // as it is; the horizontal scroll is subtracted here, from rows and headers alike.
    void draw(QPainter& painter, forms::ListView& m) override {
        painter.fillRect(widget_->rect(), qcolor(m.BackColor()));
        const int hScroll = m.horizontalScrollPos();
        const int header = m.HideColumnHeaders() ? 0 : px(m.headerHeight());
        const int rowHeight = px(m.rowHeight());
        const QFont plain = qfont(m.Font());
        QFont bold = plain;
        bold.setBold(true);
        // Rows: each at its ListItem.Top.
        painter.save();
        // Rows are clipped to the area under the header, so that one scrolled partly beneath it
        // does not show through.
        painter.setClipRect(0, header, widget_->width(), widget_->height() - header);
        for (std::int32_t i = 1; i <= m.ListItems().Count(); ++i) {
            forms::ListItem& item = m.ListItems()(i);
            const int top = px(item.Top());
            // Rows that end above the header's lower edge or begin below the widget are passed
            // over. With a header of 20 and rows of 17, a row at 2 ends at 19 and is skipped,
            // while one at 4 ends at 21 and is drawn in part.
            if (top + rowHeight < header || top > widget_->height()) {
                continue;
            }
            // The selected row shows also while the list has not the focus, in the inactive
            // colour: a person editing the row's values below the list sees which row they are.
            const bool selected = item.Selected();
            if (selected) {
                // right is the highlight's end on the widget: the widget's edge for a full row,
                // otherwise the end of the first column. The fill starts at -hScroll, so hScroll
                // is added back to its width: a first column of 100 pixels scrolled by 30 gives
                // right = 70 and a rectangle of 100 from -30.
                const int right =
                    m.FullRowSelect() ? widget_->width() : px(firstWidth(m)) - hScroll;
                painter.fillRect(QRect(-hScroll, top, right + hScroll, rowHeight),
                                 qcolor(m.hasFocus() ? forms::sysHighlight : forms::sysButtonFace));
            }
            double left = 0;
            // A list without column headers still has one column, as wide as the control. left
            // adds up in twips and becomes pixels cell by cell, so rounding errors do not pile up
            // towards the last column.
            for (std::int32_t c = 1; c <= std::max(1, m.ColumnHeaders().Count()); ++c) {
                const double width =
                    m.ColumnHeaders().Count() ? m.ColumnHeaders()(c).Width() : m.Width();
                QRect cell(px(left) - hScroll, top, px(width), rowHeight);
                if (c == 1 && m.Checkboxes()) {
                    // The model says how much of the first column the tick box takes. The box
                    // stands 2 pixels in and is centred on the row (in a row of 17 it starts 2
                    // below the top), and the text begins after the zone.
                    const int zone = px(m.checkBoxZone());
                    drawCheck(painter, QRect(cell.left() + 2, top + (rowHeight - 13) / 2, 12, 12),
                              item.Checked());
                    cell.setLeft(cell.left() + zone);
                }
                const forms::ListText* text = &item;
                // Column 1 shows the item itself and column c its sub-item c - 1. A row may have
                // fewer sub-items than the list has columns; text is then nullptr and the cell
                // gets nothing but its grid lines.
                if (c > 1) {
                    text = c - 1 <= item.ListSubItems().Count() ? &item.ListSubItems()(c - 1)
                                                                : nullptr;
                }
                if (text) {
                    painter.setFont(text->Bold() ? bold : plain);
                    // The highlight's text colour is used only on cells that lie on the highlight
                    // colour. In a list without the focus the selected row is filled with the
                    // button face, and there the texts keep their own colours.
                    painter.setPen(selected && m.hasFocus() && (c == 1 || m.FullRowSelect())
                                       ? qcolor(forms::sysHighlightText)
                                       : qcolor(text->ForeColor()));
                    const std::int16_t align = m.ColumnHeaders().Count()
                                                   ? m.ColumnHeaders()(c).Alignment()
                                                   : std::int16_t{forms::columnLeft};
                    drawText(painter, cell, text->Text(),
                             Qt::AlignVCenter | (align == forms::columnRight    ? Qt::AlignRight
                                                 : align == forms::columnCenter ? Qt::AlignHCenter
                                                                                : Qt::AlignLeft));
                }
                // The lower line starts from px(left) and not from cell.left(), which the tick box
                // zone may have moved to the right; otherwise the line would have a gap under the
                // box.
                if (m.GridLines()) {
                    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
                    painter.drawLine(cell.right(), top, cell.right(), top + rowHeight - 1);
                    painter.drawLine(px(left) - hScroll, top + rowHeight - 1, cell.right(),
                                     top + rowHeight - 1);
                }
                left += width;
            }
        }
        painter.restore();
        // Header: each column at its ColumnHeader.Left.
        if (header > 0) {
            // Painted after the rows and outside their clip, shifted by the same hScroll so that
            // the headers stay above their columns. The fill runs to the right edge, past the last
            // column.
            painter.setFont(plain);
            painter.fillRect(QRect(0, 0, widget_->width(), header), qcolor(forms::sysButtonFace));
            for (std::int32_t c = 1; c <= m.ColumnHeaders().Count(); ++c) {
                const forms::ColumnHeader& column = m.ColumnHeaders()(c);
                const QRect cell(px(column.Left()) - hScroll, 0, px(column.Width()), header);
                painter.setPen(qcolor(forms::sysButtonText));
                drawText(painter, cell, column.Text(), Qt::AlignVCenter | Qt::AlignLeft);
                painter.setPen(qcolor(forms::sysButtonShadow));
                painter.drawLine(cell.right(), 2, cell.right(), header - 3);
            }
            painter.drawLine(0, header - 1, widget_->width(), header - 1);
        }
        if (showsFocus(m)) {
            // Its frame as the style draws a focused box's, as a list box's: a focus rectangle
            // is lost on a selected row. The row the keys work on, when it is not selected (the
            // first, which Space ticks), has its rectangle too.
            drawFocusedFrame(painter);
            const forms::ListItem* focused = m.focusedItem();
            // The area inside the border and below the header. The row's frame is cut to it: a row
            // scrolled half away keeps a frame around the part that shows, and one out of sight
            // gets none.
            const QRect rows(2, header + 1, widget_->width() - 4, widget_->height() - header - 3);
            if (focused != nullptr && !focused->Selected()) {
                const QRect row =
                    QRect(2, px(focused->Top()), rows.width(), rowHeight).intersected(rows);
                if (!row.isEmpty()) {
                    drawFocus(painter, row);
                }
            }
        } else {
            painter.setPen(qcolor(forms::sysButtonShadow));
            painter.drawRect(widget_->rect().adjusted(0, 0, -1, -1));
        }
    }

    // Takes presses on the header, the drag of a column divider and releases over the header;
    // other events go on to the base. A drag begins with the press, which notes the column, and
    // ends with the release, which sets the width. In between nothing is changed.
    bool input(QEvent& event) override {
        auto* m = model();
        const int header = m && !m->HideColumnHeaders() ? px(m->headerHeight()) : 0;
        if (event.type() == QEvent::MouseButtonPress && m) {
            const auto& e = static_cast<QMouseEvent&>(event);
            const QPoint at = e.position().toPoint();
            if (at.y() < header) {
                // Column positions do not know of the scroll, so it is added to the pointer's x.
                // With the list scrolled by 40, a press at 62 counts as 102 and takes hold of a
                // divider at 100, being within 3 pixels of it.
                const int x = at.x() + m->horizontalScrollPos();
                // The dividers of all columns are tried before the columns themselves. In the
                // other order a press 2 pixels left of a divider would count as a click on that
                // column and the divider could be caught from one side only.
                for (std::int32_t c = 1; c <= m->ColumnHeaders().Count(); ++c) {
                    const forms::ColumnHeader& column = m->ColumnHeaders()(c);
                    const int right = px(column.Left() + column.Width());
                    if (std::abs(x - right) <= 3) {
                        dragging_ = c;  // the divider after column c
                        dragStart_ = at.x();
                        dragWidth_ = column.Width();
                        return true;
                    }
                }
                // No divider was near, so the press is a click on the column it falls in. A press
                // to the right of the last column matches none and has no effect, but is still
                // taken.
                for (std::int32_t c = 1; c <= m->ColumnHeaders().Count(); ++c) {
                    const forms::ColumnHeader& column = m->ColumnHeaders()(c);
                    if (x >= px(column.Left()) && x < px(column.Left() + column.Width())) {
                        act([&] { m->clickColumnHeader(c); });
                        break;
                    }
                }
                return true;
            }
        }
        if (event.type() == QEvent::MouseButtonRelease && dragging_ > 0 && m) {
            const auto& e = static_cast<QMouseEvent&>(event);
            // The old width in twips plus the pointer's way turned into twips, not less than 0. At
            // 15 twips a pixel, a column of 1440 dragged 20 pixels to the left becomes 1140.
            const double width = std::max(0.0, dragWidth_ + twips(e.position().x() - dragStart_));
            // The drag is over before the model is called, so whatever that call sets off finds no
            // divider still held.
            const std::int32_t column = std::exchange(dragging_, 0);
            act([&] { m->dragColumnWidth(column, width); });
            return true;
        }
        if (event.type() == QEvent::MouseButtonRelease && m) {
            const auto& e = static_cast<QMouseEvent&>(event);
            // A release over the header stops here, whether the press was on the header or on a
            // row.
            if (e.position().y() < header) {
                return true;
            }
        }
        return PaintedView::input(event);
    }

  private:
    static double firstWidth(const forms::ListView& m) {
        return m.ColumnHeaders().Count() ? m.ColumnHeaders()(1).Width() : m.Width();
    }
    // The column whose right-hand divider is held, counted from 1; 0 when there is no drag.
    // dragStart_ is in the widget's pixels but dragWidth_ in twips, so the two may not be added
    // without converting.
    std::int32_t dragging_ = 0;
    int dragStart_ = 0;
    double dragWidth_ = 0;
};

// --- flex grid ----------------------------------------------------------------------------

class FlexGridView final : public ScrolledView<forms::FlexGrid> {
  public:
    using ScrolledView::ScrolledView;

  protected:
    // The grid takes the rows first, so dy goes before dx, the other way round than in the list
    // view's call.
    void scroll(forms::FlexGrid& m, int dx, int dy) override { m.operatorScroll(dy, dx); }
    // A bar when the rows (columns) reach past the grid, a row drawn in part included, or the
    // grid is scrolled; a bar one way takes its room from the other.
    void placeBars(forms::FlexGrid& m, ScrollBars& bars) override {
        // The whole height and width of the grid in twips, fixed and hidden lines included; they
        // are compared in pixels with the room below.
        double height = 0;
        for (std::int32_t r = 0; r < m.Rows(); ++r) {
            height += m.RowHeight(r);
        }
        double width = 0;
        for (std::int32_t c = 0; c < m.Cols(); ++c) {
            width += m.ColWidth(c);
        }
        // In ScrollBars() bit 2 allows the bar down and bit 1 the one across. At least two rows
        // that can scroll are needed: with 1 fixed row, 2 rows give 1 > 1 and no bar, while 3 rows
        // allow one.
        const bool canDown = (m.ScrollBars() & 2) != 0 && m.Rows() - 1 > m.FixedRows();
        const bool canAcross = (m.ScrollBars() & 1) != 0 && m.Cols() - 1 > m.FixedCols();
        const auto passes = [](double extent, int room) { return px(extent) > room; };
        // Either bar can make the other necessary, hence two looks at down. In a grid of 200 by
        // 100 with 210 by 90 of cells, down is first false, across is true, and then 90 no longer
        // fits into the remaining 84, so down shows too. Across needs no second look, as it is
        // already on when down is added that way.
        bool down = canDown && (m.TopRow() != m.FixedRows() || passes(height, widget_->height()));
        const bool across =
            canAcross && (m.LeftCol() != m.FixedCols() ||
                          passes(width, widget_->width() - (down ? kScrollBar : 0)));
        down = down || (canDown && across && passes(height, widget_->height() - kScrollBar));
        // The units are rows and columns, and position 0 is the first line after the fixed ones.
        // Ten rows with one fixed give a range of 0 to 8, and at 8 the last row stands at the top.
        bars.show(*widget_, down ? m.Rows() - 1 - m.FixedRows() : 0, m.TopRow() - m.FixedRows(), 1,
                  across ? m.Cols() - 1 - m.FixedCols() : 0, m.LeftCol() - m.FixedCols(), 1);
    }
    void draw(QPainter& painter, forms::FlexGrid& m) override {
        painter.fillRect(widget_->rect(), qcolor(m.BackColorBkg()));
        // The indices of the lines to draw: the fixed ones first, which do not scroll, then those
        // from the scroll position to the last visible one. The cells are drawn as the pairs of
        // these two lists.
        std::vector<std::int32_t> rows;
        std::vector<std::int32_t> cols;
        for (std::int32_t r = 0; r < m.FixedRows(); ++r) {
            rows.push_back(r);
        }
        for (std::int32_t r = m.TopRow(); r <= m.lastVisibleRow(); ++r) {
            if (m.RowHeight(r) > 0) {  // a row of height 0 is hidden
                rows.push_back(r);
            }
        }
        for (std::int32_t c = 0; c < m.FixedCols(); ++c) {
            cols.push_back(c);
        }
        for (std::int32_t c = m.LeftCol(); c <= m.lastVisibleCol(); ++c) {
            cols.push_back(c);
        }
        // The selection runs from the current cell to RowSel and ColSel and may go up or to the
        // left, so its ends are put in order: Row 5 with RowSel 2 covers rows 2 to 5.
        const std::int32_t rowLow = std::min(m.Row(), m.RowSel());
        const std::int32_t rowHigh = std::max(m.Row(), m.RowSel());
        const std::int32_t colLow = std::min(m.Col(), m.ColSel());
        const std::int32_t colHigh = std::max(m.Col(), m.ColSel());
        // The merged ranges already painted, by their first row and column. A cell that is not
        // merged is taken as a range of its own.
        std::set<std::pair<std::int32_t, std::int32_t>> drawn;
        QRect focusCell;
        for (std::int32_t r : rows) {
            for (std::int32_t c : cols) {
                // The first visible cell of a range paints the whole of it and the others are
                // passed over. If rows 2 to 4 are merged in a column, the cell in row 2 paints all
                // three; with row 2 scrolled away, the one in row 3 does.
                const forms::CellRange range = m.mergedRange(r, c);
                if (!drawn.insert({range.row1, range.col1}).second) {
                    continue;
                }
                const QRect rect = rectOf(m, range, r, c);
                // Text, colours and picture come from the range's first cell, also when that one
                // is scrolled out of sight; rectOf() has then cut the rectangle to the part that
                // shows.
                const forms::CellFormat format = m.cellFormat(range.row1, range.col1);
                const bool fixed = r < m.FixedRows() || c < m.FixedCols();
                // The current cell may be one drawn as one with others: the range shows it.
                const bool current = m.Row() >= range.row1 && m.Row() <= range.row2 &&
                                     m.Col() >= range.col1 && m.Col() <= range.col2;
                // Fixed cells are not highlighted, and neither is a selection of the current cell
                // alone, which keeps its own colours. As soon as the selection spans more, say
                // rows 3 to 4, the current cell is highlighted with the rest.
                const bool selected = !fixed && m.HighLight() != 0 && r >= rowLow && r <= rowHigh &&
                                      c >= colLow && c <= colHigh &&
                                      !(current && rowLow == rowHigh && colLow == colHigh);
                painter.fillRect(rect, qcolor(selected ? m.BackColorSel() : format.backColor));
                // The picture is painted on the background and the text afterwards on top, so both
                // may share a cell.
                if (const QPixmap picture = qpixmap(format.picture, maskOf(m, format.picture));
                    !picture.isNull()) {
                    drawAligned(painter, rect, picture, format.pictureAlignment);
                }
                QFont font = qfont(m.Font());
                font.setBold(format.bold);
                painter.setFont(font);
                painter.setPen(qcolor(selected ? m.ForeColorSel() : format.foreColor));
                if (m.WordWrap()) {
                    drawWrappedText(painter, rect, format.text,
                                    alignmentOf(format.alignment, format.text));
                } else {
                    drawText(painter, rect, format.text,
                             alignmentOf(format.alignment, format.text));
                }
                if (m.GridLines() != forms::gridNone) {
                    // Right and lower edge only: the lines at the left and the top belong to the
                    // neighbouring cells, and drawing them here as well would double them.
                    painter.setPen(fixed ? QColor(0x80, 0x80, 0x80) : QColor(0xC0, 0xC0, 0xC0));
                    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
                    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
                }
                // Only the grid with the keys marks its current cell: a page of several grids
                // shows one place where typing goes.
                const bool focused = current && !fixed && showsFocus(m);
                // Kept for the end of the drawing, since cells painted later could cover a frame
                // drawn now.
                if (focused) {
                    focusCell = rect;
                }
                if (focused && m.FocusRect() != 0) {
                    // 1 light (dotted), 2 heavy.
                    if (m.FocusRect() == 2) {
                        painter.setPen(
                            QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                        painter.drawRect(rect.adjusted(1, 1, -2, -2));
                    } else {
                        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
                        // drawRect() sets its far sides one pixel beyond the rectangle it is
                        // given, so -2 ends the frame just inside the grid lines. In a cell from 0
                        // to 79, with its line at 79, the sides stand at 0 and 78.
                        painter.drawRect(rect.adjusted(0, 0, -2, -2));
                    }
                }
            }
        }
        // The keys work on the current cell; when it is not drawn, on the grid.
        if (showsFocus(m)) {
            // focusCell is still empty when the current cell is a fixed one or scrolled out of
            // sight; the frame then goes round the whole grid, one pixel in.
            drawFocus(painter,
                      focusCell.isEmpty() ? widget_->rect().adjusted(1, 1, -2, -2) : focusCell);
        }
    }

  public:
    // The current cell as far as it lies inside the widget, with its merged neighbours. A current
    // cell among the fixed lines is not a place for typing, and the base view answers instead.
    QRect keysPlace() const override {
        const forms::FlexGrid* m = model();
        if (m == nullptr || m->Row() < m->FixedRows() || m->Col() < m->FixedCols()) {
            return View::keysPlace();
        }
        return rectOf(*m, m->mergedRange(m->Row(), m->Col()), m->Row(), m->Col())
            .intersected(widget_->rect());
    }

  private:
    // A cell picture at its CellPictureAlignment (left-top to right-bottom by thirds, as the
    // text's; general is left-centre), kept inside the cell. A picture larger than the cell
    // (a 17-pixel box in a row of 250 twips, drawn 16 or 17 pixels high) is centred that way,
    // so its margins are cut and not what it shows.
    static void drawAligned(QPainter& painter, const QRect& cell, const QPixmap& picture,
                            std::int16_t alignment) {
        const QRect inner = cell.adjusted(1, 1, -1, -1);
        // Values below cellGeneral hold two thirds in one number: a / 3 is the column (left,
        // centre, right) and a % 3 the line (top, centre, bottom). So 7 is right and half-way
        // down. A negative value, the general one or a greater one counts as cellLeftCenter.
        const int a = alignment >= 0 && alignment < forms::cellGeneral ? int{alignment}
                                                                       : int{forms::cellLeftCenter};
        const int across = picture.width() > inner.width() ? 1 : a / 3;
        const int down = picture.height() > inner.height() ? 1 : a % 3;
        // Centring gives a negative offset for a picture that is too large: 17 pixels in an inner
        // height of 15 start 1 above it, and the clip takes one pixel off both ends. right() and
        // bottom() name the last pixel inside, hence the + 1 when the picture is set against those
        // edges.
        const int x = across == 0   ? inner.left()
                      : across == 1 ? inner.left() + (inner.width() - picture.width()) / 2
                                    : inner.right() + 1 - picture.width();
        const int y = down == 0   ? inner.top()
                      : down == 1 ? inner.top() + (inner.height() - picture.height()) / 2
                                  : inner.bottom() + 1 - picture.height();
        painter.save();
        painter.setClipRect(inner);
        painter.drawPixmap(x, y, picture);
        painter.restore();
    }
    // The drawn rectangle of a merged range, clipped to the lines that show.
    static QRect rectOf(const forms::FlexGrid& m, const forms::CellRange& range, std::int32_t r,
                        std::int32_t c) {
        // r and c tell in which part of the grid the cell lies. Among the fixed lines a range
        // starts at its own first line; elsewhere it starts no earlier than the scroll position. A
        // range of rows 2 to 6 with TopRow 4 is drawn from row 4, as high as rows 4 to 6 together.
        const std::int32_t top =
            std::max(range.row1, r < m.FixedRows() ? range.row1 : std::max(range.row1, m.TopRow()));
        const std::int32_t left = std::max(
            range.col1, c < m.FixedCols() ? range.col1 : std::max(range.col1, m.LeftCol()));
        // Only the upper left corner is asked of the model. The size is added up in twips from the
        // lines of the range that are left, and rounded to pixels at the end.
        const forms::CellRect first = m.cellRect(top, left);
        double width = 0;
        for (std::int32_t i = left; i <= range.col2; ++i) {
            width += m.ColWidth(i);
        }
        double height = 0;
        for (std::int32_t i = top; i <= range.row2; ++i) {
            height += m.RowHeight(i);
        }
        // Edges rounded, not sizes: neighbours then meet without a gap or an overlap.
        return QRect(QPoint(px(first.left), px(first.top)),
                     QPoint(px(first.left + width) - 1, px(first.top + height) - 1));
    }
    static int alignmentOf(std::int16_t alignment, const std::string& text) {
        if (alignment == forms::cellGeneral) {
            // General alignment goes by the first character: a digit or a minus sign sets the text
            // to the right, so 12 kV goes right as well, and an empty text goes left. The cast is
            // needed because isdigit() is not defined for negative values, which bytes beyond
            // ASCII may have as plain char.
            const bool number =
                !text.empty() &&
                (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-');
            return Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft);
        }
        // The number is split as for a cell's picture in drawAligned(): 8 gives 2 and 2, which is
        // right and bottom.
        const int h = alignment / 3 == 0   ? Qt::AlignLeft
                      : alignment / 3 == 1 ? Qt::AlignHCenter
                                           : Qt::AlignRight;
        const int v = alignment % 3 == 0   ? Qt::AlignTop
                      : alignment % 3 == 1 ? Qt::AlignVCenter
                                           : Qt::AlignBottom;
        return h | v;
    }
};

// --- toolbar, tab strip, date picker, up-down ---------------------------------------------

class ToolbarView final : public PaintedView<forms::Toolbar> {
  public:
    using PaintedView::PaintedView;
    // The framed button is where the keys act, so its rectangle is the place to bring into sight.
    // With no button framed, or no model, the base view answers.
    QRect keysPlace() const override {
        if (const forms::Toolbar* m = model()) {
            for (const auto& [index, rect] : layout(*m)) {
                if (index == m->framedButton()) {
                    return rect;
                }
            }
        }
        return View::keysPlace();
    }

  protected:
    // The buttons where the model lays them out for the drawn width (rows wrap as the host's
    // toolbar counts them).
    std::vector<std::pair<std::int32_t, QRect>> layout(const forms::Toolbar& m) const {
        // Drawing, clicks, tips and keysPlace() all take the buttons from here, so a click lands
        // on the button a person sees. The result is worked out anew at each call and follows the
        // widget's width.
        std::vector<std::pair<std::int32_t, QRect>> out;
        for (const forms::ToolbarButtonRect& r : m.buttonRects(twips(widget_->width()))) {
            out.emplace_back(r.index, QRect(px(r.left), px(r.top), px(r.width), px(r.height)));
        }
        return out;
    }
    void draw(QPainter& painter, forms::Toolbar& m) override {
        painter.fillRect(widget_->rect(), qcolor(forms::sysButtonFace));
        const QFont font = qfont(m.Font());
        painter.setFont(font);
        const QFontMetrics metrics(font);
        for (const auto& [index, rect] : layout(m)) {
            const forms::Button& button = m.Buttons()(index);
            const QRect face = rect.adjusted(1, 1, -1, -1);
            // A separator is a vertical line in the middle of its rectangle and has no face, image
            // or caption.
            if (button.Style() == forms::buttonSeparator) {
                painter.setPen(qcolor(forms::sysButtonShadow));
                painter.drawLine(face.center().x(), face.top() + 2, face.center().x(),
                                 face.bottom() - 2);
                continue;
            }
            // A disabled toolbar shows all its buttons disabled, whatever their own setting;
            // clicks follow the same rule in input().
            const bool enabled = button.Enabled() && m.Enabled();
            // Where the keys are is drawn focused while the toolbar has the focus.
            drawPanel(painter, face, enabled, button.Value() == forms::buttonPressed,
                      showsFocus(m) && index == m.framedButton());
            QRect textArea = face;
            if (QPixmap image = imageOf(m, button); !image.isNull()) {
                if (!enabled) {
                    image = greyed(image);
                }
                // The image above the caption, or centred when there is none.
                const bool captioned = !button.Caption().empty();
                // On a face 40 high from y = 1, an image of 16 starts at 3 when there is a
                // caption, which is then centred in the room below 19. Without a caption the image
                // starts at 13, in the middle.
                const int top =
                    captioned ? face.top() + 2 : face.top() + (face.height() - image.height()) / 2;
                painter.drawPixmap(face.left() + (face.width() - image.width()) / 2, top, image);
                textArea.setTop(top + image.height());
            }
            painter.setPen(qcolor(enabled ? forms::sysButtonText : forms::sysGrayText));
            // A caption wider than its button (a width set by code) ends in an ellipsis.
            const QString caption =
                metrics.elidedText(qs(button.Caption()), Qt::ElideRight, face.width() - 4);
            painter.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine, caption);
        }
    }
    // A button's face as the style draws a tool button: pressed in while it is checked (Start
    // while it stops the running test, the chosen mAs input), raised otherwise; focused as the
    // style draws a focused button.
    void drawPanel(QPainter& painter, const QRect& face, bool enabled, bool pressed,
                   bool focused) const {
        QStyleOptionToolButton panel;
        panel.initFrom(widget_);
        panel.rect = face;
        // initFrom() copies the state of the whole toolbar, so focus and hover would show on all
        // buttons at once. Both are removed, and the focus is put back for the one button it
        // belongs to. The enabled flag is likewise replaced by the button's own.
        panel.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        panel.state.setFlag(QStyle::State_Enabled, enabled);
        if (focused) {
            panel.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        }
        panel.state |= pressed ? QStyle::State_On | QStyle::State_Sunken : QStyle::State_Raised;
        painter.save();
        widget_->style()->drawPrimitive(QStyle::PE_PanelButtonTool, &panel, &painter, widget_);
        painter.restore();
    }
    // The button's image from the toolbar's image list (by index or key), masked.
    static QPixmap imageOf(const forms::Toolbar& m, const forms::Button& button) {
        // No list, no image set, or an image the list does not find: in each case the pixmap is
        // null, and draw() gives the whole face to the caption.
        if (m.ImageList() == nullptr || button.Image().isEmpty()) {
            return {};
        }
        const forms::ListImage* image = m.ImageList()->find(button.Image());
        return image ? qpixmap(image->Picture(), maskOf(*m.ImageList())) : QPixmap();
    }
    bool input(QEvent& event) override {
        auto* m = model();
        if (event.type() == QEvent::ToolTip && m) {
            // The tip of the button under the pointer.
            const auto& help = static_cast<QHelpEvent&>(event);
            for (const auto& [index, rect] : layout(*m)) {
                if (rect.contains(help.pos()) && !m->Buttons()(index).ToolTipText().empty()) {
                    // Passing the button's rectangle makes Qt hide the tip as soon as the pointer
                    // leaves it, so that the next button can show its own.
                    QToolTip::showText(help.globalPos(), qs(m->Buttons()(index).ToolTipText()),
                                       widget_, rect);
                    return true;
                }
            }
            // Between the buttons, or on one without a tip, a tip still standing is taken away,
            // and the ignored event tells Qt that none was shown.
            QToolTip::hideText();
            event.ignore();
            return true;
        }
        // Buttons act on the release, at the place where it happens; the press is taken below
        // without effect. A release on a disabled button or between buttons does nothing and goes
        // no further.
        if (event.type() == QEvent::MouseButtonRelease && m) {
            const QPoint at = static_cast<QMouseEvent&>(event).position().toPoint();
            for (const auto& [index, rect] : layout(*m)) {
                if (rect.contains(at) && m->Buttons()(index).Enabled() && m->Enabled()) {
                    // A lambda cannot capture a structured binding before C++20, hence the plain
                    // copy.
                    const std::int32_t chosen = index;
                    act([&] { m->clickButton(chosen); });
                }
            }
            return true;
        }
        return event.type() == QEvent::MouseButtonPress || PaintedView::input(event);
    }
};

// Tabs in a single row with a framed page below. The view measures the captions itself, in
// layout(), where the toolbar's places come from its model.
class TabStripView final : public PaintedView<forms::TabStrip> {
  public:
    using PaintedView::PaintedView;

  protected:
    // Tabs follow one another from x = 2, each as wide as its caption plus 16 pixels. Captions of
    // 30 and 50 pixels give tabs at 2 and 48. draw() and input() both use this, so the areas that
    // take a click are the ones drawn; the selected tab's extra edge is not part of them.
    static std::vector<std::pair<std::int32_t, QRect>> layout(forms::TabStrip& m) {
        std::vector<std::pair<std::int32_t, QRect>> out;
        const QFontMetrics metrics(qfont(m.Font()));
        int left = 2;
        for (std::int32_t i = 1; i <= m.Tabs().Count(); ++i) {
            const int width = metrics.horizontalAdvance(qs(m.Tabs()(i).Caption())) + 16;
            out.emplace_back(i, QRect(left, 2, width, metrics.height() + 8));
            left += width;
        }
        return out;
    }
    void draw(QPainter& painter, forms::TabStrip& m) override {
        painter.fillRect(widget_->rect(), qcolor(forms::sysButtonFace));
        painter.setFont(qfont(m.Font()));
        const auto tabs = layout(m);
        // All tabs have the same height, so the first one tells where the page's frame begins.
        // With no tabs the frame starts at the top.
        const int bottom = tabs.empty() ? 0 : tabs.front().second.bottom();
        painter.setPen(qcolor(forms::sysButtonShadow));
        painter.drawRect(QRect(0, bottom, widget_->width() - 1, widget_->height() - bottom - 1));
        for (const auto& [index, rect] : tabs) {
            const bool selected = m.Tabs()(index).Selected();
            // The selected tab is 2 pixels larger to the left, the top and the right and its fill
            // reaches 1 pixel further down, which wipes out the frame's upper line beneath it and
            // joins the tab to its page. The frame has to be drawn before the tabs for this.
            const QRect tab = selected ? rect.adjusted(-2, -2, 2, 1) : rect;
            painter.fillRect(tab, qcolor(forms::sysButtonFace));
            painter.setPen(qcolor(forms::sysButtonShadow));
            painter.drawRect(tab.adjusted(0, 0, -1, selected ? 0 : -1));
            painter.setPen(qcolor(forms::sysButtonText));
            drawText(painter, tab, m.Tabs()(index).Caption(), Qt::AlignCenter);
            if (selected && showsFocus(m)) {
                drawFocus(painter, tab.adjusted(3, 3, -3, -2));
            }
        }
    }
    bool input(QEvent& event) override {
        auto* m = model();
        // Tabs change on the press, unlike the toolbar's buttons. A press beside the tabs is taken
        // without effect.
        if (event.type() == QEvent::MouseButtonPress && m) {
            const QPoint at = static_cast<QMouseEvent&>(event).position().toPoint();
            for (const auto& [index, rect] : layout(*m)) {
                if (rect.contains(at)) {
                    const std::int32_t chosen = index;
                    act([&] { m->clickTab(chosen); });
                }
            }
            return true;
        }
        return event.type() == QEvent::MouseButtonRelease || PaintedView::input(event);
    }
};

// The date as text, an arrow field at the right and a calendar that drops down on a press anywhere
// in the control. While the calendar is open, the press is still being handled: openCalendar()
// returns when a day is picked or the calendar closes.
class DatePickerView final : public PaintedView<forms::DTPicker> {
  public:
    using PaintedView::PaintedView;

  protected:
    void draw(QPainter& painter, forms::DTPicker& m) override {
        painter.fillRect(widget_->rect(),
                         qcolor(m.Enabled() ? forms::sysWindowBackground : forms::sysButtonFace));
        painter.setFont(qfont(m.Font()));
        painter.setPen(qcolor(m.ForeColor()));
        // The text gives up the width of the arrow field, so a long date is cut with an ellipsis
        // before the arrow and does not run beneath it.
        const QRect textRect = widget_->rect().adjusted(0, 0, -kScrollBar, 0);
        drawText(painter, textRect, m.text(), Qt::AlignVCenter | Qt::AlignLeft);
        // Comes after the text, because it paints the highlighted digits over the plain ones.
        if (showsFocus(m)) {
            drawKeyedPart(painter, m, textRect);
        }
        const QRect arrow(widget_->width() - kScrollBar, 0, kScrollBar, widget_->height());
        painter.fillRect(arrow, qcolor(forms::sysButtonFace));
        painter.setPen(qcolor(forms::sysButtonText));
        drawText(painter, arrow, "\u25BE", Qt::AlignCenter);
        painter.setPen(qcolor(forms::sysButtonShadow));
        painter.drawRect(widget_->rect().adjusted(0, 0, -1, -1));
        if (showsFocus(m)) {
            drawFocus(painter, widget_->rect().adjusted(2, 2, -kScrollBar - 2, -2));
        }
    }
    bool input(QEvent& event) override {
        auto* m = model();
        if (event.type() == QEvent::MouseButtonPress && m && m->Enabled()) {
            // The focus moves to the picker in a call of its own, before the calendar opens, so
            // whatever the change of focus sets off has been dealt with by then. SetFocus() is
            // called only on a picker that is showing and has not the focus already.
            act([&] {
                if (!m->hasFocus() && m->isShowing()) {
                    m->SetFocus();
                }
            });
            openCalendar(*m);
            return true;
        }
        return event.type() == QEvent::MouseButtonRelease || PaintedView::input(event);
    }

  private:
    // The part the keys set, drawn selected over the short date's text: its digits' run.
    void drawKeyedPart(QPainter& painter, const forms::DTPicker& m, const QRect& textRect) {
        // In the other formats the keyed part is not marked.
        if (m.Format() != forms::formatShortDate) {
            return;
        }
        const QString text = qs(m.text());
        int run = -1;
        int from = 0;
        // Counts runs of digits from 0, each at the place where it ends, until the count meets
        // keyedPart(). The loop goes one step past the text so that a run at its very end is
        // closed too. In 11.22.3333 part 1 starts at 3 and is found at i = 5, giving 22.
        for (int i = 0; i <= text.size(); ++i) {
            const bool digit = i < text.size() && text.at(i).isDigit();
            if (digit && (i == 0 || !text.at(i - 1).isDigit())) {
                from = i;
            } else if (!digit && i > 0 && text.at(i - 1).isDigit() && ++run == m.keyedPart()) {
                const QFontMetrics metrics = painter.fontMetrics();
                // The 2 is the margin drawText() leaves at the left. With it the highlighted
                // digits fall exactly on the plain ones drawn before.
                const int left = textRect.left() + 2 + metrics.horizontalAdvance(text.left(from));
                const QRect part(left, textRect.top() + 2,
                                 metrics.horizontalAdvance(text.mid(from, i - from)),
                                 textRect.height() - 4);
                painter.fillRect(part, qcolor(forms::sysHighlight));
                painter.setPen(qcolor(forms::sysHighlightText));
                painter.drawText(part, Qt::AlignCenter | Qt::TextSingleLine,
                                 text.mid(from, i - from));
                return;
            }
        }
    }
    // The drop-down calendar: a pop-up the forms loop runs until a day is picked or it closes.
    void openCalendar(forms::DTPicker& m) {
        // The menu lives on the stack: popup() returns at once, and runUntil() keeps this call
        // waiting while the person chooses. The calendar and its action belong to the menu and go
        // with it. The two connections write to locals here, which is sound because their senders
        // are gone when the call ends.
        QMenu popup(widget_);
        auto* calendar = new QCalendarWidget(&popup);
        calendar->setSelectedDate(QDate(m.Year(), m.Month(), m.Day()));
        auto* holder = new QWidgetAction(&popup);
        holder->setDefaultWidget(calendar);
        popup.addAction(holder);
        std::optional<QDate> picked;
        bool closed = false;
        QObject::connect(calendar, &QCalendarWidget::clicked, [&](QDate date) { picked = date; });
        // The menu also hides on Escape or a click elsewhere. Without this the loop would go on
        // waiting for a day that is not coming.
        QObject::connect(&popup, &QMenu::aboutToHide, [&] { closed = true; });
        popup.popup(widget_->mapToGlobal(QPoint(0, widget_->height())));
        session_.guarded([&] {
            forms::Application::instance().runUntil([&] { return picked || closed; }, "a date");
        });
        // A click on a day does not close the menu by itself. It is hidden before the model gets
        // the date, so anything pickDate() sets off runs with no pop-up in the way. If the menu
        // was closed without a choice, the date stays as it was.
        popup.hide();
        if (picked) {
            const automation::Date date =
                automation::DateSerial(picked->year(), picked->month(), picked->day());
            act([&] { m.pickDate(date); });
        }
    }
};

// Two buttons one above the other, each with an arrow. The upper half calls up() and the lower
// half down(), once per press.
class UpDownView final : public PaintedView<forms::UpDown> {
  public:
    using PaintedView::PaintedView;

  protected:
    void draw(QPainter& painter, forms::UpDown& m) override {
        // With an odd height the lower button gets the extra pixel: 17 is split into 8 and 9, so
        // the two fill the control without a gap.
        const int half = widget_->height() / 2;
        for (const QRect& rect : {QRect(0, 0, widget_->width(), half),
                                  QRect(0, half, widget_->width(), widget_->height() - half)}) {
            painter.fillRect(rect, qcolor(forms::sysButtonFace));
            painter.setPen(qcolor(forms::sysButtonShadow));
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
        }
        painter.setPen(qcolor(forms::sysButtonText));
        painter.drawText(QRect(0, 0, widget_->width(), half), Qt::AlignCenter, "\u25B4");
        painter.drawText(QRect(0, half, widget_->width(), widget_->height() - half),
                         Qt::AlignCenter, "\u25BE");
        if (showsFocus(m)) {
            // Its edge as a focused box's: a focus rectangle is lost on arrows this small.
            drawFocusedFrame(painter);
        }
    }
    bool input(QEvent& event) override {
        auto* m = model();
        if (event.type() == QEvent::MouseButtonPress && m) {
            const auto& e = static_cast<QMouseEvent&>(event);
            const bool upper = e.position().y() < widget_->height() / 2.0;
            act([&] { upper ? m->up() : m->down(); });
            return true;
        }
        return event.type() == QEvent::MouseButtonRelease || PaintedView::input(event);
    }
};

// The survey grid: header, then rows of cells in their own colours, fonts, alignment and
// icons, from the model's scroll position; a click goes to the model, which selects the cell
// under the pointer.
class SurveyGridView final : public ScrolledView<forms::SurveyGrid> {
  public:
    using ScrolledView::ScrolledView;
    QRect keysPlace() const override {
        const forms::SurveyGrid* m = model();
        // Rows and columns count from 1, so a selected row or column below 1 means that no cell is
        // selected, and the base view answers.
        if (m == nullptr || m->SelectedRow() < 1 || m->SelectedCol() < 1) {
            return View::keysPlace();
        }
        // The cell Space works on, also where the whole row shows selected.
        const forms::CellRect cell = m->cellRect(m->SelectedRow(), m->SelectedCol());
        return QRect(px(cell.left), px(cell.top), px(cell.width), px(cell.height))
            .intersected(widget_->rect());
    }

  protected:
    // Rows come first in this call, as in the flex grid's.
    void scroll(forms::SurveyGrid& m, int dx, int dy) override { m.operatorScroll(dy, dx); }
    void placeBars(forms::SurveyGrid& m, ScrollBars& bars) override {
        // The two directions have different units: down counts rows, with a step of one row, and
        // across counts pixels, with a step of 16. draw() reads the positions in the same way.
        bars.show(*widget_, m.maxVerticalScroll(), m.verticalScrollPos(), 1,
                  m.maxHorizontalScroll(), m.horizontalScrollPos(), 16);
    }
    void draw(QPainter& painter, forms::SurveyGrid& m) override {
        painter.fillRect(widget_->rect(), qcolor(m.BackColor()));
        // The header's height, the column widths and the row heights are used as pixels here,
        // without px(). Only the rectangle from cellRect(), used in keysPlace(), is converted from
        // twips.
        const int header = m.headerHeight();
        painter.fillRect(QRect(0, 0, widget_->width(), header), qcolor(forms::sysButtonFace));
        int left = -m.horizontalScrollPos();
        QRect focused;  // the selected cell (or row) as drawn
        QRect keyed;    // in a selected row, the cell the keys act on (Space on a mark)
        // Drawn column by column: the header cell, then the cells below it from the scroll
        // position down. A hidden column is skipped before left moves on, so it takes no room.
        for (std::int32_t c = 1; c <= m.Columns(); ++c) {
            const forms::SurveyColumn& column = m.Column(c);
            if (!column.Visible()) {
                continue;
            }
            const QRect cell(left, 0, column.Width(), header);
            painter.setFont(qfont(m.Font()));
            painter.setPen(qcolor(forms::sysButtonText));
            drawText(painter, cell, column.Header(),
                     Qt::AlignVCenter |
                         (column.HeaderAlignment() == forms::headerCentre  ? Qt::AlignHCenter
                          : column.HeaderAlignment() == forms::headerRight ? Qt::AlignRight
                                                                           : Qt::AlignLeft));
            painter.setPen(qcolor(forms::sysButtonShadow));
            painter.drawLine(cell.right(), 0, cell.right(), header - 1);
            int top = header;
            // verticalScrollPos() is the number of rows scrolled away: at 3, row 4 stands right
            // under the header. The loop ends with the first row that would start below the
            // widget, so a long grid costs no more to draw than what shows of it.
            for (std::int32_t r = m.verticalScrollPos() + 1;
                 r <= m.Rows() && top < widget_->height(); ++r) {
                const QRect box(left, top, column.Width(), m.RowHeight(r));
                drawCell(painter, m, r, c, box);
                // In row mode the boxes of the selected row are united over all columns into one
                // frame; otherwise there is a single box. The first union is with an empty
                // rectangle and gives the box itself.
                if (r == m.SelectedRow() && (m.RowMode() || c == m.SelectedCol())) {
                    focused = focused.united(box);
                }
                if (m.RowMode() && r == m.SelectedRow() && c == m.SelectedCol()) {
                    keyed = box;
                }
                top += m.RowHeight(r);
            }
            left += column.Width();
        }
        painter.setPen(qcolor(forms::sysButtonShadow));
        painter.drawLine(0, header - 1, widget_->width(), header - 1);
        painter.drawRect(widget_->rect().adjusted(0, 0, -1, -1));
        if (showsFocus(m)) {
            // The focus frame must stay between the header and the border. If the selected cell is
            // scrolled out of sight nothing is left of it after the cut, and the frame goes round
            // the whole area of the rows.
            const QRect rows(1, header, widget_->width() - 2, widget_->height() - header - 1);
            focused = focused.intersected(rows);
            drawFocus(painter, focused.isEmpty() ? rows : focused.adjusted(0, 0, -1, -1));
            // The row's frame alone would not tell which of its cells the keys act on.
            keyed = keyed.intersected(rows).adjusted(2, 2, -3, -3);
            // Outside row mode, or with the cell out of sight, keyed was empty and shrinking it
            // has left it so; there is then no second frame. Otherwise it stands 2 pixels inside
            // the row's frame, so the two can be told apart.
            if (!keyed.isEmpty()) {
                drawFocus(painter, keyed);
            }
        }
    }

    // A press on a header divider drags it: the column takes its new width on release.
    bool input(QEvent& event) override {
        auto* m = model();
        if (event.type() == QEvent::MouseButtonPress && m) {
            const auto& e = static_cast<QMouseEvent&>(event);
            const QPoint at = e.position().toPoint();
            // Any press on the header is taken here, near a divider or not, and does not reach the
            // model as a click on a cell.
            if (at.y() < m->headerHeight()) {
                // Runs along the right edges as they are drawn, starting from the scroll. Visible
                // columns of 50 and 80 pixels scrolled by 10 have dividers at 40 and 120, so a
                // press at 118 takes hold of column 2. Hidden columns add nothing and cannot be
                // caught.
                int right = -m->horizontalScrollPos();
                for (std::int32_t c = 1; c <= m->Columns(); ++c) {
                    if (!m->Column(c).Visible()) {
                        continue;
                    }
                    right += m->Column(c).Width();
                    if (std::abs(at.x() - right) <= 3) {
                        dragging_ = c;
                        dragStart_ = at.x();
                        dragWidth_ = m->Column(c).Width();
                        break;
                    }
                }
                return true;
            }
        }
        if (event.type() == QEvent::MouseButtonRelease && m) {
            const auto& e = static_cast<QMouseEvent&>(event);
            if (dragging_ > 0) {
                // Widths are pixels in this grid, so the pointer's way is added as it is: a column
                // of 80 caught at 118 and let go at 98 becomes 60. Dragging further than the
                // column is wide gives 0.
                const auto width =
                    std::max(0, dragWidth_ + static_cast<int>(e.position().x()) - dragStart_);
                const std::int32_t column = std::exchange(dragging_, 0);
                act([&] { m->dragColumnWidth(column, width); });
                return true;
            }
            if (e.position().y() < m->headerHeight()) {
                return true;
            }
        }
        return ScrolledView::input(event);
    }

  private:
    // The column being dragged, counted from 1, or 0. dragWidth_ is in pixels here, unlike the
    // list view's, which is in twips.
    std::int32_t dragging_ = 0;
    int dragStart_ = 0;
    int dragWidth_ = 0;

    void drawCell(QPainter& painter, forms::SurveyGrid& m, std::int32_t r, std::int32_t c,
                  const QRect& box) {
        // The selection replaces the cell's background by one of two colours, depending on whether
        // the grid has the focus. The text keeps the cell's own colour in both cases.
        const bool selected = r == m.SelectedRow() && (m.RowMode() || c == m.SelectedCol());
        painter.fillRect(box, selected ? qcolor(m.hasFocus() ? m.HighlightBackColor()
                                                             : m.NoFocusHighlightBackColor())
                                       : qcolor(m.CellBackColor(r, c)));
        QRect inner = box.adjusted(m.CellIndent(r, c), 0, 0, 0);
        const std::int32_t icon = m.CellIcon(r, c);
        // CellIcon() counts from 0 and the image list from 1, hence icon + 1 below. With 4 images
        // the icons 0 to 3 are valid; a negative or greater number, a missing list or
        // DisableIcons() leaves the whole cell to the text.
        if (icon >= 0 && m.ImageList() && !m.DisableIcons() &&
            icon < m.ImageList()->ListImages().Count()) {
            const forms::PicturePtr& picture = m.ImageList()->ListImages()(icon + 1).Picture();
            const QPixmap pixmap = qpixmap(picture, maskOf(*m.ImageList()));
            if (!pixmap.isNull()) {
                painter.drawPixmap(inner.left() + 1,
                                   inner.top() + (inner.height() - pixmap.height()) / 2, pixmap);
                // The text gives way to the icon: one of 16 pixels moves it 18 to the right, and
                // drawText() adds its own margin of 2. In a cell without a usable picture the text
                // starts at the indent.
                inner.setLeft(inner.left() + pixmap.width() + 2);
            }
        }
        // The alignment is a set of flags. Right is tested before centre and so wins if both are
        // set; with neither the text goes left.
        const std::int32_t flags = m.CellTextAlign(r, c);
        painter.setFont(qfont(m.CellFont(r, c)));
        painter.setPen(qcolor(m.CellForeColor(r, c)));
        drawText(painter, inner, m.CellText(r, c),
                 Qt::AlignVCenter | (flags & forms::textRight    ? Qt::AlignRight
                                     : flags & forms::textCenter ? Qt::AlignHCenter
                                                                 : Qt::AlignLeft));
        if (m.GridLines()) {
            painter.setPen(QColor(0xC0, 0xC0, 0xC0));
            painter.drawLine(box.right(), box.top(), box.right(), box.bottom());
            painter.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
        }
    }
};

// The graph control: the chart of its last redraw (values written since do not show until the
// system applies them). Titles above, the value axis on the left, the point labels below; a
// dark plotting area, as the system's white default curve expects. A curve with more points
// than pixel columns is drawn per column (its lowest to its highest value there), so a short
// spike in a long waveform still shows.
class GraphView final : public PaintedView<forms::GraphControl> {
  public:
    using PaintedView::PaintedView;

  protected:
    // Works from the outside in: titles take their height from the top, axis name and tick texts
    // their width from the left, point labels and the lower axis name their height from the
    // bottom, and the curves get what remains. Grid lines come before the curves and the frame's
    // edge last, so that nothing covers it.
    void draw(QPainter& painter, forms::GraphControl& m) override {
        const forms::Chart& chart = m.chart();
        const QRect all = widget_->rect();
        painter.fillRect(all, qcolor(forms::sysButtonFace));
        const QFont font = qfont(m.Font());
        QFont titleFont = font;
        titleFont.setBold(true);
        titleFont.setPointSizeF(font.pointSizeF() * 1.2);
        const QFontMetrics metrics(font);
        const int line = metrics.height();
        painter.setPen(qcolor(forms::sysButtonText));

        // Titles, then the axis texts around the plotting area.
        int top = 4;
        if (!chart.mainTitle.empty()) {
            painter.setFont(titleFont);
            const int height = QFontMetrics(titleFont).height();
            painter.drawText(QRect(0, top, all.width(), height), Qt::AlignCenter,
                             qs(chart.mainTitle));
            top += height;
        }
        painter.setFont(font);
        if (!chart.subTitle.empty()) {
            painter.drawText(QRect(0, top, all.width(), line), Qt::AlignCenter, qs(chart.subTitle));
            top += line;
        }
        top += line / 2;
        // The scale has to be known before the left edge can be set, because the widest tick text
        // decides how much room the axis needs.
        const Scale scale = scaleOf(chart);
        int tickWidth = 0;
        for (int i = 0; i <= scale.steps; ++i) {
            tickWidth = std::max(tickWidth, metrics.horizontalAdvance(tickText(scale, i)));
        }
        // A margin of 4, the axis name turned on its side with 4 more, the widest tick and a gap
        // of 6. With a line height of 15 and ticks 30 wide that is 59, or 40 without an axis name.
        const int left = 4 + (chart.yAxisLabel.empty() ? 0 : line + 4) + tickWidth + 6;
        const int bottom = all.height() - 4 - (chart.xAxisLabel.empty() ? 0 : line) - line - 4;
        // At least 3 by 3 pixels even in a tiny control, so that one pixel is left for the plot
        // inside the frame.
        const QRect frame(left, top, std::max(3, all.width() - left - 12),
                          std::max(3, bottom - top));
        // Values lie inside the frame, so a curve at the top of the scale is not hidden by it.
        const QRect plot = frame.adjusted(1, 1, -1, -1);
        if (!chart.yAxisLabel.empty()) {
            painter.save();
            // The origin moves to the left edge at half the plot's height and the axes turn a
            // quarter to the left, so the name reads upwards. In the turned system the rectangle's
            // width runs along the axis; 40 pixels more at each end let a name be somewhat longer
            // than the plot.
            painter.translate(4, plot.center().y());
            painter.rotate(-90);
            painter.drawText(QRect(-plot.height() / 2 - 40, 0, plot.height() + 80, line),
                             Qt::AlignCenter, qs(chart.yAxisLabel));
            painter.restore();
        }
        if (!chart.xAxisLabel.empty()) {
            painter.drawText(QRect(plot.left(), all.height() - 4 - line, plot.width(), line),
                             Qt::AlignCenter, qs(chart.xAxisLabel));
        }

        painter.fillRect(frame, Qt::black);
        // gridLines 0 gives both kinds of line, 1 the value lines alone, 2 the time lines alone,
        // and any other number none.
        const bool valueGrid = chart.gridLines == 0 || chart.gridLines == 1;
        const bool timeGrid = chart.gridLines == 0 || chart.gridLines == 2;
        const QColor gridColour(0x60, 0x60, 0x60);
        for (int i = 0; i <= scale.steps; ++i) {
            const int y = yOf(scale, plot, scale.low + i * scale.step);
            painter.setPen(qcolor(forms::sysButtonText));
            painter.drawText(QRect(0, y - line / 2, left - 6, line),
                             Qt::AlignRight | Qt::AlignVCenter, tickText(scale, i));
            // The lowest and the highest tick have a text but no line, since theirs would lie on
            // the edge of the plot.
            if (valueGrid && i > 0 && i < scale.steps) {
                painter.setPen(QPen(gridColour, 1, Qt::DotLine));
                painter.drawLine(plot.left(), y, plot.right(), y);
            }
        }
        const auto points = static_cast<int>(chart.pointLabels.size());
        if (points > 0) {
            // As many point labels as fit, evenly spaced, each with its time grid line.
            int widest = 1;
            for (const auto& label : chart.pointLabels) {
                widest = std::max(widest, metrics.horizontalAdvance(qs(label)));
            }
            // fit is the number of labels that go side by side with 12 pixels between them, and
            // every the step that keeps to it, rounded up. In 600 pixels, labels 48 wide fit 10
            // times; 25 points then give a step of 3, and 9 labels are drawn.
            const int fit = std::max(1, plot.width() / (widest + 12));
            const int every = std::max(1, (points + fit - 1) / fit);
            for (int p = 0; p < points; p += every) {
                // Labels are spread by their own number and a curve by the number of its values. A
                // label stands beneath its value only where the two numbers are the same.
                const int x = xOf(plot, points, p);
                if (timeGrid && x > plot.left() && x < plot.right()) {
                    painter.setPen(QPen(gridColour, 1, Qt::DotLine));
                    painter.drawLine(x, plot.top(), x, plot.bottom());
                }
                painter.setPen(qcolor(forms::sysButtonText));
                painter.drawText(QRect(x - widest, plot.bottom() + 3, 2 * widest, line),
                                 Qt::AlignHCenter | Qt::AlignTop, qs(chart.pointLabels[p]));
            }
        }

        painter.save();
        // Keeps the curves off the frame and the labels around it.
        painter.setClipRect(plot);
        for (std::size_t s = 0; s < chart.series.size(); ++s) {
            // A series beyond the end of the colour list gets a default colour by its number.
            const QColor colour =
                s < chart.seriesColors.size() ? qcolor(chart.seriesColors[s]) : defaultColour(s);
            drawSeries(painter, chart.plottingMethod, chart.series[s], scale, plot, colour);
        }
        painter.restore();
        painter.setPen(qcolor(forms::sysButtonShadow));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }

  private:
    // The value axis. It runs from low, a multiple of step, to low + steps * step, and decimals is
    // the number of places its tick texts show. yOf() divides by steps * step, so both have to
    // stay above zero; scaleOf() sees to that.
    struct Scale {
        double low = 0;
        double step = 1;
        int steps = 1;
        int decimals = 0;
    };
    // Round ticks that take in every value (and zero for bars and areas, which stand on it).
    static Scale scaleOf(const forms::Chart& chart) {
        // The limits start the wrong way round, so the first finite value sets both of them.
        // Values that are infinite or no number are left out, as one of them would spoil the whole
        // axis.
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        for (const auto& series : chart.series) {
            for (float value : series) {
                if (std::isfinite(value)) {
                    low = std::min(low, static_cast<double>(value));
                    high = std::max(high, static_cast<double>(value));
                }
            }
        }
        // Still the wrong way round: there was no finite value at all, and the axis shows 0 to 1.
        if (low > high) {
            low = 0;
            high = 1;
        }
        if (chart.plottingMethod != kLine) {
            low = std::min(low, 0.0);
            high = std::max(high, 0.0);
        }
        // Values that are all alike leave no span, and the logarithm below needs one above zero. A
        // steady value of 5 gets a span from 4 to 6 and so lies in the middle of it.
        if (high - low < 1e-9) {
            low -= 1;
            high += 1;
        }
        // Aims at about five steps and takes the first of 1, 2, 5 or 10 times a power of ten that
        // is not smaller. Values from 3 to 47 give rough = 8.8 and magnitude = 1, so step becomes
        // 10, low 0 and steps 5: an axis from 0 to 50.
        const double rough = (high - low) / 5;
        const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
        double step = magnitude;
        for (double factor : {1.0, 2.0, 5.0, 10.0}) {
            step = factor * magnitude;
            if (step >= rough) {
                break;
            }
        }
        Scale scale;
        scale.step = step;
        scale.low = std::floor(low / step) * step;
        // The small amount taken off keeps a rounding error from adding an empty step: a quotient
        // of 5.0000000001 still gives 5 and not 6.
        scale.steps = std::max(1, static_cast<int>(std::ceil((high - scale.low) / step - 1e-9)));
        // The places follow from the size of the step: 0.5 has a logarithm of about -0.3, rounded
        // down to -1, so one place; 20 gives none. The small amount added keeps an exact power
        // such as 0.01 from slipping to the next place.
        scale.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
        return scale;
    }
    // In the person's decimal separator, as every other number of the window ("2,5").
    static QString tickText(const Scale& scale, int i) {
        // Worked out from low for each tick, and not added up from one to the next, so errors do
        // not grow along the axis.
        double value = scale.low + i * scale.step;
        if (std::abs(value) < scale.step * 1e-9) {
            value = 0;  // the zero line, never "-0"
        }
        // Two places give the pattern 0.00, no places a plain 0.
        const std::string pattern =
            scale.decimals > 0 ? "0." + std::string(static_cast<std::size_t>(scale.decimals), '0')
                               : std::string("0");
        return qs(automation::Format(automation::Variant(value), pattern));
    }
    static int yOf(const Scale& scale, const QRect& plot, double value) {
        // share runs from 0 at the lowest tick to 1 at the highest, and is taken off the bottom
        // because y grows downwards. In a plot 101 pixels high a value half-way up lies 50 above
        // the lowest line.
        const double span = scale.steps * scale.step;
        const double share = (value - scale.low) / span;
        return plot.bottom() - static_cast<int>(std::lround(share * (plot.height() - 1)));
    }
    // Point p of n across the plotting area, the first on its left edge, the last on its right.
    static int xOf(const QRect& plot, int n, int p) {
        // A single point goes to the middle, which also avoids dividing by n - 1 = 0. Otherwise
        // the spaces are counted and not the points: 5 points over 401 pixels lie 100 apart.
        if (n <= 1) {
            return plot.center().x();
        }
        return plot.left() +
               static_cast<int>(std::lround(static_cast<double>(p) * (plot.width() - 1) / (n - 1)));
    }
    // A value that is no number (a broken sample) is drawn on the zero line.
    static double finite(float value) { return std::isfinite(value) ? value : 0.0; }
    static QColor defaultColour(std::size_t series) {
        // The colours start over after the fifth, so series 0 and series 5 are both white.
        static const QColor colours[] = {Qt::white, Qt::green, Qt::yellow, Qt::cyan, Qt::magenta};
        return colours[series % std::size(colours)];
    }
    // Numbers of the plotting methods. drawSeries() draws any other number as an area, and so does
    // it with bars that have no room to stand apart.
    static constexpr std::int32_t kLine = 0;
    static constexpr std::int32_t kBar = 1;

    static void drawSeries(QPainter& painter, std::int32_t method, const std::vector<float>& values,
                           const Scale& scale, const QRect& plot, const QColor& colour) {
        const int n = static_cast<int>(values.size());
        if (n == 0) {
            return;
        }
        // The y of zero, from which bars and areas rise or hang. Their scale contains zero by
        // scaleOf(); a line's may not, and the clamp keeps base within the plot there too, though
        // lines do not use it.
        const int base =
            yOf(scale, plot, std::clamp(0.0, scale.low, scale.low + scale.steps * scale.step));
        painter.setPen(QPen(colour, 1));
        // Separate bars need two pixel columns or more each: a plot of 200 columns takes up to 100
        // of them. A longer series is drawn further down as a filled area.
        if (method == kBar && n <= plot.width() / 2) {
            // Room for separate bars, each centred on its point's slot.
            const double slot = static_cast<double>(plot.width()) / n;
            for (int p = 0; p < n; ++p) {
                const int y = yOf(scale, plot, finite(values[p]));
                // The bar takes 70 percent of its slot with 15 percent free on either side. A slot
                // of 20 pixels has a bar of 14 that starts 3 in; a narrow slot still has a bar of
                // at least one pixel.
                const int x = plot.left() + static_cast<int>(p * slot + slot * 0.15);
                const int width = std::max(1, static_cast<int>(slot * 0.7));
                // Ordering y and base lets a bar hang below the zero line for a negative value.
                // Both corners belong to the rectangle, so a value of zero still shows as a line
                // one pixel high.
                painter.fillRect(
                    QRect(QPoint(x, std::min(y, base)), QPoint(x + width - 1, std::max(y, base))),
                    colour);
            }
            return;
        }
        // Per pixel column: the lowest and highest value of the points that fall in it, and the
        // first and last, so consecutive columns join as the curve runs.
        struct Column {
            int x;
            // These are pixels, which grow downwards: low is the smallest y and therefore the
            // greatest value in the column.
            int low, high, first, last;
        };
        std::vector<Column> columns;
        for (int p = 0; p < n; ++p) {
            const int x = xOf(plot, n, p);
            const int y = yOf(scale, plot, finite(values[p]));
            // x does not fall as p grows, so the points of one column follow each other and
            // comparing with the last column is enough. Points at y = 50, 20 and 70 in one column
            // give first 50, low 20, high 70 and last 70.
            if (columns.empty() || columns.back().x != x) {
                columns.push_back({x, y, y, y, y});
            } else {
                Column& c = columns.back();
                c.low = std::min(c.low, y);
                c.high = std::max(c.high, y);
                c.last = y;
            }
        }
        if (method == kLine) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const Column& c = columns[i];
                if (i > 0) {
                    // Joins where the curve left the previous column to where it enters this one.
                    // The upright stroke after it covers everything the curve did within the
                    // column.
                    painter.drawLine(columns[i - 1].x, columns[i - 1].last, c.x, c.first);
                }
                painter.drawLine(c.x, c.low, c.x, c.high);
            }
            // With one column there is nothing to join, and a single value makes a stroke without
            // length; the point makes sure that something shows.
            if (columns.size() == 1) {
                painter.drawPoint(columns.front().x, columns.front().first);
            }
            return;
        }
        // Areas (and bars too dense to part): filled from the zero line to the curve.
        QPolygon outline;
        // The outline starts and ends on the zero line, so it closes along that line and encloses
        // the area under the curve.
        outline << QPoint(columns.front().x, base);
        for (const Column& c : columns) {
            outline << QPoint(c.x, c.first);
            // A column with more than one height adds its extreme and its last point. The extreme
            // is the one above the zero line if the curve gets there at all, otherwise the one
            // below.
            if (c.low != c.first || c.high != c.first) {
                outline << QPoint(c.x, c.low < base ? c.low : c.high) << QPoint(c.x, c.last);
            }
        }
        outline << QPoint(columns.back().x, base);
        painter.setBrush(colour);
        painter.drawPolygon(outline);
        // The outline takes in just one extreme of a column. These strokes run from the highest to
        // the lowest pixel, zero line included, so a spike to the other side shows as well.
        for (const Column& c : columns) {
            painter.drawLine(c.x, std::min({c.low, base}), c.x, std::max({c.high, base}));
        }
        painter.setBrush(Qt::NoBrush);
    }
};

// The host's content pane: a row of tabs along its top (page 0, the result page, then each
// available page with its item's picture and caption), the parts sitting on it below. A press
// on a tab chooses that page; a press elsewhere goes to the pane.
class ContentPaneView final : public PaintedView<host::testguide::XTgContentPane> {
  public:
    using PaintedView::PaintedView;

  protected:
    // page is the pane's own page number. It can differ from the tab's place in the row, because
    // pages that are not available have no tab.
    struct Tab {
        std::int32_t page;
        QRect rect;
    };
    std::vector<Tab> tabs(const host::testguide::XTgContentPane& m) const {
        std::vector<Tab> out;
        // A pane without pages has no tab row at all, not even for the result page, and draw()
        // then leaves it at the background.
        if (m.PageCount() == 0) {
            return out;
        }
        const QFontMetrics metrics(qfont(m.Font()));
        const int height = px(host::testguide::kTabRowHeight);
        int left = 2;
        for (std::int32_t page = 0; page <= m.PageCount(); ++page) {
            if (!m.PageAvailable(page)) {
                continue;
            }
            int width = height + 4;  // the result page: a table glyph
            if (page > 0) {
                const auto& item = *m.PageItem(page);
                // The caption with 16 pixels of room, and one row's height more if there is a
                // picture. The picture asked about is the unselected one, whichever page is
                // chosen, so the tabs keep their widths when another is selected.
                width = metrics.horizontalAdvance(qs(item.Caption())) + 16 +
                        (pictureOf(item, false).isNull() ? 0 : height);
            }
            out.push_back({page, QRect(left, 2, width, height - 2)});
            left += width;
        }
        return out;
    }
    static QPixmap pictureOf(const host::testguide::TgPaneItem& item, bool selected) {
        // An item without a picture for the selected state shows its ordinary one there too.
        const forms::PicturePtr& picture =
            selected && item.SelectedPicture() ? item.SelectedPicture() : item.Picture();
        return qpixmap(picture);
    }
    void draw(QPainter& painter, host::testguide::XTgContentPane& m) override {
        const auto row = tabs(m);
        const std::int32_t selected = m.SelectedPage();
        // Page 0 has no item of its own, so it takes the pane's colour. The chosen tab is filled
        // with the same colour as the area beneath it, which makes the two look like one sheet.
        const forms::Color page = selected > 0 ? m.PageItem(selected)->BackColor() : m.BackColor();
        painter.fillRect(widget_->rect(), qcolor(m.BackColor()));
        if (row.empty()) {
            return;
        }
        const int top = px(host::testguide::kTabRowHeight);
        painter.fillRect(QRect(0, top, widget_->width(), widget_->height() - top), qcolor(page));
        painter.setPen(qcolor(forms::sysButtonShadow));
        painter.drawLine(0, top, widget_->width(), top);
        painter.setFont(qfont(m.Font()));
        for (const Tab& tab : row) {
            const bool current = tab.page == selected;
            // The chosen tab stands 2 pixels higher and reaches 1 pixel lower than the rest. Its
            // fill thereby covers the line drawn along the top of the page, which is why that line
            // is drawn first.
            const QRect rect = current ? tab.rect.adjusted(0, -2, 0, 1) : tab.rect;
            painter.fillRect(rect, current ? qcolor(page)
                                           : qcolor(tab.page > 0 ? m.PageItem(tab.page)->BackColor()
                                                                 : forms::sysButtonFace));
            painter.setPen(qcolor(forms::sysButtonShadow));
            painter.drawRect(rect.adjusted(0, 0, -1, current ? 0 : -1));
            painter.setPen(qcolor(forms::sysButtonText));
            if (tab.page == 0) {
                // A small table stands for the result page: a box with two lines across, at a
                // third and two thirds of its height, and one line down the middle.
                const QRect glyph = rect.adjusted(7, 6, -7, -5);
                painter.drawRect(glyph);
                for (int i = 1; i < 3; ++i) {
                    const int y = glyph.top() + glyph.height() * i / 3;
                    painter.drawLine(glyph.left(), y, glyph.right(), y);
                }
                painter.drawLine(glyph.center().x(), glyph.top(), glyph.center().x(),
                                 glyph.bottom());
                continue;
            }
            const auto& item = *m.PageItem(tab.page);
            QRect text = rect;
            const QPixmap picture = pictureOf(item, current);
            if (!picture.isNull()) {
                // The picture is scaled into 16 by 16 pixels with its proportions kept. It starts
                // 4 pixels into the tab, and the caption is centred in the room from 20 on.
                painter.drawPixmap(rect.left() + 4, rect.top() + (rect.height() - 16) / 2,
                                   picture.scaled(16, 16, Qt::KeepAspectRatio));
                text.setLeft(rect.left() + 4 + 16);
            }
            painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, qs(item.Caption()));
        }
    }
    bool input(QEvent& event) override {
        auto* m = model();
        // A disabled pane takes the events without acting on them, and so does a view whose model
        // is gone.
        if (!m || !m->Enabled()) {
            return true;
        }
        if (event.type() == QEvent::MouseButtonPress) {
            const auto& e = static_cast<QMouseEvent&>(event);
            const QPoint at = e.position().toPoint();
            for (const Tab& tab : tabs(*m)) {
                if (tab.rect.contains(at)) {
                    const std::int32_t page = tab.page;
                    act([&] { m->choosePage(page); });
                    return true;
                }
            }
            // The press was on none of the tabs. The model gets it with its button, the shift
            // state and the place in twips from the pane's upper left corner.
            act([&] {
                m->pressMouse(buttonOf(e.button()), shiftOf(e.modifiers()), twips(at.x()),
                              twips(at.y()));
            });
            return true;
        }
        // The base is not asked here, unlike in the other views: releases and double clicks are
        // taken without effect, and any other event is reported as not handled.
        return event.type() == QEvent::MouseButtonRelease ||
               event.type() == QEvent::MouseButtonDblClick;
    }
};

// Kinds without a view of their own yet: a framed box with the control's kind and name.
class PlaceholderView final : public PaintedView<forms::VisualControl> {
  public:
    using PaintedView::PaintedView;

  protected:
    void draw(QPainter& painter, forms::VisualControl& m) override {
        painter.fillRect(widget_->rect(), qcolor(m.BackColor()));
        painter.setPen(qcolor(forms::sysButtonShadow));
        painter.drawRect(widget_->rect().adjusted(0, 0, -1, -1));
        painter.setFont(qfont(m.Font()));
        drawText(painter, widget_->rect(), m.TypeName() + " " + m.Name(), Qt::AlignCenter);
    }
};

}  // namespace

// Chooses the view by the control's actual type; the first test that holds decides. A new view
// class has to be added here, or its control shows as a placeholder. The widget is created as a
// child of parent.
std::unique_ptr<View> makePaintedView(Session& session,
                                      const std::shared_ptr<forms::VisualControl>& control,
                                      QWidget* parent) {
    if (auto m = std::dynamic_pointer_cast<forms::ListView>(control)) {
        return std::make_unique<ListViewView>(session, m, new PaintedWidget(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::FlexGrid>(control)) {
        return std::make_unique<FlexGridView>(session, m, new PaintedWidget(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::Toolbar>(control)) {
        return std::make_unique<ToolbarView>(session, m, new PaintedWidget(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::TabStrip>(control)) {
        return std::make_unique<TabStripView>(session, m, new PaintedWidget(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::DTPicker>(control)) {
        return std::make_unique<DatePickerView>(session, m, new PaintedWidget(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::UpDown>(control)) {
        return std::make_unique<UpDownView>(session, m, new PaintedWidget(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::SurveyGrid>(control)) {
        return std::make_unique<SurveyGridView>(session, m, new PaintedWidget(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::GraphControl>(control)) {
        return std::make_unique<GraphView>(session, m, new PaintedWidget(parent));
    }
    if (auto m = std::dynamic_pointer_cast<host::testguide::XTgContentPane>(control)) {
        return std::make_unique<ContentPaneView>(session, m, new PaintedWidget(parent));
    }
    // Tested after the kinds with a view of their own, so that such a control keeps its view even
    // if it hosts others. The caller has to be ready for nullptr.
    if (dynamic_cast<forms::ControlHost*>(control.get())) {
        return nullptr;  // user controls: a surface for their parts
    }
    return std::make_unique<PlaceholderView>(session, control, new PaintedWidget(parent));
}

}  // namespace gui
