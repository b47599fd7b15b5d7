/*
 * Adds pictures to a keyed list, accepts only positive image sizes and looks images up by index or
 * key.
 */
#include "forms/ImageList.h"

namespace forms {

ListImage& ListImages::Add(std::optional<std::int32_t> index, const std::string& key,
                           PicturePtr picture) {
    return insert(index, key, std::make_shared<ListImage>(std::move(picture)));
}

void ImageList::ImageWidth(std::int32_t value) {
    requireValid(value > 0);
    imageWidth_ = value;
}

void ImageList::ImageHeight(std::int32_t value) {
    requireValid(value > 0);
    imageHeight_ = value;
}

const ListImage* ImageList::find(const automation::Variant& indexOrKey) const {
    // An empty Variant means no image and gives null, without a lookup.
    if (indexOrKey.isEmpty()) {
        return nullptr;
    }
    return &images_.Item(indexOrKey);
}

}  // namespace forms
