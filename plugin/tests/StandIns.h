// Recording stand-ins for the test library's element classes and the instrument library's
// query object, entered in the class table under their identifiers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <automation/error.h>
#include <automation/object.h>
#include <host/ErrorReporter.h>
#include <host/HostErrors.h>
#include <host/ILimitData.h>
#include <host/RegistryAccess.h>
#include <host/Standards.h>
#include <host/TestContainerCore.h>
#include <host/TestElementCore.h>
#include <host/testing/StandardsLimits.h>
#include <instrument/_CHalvexQuery.h>
#include <testlib/CConfigCommon.h>
#include <testlib/GGlobals.h>
#include <testlib/IInstrumentIdentity.h>

#include "plugin/CHalvexPlugIn.h"
#include "plugin/CHalvexSetUp.h"

namespace plugin::testing {

// What the stand-ins saw, in order.
inline std::vector<std::string>& events() {
    // The static sits inside an inline function, so every source file that includes this header
    // shares one list. It outlives the single test; the fixture's SetUp empties it before each
    // one.
    static std::vector<std::string> list;
    return list;
}

using StandInLimits = host::testing::StandardsLimits;

// Records its Initialize with the test ID its configuration's defaults were made for (-1:
// none were).
template <typename Core>
class StandInElement : public Core {
  public:
    // Each element gets a configuration and limits of its own, so two elements made by the class
    // table share neither. The owner starts at -1 so that Initialize can tell whether defaults
    // were made in between.
    StandInElement() {
        auto configuration = std::make_shared<testlib::CConfigCommon>();
        configuration->OwnerTestID(-1);
        Core::Configuration(configuration);
        Core::Limits(std::make_shared<StandInLimits>());
    }
    // With defaults made for test 100 beforehand, the event reads "init 100 defaults 100"; -2
    // stands for a configuration that is missing or of another type.
    void Initialize(const std::string& category, std::int32_t testID, std::int32_t kind) override {
        const auto configuration =
            std::dynamic_pointer_cast<testlib::CConfigCommon>(Core::Configuration());
        // Recorded before the core's Initialize runs, so the event shows the configuration as the
        // caller left it.
        events().push_back("init " + std::to_string(testID) + " defaults " +
                           std::to_string(configuration ? configuration->OwnerTestID() : -2));
        Core::Initialize(category, testID, kind);
    }
};

// Only the registering and closing calls leave events. The detector calls do nothing, and no
// detector is reported as connected.
class StandInQuery : public instrument::_CHalvexQuery {
  public:
    void RegisterApp() override { events().push_back("RegisterApp"); }
    void CloseApp() override { events().push_back("CloseApp"); }
    void ScanAndConnectToDetector() override {}
    bool IsDetectorConnected() override { return false; }
    void SendDetectorType(std::int32_t) override {}
    void ResetTheDetectors() override {}
};

// Has to run before anything creates these classes through the class table. Each factory call
// returns a new object.
inline void registerStandIns() {
    automation::registerClass(kTestCommonClass, []() -> automation::ObjectPtr {
        return std::make_shared<StandInElement<host::TestElementCore>>();
    });
    automation::registerClass(kTestMQSAClass, []() -> automation::ObjectPtr {
        return std::make_shared<StandInElement<host::TestElementCore>>();
    });
    automation::registerClass(kTestGroupClass, []() -> automation::ObjectPtr {
        return std::make_shared<StandInElement<host::TestContainerCore>>();
    });
    automation::registerClass(testlib::CRegisterDll::kQueryProgId, []() -> automation::ObjectPtr {
        return std::make_shared<StandInQuery>();
    });
}

// An element of the template: <TestElement ClassName=... ID=...>inner</TestElement>.
inline std::string element(const std::string& className, const std::string& id,
                           const std::string& inner = {}) {
    // The strings go in unescaped, so className, id and inner must already be valid XML; inner may
    // hold further elements.
    return "<TestElement ClassName=\"" + className + "\" ID=\"" + id + "\">" + inner +
           "</TestElement>";
}
inline std::string common(const std::string& id, const std::string& inner = {}) {
    return element(kTestCommonClass, id, inner);
}
inline std::string group(const std::string& id, const std::string& inner) {
    return element(kTestGroupClass, id, inner);
}

// Declared ahead because the overload for a shared pointer calls it before its definition; without
// this line that call would not compile.
inline std::string listing(const host::ITestContainer& container);
// The library as text: test IDs in order, a container's children in brackets.
inline std::string listing(const std::shared_ptr<host::ITestContainer>& library) {
    // A null library reads differently from an empty one, which gives "".
    if (!library) {
        return "(no library)";
    }
    return listing(*library);
}
// Items count from 1. A group 1 holding 100 and 200, followed by test 400, gives "1 [100 200]
// 400"; an empty group 1 gives "1 []".
inline std::string listing(const host::ITestContainer& container) {
    std::string text;
    for (std::int32_t i = 1; i <= container.Count(); ++i) {
        const auto element = container.Item(i);
        text += (text.empty() ? "" : " ") + std::to_string(element->TestID());
        if (const auto inner = automation::queryInterface<host::ITestContainer>(element)) {
            text += " [" + listing(*inner) + "]";
        }
    }
    return text;
}

// Returns the number of the automation error raised, or 0 when the call returns normally.
// Exceptions of other types pass through to the test.
inline std::int32_t errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const automation::Error& error) {
        return error.number();
    }
    return 0;
}

// The text of the error call raises; "" for none.
inline std::string errorMessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const automation::Error& error) {
        return error.description();
    }
    return {};
}

}  // namespace plugin::testing
