// What the test-guide window tests stand in for: the instrument (the real classes with the
// detector answers scripted) and a result view that records every call.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <automation/error.h>
#include <automation/object.h>
#include <forms/UserControl.h>
#include <host/ILimitData.h>
#include <host/IMeasurement.h>
#include <host/IResultData.h>
#include <host/ITestElement.h>
#include <host/Standards.h>
#include <host/testing/StandardsLimits.h>
#include <instrument/CHalvexKivo.h>
#include <instrument/CHalvexQuery.h>

#include "testlib/IHalvexResult.h"

namespace testlib::testing {

// The detectors as the fakes report them, and every instrument call in order.
struct Detectors {
    // Answers IsDetectorConnected as it stands at the moment of the call. ScanAndConnectToDetector
    // and ResetTheDetectors overwrite it, so a test that sets it before opening the window may
    // find it changed after a Start.
    bool connected = false;     // IsDetectorConnected
    // What the next scan leaves in connected. With false, a scan finds nothing; it stays as set
    // after a reset, so a later scan can connect again.
    bool scanConnects = false;  // ScanAndConnectToDetector connects
    std::string type = "1";     // GetDetectorType
    // The serial number as text. The window tests set it to an empty string or to "0," for an
    // instrument without a detector.
    std::string serial = "1234,";
    std::vector<std::string> filters;  // valid target/filters
    // Kept apart from the size of filters, so that a test can report more filters than it names,
    // such as a count of 3 with two names.
    std::uint8_t filterCount = 0;
    std::string defaultFilter;
    bool connection = true;  // CheckConnectionStatus
    bool powered = true;     // CheckDetectorPowerStatus
    // The answer of SendCompareData; false stands for settings that are equal on both sides.
    bool compareResult = true;
    std::vector<std::string> calls;
    // Compares the whole text, arguments included: "SendDetectorType 1" is found,
    // "SendDetectorType" alone is not. It tells neither how often nor when a call was made; for
    // that a test reads calls itself.
    bool called(const std::string& call) const {
        for (const auto& c : calls) {
            if (c == call) {
                return true;
            }
        }
        return false;
    }
};
// One state shared by the fakes. The window creates its own instrument objects through the class
// replacements, so a test has no pointer to them and scripts and reads them through this reference
// instead.
Detectors& detectors();

// Keeps no state of its own: answers are read from detectors() at each call, so a test can change
// them while a window is open and the next call sees the change. Methods not overridden here run
// the real class's code.
class FakeKivo : public instrument::CHalvexKivo {
  public:
    void InitTimer() override { detectors().calls.push_back("InitTimer"); }
    bool CheckConnectionStatus() override {
        detectors().calls.push_back("CheckConnectionStatus");
        return detectors().connection;
    }
    bool CheckDetectorStatus() override { return true; }
    bool CheckDetectorPowerStatus(std::int32_t sleep, std::int32_t shutdown) override {
        // Both periods become part of the recorded text, so periods of 120000 and 600000 are
        // logged as "CheckDetectorPowerStatus 120000 600000".
        detectors().calls.push_back("CheckDetectorPowerStatus " + std::to_string(sleep) + " " +
                                    std::to_string(shutdown));
        return detectors().powered;
    }
    void CheckSleepStatus() override {}
    void CloseWindow() override {}
    std::string pSerialNumber() override { return detectors().serial; }
    std::string GetDetectorType() override { return detectors().type; }
    void pCurrentMode(const std::string& value) override {
        detectors().calls.push_back("pCurrentMode " + value);
    }
    void ChangeDetectorMode() override { detectors().calls.push_back("ChangeDetectorMode"); }
    std::uint8_t GetNumberOfTargetFilters() override { return detectors().filterCount; }
    // Fills names from index 0 and stops at the smaller of n and the number of scripted names.
    // With n = 3 and two names, index 2 keeps what the caller put there.
    void GetValidTargetFilters(automation::Array<std::string>& names, std::uint8_t n) override {
        for (std::size_t i = 0; i < detectors().filters.size() && i < n; ++i) {
            names(static_cast<std::int32_t>(i)) = detectors().filters[i];
        }
    }
    std::string GetDefaultTargetFilterName() override { return detectors().defaultFilter; }
    void pTargetFilter(std::string& value) override {
        detectors().calls.push_back("pTargetFilter " + value);
    }
    void ChangeSettings() override { detectors().calls.push_back("ChangeSettings"); }
    // The reference arguments are left as the caller filled them, whichever answer is returned, so
    // a comparison through this fake cannot bring in settings from a detector.
    bool SendCompareData(std::int32_t&, std::int32_t&, std::int32_t&, float&, float&, std::int32_t&,
                         std::int32_t&, std::uint8_t&, std::int32_t&, std::int32_t&, std::int32_t&,
                         std::int32_t&, std::int32_t&, float&, float&) override {
        detectors().calls.push_back("SendCompareData");
        return detectors().compareResult;
    }
    std::uint8_t GetIonChamberInfo() override {
        detectors().calls.push_back("GetIonChamberInfo");
        return 0;
    }
    automation::Variant CongiureDoseDetector() override {
        detectors().calls.push_back("CongiureDoseDetector");
        return {};
    }
    // The flag is logged as a word, so a test looks for "SetMasInputtype shunt" or
    // "SetMasInputtype clamp".
    void SetMasInputtype(bool shunt) override {
        detectors().calls.push_back(std::string("SetMasInputtype ") + (shunt ? "shunt" : "clamp"));
    }
};

class FakeQuery : public instrument::CHalvexQuery {
  public:
    bool IsDetectorConnected() override { return detectors().connected; }
    void SendDetectorType(std::int32_t kind) override {
        detectors().calls.push_back("SendDetectorType " + std::to_string(kind));
    }
    void ScanAndConnectToDetector() override {
        detectors().calls.push_back("ScanAndConnectToDetector");
        // Assigned, not combined with the old value: a scan with scanConnects false also drops a
        // detector that was connected.
        detectors().connected = detectors().scanConnects;
    }
    // Only the connection is dropped. The scripted type, serial and scanConnects remain, so a scan
    // after the reset finds whatever the test has scripted by then.
    void ResetTheDetectors() override {
        detectors().calls.push_back("ResetTheDetectors");
        detectors().connected = false;
    }
};

// One AddColumnHeader call. The position in RecordingView::columns is the column's number counted
// from 0, while cells count columns from 1; a width of 0 is how the window hides a column.
struct Column {
    std::string key;
    std::string caption;
    std::int16_t width;
};

// A result view that records its columns, cells and calls.
class RecordingView : public forms::UserControl, public IHalvexResult {
  public:
    RecordingView() : forms::UserControl("RecordingView") {}

    void Limits(const std::shared_ptr<host::ILimitData>&) override { note("Limits"); }
    void Clear() override { note("Clear"); }
    void ShowTestResult(const std::shared_ptr<host::ITestElement>& element,
                        std::uint8_t row) override {
        note("ShowTestResult " + std::to_string(row));
        // The row's mark as the views paint it: failed when a measurement shown failed.
        bool failed = false;
        // Measurements count from 1. A null result ends the loop before its first pass and a null
        // measurement counts as not failed, so in both cases the row gets the mark false.
        automation::skipOnError([&] {
            const auto result = element->Result();
            for (std::int32_t i = 1; result && i <= result->MeasurementCount(); ++i) {
                const auto m = result->Measurement(automation::Variant(i));
                failed = failed || (m && m->Status() == host::kStatusFail);
            }
        });
        // Replaces the row's earlier mark, so a row that is judged anew and shown again can go
        // from failed back to not failed.
        failedRows[row] = failed;
    }
    std::map<std::uint8_t, bool> failedRows;  // each shown row's mark, as last shown
    void UpdateTestResult(bool status, std::uint8_t row) override {
        note("UpdateTestResult " + std::to_string(status) + " " + std::to_string(row));
    }
    void SelectStandard(const std::string& a, const std::string&, bool) override {
        note("SelectStandard " + a);
    }
    void AddColumnHeader(const std::string& key, const std::string& caption,
                         std::int16_t width) override {
        // Not noted in calls: tests read the columns themselves, in the order in which they were
        // added.
        columns.push_back({key, caption, width});
    }
    std::uint8_t pNoOfExposures() const override { return exposures; }
    void pNoOfExposures(std::uint8_t value) override { exposures = value; }
    // The last text written to a cell holds. Writing raises no event, so a test that plays an
    // operator's edit sets the cell first and then raises "ItemClick".
    void SetValue(std::uint8_t row, std::uint8_t col, const std::string& text) override {
        cells[{row, col}] = text;
    }
    // A cell that was never written reads as an empty string, and looking it up does not create
    // it.
    std::string GetValue(std::uint8_t row, std::uint8_t col) override {
        const auto found = cells.find({row, col});
        return found == cells.end() ? std::string() : found->second;
    }
    void Initialize(bool checkBox, const std::shared_ptr<host::ITestElement>&) override {
        note(std::string("Initialize ") + (checkBox ? "1" : "0"));
    }
    void UnInitialize() override { note("UnInitialize"); }
    void SetColumnSettings(std::uint8_t index, automation::Array<std::string>& data,
                           bool) override {
        std::string text;
        // Bounds are asked for only when the array has elements. Each element is followed by a
        // semicolon; an empty array leaves just the index and a space, so a search for the prefix
        // "SetColumnSettings 10 " works in both cases.
        if (data.size() > 0) {
            for (std::int32_t i = data.LBound(); i <= data.UBound(); ++i) {
                text += data(i) + ";";
            }
        }
        note("SetColumnSettings " + std::to_string(index) + " " + text);
    }
    void GetColumnSettings(std::uint8_t, automation::Array<std::string>&) override {}
    void DisplayAllColumns(bool visible, const std::string& columns) override {
        note(std::string("DisplayAllColumns ") + (visible ? "1 " : "0 ") + columns);
    }
    void RemoveColumns() override {
        // The headers go but the cells stay, so text written before a redefinition of the columns
        // can still be read.
        columns.clear();
        note("RemoveColumns");
    }
    void DetectorType(std::int32_t kind) override { note("DetectorType " + std::to_string(kind)); }
    void MASInputOverride(bool value) override {
        note(std::string("MASInputOverride ") + (value ? "1" : "0"));
    }
    // Follows the columns vector, so a test can change what the window sees by resizing that
    // vector.
    std::int32_t NoOfColumnHeaders() const override {
        return static_cast<std::int32_t>(columns.size());
    }
    void ClickedMeasurementColumn(const std::string&, const std::string&, const std::string&,
                                  const std::string&) override {
        note("ClickedMeasurementColumn");
    }

    // The view reports an operator's action by name.
    void raise(const std::string& name, std::vector<automation::Variant> arguments) {
        forms::EventInfo info{name, std::move(arguments)};
        // Sent through the ObjectEvent of the base control, the route by which the window hears
        // its view. The arguments must stand in the order the window expects for that name, such
        // as row, column and caption for "ItemClick".
        ObjectEvent.raise(info);
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& c : columns) {
            out.push_back(c.key);
        }
        return out;
    }
    bool called(const std::string& call) const {
        for (const auto& c : calls) {
            if (c == call) {
                return true;
            }
        }
        return false;
    }

    std::vector<Column> columns;
    std::map<std::pair<int, int>, std::string> cells;
    std::vector<std::string> calls;
    // Starts at 0 and holds the last number passed in; tests use it to find the rows below the
    // exposures.
    std::uint8_t exposures = 0;

  private:
    void note(std::string call) { calls.push_back(std::move(call)); }
};

// Limits that hold the standards given.
class Limits : public host::testing::StandardsLimits {
  public:
    // A standard whose expected results have these keys.
    void add(const std::string& id, const std::vector<std::string>& keys) {
        auto standard = std::make_shared<host::Standard>();
        // The id serves for both text arguments, so a standard can be recognised by the one name a
        // test gives it.
        standard->Initialize(id, id, 1);
        for (const auto& key : keys) {
            auto expected = std::make_shared<host::ExpectedResult>();
            // "10" is the high limit: a measured 12 fails against it and a 5 does not.
            expected->Initialize(key, "", "10", "0");
            standard->AddExpectedResult(expected);
        }
        // Each call appends one more standard, so the order of the calls is the order in which the
        // window meets them, which matters when two are equally long.
        standards->Add(standard);
    }
};

}  // namespace testlib::testing
