// What the eight configuration pages share: the frame list and its four frames, the embedded
// editors reached through their interfaces, the host's ICustomControl, the detector-option
// rules, the numeric boxes, the exposure list's common part, Locked and the layout. A page
// derives from it, places its own machine settings and calls the named steps of Initialize,
// Locked and the layout in its own order.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <automation/array.h>
#include <automation/variant.h>
#include <forms/CheckBox.h>
#include <forms/Frame.h>
#include <forms/Label.h>
#include <forms/ListBox.h>
#include <forms/OptionButton.h>
#include <forms/PictureBox.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>
#include <host/ICallBack.h>
#include <host/ICustomControl.h>

#include "testlib/CConfigCommon.h"
#include "testlib/ConfigEditors.h"

namespace host::testguide {
class XHelpText;
}

namespace testlib {

class CConfigCommon;

// A rectangle in twips: Left, Top, Width, Height.
struct Rect {
    double left, top, width, height;
};

// Where a page puts the frames every page has.
struct PageDesign {
    double width, height;
    Rect fraSetup, fraDoseSettings, fraMASSettings, fraTestGuideSettings, xTVSettings, help;
};

class ConfigPage : public forms::UserControl, public host::ICustomControl {
  public:
    // --- host::ICustomControl
    std::shared_ptr<host::ICallBack> CallBack() const override { return callBack_; }
    void CallBack(const std::shared_ptr<host::ICallBack>& callBack) override {
        callBack_ = callBack;
    }
    std::int64_t hWnd() const override { return VisualControl::hWnd(); }
    bool Visible() const override { return VisualControl::Visible(); }
    void Visible(bool visible) override { VisualControl::Visible(visible); }
    bool Locked() const override { return locked_; }
    void Locked(bool locked) override;
    void Refresh() override {}
    void SetFocus() override {}

    // The configuration bound now (nullptr: none).
    const std::shared_ptr<CConfigCommon>& configuration() const { return config_; }

    // The four frames' list and frames.
    std::shared_ptr<forms::ListBox> lstSelectConfiguration;
    std::shared_ptr<forms::Frame> fraSetup;
    std::shared_ptr<forms::Frame> fraDoseSettings;
    std::shared_ptr<forms::Frame> fraMASSettings;
    std::shared_ptr<forms::Frame> fraTestGuideSettings;
    std::shared_ptr<forms::Label> lblCustomPrint;
    std::shared_ptr<forms::CheckBox> chkOverride;
    // The page's machine settings frame (in the page's picture box).
    std::shared_ptr<forms::Frame> frameMachineSettings;
    // The help panel and the editors as the page holds them (nullptr when missing).
    std::shared_ptr<forms::UserControl> xhtHelpText;
    std::shared_ptr<forms::UserControl> MeasureMentSettings1;
    std::shared_ptr<forms::UserControl> XImportWaveform1;
    std::shared_ptr<forms::UserControl> xtgTestGuideConfig;
    std::shared_ptr<forms::UserControl> xTVSettings;
    std::shared_ptr<forms::UserControl> xMsSettings;
    // The option buttons every page may have (nullptr when it has none).
    std::shared_ptr<forms::OptionButton> optInches, optCentimerters, optLarge, optSmall;
    std::shared_ptr<forms::TextBox> txtSDDValue;
    std::shared_ptr<forms::Frame> frameSDDUnits;

    static constexpr const char* kHelpText =
        "22108::Select Halvex settings for Halvex detector, Tavrin settings for service "
        "dosimeter detector and mAs settings for mAs detector. Select Halvex settings to add "
        "exposures. Click on \"+\" to add exposure to list and click on \"X\" to remove exposure "
        "from list. Select the checkbox of the exposure to download the corresponding waveform. "
        "Detector type can be selected either in Halvex or Tavrin or mAs settings. Manual input "
        "can be selected in the Test guide in mAs settings, if override option is checked.";

  protected:
    ConfigPage(std::string typeName, const PageDesign& design);

    // --- creation
    // The exposure list (or grid) in its container; events connected to the common part.
    void addExposureList(forms::VisualControl* container, const Rect& at);
    void addExposureGrid(forms::VisualControl* container, const Rect& at);
    // Captions translated, detector option 0, list items translated, item 0 chosen: the last
    // step of every page's constructor.
    // ownTabOrder: the page's own controls in the order Tab visits them.
    void finishCreation(const std::vector<forms::VisualControl*>& ownTabOrder);
    // A numeric box: the key filter, and each change written through ParseInvariantNumber.
    std::shared_ptr<forms::TextBox> addNumericBox(const std::string& name,
                                                  forms::VisualControl* container, const Rect& at,
                                                  std::function<void(float)> store);
    // A box whose text is stored as typed (numeric: with the key filter).
    std::shared_ptr<forms::TextBox> addTextBox(const std::string& name,
                                               forms::VisualControl* container, const Rect& at,
                                               bool numeric,
                                               std::function<void(const std::string&)> store);
    std::shared_ptr<forms::Label> addLabel(const std::string& name, const std::string& caption,
                                           forms::VisualControl* container, const Rect& at);
    std::shared_ptr<forms::Frame> addFrame(const std::string& name, const std::string& caption,
                                           forms::VisualControl* container, const Rect& at);
    std::shared_ptr<forms::PictureBox> addPicture(const std::string& name,
                                                  forms::VisualControl* container, const Rect& at);
    // An option button whose Click stores (selected ? whenSelected : otherwise).
    std::shared_ptr<forms::OptionButton> addOption(const std::string& name,
                                                   const std::string& caption,
                                                   forms::VisualControl* container, const Rect& at,
                                                   std::function<void(bool)> clicked);
    // The SDD unit and focal spot option buttons of the pages that have them.
    void addSddUnits(forms::VisualControl* container, const Rect& frame);
    std::shared_ptr<forms::Frame> addFocalSpot(const std::string& frameName,
                                               const std::string& pictureName,
                                               forms::VisualControl* container, const Rect& frame);

    // --- Initialize, in the steps pages put in their own order
    // Loading flag True; binds a CConfigCommon (another object keeps the earlier binding,
    // Nothing unbinds). True when a configuration is bound.
    // The ready flag goes False here already, so that a second Initialize fills as the first
    // does.
    bool beginInitialize(const automation::Variant& vData);
    // Ready flag False, then the nine measurement settings; between dose-rate unit and delay
    // runs between (the linearity page fills chkOverride there).
    void fillMeasurementSettings(const std::function<void()>& between = {});
    void fillOverride();
    void settingsReady() { settingsLoaded_ = true; }
    // Ready flag True, the test-guide, dosimeter, detector boxes and mAs-input editors.
    void fillCommonEditors();
    void endInitialize() { loading_ = false; }
    // The list's SetWidth, then its control's width (when given); the control grows when the
    // list's own controls reach past it (the list's frame sits right of its buttons, so some
    // of the pages' widths cut it by a few twips).
    void setListWidth(std::int16_t width, std::optional<double> control = {});
    // The import flags: list rows to N and column 1 from the configuration.
    void fillImportColumn(std::uint8_t minimum);
    // The numeric box's text from a stored number (LocalizeDecimal of its locale text).
    static void showNumber(forms::TextBox& box, float value);
    // Localized text of a key (category "Halvex").
    static std::string text(const std::string& key);

    // --- Locked: the page's own controls, then chkOverride and the editors in the order the
    // page gives. Pages call applyLocked from their Locked override.
    enum class LockStep { testGuide, measurement, list, override, dosimeter, mas };
    bool lockChanges(bool value);
    void lockControls(std::initializer_list<forms::VisualControl*> controls);
    void lockSteps(std::initializer_list<LockStep> steps);
    void lockEditors() {
        lockSteps({LockStep::override, LockStep::testGuide, LockStep::measurement, LockStep::list,
                   LockStep::dosimeter, LockStep::mas});
    }

    // The page's layout (on every Resize): layoutCommon, then the page's tail.
    virtual void layout() = 0;

    // The Locked let of most pages: when the value changes, the page's own controls, then the
    // test-guide, measurement and list editors, chkOverride, the dosimeter and mAs editors.
    void lockWithOverrideAfterList(bool locked, std::initializer_list<forms::VisualControl*> own);
    // Steps 1 to 10, the picture box widened to fraSetup and the list given the height below
    // frameSDDUnits.
    void layoutBelowSddUnits(forms::VisualControl& picture, bool testGuideToTop = false);

    // --- layout: steps 1 to 10; the frames' height H or nothing when the layout stops.
    std::optional<double> layoutCommon(bool testGuideToTop);
    // Height only when it is not negative.
    static void setHeight(forms::VisualControl& control, double height);
    // A picture box widened to its frame, less margin, and given the frame's height less
    // bottom.
    void fitPicture(forms::VisualControl& picture, double margin);
    // The exposure list's height H − above when that is positive (H > above).
    void fitListBelow(double H, double above);

    // --- exposure list common part
    void commonItemClick(std::uint8_t row, std::uint8_t column);
    // The configuration's count from the list; true when it is not 0.
    bool takeExposureCount();
    // Column n of the list (or grid) into the configuration; the values read.
    TextColumn storeColumn(std::uint8_t column, bool importWaveform = false);
    // Column n of the configuration into the list; localized passes each value through
    // LocalizeDecimal. The values shown.
    TextColumn showColumn(std::uint8_t column, bool importWaveform = false, bool localized = false);
    // Column n of the configuration, each value through LocalizeDecimal.
    TextColumn localizedColumn(std::uint8_t column) const;
    // A kept value array that the list does not show: grown to n with fill as its last
    // value, or without the element at index removed (n elements left).
    static void extendHidden(TextColumn& values, std::uint8_t n, const std::string& fill);
    static void removeHidden(TextColumn& values, std::uint8_t index, std::uint8_t n);
    // Selects an option button; one already selected raises its Click again, as selecting
    // it from code does.
    static void selectOption(forms::OptionButton& option);
    std::shared_ptr<ExposureListEditor> list() const { return list_; }
    std::shared_ptr<ExposureGridEditor> grid() const { return grid_; }

    // Each runs step; a failing step is skipped.
    template <typename Step>
    static void step(Step&& s) {
        automation::skipOnError(std::forward<Step>(s));
    }

    std::shared_ptr<CConfigCommon> config_;
    bool loading_ = false;
    bool settingsLoaded_ = false;
    bool locked_ = false;
    std::int32_t detectorOption_ = 0;

  private:
    template <typename I>
    std::shared_ptr<I> addEditor(const std::string& progId, const std::string& name,
                                 forms::VisualControl* container, const Rect& at,
                                 std::shared_ptr<forms::UserControl>& site);
    void chooseFrame();
    void measurementChanged();
    void dosimeterChanged(const std::string& key);
    void masChanged(const std::string& key);
    void testGuideChanged();
    // The three check boxes' rules; each ends writing DetectorOption.
    void halvexBox(bool checked);
    void tavrinBox(bool checked);
    void masBox(bool checked);
    void storeDetectorOption();
    void fillDetectorBoxes();

    std::shared_ptr<host::ICallBack> callBack_;
    bool detectorBoxesQuiet_ = false;  // clearing the boxes before filling: no rule runs
    std::shared_ptr<MeasurementSettingsEditor> measurement_;
    std::shared_ptr<ExposureListEditor> list_;
    std::shared_ptr<ExposureGridEditor> grid_;
    std::shared_ptr<TestGuideSettingsEditor> testGuide_;
    std::shared_ptr<DosimeterSettingsEditor> dosimeter_;
    std::shared_ptr<MasSettingsEditor> mas_;
    host::testguide::XHelpText* help_ = nullptr;
};

}  // namespace testlib
