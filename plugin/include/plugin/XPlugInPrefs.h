// The preferences page ("OvantHalvex.XPluginPrefs"): the detector power time-outs, the
// default measurement settings and the SDD unit of a bound CHalvexSetUp. Every change goes
// straight into the preferences and is announced with "Change"; saving is the host's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <forms/CheckBox.h>
#include <forms/ComboBox.h>
#include <forms/Frame.h>
#include <forms/Label.h>
#include <forms/OptionButton.h>
#include <forms/TabStrip.h>
#include <forms/TextBox.h>
#include <forms/UpDown.h>
#include <forms/UserControl.h>
#include <host/ICustomControl.h>

namespace host::testguide {
class XHelpText;
}

namespace plugin {

class CHalvexSetUp;

inline constexpr const char* kPrefsPageClass = "OvantHalvex.XPluginPrefs";

class XPlugInPrefs : public forms::UserControl, public host::ICustomControl {
  public:
    XPlugInPrefs();

    std::shared_ptr<host::ICallBack> CallBack() const override { return callBack_; }
    void CallBack(const std::shared_ptr<host::ICallBack>& icb) override { callBack_ = icb; }
    std::int64_t hWnd() const override { return forms::UserControl::hWnd(); }
    bool Visible() const override { return forms::UserControl::Visible(); }
    void Visible(bool fVisible) override { forms::UserControl::Visible(fVisible); }
    bool Locked() const override { return locked_; }
    // True enables the inputs, false disables them (the reverse of the configuration pages).
    void Locked(bool fLocked) override;
    // Binds the page to a CHalvexSetUp (anything else leaves it unbound), reloads the
    // preferences and shows them.
    void Initialize(const automation::Variant& vInData) override;
    void Refresh() override;
    void SetFocus() override;

    const std::shared_ptr<CHalvexSetUp>& preferences() const { return preferences_; }

    std::shared_ptr<forms::Label> lblTitle;
    std::shared_ptr<forms::TabStrip> tbsTabStrip;
    std::shared_ptr<host::testguide::XHelpText> XHelpText1;
    std::shared_ptr<forms::Frame> framePowerSettings;
    std::shared_ptr<forms::Label> lblSleepTimeTitle, lblMinuteTitle1, lblSleepTime;
    std::shared_ptr<forms::UpDown> updSleepTime;
    std::shared_ptr<forms::Label> lblShutDownTimeTitle, lblMinuteTitle2, lblShutDownTime;
    std::shared_ptr<forms::UpDown> updShutdownTime;
    std::shared_ptr<forms::Frame> frameMeasurementSettings;
    std::shared_ptr<forms::Label> lblDoseUnit, lblDoseRateUnit, lblFluoroType, lblTimeUnit,
        lblPercentKV, lblDelay, lblmSec;
    std::shared_ptr<forms::ComboBox> cmbDoseUnit, cmbDoseRateUnit, cmbFluoroType, cmbTimeUnit,
        cmbPercentKV;
    std::shared_ptr<forms::TextBox> txtDelay;
    std::shared_ptr<forms::CheckBox> chkIncludeDelay;
    std::shared_ptr<forms::Frame> frameSDDUnits;
    std::shared_ptr<forms::OptionButton> optInches, optCentimerters;

  private:
    // Runs a handler's store (not while building or loading, nor on an unbound page), what
    // follows it, then announces the change.
    void handle(const std::function<void(CHalvexSetUp&)>& store,
                const std::function<void()>& then = {});
    void notifyChange();
    void rebuildDoseRateList();
    // Shows a number of minutes in a label and starts its spin buttons there.
    void showMinutes(forms::Label& label, forms::UpDown& spin, std::int32_t minutes);

    bool building_ = false;
    bool loading_ = false;
    bool locked_ = false;
    std::shared_ptr<CHalvexSetUp> preferences_;
    std::shared_ptr<host::ICallBack> callBack_;
};

}  // namespace plugin
