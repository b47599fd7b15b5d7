// The host's test-guide configuration: a word of option bits, Skip and NA allowed when new.
// Stored as <TestGuide Flags="3"/>.
#pragma once

#include "host/ITestGuideConfig.h"

namespace host {

class TestGuideConfig : public ITestGuideConfig {
  public:
    std::int32_t Flags() const override { return flags_; }
    void Flags(std::int32_t flags) override { flags_ = flags; }
    std::shared_ptr<ITestGuideConfig> Clone() const override;
    // Raises errors::kWrongElement for another element, errors::kInvalidElementContent for
    // flags that are not a whole number (the flags stay as they were).
    void Load(const std::shared_ptr<IDataElement>& element,
              const std::shared_ptr<ILoadLog>& log) override;
    std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) override;

  private:
    std::int32_t flags_ = 3;
};

}  // namespace host
