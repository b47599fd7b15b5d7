// The host's run context: the navigation code the elements leave, the standards selected for
// the run, the run's equipment and the elements reported done.
#pragma once

#include <memory>
#include <vector>

#include "host/IRunContext.h"

namespace host {

class RunContext : public IRunContext {
  public:
    // Starts with code 0 (next), an empty selection and an empty equipment list.
    RunContext();

    // An element may run when it is given and included by its filter.
    bool CanPerform(const std::shared_ptr<ITestElement>& element) override;
    std::int32_t Status() const override { return status_; }
    // Takes the navigation codes 0 to 3; raises 380 for any other value.
    void Status(std::int32_t status) override;
    std::shared_ptr<IStandardCollection> SelectedStandards() const override { return selected_; }
    std::shared_ptr<ITestEquipmentList> TestEquipment() const override { return equipment_; }
    void ElementDone(const std::shared_ptr<ITestElement>& element) override;

    void SelectedStandards(const std::shared_ptr<IStandardCollection>& standards) {
        selected_ = standards;
    }
    // The elements reported done, in order.
    const std::vector<std::shared_ptr<ITestElement>>& DoneElements() const { return done_; }

  private:
    std::int32_t status_ = kNavigateNext;
    std::shared_ptr<IStandardCollection> selected_;
    std::shared_ptr<ITestEquipmentList> equipment_;
    std::vector<std::shared_ptr<ITestElement>> done_;
};

}  // namespace host
