// The limit editor page of a test element's limits: the element's limits object registers
// one row per measurement that can carry a limit (its key, caption, unit and the limit
// forms offered for it), and may show a note above the rows. The page is bound to the
// limits through ICustomControl::Initialize.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <forms/Label.h>
#include <forms/ListBox.h>
#include <forms/UserControl.h>
#include <host/ICustomControl.h>

#include "host/testguide/LateBound.h"

namespace host {
class ILimitData;
}

namespace host::testguide {

// Dispatch identifiers of ShowNote and AutoRefresh.
inline constexpr std::int32_t kDispShowNote = 0x6003000A;
inline constexpr std::int32_t kDispAutoRefresh = 0x6003002F;

class XLimitView : public forms::UserControl, public host::ICustomControl, public LateBound {
  public:
    struct Row {
        std::string key;
        std::string caption;
        std::string unit;
        std::vector<std::string> limitForms;  // "Y", "X+Y", "X+(X*Y%)", "CV"
    };

    XLimitView();

    // Registers a row. limitForms is "<op>" and the forms separated by ";" then "</op>";
    // another text raises 5, a key registered before 457.
    void AddMeasurement(const std::string& key, std::string& caption, const std::string& unit,
                        std::string& limitForms);
    // Shows (True) or hides the note text above the rows.
    void ShowNote(bool show, const std::string& text);
    // Forgets the rows and the note before the rows are registered anew.
    void PrepareRows();
    // False while the caller changes the limits' standards: the page does not follow them
    // until it is set True again (then it refreshes).
    void AutoRefresh(bool value);
    bool AutoRefresh() const { return autoRefresh_; }

    const std::vector<Row>& Rows() const { return rows_; }
    const std::string& Note() const { return lblNote->Caption(); }
    bool NoteShown() const { return lblNote->Visible(); }
    const std::shared_ptr<host::ILimitData>& Limits() const { return limits_; }
    // How often the page read the limits again (Refresh while AutoRefresh is on).
    std::int32_t RefreshCount() const { return refreshes_; }

    // ICustomControl
    std::shared_ptr<host::ICallBack> CallBack() const override { return callBack_; }
    void CallBack(const std::shared_ptr<host::ICallBack>& callBack) override {
        callBack_ = callBack;
    }
    std::int64_t hWnd() const override { return forms::UserControl::hWnd(); }
    bool Visible() const override { return forms::UserControl::Visible(); }
    void Visible(bool visible) override { forms::UserControl::Visible(visible); }
    bool Locked() const override { return locked_; }
    void Locked(bool locked) override { locked_ = locked; }
    // Binds the page to a limits object (ILimitData); Empty or Nothing unbinds it, anything
    // else raises 13.
    void Initialize(const automation::Variant& data) override;
    void Refresh() override;
    // The page has nothing that takes the focus.
    void SetFocus() override {}

    std::shared_ptr<forms::Label> lblNote;
    // One line per row: the caption and, in brackets, the unit.
    std::shared_ptr<forms::ListBox> lstRows;

  protected:
    bool dispatch(std::int32_t dispid, const std::vector<automation::Variant>& arguments,
                  automation::Variant& result) override;

  private:
    std::vector<Row> rows_;
    std::shared_ptr<host::ILimitData> limits_;
    std::shared_ptr<host::ICallBack> callBack_;
    bool locked_ = false;
    bool autoRefresh_ = true;
    std::int32_t refreshes_ = 0;
};

}  // namespace host::testguide
