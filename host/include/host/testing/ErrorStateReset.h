// For fuzz targets: puts the host's process-wide error state back when an input is done (the
// error log and the pending host error), so that every input frees what it allocated and
// the fuzzer's per-input leak check stays on.
#pragma once

#include <automation/error.h>

#include "host/ErrorReporter.h"

namespace host::testing {

class ErrorStateReset {
  public:
    ErrorStateReset() = default;
    ~ErrorStateReset() {
        errorReporter().Clear();
        automation::clearPendingHostError();
    }
    ErrorStateReset(const ErrorStateReset&) = delete;
    ErrorStateReset& operator=(const ErrorStateReset&) = delete;
};

}  // namespace host::testing
