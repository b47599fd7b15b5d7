// The classes of libOvantHalvexTest.so that the host and the plug-in create by programmatic
// identifier ("OvantHalvexTest.<class>"). Registered when the library is loaded.
#include <automation/automation.h>

#include "testlib/CConfigCommon.h"
#include "testlib/CListView2.h"
#include "testlib/GGlobals.h"

// Ties each programmatic identifier to the C++ class that is created under it, one registration
// per class and no other logic. The text and the type are separate arguments: callers depend on
// the text, so a C++ class can be renamed or moved while its identifier stays as it is. Includes
// stand in groups between the registrations, and a line has to stay below the header that declares
// its class. The text of this first identifier is also spelled out in CConfigCommon::kSource, the
// error source of the configuration's reports, so a change to one has to be made in both.
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CConfigCommon", testlib::CConfigCommon);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CRegisterDll", testlib::CRegisterDll);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CListView2", testlib::CListView2);

#include "testlib/CMtiData2.h"
#include "testlib/CResultCommon.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CMtiData2", testlib::CMtiData2);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CResultCommon", testlib::CResultCommon);

#include "testlib/CWaveform.h"
#include "views/src/CPrinterXY.h"
#include "views/src/CWaveformPrinter.h"

// The headers of the two printer classes come from views/src, yet the classes are in namespace
// testlib and carry the same identifier prefix as the rest.
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CWaveform", testlib::CWaveform);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CWaveformPrinter", testlib::CWaveformPrinter);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CPrinterXY", testlib::CPrinterXY);

#include "testlib/IHalvexResult.h"
#include "testlib/XDetailedResult.h"

// Here identifier and class name differ: asking for "OvantHalvexTest.IHalvexResult" leads to
// HalvexResultClass. Callers know the I-name, so that is the one to keep.
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.IHalvexResult", testlib::HalvexResultClass);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XDetailedResult", testlib::XDetailedResult);

#include "testlib/XDischargeWaveform.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XDischargeWaveform", testlib::XDischargeWaveform);

#include "testlib/XResultListView.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XResultListView", testlib::XResultListView);

#include "testlib/XResultFlxGrid.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XResultFlxGrid", testlib::XResultFlxGrid);

#include "testlib/CTestCommon.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CTestCommon", testlib::CTestCommon);

#include "testlib/CTestGroup.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CTestGroup", testlib::CTestGroup);

#include "testlib/CTestMQSA.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CTestMQSA", testlib::CTestMQSA);

#include "testlib/XTestGuideSettings.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XTestGuideSettings", testlib::XTestGuideSettings);

#include "testlib/CConfigMQSA.h"
#include "testlib/CResultMQSA.h"
#include "testlib/XMQSAConfig.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CConfigMQSA", testlib::CConfigMQSA);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.CResultMQSA", testlib::CResultMQSA);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XMQSAConfig", testlib::XMQSAConfig);
#include "testlib/XResultMQSA.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XResultMQSA", testlib::XResultMQSA);
#include "testlib/ConfigPages.h"

// All eight pages come from ConfigPages.h. ConfigPageProgId picks a test's page by an identifier
// of the form "OvantHalvexTest.X...Config", so an identifier altered here has to be altered there
// too, or the page is asked for under a name that is not registered.
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XRadioReproConfig", testlib::XRadioReproConfig);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XRadioAccuracyConfig", testlib::XRadioAccuracyConfig);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XRadioLinearityConfig", testlib::XRadioLinearityConfig);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XFluoroAccuracyConfig", testlib::XFluoroAccuracyConfig);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XFluoroExposureConfig", testlib::XFluoroExposureConfig);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XMammoAccReproConfig", testlib::XMammoAccReproConfig);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XMammoAECConfig", testlib::XMammoAECConfig);
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XMammoRadiationConfig", testlib::XMammoRadiationConfig);

#include "testlib/XMASSettings.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XMASSettings", testlib::XMASSettings);

#include "testlib/XMeasureMentSettings.h"

// The capital M inside "MeasureMent" is part of the identifier and has to match what callers pass.
AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XMeasureMentSettings", testlib::XMeasureMentSettings);

#include "testlib/XTavrinSettings.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XTavrinSettings", testlib::XTavrinSettings);

#include "testlib/XImportWaveform.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XImportWaveform", testlib::XImportWaveform);

#include "testlib/XFlexGrid.h"

AUTOMATION_REGISTER_CLASS("OvantHalvexTest.XFlexGrid", testlib::XFlexGrid);
