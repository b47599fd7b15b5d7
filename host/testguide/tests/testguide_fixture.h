// What the test-guide control tests share: the forms fixture (virtual clock, scripted
// operator), a limits object with standards, and a recorder of events delivered by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <forms/UserControl.h>
#include <forms_fixture.h>

#include <host/ILimitData.h>
#include <host/RunContext.h>
#include <host/Standards.h>
#include <host/TestElementCore.h>

namespace host::testguide::testing {

using forms::testing::errorNumber;

// Limits that only hold standards.
class FakeLimits : public host::ILimitData {
  public:
    std::string Description() const override { return {}; }
    void Description(const std::string&) override {}
    bool HasDialog() const override { return true; }
    std::shared_ptr<host::IStandardCollection> Standards() const override { return standards; }
    std::shared_ptr<host::ITestElement> Owner() const override { return nullptr; }
    std::shared_ptr<host::ILimitData> Clone() override { return nullptr; }
    std::shared_ptr<host::IDialog> CreateDialog() override { return nullptr; }
    std::shared_ptr<host::IStandard> CreateStandard(std::string&, std::string&) override {
        return nullptr;
    }
    void Load(const std::shared_ptr<host::IDataElement>&,
              const std::shared_ptr<host::ILoadLog>&) override {}
    std::shared_ptr<host::IDataElement> Save(const std::shared_ptr<host::IDataDocument>&) override {
        return nullptr;
    }
    void PrintReport(const std::shared_ptr<host::IReport>&, const automation::Variant&) override {}
    void UpdateLimits(const automation::Variant&) override {}
    std::shared_ptr<host::IStandardCollection> FindFailedStandards(
        const std::shared_ptr<host::IMeasurement>&,
        const std::shared_ptr<host::IStandardCollection>&) override {
        return nullptr;
    }

    std::shared_ptr<host::StandardCollection> standards =
        std::make_shared<host::StandardCollection>();
};

inline std::shared_ptr<host::Standard> makeStandard(const std::string& id,
                                                    const std::string& name) {
    auto standard = std::make_shared<host::Standard>();
    standard->Initialize(id, name, 1);
    return standard;
}

// An element of test ID 100 whose limits hold standards of these IDs ("IEC" is named
// "IEC complete").
inline std::shared_ptr<host::TestElementCore> makeElement(const std::vector<std::string>& ids) {
    auto element = std::make_shared<host::TestElementCore>();
    element->Initialize("Halvex", 100, 100);
    auto limits = std::make_shared<FakeLimits>();
    for (const auto& id : ids) {
        limits->standards->Add(makeStandard(id, id + " complete"));
    }
    element->Limits(limits);
    return element;
}

// The names and first arguments of the events a user control delivered by name.
struct EventLog {
    template <typename Control>
    void watch(Control& control) {
        control.ObjectEvent.connect([this](forms::EventInfo& info) {
            names.push_back(info.Name);
            arguments.push_back(info.Arguments);
        });
    }
    std::vector<std::string> names;
    std::vector<std::vector<automation::Variant>> arguments;
};

using TestGuideTest = forms::testing::FormsTest;

}  // namespace host::testguide::testing
