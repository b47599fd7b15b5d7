// A request that the operator cannot answer: an unexpected message box in a scripted run,
// or a modal loop waiting for an operator who has nothing left to do. It is not a run-time
// error of the system, so the system's error handlers do not swallow it.
#pragma once

#include <stdexcept>
#include <string>

namespace forms {

class OperatorError : public std::logic_error {
  public:
    explicit OperatorError(const std::string& what) : std::logic_error(what) {}
};

}  // namespace forms
