#include "Views.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>

#include <forms/CheckBox.h>
#include <forms/ComboBox.h>
#include <forms/CommandButton.h>
#include <forms/ControlHost.h>
#include <forms/Frame.h>
#include <forms/Image.h>
#include <forms/InputEvents.h>
#include <forms/Label.h>
#include <forms/Layout.h>
#include <forms/ListBox.h>
#include <forms/OptionButton.h>
#include <forms/PictureBox.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>

#include "Convert.h"
#include "DrawingDigest.h"
#include "Session.h"

namespace gui {

// --- the base view ------------------------------------------------------------------------

View::View(Session& session, const std::shared_ptr<forms::VisualControl>& control, QWidget* widget)
    : session_(session), model_(control), widget_(widget) {
    widget->setFocusPolicy(control->canTakeFocus() ? Qt::ClickFocus : Qt::NoFocus);
    listenTo(widget);
    // A scrolled widget's clicks and wheel arrive at its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        listenTo(area->viewport());
    }
    widget->setAutoFillBackground(false);
}

void View::listenTo(QWidget* part) {
    part->installEventFilter(this);
}

View::~View() {
    delete widget_.data();
}

forms::VisualControl* View::control() const {
    return dynamic_cast<forms::VisualControl*>(model_.lock().get());
}

QRect View::keysPlace() const {
    return widget_ ? widget_->rect() : QRect();
}

void View::act(const std::function<void()>& action) {
    session_.guarded(action);
}

void View::synchronize() {
    const forms::VisualControl* c = control();
    if (!c || !widget_) {
        return;
    }
    const QRect rect = placed(pixelRect(*c));
    if (widget_->geometry() != rect) {
        widget_->setGeometry(rect);
    }
    if (widget_->isVisibleTo(widget_->parentWidget()) != c->Visible()) {
        widget_->setVisible(c->Visible());
    }
    if (widget_->isEnabled() != c->Enabled()) {
        widget_->setEnabled(c->Enabled());
    }
    if (!shownFont_ || !(*shownFont_ == c->Font())) {
        shownFont_ = c->Font();
        const QFont font = qfont(c->Font());
        if (widget_->font() != font) {
            widget_->setFont(font);
        }
    }
    QPalette palette = widget_->palette();
    const QColor back = qcolor(c->BackColor());
    const QColor fore = qcolor(c->ForeColor());
    // Base too: a box on the face colour (a locked one) already has that Window colour; an
    // indicator is the window colour while enabled. The text colour is the control's while it
    // is enabled only: a disabled control keeps the style's greyed text and indicator, as a
    // person expects of a control that takes no input.
    const bool indicator = drawsIndicator();
    const QColor base = indicator ? qcolor(forms::sysWindowBackground) : back;
    if (palette.color(QPalette::Active, QPalette::Window) != back ||
        palette.color(QPalette::Active, QPalette::Base) != base ||
        palette.color(QPalette::Active, QPalette::WindowText) != fore) {
        for (auto role : {QPalette::Window, QPalette::Button}) {
            palette.setColor(role, back);
        }
        if (!indicator) {
            palette.setColor(QPalette::Disabled, QPalette::Base, back);
        }
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Base, base);
            for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
                palette.setColor(group, role, fore);
            }
        }
        widget_->setPalette(palette);
    }
    const QString tip = qs(c->ToolTipText());
    if (widget_->toolTip() != tip) {
        widget_->setToolTip(tip);
    }
}

bool View::eventFilter(QObject* watched, QEvent* event) {
    auto* part = qobject_cast<QWidget*>(watched);
    if (part == nullptr || !widget_ || !control() ||
        (part != widget_.data() && !widget_->isAncestorOf(part))) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            if (part == widget_.data()) {
                return input(*event);
            }
            // Where a part was pressed, in the widget's own coordinates.
            const auto& e = static_cast<QMouseEvent&>(*event);
            QMouseEvent mapped(e.type(), part->mapTo(widget_.data(), e.position()),
                               e.scenePosition(), e.globalPosition(), e.button(), e.buttons(),
                               e.modifiers(), e.pointingDevice());
            return input(mapped);
        }
        case QEvent::Wheel: {
            if (part == widget_.data()) {
                return input(*event);
            }
            const auto& e = static_cast<QWheelEvent&>(*event);
            QWheelEvent mapped(part->mapTo(widget_.data(), e.position()), e.globalPosition(),
                               e.pixelDelta(), e.angleDelta(), e.buttons(), e.modifiers(),
                               e.phase(), e.inverted(), e.source(), e.pointingDevice());
            return input(mapped);
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return input(*event);
        case QEvent::ToolTip:
            return part == widget_.data() && input(*event);
        case QEvent::ContextMenu:
            // A widget's own menu (a text box's Cut and Paste) would change it behind the
            // model's back; the system shows its menus from its own mouse events.
            return true;
        default:
            return false;
    }
}

bool View::input(QEvent& event) {
    if (event.type() == QEvent::ToolTip) {
        return false;  // the widget's own tip (the control's ToolTipText)
    }
    return forwardMouse(event) || forwardKey(event);
}

bool View::forwardMouse(QEvent& event) {
    forms::VisualControl* c = control();
    auto* mouse = dynamic_cast<forms::MouseInput*>(c);
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto& e = static_cast<QMouseEvent&>(event);
            if (mouse && c->Enabled()) {
                act([&] {
                    mouse->pressMouse(buttonOf(e.button()), shiftOf(e.modifiers()),
                                      twips(e.position().x()), twips(e.position().y()));
                });
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto& e = static_cast<QMouseEvent&>(event);
            if (mouse && c->Enabled()) {
                act([&] {
                    mouse->releaseMouse(buttonOf(e.button()), shiftOf(e.modifiers()),
                                        twips(e.position().x()), twips(e.position().y()));
                });
            }
            return true;
        }
        case QEvent::Wheel: {
            const auto& e = static_cast<QWheelEvent&>(event);
            if (mouse && c->Enabled()) {
                act([&] { mouse->turnWheel(e.angleDelta().y()); });
            }
            return true;
        }
        default:
            return false;
    }
}

forms::VisualControl* View::keysTarget() const {
    forms::VisualControl* own = control();
    if (own == nullptr || own->Host() == nullptr || own->hasFocus()) {
        return own;
    }
    // A key typed before the widgets caught up with a focus the model moved (a grid's typed
    // letter opening its cell's editor) goes where the window's focus now is.
    forms::VisualControl* active = forms::focusWindow(*own).ActiveControl();
    return active != nullptr ? active : own;
}

bool View::forwardKey(QEvent& event) {
    if (event.type() == QEvent::ShortcutOverride) {
        event.accept();  // every key goes to the control, none to Qt's shortcuts
        return true;
    }
    if (event.type() == QEvent::KeyRelease) {
        return true;
    }
    if (event.type() != QEvent::KeyPress) {
        return false;
    }
    forms::VisualControl* target = keysTarget();
    auto* keyboard = dynamic_cast<forms::KeyboardInput*>(target);
    if (!keyboard || !target->Enabled()) {
        return true;
    }
    const auto& e = static_cast<QKeyEvent&>(event);
    const QString text = e.text();
    const bool character = !text.isEmpty() && text.at(0).isPrint() &&
                           !(e.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    act([&] {
        if (character) {
            keyboard->typeText(text.toStdString());
        } else if (const std::int16_t code = keyCodeOf(e); code != 0) {
            keyboard->pressKey(code, shiftOf(e.modifiers()));
        }
    });
    return true;
}

void PaintedWidget::showChanges() {
    // A hidden widget is painted whole when it shows.
    if (!isVisible()) {
        drawn_ = 0;
        return;
    }
    if (const std::uint64_t now = drawingDigest(*this, paint); now != drawn_) {
        drawn_ = now;
        update();
    }
}

void PaintedWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        showChanges();
    }
}

void PaintedWidget::paintEvent(QPaintEvent*) {
    if (paint) {
        QPainter painter(this);
        paint(painter);
    }
}

namespace {

// Writes a widget's property only when it differs: a write repaints, moves a text cursor or
// raises the widget's own signals.
template <typename T, typename Write>
void update(const T& shown, const T& wanted, Write write) {
    if (shown != wanted) {
        write(wanted);
    }
}

// A caption on a label, button, check or option button.
template <typename Widget>
void showCaption(Widget& widget, const std::string& caption) {
    update(widget.text(), qs(caption), [&](const QString& text) { widget.setText(text); });
}

// The frame of a label or picture box with that BorderStyle (1: sunken).
int frameStyleOf(std::int16_t borderStyle) {
    return borderStyle == 1 ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame;
}

Qt::Alignment horizontal(std::int16_t alignment) {
    return alignment == forms::alignRight    ? Qt::AlignRight
           : alignment == forms::alignCenter ? Qt::AlignHCenter
                                             : Qt::AlignLeft;
}

// A native widget of one kind for a model of one kind: show() brings the widget up to date
// with a model that is still there.
template <typename Model, typename Widget>
class NativeView : public View {
  public:
    NativeView(Session& session, const std::shared_ptr<Model>& model, Widget* widget)
        : View(session, model, widget) {}
    void synchronize() final {
        View::synchronize();
        if (const Model* m = model(); m && widget_) {
            show(*m, *native());
        }
    }

  protected:
    virtual void show(const Model& m, Widget& w) = 0;
    Model* model() const { return dynamic_cast<Model*>(control()); }
    Widget* native() const { return static_cast<Widget*>(widget_.data()); }
};

class LabelView final : public NativeView<forms::Label, QLabel> {
  public:
    using NativeView::NativeView;

  protected:
    void show(const forms::Label& m, QLabel& w) override {
        w.setTextFormat(Qt::PlainText);
        const bool wrap = m.WordWrap() || m.Height() > 2 * m.FontSize() * 20 * 1.5;
        // One line that does not fit is cut with an ellipsis (the tip shows it whole).
        const QString caption = qs(m.Caption());
        const int room = px(m.Width()) - (m.BorderStyle() == 1 ? 4 : 0);
        const QFontMetrics metrics(qfont(m.Font()));
        const bool cut = !wrap && !m.AutoSize() && !caption.contains('\n') &&
                         metrics.horizontalAdvance(caption) > room;
        update(w.text(), cut ? metrics.elidedText(caption, Qt::ElideRight, room) : caption,
               [&](const QString& text) { w.setText(text); });
        if (cut && m.ToolTipText().empty()) {
            update(w.toolTip(), caption, [&](const QString& tip) { w.setToolTip(tip); });
        }
        update(w.alignment(), horizontal(m.Alignment()) | Qt::AlignTop,
               [&](Qt::Alignment a) { w.setAlignment(a); });
        update(w.wordWrap(), wrap, [&](bool on) { w.setWordWrap(on); });
        w.setAutoFillBackground(m.BackStyle() == 1);
        update(w.frameStyle(), frameStyleOf(m.BorderStyle()),
               [&](int style) { w.setFrameStyle(style); });
    }
};

// Positions in a text box's text as the model counts them (characters; a line break of a
// multi-line box written CR LF is two) and as the widget does (UTF-16 units; a line break is
// one): the text is walked from its start until reached(counted, shown) holds.
std::pair<std::int32_t, int> walkText(const QString& text, bool lines,
                                      const std::function<bool(std::int32_t, int)>& reached) {
    std::int32_t counted = 0;
    int shown = 0;
    for (qsizetype i = 0; i < text.size() && !reached(counted, shown);) {
        const bool lineBreak =
            lines && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        i += lineBreak || pair ? 2 : 1;
        counted += lineBreak ? 2 : 1;
        shown += pair ? 2 : 1;
    }
    return {counted, shown};
}

int shownPosition(const QString& text, std::int32_t position, bool lines) {
    return walkText(text, lines, [&](std::int32_t counted, int) { return counted >= position; })
        .second;
}

std::int32_t modelPosition(const QString& text, int position, bool lines) {
    return walkText(text, lines, [&](std::int32_t, int shown) { return shown >= position; }).first;
}

// A list box or multi-line text box whose frame shows the focus as the style draws a focused
// line edit's frame: the focus rectangle a list draws around its current item is lost on a
// selected one, and a text box draws no focus at all.
template <typename Widget>
class FocusFramed final : public Widget {
  public:
    using Widget::Widget;

  protected:
    bool event(QEvent* event) override {
        const bool done = Widget::event(event);
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            this->update();  // the frame, which the widget's own repaint may leave
        } else if (event->type() == QEvent::Paint && this->hasFocus()) {
            QPainter painter(this);
            QStyleOptionFrame frame;
            frame.initFrom(this);
            frame.rect = this->rect();
            frame.lineWidth = this->frameWidth();
            frame.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
            this->style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &painter, this);
        }
        return done;
    }
};

// A single-line text box is a line edit, a multi-line one a plain text edit. Keys go to the
// model; the left button selects in the widget as in every text box (a press places the
// caret, a drag or Shift+click stretches the selection, a double click selects a word, a
// triple click all), and the model's selection follows what the widget then shows.
class TextBoxView final : public NativeView<forms::TextBox, QWidget> {
  public:
    TextBoxView(Session& session, const std::shared_ptr<forms::TextBox>& model, QWidget* widget)
        : NativeView(session, model, widget) {
        const auto follow = [this] { followSelection(); };
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            QObject::connect(line, &QLineEdit::selectionChanged, this, follow);
            QObject::connect(line, &QLineEdit::cursorPositionChanged, this, follow);
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
            QObject::connect(edit, &QPlainTextEdit::selectionChanged, this, follow);
            QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, this, follow);
        }
    }

  protected:
    bool input(QEvent& event) override {
        switch (event.type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseButtonRelease: {
                const auto& mouse = static_cast<QMouseEvent&>(event);
                if (mouse.button() == Qt::MiddleButton &&
                    event.type() == QEvent::MouseButtonPress) {
                    placeCaretAt(mouse.position().toPoint());  // the selection goes in there
                }
                View::input(event);  // the model's press or release
                const bool left = mouse.button() == Qt::LeftButton;
                selecting_ = left && event.type() != QEvent::MouseButtonRelease;
                // The other buttons are the model's alone (its paste, its menu), never the
                // widget's own.
                return !left;
            }
            case QEvent::Wheel:
                // The model hears the wheel; a multi-line box also scrolls as Qt draws it.
                return View::input(event) && !qobject_cast<QPlainTextEdit*>(widget_);
            default:
                return View::input(event);
        }
    }
    void show(const forms::TextBox& m, QWidget& w) override {
        showing_ = true;
        struct Leave {
            bool& flag;
            ~Leave() { flag = false; }
        } leave{showing_};
        const QString text = qs(m.Text());
        // The selection shows while the box has the focus (the model keeps it meanwhile): a
        // person sees one selection in a window, where the keys go.
        const std::int32_t anchor = m.hasFocus() ? m.anchor() : m.caret();
        if (auto* line = qobject_cast<QLineEdit*>(&w)) {
            update(line->text(), text, [&](const QString& t) { line->setText(t); });
            line->setEchoMode(m.PasswordChar().empty() ? QLineEdit::Normal : QLineEdit::Password);
            update(line->alignment(), horizontal(m.Alignment()),
                   [&](Qt::Alignment a) { line->setAlignment(a); });
            const int from = shownPosition(text, anchor, false);
            const int to = shownPosition(text, m.caret(), false);
            if (selectionOf(*line) != std::pair{from, to}) {
                if (from == to) {
                    line->deselect();
                    line->setCursorPosition(to);
                } else {
                    line->setSelection(from, to - from);
                }
            }
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(&w)) {
            // Qt holds a line break as one character where the model may hold CR LF.
            QString lines = text;
            lines.replace("\r\n", "\n").replace('\r', '\n');
            update(edit->toPlainText(), lines, [&](const QString& t) { edit->setPlainText(t); });
            // ScrollBars: 1 horizontal, 2 vertical; without a horizontal bar the lines wrap.
            const auto bar = [&](int flag) {
                return m.ScrollBars() & flag ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
            };
            edit->setHorizontalScrollBarPolicy(bar(1));
            edit->setVerticalScrollBarPolicy(bar(2));
            edit->setLineWrapMode(m.ScrollBars() & 1 ? QPlainTextEdit::NoWrap
                                                     : QPlainTextEdit::WidgetWidth);
            QTextCursor cursor = edit->textCursor();
            const int from = shownPosition(text, anchor, true);
            const int to = shownPosition(text, m.caret(), true);
            if (cursor.anchor() != from || cursor.position() != to) {
                cursor.setPosition(from);
                cursor.setPosition(to, QTextCursor::KeepAnchor);
                edit->setTextCursor(cursor);
            }
        }
    }

  public:
    // The caret, as the widget tells an input method where it is.
    QRect keysPlace() const override {
        if (!widget_) {
            return {};
        }
        const QRect caret = widget_->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        return caret.isValid() ? caret.adjusted(-2, 0, 2, 0) : widget_->rect();
    }

  private:
    // A line edit's selection as (anchor, caret).
    static std::pair<int, int> selectionOf(const QLineEdit& line) {
        const int caret = line.cursorPosition();
        if (!line.hasSelectedText()) {
            return {caret, caret};
        }
        return {caret == line.selectionStart() ? line.selectionEnd() : line.selectionStart(),
                caret};
    }
    // The caret where the widget shows the character at point (the widget's coordinates).
    void placeCaretAt(QPoint point) {
        forms::TextBox* m = model();
        if (m == nullptr || !widget_ || !m->Enabled()) {
            return;
        }
        const QString text = qs(m->Text());
        std::int32_t at = 0;
        if (auto* line = qobject_cast<QLineEdit*>(widget_)) {
            at = modelPosition(text, line->cursorPositionAt(point), false);
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget_)) {
            const QPoint inside = edit->viewport()->mapFrom(edit, point);
            at = modelPosition(text, edit->cursorForPosition(inside).position(), true);
        }
        act([&] { m->operatorSelect(at, at); });
    }
    // The selection a person made with the mouse, told to the model.
    void followSelection() {
        forms::TextBox* m = model();
        if (!selecting_ || showing_ || m == nullptr || !widget_) {
            return;
        }
        const QString text = qs(m->Text());
        std::pair<int, int> shown;
        bool lines = false;
        if (auto* line = qobject_cast<QLineEdit*>(widget_)) {
            shown = selectionOf(*line);
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget_)) {
            shown = {edit->textCursor().anchor(), edit->textCursor().position()};
            lines = true;
        }
        const std::int32_t anchor = modelPosition(text, shown.first, lines);
        const std::int32_t caret = modelPosition(text, shown.second, lines);
        if (anchor != m->anchor() || caret != m->caret()) {
            act([&] { m->operatorSelect(anchor, caret); });
        }
    }

    bool selecting_ = false;  // the left button is down in the box
    bool showing_ = false;    // the widget is being brought in line with the model
};

// A command button that draws the keyboard focus as a focus rectangle on its face while it
// has the focus: the style draws a focused button as it draws the default one, so a person
// could not tell the button Enter presses from the one the focus is on.
class CommandButtonWidget final : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        if (!hasFocus()) {
            return;
        }
        QStyleOptionButton button;
        initStyleOption(&button);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &button, this);
        focus.state |= QStyle::State_KeyboardFocusChange;
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
};

class ButtonView final : public NativeView<forms::CommandButton, QPushButton> {
  public:
    using NativeView::NativeView;

  protected:
    void show(const forms::CommandButton& m, QPushButton& w) override {
        showCaption(w, m.Caption());
        // Enter presses the button with the focus, else the window's Default button: that one
        // is drawn as the default.
        const auto* focused =
            m.Host()
                ? dynamic_cast<const forms::CommandButton*>(forms::focusWindow(m).ActiveControl())
                : nullptr;
        update(w.isDefault(), focused ? focused == &m : m.Default(),
               [&](bool on) { w.setDefault(on); });
    }
};

// A check or option box designed lower than the style draws its mark grows about its
// middle, so the mark is never cut (a 13-pixel box is the design's usual height).
namespace {
QRect withWholeIndicator(const QRect& designed, const QWidget& w, QStyle::PixelMetric metric) {
    const int need = w.style()->pixelMetric(metric, nullptr, &w) + 2;
    if (designed.height() >= need) {
        return designed;
    }
    const int grow = need - designed.height();
    return designed.adjusted(0, -grow / 2, 0, grow - grow / 2);
}
}  // namespace

class CheckBoxView final : public NativeView<forms::CheckBox, QCheckBox> {
  public:
    CheckBoxView(Session& session, const std::shared_ptr<forms::CheckBox>& model, QCheckBox* widget)
        : NativeView(session, model, widget) {
        widget->setTristate(true);  // grayed
    }

  protected:
    bool drawsIndicator() const override { return true; }
    QRect placed(const QRect& designed) const override {
        return withWholeIndicator(designed, *widget_, QStyle::PM_IndicatorHeight);
    }
    void show(const forms::CheckBox& m, QCheckBox& w) override {
        showCaption(w, m.Caption());
        const Qt::CheckState state = m.Value() == forms::checkChecked  ? Qt::Checked
                                     : m.Value() == forms::checkGrayed ? Qt::PartiallyChecked
                                                                       : Qt::Unchecked;
        update(w.checkState(), state, [&](Qt::CheckState s) { w.setCheckState(s); });
    }
};

class OptionView final : public NativeView<forms::OptionButton, QRadioButton> {
  public:
    OptionView(Session& session, const std::shared_ptr<forms::OptionButton>& model,
               QRadioButton* widget)
        : NativeView(session, model, widget) {
        widget->setAutoExclusive(false);  // the model clears the siblings
    }

  protected:
    bool drawsIndicator() const override { return true; }
    QRect placed(const QRect& designed) const override {
        return withWholeIndicator(designed, *widget_, QStyle::PM_ExclusiveIndicatorHeight);
    }
    void show(const forms::OptionButton& m, QRadioButton& w) override {
        showCaption(w, m.Caption());
        update(w.isChecked(), m.Value(), [&](bool on) { w.setChecked(on); });
    }
};

// Items of a list or combo as the widget shows them.
QStringList itemsOf(const forms::ListControl& list) {
    QStringList items;
    for (std::int32_t i = 0; i < list.ListCount(); ++i) {
        items << qs(list.List(i));
    }
    return items;
}

class ComboView final : public NativeView<forms::ComboBox, QComboBox> {
  public:
    ComboView(Session& session, const std::shared_ptr<forms::ComboBox>& model, QComboBox* widget)
        : NativeView(session, model, widget) {
        widget->setEditable(model->Style() != forms::comboDropdownList);
        widget->setInsertPolicy(QComboBox::NoInsert);
        // The drop-down list is Qt's; the choice goes to the model.
        QObject::connect(widget, &QComboBox::activated, this, [this](int index) {
            if (auto* m = this->model()) {
                act([&] { m->chooseItem(index); });
            }
        });
        if (widget->lineEdit()) {
            listenTo(widget->lineEdit());
        }
    }

  protected:
    void show(const forms::ComboBox& m, QComboBox& w) override {
        QStringList shown;
        for (int i = 0; i < w.count(); ++i) {
            shown << w.itemText(i);
        }
        update(shown, itemsOf(m), [&](const QStringList& items) {
            w.clear();
            w.addItems(items);
        });
        update(w.currentIndex(), static_cast<int>(m.ListIndex()),
               [&](int index) { w.setCurrentIndex(index); });
        if (w.isEditable()) {
            update(w.currentText(), qs(m.Text()), [&](const QString& t) { w.setEditText(t); });
        }
    }
    bool input(QEvent& event) override {
        // The mouse opens Qt's drop-down (or places the cursor in the text) once the model has
        // the focus, as a click gives it; keys go to the model.
        if (event.type() == QEvent::MouseButtonPress) {
            if (auto* m = model(); m && m->Enabled()) {
                act([&] { m->focusByOperator(); });
            }
            return false;
        }
        return forwardKey(event);
    }
};

class ListBoxView final : public NativeView<forms::ListBox, QListWidget> {
  public:
    ListBoxView(Session& session, const std::shared_ptr<forms::ListBox>& model, QListWidget* widget)
        : NativeView(session, model, widget) {
        // A list box scrolls up and down only; a text wider than the list is cut at its edge.
        widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        widget->setTextElideMode(Qt::ElideNone);
    }

  protected:
    void show(const forms::ListBox& m, QListWidget& w) override {
        QStringList shown;
        for (int i = 0; i < w.count(); ++i) {
            shown << w.item(i)->text();
        }
        update(shown, itemsOf(m), [&](const QStringList& items) {
            w.clear();
            w.addItems(items);
        });
        // An item too long for the list is cut at its edge; its tip shows it whole. Its text
        // starts a margin in, after the check box and another margin in a check-box list.
        const int margin = w.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &w) + 1;
        const int room =
            w.viewport()->width() - margin -
            (m.Style() == forms::listCheckbox
                 ? w.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &w) + 2 * margin
                 : 0);
        for (int i = 0; i < w.count(); ++i) {
            QListWidgetItem* item = w.item(i);
            const QString tip =
                w.fontMetrics().horizontalAdvance(item->text()) > room ? item->text() : QString();
            update(item->toolTip(), tip, [&](const QString& t) { item->setToolTip(t); });
            if (m.Style() == forms::listCheckbox) {
                const auto state = m.Selected(i) ? Qt::Checked : Qt::Unchecked;
                // A new item has no check state yet: without one Qt draws no box.
                if (item->checkState() != state || !(item->flags() & Qt::ItemIsUserCheckable) ||
                    !item->data(Qt::CheckStateRole).isValid()) {
                    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                    item->setCheckState(state);
                }
            }
            const bool selected = m.MultiSelect() != 0 ? m.Selected(i) : i == m.ListIndex();
            update(item->isSelected(), selected, [&](bool on) { item->setSelected(on); });
        }
        if (m.ListIndex() >= 0 && w.currentRow() != m.ListIndex()) {
            w.setCurrentRow(m.ListIndex(), QItemSelectionModel::NoUpdate);
        }
    }
    bool input(QEvent& event) override {
        if (event.type() == QEvent::MouseButtonPress) {
            const auto& e = static_cast<QMouseEvent&>(event);
            const QModelIndex index =
                native()->indexAt(native()->viewport()->mapFrom(native(), e.position().toPoint()));
            auto* m = model();
            if (m && m->Enabled() && index.isValid()) {
                act([&] { m->chooseItem(index.row()); });
            }
            return true;
        }
        if (event.type() == QEvent::MouseButtonRelease ||
            event.type() == QEvent::MouseButtonDblClick) {
            return true;
        }
        if (event.type() == QEvent::Wheel) {
            return false;  // the list scrolls as Qt draws it
        }
        return forwardKey(event);
    }
};

// A frame as the system's frames are drawn: filled with its back colour, an etched border
// whose top line runs through the middle of the caption, the caption on a gap in it. The
// controls in it are placed from its top-left corner, so one designed a line below the top
// sits inside the border.
class FrameView final : public NativeView<forms::Frame, PaintedWidget> {
  public:
    FrameView(Session& session, const std::shared_ptr<forms::Frame>& model, PaintedWidget* widget)
        : NativeView(session, model, widget) {
        widget->paint = [this](QPainter& painter) {
            if (const forms::Frame* m = this->model()) {
                draw(painter, *m);
            }
        };
    }

  protected:
    void show(const forms::Frame&, PaintedWidget& w) override { w.showChanges(); }

  private:
    void draw(QPainter& painter, const forms::Frame& m) const {
        const QWidget& w = *widget_;
        painter.fillRect(w.rect(), w.palette().color(QPalette::Window));
        painter.setFont(w.font());
        const QFontMetrics metrics = painter.fontMetrics();
        const QString caption = qs(forms::drawnCaption(m.Caption()));
        const int line = metrics.height() / 2;
        if (m.BorderStyle() != 0) {
            const QRect border = w.rect().adjusted(0, line, -2, -2);
            painter.setPen(qcolor(forms::sysButtonShadow));
            painter.drawRect(border);
            painter.setPen(qcolor(forms::sys3DHighlight));
            painter.drawRect(border.translated(1, 1));
        }
        if (caption.isEmpty()) {
            return;
        }
        constexpr int kIndent = 8;
        const int room = std::max(0, w.width() - 2 * kIndent);
        const QString shown = metrics.elidedText(caption, Qt::ElideRight, room);
        const QRect text(kIndent, 0, metrics.horizontalAdvance(shown) + 2, metrics.height());
        painter.fillRect(text, w.palette().color(QPalette::Window));
        painter.setPen(w.palette().color(w.isEnabled() ? QPalette::Active : QPalette::Disabled,
                                         QPalette::WindowText));
        painter.drawText(text.adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignTop, shown);
    }
};

// Picture boxes, images and user controls: a plain surface, with a picture when it has one.
class SurfaceView final : public NativeView<forms::VisualControl, QWidget> {
  public:
    using NativeView::NativeView;

  protected:
    void show(const forms::VisualControl& c, QWidget& w) override {
        auto* label = qobject_cast<QLabel*>(&w);
        if (!label) {
            // A user control shows its own colour unless it is transparent.
            const auto* user = dynamic_cast<const forms::UserControl*>(&c);
            w.setAutoFillBackground(user && user->BackStyle() == 1);
            return;
        }
        forms::PicturePtr picture;
        if (const auto* box = dynamic_cast<const forms::PictureBox*>(&c)) {
            picture = box->Picture();
            label->setAutoFillBackground(true);
            update(label->frameStyle(), frameStyleOf(box->BorderStyle()),
                   [&](int style) { label->setFrameStyle(style); });
        } else if (const auto* image = dynamic_cast<const forms::Image*>(&c)) {
            picture = image->Picture();
            label->setScaledContents(image->Stretch());
        }
        // The picture object itself: drawn pictures of one source can differ in pixels.
        const auto shown = static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(picture.get()));
        update(label->property("picture").toULongLong(), shown, [&](qulonglong p) {
            label->setProperty("picture", p);
            label->setPixmap(qpixmap(picture));
        });
    }
};

}  // namespace

std::unique_ptr<View> makeView(Session& session,
                               const std::shared_ptr<forms::VisualControl>& control,
                               QWidget* parent) {
    if (auto m = std::dynamic_pointer_cast<forms::Label>(control)) {
        return std::make_unique<LabelView>(session, m, new QLabel(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::TextBox>(control)) {
        QWidget* widget = m->MultiLine()
                              ? static_cast<QWidget*>(new FocusFramed<QPlainTextEdit>(parent))
                              : static_cast<QWidget*>(new QLineEdit(parent));
        return std::make_unique<TextBoxView>(session, m, widget);
    }
    if (auto m = std::dynamic_pointer_cast<forms::CommandButton>(control)) {
        return std::make_unique<ButtonView>(session, m, new CommandButtonWidget(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::CheckBox>(control)) {
        return std::make_unique<CheckBoxView>(session, m, new QCheckBox(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::OptionButton>(control)) {
        return std::make_unique<OptionView>(session, m, new QRadioButton(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::ComboBox>(control)) {
        return std::make_unique<ComboView>(session, m, new QComboBox(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::ListBox>(control)) {
        return std::make_unique<ListBoxView>(session, m, new FocusFramed<QListWidget>(parent));
    }
    if (auto m = std::dynamic_pointer_cast<forms::Frame>(control)) {
        return std::make_unique<FrameView>(session, m, new PaintedWidget(parent));
    }
    if (std::dynamic_pointer_cast<forms::PictureBox>(control) ||
        std::dynamic_pointer_cast<forms::Image>(control)) {
        return std::make_unique<SurfaceView>(session, control, new QLabel(parent));
    }
    if (auto painted = makePaintedView(session, control, parent)) {
        return painted;
    }
    // User controls and kinds without a view of their own: a surface their parts sit on.
    return std::make_unique<SurfaceView>(session, control, new QWidget(parent));
}

}  // namespace gui
