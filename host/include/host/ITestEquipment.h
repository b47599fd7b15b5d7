// One instrument in a run's test-equipment list.
#pragma once

#include <cstdint>
#include <string>

#include <automation/object.h>

namespace host {

// Describes one instrument that ITestEquipmentList can hold. Its data arrives in two calls:
// Initialize takes category and number, SetDescription takes model, serial number and firmware
// version; there are no setters for single fields.
class ITestEquipment : public virtual automation::Object {
  public:
    virtual std::int32_t Number() const = 0;
    virtual std::string Model() const = 0;
    virtual std::string SerialNumber() const = 0;
    virtual std::string FirmwareVersion() const = 0;
    virtual std::string Category() const = 0;
    virtual void Initialize(const std::string& category, std::int32_t number) = 0;
    virtual void SetDescription(const std::string& model, const std::string& serialNumber,
                                const std::string& firmwareVersion) = 0;
};

}  // namespace host
