// Limits for tests that hold only standards: what a window or a run reads of an element's
// limits, without the plug-in's limit rows. Load reads stored standards; Clone copies them.
#pragma once

#include <memory>
#include <string>

#include "host/ILimitData.h"
#include "host/Standards.h"

namespace host::testing {

// Serves as limits backed by one standards collection and a dialog flag, both public so that a
// test can set them directly. Load, Clone and Standards work on that collection, while the other
// overrides return empty values or do nothing. Save returns null, so loaded standards are not
// written back.
class StandardsLimits : public ILimitData {
  public:
    std::string Description() const override { return {}; }
    void Description(const std::string&) override {}
    bool HasDialog() const override { return hasDialog; }
    std::shared_ptr<IStandardCollection> Standards() const override { return standards; }
    std::shared_ptr<ITestElement> Owner() const override { return nullptr; }
    std::shared_ptr<ILimitData> Clone() override {
        auto copy = std::make_shared<StandardsLimits>();
        // Cloned, because copying the pointer would leave both objects sharing one collection; the
        // cast gives back the concrete type the field needs.
        copy->standards = automation::castObject<StandardCollection>(standards->Clone());
        copy->hasDialog = hasDialog;
        return copy;
    }
    // Null even when hasDialog is true.
    std::shared_ptr<IDialog> CreateDialog() override { return nullptr; }
    std::shared_ptr<IStandard> CreateStandard(std::string&, std::string&) override {
        return nullptr;
    }
    void Load(const std::shared_ptr<IDataElement>& node,
              const std::shared_ptr<ILoadLog>& log) override {
        standards->Load(node, log);
    }
    std::shared_ptr<IDataElement> Save(const std::shared_ptr<IDataDocument>&) override {
        return nullptr;
    }
    void PrintReport(const std::shared_ptr<IReport>&, const automation::Variant&) override {}
    void UpdateLimits(const automation::Variant&) override {}
    std::shared_ptr<IStandardCollection> FindFailedStandards(
        const std::shared_ptr<IMeasurement>&,
        const std::shared_ptr<IStandardCollection>&) override {
        return nullptr;
    }

    // Created with the object because Load and Clone dereference it unchecked; a replacement must
    // not be null.
    std::shared_ptr<StandardCollection> standards = std::make_shared<StandardCollection>();
    bool hasDialog = false;
};

}  // namespace host::testing
