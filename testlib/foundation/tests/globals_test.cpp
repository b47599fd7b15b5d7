/*
 * Checks the library-wide state: the one plug-in kept for loading standards, the numbering of test
 * instruments in an equipment list, and the registration object that holds the instrument query.
 * Stubs stand in for the plug-in, the instrument and the query object, and record or fix what the
 * library sees. The kept plug-in outlives a single test, so the fixture clears it afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <automation/object.h>
#include <host/IPlugIn.h>
#include <host/IStandard.h>
#include <host/TestEquipmentList.h>

#include "testlib/GGlobals.h"
#include "testlib/IInstrumentIdentity.h"
#include "testlib/MLanguageID.h"
#include "testlib_fixture.h"

namespace testlib {
namespace {

using testing::TestlibTest;

// A plug-in with an ID of choice that records the standards asked of it.
class StubPlugIn : public host::IPlugIn, public IHalvexPlugIn {
  public:
    // The ID is the only thing that varies, since it decides whether the library keeps the
    // plug-in.
    explicit StubPlugIn(std::string id) : id_(std::move(id)) {}
    std::string ID() const override { return id_; }
    automation::ObjectPtr Icon(std::int32_t, std::int32_t, std::int32_t) override { return {}; }
    std::string Name() const override { return "Stub"; }
    std::int32_t Flags() const override { return 0; }
    std::shared_ptr<host::ISetup> Setup() const override { return nullptr; }
    automation::ObjectPtr ControlPanel() const override { return {}; }
    std::shared_ptr<host::ITestContainer> Tests() override { return nullptr; }
    std::string Version() const override { return "1"; }
    std::shared_ptr<host::IPlugInMenu> PlugInMenu() const override { return nullptr; }
    void Initialize(const automation::ObjectPtr&) override {}
    std::shared_ptr<host::ITestElement> CreateTest(std::int32_t) override { return nullptr; }
    std::shared_ptr<host::IConfigData> CreateDutData() override { return nullptr; }

    std::shared_ptr<host::IStandard> LoadStandard(std::int32_t lTestID, std::string& alpha,
                                                  std::string& complete) override {
        // The request is recorded before the arguments are overwritten. The overwriting lets a
        // test see whether its own strings were passed or only copies.
        asked.push_back(std::to_string(lTestID) + " " + alpha + " " + complete);
        alpha = "changed";
        complete = "changed";
        return nullptr;
    }
    std::vector<std::string> asked;

  private:
    std::string id_;
};

// An instrument with a chosen model and serial number; the firmware version is fixed at 2.1 so
// that a test can find it in the list.
class StubInstrument : public IInstrumentIdentity {
  public:
    StubInstrument(std::string name, std::string serial) : name_(name), serial_(serial) {}
    std::string DetectorName() const override { return name_; }
    std::string SerialNumber() const override { return serial_; }
    std::string FirmwareVersion() const override { return "2.1"; }

  private:
    std::string name_;
    std::string serial_;
};

class Globals : public TestlibTest {
  protected:
    // The kept plug-in is shared by the whole library and would reach the next test.
    // SetPlugInPointer ignores null, so clearing it has to go through StorePlugInPointer.
    ~Globals() override { StorePlugInPointer(nullptr); }
};

TEST_F(Globals, OnlyTheHalvexPlugInIsKept) {
    EXPECT_EQ(LoadStandardViaPlugIn(200, "a", "b"), nullptr);  // nothing kept: nothing asked
    auto halvex = std::make_shared<StubPlugIn>("Halvex");
    GGlobals::instance().SetPlugInPointer(halvex);
    // The ID must match exactly: another case, a trailing blank or an empty ID leaves the first
    // plug-in in place.
    for (const char* other : {"halvex", "Halvex ", ""}) {
        GGlobals::instance().SetPlugInPointer(std::make_shared<StubPlugIn>(other));
    }
    // A null pointer does not clear the kept plug-in either.
    GGlobals::instance().SetPlugInPointer(nullptr);
    EXPECT_EQ(KeptPlugIn(), halvex);
    std::string alpha = "IEC";
    std::string complete = "IEC 61223";
    EXPECT_EQ(LoadStandardViaPlugIn(200, alpha, complete), nullptr);
    EXPECT_EQ(halvex->asked, std::vector<std::string>{"200 IEC IEC 61223"});
    EXPECT_EQ(alpha, "IEC");  // the plug-in wrote into copies
}

TEST_F(Globals, InstrumentsGetTheNextFreeNumberOrTheirOwn) {
    // Builds a record with a chosen number, model and serial number, so that a list can be given
    // gaps and near matches.
    const auto entry = [](std::int32_t number, const std::string& model,
                          const std::string& serial) {
        auto record = std::make_shared<host::TestEquipment>();
        record->Initialize("Halvex", number);
        record->SetDescription(model, serial, "1.0");
        return record;
    };
    auto list = std::make_shared<host::TestEquipmentList>();
    const auto instrument = std::make_shared<StubInstrument>("Halvex", "1234");
    EXPECT_EQ(RegisterTestInstrument(list, instrument), 1);  // an empty list
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Item(1)->Category(), "Halvex");
    EXPECT_EQ(list->Item(1)->FirmwareVersion(), "2.1");
    // Model and serial number both match the stored record, so its number 1 comes back and nothing
    // is added.
    EXPECT_EQ(RegisterTestInstrument(list, instrument), 1);  // found again
    EXPECT_EQ(list->Count(), 1);

    auto gaps = std::make_shared<host::TestEquipmentList>();
    gaps->Add(entry(1, "Other", "7"));
    gaps->Add(entry(3, "Halvex", "999"));  // same model, other serial number
    // The next number is one above the highest in use, 3 + 1 = 4; the gap at 2 is not filled. The
    // new record is third in the list, so its position 3 and its number 4 differ.
    EXPECT_EQ(RegisterTestInstrument(gaps, instrument), 4);
    EXPECT_EQ(gaps->Count(), 3);
    EXPECT_EQ(gaps->Item(3)->Number(), 4);

    // A serial number that is zero, empty or not all digits is not registered: the answer is 1 and
    // the list stays empty.
    for (const char* serial : {"0", "", "12A"}) {
        auto none = std::make_shared<host::TestEquipmentList>();
        EXPECT_EQ(RegisterTestInstrument(none, std::make_shared<StubInstrument>("Halvex", serial)),
                  1);
        EXPECT_EQ(none->Count(), 0) << serial;
    }
    // A missing list or instrument also gives 1, so callers cannot tell from the number alone that
    // nothing was registered.
    EXPECT_EQ(RegisterTestInstrument(nullptr, instrument), 1);
    EXPECT_EQ(RegisterTestInstrument(list, nullptr), 1);
}

// The instrument library's query object, as the registration sees it.
struct StubQuery : instrument::_CHalvexQuery {
    void RegisterApp() override { log().push_back("RegisterApp"); }
    void CloseApp() override { log().push_back("CloseApp"); }
    void ScanAndConnectToDetector() override {}
    bool IsDetectorConnected() override { return false; }
    void SendDetectorType(std::int32_t) override {}
    void ResetTheDetectors() override {}
    // The library creates the object through its class factory, so the test has no pointer to it.
    // A static log shared by all instances makes the calls readable.
    static std::vector<std::string>& log() {
        static std::vector<std::string> calls;
        return calls;
    }
};

TEST_F(Globals, RegistrationHoldsTheQueryObjectUntilClosed) {
    automation::registerClass(CRegisterDll::kQueryProgId,
                              [] { return automation::ObjectPtr(std::make_shared<StubQuery>()); });
    // The log is static and may hold earlier calls. The label is emptied as well, so that its
    // later value shows RegisterApp filled it.
    StubQuery::log().clear();
    ExposureLabel("");
    CRegisterDll dll;
    dll.CloseApp();  // before RegisterApp: nothing
    dll.RegisterApp();
    EXPECT_EQ(ExposureLabel(), "23183::Exposure ");
    dll.CloseApp();
    // The first CloseApp released the query object, so the second finds nothing to close, and the
    // log holds a single CloseApp.
    dll.CloseApp();
    EXPECT_EQ(StubQuery::log(), (std::vector<std::string>{"RegisterApp", "CloseApp"}));
}

}  // namespace
}  // namespace testlib
