// The language service's translation of form controls.
#include <forms/Captioned.h>
#include <forms/ControlHost.h>
#include <forms/TabStrip.h>

#include "host/LanguageService.h"

namespace host {

void LanguageService::TranslateControls(const std::string& category,
                                        const forms::Controls& controls) {
    // Every control with a caption: the intrinsic ones and user controls such as help texts.
    for (const auto& control : controls) {
        auto* captioned = dynamic_cast<forms::Captioned*>(control.get());
        if (captioned != nullptr && isTextKey(captioned->Caption())) {
            captioned->Caption(GetText(category, captioned->Caption()));
        }
    }
}

void LanguageService::TranslateTabs(const std::string& category, forms::TabStrip& tabStrip) {
    for (const auto& tab : tabStrip.Tabs()) {
        if (isTextKey(tab->Caption())) {
            tab->Caption(GetText(category, tab->Caption()));
        }
    }
}

}  // namespace host
