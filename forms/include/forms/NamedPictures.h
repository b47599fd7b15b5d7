// A library's named pictures (what the resources of its file were): each library draws its
// own, enters them under its name while it is loaded and takes them out when it unloads.
// LoadResPicture finds one by library and name (names compared without regard to case).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/Picture.h"

namespace forms {

// The picture's source text: "res:<library>/<name>".
std::string namedPictureSource(const std::string& library, const std::string& name);

// A library's pictures, entered for as long as this object lives.
class NamedPictures {
  public:
    // Draws the picture's pixels, row by row, colours 0x00BBGGRR.
    using Drawing = std::function<std::vector<std::uint32_t>(int width, int height)>;

    explicit NamedPictures(std::string library);
    ~NamedPictures();
    NamedPictures(const NamedPictures&) = delete;
    NamedPictures& operator=(const NamedPictures&) = delete;

    // Raises 457 for a name already entered by this library.
    void add(const std::string& name, int widthPixels, int heightPixels, const Drawing& draw);

  private:
    std::string library_;
};

// The library's picture of that name; raises 326 (no such resource) when there is none.
PicturePtr LoadResPicture(const std::string& library, const std::string& name);

}  // namespace forms
