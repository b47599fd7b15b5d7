// The help panel along the bottom of a page: its caption, wrapped to its width.
#pragma once

#include <memory>

#include <forms/Captioned.h>
#include <forms/Label.h>
#include <forms/UserControl.h>

namespace host::testguide {

class XHelpText : public forms::UserControl, public forms::Captioned {
  public:
    XHelpText();

    // Fits the panel's height to its text at its width and puts it at the bottom of a page
    // of that height (Top = height - Height); returns the height left above it (the new
    // Top). height is left as given.
    // Virtual so that a page's test can stand a panel of fixed height in for it.
    virtual float FitHeight(float& height);

    std::shared_ptr<forms::Label> lblText;

  private:
    void onCaptionChanged() override;
    // Lines of the caption when its words wrap at width (at least 1).
    int lineCount(double width) const;
};

}  // namespace host::testguide
