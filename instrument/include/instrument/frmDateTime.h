// A window never shown: its date picker turns a day, a month and a year into the user's
// short date text.
#pragma once

#include <memory>
#include <string>

#include <forms/DTPicker.h>
#include <forms/Form.h>

namespace instrument {

class frmDateTime : public forms::Form {
  public:
    frmDateTime();

    // A text empty after trimming takes today's part. A valid date is set whole; an invalid
    // one part by part (day, month, year), each refused part keeping the picker's.
    void SetDTPicketDate(const std::string& sDay, const std::string& sMonth,
                         const std::string& sYear);
    // The picker's date in the short date form; "" when it cannot be read.
    std::string GetDTPicketDate() const;

    std::shared_ptr<forms::DTPicker> DTPicker1;
};

// One conversion with a fresh window, as the connect and post-connect code does it.
std::string formatCalDate(std::int32_t day, std::int32_t month, std::int32_t year);

}  // namespace instrument
