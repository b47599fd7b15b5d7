// An image list: pictures by 1-based index or key, for the list, tab and toolbar controls.
#pragma once

#include <optional>
#include <string>

#include "forms/CollectionItems.h"
#include "forms/Control.h"
#include "forms/Picture.h"

namespace forms {

class ListImage : public CollectionItem {
  public:
    explicit ListImage(PicturePtr picture) : picture_(std::move(picture)) {}
    const PicturePtr& Picture() const { return picture_; }

  private:
    PicturePtr picture_;
};

class ListImages : public CollectionItems<ListImage> {
  public:
    ListImage& Add(std::optional<std::int32_t> index = {}, const std::string& key = {},
                   PicturePtr picture = {});
};

class ImageList : public Control {
  public:
    ImageList() : Control("ImageList") {}

    forms::ListImages& ListImages() { return images_; }
    const forms::ListImages& ListImages() const { return images_; }
    std::int32_t ImageWidth() const { return imageWidth_; }
    void ImageWidth(std::int32_t value);
    std::int32_t ImageHeight() const { return imageHeight_; }
    void ImageHeight(std::int32_t value);
    Color MaskColor() const { return maskColor_; }
    void MaskColor(Color value) { maskColor_ = value; }
    bool UseMaskColor() const { return useMaskColor_; }
    void UseMaskColor(bool value) { useMaskColor_ = value; }

    // The image a control names by index or key; an empty variant names none (nullptr).
    const ListImage* find(const automation::Variant& indexOrKey) const;

  private:
    forms::ListImages images_;
    std::int32_t imageWidth_ = 16;
    std::int32_t imageHeight_ = 16;
    Color maskColor_ = RGB(192, 192, 192);
    bool useMaskColor_ = true;
};

}  // namespace forms
