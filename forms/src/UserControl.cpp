/*
 * Gives bounds-checked access to event arguments by zero-based position.
 */
#include "forms/UserControl.h"

namespace forms {

automation::Variant& EventInfo::argument(std::size_t position) {
    requireIndex(position < Arguments.size());
    return Arguments[position];
}

}  // namespace forms
