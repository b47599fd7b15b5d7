// For tests that take descriptors or address space away from a process: the sanitizers'
// run-time needs both for itself (a check of a type opens a pipe, the shadow memory dwarfs any
// small limit), so under it such a test would see the sanitizer fail, not the code.
#pragma once

#include <dlfcn.h>

#include <initializer_list>

namespace platform::testing {

// Whether this process (and so the programs of its build) runs under a sanitizer.
inline bool underSanitizer() {
    for (const char* hook :
         {"__asan_init", "__tsan_init", "__ubsan_handle_dynamic_type_cache_miss"}) {
        if (::dlsym(RTLD_DEFAULT, hook) != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace platform::testing
