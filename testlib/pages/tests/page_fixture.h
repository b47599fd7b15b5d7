// A configuration page made by identifier with stand-in editors, bound to a new
// configuration of its test ID, and the stand-ins it holds.
#pragma once

#include <memory>
#include <string>

#include <automation/object.h>
#include <host/DefaultCallBack.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "page_fakes.h"
#include "testlib/CConfigCommon.h"
#include "testlib/ConfigPages.h"

namespace testlib::testing {

class PageTest : public TestlibTest {
  protected:
    PageTest() {
        writeTexts("en",
                   "25016=Halvex Settings\n25017=Tavrin Settings\n25019=mAs Settings\n"
                   "22357=Mo\n23123=5 cm\n23122=Normal\n");
    }

    // Makes the page of a test ID and a new configuration of that ID (not yet bound).
    void make(std::int32_t testID) {
        config = std::make_shared<CConfigCommon>();
        config->DefaultValues(testID);
        page = automation::createObjectAs<ConfigPage>(ConfigPageProgId(testID));
        ms = std::dynamic_pointer_cast<FakeMeasurement>(page->MeasureMentSettings1);
        tg = std::dynamic_pointer_cast<FakeTestGuide>(page->xtgTestGuideConfig);
        tv = std::dynamic_pointer_cast<FakeDosimeter>(page->xTVSettings);
        mas = std::dynamic_pointer_cast<FakeMas>(page->xMsSettings);
        iw = std::dynamic_pointer_cast<FakeList>(page->XImportWaveform1);
        fg = std::dynamic_pointer_cast<FakeGrid>(page->XImportWaveform1);
        help = std::dynamic_pointer_cast<FakeHelp>(page->xhtHelpText);
    }
    // As the host does: the configuration's dialog initializes once, the host again.
    void open(std::int32_t testID) {
        make(testID);
        initialize();
    }
    void initialize(int times = 2) {
        for (int i = 0; i < times; ++i) {
            page->Initialize(automation::Variant(config));
        }
    }
    template <typename T>
    std::shared_ptr<T> control(const std::string& name) {
        return std::dynamic_pointer_cast<T>(
            page->Controls().Item(automation::Variant(name)).shared_from_this());
    }
    std::shared_ptr<forms::TextBox> box(const std::string& name) {
        return control<forms::TextBox>(name);
    }
    // The operator replaces a box's text by typing.
    void type(const std::string& name, const std::string& text) {
        auto b = box(name);
        b->SelStart(0);
        b->SelLength(static_cast<std::int32_t>(b->Text().size()));
        b->typeText(text);
    }
    std::vector<std::string> column(CConfigCommon::Column c) const {
        std::vector<std::string> values;
        for (const auto& value : config->column(c)) {
            values.push_back(value);
        }
        return values;
    }

    ScopedFakeEditors fakes;
    std::shared_ptr<CConfigCommon> config;
    std::shared_ptr<ConfigPage> page;
    std::shared_ptr<FakeMeasurement> ms;
    std::shared_ptr<FakeTestGuide> tg;
    std::shared_ptr<FakeDosimeter> tv;
    std::shared_ptr<FakeMas> mas;
    std::shared_ptr<FakeList> iw;
    std::shared_ptr<FakeGrid> fg;
    std::shared_ptr<FakeHelp> help;
};

inline constexpr std::int32_t kPageIDs[] = {100, 200, 300, 500, 700, 900, 1100, 1200};

}  // namespace testlib::testing
