// The editors' drawn pictures: check boxes for grid cells (17 × 17) and the add and remove
// images of their toolbars (16 × 16). The image list's mask colour (light grey) around them
// is drawn transparent.
#pragma once

#include <forms/Picture.h>

namespace testlib::editors {

forms::PicturePtr checkBoxPicture(bool ticked);
forms::PicturePtr addPicture();
forms::PicturePtr removePicture();

}  // namespace testlib::editors
