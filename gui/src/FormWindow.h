// The top-level window of a loaded form: geometry both ways (only a person's resize is written
// back), caption, modality, topmost, icon, the close box (unloads as the control menu does)
// and one view per control, kept in line with the models by synchronize().
#pragma once

#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include <forms/Form.h>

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

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void synchronizeViews();

    Session& session_;
    std::weak_ptr<forms::Form> form_;
    std::map<const forms::Control*, std::unique_ptr<View>> views_;
    bool applying_ = false;  // geometry written from the model, not by a person
    bool shown_ = false;
};

}  // namespace gui
