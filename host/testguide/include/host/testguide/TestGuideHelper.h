// The host's global objects that the test-guide window uses: the helper (the title of an
// element, the operator's confirmation of an abort) and the icon library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <forms/Picture.h>

namespace host {
class ITestElement;
}

namespace host::testguide {

class TestGuideHelper {
  public:
    // The element's name; its type when it has no name; "Test " and its test ID when it has
    // neither. Nothing raises 91.
    std::string GetElementTitle(const std::shared_ptr<host::ITestElement>& element) const;
    // Asks the operator (a Yes/No box, No the default) whether to abort the run.
    bool ConfirmAbort() const;
};

class IconLibrary {
  public:
    // The host's icon of that number (a picture named "icon:<number>", 32 x 32 pixels). A
    // number below 1 raises 380.
    forms::PicturePtr GetIcon(std::int32_t number) const;
};

TestGuideHelper& testGuideHelper();
IconLibrary& iconLibrary();

}  // namespace host::testguide
