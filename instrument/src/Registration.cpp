// The classes this library lets other code create by identifier.
#include <automation/object.h>

#include "instrument/CHalvexKivo.h"
#include "instrument/CHalvexQuery.h"
#include "instrument/CStoreDetectorType.h"

namespace instrument {

AUTOMATION_REGISTER_CLASS("OvantHalvexKivo.CHalvexQuery", CHalvexQuery);
AUTOMATION_REGISTER_CLASS("OvantHalvexKivo.CHalvexKivo", CHalvexKivo);
AUTOMATION_REGISTER_CLASS("OvantHalvexKivo.CStoreDetectorType", CStoreDetectorType);

}  // namespace instrument
