// Recording stand-ins of the editors and the help panel a configuration page embeds: every
// call goes into one ordered log; a let that changes a value raises the event the operator's
// action would, a let of the value held raises nothing. The list and grid keep their cells.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <automation/object.h>
#include <forms/Frame.h>
#include <forms/UserControl.h>
#include <host/LanguageService.h>
#include <host/testguide/XHelpText.h>

#include "testlib/ConfigEditors.h"
#include "testlib/MMiscUtils.h"

namespace testlib::testing {

inline std::vector<std::string>& editorLog() {
    static std::vector<std::string> log;
    return log;
}
inline void record(const std::string& entry) {
    editorLog().push_back(entry);
}
template <typename T>
std::string shown(const T& value) {
    std::ostringstream out;
    // The unary plus promotes std::uint8_t to int. Without it the stream would write a count of 4
    // as the character with code 4, not as the digit "4".
    out << +value;
    return out.str();
}
// Being no template, this overload and the one for bool win over the template on an exact match. A
// string has no unary plus, and a bool would otherwise be logged as 1 or 0.
inline std::string shown(const std::string& value) {
    return value;
}
inline std::string shown(bool value) {
    return value ? "T" : "F";
}

// Sets a value and records "Prefix.Name=value"; true when the value changed.
template <typename T>
bool letValue(const char* prefix, const char* name, T& held, const T& value) {
    // Logged before the comparison, so a let of the value already held still shows in the log
    // although it raises nothing.
    record(std::string(prefix) + "." + name + "=" + shown(value));
    if (held == value) {
        return false;
    }
    // Stored before the caller raises its event: a handler that reads the property gets the new
    // value, and one that writes the same value back stops at the comparison above.
    held = value;
    return true;
}

// Makes the getter, the let and the zero-initialized member Name_ of one property. Setting
// pMeasurementSettingDelay to 5 on a new object logs "MS.pMeasurementSettingDelay=5" and runs
// onChange, while a first let of 0 is logged but runs nothing. A property with a non-const getter
// or a let by const reference does not fit this pattern and is written out by hand.
#define FAKE_PROPERTY(Type, Name, Prefix, onChange)    \
    Type Name() const override {                       \
        return Name##_;                                \
    }                                                  \
    void Name(Type value) override {                   \
        if (letValue(Prefix, #Name, Name##_, value)) { \
            onChange;                                  \
        }                                              \
    }                                                  \
    Type Name##_ {}

// Is both a control the page can place and the editor interface it talks to. Its property lets
// raise the same ChangeEvent without naming the property, so a handler has to read the values
// back.
class FakeMeasurement : public forms::UserControl, public MeasurementSettingsEditor {
  public:
    FakeMeasurement() : UserControl("FakeMeasurement", 2535, 2830) {}
    FAKE_PROPERTY(std::int32_t, pMeasurementSettingDetectorMode, "MS", ChangeEvent.raise());
    FAKE_PROPERTY(std::int32_t, pMeasurementSettingDetectorSettings, "MS", ChangeEvent.raise());
    FAKE_PROPERTY(std::int32_t, pMeasurementSettingDoseUnits, "MS", ChangeEvent.raise());
    FAKE_PROPERTY(std::int32_t, pMeasurementSettingDoseRateUnits, "MS", ChangeEvent.raise());
    FAKE_PROPERTY(std::int32_t, pMeasurementSettingFluoroType, "MS", ChangeEvent.raise());
    FAKE_PROPERTY(std::int32_t, pMeasurementSettingTimeUnits, "MS", ChangeEvent.raise());
    FAKE_PROPERTY(std::uint8_t, pMeasurementSettingPercentKV, "MS", ChangeEvent.raise());
    FAKE_PROPERTY(std::int16_t, pMeasurementSettingDelay, "MS", ChangeEvent.raise());
    FAKE_PROPERTY(bool, pMeasurementSettingIncludeDelay, "MS", ChangeEvent.raise());
    FAKE_PROPERTY(bool, pAIODetector, "MS", ChangeEvent.raise());
    // Logs and stores on each call, even for the state already held, and raises no event.
    void Locked(bool value) override {
        record("MS.Locked=" + shown(value));
        locked = value;
    }
    bool locked = false;
};

class FakeTestGuide : public forms::UserControl, public TestGuideSettingsEditor {
  public:
    FakeTestGuide() : UserControl("FakeTestGuide", 2745, 945) {}
    void Initialize(std::shared_ptr<host::ITestGuideConfig> settings) override {
        record("TG.Initialize");
        // Keeps a shared reference to the settings, so a test can compare what the page bound with
        // its own configuration.
        bound = settings;
        // A page that locks first and binds afterwards therefore ends up with an unlocked editor;
        // the lock has to follow the binding.
        locked = false;  // as an editor that enables itself when bound
        // Raised before Initialize returns, so the page's handler runs inside the page's own call.
        // A test sets the flag to see that such an early change does no harm.
        if (changeWhileInitializing) {
            Change.raise();
        }
    }
    bool Locked() const override { return locked; }
    void Locked(bool value) override {
        record("TG.Locked=" + shown(value));
        locked = value;
    }
    std::shared_ptr<host::ITestGuideConfig> bound;
    bool locked = false;
    bool changeWhileInitializing = false;
};

// Unlike the measurement editor, this one tells the handler what changed, by a code that differs
// from the logged name: setting TVDetector to true logs "TV.TVDetector=T" and raises
// SettingsChanged with "TVDETEC".
class FakeDosimeter : public forms::UserControl, public DosimeterSettingsEditor {
  public:
    FakeDosimeter() : UserControl("FakeDosimeter", 8955, 2955) {}
    FAKE_PROPERTY(bool, AirDensityCorrection, "TV", SettingsChanged.raise("ADCF"));
    FAKE_PROPERTY(bool, UserSetTemperature, "TV", SettingsChanged.raise("USTT"));
    FAKE_PROPERTY(bool, UserSetPressure, "TV", SettingsChanged.raise("USTP"));
    FAKE_PROPERTY(bool, AutoReset, "TV", SettingsChanged.raise("RESET"));
    FAKE_PROPERTY(float, TemperatureValue, "TV", SettingsChanged.raise("EX.TEMP"));
    FAKE_PROPERTY(float, PressureValue, "TV", SettingsChanged.raise("EX.PRES"));
    FAKE_PROPERTY(std::int32_t, ReferenceTemperature, "TV", SettingsChanged.raise("REF.TEMP"));
    FAKE_PROPERTY(std::int32_t, TVMode, "TV", SettingsChanged.raise("MODE"));
    FAKE_PROPERTY(std::int32_t, TVDoseUnit, "TV", SettingsChanged.raise("DOSE"));
    FAKE_PROPERTY(std::int32_t, TVDoseRateUnit, "TV", SettingsChanged.raise("DOSERATE"));
    FAKE_PROPERTY(std::int32_t, TVTemperatureUnit, "TV", SettingsChanged.raise("TEMP"));
    FAKE_PROPERTY(std::int32_t, TVPressureUnit, "TV", SettingsChanged.raise("PRESSURE"));
    FAKE_PROPERTY(bool, TVDetector, "TV", SettingsChanged.raise("TVDETEC"));
    // The getter is not const in the interface, so the two offsets cannot come from FAKE_PROPERTY;
    // they keep its rule of raising on a change alone.
    float InternalPressureOffset() override { return pressureOffset; }
    void InternalPressureOffset(float value) override {
        if (letValue("TV", "InternalPressureOffset", pressureOffset, value)) {
            SettingsChanged.raise("OFF.PRES");
        }
    }
    float InternalTemperatureOffset() override { return temperatureOffset; }
    void InternalTemperatureOffset(float value) override {
        if (letValue("TV", "InternalTemperatureOffset", temperatureOffset, value)) {
            SettingsChanged.raise("OFF.TEMP");
        }
    }
    std::string TVFrameRate() const override { return frameRate; }
    void TVFrameRate(const std::string& value) override {
        if (letValue("TV", "TVFrameRate", frameRate, value)) {
            SettingsChanged.raise("FR.RATE");
        }
    }
    bool Initialization() const override { return initialization; }
    // The flag is logged and stored but mutes nothing here: lets made while it is true still raise
    // SettingsChanged.
    void Initialization(bool value) override {
        record("TV.Initialization=" + shown(value));
        initialization = value;
    }
    void Locked(bool value) override {
        record("TV.Locked=" + shown(value));
        locked = value;
    }
    float pressureOffset = 0;
    float temperatureOffset = 0;
    std::string frameRate;
    bool initialization = false;
    bool locked = false;
};

// Works as the dosimeter does, with a code in SettingsChanged for each of its flags.
class FakeMas : public forms::UserControl, public MasSettingsEditor {
  public:
    FakeMas() : UserControl("FakeMas", 3255, 2175) {}
    FAKE_PROPERTY(bool, MASInput, "MAS", SettingsChanged.raise("MASINPUT"));
    FAKE_PROPERTY(bool, MASInputOverride, "MAS", SettingsChanged.raise("MASINOVER"));
    FAKE_PROPERTY(bool, MASOption, "MAS", SettingsChanged.raise("MASOPTION"));
    void Locked(bool value) override {
        record("MAS.Locked=" + shown(value));
        locked = value;
    }
    bool locked = false;
};

#undef FAKE_PROPERTY

// Cells by column; rows from 1. Column 1 holds the import flags.
struct FakeCells {
    // The row count that the columns follow. Every column present in the map has exactly this many
    // cells, which resize, column and the remove methods keep up.
    std::uint8_t rows = 0;
    // A column comes into being when it is first asked for, so one that was not used yet has no
    // entry.
    std::map<std::uint8_t, std::vector<std::string>> columns;
    // The list fills these to refuse a repeated key; the grid leaves them empty and takes a
    // repeated column.
    std::vector<std::string> keys;  // added columns' keys
    std::map<std::uint8_t, std::string> captions;

    // Shrinking drops cells from the end and growing appends empty ones. Columns without an entry
    // get their size later, in column.
    void resize(std::uint8_t n) {
        rows = n;
        for (auto& [column, cells] : columns) {
            cells.resize(n);
        }
    }
    std::vector<std::string>& column(std::uint8_t c) {
        // The subscript creates a missing column, and the resize then gives it its cells: with
        // three rows a new column comes back as three empty strings.
        auto& cells = columns[c];
        cells.resize(rows);
        return cells;
    }
    void set(std::uint8_t c, const automation::Array<std::string>& values) {
        auto& cells = column(c);
        std::size_t i = 0;
        for (const auto& value : values) {
            // Surplus values are dropped and missing ones leave the old cells alone. With two
            // rows, "a", "b", "c" stores "a" and "b"; with three rows, a single value changes the
            // first cell and no other.
            if (i < cells.size()) {
                cells[i++] = value;
            }
        }
    }
    void get(std::uint8_t c, automation::Array<std::string>& values) {
        // Without rows the caller's array stays as it was, rather than being replaced by an empty
        // one.
        if (rows == 0) {
            return;
        }
        values = automation::Array<std::string>::fromVector(column(c));
    }
    bool hasKey(const std::string& key) const {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
};

class FakeList : public forms::UserControl, public ExposureListEditor {
  public:
    // Its frame stands right of its buttons, as the list's does.
    FakeList() : UserControl("FakeList", 2300, 1600) {
        frame = ControlHost::add<forms::Frame>("Frame1");
        // The frame ends at 375 + 1800 = 2175, inside the control's width of 2300, until SetWidth
        // changes it.
        frame->Move(375, 0, 1800, 1600);
    }
    std::uint8_t pNoOfExposures() const override { return cells.rows; }
    // A count set by the page resizes the cells but raises no event, as it is not the operator's
    // action.
    void pNoOfExposures(std::uint8_t n) override {
        record("IW.pNoOfExposures=" + shown(n));
        cells.resize(n);
    }
    void pMiniNoOfExposures(std::uint8_t n) override {
        record("IW.pMiniNoOfExposures=" + shown(n));
        // Limits remove alone; a minimum above the present count adds no rows.
        minimum = n;
    }
    void Locked(bool value) override {
        record("IW.Locked=" + shown(value));
        locked = value;
    }
    void Add_Columns(std::int16_t index, const std::string& key, const std::string& caption,
                     std::int16_t width) override {
        record("IW.Add_Columns(" + shown(index) + "," + key + ")");
        // The test is on the key, not the index. A refused call is still in the log, but the
        // caption and width of the first column stay.
        if (cells.hasKey(key)) {
            return;  // the header collection refuses a second column of a key
        }
        cells.keys.push_back(key);
        keyAt[static_cast<std::uint8_t>(index)] = key;
        cells.captions[static_cast<std::uint8_t>(index)] = caption;
        widths[static_cast<std::uint8_t>(index)] = width;
    }
    void Remove_Column(std::int16_t index) override {
        record("IW.Remove_Column(" + shown(index) + ")");
        const auto c = static_cast<std::uint8_t>(index);
        // The key has to be looked up before keyAt forgets it. Once it is gone from keys, a column
        // of the same key can be added again. The other columns keep their numbers; nothing moves
        // up.
        cells.keys.erase(std::remove(cells.keys.begin(), cells.keys.end(), keyAt[c]),
                         cells.keys.end());
        keyAt.erase(c);
        cells.captions.erase(c);
        cells.columns.erase(c);
    }
    void GetItem(std::uint8_t col, automation::Array<std::string>& values, bool) override {
        record("IW.GetItem(" + shown(col) + ")");
        cells.get(col, values);
    }
    void SetItem(std::uint8_t col, const automation::Array<std::string>& values, bool) override {
        record("IW.SetItem(" + shown(col) + ")");
        cells.set(col, values);
    }
    void SetWidth(std::int16_t width) override {
        record("IW.SetWidth=" + shown(width));
        // The frame takes the width and the control around it does not. A frame of width w ends at
        // 375 + w, so the page has to widen the control itself if the list is to fit, which
        // TheListsControlHoldsTheListWhole checks.
        frame->Width(width);
    }
    void SetValue(std::uint8_t row, std::uint8_t col, const std::string& value) override {
        // Rows count from 1 and the vector from 0. A row of 0 or past the count is ignored, and
        // neither this nor GetValue is logged.
        if (row >= 1 && row <= cells.rows) {
            cells.column(col)[row - 1] = value;
        }
    }
    std::string GetValue(std::uint8_t row, std::uint8_t col) override {
        if (row < 1 || row > cells.rows) {
            return {};
        }
        return cells.column(col)[row - 1];
    }
    void XImportLostFocus() override { record("IW.XImportLostFocus"); }

    // The operator's add and remove buttons.
    void add() {
        // A locked or full list ignores the button without an event; 30 rows are the most that the
        // operator can reach, though the page may set a higher count.
        if (locked || cells.rows >= 30) {
            return;
        }
        cells.resize(cells.rows + 1);
        cells.column(1).back() = "0";
        for (const auto& [column, caption] : cells.captions) {
            // The mAs column is found by its caption, as its number differs between pages: 5 in
            // the accuracy test, 2 in the AEC test. Both texts have to come from the same
            // language.
            if (caption == host::languageService().GetText("Halvex", "22103::mAs")) {
                cells.column(column).back() = "10";
            }
        }
        // The new row is complete before either event is raised, so a handler reading the columns
        // finds the defaults in place.
        AddRowEvent.raise();
        ButtonClickEvent.raise();
    }
    void remove(std::uint8_t row) {
        if (locked || cells.rows <= minimum || row < 1 || row > cells.rows) {
            return;
        }
        // Takes the row out of every column at once, so the values of one exposure stay together.
        // Removing row 1 from "0", "0", "1", "0" leaves "0", "1", "0".
        for (auto& [column, values] : cells.columns) {
            values.erase(values.begin() + (row - 1));
        }
        --cells.rows;
        // Carries the number the row had before its removal, at a time when the cells and the
        // count already lack it.
        DeleteRowEvent.raise(row);
        ButtonClickEvent.raise();
    }
    FakeCells cells;
    std::shared_ptr<forms::Frame> frame;
    // Lets Remove_Column, which is given an index, find the key to release.
    std::map<std::uint8_t, std::string> keyAt;
    std::map<std::uint8_t, std::int16_t> widths;
    std::uint8_t minimum = 0;
    bool locked = false;
};

// Differs from the list in that a column can be added again at its index, check box columns are
// normalized, and the buttons raise a single event.
class FakeGrid : public forms::UserControl, public ExposureGridEditor {
  public:
    FakeGrid() : UserControl("FakeGrid", 5250, 1695) {}
    std::uint8_t pNoOfExposures() const override { return cells.rows; }
    void pNoOfExposures(std::uint8_t n) override {
        record("FG.pNoOfExposures=" + shown(n));
        cells.resize(n);
    }
    void Initialize() override { record("FG.Initialize"); }
    void Remove_Column(std::int16_t index) override {
        record("FG.Remove_Column(" + shown(index) + ")");  // the column stays
    }
    void Add_Columns(std::int16_t index, const std::string& key, const std::string& caption,
                     std::int16_t) override {
        record("FG.Add_Columns(" + shown(index) + "," + key + ")");
        // Overwrites the caption already at the index. A page that switches column 4 between mAs
        // and mA thereby also switches the default that add puts there.
        cells.captions[static_cast<std::uint8_t>(index)] = caption;
    }
    void Remove_Row(std::int16_t) override {}
    void Locked(bool value) override {
        record("FG.Locked=" + shown(value));
        locked = value;
    }
    void GetItem(std::uint8_t col, automation::Array<std::string>& values) override {
        record("FG.GetItem(" + shown(col) + ")");
        cells.get(col, values);
    }
    void SetItem(std::uint8_t col, const automation::Array<std::string>& values,
                 bool checkBox) override {
        record("FG.SetItem(" + shown(col) + ")");
        cells.set(col, values);
        if (checkBox) {
            // Goes over the whole column, not just the cells set above: a text that parses to 1
            // becomes "1", another number becomes "0".
            for (auto& cell : cells.column(col)) {
                cell = ParseInvariantNumber(cell) == 1 ? "1" : "0";
            }
        }
    }
    void SetWidth(std::int16_t) override {}
    void SetValue(std::uint8_t row, std::uint8_t col, const std::string& value,
                  bool checkBox) override {
        if (row >= 1 && row <= cells.rows) {
            cells.column(col)[row - 1] =
                checkBox ? (ParseInvariantNumber(value) == 1 ? "1" : "0") : value;
        }
    }
    std::string GetValue(std::uint8_t row, std::uint8_t col) override {
        if (row < 1 || row > cells.rows) {
            return {};
        }
        return cells.column(col)[row - 1];
    }
    void XImportLostFocus() override { record("FG.XImportLostFocus"); }
    void pMiniNoOfExposures(std::uint8_t n) override {
        record("FG.pMiniNoOfExposures=" + shown(n));
        minimum = n;
    }

    void add() {
        if (locked || cells.rows >= 30) {
            return;
        }
        cells.resize(cells.rows + 1);
        cells.column(1).back() = "0";
        cells.column(2).back() = "0";
        cells.column(3).back() = "1";
        // The caption decides which quantity the new row gets: "100" when column 4 shows mA, "10"
        // otherwise, also when it has no caption yet.
        cells.column(4).back() =
            cells.captions[4] == host::languageService().GetText("Halvex", "22537::Set mA") ? "100"
                                                                                            : "10";
        AddRow.raise();
    }
    void remove(std::uint8_t row) {
        if (locked || cells.rows <= minimum || row < 1 || row > cells.rows) {
            return;
        }
        for (auto& [column, values] : cells.columns) {
            values.erase(values.begin() + (row - 1));
        }
        --cells.rows;
        // As in the list, raised after the cells and the count have changed, with the row's former
        // number.
        DeleteRow.raise(row);
    }

    FakeCells cells;
    std::uint8_t minimum = 0;
    bool locked = false;
};

// A help panel of fixed height: Top = height − 495.
class FakeHelp : public host::testguide::XHelpText {
  public:
    float FitHeight(float& height) override {
        record("Help.FitHeight=" + shown(height));
        // Puts the panel at the bottom of the given height and leaves the argument unchanged. For
        // a height of 2615 and a panel of 495 the returned top is 2120.
        Move(Left(), height - panelHeight, Width(), panelHeight);
        return static_cast<float>(Top());
    }
    // Tests may change it before a layout to steer how much room the page's frames get.
    double panelHeight = 495;
};

// Puts the stand-ins under the editors' identifiers for the scope of the object.
class ScopedFakeEditors {
  public:
    // The log outlives a single test, so entries of an earlier one would otherwise still be in it.
    ScopedFakeEditors() { editorLog().clear(); }

  private:
    template <typename T>
    static automation::ObjectPtr make() {
        return std::make_shared<T>();
    }
    // The replacements last as long as this object. PageTest declares it ahead of its page and
    // editors, so these are destroyed first.
    automation::ScopedClassReplacement measurement_{"OvantHalvexTest.XMeasureMentSettings",
                                                    &make<FakeMeasurement>};
    automation::ScopedClassReplacement testGuide_{"OvantHalvexTest.XTestGuideSettings",
                                                  &make<FakeTestGuide>};
    automation::ScopedClassReplacement list_{"OvantHalvexTest.XImportWaveform", &make<FakeList>};
    automation::ScopedClassReplacement grid_{"OvantHalvexTest.XFlexGrid", &make<FakeGrid>};
    automation::ScopedClassReplacement dosimeter_{"OvantHalvexTest.XTavrinSettings",
                                                  &make<FakeDosimeter>};
    automation::ScopedClassReplacement mas_{"OvantHalvexTest.XMASSettings", &make<FakeMas>};
    automation::ScopedClassReplacement help_{"ovantView.XHelpText", &make<FakeHelp>};
};

}  // namespace testlib::testing
