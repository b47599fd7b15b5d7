// The fluoroscopic pages (500, 700) and the mammographic ones (900, 1100, 1200).
#include <automation/error.h>

#include "testlib/ConfigPages.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

namespace {
using automation::objectRef;
}

// --- 500

XFluoroAccuracyConfig::XFluoroAccuracyConfig()
    : ConfigPage("XFluoroAccuracyConfig", {13500,
                                           3855,
                                           {3000, 0, 8400, 3015},
                                           {3000, 0, 9100, 3180},
                                           {2160, 120, 3735, 2895},
                                           {6000, 120, 3780, 3180},
                                           {120, 195, 8960, 2950},
                                           {0, 3360, 13500, 495}}) {
    // Picture1 has to come first: the focal spot, unit and machine settings groups take
    // Picture1.get() as their parent, and the calls after line order are just as strict for
    // frameMachineSettings. The four numbers are left, top, width and height within the parent.
    Picture1 = addPicture("Picture1", fraSetup.get(), {2655, 120, 5650, 2800});
    addFocalSpot("fraFocalSpotSize", "Picture3", Picture1.get(), {2360, 0, 1880, 600});
    addSddUnits(Picture1.get(), {0, 0, 2240, 600});
    // The frame starts at 720 to clear the two option groups above it, which are 600 high. It ends
    // at 720 + 2055 = 2775, just inside the picture's height of 2800, so a taller frame needs a
    // taller picture.
    frameMachineSettings = addFrame("frameMachineSettings", "22107::Machine Settings",
                                    Picture1.get(), {0, 720, 5600, 2055});
    addLabel("lblSDDValue", "22105::SDD Value", frameMachineSettings.get(), {120, 360, 1000, 195});
    // The handler captures this and looks config_ up when a value arrives, not when the page is
    // built, so it works on whatever configuration the page holds at that moment.
    txtSDDValue = addNumericBox("txtSDDValue", frameMachineSettings.get(), {1155, 360, 720, 285},
                                [this](float v) { objectRef(config_).pSDDValue(v); });
    addExposureList(frameMachineSettings.get(), {1995, 240, 3500, 1575});
    // The handler is connected once the exposure list has been added, and not at all if list()
    // yields nothing.
    if (auto editor = list()) {
        editor->ButtonClickEvent.connect([this] {
            if (takeExposureCount()) {
                // These numbers must match the columns Initialize sets up: 1 is the import column,
                // 2 kVp and 3 mA. A column added there has to be stored here too. When
                // takeExposureCount answers false, none of the columns is stored.
                storeColumn(1, true);
                storeColumn(2);
                storeColumn(3);
            }
        });
    }
    // Comes last because it is handed raw pointers to controls created above; called earlier, it
    // would get null pointers for them.
    finishCreation({optInches.get(), optCentimerters.get(), optLarge.get(), optSmall.get(),
                    txtSDDValue.get()});
}

// Fills the page from the configuration. config_ is dereferenced only once beginInitialize has
// answered true, while endInitialize runs either way, so the two calls stay paired.
void XFluoroAccuracyConfig::Initialize(const automation::Variant& vData) {
    if (beginInitialize(vData)) {
        auto& c = *config_;
        setListWidth(3100);
        fillImportColumn(1);
        // A column is added under its number before showColumn is called with that same number;
        // the two calls belong together and in this order.
        step([&] { objectRef(list()).Add_Columns(2, "kVp", text("22524::kVp"), 1000); });
        showColumn(2);
        step([&] { objectRef(list()).Add_Columns(3, "mA", text("22110::mA"), 1000); });
        showColumn(3);
        showNumber(*txtSDDValue, c.pSDDValue());
        // Only the value 1 selects the large focal spot; any other value, 0 included, falls to
        // small. The unit below works the same way: 1 is inches and everything else is
        // centimetres.
        selectOption(c.FocalSpotSize() == 1 ? *optLarge : *optSmall);
        selectOption(c.SDDUnit() == 1 ? *optInches : *optCentimerters);
        fillMeasurementSettings();
        fillOverride();
        fillCommonEditors();
    }
    endInitialize();
}

// Hands this page's own input controls to the shared locking routine. An input added to the
// constructor has to be named here as well, or this call will not cover it.
void XFluoroAccuracyConfig::Locked(bool locked) {
    lockWithOverrideAfterList(locked, {txtSDDValue.get(), optLarge.get(), optSmall.get(),
                                       optInches.get(), optCentimerters.get()});
}

void XFluoroAccuracyConfig::layout() {
    layoutBelowSddUnits(*Picture1);
}

// --- 700

XFluoroExposureConfig::XFluoroExposureConfig()
    : ConfigPage("XFluoroExposureConfig", {11880,
                                           3810,
                                           {2760, 0, 9555, 3015},
                                           {2760, 0, 9100, 3180},
                                           {2280, 240, 3735, 2655},
                                           {6000, 0, 3780, 3180},
                                           {120, 195, 8960, 2950},
                                           {0, 3315, 11880, 495}}) {
    Picture1 = addPicture("Picture1", fraSetup.get(), {2655, 120, 6840, 2800});
    addSddUnits(Picture1.get(), {0, 0, 2240, 600});
    addFocalSpot("fraFocalSpotSize", "Picture3", Picture1.get(), {2360, 0, 1880, 600});
    // On this page the SDD value sits beside the option groups, not inside the machine settings
    // frame. The focal spot group ends at 2360 + 1880 = 4240, the label starts at 4440, and the
    // box ends at 5475 + 720 = 6195 of the picture's 6840.
    addLabel("lblSDDValue", "22105::SDD Value", Picture1.get(), {4440, 240, 1000, 195});
    txtSDDValue = addNumericBox("txtSDDValue", Picture1.get(), {5475, 240, 720, 285},
                                [this](float v) { objectRef(config_).pSDDValue(v); });
    frameMachineSettings = addFrame("frameMachineSettings", "22107::Machine Settings",
                                    Picture1.get(), {0, 720, 6735, 2055});
    // With no input boxes in the frame, the list can take nearly its whole width: 120 + 6075 =
    // 6195 of 6735.
    addExposureList(frameMachineSettings.get(), {120, 240, 6075, 1695});
    if (auto editor = list()) {
        // Nobody handles the configuration's limit events; they are told all the same.
        editor->AddRowEvent.connect([this] {
            step([&] {
                // The configuration is told the number one above its stored count, so 4 exposures
                // give 5. The sum is formed as an int and then narrowed to eight bits, which is
                // why the cast is spelled out.
                auto& c = objectRef(config_);
                c.SetAddLimitStatus(static_cast<std::uint8_t>(c.pNoOfExposures() + 1));
            });
        });
        // The row number from the event is passed on unchanged, unlike the add case, where the
        // number is worked out from the stored count.
        editor->DeleteRowEvent.connect([this](std::uint8_t row) {
            step([&] { objectRef(config_).SetDeleteLimitStatus(row); });
        });
        editor->ButtonClickEvent.connect([this] {
            if (takeExposureCount()) {
                storeColumn(1, true);
                // Columns 2 to 5 are the four entries of the columns table in Initialize. The
                // upper bound is a literal, so it must be raised by hand when that table grows.
                for (std::uint8_t column = 2; column <= 5; ++column) {
                    storeColumn(column);
                }
            }
        });
    }
    finishCreation({optInches.get(), optCentimerters.get(), optLarge.get(), optSmall.get(),
                    txtSDDValue.get()});
}

void XFluoroExposureConfig::Initialize(const automation::Variant& vData) {
    if (beginInitialize(vData)) {
        auto& c = *config_;
        setListWidth(5850, 6250);
        step([&] { objectRef(XImportWaveform1).Left(60); });
        // These widths replace the wider ones from the constructor: the frame goes from 6735 to
        // 6435 and the picture from 6840 to 6480. The picture then ends at 2655 + 6480 = 9135,
        // leaving 120 inside fraSetup. As the values are absolute, a second Initialize sets the
        // same widths again.
        step([&] {
            frameMachineSettings->Width(6435);
            fraSetup->Width(9255);
            Picture1->Width(6480);
        });
        fillImportColumn(1);
        struct {
            const char* key;
            const char* caption;
            std::int16_t width;
        } const columns[] = {{"kVp", "22524::kVp", 800},
                             {"mA", "22110::mA", 800},
                             {"Phantom Thickness", "22565::Phantom Thickness", 1600},
                             {"Mode", "22386::Mode", 750}};
        // Column 1 is the import column, so the table starts at 2: kVp gets 2, mA 3, Phantom
        // Thickness 4 and Mode 5.
        std::uint8_t column = 2;
        for (const auto& l : columns) {
            // The lambda refers to column itself, not to a copy. The number is raised only after
            // showColumn has used it, so both calls see the same value; moving the increment
            // before the step would shift the added column.
            step([&] { objectRef(list()).Add_Columns(column, l.key, text(l.caption), l.width); });
            showColumn(column++);
        }
        showNumber(*txtSDDValue, c.pSDDValue());
        // The tests are turned round compared with the accuracy page, but the outcome is the same:
        // 1 means large or inches, and any other value means small or centimetres.
        selectOption(c.FocalSpotSize() != 1 ? *optSmall : *optLarge);
        selectOption(c.SDDUnit() != 1 ? *optCentimerters : *optInches);
        fillMeasurementSettings();
        settingsReady();
        fillOverride();
        fillCommonEditors();
    }
    endInitialize();
}

void XFluoroExposureConfig::Locked(bool locked) {
    lockWithOverrideAfterList(locked, {txtSDDValue.get(), optLarge.get(), optSmall.get(),
                                       optInches.get(), optCentimerters.get()});
}

void XFluoroExposureConfig::layout() {
    layoutBelowSddUnits(*Picture1);
}

// --- 900

XMammoAccReproConfig::XMammoAccReproConfig()
    : ConfigPage("XMammoAccReproConfig", {11325,
                                          3900,
                                          {2160, 0, 7625, 3015},
                                          {2160, 0, 9100, 3180},
                                          {2160, 240, 3735, 2655},
                                          {6000, 120, 3780, 3180},
                                          {120, 195, 8960, 2950},
                                          {0, 3525, 11325, 375}}) {
    Picture1 = addPicture("Picture1", fraSetup.get(), {2655, 120, 4900, 2800});
    // The group is kept in a member because layout needs its height to place the list.
    fraFocalSpotSize =
        addFocalSpot("fraFocalSpotSize", "Picture2", Picture1.get(), {0, 0, 1880, 600});
    frameMachineSettings = addFrame("frameMachineSettings", "22107::Machine Settings",
                                    Picture1.get(), {0, 720, 4850, 2055});
    // A plain pointer used as the parent of what follows; the member keeps the frame. The four
    // rows are 360 apart, from 360 to 1440, and the last box ends at 1440 + 285 = 1725 of the
    // frame's 2055.
    auto* frame = frameMachineSettings.get();
    addLabel("lblMachineKV", "22113::Nominal kVp Settings", frame, {120, 360, 1620, 195});
    txtMachinekV = addNumericBox("txtMachinekV", frame, {1770, 360, 720, 285},
                                 [this](float v) { objectRef(config_).pMachineKV(v); });
    addLabel("lblMachinemA", "22110::mA", frame, {120, 720, 765, 195});
    txtMachinemA = addNumericBox("txtMachinemA", frame, {1770, 720, 720, 285},
                                 [this](float v) { objectRef(config_).pMachineMA(v); });
    addLabel("lblMachinemAs", "22103::mAs", frame, {120, 1080, 840, 195});
    txtMachinemAs = addNumericBox("txtMachinemAs", frame, {1770, 1080, 720, 285},
                                  [this](float v) { objectRef(config_).pMachineMAS(v); });
    addLabel("lblMachineExposureTime", "22115::Exposure Time", frame, {120, 1440, 1590, 195});
    txtMachineExposureTime = addNumericBox("txtMachineExposureTime", frame, {1770, 1440, 720, 285},
                                           [this](float v) { objectRef(config_).pMachineTime(v); });
    // The list starts to the right of the boxes, which end at 1770 + 720 = 2490, and itself ends
    // at 2600 + 2200 = 4800 of the frame's 4850. Wider boxes would run under the list.
    addExposureList(frame, {2600, 240, 2200, 1575});
    if (auto editor = list()) {
        editor->ButtonClickEvent.connect([this] {
            if (takeExposureCount()) {
                // The import column is the only one this page sets up, so it is the only one to
                // store.
                storeColumn(1, true);
            }
        });
    }
    finishCreation({optLarge.get(), optSmall.get(), txtMachinekV.get(), txtMachinemA.get(),
                    txtMachinemAs.get(), txtMachineExposureTime.get()});
}

// Follows the same begin and end pairing as the fluoroscopic pages. There is no unit to select
// here, as the page has no inches and centimetres options.
void XMammoAccReproConfig::Initialize(const automation::Variant& vData) {
    if (beginInitialize(vData)) {
        auto& c = *config_;
        showNumber(*txtMachinekV, c.pMachineKV());
        showNumber(*txtMachinemA, c.pMachineMA());
        showNumber(*txtMachinemAs, c.pMachineMAS());
        showNumber(*txtMachineExposureTime, c.pMachineTime());
        selectOption(c.FocalSpotSize() == 1 ? *optLarge : *optSmall);
        fillMeasurementSettings();
        fillOverride();
        setListWidth(1855);
        // The frame is widened from 4850 to 4900, the full width the constructor gave the picture.
        // The picture ends at 2655 + 4900 = 7555, which leaves 120 inside fraSetup.
        step([&] {
            frameMachineSettings->Width(4900);
            fraSetup->Width(7675);
        });
        fillImportColumn(4);
        fillCommonEditors();
    }
    endInitialize();
}

void XMammoAccReproConfig::Locked(bool locked) {
    // When lockChanges answers false, neither the inputs nor the editors are touched. Otherwise
    // the page's inputs are locked first and the editors last.
    if (!lockChanges(locked)) {
        return;
    }
    lockControls({txtMachinekV.get(), txtMachinemA.get(), txtMachinemAs.get(),
                  txtMachineExposureTime.get(), optLarge.get(), optSmall.get()});
    lockEditors();
}

void XMammoAccReproConfig::layout() {
    // The result may be empty, and it is dereferenced below, so the method must leave before any
    // sizing when there is no height to work with.
    const auto H = layoutCommon(false);
    if (!H) {
        return;
    }
    fitPicture(*Picture1, 120);
    // Without the focal spot group there is no offset to work out and the list keeps its place.
    // With the group at its constructed height of 600, the offset is 600 + 720 = 1320.
    if (fraFocalSpotSize) {
        fitListBelow(*H, fraFocalSpotSize->Height() + 720);
    }
}

// --- 1100

const std::array<XMammoAECConfig::Field, 18> XMammoAECConfig::kFields = {{
    {"lblBreastThickness", "22616::Breast Thickness(cm)", "txtBreastThickness", "BT",
     &CConfigCommon::pBreastThickness, &CConfigCommon::pBreastThickness, true},
    {"lblGlandularFraction", "22119::Glandular Fraction", "txtGlandularFraction", "GF",
     &CConfigCommon::pGlandularFraction, &CConfigCommon::pGlandularFraction, true},
    {"lblMachineKV", "22113::Nominal kVp Settings", "txtMachinekV", "KV",
     &CConfigCommon::pNominalKV, &CConfigCommon::pNominalKV, true},
    {"lblSourceDetDist", "22132::SDD(cm)", "txtSourceDetDist", "SDD",
     &CConfigCommon::pSourceToDetectorDistance, &CConfigCommon::pSourceToDetectorDistance, true},
    {"lblSourceBuckyDist", "22121::SBD(cm)", "txtSourceBuckyDist", "SBD",
     &CConfigCommon::pSourceToBuckyDistance, &CConfigCommon::pSourceToBuckyDistance, true},
    {"lblEnergyCorrFactor", "22122::Energy Correction Factor", "txtEnergyCorrectionFactor", "EC",
     &CConfigCommon::pEnergyCorrectionFactor, &CConfigCommon::pEnergyCorrectionFactor, true},
    {"lblDensityControlSettings", "22123::Density Control Settings", "txtDensityControlSettings",
     "Density control settings", &CConfigCommon::pDensityControlSettings,
     &CConfigCommon::pDensityControlSettings, false},
    {"lblCassettesize", "22133::Cassette Size(cm)", "txtCassettesize", "CassetteSize",
     &CConfigCommon::pCassetteSize, &CConfigCommon::pCassetteSize, true},
    {"lblSID", "22131::SID(cm)", "txtSID", "SID", &CConfigCommon::pSID, &CConfigCommon::pSID, true},
    {"lblFilmtype", "22124::Film Type", "txtFilmType", "FilmType", &CConfigCommon::pFilmType,
     &CConfigCommon::pFilmType, false},
    {"lblFilter", "22125::Filter", "txtFilter", "Filter", &CConfigCommon::pFilter,
     &CConfigCommon::pFilter, false},
    {"lblAECMode", "22126::AEC Mode", "txtAECMode", "AEC", &CConfigCommon::pAECMode,
     &CConfigCommon::pAECMode, false},
    {"lblFieldRestriction", "22127::Field Restriction", "txtFieldRestriction", "FieldRestriction",
     &CConfigCommon::pFileldRestriction, &CConfigCommon::pFileldRestriction, false},
    {"lblImagingMode", "22128::Imaging Mode", "txtImagingMode", "IM", &CConfigCommon::pImagingMode,
     &CConfigCommon::pImagingMode, false},
    {"lblScreentype", "22129::Screen Type", "txtScreenType", "ST", &CConfigCommon::pScreenType,
     &CConfigCommon::pScreenType, false},
    {"lblTargetMaterial", "22130::Target Material", "txtTargetMaterial", "TargetMaterial",
     &CConfigCommon::pTargetMaterial, &CConfigCommon::pTargetMaterial, false},
    {"lblMeasuredHVL", "22134::Measured HVL", "txtMeasuredHVL", "HVL", &CConfigCommon::pMeasuredHVL,
     &CConfigCommon::pMeasuredHVL, true},
    {"lblPhantom", "22120::Phantom", "txtPhantom", "Phantom", &CConfigCommon::pPhantom,
     &CConfigCommon::pPhantom, false},
}};

namespace {
// The boxes in the order Initialize fills them and Locked disables them (positions in
// kFields).
constexpr std::size_t kAecFillOrder[] = {2,  11, 0,  7,  6,  5,  12, 9, 10,
                                         15, 1,  13, 16, 17, 14, 8,  4, 3};
}  // namespace

// Builds the eighteen label and box pairs from kFields instead of one by one. Position in the
// table decides the place on the page, and boxes[i] always belongs to kFields[i], which Initialize
// and Locked rely on when they go through kAecFillOrder.
XMammoAECConfig::XMammoAECConfig()
    : ConfigPage("XMammoAECConfig", {13080,
                                     3765,
                                     {2160, 0, 10720, 3135},
                                     {2160, 0, 9100, 3135},
                                     {2160, 0, 3735, 3135},
                                     {2160, 0, 3780, 3135},
                                     {120, 195, 8960, 2950},
                                     {0, 3270, 13080, 495}}) {
    // The dosimeter frame's caption has a text number of its own.
    fraDoseSettings->Caption("00000::Tavrin Settings");
    Picture1 = addPicture("Picture1", fraSetup.get(), {2655, 120, 7960, 2900});
    frameMachineSettings = addFrame("frameMachineSettings", "22107::Machine Settings",
                                    Picture1.get(), {0, 0, 7915, 2910});
    auto* frame = frameMachineSettings.get();
    std::vector<forms::VisualControl*> tabOrder;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const Field& f = kFields[i];
        // The first nine fields form the left column and the other nine the right. Rows are 295
        // apart for boxes 285 high: field 8 has its top at 200 + 295 * 8 = 2560 and ends at 2845
        // of the frame's 2910, while field 13 is row 4 on the right, at 1380. More than eighteen
        // fields would overlap the right column.
        const bool left = i < 9;
        const double top = 200 + 295 * static_cast<double>(i % 9);
        // The label sits 20 lower than its box. Left labels end at 80 + 1850 = 1930, before the
        // boxes at 1970; right labels end at 4010, before the boxes at 4050.
        addLabel(f.label, f.caption, frame,
                 {left ? 80.0 : 2800.0, top + 20, left ? 1850.0 : 1210.0, 195});
        // The member pointer is copied so that the handler does not hold a reference to the loop's
        // variables. kFields names each accessor twice, and the type of the field picks the
        // overload: get takes nothing and returns the text, set takes the typed string.
        auto set = f.set;
        boxes[i] = addTextBox(
            f.box, frame, {left ? 1970.0 : 4050.0, top, left ? 750.0 : 1000.0, 285}, f.numeric,
            [this, set](const std::string& typed) { (objectRef(config_).*set)(typed); });
        // A placeholder such as BT or GF, which stays in the box until Initialize puts the stored
        // text there.
        boxes[i]->Text(f.design);
        // This order follows kFields, down the left column and then the right, and is independent
        // of kAecFillOrder.
        tabOrder.push_back(boxes[i].get());
    }
    // The list lies in the frame's empty right-hand part.
    addExposureList(frame, {5100, 240, 2500, 2415});
    if (auto editor = list()) {
        editor->ButtonClickEvent.connect([this] {
            if (takeExposureCount()) {
                storeColumn(1, true);
                storeColumn(2);
            }
        });
    }
    finishCreation(tabOrder);
}

void XMammoAECConfig::Initialize(const automation::Variant& vData) {
    if (beginInitialize(vData)) {
        auto& c = *config_;
        // kAecFillOrder holds each position from 0 to 17 exactly once, starting with the nominal
        // kVp (2), the AEC mode (11) and the breast thickness (0). A field added to kFields but
        // not there would keep its placeholder and would not be locked.
        for (const std::size_t i : kAecFillOrder) {
            // Shown as stored: no number conversion.
            step([&] { boxes[i]->Text((c.*kFields[i].get)()); });
        }
        fillMeasurementSettings();
        fillOverride();
        step([&] { frameMachineSettings->Width(8050); });
        // The two widths below grow relative to their current value, so without the flag each
        // further Initialize would add another 100. The frame's width above is absolute and needs
        // no guard. The flag is set before the steps, so they are not repeated even if one fails.
        // The picture's constructed 7960 becomes 8060, enough for the frame's 8050.
        if (!widened_) {
            widened_ = true;
            step([&] { fraSetup->Width(fraSetup->Width() + 100); });
            step([&] { Picture1->Width(Picture1->Width() + 100); });
        }
        setListWidth(2515, 2860);
        fillImportColumn(2);
        // The key and the caption differ on purpose of use: the column is added under the key AEC
        // mAS, while its heading is the text for mAs.
        step([&] { objectRef(list()).Add_Columns(2, "AEC mAS", text("22103::mAs"), 700); });
        showColumn(2);
        fillCommonEditors();
    }
    endInitialize();
}

void XMammoAECConfig::Locked(bool locked) {
    if (!lockChanges(locked)) {
        return;
    }
    // Goes through the same positions as Initialize, handing over one box per call, so a single
    // table decides which boxes are filled and which are locked.
    for (const std::size_t i : kAecFillOrder) {
        lockControls({boxes[i].get()});
    }
    lockEditors();
}

void XMammoAECConfig::layout() {
    // As on the reproducibility page, an empty result ends the method before anything is resized.
    // The list offset is a fixed 600 here, since there is no focal spot group to measure.
    const auto H = layoutCommon(false);
    if (!H) {
        return;
    }
    fitPicture(*Picture1, 60);
    fitListBelow(*H, 600);
}

// --- 1200

XMammoRadiationConfig::XMammoRadiationConfig()
    : ConfigPage("XMammoRadiationConfig", {11280,
                                           3810,
                                           {2040, 0, 8880, 3015},
                                           {2040, 0, 9100, 3180},
                                           {2400, 120, 3735, 2655},
                                           {6240, 0, 3780, 3180},
                                           {120, 195, 8960, 2950},
                                           {0, 3315, 11160, 495}}) {
    Picture1 = addPicture("Picture1", fraSetup.get(), {2655, 120, 6105, 2800});
    frameMachineSettings = addFrame("frameMachineSettings", "22107::Machine Settings",
                                    Picture1.get(), {0, 0, 6045, 2775});
    auto* frame = frameMachineSettings.get();
    // The five rows are 405 apart, from 360 to 1980, and the last box ends at 1980 + 285 = 2265 of
    // the frame's 2775.
    addLabel("lblSDDValue", "22132::SDD(cm)", frame, {120, 360, 1185, 195});
    txtSDDValue = addNumericBox("txtSDDValue", frame, {1345, 360, 800, 285},
                                [this](float v) { objectRef(config_).pMachineSDD(v); });
    addLabel("lblMachineKV", "22524::kVp", frame, {120, 765, 825, 195});
    txtMachinekV = addNumericBox("txtMachinekV", frame, {1345, 765, 800, 285},
                                 [this](float v) { objectRef(config_).pMachineKV(v); });
    addLabel("lblExposureTime", "22115::Exposure Time", frame, {120, 1170, 1200, 195});
    txtExposureTime = addNumericBox("txtExposureTime", frame, {1345, 1170, 800, 285},
                                    [this](float v) { objectRef(config_).pMachineTime(v); });
    // The limit of seven characters applies to the three numeric boxes alone; the anode and filter
    // boxes, created below, hold free text and get no limit here.
    for (auto* box : {txtSDDValue.get(), txtMachinekV.get(), txtExposureTime.get()}) {
        box->MaxLength(7);
    }
    addLabel("lblAnode", "22138::Anode(Target)", frame, {120, 1575, 1200, 195});
    // A text box hands its handler the typed string, whereas the numeric boxes above deliver a
    // float.
    txtAnode = addTextBox("txtAnode", frame, {1345, 1575, 800, 285}, false,
                          [this](const std::string& t) { objectRef(config_).pMachineAnode(t); });
    addLabel("lblFilter", "22125::Filter", frame, {120, 1980, 870, 195});
    txtFilter = addTextBox("txtFilter", frame, {1345, 1980, 800, 285}, false,
                           [this](const std::string& t) { objectRef(config_).pMachineFilter(t); });
    addExposureList(frame, {2235, 240, 3645, 2295});
    if (auto editor = list()) {
        editor->ButtonClickEvent.connect([this] {
            if (takeExposureCount()) {
                // Column 1 is the import column, 2 the SID and 3 the mAs, as set up in Initialize;
                // the numbers in both places have to change together.
                storeColumn(1, true);
                storeColumn(2);
                storeColumn(3);
            }
        });
    }
    finishCreation({txtSDDValue.get(), txtMachinekV.get(), txtExposureTime.get(), txtAnode.get(),
                    txtFilter.get()});
}

void XMammoRadiationConfig::Initialize(const automation::Variant& vData) {
    if (beginInitialize(vData)) {
        auto& c = *config_;
        showNumber(*txtSDDValue, c.pMachineSDD());
        showNumber(*txtMachinekV, c.pMachineKV());
        showNumber(*txtExposureTime, c.pMachineTime());
        // Anode and filter are text already and go into their boxes directly, while the three
        // numbers above pass through showNumber.
        step([&] { txtAnode->Text(c.pMachineAnode()); });
        step([&] { txtFilter->Text(c.pMachineFilter()); });
        fillMeasurementSettings();
        fillOverride();
        setListWidth(3355, 3700);
        fillImportColumn(2);
        // The keys MR SID and MR mAS name the columns; the headings come from the separate caption
        // texts.
        step([&] { objectRef(list()).Add_Columns(2, "MR SID", text("22131::SID(cm)"), 800); });
        showColumn(2);
        step([&] { objectRef(list()).Add_Columns(3, "MR mAS", text("22103::mAs"), 800); });
        showColumn(3);
        fillCommonEditors();
    }
    endInitialize();
}

void XMammoRadiationConfig::Locked(bool locked) {
    lockWithOverrideAfterList(locked, {txtMachinekV.get(), txtSDDValue.get(), txtExposureTime.get(),
                                       txtAnode.get(), txtFilter.get()});
}

void XMammoRadiationConfig::layout() {
    // Nothing is resized when the shared layout gives no height. Otherwise the picture's height is
    // set first, from the frame's top and height (0 + 2775 as constructed), and the list is fitted
    // afterwards.
    const auto H = layoutCommon(false);
    if (!H) {
        return;
    }
    // The picture box keeps its width; its height follows the machine settings frame.
    setHeight(*Picture1, frameMachineSettings->Top() + frameMachineSettings->Height());
    fitListBelow(*H, 720);
}

}  // namespace testlib
