// The Skip and NA options of a test element's test-guide configuration: two ticked items,
// bits 1 and 2 of the host object's Flags; the other bits are written back as read.
#pragma once

#include <cstdint>
#include <memory>

#include <forms/ListBox.h>
#include <forms/UserControl.h>

#include "testlib/ConfigEditors.h"

namespace testlib {

class XTestGuideSettings : public forms::UserControl, public TestGuideSettingsEditor {
  public:
    XTestGuideSettings();

    // Shows the object's two bits without writing or raising anything; Nothing disables the
    // list and keeps its ticks. While Locked holds the list stays disabled.
    void Initialize(std::shared_ptr<host::ITestGuideConfig> itgSettings) override;
    bool Locked() const override;
    void Locked(bool fLock) override;

    std::shared_ptr<forms::ListBox> lstSettings;

  private:
    void itemChecked(std::int16_t item);

    std::shared_ptr<host::ITestGuideConfig> settings_;
    bool loading_ = false;
    bool locked_ = false;
};

}  // namespace testlib
