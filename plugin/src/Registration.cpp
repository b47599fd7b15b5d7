// The classes of libOvantHalvex.so that the host creates by programmatic identifier.
#include <automation/object.h>

#include "plugin/CHalvexPlugIn.h"

AUTOMATION_REGISTER_CLASS("OvantHalvex.CHalvexPlugIn", plugin::CHalvexPlugIn);
