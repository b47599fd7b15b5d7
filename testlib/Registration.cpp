// The classes of libOvantHalvexTest.so that the host and the plug-in create by programmatic
// identifier ("OvantHalvexTest.<class>"). Registered when the library is loaded.
#include <automation/automation.h>

#include "testlib/CConfigCommon.h"
#include "testlib/CListView2.h"
#include "testlib/GGlobals.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CConfigCommon", testlib::CConfigCommon);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CRegisterDll", testlib::CRegisterDll);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CListView2", testlib::CListView2);
