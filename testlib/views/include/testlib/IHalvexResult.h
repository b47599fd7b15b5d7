// The result view the test-guide window embeds as "irvResult": the list view, the grid view
// or the survey view, reached through the control's object. Views talk back only through
// events raised by name: "ItemClick"(row Byte, column Byte, key String) and
// "MouseDown"(button Integer&, shift Integer&, x Single&, y Single&, row Long; row -1 off
// the rows).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <automation/array.h>
#include <automation/object.h>

namespace host {
class ILimitData;
class ITestElement;
}  // namespace host

namespace testlib {

class IHalvexResult : public virtual automation::Object {
  public:
    virtual void Limits(const std::shared_ptr<host::ILimitData>& limits) = 0;
    virtual void Clear() = 0;
    virtual void ShowTestResult(const std::shared_ptr<host::ITestElement>& iteTest,
                                std::uint8_t bWaveFormIndex) = 0;
    virtual void UpdateTestResult(bool fTestStatus, std::uint8_t bWaveFormIndex) = 0;
    virtual void SelectStandard(const std::string& sAName, const std::string& sCName,
                                bool fCalc) = 0;
    // A width of 0 adds a hidden column, shown only after DisplayAllColumns(True).
    virtual void AddColumnHeader(const std::string& sKey, const std::string& sName,
                                 std::int16_t iwidth = 0) = 0;
    virtual std::uint8_t pNoOfExposures() const = 0;
    virtual void pNoOfExposures(std::uint8_t value) = 0;
    virtual void SetValue(std::uint8_t bRow, std::uint8_t bCol, const std::string& sText) = 0;
    virtual std::string GetValue(std::uint8_t bRow, std::uint8_t bCol) = 0;
    // No view writes back through the arguments.
    virtual void Initialize(bool fCheckBox = true,
                            const std::shared_ptr<host::ITestElement>& mitelement = nullptr) = 0;
    virtual void UnInitialize() = 0;
    virtual void SetColumnSettings(std::uint8_t bColIndex, automation::Array<std::string>& sData,
                                   bool fCheckBox = false) = 0;
    virtual void GetColumnSettings(std::uint8_t bColIndex,
                                   automation::Array<std::string>& sData) = 0;
    virtual void DisplayAllColumns(bool fVisible, const std::string& sColNums) = 0;
    virtual void RemoveColumns() = 0;
    virtual void DetectorType(std::int32_t lDetectorType) = 0;
    virtual void MASInputOverride(bool value) = 0;
    virtual std::int32_t NoOfColumnHeaders() const = 0;
    // Opens the editor on exposure 1 of the first shown column of one of the four keys; an
    // error reaches the caller.
    virtual void ClickedMeasurementColumn(const std::string& smAKey, const std::string& smAsKey,
                                          const std::string& smAPulseKey,
                                          const std::string& sDosePulseKey) = 0;
};

// The interface's own creatable class: every member does nothing, getters give 0 and
// GetValue an empty text.
class HalvexResultClass : public IHalvexResult {
  public:
    void Limits(const std::shared_ptr<host::ILimitData>&) override {}
    void Clear() override {}
    void ShowTestResult(const std::shared_ptr<host::ITestElement>&, std::uint8_t) override {}
    void UpdateTestResult(bool, std::uint8_t) override {}
    void SelectStandard(const std::string&, const std::string&, bool) override {}
    void AddColumnHeader(const std::string&, const std::string&, std::int16_t) override {}
    std::uint8_t pNoOfExposures() const override { return 0; }
    void pNoOfExposures(std::uint8_t) override {}
    void SetValue(std::uint8_t, std::uint8_t, const std::string&) override {}
    std::string GetValue(std::uint8_t, std::uint8_t) override { return {}; }
    void Initialize(bool, const std::shared_ptr<host::ITestElement>&) override {}
    void UnInitialize() override {}
    void SetColumnSettings(std::uint8_t, automation::Array<std::string>&, bool) override {}
    void GetColumnSettings(std::uint8_t, automation::Array<std::string>&) override {}
    void DisplayAllColumns(bool, const std::string&) override {}
    void RemoveColumns() override {}
    void DetectorType(std::int32_t) override {}
    void MASInputOverride(bool) override {}
    std::int32_t NoOfColumnHeaders() const override { return 0; }
    void ClickedMeasurementColumn(const std::string&, const std::string&, const std::string&,
                                  const std::string&) override {}
};

}  // namespace testlib
