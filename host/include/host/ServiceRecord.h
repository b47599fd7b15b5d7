// The host's service record: the result code ("F" failed, "NA" not applicable, "" passed)
// and the value texts of an element's result. Stored as
//   <ServiceRecord Code="F" Flags="1">/12.5/80</ServiceRecord>
#pragma once

#include "host/IServiceRecord.h"

namespace host {

class ServiceRecord : public IServiceRecord {
  public:
    void Initialize(const std::shared_ptr<IElementFilter>& filter, const std::string& code,
                    const std::string& list) override;
    std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>& document) override;
    // Raises errors::kWrongElement for another element, errors::kInvalidElementContent for
    // flags that are not a whole number.
    void Load(const std::shared_ptr<IDataElement>& element,
              const std::shared_ptr<ILoadLog>& log) override;

    const std::string& Code() const { return code_; }
    const std::string& List() const { return list_; }
    std::int32_t Flags() const { return flags_; }

  private:
    std::string code_;
    std::string list_;
    std::int32_t flags_ = 0;
};

}  // namespace host
