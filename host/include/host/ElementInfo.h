// The texts of a test element (host class behind IElementInfo).
#pragma once

#include "host/IElementInfo.h"

namespace host {

class ElementInfo : public IElementInfo {
  public:
    std::string Name() const override { return name_; }
    void Name(const std::string& name) override { name_ = name; }
    std::string Description() const override { return description_; }
    void Description(const std::string& description) override { description_ = description; }
    std::string Type() const override { return type_; }
    std::string Parameter() const override { return parameter_; }
    void SetType(const std::string& type, const std::string& parameter) override {
        type_ = type;
        parameter_ = parameter;
    }

  private:
    std::string name_;
    std::string description_;
    std::string type_;
    std::string parameter_;
};

}  // namespace host
