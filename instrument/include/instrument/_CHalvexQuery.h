// The query class's interface: registration with the protocol library, scan and connect,
// the connection test, the kind a test requires, and dropping every connection.
#pragma once

#include <cstdint>

#include <automation/object.h>

namespace instrument {

class _CHalvexQuery : public virtual automation::Object {
  public:
    virtual void RegisterApp() = 0;
    virtual void CloseApp() = 0;
    virtual void ScanAndConnectToDetector() = 0;
    virtual bool IsDetectorConnected() = 0;
    virtual void SendDetectorType(std::int32_t mednDetector) = 0;
    // The one member whose errors reach the caller.
    virtual void ResetTheDetectors() = 0;
};

}  // namespace instrument
