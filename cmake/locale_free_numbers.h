// Read before anything else in every source of the system (ovant_target_defaults): std::to_string
// of a floating value writes through the C library's locale ("2,500000" in a German session),
// and no text check can tell a floating argument from an integer one, so the compiler refuses
// it (deprecated, and that warning is an error). Numbers are written through the system's own
// writing (automation/numbers.h: generalNumberText, writeGeneral). Declared here first, so that
// the attribute is on the declaration the standard library's definition follows.
#pragma once

#if defined(__cplusplus) && __has_include(<bits/stringfwd.h>)  // the GNU standard library
#include <bits/stringfwd.h>

namespace std {
#if _GLIBCXX_USE_CXX11_ABI
inline namespace __cxx11 {
#endif
[[deprecated("writes through the C library's locale; use automation::generalNumberText")]] string
to_string(float);
[[deprecated("writes through the C library's locale; use automation::generalNumberText")]] string
to_string(double);
[[deprecated("writes through the C library's locale; use automation::generalNumberText")]] string
to_string(long double);
#if _GLIBCXX_USE_CXX11_ABI
}
#endif
}  // namespace std
#endif
