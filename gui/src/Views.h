// Views of controls: a Qt widget that draws a control's model and passes a person's input to
// the model's operator calls. A view never changes what it shows by itself: after each pump
// that did work, synchronize() compares the model with the widget and updates it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <forms/Control.h>

class QEvent;
class QPainter;

namespace gui {

class Session;

class View : public QObject {
  public:
    View(Session& session, const std::shared_ptr<forms::VisualControl>& control, QWidget* widget);
    ~View() override;

    QWidget* widget() const { return widget_; }
    // Where controls placed in this one go (frames, picture boxes, user controls).
    virtual QWidget* inner() const { return widget_; }
    // The model; nullptr once it is gone.
    forms::VisualControl* control() const;
    virtual void synchronize();
    // Where the keys work in the widget, which a window scrolls into sight: a text box's
    // caret, a grid's current cell, a toolbar's hot button; the whole widget by default.
    virtual QRect keysPlace() const;

  protected:
    // Where the widget goes for the control's rectangle in pixels (the same by default).
    virtual QRect placed(const QRect& designed) const { return designed; }
    // Whether the widget draws a check or option indicator, which the system fills with the
    // window colour whatever the control's back colour (the back colour is behind the caption).
    virtual bool drawsIndicator() const { return false; }
    // A person's input on the widget; true when the view took it (the widget never sees it).
    virtual bool input(QEvent& event);
    // The default handling: focus, mouse halves, wheel and keys to the model.
    bool forwardMouse(QEvent& event);
    bool forwardKey(QEvent& event);
    // The control a key on the widget is for: its own, or the one the model moved the keys to.
    forms::VisualControl* keysTarget() const;
    // Runs an operator call on the model, reported never thrown; views catch up after.
    void act(const std::function<void()>& action);
    // A part of the widget that a person's input reaches first (a scrolled widget's viewport,
    // an editable combo box's line): its input is the view's, at the widget's coordinates.
    void listenTo(QWidget* part);

    Session& session_;
    std::weak_ptr<forms::Control> model_;
    QPointer<QWidget> widget_;

  private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::optional<forms::Font> shownFont_;  // the model's font the widget was given last
};

// A widget drawn by a function (the painted views).
class PaintedWidget : public QWidget {
  public:
    explicit PaintedWidget(QWidget* parent) : QWidget(parent) {}
    std::function<void(QPainter&)> paint;

    // Repaints when what paint draws differs from the last time it was asked (the digest of
    // its drawing, DrawingDigest.h): a repaint wakes the loop, and a window in line with its
    // model must stay idle. A view calls this, never update(), when it looks at its model.
    void showChanges();

  protected:
    void paintEvent(QPaintEvent*) override;
    // The window became active or inactive: the focus it draws shows or goes.
    void changeEvent(QEvent* event) override;

  private:
    std::uint64_t drawn_ = 0;  // digest of the drawing last asked for
};

// The view of any visual control (a generic painted box for kinds without their own).
std::unique_ptr<View> makeView(Session& session,
                               const std::shared_ptr<forms::VisualControl>& control,
                               QWidget* parent);
// The painted views (PaintedViews.cpp); nullptr when the kind is not painted.
std::unique_ptr<View> makePaintedView(Session& session,
                                      const std::shared_ptr<forms::VisualControl>& control,
                                      QWidget* parent);

}  // namespace gui
