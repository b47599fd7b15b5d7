// The plug-in the host loads ("OvantHalvex.CHalvexPlugIn"): brings the system up from the test
// template (the template library of configured test elements), hands itself to the test
// library, registers with the instrument library, and creates test elements by test ID.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <host/IPlugIn.h>
#include <testlib/IHalvexPlugIn.h>

namespace host {
class IDataElement;
class ITestContainer;
class ITestElement;
class TestContainerCore;
}  // namespace host

namespace testlib {
class CRegisterDll;
}

namespace plugin {

class CHalvexSetUp;

inline constexpr const char* kPlugInSource = "OvantHalvex.CHalvexPlugIn";
inline constexpr const char* kCategory = "Halvex";

// The template's "ClassName" may only name these; compared as creation compares.
inline constexpr const char* kTestCommonClass = "OvantHalvexTest.CTestCommon";
inline constexpr const char* kTestMQSAClass = "OvantHalvexTest.CTestMQSA";
inline constexpr const char* kTestGroupClass = "OvantHalvexTest.CTestGroup";

class CHalvexPlugIn : public host::IPlugIn,
                      public testlib::IHalvexPlugIn,
                      public std::enable_shared_from_this<CHalvexPlugIn> {
  public:
    CHalvexPlugIn();
    ~CHalvexPlugIn() override;

    std::string ID() const override { return kCategory; }
    automation::ObjectPtr Icon(std::int32_t lTestID, std::int32_t eisSize,
                               std::int32_t eicColors) override;
    std::string Name() const override;
    std::int32_t Flags() const override { return flags_; }
    std::shared_ptr<host::ISetup> Setup() const override;
    automation::ObjectPtr ControlPanel() const override { return nullptr; }
    std::shared_ptr<host::ITestContainer> Tests() override;
    std::string Version() const override;
    std::shared_ptr<host::IPlugInMenu> PlugInMenu() const override { return nullptr; }
    // The first call brings the plug-in up; every later one tears it down.
    void Initialize(const automation::ObjectPtr& iprLog) override;
    std::shared_ptr<host::ITestElement> CreateTest(std::int32_t lTestID) override;
    std::shared_ptr<host::IConfigData> CreateDutData() override { return nullptr; }

    std::shared_ptr<host::IStandard> LoadStandard(std::int32_t lTestID, std::string& sAlphaName,
                                                  std::string& sCompleteName) override;

    // Builds a template library from a template file; none when the load ended early with
    // its error logged. Raises the template's host errors (see the source).
    std::shared_ptr<host::TestContainerCore> LoadTemplate(const std::string& fileName);

  private:
    void tearDown() noexcept;
    std::shared_ptr<host::ITestElement> CreateTestElement(
        const std::shared_ptr<host::IDataElement>& node);
    void SetElementParameters(const std::shared_ptr<host::ITestElement>& element,
                              const std::shared_ptr<host::IDataElement>& node);

    std::shared_ptr<CHalvexSetUp> setup_;
    std::shared_ptr<host::TestContainerCore> library_;
    std::string templateFile_;  // the template being loaded, for its messages
    std::shared_ptr<testlib::CRegisterDll> registration_;
    bool initialised_ = false;
    bool ready_ = false;
    std::int32_t flags_ = 0;
};

// The test ID of a template's "ID" text: its leading number, rounded half to even to 32 bits;
// raises 6 when it does not fit.
std::int32_t templateTestID(const std::string& text);

// The name of the picture Icon loads for a test ID and size code; empty for none.
std::string iconName(std::int32_t testID, std::int32_t size);

}  // namespace plugin
