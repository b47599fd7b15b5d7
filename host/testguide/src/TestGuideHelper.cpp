/*
 * Supplies element titles, the abort question and numbered icons, through one shared helper and
 * one shared icon library.
 */
#include "host/testguide/TestGuideHelper.h"

#include <automation/error.h>
#include <automation/object.h>
#include <forms/Operator.h>
#include <host/IElementInfo.h>
#include <host/ITestElement.h>
#include <host/LanguageService.h>

namespace host::testguide {

// Takes the first that is there: the element's name, its type, or a translated text given the test
// ID. An element without info goes straight to the last.
std::string TestGuideHelper::GetElementTitle(const std::shared_ptr<ITestElement>& element) const {
    const auto& test = automation::objectRef(element);
    if (auto info = test.Info()) {
        if (!info->Name().empty()) {
            return info->Name();
        }
        if (!info->Type().empty()) {
            return info->Type();
        }
    }
    return languageService().GetText("", "9001::Test %%1", {test.TestID()});
}

bool TestGuideHelper::ConfirmAbort() const {
    auto& texts = languageService();
    const std::string prompt = texts.GetText("", "9002::Do you want to abort the test run?");
    const std::string title = texts.GetText("", "9003::Ovant Test Guide");
    // The second button, No, is preselected, so pressing Enter by habit does not abort the run.
    return forms::MsgBox(prompt, forms::yesNo | forms::iconQuestion | forms::defaultButton2,
                         title) == forms::answerYes;
}

// Numbers start at 1, with no upper limit checked here; 7 gives a picture named "icon:7".
forms::PicturePtr IconLibrary::GetIcon(std::int32_t number) const {
    if (number < 1) {
        automation::raise(automation::err::kInvalidPropertyValue);
    }
    return std::make_shared<forms::Picture>("icon:" + std::to_string(number), 32, 32);
}

// Built on the first call and shared by all callers after that.
TestGuideHelper& testGuideHelper() {
    static TestGuideHelper helper;
    return helper;
}

IconLibrary& iconLibrary() {
    static IconLibrary library;
    return library;
}

}  // namespace host::testguide
