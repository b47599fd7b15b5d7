// The classes of libOvantHalvex.so that the host creates by programmatic identifier.
#include <automation/object.h>

#include "plugin/CHalvexPlugIn.h"
#include "plugin/XPlugInPrefs.h"

AUTOMATION_REGISTER_CLASS("OvantHalvex.CHalvexPlugIn", plugin::CHalvexPlugIn);
AUTOMATION_REGISTER_CLASS("OvantHalvex.XPluginPrefs", plugin::XPlugInPrefs);
