// The test library's links outward: the kept plug-in (through which limits obtain their
// standards), the registration with the instrument library and the run's test equipment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/object.h>

#include <instrument/_CHalvexQuery.h>

#include "testlib/IHalvexPlugIn.h"

namespace host {
class IPlugIn;
class IStandard;
class ITestEquipmentList;
}  // namespace host

namespace testlib {

// The library's global object; one instance, behind GGlobals::instance().
class GGlobals : public virtual automation::Object {
  public:
    static GGlobals& instance();
    // Keeps the plug-in when its ID is exactly "Halvex" and it offers IHalvexPlugIn.
    void SetPlugInPointer(const std::shared_ptr<host::IPlugIn>& ipi);
};

// Replaces the kept plug-in (none allowed). It lives until the process ends: it is never
// destroyed during static destruction, when the plug-in's library may be gone.
void StorePlugInPointer(const std::shared_ptr<IHalvexPlugIn>& plugIn);
std::shared_ptr<IHalvexPlugIn> KeptPlugIn();
// The plug-in's standard for a test ID; none without a kept plug-in. The names reach the
// plug-in as copies.
std::shared_ptr<host::IStandard> LoadStandardViaPlugIn(std::int32_t testID,
                                                       const std::string& alphaName,
                                                       const std::string& completeName);

// Enters the instrument (an object offering IInstrumentIdentity, such as CMtiData2) into the
// run's equipment list unless it is listed; its number there. 1 when the instrument is not
// valid (no list, no instrument, serial number not a number above 0).
std::int32_t RegisterTestInstrument(const std::shared_ptr<host::ITestEquipmentList>& list,
                                    const automation::ObjectPtr& instrument);

// Identifier of the instrument library's instrument object; the library is created by it.
inline constexpr const char* kKivoProgId = "OvantHalvexKivo.CHalvexKivo";

// Registers the process with the instrument library while the plug-in runs.
class CRegisterDll : public virtual automation::Object {
  public:
    // Identifier of the instrument library's query object.
    static constexpr const char* kQueryProgId = "OvantHalvexKivo.CHalvexQuery";

    void RegisterApp();
    void CloseApp();

  private:
    std::shared_ptr<instrument::_CHalvexQuery> query_;
};

}  // namespace testlib
