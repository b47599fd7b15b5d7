// A grid cell's rectangle in twips inside its grid, as it lies now (scrolled).
#pragma once

namespace forms {

struct CellRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

}  // namespace forms
