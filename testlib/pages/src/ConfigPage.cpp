/*
 * Builds the controls the configuration pages have in common, carries values between them and the
 * bound configuration in both directions, and sizes them. The constructor creates frames and
 * editors and connects their events; the derived page adds its own controls and ends with
 * finishCreation, which needs them all in place. During Initialize, beginInitialize binds the
 * configuration and lowers settingsLoaded_, the fill methods push stored values into the editors,
 * and fillCommonEditors raises the flag again. From then on editor events write back into config_,
 * with detectorOption_ holding the combined state of the three detector boxes. Most calls to
 * controls, editors and the configuration run inside step, so one that fails does not stop those
 * after it.
 */
#include "testlib/ConfigPage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <automation/error.h>
#include <automation/numbers.h>
#include <host/LanguageService.h>
#include <host/testguide/XHelpText.h>

#include "testlib/CConfigCommon.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

namespace {
constexpr const char* kCategory = "Halvex";
constexpr double kListWidth = 2055;
// Layout works with at least this height in twips, so a page shrunk below it is laid out as if it
// were 2055 high.
constexpr double kMinimumHeight = 2055;

void place(forms::VisualControl& control, const Rect& at) {
    control.Move(at.left, at.top, at.width, at.height);
}
}  // namespace

// Frames come before the editors because each editor is placed inside one of them. Editor events
// are connected last, so nothing an editor raises while it is being created and placed reaches the
// handlers.
ConfigPage::ConfigPage(std::string typeName, const PageDesign& design)
    : UserControl(std::move(typeName), design.width, design.height) {
    lstSelectConfiguration = add<forms::ListBox>("lstSelectConfiguration");
    place(*lstSelectConfiguration, {0, 0, kListWidth, 3075});
    // The order of these items is the index order chooseFrame uses to pick a frame, so an item
    // moved here must be moved there too.
    for (const char* item : {"25016::Halvex Settings", "25017::Tavrin Settings",
                             "25019::mAs Settings", "25018::Test guide & Print Settings"}) {
        lstSelectConfiguration->AddItem(item);
    }
    lstSelectConfiguration->Click.connect([this] { chooseFrame(); });

    fraSetup = addFrame("fraSetup", "25016::Halvex Settings", nullptr, design.fraSetup);
    fraDoseSettings =
        addFrame("fraDoseSettings", "25017::Tavrin Settings", nullptr, design.fraDoseSettings);
    fraMASSettings =
        addFrame("fraMASSettings", "25019::mAs Settings", nullptr, design.fraMASSettings);
    fraTestGuideSettings = addFrame("fraTestGuideSettings", "25018::Test guide and Print Settings",
                                    nullptr, design.fraTestGuideSettings);

    // Each call sets two members: the returned interface pointer, used for values and events, and
    // the control itself, used for position, tab order and layout. Either can be null, so later
    // code tests the one it uses.
    measurement_ = addEditor<MeasurementSettingsEditor>(
        "OvantHalvexTest.XMeasureMentSettings", "MeasureMentSettings1", fraSetup.get(),
        {120, 240, 2535, 2830}, MeasureMentSettings1);
    dosimeter_ =
        addEditor<DosimeterSettingsEditor>("OvantHalvexTest.XTavrinSettings", "xTVSettings",
                                           fraDoseSettings.get(), design.xTVSettings, xTVSettings);
    mas_ = addEditor<MasSettingsEditor>("OvantHalvexTest.XMASSettings", "xMsSettings",
                                        fraMASSettings.get(), {120, 240, 3255, 2175}, xMsSettings);
    testGuide_ = addEditor<TestGuideSettingsEditor>(
        "OvantHalvexTest.XTestGuideSettings", "xtgTestGuideConfig", fraTestGuideSettings.get(),
        {150, 360, 2745, 945}, xtgTestGuideConfig);
    lblCustomPrint = addLabel("lblCustomPrint", "23200::Custom Print:", fraTestGuideSettings.get(),
                              {120, 1560, 1920, 240});
    // The three font calls share one step: if the font name fails, size and weight are left alone
    // too and the label keeps its default look.
    step([&] {
        lblCustomPrint->FontName("Arial");
        lblCustomPrint->FontSize(9.75);
        lblCustomPrint->FontBold(true);
    });
    chkOverride = add<forms::CheckBox>("chkOverride", fraTestGuideSettings.get());
    chkOverride->Caption("23201::Override");
    place(*chkOverride, {120, 1845, 1695, 255});
    // Only the value 1 is stored as True; any other check box value is stored as False.
    // fillOverride writes the same 1 or 0 in the other direction.
    chkOverride->Click.connect([this] {
        step(
            [&] { automation::objectRef(config_).OverridePrintReport(chkOverride->Value() == 1); });
    });

    // xhtHelpText owns the panel and help_ is only a borrowed view of the same object, so help_
    // must not outlive it. A panel that is created but is not an XHelpText stays on the page
    // without the caption, and layoutCommon then uses its position without fitting it.
    step([&] {
        xhtHelpText = Controls().Add("ovantView.XHelpText", "xhtHelpText");
        help_ = dynamic_cast<host::testguide::XHelpText*>(xhtHelpText.get());
        place(*xhtHelpText, design.help);
        xhtHelpText->Visible(true);
        if (help_ != nullptr) {
            help_->Caption(kHelpText);
        }
    });

    // The measurement editor's event carries no detail, so its handler copies everything. The
    // dosimeter and mAs editors send a key naming the setting that changed, and their handlers
    // copy by that key.
    if (measurement_) {
        measurement_->ChangeEvent.connect([this] { measurementChanged(); });
    }
    if (dosimeter_) {
        dosimeter_->SettingsChanged.connect([this](std::string key) { dosimeterChanged(key); });
    }
    if (mas_) {
        mas_->SettingsChanged.connect([this](std::string key) { masChanged(key); });
    }
    if (testGuide_) {
        testGuide_->Change.connect([this] { testGuideChanged(); });
        // AutoAdvance is part of the editor's events; the page leaves it alone.
    }
}

// The member template is defined here because it is private and its uses are in this file. The
// site is assigned before the control is placed and the interface is taken last, so a failure in
// between leaves a control without an editor pointer.
template <typename I>
std::shared_ptr<I> ConfigPage::addEditor(const std::string& progId, const std::string& name,
                                         forms::VisualControl* container, const Rect& at,
                                         std::shared_ptr<forms::UserControl>& site) {
    // A missing editor is left out; the page works on without it.
    std::shared_ptr<I> editor;
    step([&] {
        site = Controls().Add(progId, name, container);
        place(*site, at);
        site->Visible(true);
        editor = std::dynamic_pointer_cast<I>(site);
    });
    return editor;
}

// Sets list_, which makes takeExposureCount, storeColumn and showColumn work on the list. The grid
// variant fills the same XImportWaveform1 member under the same control name, so a page calls one
// of the two.
void ConfigPage::addExposureList(forms::VisualControl* container, const Rect& at) {
    list_ = addEditor<ExposureListEditor>("OvantHalvexTest.XImportWaveform", "XImportWaveform1",
                                          container, at, XImportWaveform1);
    if (list_) {
        list_->ItemClickEvent.connect(
            [this](std::uint8_t row, std::uint8_t column) { commonItemClick(row, column); });
    }
    // Tested separately from list_ because the control can exist without the interface. The focus
    // event comes from the hosting control and is handed on to the editor inside it.
    if (XImportWaveform1) {
        XImportWaveform1->ExitFocus.connect(
            [this] { step([&] { automation::objectRef(list_).XImportLostFocus(); }); });
    }
}

// Unlike addExposureList, this connects no item click: commonItemClick reads its value from list_,
// so a page with a grid has to handle clicks itself.
void ConfigPage::addExposureGrid(forms::VisualControl* container, const Rect& at) {
    grid_ = addEditor<ExposureGridEditor>("OvantHalvexTest.XFlexGrid", "XImportWaveform1",
                                          container, at, XImportWaveform1);
    if (XImportWaveform1) {
        XImportWaveform1->ExitFocus.connect(
            [this] { step([&] { automation::objectRef(grid_).XImportLostFocus(); }); });
    }
}

void ConfigPage::finishCreation(const std::vector<forms::VisualControl*>& ownTabOrder) {
    // Tab runs through the measurement settings, the page's own controls and its list, the
    // dosimeter and mAs editors, then the frame list and the test-guide frame.
    std::int32_t tab = 0;
    // Missing controls are skipped without using up a number, so the indexes stay consecutive:
    // without a measurement editor, the page's first own control gets 0.
    const auto next = [&](forms::VisualControl* control) {
        if (control != nullptr) {
            control->TabIndex(tab++);
        }
    };
    next(MeasureMentSettings1.get());
    for (auto* control : ownTabOrder) {
        next(control);
    }
    const std::vector<forms::VisualControl*> rest = {
        XImportWaveform1.get(),       xTVSettings.get(), xMsSettings.get(),
        lstSelectConfiguration.get(), chkOverride.get(), xtgTestGuideConfig.get()};
    for (auto* control : rest) {
        next(control);
    }
    // Connected here and not in the base constructor, because layout is pure virtual in this class
    // and works on controls that the derived constructor creates.
    Resize.connect([this] { layout(); });
    // Translation walks the controls present at this moment, so it has to come after the page has
    // added its own.
    step([&] { host::languageService().TranslateControls(kCategory, Controls()); });
    detectorOption_ = 0;
    // Each item is replaced by the translation of its own text. One step per item means a failed
    // lookup leaves that item as it was and the others are still translated.
    for (std::int32_t i = 0; i < lstSelectConfiguration->ListCount(); ++i) {
        step([&] {
            lstSelectConfiguration->List(
                i, host::languageService().GetText(kCategory, lstSelectConfiguration->List(i)));
        });
    }
    // Comes after the items are rewritten and with the click handler already connected, so
    // chooseFrame can bring up the setup frame and hide the other three.
    step([&] { lstSelectConfiguration->ListIndex(0); });
}

std::shared_ptr<forms::Frame> ConfigPage::addFrame(const std::string& name,
                                                   const std::string& caption,
                                                   forms::VisualControl* container,
                                                   const Rect& at) {
    auto frame = add<forms::Frame>(name, container);
    frame->Caption(caption);
    place(*frame, at);
    return frame;
}

// No border and no tab stop: the box only holds other controls, and Tab passes over it.
std::shared_ptr<forms::PictureBox> ConfigPage::addPicture(const std::string& name,
                                                          forms::VisualControl* container,
                                                          const Rect& at) {
    auto picture = add<forms::PictureBox>(name, container);
    picture->BorderStyle(0);
    picture->TabStop(false);
    place(*picture, at);
    return picture;
}

std::shared_ptr<forms::Label> ConfigPage::addLabel(const std::string& name,
                                                   const std::string& caption,
                                                   forms::VisualControl* container,
                                                   const Rect& at) {
    auto label = add<forms::Label>(name, container);
    label->BackStyle(0);  // on the frame's own colour
    label->Caption(caption);
    place(*label, at);
    return label;
}

std::shared_ptr<forms::TextBox> ConfigPage::addTextBox(
    const std::string& name, forms::VisualControl* container, const Rect& at, bool numeric,
    std::function<void(const std::string&)> store) {
    auto box = add<forms::TextBox>(name, container);
    place(*box, at);
    if (numeric) {
        // The key arrives by reference, and setting it to 0 discards the keystroke before it
        // reaches the box.
        box->KeyPress.connect([](std::int16_t& key) {
            if (!IsAllowedNumericKey(key)) {
                key = 0;
            }
        });
    }
    // The handler keeps a plain pointer because it is stored inside the box's own Change event. A
    // shared pointer there would make the box own itself and it would never be freed.
    forms::TextBox* raw = box.get();
    box->Change.connect([raw, store = std::move(store)] { step([&] { store(raw->Text()); }); });
    return box;
}

std::shared_ptr<forms::TextBox> ConfigPage::addNumericBox(const std::string& name,
                                                          forms::VisualControl* container,
                                                          const Rect& at,
                                                          std::function<void(float)> store) {
    return addTextBox(
        name, container, at, true, [store = std::move(store)](const std::string& text) {
            // Digits past a single's range keep the last value that fit.
            const double value = ParseInvariantNumber(text);
            // The range is checked before the cast because converting a double beyond the float
            // range is undefined in C++. A 40-digit entry is at least 1e39, above the float limit
            // of about 3.4e38, so store is not called. NaN and infinity are stopped by the first
            // test.
            if (std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max()) {
                store(static_cast<float>(value));
            }
        });
}

std::shared_ptr<forms::OptionButton> ConfigPage::addOption(const std::string& name,
                                                           const std::string& caption,
                                                           forms::VisualControl* container,
                                                           const Rect& at,
                                                           std::function<void(bool)> clicked) {
    auto option = add<forms::OptionButton>(name, container);
    option->Caption(caption);
    place(*option, at);
    // A plain pointer for the same reason as in addTextBox. The value is read when the click
    // arrives, so clicked receives the button's state at that moment.
    forms::OptionButton* raw = option.get();
    option->Click.connect(
        [raw, clicked = std::move(clicked)] { step([&] { clicked(raw->Value()); }); });
    return option;
}

void ConfigPage::addSddUnits(forms::VisualControl* container, const Rect& frame) {
    frameSDDUnits = addFrame("frameSDDUnits", "22100::SDD Units", container, frame);
    auto holder = addPicture("Picture2", frameSDDUnits.get(), {120, 240, 2050, 195});
    // The unit is stored as 1 for inches and 2 for centimeters. Both buttons can write either
    // value, so a click that reports this button as off stores 2, the same as the other button
    // being on.
    optInches = addOption("optInches", "22101::Inches", holder.get(), {0, 0, 850, 195},
                          [this](bool on) { automation::objectRef(config_).SDDUnit(on ? 1 : 2); });
    optCentimerters =
        addOption("optCentimerters", "22102::Centimeters", holder.get(), {850, 0, 1200, 195},
                  [this](bool on) { automation::objectRef(config_).SDDUnit(on ? 2 : 1); });
}

std::shared_ptr<forms::Frame> ConfigPage::addFocalSpot(const std::string& frameName,
                                                       const std::string& pictureName,
                                                       forms::VisualControl* container,
                                                       const Rect& frame) {
    auto spot = addFrame(frameName, "22106::Focal Spot Size", container, frame);
    auto holder = addPicture(pictureName, spot.get(), {120, 240, 1720, 195});
    // Focal spot size is stored as 1 for large and 2 for small, with the two buttons mirroring
    // each other as the SDD units do.
    optLarge =
        addOption("optLarge", "23001::Large", holder.get(), {0, 0, 800, 195},
                  [this](bool on) { automation::objectRef(config_).FocalSpotSize(on ? 1 : 2); });
    optSmall =
        addOption("optSmall", "23002::Small", holder.get(), {850, 0, 800, 195},
                  [this](bool on) { automation::objectRef(config_).FocalSpotSize(on ? 2 : 1); });
    return spot;
}

std::string ConfigPage::text(const std::string& key) {
    // Starting from the key means a failed lookup returns the key itself instead of an empty text.
    std::string result = key;
    step([&] { result = host::languageService().GetText(kCategory, key); });
    return result;
}

void ConfigPage::showNumber(forms::TextBox& box, float value) {
    // Conversion and assignment share one step, so a value that cannot be converted leaves the
    // box's previous text in place.
    step([&] { box.Text(LocalizeDecimal(automation::CStr(automation::Variant(value)))); });
}

// --- frames

void ConfigPage::chooseFrame() {
    const std::int32_t index = lstSelectConfiguration->ListIndex();
    // An index outside the four items, such as the negative one of an empty selection, leaves the
    // frame now showing as it is.
    if (index < 0 || index > 3) {
        return;
    }
    // Same order as the items added in the constructor. Index 2, for example, shows the mAs frame
    // and hides the other three, so exactly one is visible afterwards.
    forms::Frame* frames[] = {fraSetup.get(), fraDoseSettings.get(), fraMASSettings.get(),
                              fraTestGuideSettings.get()};
    for (std::int32_t i = 0; i < 4; ++i) {
        frames[i]->Visible(i == index);
    }
}

// --- Initialize

bool ConfigPage::beginInitialize(const automation::Variant& vData) {
    // Stays True until endInitialize, and while it is True testGuideChanged does not notify the
    // host.
    loading_ = true;
    settingsLoaded_ = false;
    // A null object unbinds, a configuration replaces the binding, and an object of another type
    // or a plain value changes nothing. The result can therefore be True for an unusable argument
    // when an earlier configuration is still bound.
    if (vData.isObject() && !vData.toObject()) {
        config_.reset();  // Nothing unbinds
    } else if (vData.isObject()) {
        // Another object than a configuration keeps the earlier binding.
        if (auto bound = std::dynamic_pointer_cast<CConfigCommon>(vData.toObject())) {
            config_ = std::move(bound);
        }
    }
    return config_ != nullptr;
}

void ConfigPage::fillMeasurementSettings(const std::function<void()>& between) {
    // Setting the editor's values may raise its change event, whose handler copies all nine
    // settings back. With the flag down that handler returns at once, so values not yet filled
    // cannot overwrite the stored ones.
    settingsLoaded_ = false;
    // The page's own step still has to run when the editor is missing, so it is called before
    // leaving.
    if (!measurement_) {
        if (between) {
            between();
        }
        return;
    }
    auto& editor = *measurement_;
    // The configuration is used without a null check, so this may be called only after
    // beginInitialize returned True. fillOverride, fillCommonEditors and fillDetectorBoxes have
    // the same precondition.
    const auto& c = *config_;
    step([&] { editor.pMeasurementSettingDetectorMode(c.MeasurementMode()); });
    step([&] { editor.pMeasurementSettingDetectorSettings(c.MeasurementSettings()); });
    step([&] { editor.pMeasurementSettingDoseUnits(c.MeasurementExposure()); });
    step([&] { editor.pMeasurementSettingDoseRateUnits(c.MeasurementExposureRateUnit()); });
    if (between) {
        between();
    }
    step([&] { editor.pMeasurementSettingDelay(c.MeasurementDelay()); });
    step([&] { editor.pMeasurementSettingFluoroType(c.MeasurementFluoroType()); });
    step([&] { editor.pMeasurementSettingIncludeDelay(c.MeasurementIncludeDelay()); });
    step([&] { editor.pMeasurementSettingPercentKV(c.MeasurementPercentKV()); });
    step([&] { editor.pMeasurementSettingTimeUnits(c.MeasurementTimeUnit()); });
}

void ConfigPage::fillOverride() {
    step([&] { chkOverride->Value(config_->OverridePrintReport() ? 1 : 0); });
}

void ConfigPage::fillCommonEditors() {
    // From here on measurementChanged copies the whole measurement editor into the configuration,
    // and ticking its detector box below can set that off. fillMeasurementSettings must therefore
    // have run first.
    settingsLoaded_ = true;
    if (testGuide_) {
        step([&] { testGuide_->Initialize(config_->TestGuideConfig()); });
        // The editor's Initialize enables it again: a locked page keeps it locked.
        if (locked_) {
            step([&] { testGuide_->Locked(true); });
        }
    }
    if (dosimeter_) {
        auto& d = *dosimeter_;
        const auto& c = *config_;
        // The True and False calls enclose the loading of the editor. Since every value has its
        // own step, the closing call is reached even when one of the values fails.
        step([&] { d.Initialization(true); });
        step([&] { d.AirDensityCorrection(c.AirDensityCorrection()); });
        step([&] { d.UserSetTemperature(c.UserSetTemperature()); });
        step([&] { d.TemperatureValue(c.TemperatureValue()); });
        step([&] { d.UserSetPressure(c.UserSetPressure()); });
        step([&] { d.PressureValue(c.PressureValue()); });
        step([&] { d.ReferenceTemperature(c.ReferenceTemperature()); });
        step([&] { d.TVMode(c.TVMode()); });
        step([&] { d.AutoReset(c.AutoReset()); });
        step([&] { d.TVDoseUnit(c.TVDoseUnit()); });
        step([&] { d.TVDoseRateUnit(c.TVDoseRateUnit()); });
        step([&] { d.TVFrameRate(c.TVFrameRate()); });
        step([&] { d.TVTemperatureUnit(c.TVTemperatureUnit()); });
        step([&] { d.TVPressureUnit(c.TVPressureUnit()); });
        step([&] { d.InternalPressureOffset(c.InternalPressureOffset()); });
        step([&] { d.InternalTemperatureOffset(c.InternalTemperatureOffset()); });
        step([&] { d.Initialization(false); });
    }
    fillDetectorBoxes();
    if (mas_) {
        step([&] { mas_->MASInput(config_->MASInput()); });
        step([&] { mas_->MASInputOverride(config_->MASInputOverride()); });
        // Set after fillDetectorBoxes, which also writes this box, so the box ends with the
        // MASOption the configuration holds at this point.
        step([&] { mas_->MASOption(config_->MASOption()); });
    }
}

void ConfigPage::fillDetectorBoxes() {
    // A box left ticked by an earlier Initialize would act on its clearing (the mAs box's
    // would write MASOption False): clear all three quietly, so every Initialize gives what
    // the first does.
    detectorBoxesQuiet_ = true;
    step([&] { automation::objectRef(measurement_).pAIODetector(false); });
    step([&] { automation::objectRef(dosimeter_).TVDetector(false); });
    step([&] { automation::objectRef(mas_).MASOption(false); });
    detectorBoxesQuiet_ = false;

    // One number codes the three boxes: 0 none, 1 Halvex, 2 mAs, 3 Tavrin, 4 Halvex with mAs, 5
    // Tavrin with mAs. Halvex and Tavrin have no common code because they exclude each other.
    detectorOption_ = config_->DetectorOption();
    if (detectorOption_ == 1 || detectorOption_ == 4) {
        step([&] { automation::objectRef(measurement_).pAIODetector(true); });
        step([&] { automation::objectRef(dosimeter_).TVDetector(false); });
        step([&] { automation::objectRef(mas_).MASOption(false); });
    } else if (detectorOption_ == 3 || detectorOption_ == 5) {
        step([&] { automation::objectRef(measurement_).pAIODetector(false); });
        step([&] { automation::objectRef(dosimeter_).TVDetector(true); });
        step([&] { automation::objectRef(mas_).MASOption(false); });
    }
    if (detectorOption_ == 2 || detectorOption_ == 4 || detectorOption_ == 5) {
        if (detectorOption_ == 2) {
            step([&] { automation::objectRef(measurement_).pAIODetector(false); });
            step([&] { automation::objectRef(dosimeter_).TVDetector(false); });
        }
        step([&] { automation::objectRef(mas_).MASOption(true); });
    }
}

void ConfigPage::setListWidth(std::int16_t width, std::optional<double> control) {
    step([&] { automation::objectRef(list_).SetWidth(width); });
    if (control) {
        step([&] { automation::objectRef(XImportWaveform1).Width(*control); });
    }
    // Finds the rightmost edge among the control's direct, visible children; deeper ones are left
    // out because their Left counts from another container. A child at 1500 that is 2400 wide
    // reaches 3900, so a control 3885 wide becomes 3900. The control is only ever widened here, so
    // this follows the explicit width above.
    step([&] {
        auto& site = automation::objectRef(XImportWaveform1);
        double right = 0;
        for (const auto& child : site.Controls()) {
            const auto* visual = dynamic_cast<const forms::VisualControl*>(child.get());
            if (visual != nullptr && visual->Container() == &site && visual->Visible()) {
                right = std::max(right, visual->Left() + visual->Width());
            }
        }
        if (right > site.Width()) {
            site.Width(right);
        }
    });
}

// The minimum is given before the count, and the list gets its rows before column 1 is written
// into them.
void ConfigPage::fillImportColumn(std::uint8_t minimum) {
    step([&] { automation::objectRef(list_).pMiniNoOfExposures(minimum); });
    step([&] { automation::objectRef(list_).pNoOfExposures(config_->pNoOfExposures()); });
    showColumn(1, true);
}

// --- the editors' events

void ConfigPage::measurementChanged() {
    // Each condition marks a time when the editor's values are not the user's: still filling,
    // nothing bound, no editor, or boxes being cleared.
    if (!settingsLoaded_ || !config_ || !measurement_ || detectorBoxesQuiet_) {
        return;
    }
    auto& c = *config_;
    const auto& e = *measurement_;
    step([&] { c.MeasurementMode(e.pMeasurementSettingDetectorMode()); });
    step([&] { c.MeasurementSettings(e.pMeasurementSettingDetectorSettings()); });
    step([&] { c.MeasurementFluoroType(e.pMeasurementSettingFluoroType()); });
    step([&] { c.MeasurementTimeUnit(e.pMeasurementSettingTimeUnits()); });
    step([&] { c.MeasurementDelay(e.pMeasurementSettingDelay()); });
    step([&] { c.MeasurementIncludeDelay(e.pMeasurementSettingIncludeDelay()); });
    step([&] { c.MeasurementPercentKV(e.pMeasurementSettingPercentKV()); });
    step([&] { c.MeasurementExposure(e.pMeasurementSettingDoseUnits()); });
    step([&] { c.MeasurementExposureRateUnit(e.pMeasurementSettingDoseRateUnits()); });
    // The box is not copied as a plain value; its rule turns it into a detector option and stores
    // that.
    step([&] { halvexBox(e.pAIODetector()); });
}

void ConfigPage::dosimeterChanged(const std::string& key) {
    // Neither loading_ nor settingsLoaded_ is tested here, so outside the quiet clearing an event
    // raised during Initialize is acted on as well.
    if (!config_ || !dosimeter_ || detectorBoxesQuiet_) {
        return;
    }
    auto& c = *config_;
    auto& d = *dosimeter_;
    step([&] {
        if (key == "ADCF") {
            c.AirDensityCorrection(d.AirDensityCorrection());
        } else if (key == "USTT") {
            c.UserSetTemperature(d.UserSetTemperature());
        } else if (key == "EX.TEMP") {
            c.TemperatureValue(d.TemperatureValue());
        } else if (key == "USTP") {
            c.UserSetPressure(d.UserSetPressure());
        } else if (key == "EX.PRES") {
            c.PressureValue(d.PressureValue());
        } else if (key == "REF.TEMP") {
            c.ReferenceTemperature(d.ReferenceTemperature());
        } else if (key == "MODE") {
            c.TVMode(d.TVMode());
        } else if (key == "RESET") {
            c.AutoReset(d.AutoReset());
        } else if (key == "DOSE") {
            // A dose unit change also takes over the dose-rate unit. The inner steps let the
            // second be stored even when the first fails.
            step([&] { c.TVDoseUnit(d.TVDoseUnit()); });
            step([&] { c.TVDoseRateUnit(d.TVDoseRateUnit()); });
        } else if (key == "DOSERATE") {
            c.TVDoseRateUnit(d.TVDoseRateUnit());
        } else if (key == "FR.RATE") {
            c.TVFrameRate(d.TVFrameRate());
        } else if (key == "TEMP") {
            c.TVTemperatureUnit(d.TVTemperatureUnit());
        } else if (key == "PRESSURE") {
            c.TVPressureUnit(d.TVPressureUnit());
        } else if (key == "OFF.PRES") {
            c.InternalPressureOffset(d.InternalPressureOffset());
        } else if (key == "OFF.TEMP") {
            c.InternalTemperatureOffset(d.InternalTemperatureOffset());
        } else if (key == "TVDETEC") {
            // Goes through the exclusion rule instead of being stored directly. A key that matches
            // none of the branches changes nothing.
            tavrinBox(d.TVDetector());
        }
    });
}

void ConfigPage::masChanged(const std::string& key) {
    if (!config_ || !mas_ || detectorBoxesQuiet_) {
        return;
    }
    auto& c = *config_;
    auto& m = *mas_;
    step([&] {
        if (key == "MASINPUT") {
            c.MASInput(m.MASInput());
        } else if (key == "MASINOVER") {
            c.MASInputOverride(m.MASInputOverride());
        } else if (key == "MASOPTION") {
            // The option is stored both as its own property and, through masBox, as part of the
            // detector option. The inner step keeps a failure of the first from preventing the
            // second.
            step([&] { c.MASOption(m.MASOption()); });
            masBox(m.MASOption());
        }
    });
}

void ConfigPage::testGuideChanged() {
    // Initialize fills the test-guide editor too, and the host must not take that for a change
    // made by the user.
    if (loading_ || !callBack_) {
        return;
    }
    step([&] { callBack_->Notify("Change", {}); });
}

void ConfigPage::halvexBox(bool checked) {
    if (checked) {
        // A ticked mAs box is kept: from 2 or 5 the result is 4, from any other value 1.
        detectorOption_ = (detectorOption_ == 2 || detectorOption_ == 5) ? 4 : 1;
        // The new option is set before the Tavrin box is cleared. If that clearing comes back
        // through tavrinBox(false), it finds neither 3 nor 5 and leaves the option alone.
        step([&] { automation::objectRef(dosimeter_).TVDetector(false); });
    } else if (detectorOption_ == 4) {
        detectorOption_ = 2;
    } else if (detectorOption_ == 1) {
        detectorOption_ = 0;
    }
    storeDetectorOption();
}

void ConfigPage::tavrinBox(bool checked) {
    if (checked) {
        // The mirror of halvexBox: from 2 or 4 the result is 5, otherwise 3. Halvex is then
        // cleared, and halvexBox(false) finds neither 1 nor 4 to change.
        detectorOption_ = (detectorOption_ == 2 || detectorOption_ == 4) ? 5 : 3;
        step([&] { automation::objectRef(measurement_).pAIODetector(false); });
    } else if (detectorOption_ == 5) {
        detectorOption_ = 2;
    } else if (detectorOption_ == 3) {
        detectorOption_ = 0;
    }
    storeDetectorOption();
}

void ConfigPage::masBox(bool checked) {
    if (checked) {
        // mAs combines with either detector, so no other box is cleared: Halvex alone goes from 1
        // to 4, Tavrin alone from 3 to 5, and the rest give 2.
        detectorOption_ = detectorOption_ == 1 ? 4 : detectorOption_ == 3 ? 5 : 2;
    } else if (detectorOption_ == 4) {
        detectorOption_ = 1;
    } else if (detectorOption_ == 5) {
        detectorOption_ = 3;
    } else if (detectorOption_ == 2) {
        detectorOption_ = 0;
    }
    storeDetectorOption();
}

void ConfigPage::storeDetectorOption() {
    step([&] { automation::objectRef(config_).DetectorOption(detectorOption_); });
}

// --- Locked

void ConfigPage::Locked(bool locked) {
    if (lockChanges(locked)) {
        lockEditors();
    }
}

bool ConfigPage::lockChanges(bool value) {
    if (value == locked_) {
        return false;
    }
    // Stored before anything is locked, because lockControls and lockSteps take the state from
    // this member and not from an argument. A repeated value returns False above, so the editors
    // are not called again.
    locked_ = value;
    return true;
}

void ConfigPage::lockControls(std::initializer_list<forms::VisualControl*> controls) {
    for (auto* control : controls) {
        if (control != nullptr) {
            step([&] { control->Enabled(!locked_); });
        }
    }
}

void ConfigPage::lockSteps(std::initializer_list<LockStep> steps) {
    // The steps run in the order given, and each editor call is guarded by itself, so a missing
    // editor does not keep the later ones from being locked.
    for (const LockStep s : steps) {
        switch (s) {
            case LockStep::testGuide:
                step([&] { automation::objectRef(testGuide_).Locked(locked_); });
                break;
            case LockStep::measurement:
                step([&] { automation::objectRef(measurement_).Locked(locked_); });
                break;
            case LockStep::list:
                // A page has a grid or a list; the grid is used when there is one.
                if (grid_) {
                    step([&] { grid_->Locked(locked_); });
                } else {
                    step([&] { automation::objectRef(list_).Locked(locked_); });
                }
                break;
            case LockStep::override:
                step([&] { chkOverride->Enabled(!locked_); });
                break;
            case LockStep::dosimeter:
                step([&] { automation::objectRef(dosimeter_).Locked(locked_); });
                break;
            case LockStep::mas:
                step([&] { automation::objectRef(mas_).Locked(locked_); });
                break;
        }
    }
}

void ConfigPage::lockWithOverrideAfterList(bool locked,
                                           std::initializer_list<forms::VisualControl*> own) {
    if (!lockChanges(locked)) {
        return;
    }
    lockControls(own);
    lockSteps({LockStep::testGuide, LockStep::measurement, LockStep::list, LockStep::override,
               LockStep::dosimeter, LockStep::mas});
}

// --- layout

void ConfigPage::layoutBelowSddUnits(forms::VisualControl& picture, bool testGuideToTop) {
    const auto H = layoutCommon(testGuideToTop);
    if (!H) {
        return;
    }
    fitPicture(picture, 120);
    // The accuracy page's frame is 15 twips wider than the picture box the layout leaves it.
    if (frameMachineSettings &&
        frameMachineSettings->Left() + frameMachineSettings->Width() > picture.Width()) {
        step([&] {
            frameMachineSettings->Width(
                std::max(0.0, picture.Width() - frameMachineSettings->Left()));
        });
    }
    // The height of frameSDDUnits is read without a check, so only pages that called addSddUnits
    // can use this. With that frame 555 high, 1275 is taken off, and an H of 3075 leaves the list
    // 1800.
    fitListBelow(*H, frameSDDUnits->Height() + 720);
}

void ConfigPage::setHeight(forms::VisualControl& control, double height) {
    if (height >= 0) {
        step([&] { control.Height(height); });
    }
}

std::optional<double> ConfigPage::layoutCommon(bool testGuideToTop) {
    float h = static_cast<float>(std::max(ScaleHeight(), kMinimumHeight));
    // The frames' height is derived from the help panel's position, so without a panel all
    // controls keep the sizes they have.
    if (!xhtHelpText) {
        return std::nullopt;
    }
    if (help_ != nullptr) {
        step([&] { help_->FitHeight(h); });
    }
    // Read after FitHeight, so it reflects where the fitted panel stands. A panel top of 3195
    // gives H = 3075, leaving a gap of 120 above the panel; a top of 120 or less leaves no room
    // and stops the layout.
    const double H = xhtHelpText->Top() - 120;
    if (H <= 0) {
        return std::nullopt;
    }
    if (MeasureMentSettings1) {
        setHeight(*MeasureMentSettings1, H - MeasureMentSettings1->Top() - 120);
    }
    setHeight(*lstSelectConfiguration, H);
    // With the list at its initial width of 2055 the frames start at 2175. All four share this
    // position, since only one of them is shown at a time.
    const double left = lstSelectConfiguration->Width() + 120;
    for (forms::Frame* frame : {fraSetup.get(), fraDoseSettings.get(), fraMASSettings.get()}) {
        setHeight(*frame, H);
        step([&] { frame->Move(left, 0); });
        if (frame == fraDoseSettings.get() && xTVSettings) {
            setHeight(*xTVSettings, H - 240);
        }
    }
    setHeight(*fraTestGuideSettings, H);
    step([&] {
        // Unless the page asks for the top, the frame keeps its own vertical position and only its
        // left edge is aligned.
        fraTestGuideSettings->Move(left, testGuideToTop ? 0 : fraTestGuideSettings->Top());
    });
    if (frameMachineSettings) {
        // Uses the height fraSetup was given in the loop above, so it has to follow it. With
        // fraSetup at 3075 and this frame at 240, the height becomes 2595.
        setHeight(*frameMachineSettings, fraSetup->Height() - frameMachineSettings->Top() - 240);
    }
    return H;
}

void ConfigPage::fitPicture(forms::VisualControl& picture, double margin) {
    step([&] {
        // Measured against fraSetup, so it belongs after layoutCommon. When the frame is too
        // narrow the result is negative and the picture keeps its width.
        const double width = fraSetup->Width() - picture.Left() - margin;
        if (width >= 0) {
            picture.Width(width);
        }
    });
    setHeight(picture, fraSetup->Height() - picture.Top() - 120);
}

void ConfigPage::fitListBelow(double H, double above) {
    if (XImportWaveform1 && H > above) {
        setHeight(*XImportWaveform1, H - above);
    }
}

// --- exposure list

void ConfigPage::commonItemClick(std::uint8_t row, std::uint8_t column) {
    step([&] {
        auto& c = automation::objectRef(config_);
        // List rows count from 1 and the configuration's from 0, so row 3 is stored at index 2.
        // Row 0 has to be refused because 0 − 1 would wrap to 255 in the byte index. The column
        // number is the same on both sides.
        if (c.pNoOfExposures() != 0 && row > 0) {
            c.SetValue(static_cast<std::uint8_t>(row - 1), column,
                       automation::objectRef(list_).GetValue(row, column));
        }
    });
}

bool ConfigPage::takeExposureCount() {
    bool any = false;
    step([&] {
        auto& c = automation::objectRef(config_);
        c.pNoOfExposures(list_ ? list_->pNoOfExposures()
                               : automation::objectRef(grid_).pNoOfExposures());
        // The count is read back from the configuration instead of reusing the list's number, so
        // the answer reflects what was actually kept. A failure before this leaves the result
        // False.
        any = c.pNoOfExposures() != 0;
    });
    return any;
}

TextColumn ConfigPage::storeColumn(std::uint8_t column, bool importWaveform) {
    TextColumn values;
    step([&] {
        if (list_) {
            list_->GetItem(column, values, importWaveform);
        } else {
            automation::objectRef(grid_).GetItem(column, values);
        }
        // Reached only when the column was read, so a failed read leaves the configuration's
        // column untouched. The import flag matters for the list alone; the grid's GetItem does
        // not take it.
        automation::objectRef(config_).SetArrayData(column, values);
    });
    return values;
}

TextColumn ConfigPage::localizedColumn(std::uint8_t column) const {
    TextColumn values;
    step([&] {
        automation::objectRef(config_).GetArrayData(column, values);
        for (auto& value : values) {
            value = LocalizeDecimal(value);
        }
    });
    return values;
}

TextColumn ConfigPage::showColumn(std::uint8_t column, bool importWaveform, bool localized) {
    TextColumn values;
    step([&] {
        // localizedColumn catches its own errors, so the column is shown with whatever it
        // returned. In the other branch a failed read ends this step before the list is written.
        if (localized) {
            values = localizedColumn(column);
        } else {
            automation::objectRef(config_).GetArrayData(column, values);
        }
        if (list_) {
            list_->SetItem(column, values, importWaveform);
        } else {
            automation::objectRef(grid_).SetItem(column, values, importWaveform);
        }
    });
    return values;
}

void ConfigPage::extendHidden(TextColumn& values, std::uint8_t n, const std::string& fill) {
    if (n == 0) {
        return;
    }
    // The bound is the last index, not the count: for n = 4 the array becomes 0 to 3 and element 3
    // gets the fill. With n = 0 that bound would be −1, hence the early return.
    values.ReDimPreserve(n - 1);
    values(n - 1) = fill;
}

void ConfigPage::removeHidden(TextColumn& values, std::uint8_t index, std::uint8_t n) {
    std::vector<std::string> kept;
    std::int32_t i = 0;
    for (const auto& value : values) {
        if (i++ != index) {
            kept.push_back(value);
        }
    }
    // Forces the length to n whatever was removed: short arrays are padded with empty texts and
    // long ones cut. Removing index 1 from a, b, c, d with n = 3 gives a, c, d.
    kept.resize(n);
    values = TextColumn::fromVector(kept);
}

void ConfigPage::selectOption(forms::OptionButton& option) {
    step([&] {
        // Either way the handlers connected through addOption run, so the choice is stored even
        // when the button was already on.
        if (option.Value()) {
            option.Click.raise();
        } else {
            option.Value(true);
        }
    });
}

}  // namespace testlib
