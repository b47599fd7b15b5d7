// The instrument library's own pictures (the scan animation, the link symbols of the connect
// window, the zero-error symbol), drawn here and entered under the library's name.
#pragma once

#include <forms/Picture.h>

namespace instrument {

inline constexpr const char* kPictureLibrary = "OvantHalvexKivo";
inline constexpr int kScanFrames = 2;

// Frame 1 or 2 of the scan animation (32 x 32): a detector sending one or two waves.
forms::PicturePtr scanPicture(int frame);
// 16 x 16 symbols of a USB cable and a radio mast.
forms::PicturePtr usbPicture();
forms::PicturePtr radioPicture();
// The error symbol (34 x 34): a red disc with a white cross.
forms::PicturePtr errorPicture();

}  // namespace instrument
