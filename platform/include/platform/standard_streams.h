// The standard descriptors of a program, made safe before it opens any file.
#pragma once

namespace platform {

// Opens each of the descriptors 0, 1 and 2 that is closed on a device, so that no file the
// program opens later (a lock, a hive, a results file) takes its number and receives its
// output: 0 on /dev/null (reads the end), 1 and 2 on /dev/full (every write fails with
// "No space left on device" and is told as any output that cannot be written). Every
// program's main calls it first; it runs as the platform library loads too, before the
// initialisers of the libraries above it. Never throws.
void openClosedStandardDescriptors() noexcept;

}  // namespace platform
