// What everything with a caption shares: forms, labels, buttons, check and option boxes,
// frames, menus, tabs and toolbar buttons.
#pragma once

#include <string>
#include <utility>

namespace forms {

class Captioned {
  public:
    virtual ~Captioned() = default;

    const std::string& Caption() const { return caption_; }
    // A new caption; writing the one it has does nothing.
    void Caption(std::string value) {
        if (value == caption_) {
            return;
        }
        caption_ = std::move(value);
        onCaptionChanged();
    }

  protected:
    virtual void onCaptionChanged() {}

  private:
    std::string caption_;
};

}  // namespace forms
