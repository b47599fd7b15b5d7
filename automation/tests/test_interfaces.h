// Interfaces shared by the tests and the class library they load on demand.
#pragma once

#include <automation/object.h>

#include <string>

namespace automation::testing {

class IGreeter : public virtual Object {
  public:
    virtual std::string Greet() const = 0;
};

class ICounter : public virtual Object {
  public:
    virtual int Next() = 0;
};

}  // namespace automation::testing
