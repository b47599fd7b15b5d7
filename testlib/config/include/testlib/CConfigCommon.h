// The configuration of one instrument test element (test IDs 100, 200, 300, 500, 700, 900,
// 1100, 1200): machine set-points, the per-exposure table, the detector's measurement
// settings and units, the mammography set-up, the dosimeter and mAs-input settings, print
// and test-guide options. Created as "OvantHalvexTest.CConfigCommon"; the host sees it as
// host::IConfigData and keeps it as the element "PlugInData".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <automation/array.h>
#include <automation/event.h>
#include <automation/variant.h>
#include <host/DataDocument.h>
#include <host/IConfigData.h>

namespace host {
class ITestGuideConfig;
}

namespace testlib {

using TextColumn = automation::Array<std::string>;

// The configuration page of a test ID ("OvantHalvexTest.X...Config"); "" for none.
std::string ConfigPageProgId(std::int32_t testID);

class CConfigCommon : public host::IConfigData, public std::enable_shared_from_this<CConfigCommon> {
  public:
    // The eleven per-exposure columns, each a 0-based text array.
    enum Column : std::size_t {
        ExposureImportWaveform,
        ExposureKV,
        ExposureMA,
        ExposureMAS,
        ExposureTime,
        ExposureFocalSpot,
        ExposureKVPassFail,
        ExposureAdjacent,
        ExposurePhantomThickness,
        ExposureMode,
        ExposureSID,
        kColumnCount
    };

    CConfigCommon();

    // --- host::IConfigData
    bool HasDialog() const override { return true; }
    std::shared_ptr<host::IConfigData> Clone() override;
    std::shared_ptr<host::IDialog> CreateDialog() override;
    void Load(const std::shared_ptr<host::IDataElement>& element,
              const std::shared_ptr<host::ILoadLog>& log) override;
    std::shared_ptr<host::IDataElement> Save(
        const std::shared_ptr<host::IDataDocument>& document) override;
    // Prints the configuration table and, for a Halvex detector, the exposure table
    // (testlib/configreport). Nothing reaches the caller, and nothing here changes.
    void PrintReport(const std::shared_ptr<host::IReport>& report) override;

    // --- exposure table, addressed by column numbers that depend on OwnerTestID
    std::string GetValue(std::uint8_t bRowNumber, std::uint8_t bColNumber) const;
    void SetValue(std::uint8_t bRowNumber, std::uint8_t bColNumber, const std::string& sData);
    void GetArrayData(std::uint8_t bColumnIndex, TextColumn& sData) const;
    void SetArrayData(std::uint8_t bColumnIndex, const TextColumn& sData);
    // Columns 1 ExposureMA, 2 ExposureMAS, 3 ExposureTime for every test ID.
    void ReDimArrayData(std::uint8_t bColumnIndex, const TextColumn& sData);
    // The set-point of one exposure (0-based) in a column that the owner test sets per
    // exposure (the kV of tests 200, 500 and 700); none when the test holds one value for all
    // or the exposure is not in the table. A set-point left out is an empty text.
    std::optional<std::string> ExposureSetPoint(Column c, std::uint8_t exposure) const;
    // A value of the stored configuration that does not read as what it holds (a number with a
    // unit or a "%" after it, a glandular fraction beyond 0 to 1, a correction factor of 0 or
    // below): its key ("MachineKV"; a per-exposure one with its exposure's number,
    // "MachineKV1"), the text as written, where it stood and what reads. Nothing is computed
    // from it: a per-exposure set-point and a number held as text are left empty, a number the
    // test holds once for all keeps the value it had, for the pages alone. It is saved again as
    // written while no edit replaced it.
    // A flag, choice or count that does not read is read all the same by the stored form's
    // rule ("3.0" as 3): it is kept as written too (taken), but is no value left unread.
    struct UnreadValue {
        std::string key;
        std::string text;
        std::string at;        // " (line 8, column 9)"; empty when not known
        std::string expected;  // "a number expected"
        std::string held;      // the value's saved form as the load left it
        bool taken = false;    // read all the same, by the stored form's rule
    };
    // The value of that key that did not read and was not taken, while no edit has replaced
    // it; none otherwise.
    const UnreadValue* Unread(std::string_view key) const;
    // The value of that key that did not read, taken or not, while no edit has replaced it.
    const UnreadValue* NotRead(std::string_view key) const;
    // A choice that did not read (a dose unit written "Gy"), and copies of this configuration
    // with it written as each of its codes in turn: what follows the choice differs between
    // them.
    struct UnreadChoice {
        const UnreadValue* value;
        std::vector<std::shared_ptr<CConfigCommon>> written;
    };
    // Every choice that did not read; none when each read.
    std::vector<UnreadChoice> UnreadChoices() const;
    // Whether the stored configuration left out the value of that key (one held once for all
    // exposures, "MachineKV"), so that it holds the test's default, while no edit has set it.
    // It is saved left out again: results read back know it was not written.
    bool LeftOut(std::string_view key) const;
    // "\"MachineKV\" (\"32 kV\") does not read": the words beside what is not computed from it
    // (what reads was told where it stood).
    static std::string UnreadWords(const UnreadValue& value);
    // Coefficient of variation of the mAs column ("0.0#"); "" below two exposures, for an
    // entry left empty (a set-point left out or that did not read), an over/under-range mark
    // or a sum of 0 or less.
    std::string GetmASCV() const;

    void SetDeleteLimitStatus(std::uint8_t bLimitNo);
    void SetAddLimitStatus(std::uint8_t bLimitNo);
    automation::Event<std::int32_t> LimitDeleted;
    automation::Event<std::int32_t> LimitAdded;

    // The defaults of a test ID (no handler: errors reach the caller).
    void DefaultValues(std::int32_t lTestID);
    // Copies the source into this object (Clone's second half).
    void CopyConfiguration(const std::shared_ptr<CConfigCommon>& source);

    // A whole column, for the library's own readers (the configuration report, tests).
    const TextColumn& column(Column c) const { return columns_[c]; }
    TextColumn& column(Column c) { return columns_[c]; }

    // The element's test-guide options.
    std::shared_ptr<host::ITestGuideConfig> TestGuideConfig() const { return testGuideConfig_; }

#define TESTLIB_PROPERTY(Type, Name, initial) \
  public:                                     \
    Type Name() const {                       \
        return Name##_;                       \
    }                                         \
    void Name(const Type& value) {            \
        Name##_ = value;                      \
    }                                         \
                                              \
  private:                                    \
    Type Name##_ = initial;

    TESTLIB_PROPERTY(float, pMachineKV, 80)
    TESTLIB_PROPERTY(float, pMachineTime, 100)
    TESTLIB_PROPERTY(float, pMachineMA, 200)
    TESTLIB_PROPERTY(float, pMachineMAS, 10)
    TESTLIB_PROPERTY(float, pSDDValue, 26)
    TESTLIB_PROPERTY(bool, pReadFromRegStatus, false)
    TESTLIB_PROPERTY(std::string, pTargetFilterName, {})
    TESTLIB_PROPERTY(std::uint8_t, pNoOfExposures, 2)
    TESTLIB_PROPERTY(std::string, pNominalKV, "25")
    TESTLIB_PROPERTY(std::string, pTargetMaterial, {})
    TESTLIB_PROPERTY(std::string, pFilter, {})
    TESTLIB_PROPERTY(std::string, pPhantom, {})
    TESTLIB_PROPERTY(std::string, pSourceToBuckyDistance, {})
    TESTLIB_PROPERTY(std::string, pEnergyCorrectionFactor, "1")
    TESTLIB_PROPERTY(std::string, pSourceToDetectorDistance, "26")
    TESTLIB_PROPERTY(std::string, pBreastThickness, "4.2")
    TESTLIB_PROPERTY(std::string, pAECMode, {})
    TESTLIB_PROPERTY(std::string, pGlandularFraction, "0.5")
    TESTLIB_PROPERTY(std::string, pDensityControlSettings, "0")
    TESTLIB_PROPERTY(std::string, pMeasuredHVL, {})
    TESTLIB_PROPERTY(std::string, pImagingMode, {})
    TESTLIB_PROPERTY(std::string, pScreenType, {})
    TESTLIB_PROPERTY(std::string, pFilmType, {})
    TESTLIB_PROPERTY(std::string, pCassetteSize, {})
    TESTLIB_PROPERTY(std::string, pFileldRestriction, {})
    TESTLIB_PROPERTY(std::string, pSID, {})
    TESTLIB_PROPERTY(std::string, pMachineAnode, {})
    TESTLIB_PROPERTY(float, pMachineSDD, 26)
    TESTLIB_PROPERTY(std::string, pMachineFilter, {})
    TESTLIB_PROPERTY(bool, OverridePrintReport, true)
    TESTLIB_PROPERTY(std::string, PrintTheComment, {})
    TESTLIB_PROPERTY(std::string, IonChamberName, {})
    TESTLIB_PROPERTY(std::string, CalFactor, {})
    TESTLIB_PROPERTY(std::string, CalConstant, {})
    TESTLIB_PROPERTY(bool, AirDensityCorrection, true)
    TESTLIB_PROPERTY(bool, UserSetTemperature, false)
    TESTLIB_PROPERTY(bool, UserSetPressure, false)
    TESTLIB_PROPERTY(bool, AutoReset, false)
    TESTLIB_PROPERTY(float, PressureValue, 610)
    TESTLIB_PROPERTY(float, TemperatureValue, 22)
    TESTLIB_PROPERTY(float, InternalPressureOffset, 1.2f)
    TESTLIB_PROPERTY(float, InternalTemperatureOffset, 1.2f)
    TESTLIB_PROPERTY(std::int32_t, ReferenceTemperature, 20)
    TESTLIB_PROPERTY(std::int32_t, TVDoseUnit, 0)
    TESTLIB_PROPERTY(std::int32_t, TVDoseRateUnit, 0)
    TESTLIB_PROPERTY(std::string, TVFrameRate, "10")
    TESTLIB_PROPERTY(std::int32_t, TVMode, 0)
    TESTLIB_PROPERTY(std::int32_t, TVPressureUnit, 1)
    TESTLIB_PROPERTY(std::int32_t, TVTemperatureUnit, 0)
    TESTLIB_PROPERTY(bool, MASInput, true)
    TESTLIB_PROPERTY(bool, MASInputOverride, true)
    TESTLIB_PROPERTY(bool, MASOption, false)
    TESTLIB_PROPERTY(bool, ManualSelectedInTestGuide, false)
    TESTLIB_PROPERTY(std::string, TestGuideMASInput, {})
    // Library-internal.
    TESTLIB_PROPERTY(std::int32_t, SDDUnit, 1)
    TESTLIB_PROPERTY(std::int32_t, FocalSpotSize, 1)
    TESTLIB_PROPERTY(std::int32_t, GeneratorSetup, 1)
    TESTLIB_PROPERTY(std::int32_t, MeasurementMode, 0)
    TESTLIB_PROPERTY(std::int32_t, MeasurementSettings, 1)
    TESTLIB_PROPERTY(std::int32_t, MeasurementExposure, 0)
    TESTLIB_PROPERTY(std::int32_t, MeasurementExposureRateUnit, 0)
    TESTLIB_PROPERTY(std::int32_t, MeasurementTimeUnit, 0)
    TESTLIB_PROPERTY(std::int32_t, MeasurementFluoroType, 0)
    TESTLIB_PROPERTY(std::uint8_t, MeasurementPercentKV, 0)
    TESTLIB_PROPERTY(std::int16_t, MeasurementDelay, 0)
    TESTLIB_PROPERTY(bool, MeasurementIncludeDelay, false)
    TESTLIB_PROPERTY(std::int32_t, DetectorName, 1)
    TESTLIB_PROPERTY(std::int32_t, OwnerTestID, 0)
    TESTLIB_PROPERTY(std::int32_t, DetectorOption, 0)

#undef TESTLIB_PROPERTY

  public:
    // The error source of the configuration's reports.
    static constexpr const char* kSource = "OvantHalvexTest.CConfigCommon";

    // A column number of a test ID (see the source's table).
    struct ColumnSpec;

  private:
    // The configuration report (testlib/configreport).
    void GetReportHeading(host::IReport& report, std::string& format, std::string& header) const;
    std::string PrintMeasurementSettings(const std::shared_ptr<host::IReport>& report) const;
    std::string PrintMachineSettings(const std::shared_ptr<host::IReport>& report) const;
    void PrintRadioAccuracyTable(host::IReport& report) const;
    void PrintRadioLinearityTable(host::IReport& report) const;
    void PrintFluoroAccuracyTable(host::IReport& report) const;
    void PrintFluoroRateTable(host::IReport& report) const;
    void PrintMammoAECTable(host::IReport& report) const;
    void PrintMammoOutputTable(host::IReport& report) const;
    // Entry i of a per-exposure column; "" when the column is shorter.
    std::string exposureText(Column c, std::int32_t i) const;
    // The cell of a set-point of exposure i in a table width characters wide: its number,
    // nothing for one left out, and one that did not read as written, marked so.
    std::string setPointCell(Column c, std::int32_t i, std::int32_t width) const;
    // The stored name of the owner test's per-exposure key of a column ("MachineKV"); "" for
    // none.
    std::string exposureKeyOf(Column c) const;

    // The column behind a column number for the owner's test ID; nullptr when not listed.
    const ColumnSpec* columnSpec(std::uint8_t number) const;
    Column resolve(const ColumnSpec& spec) const;
    void writeElement(const std::shared_ptr<host::IDataDocument>& document,
                      const std::shared_ptr<host::IDataElement>& element) const;
    void readElement(const std::shared_ptr<host::IDataElement>& element,
                     const std::shared_ptr<host::ILoadLog>& log);
    // A stored element's first child of each name, and one reading of the element (the
    // source's).
    class FirstChildIndex;
    class ElementReading;
    void tellUnread(const std::vector<std::string_view>& unread,
                    const std::vector<std::string>& leftOut,
                    const std::shared_ptr<host::ILoadLog>& log) const;

    // The saved form the key's value has now ("" for a per-exposure entry left empty).
    std::string savedForm(std::string_view key) const;
    // The text a value that did not read is saved as: as written, while its saved form now
    // (now) is the one the load left; none otherwise.
    const UnreadValue* keptAsWritten(std::string_view key, std::string_view now) const;
    // Whether the key was left out and its saved form now (now) is the one the load left.
    bool leftOutAs(std::string_view key, std::string_view now) const;

    // A value the stored configuration left out: its key and its saved form as the load left
    // it.
    struct LeftOutValue {
        std::string key;
        std::string held;
    };

    std::array<TextColumn, kColumnCount> columns_;
    std::shared_ptr<host::ITestGuideConfig> testGuideConfig_;
    std::vector<UnreadValue> unread_;
    std::vector<LeftOutValue> leftOut_;
    // The children that are no field of any test (a misspelled field, limits written in the
    // configuration), as written: saved again, they are told again when read back.
    std::vector<host::WrittenElement> strays_;
};

// The target/filter pair whose dose conversion factor the glandular dose of test 1100 takes:
// 1 Mo/Mo, 2 Mo/Rh, 3 Rh/Rh; 0 for a pair that has none.
std::int32_t glandularDosePair(const CConfigCommon& config);

// Test 1100's set-up numbers as its computation takes them: each none where it is left empty,
// did not read or is not what it may be (a kV, an HVL, a distance and a thickness above 0, a
// fraction from 0 to 1, a factor above 0).
struct AecSetUp {
    std::optional<double> nominalKV, hvl, thickness, fraction, factor, sdd, sbd;
    // The skin exposure's geometry: all three distances, the bucky's beyond the thickness.
    bool geometry() const { return sdd && sbd && thickness && *sbd > *thickness; }
    // What the dose conversion factor is looked up at.
    bool factorInputs() const { return nominalKV && hvl && thickness && fraction; }
};
AecSetUp AecSetUpOf(const CConfigCommon& config);

// What keeps test 1100's row of that key (its mean, coefficients of variation, skin exposure,
// dose conversion factor or glandular dose) from being computed, named as the operator mends
// it, every gap at once: a value left out, that does not read or is out of its range, the pair
// without a factor, the bucky's distance not beyond the breast thickness, a dose in coulomb.
// Empty when the configuration allows it.
std::string AecGap(const CConfigCommon& config, std::string_view rowKey);

}  // namespace testlib
