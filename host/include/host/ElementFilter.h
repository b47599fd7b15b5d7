// Whether a test element takes part (host class behind IElementFilter); included when new.
#pragma once

#include "host/IElementFilter.h"

namespace host {

class ElementFilter : public IElementFilter {
  public:
    std::int32_t Flags() const override { return flags_; }
    void Flags(std::int32_t flags) override { flags_ = flags; }
    bool Included() const override { return (flags_ & 1) != 0; }

  private:
    std::int32_t flags_ = 1;
};

}  // namespace host
