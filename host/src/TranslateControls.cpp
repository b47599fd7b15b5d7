// The language service's translation of form controls (built when the forms run-time is).
#include <forms/CheckBox.h>
#include <forms/CommandButton.h>
#include <forms/ControlHost.h>
#include <forms/Frame.h>
#include <forms/Label.h>
#include <forms/OptionButton.h>
#include <forms/TabStrip.h>

#include "host/LanguageService.h"

namespace host {

namespace {

template <typename Captioned>
bool translateCaption(LanguageService& service, const std::string& category,
                      forms::Control& control) {
    auto* captioned = dynamic_cast<Captioned*>(&control);
    if (captioned == nullptr) {
        return false;
    }
    if (isTextKey(captioned->Caption())) {
        captioned->Caption(service.GetText(category, captioned->Caption()));
    }
    return true;
}

}  // namespace

void LanguageService::TranslateControls(const std::string& category,
                                        const forms::Controls& controls) {
    for (const auto& control : controls) {
        translateCaption<forms::Label>(*this, category, *control) ||
            translateCaption<forms::CommandButton>(*this, category, *control) ||
            translateCaption<forms::Frame>(*this, category, *control) ||
            translateCaption<forms::CheckBox>(*this, category, *control) ||
            translateCaption<forms::OptionButton>(*this, category, *control);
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
