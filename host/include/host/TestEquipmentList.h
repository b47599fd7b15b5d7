// The instruments of a run (host classes behind ITestEquipment and ITestEquipmentList).
#pragma once

#include "host/ITestEquipment.h"
#include "host/ITestEquipmentList.h"

namespace host {

// Holds the descriptions of instruments as plain records and keeps such records in a list. A
// record is filled in two independent steps: Initialize sets category and number, SetDescription
// the three texts. Until then the number is 0 and the strings are empty, and calling either again
// overwrites only its own fields.
class TestEquipment : public ITestEquipment {
  public:
    std::int32_t Number() const override { return number_; }
    std::string Model() const override { return model_; }
    std::string SerialNumber() const override { return serialNumber_; }
    std::string FirmwareVersion() const override { return firmwareVersion_; }
    std::string Category() const override { return category_; }
    void Initialize(const std::string& category, std::int32_t number) override {
        category_ = category;
        number_ = number;
    }
    void SetDescription(const std::string& model, const std::string& serialNumber,
                        const std::string& firmwareVersion) override {
        model_ = model;
        serialNumber_ = serialNumber;
        firmwareVersion_ = firmwareVersion;
    }

  private:
    std::int32_t number_ = 0;
    std::string category_;
    std::string model_;
    std::string serialNumber_;
    std::string firmwareVersion_;
};

class TestEquipmentList : public ITestEquipmentList {
  public:
    std::int32_t Count() const override { return static_cast<std::int32_t>(items_.size()); }
    std::shared_ptr<ITestEquipment> Item(std::int32_t index) const override;
    void Add(const std::shared_ptr<ITestEquipment>& record) override;
    // Returns a copy of the vector, so a caller's loop is not disturbed by a later Add; the
    // records themselves are shared, not copied.
    std::vector<std::shared_ptr<ITestEquipment>> NewEnum() const override { return items_; }

  private:
    std::vector<std::shared_ptr<ITestEquipment>> items_;
};

}  // namespace host
