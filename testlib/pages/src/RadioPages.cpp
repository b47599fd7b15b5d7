// The radiographic pages: reproducibility (100), accuracy (200) and linearity (300).
#include <automation/error.h>

#include "testlib/ConfigPages.h"
#include "testlib/MMiscUtils.h"

namespace testlib {

namespace {
using automation::objectRef;
}

// --- 100

XRadioReproConfig::XRadioReproConfig()
    : ConfigPage("XRadioReproConfig", {11295,
                                       3825,
                                       {2160, 0, 9100, 3180},
                                       {2160, 0, 9100, 3180},
                                       {2160, 0, 3735, 3180},
                                       {2160, 0, 3780, 3180},
                                       {120, 200, 8955, 2955},
                                       {0, 3330, 11295, 495}}) {
    // Everything that belongs to the fluoroscopy-free settings hangs from this picture, which
    // layout() later places as one block. The handlers below look config_ up when they run, so
    // they can be connected before Initialize has supplied it.
    Picture1 = addPicture("Picture1", fraSetup.get(), {2655, 120, 6350, 2800});
    addSddUnits(Picture1.get(), {0, 0, 2240, 600});
    auto generator = addFrame("frameGeneratorSetup", "22139::Generator Setup", Picture1.get(),
                              {2360, 0, 1960, 600});
    auto holder = addPicture("Picture3", generator.get(), {120, 240, 1770, 195});
    // Both options lead to the same handler, which ignores the bool it is passed and reads optmAs
    // itself. The result therefore doesn't depend on which of the two options reported the change.
    optmAs = addOption("optmAs", "22103::mAs", holder.get(), {0, 0, 650, 195},
                       [this](bool) { switchGeneratorSetup(); });
    optmATime = addOption("optmATime", "22140::mA*Time", holder.get(), {770, 0, 1000, 195},
                          [this](bool) { switchGeneratorSetup(); });
    addFocalSpot("frameFocalSpotSize", "Picture4", Picture1.get(), {4440, 0, 1880, 600});
    frameMachineSettings = addFrame("frameMachineSettings", "22107::Machine Settings",
                                    Picture1.get(), {0, 720, 4400, 2055});
    auto* frame = frameMachineSettings.get();
    addLabel("lblSDDValue", "22105::SDD Value", frame, {120, 360, 1000, 195});
    txtSDDValue = addNumericBox("txtSDDValue", frame, {1155, 360, 720, 285},
                                [this](float v) { objectRef(config_).pSDDValue(v); });
    addLabel("lblMachineKV", "22524::kVp", frame, {120, 765, 825, 195});
    txtMachinekV = addNumericBox("txtMachinekV", frame, {1155, 765, 720, 285},
                                 [this](float v) { objectRef(config_).pMachineKV(v); });
    lblMachinemAs = addLabel("lblMachinemAs", "22103::mAs", frame, {120, 1170, 840, 195});
    txtMachinemAs = addNumericBox("txtMachinemAs", frame, {1155, 1170, 720, 285},
                                  [this](float v) { objectRef(config_).pMachineMAS(v); });
    lblMachinemA = addLabel("lblMachinemA", "22110::mA", frame, {120, 1170, 765, 195});
    txtMachinemA = addNumericBox("txtMachinemA", frame, {1155, 1170, 720, 285},
                                 [this](float v) { objectRef(config_).pMachineMA(v); });
    lblMachinemSec = addLabel("lblMachinemSec", "22142::mSec", frame, {120, 1575, 945, 195});
    txtMachinemsec = addNumericBox("txtMachinemsec", frame, {1155, 1575, 720, 285},
                                   [this](float v) { objectRef(config_).pMachineTime(v); });
    // The mA pair shares the mAs pair's place: the mAs set-up shows until Initialize.
    lblMachinemA->Visible(false);
    txtMachinemA->Visible(false);
    lblMachinemSec->Visible(false);
    txtMachinemsec->Visible(false);
    addExposureList(frame, {1995, 240, 2300, 1600});
    // Without a list there is nothing to connect, and the rest of the page is still built.
    if (auto editor = list()) {
        editor->ButtonClickEvent.connect([this] {
            // The count comes first, and column 1 is stored only if taking it succeeded, so the
            // column is never written against a count that was refused.
            if (takeExposureCount()) {
                storeColumn(1, true);
            }
        });
    }
    finishCreation({optInches.get(), optCentimerters.get(), optmAs.get(), optmATime.get(),
                    optLarge.get(), optSmall.get(), txtSDDValue.get(), txtMachinekV.get(),
                    txtMachinemAs.get(), txtMachinemA.get(), txtMachinemsec.get()});
}

// Shows the boxes of the chosen set-up and records the choice in the settings. The numbers aren't
// converted or cleared: the mAs box and the mA and time boxes keep their own values while hidden,
// so switching back brings the earlier entry into view again.
void XRadioReproConfig::switchGeneratorSetup() {
    const bool mAs = optmAs->Value();
    // The lambdas capture mAs by reference, which relies on step running them before this method
    // returns.
    step([&] {
        txtMachinemA->Visible(!mAs);
        lblMachinemA->Visible(!mAs);
        txtMachinemsec->Visible(!mAs);
        lblMachinemSec->Visible(!mAs);
        txtMachinemAs->Visible(mAs);
        lblMachinemAs->Visible(mAs);
    });
    // The settings hold the set-up as 1 for mAs and 2 for mA × time. Initialize and the other two
    // pages use the same numbers.
    step([&] { objectRef(config_).GeneratorSetup(mAs ? 1 : 2); });
}

void XRadioReproConfig::Initialize(const automation::Variant& vData) {
    // config_ is dereferenced next without a check, so a true result has to mean that it is set.
    if (beginInitialize(vData)) {
        auto& c = *config_;
        // Any value other than 2 opens as mAs. A stored 0, for example, shows the mAs box and
        // hides the mA and time pairs.
        if (c.GeneratorSetup() != 2) {
            step([&] {
                txtMachinemAs->Visible(true);
                lblMachinemAs->Visible(true);
                lblMachinemA->Visible(false);
                txtMachinemA->Visible(false);
                lblMachinemSec->Visible(false);
                txtMachinemsec->Visible(false);
            });
            selectOption(*optmAs);
        } else {
            step([&] {
                txtMachinemAs->Visible(false);
                lblMachinemAs->Visible(false);
                lblMachinemA->Visible(true);
                txtMachinemA->Visible(true);
                lblMachinemSec->Visible(true);
                txtMachinemsec->Visible(true);
            });
            selectOption(*optmATime);
        }
        // The hidden boxes are filled as well as the visible ones, because switchGeneratorSetup
        // changes visibility alone and would otherwise reveal a box that was never loaded.
        showNumber(*txtMachinekV, c.pMachineKV());
        showNumber(*txtMachinemA, c.pMachineMA());
        showNumber(*txtMachinemAs, c.pMachineMAS());
        showNumber(*txtMachinemsec, c.pMachineTime());
        showNumber(*txtSDDValue, c.pSDDValue());
        // For both settings 1 picks the first choice, large or inches, and any other value falls
        // to small or centimetres.
        selectOption(c.FocalSpotSize() != 1 ? *optSmall : *optLarge);
        selectOption(c.SDDUnit() != 1 ? *optCentimerters : *optInches);
        fillMeasurementSettings();
        setListWidth(1855);
        fillImportColumn(2);
        fillOverride();
        fillCommonEditors();
    }
    // Runs even when beginInitialize returned false, so the two calls stay paired on both paths.
    endInitialize();
}

void XRadioReproConfig::Locked(bool locked) {
    // On false nothing below is touched. The new state isn't handed to lockControls or
    // lockEditors, so this call has to come before them.
    if (!lockChanges(locked)) {
        return;
    }
    lockControls({txtMachinekV.get(), txtMachinemA.get(), txtMachinemAs.get(), txtMachinemsec.get(),
                  txtSDDValue.get(), optLarge.get(), optSmall.get(), optmAs.get(), optmATime.get(),
                  optInches.get(), optCentimerters.get()});
    lockEditors();
}

void XRadioReproConfig::layout() {
    layoutBelowSddUnits(*Picture1, true);
}

// --- 200

namespace {
// One column as the list wants it. The key is passed on as it stands, while the caption stays in
// its "number::text" form until text() turns it into the displayed wording, which lets the table
// be constant.
struct ListColumn {
    const char* key;
    const char* caption;
    std::int16_t width;
};
// Columns 2 to 4, then 5 as mAs, 5 as mA, 6.
constexpr ListColumn kAccuracyColumns[] = {
    {"Focal Spot Size", "22106::Focal Spot Size", 1350},
    {"Pass Fail Criterion", "23007::Pass/Fail Criterion", 2400},
    {"kVp", "22524::kVp", 800},
    {"mAs", "22103::mAs", 800},
    {"mA", "22110::mA", 700},
    {"mSec", "22142::mSec", 800},
};
// Zero-based places in the table above, to be kept in step with its order. Columns 2 to 4 are
// found as column - 2, but column 5 has two entries, so from there on the places have to be named.
constexpr std::size_t kMasColumn = 3, kMaColumn = 4, kTimeColumn = 5;
}  // namespace

XRadioAccuracyConfig::XRadioAccuracyConfig()
    : ConfigPage("XRadioAccuracyConfig", {12180,
                                          3750,
                                          {2160, 120, 10400, 3015},
                                          {2160, 0, 9100, 3180},
                                          {2400, 240, 3735, 2655},
                                          {6240, 0, 3780, 3180},
                                          {120, 195, 8960, 2950},
                                          {0, 3255, 11265, 495}}) {
    // On this page kVp, mAs, mA and time vary by exposure and are columns of the list. That leaves
    // the SDD value as the one number box, and the machine settings frame is given over to the
    // list.
    Picture3 = addPicture("Picture3", fraSetup.get(), {2655, 120, 7610, 2800});
    addSddUnits(Picture3.get(), {0, 0, 2240, 600});
    auto generator = addFrame("frameGeneratorSetup", "22139::Generator Setup", Picture3.get(),
                              {2360, 0, 1960, 600});
    auto holder = addPicture("Picture1", generator.get(), {120, 240, 1770, 195});
    optmAs = addOption("optmAs", "22103::mAs", holder.get(), {0, 0, 650, 195},
                       [this](bool) { switchGeneratorColumns(); });
    optmATime = addOption("optmATime", "22140::mA*Time", holder.get(), {770, 0, 1000, 195},
                          [this](bool) { switchGeneratorColumns(); });
    addLabel("lblSDDValue", "22105::SDD Value", Picture3.get(), {4440, 240, 1000, 195});
    txtSDDValue = addNumericBox("txtSDDValue", Picture3.get(), {5475, 240, 720, 285},
                                [this](float v) { objectRef(config_).pSDDValue(v); });
    frameMachineSettings = addFrame("frameMachineSettings", "22107::Machine Settings",
                                    Picture3.get(), {0, 720, 7610, 2055});
    addExposureList(frameMachineSettings.get(), {120, 240, 7425, 1695});
    if (auto editor = list()) {
        // Rows count from 1 in these events, which leaves 0 free to tell rowsChanged that a row
        // was added and not deleted.
        editor->AddRowEvent.connect([this] { rowsChanged(0); });
        editor->DeleteRowEvent.connect([this](std::uint8_t row) { rowsChanged(row); });
        editor->FSSClick.connect([this](std::uint8_t row, std::uint8_t column, std::uint8_t value) {
            step([&] {
                // List rows start at 1 and settings rows at 0, so row 3 is stored in row 2. Row 0
                // is skipped because it would become -1. The column number is the same on both
                // sides here.
                if (row > 0) {
                    objectRef(config_).SetValue(row - 1, column, std::to_string(value));
                }
            });
        });
        // The list names the criterion's column plus 1.
        editor->PFCriterionClick.connect(
            [this](std::uint8_t row, std::uint8_t column, std::uint8_t value) {
                // A click on row 2 that names column 4 is stored in row 1, column 3, the
                // criterion's own column. Both numbers are lowered by one, so a zero in either is
                // ignored.
                step([&] {
                    if (row > 0 && column > 0) {
                        objectRef(config_).SetValue(row - 1, column - 1, std::to_string(value));
                    }
                });
            });
    }
    finishCreation(
        {optInches.get(), optCentimerters.get(), optmAs.get(), optmATime.get(), txtSDDValue.get()});
}

// Adds a column with the key, caption and width that suit the current set-up. The set-up must
// already be in config_ when column 5 is asked for: under set-up 2 it takes table place 4, mA, and
// otherwise place 3, mAs. Column must be at least 2, or the subtraction below wraps round.
void XRadioAccuracyConfig::addColumn(std::uint8_t column) {
    // Column 5 is the mA column under mA × time.
    std::size_t which = column - 2;
    if (column == 5) {
        which = config_->GeneratorSetup() == 2 ? kMaColumn : kMasColumn;
    } else if (column == 6) {
        // Plain subtraction would give 4 here, the mA entry, because column 5 takes up two places
        // in the table.
        which = kTimeColumn;
    }
    const ListColumn& c = kAccuracyColumns[which];
    step([&] { objectRef(list()).Add_Columns(column, c.key, text(c.caption), c.width); });
}

void XRadioAccuracyConfig::Initialize(const automation::Variant& vData) {
    if (beginInitialize(vData)) {
        auto& c = *config_;
        step([&] { objectRef(XImportWaveform1).Left(60); });
        setListWidth(6775, 7110);
        step([&] {
            frameMachineSettings->Width(7235);
            fraSetup->Width(9995);
            Picture3->Width(7250);
        });
        // The minimum and the count go to the list before columns are added and filled.
        step([&] { objectRef(list()).pMiniNoOfExposures(1); });
        step([&] { objectRef(list()).pNoOfExposures(c.pNoOfExposures()); });
        // Column 1 is shown below without being added here, so the list has to bring it along
        // itself. The table place is column - 2: 2 gives 0 and 4 gives 2.
        for (std::uint8_t column = 2; column <= 4; ++column) {
            step([&] {
                const ListColumn& l = kAccuracyColumns[column - 2];
                objectRef(list()).Add_Columns(column, l.key, text(l.caption), l.width);
            });
        }
        for (std::uint8_t column = 1; column <= 4; ++column) {
            // The flag for column 1 matches the one rowsChanged passes to storeColumn for the same
            // column. The last flag is set for kVp here and for the mAs, mA and time columns
            // further down.
            showColumn(column, column == 1, column == 4);
        }
        if (c.GeneratorSetup() == 2) {
            selectOption(*optmATime);
            addColumn(5);
            addColumn(6);
            mA_ = showColumn(5, false, true);
            time_ = showColumn(6, false, true);
            // Column 5 of the settings means mA or mAs depending on the set-up. To read the hidden
            // mAs values the set-up is turned to 1 for a moment, then put back to 2. Leaving out
            // the second call would store the wrong set-up.
            c.GeneratorSetup(1);
            mAs_ = localizedColumn(5);
            c.GeneratorSetup(2);
        } else {
            selectOption(*optmAs);
            addColumn(5);
            mAs_ = showColumn(5, false, true);
            // The same turn the other way: under set-up 2, columns 5 and 6 yield the hidden mA and
            // time values, after which mAs is current again.
            c.GeneratorSetup(2);
            mA_ = localizedColumn(5);
            time_ = localizedColumn(6);
            c.GeneratorSetup(1);
        }
        showNumber(*txtSDDValue, c.pSDDValue());
        selectOption(c.SDDUnit() == 1 ? *optInches : *optCentimerters);
        fillMeasurementSettings();
        fillOverride();
        fillCommonEditors();
    }
    endInitialize();
}

// Exchanges the generator columns when the option changes: store what is shown, remove it, change
// the set-up, then add and fill the other columns. The outgoing values stay in mA_ and time_, or
// in mAs_, so that rowsChanged can keep them at the right length while hidden.
void XRadioAccuracyConfig::switchGeneratorColumns() {
    // An option may change before the settings are loaded, when the columns to be exchanged
    // needn't exist yet.
    if (!settingsLoaded_ || !config_) {
        return;
    }
    auto& c = *config_;
    if (optmAs->Value()) {
        // Must run while the set-up is still 2, as column 5 would otherwise be stored as mAs.
        mA_ = storeColumn(5);
        time_ = storeColumn(6);
        // The higher column goes first, so removing column 5 can't move column 6 before its turn.
        step([&] { objectRef(list()).Remove_Column(6); });
        step([&] { objectRef(list()).Remove_Column(5); });
        // Belongs between storing and adding: addColumn chooses the caption by the set-up, and the
        // values shown for column 5 depend on it too.
        c.GeneratorSetup(1);
        addColumn(5);
        mAs_ = showColumn(5, false, true);
    } else {
        mAs_ = storeColumn(5);
        step([&] { objectRef(list()).Remove_Column(5); });
        // As in the branch above, the set-up changes after mAs has been stored and before columns
        // 5 and 6 are added.
        c.GeneratorSetup(2);
        addColumn(5);
        addColumn(6);
        mA_ = showColumn(5, false, true);
        time_ = showColumn(6, false, true);
    }
}

// An exposure added (deletedRow 0) or removed: the count and the shown columns from the list,
// the hidden generator values grown or shrunk with them.
void XRadioAccuracyConfig::rowsChanged(std::uint8_t deletedRow) {
    // The count is taken into the settings first, so the n read below is the number after the
    // change.
    if (!config_ || !takeExposureCount()) {
        return;
    }
    auto& c = *config_;
    const std::uint8_t n = c.pNoOfExposures();
    // The list has already gained or lost the row in its shown columns, so these are simply read
    // back.
    for (std::uint8_t column = 1; column <= 4; ++column) {
        storeColumn(column, column == 1);
    }
    // Brings a value set that has no column on screen to the new length, then hands it to the
    // settings. Here which isn't a column number: 1 stands for mA, 2 for mAs and 3 for time.
    const auto hidden = [&](TextColumn& values, std::uint8_t which, const char* fill) {
        step([&] {
            if (deletedRow == 0) {
                extendHidden(values, n, fill);
            } else {
                // Values are indexed from 0, so deleting list row 3 removes index 2. Dropping the
                // last value instead would leave the later rows paired with the wrong exposure.
                removeHidden(values, deletedRow - 1, n);
            }
            c.ReDimArrayData(which, values);
        });
    };
    // The set on screen is read from the list and the other one is resized. Under set-up 2 that
    // means mA and time are stored and mAs is adjusted.
    if (c.GeneratorSetup() == 2) {
        mA_ = storeColumn(5);
        time_ = storeColumn(6);
        hidden(mAs_, 2, "10");
    } else {
        mAs_ = storeColumn(5);
        // With mAs shown there are two hidden sets to adjust, and an added exposure gets 10 for mA
        // and 100 for time.
        hidden(mA_, 1, "10");
        hidden(time_, 3, "100");
    }
}

void XRadioAccuracyConfig::Locked(bool locked) {
    lockWithOverrideAfterList(locked, {txtSDDValue.get(), optmAs.get(), optmATime.get(),
                                       optInches.get(), optCentimerters.get()});
}

void XRadioAccuracyConfig::layout() {
    layoutBelowSddUnits(*Picture3);
}

// --- 300

XRadioLinearityConfig::XRadioLinearityConfig()
    : ConfigPage("XRadioLinearityConfig", {12080,
                                           3810,
                                           {2160, 0, 10100, 3015},
                                           {2160, 0, 9100, 3180},
                                           {2160, 240, 3735, 2655},
                                           {6120, 0, 3780, 3180},
                                           {120, 195, 8960, 2950},
                                           {0, 3300, 11265, 510}}) {
    // Here kVp and time are single boxes that hold for the whole series, while mAs or mA varies by
    // exposure in column 4 of the grid.
    Picture3 = addPicture("Picture3", fraSetup.get(), {2655, 120, 7400, 2800});
    addSddUnits(Picture3.get(), {0, 0, 2240, 600});
    auto generator = addFrame("frameGeneratorSetup", "22139::Generator Setup", Picture3.get(),
                              {2360, 0, 1960, 600});
    auto holder = addPicture("Picture1", generator.get(), {120, 240, 1770, 195});
    optmAs = addOption("optmAs", "22103::mAs", holder.get(), {0, 0, 650, 195},
                       [this](bool) { switchGeneratorSetup(); });
    optmATime = addOption("optmATime", "22140::mA*Time", holder.get(), {770, 0, 1000, 195},
                          [this](bool) { switchGeneratorSetup(); });
    frameMachineSettings = addFrame("frameMachineSettings", "22107::Machine Settings",
                                    Picture3.get(), {0, 720, 7300, 2055});
    auto* frame = frameMachineSettings.get();
    addLabel("lblSDD", "22105::SDD Value", frame, {120, 360, 1000, 195});
    txtSDD = addNumericBox("txtSDD", frame, {1155, 360, 720, 285},
                           [this](float v) { objectRef(config_).pSDDValue(v); });
    addLabel("lblMachineKV", "22524::kVp", frame, {120, 765, 825, 195});
    txtMachinekV = addNumericBox("txtMachinekV", frame, {1155, 765, 720, 285},
                                 [this](float v) { objectRef(config_).pMachineKV(v); });
    lblmSec = addLabel("lblmSec", "22142::msec", frame, {120, 1170, 945, 195});
    txtMachineTime = addNumericBox("txtMachineTime", frame, {1155, 1170, 720, 285},
                                   [this](float v) { objectRef(config_).pMachineTime(v); });
    addExposureGrid(frame, {1995, 240, 5250, 1695});
    if (auto editor = grid()) {
        // The same convention as on the accuracy page: 0 for an added row, otherwise the deleted
        // row counted from 1.
        editor->AddRow.connect([this] { rowsChanged(0); });
        editor->DeleteRow.connect([this](std::uint8_t row) { rowsChanged(row); });
        editor->ItemClickEvent.connect(
            [this](std::uint8_t row, std::uint8_t column) { itemClicked(row, column); });
        editor->FSSClick.connect([this](std::uint8_t row, std::uint8_t column, std::uint8_t value) {
            step([&] {
                if (row > 0) {
                    // Stores 1 as "1" and any other value as "0", so a 2 from the grid ends up as
                    // "0". The accuracy page stores the number as it comes.
                    objectRef(config_).SetValue(row - 1, column, value == 1 ? "1" : "0");
                }
            });
        });
    }
    finishCreation({optInches.get(), optCentimerters.get(), optmAs.get(), optmATime.get(),
                    txtSDD.get(), txtMachinekV.get(), txtMachineTime.get()});
}

void XRadioLinearityConfig::Initialize(const automation::Variant& vData) {
    if (beginInitialize(vData)) {
        auto& c = *config_;
        const auto g = grid();
        // The grid is initialized before it receives its limits, count and columns.
        step([&] { objectRef(g).Initialize(); });
        step([&] {
            objectRef(XImportWaveform1).Width(5100);
            frameMachineSettings->Width(7125);
            fraSetup->Width(9900);
            Picture3->Width(7600);
        });
        // Linearity starts from two exposures, where the accuracy page accepts one.
        step([&] { objectRef(g).pMiniNoOfExposures(2); });
        step([&] { objectRef(g).pNoOfExposures(c.pNoOfExposures()); });
        step([&] { objectRef(g).Add_Columns(2, "Adjacent", text("23126::Adjacent"), 900); });
        step([&] {
            objectRef(g).Add_Columns(3, "Focal Spot Size", text("22106::Focal Spot Size"), 1200);
        });
        // Columns 1 and 2 hold the marks that itemClicked turns, and column 3 holds the focal
        // spot. Column 1 isn't added by the page, unlike 2 to 4.
        showColumn(1, true);
        showColumn(2, true);
        showColumn(3);
        // ReDim is given the count less one, 3 for four exposures. With no exposures that would be
        // -1, hence the check.
        if (c.pNoOfExposures() > 0) {
            mA_.ReDim(c.pNoOfExposures() - 1);
            mAs_.ReDim(c.pNoOfExposures() - 1);
        }
        if (c.GeneratorSetup() == 2) {
            selectOption(*optmATime);
            step([&] {
                txtMachineTime->Visible(true);
                lblmSec->Visible(true);
            });
            step([&] { objectRef(g).Add_Columns(4, "Set mA", text("22537::Set mA"), 900); });
            mA_ = showColumn(4, false, true);
            // Column 4 of the settings follows the set-up, so it is switched to 1 just long enough
            // to read the hidden mAs values and then restored.
            c.GeneratorSetup(1);
            mAs_ = localizedColumn(4);
            c.GeneratorSetup(2);
        } else {
            selectOption(*optmAs);
            step([&] { txtMachineTime->Visible(false); });
            step([&] { objectRef(g).Add_Columns(4, "Set mAs", text("22538::Set mAs"), 900); });
            step([&] { lblmSec->Visible(false); });
            mAs_ = showColumn(4, false, true);
            // The mirror case: set-up 2 is made current while the hidden mA values are read, then
            // 1 is put back.
            c.GeneratorSetup(2);
            mA_ = localizedColumn(4);
            c.GeneratorSetup(1);
        }
        showNumber(*txtMachinekV, c.pMachineKV());
        showNumber(*txtMachineTime, c.pMachineTime());
        showNumber(*txtSDD, c.pSDDValue());
        selectOption(c.SDDUnit() == 1 ? *optInches : *optCentimerters);
        // fillOverride is handed over as a callback here, whereas the other two pages call it
        // themselves afterwards.
        fillMeasurementSettings([this] { fillOverride(); });
        fillCommonEditors();
    }
    endInitialize();
}

// Exchanges column 4 between mAs and mA. On a change to mAs, the shown mA values are stored and
// kept in mA_, "Set mA" gives way to "Set mAs" in the same place, and the mAs values are shown and
// kept in mAs_. The time box is visible for mA × time alone.
void XRadioLinearityConfig::switchGeneratorSetup() {
    if (!settingsLoaded_ || !config_) {
        return;
    }
    auto& c = *config_;
    const bool mAs = optmAs->Value();
    step([&] {
        txtMachineTime->Visible(!mAs);
        lblmSec->Visible(!mAs);
    });
    (mAs ? mA_ : mAs_) = storeColumn(4);
    step([&] { objectRef(grid()).Remove_Column(4); });
    step([&] {
        objectRef(grid()).Add_Columns(4, mAs ? "Set mAs" : "Set mA",
                                      text(mAs ? "22538::Set mAs" : "22537::Set mA"), 900);
    });
    // Has to follow storeColumn and precede showColumn, since the set-up decides whether column 4
    // means mAs or mA.
    c.GeneratorSetup(mAs ? 1 : 2);
    (mAs ? mAs_ : mA_) = showColumn(4, false, true);
}

// Follows an added or deleted exposure. The shown columns are read back from the grid, and the
// generator values not on screen are adjusted here. There is one such set, not two as on the
// accuracy page, because time isn't a column.
void XRadioLinearityConfig::rowsChanged(std::uint8_t deletedRow) {
    if (!config_ || !takeExposureCount()) {
        return;
    }
    auto& c = *config_;
    const std::uint8_t n = c.pNoOfExposures();
    for (std::uint8_t column = 1; column <= 3; ++column) {
        storeColumn(column);
    }
    const bool mAsShown = c.GeneratorSetup() != 2;
    (mAsShown ? mAs_ : mA_) = storeColumn(4);
    // A reference, so the calls below change the member itself and the next switch or row change
    // starts from the adjusted values.
    TextColumn& hidden = mAsShown ? mA_ : mAs_;
    step([&] {
        if (deletedRow == 0) {
            extendHidden(hidden, n, "10");
        } else {
            removeHidden(hidden, deletedRow - 1, n);
        }
        // With mAs on screen the hidden set is mA, number 1; with mA on screen it is mAs, number
        // 2.
        c.ReDimArrayData(mAsShown ? 1 : 2, hidden);
    });
}

// Copies the clicked cell to the settings, first turning it if it is a mark. Row 0 is ignored
// because the settings row is row - 1.
void XRadioLinearityConfig::itemClicked(std::uint8_t row, std::uint8_t column) {
    if (row == 0) {
        return;
    }
    std::string value;
    step([&] { value = objectRef(grid()).GetValue(row, column); });
    if (column == 1 || column == 2) {
        // The page turns the marks itself.
        const bool ticked = ParseInvariantNumber(value) == 1;
        // A cell that reads as 1 becomes "0", and one that reads as another number becomes "1".
        value = std::string(1, ticked ? '0' : '1');
        step([&] { objectRef(grid()).SetValue(row, column, value, true); });
    }
    // The grid uses row and the settings row - 1, so a click in row 3 is stored in row 2. For
    // columns past 2 the text goes over as the grid gave it.
    step([&] { objectRef(config_).SetValue(row - 1, column, value); });
}

void XRadioLinearityConfig::Locked(bool locked) {
    if (!lockChanges(locked)) {
        return;
    }
    lockControls({txtSDD.get(), txtMachineTime.get(), txtMachinekV.get(), optmAs.get(),
                  optmATime.get(), optInches.get(), optCentimerters.get(), chkOverride.get()});
    // The override box is locked with the page's own controls above, so it has no step in this
    // list.
    lockSteps({LockStep::testGuide, LockStep::measurement, LockStep::list, LockStep::dosimeter,
               LockStep::mas});
}

void XRadioLinearityConfig::layout() {
    layoutBelowSddUnits(*Picture3);
}

}  // namespace testlib
