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
#include <host/testing/StandardsLimits.h>

namespace host::testguide::testing {

using forms::testing::errorNumber;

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
    auto limits = std::make_shared<host::testing::StandardsLimits>();
    limits->hasDialog = true;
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
