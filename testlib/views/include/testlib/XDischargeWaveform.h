// The waveform view: one exposure's kV or mA waveform on a graph control, with a right-click
// menu (curve style, grid, full screen, exposure, waveform kind), print check boxes and the
// result's comment. In the result dialog the result binds it through Initialize; the
// test-guide window only hands waveforms over (ShowWaveform with dialog False, AddHeader).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <forms/CheckBox.h>
#include <forms/GraphControl.h>
#include <forms/Label.h>
#include <forms/Menu.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>
#include <host/ICallBack.h>
#include <host/ICustomControl.h>

#include "testlib/IResultWaveforms.h"
#include "testlib/IWaveform.h"

namespace testlib {

class XDischargeWaveform : public forms::UserControl, public host::ICustomControl {
  public:
    XDischargeWaveform();
    ~XDischargeWaveform() override;

    // exposure: the exposure shown (0: the checked exposure item).
    void ShowWaveform(const std::shared_ptr<IWaveform>& waveform, bool dialog,
                      std::int32_t exposure = 0);
    // Titles for the test-guide window: type 3 is the mA waveform, any other the kV one.
    void AddHeader(std::uint8_t exposure, std::uint8_t type);
    // The graph refuses point -1: the write is a skipped step.
    void ResetWaveForm();
    void FullScreenWave();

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
    // data: the instrument test result (its waveform members and IResultData).
    void Initialize(const automation::Variant& data) override;
    void Refresh() override { forms::UserControl::Refresh(); }
    void SetFocus() override {}

    std::shared_ptr<forms::Label> lblTitle;
    std::shared_ptr<forms::GraphControl> pegGraph;
    std::shared_ptr<forms::CheckBox> chkPrintOnReport;
    std::shared_ptr<forms::CheckBox> chkmAsPrint;
    std::shared_ptr<forms::Label> lblComment;
    std::shared_ptr<forms::TextBox> txtComment;

    std::shared_ptr<forms::Menu> mnuStdList, mnuCaption, mnuLine1, mnuLine2, mnuLine3, mnuLine4,
        mnuExp, mnuExpo, mnuLine5, mnuWFS, mnuKV, mnumA;
    std::vector<std::shared_ptr<forms::Menu>> mnuStandard;  // 0 to 3
    std::vector<std::shared_ptr<forms::Menu>> mnuGrid;      // 0 to 4
    std::vector<std::shared_ptr<forms::Menu>> mnuScreen;    // 0 and 1
    std::vector<std::shared_ptr<forms::Menu>> mnuExposure;  // 1 up; element 0 unused

  private:
    automation::Variant graph(std::int32_t dispid, std::vector<std::int32_t> indices = {}) const;
    void graph(std::int32_t dispid, const automation::Variant& value,
               std::vector<std::int32_t> indices = {});
    std::shared_ptr<IWaveform> exposureWaveform(std::uint8_t type, std::int32_t n);
    std::int32_t checkedExposure() const;
    void showEmptyGraph();
    void showMilliampereTitles();
    void syncPrintBoxes(std::int32_t exposure);
    // Checks item instead of the last chosen one and writes value to the graph member.
    void chooseSetting(std::vector<std::shared_ptr<forms::Menu>>& items, std::size_t& last,
                       std::size_t item, std::int32_t dispid, std::int32_t value);
    void chooseStyle(std::size_t item);
    void chooseGrid(std::size_t item);
    void chooseScreen(std::size_t item);
    void chooseExposure(std::size_t item);
    void chooseKind(std::uint8_t type);
    void printBoxChanged(bool milliampere);
    void openMenu(std::int16_t button, float x, float y);
    void layout();
    std::shared_ptr<forms::Menu> menu(const std::string& name, const std::string& caption,
                                      forms::Menu* parent, std::int32_t index = -1);

    std::shared_ptr<IResultWaveforms> result_;
    std::shared_ptr<IWaveform> shown_;
    std::shared_ptr<host::ICallBack> callBack_;
    bool dialog_ = false;
    bool hasWaveform_ = false;
    bool hasComment_ = false;
    // The kV box stands for the shown mA waveform: the chosen exposure's kV waveform is empty.
    bool milliampereFallback_ = false;
    bool locked_ = false;
    std::uint8_t exposureCount_ = 0;
    std::size_t lastStyle_ = 0;
    std::size_t lastGrid_ = 0;
    std::size_t lastScreen_ = 0;
};

}  // namespace testlib
