// A plug-in's menu in the host; the system offers none.
#pragma once

#include <automation/object.h>

namespace host {

class IPlugInMenu : public virtual automation::Object {};

}  // namespace host
