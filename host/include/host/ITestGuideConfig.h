// The test-guide options of a test element.
#pragma once

#include <cstdint>
#include <memory>

#include <automation/object.h>

namespace host {

class IDataElement;
class IDataDocument;
class ILoadLog;

class ITestGuideConfig : public virtual automation::Object {
  public:
    // Bit value 1: Skip allowed; 2: NA allowed; other bits are kept as they are.
    virtual std::int32_t Flags() const = 0;
    virtual void Flags(std::int32_t flags) = 0;
    virtual std::shared_ptr<ITestGuideConfig> Clone() const = 0;
    virtual void Load(const std::shared_ptr<IDataElement>& element,
                      const std::shared_ptr<ILoadLog>& log) = 0;
    // An element named "TestGuideSettings", the name the plug-in's configurations look for;
    // Load also reads the older "TestGuide".
    virtual std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) = 0;
};

}  // namespace host
