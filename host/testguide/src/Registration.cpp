// The host's control classes by programmatic identifier (found without regard to case).
#include <automation/object.h>

#include "host/testguide/DisplayMessage.h"
#include "host/testguide/XHelpText.h"
#include "host/testguide/XLimitView.h"
#include "host/testguide/XTestWizard.h"
#include "host/testguide/XTgContentPane.h"
#include "host/testguide/XTgToolbar.h"

namespace host::testguide {

// Objects are asked for by these texts, so changing one breaks its callers while the C++ still
// compiles. The part before the dot is independent of the C++ namespace: three different prefixes
// lead to classes of this one.
AUTOMATION_REGISTER_CLASS("ovantTGCL2.XTgToolbar", XTgToolbar);
AUTOMATION_REGISTER_CLASS("ovantTGCL2.XTgContentPane", XTgContentPane);
AUTOMATION_REGISTER_CLASS("ovantTGCL2.TgPaneItem", TgPaneItem);
AUTOMATION_REGISTER_CLASS("ovantView.XTestWizard", XTestWizard);
AUTOMATION_REGISTER_CLASS("ovantView.XHelpText", XHelpText);
AUTOMATION_REGISTER_CLASS("ovantView.XLimitView", XLimitView);
AUTOMATION_REGISTER_CLASS("Pellanote.DisplayMessage", DisplayMessage);

}  // namespace host::testguide
