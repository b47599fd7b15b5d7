// The test library's pictures drawn in code: check boxes for grid cells (17 × 17: the
// editors' grids, the result grid's import and adjacency flags) and the add and remove images
// of the editors' toolbars (16 × 16). The image list's mask colour (light grey) around them is
// drawn transparent.
#pragma once

#include <forms/Picture.h>

namespace testlib {

forms::PicturePtr checkBoxPicture(bool ticked);
forms::PicturePtr addPicture();
forms::PicturePtr removePicture();

}  // namespace testlib
