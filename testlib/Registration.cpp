// The classes of libOvantHalvexTest.so that the host and the plug-in create by programmatic
// identifier ("OvantHalvexTest.<class>"). Registered when the library is loaded.
#include <automation/automation.h>

#include "testlib/CMtiData2.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CMtiData2", testlib::CMtiData2);
