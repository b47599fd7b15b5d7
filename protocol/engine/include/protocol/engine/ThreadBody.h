// How the library's own threads meet memory, threads or open files that ran out: the thread
// ends and the shortage is noted for the program that uses the library, where an exception
// leaving the thread would end the process, and the flat API (which throws nothing) would
// tell only what followed ("no detector found").
#pragma once

#include <utility>

#include "platform/environment_problem.h"

namespace protocol {

// How the notes name the library.
inline constexpr const char* kLibraryName = "the detector library";

// Runs body as the whole of one of the library's threads.
template <class Body>
void runThreadBody(Body&& body) {
    platform::passOverResourceFailure(kLibraryName, std::forward<Body>(body));
}

}  // namespace protocol
