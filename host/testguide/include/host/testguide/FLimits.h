// The host's limits dialog (the test-guide toolbar's Limits button): the standards of a test
// element's limits, each with its expected results (key, unit, high and low limit). A person
// picks a standard and a row and edits the limits' values below the list; OK writes them
// into the limits, Cancel leaves them as they were. The limit forms ("X+Y" ...) stay; only
// their values (Y) are edited, as numbers in the user's locale read as the standard reads them
// ("5%" too), or left empty for no limit; a value nobody edited is stored as it was.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include <forms/ComboBox.h>
#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/Label.h>
#include <forms/ListView.h>
#include <forms/TextBox.h>

namespace host {
class ILimitData;
class IExpectedResult;
}  // namespace host

namespace host::testguide {

class FLimits : public forms::Form {
  public:
    FLimits();

    // Shows the limits modally; true when OK stored a change.
    bool Edit(const std::shared_ptr<host::ILimitData>& limits);

    std::shared_ptr<forms::Label> lblStandard;
    std::shared_ptr<forms::ComboBox> cboStandard;
    std::shared_ptr<forms::ListView> lvwLimits;
    std::shared_ptr<forms::Label> lblHigh;
    std::shared_ptr<forms::TextBox> txtHigh;
    std::shared_ptr<forms::Label> lblLow;
    std::shared_ptr<forms::TextBox> txtLow;
    std::shared_ptr<forms::CommandButton> cmdOK;
    std::shared_ptr<forms::CommandButton> cmdCancel;

  private:
    // The values as edited: high and low Y texts by (standard, expected result), from 1.
    using Values = std::pair<std::string, std::string>;
    std::shared_ptr<host::IExpectedResult> expected(std::int32_t standard, std::int32_t row) const;
    Values valuesOf(std::int32_t standard, std::int32_t row) const;
    // The values as shown before any edit: the stored ones in the user's locale.
    Values shownValues(std::int32_t standard, std::int32_t row) const;
    void showStandard();
    void showRow();
    void edited();
    void accept();

    std::shared_ptr<host::ILimitData> limits_;
    std::map<std::pair<std::int32_t, std::int32_t>, Values> edits_;
    std::int32_t row_ = 0;
    bool showing_ = false;
    bool accepted_ = false;
};

}  // namespace host::testguide
