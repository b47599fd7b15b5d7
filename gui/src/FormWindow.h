// The top-level window of a loaded form: geometry both ways (a move or resize by the window
// system or a person is written back), caption, modality, topmost, icon, the close box
// (unloads as the control menu does) and one view per control, kept in line with the models by
// synchronize(). A window shown while a modal one runs (a notice) belongs to the modal one: it
// stands above it, comes up active and blocks it until answered. A form larger than
// the free area of its screen is shown at that size, its client area scrolled, and every
// window stands on the screen with its frame. With no window manager to draw the caption, the
// window draws it above the client area.
#pragma once

#include <QMargins>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <forms/Form.h>

class QLabel;
class QScrollArea;
class QWindow;

namespace gui {

class Session;
class View;

class FormWindow final : public QWidget {
  public:
    FormWindow(Session& session, const std::shared_ptr<forms::Form>& form);
    ~FormWindow() override;

    void synchronize();
    // The view of a control of this form (nullptr: none).
    View* viewOf(const forms::Control& control) const;
    // Takes back the widgets of this form's controls that sit in another window about to go
    // (a page docked there), hidden until they are placed again.
    void reclaimFrom(const QWidget& leaving);
    // Moves the pointer to that point of the client area once the window stands on the
    // screen (at once when it does).
    void pointAt(QPoint point);
    // Where the form's controls sit: the client area at the form's size, scrolled within the
    // window where the screen is smaller.
    QWidget* clientArea() const { return canvas_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // The form is moved to where the window stands (placed_).
    void tellFormWhereItIs();
    void resizeEvent(QResizeEvent* event) override;

  private:
    void synchronizeViews();
    // The shown window of the form's owner (nullptr: none).
    QWindow* ownerWindow(const forms::Form& form) const;
    // Makes the window, about to show, belong to owner (nullptr: to none).
    void own(QWindow* owner);
    // The window at the form's client size, or as much as the screen's free area holds with
    // the frame; placed at place, moved on to the screen where it would leave it. A size the
    // person gave the window stays, until the program sizes the form anew.
    void fit(QSize client, QPoint place);
    // The form's client size for a window whose client area (below any caption line) is
    // room: room less the scroll bars that show where the form is cut, never below the size
    // the program laid the form out at.
    QSize laidOutFor(QSize room) const;
    // The caption line's height (0: the window system draws the caption).
    int captionHeight() const;
    // The caption line across the top, the scrolled client area below it.
    void placeParts();
    // Scrolls the place where the keys work (View::keysPlace) into sight when it moved: a
    // window larger than its screen shows where typing goes, and one in line with its model
    // stays as the person scrolled it.
    void bringKeysIntoSight();

    Session& session_;
    std::weak_ptr<forms::Form> form_;
    std::map<const forms::Control*, std::unique_ptr<View>> views_;
    QScrollArea* scroller_ = nullptr;  // owned by the window
    QWidget* canvas_ = nullptr;
    QLabel* caption_ = nullptr;  // owned by the window; nullptr where the window system draws it
    QSize fitted_;               // the window's size as fit() set it
    QSize laidOut_;              // the form's client size the window last took or gave
    QSize least_;                // the form's client size as the program laid it out
    QMargins frame_;             // the frame it was fitted with
    bool applying_ = false;      // geometry written from the model, not by a person
    // The place last written to the window or read back from it: the window moves only when
    // the model's place changes, so where the window manager put it, or the person moved it,
    // it stays. A new widget is at (0, 0): a form placed there is left to the window manager.
    QPoint placed_;
    QPoint modelPlace_;      // the form's place as fit() last saw it
    bool standing_ = false;  // placed by the program or by the window manager
    bool shown_ = false;
    std::optional<QPoint> pointer_;  // where the pointer goes once the window is exposed
    QRect keysShown_;                // the place of the keys last brought into sight
};

}  // namespace gui
