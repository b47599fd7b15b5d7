// The test-guide options editor as a page drives it: bound to a host object, toggled by a
// person, locked.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <forms/Form.h>
#include <host/TestGuideConfig.h>

#include "../../foundation/tests/testlib_fixture.h"
#include "testlib/ConfigEditors.h"
#include "testlib/XTestGuideSettings.h"

namespace testlib {
namespace {

// Counts the writes of Flags.
class RecordingConfig : public host::TestGuideConfig {
  public:
    // Passing the value on keeps the object working as a real one, while the count also shows a
    // write of an unchanged value, which comparing Flags() would miss.
    void Flags(std::int32_t flags) override {
        ++writes;
        host::TestGuideConfig::Flags(flags);
    }
    using host::TestGuideConfig::Flags;
    // A test's own call of Flags counts too, so it is set to 0 before the step under test.
    int writes = 0;
};

// Puts a real editor on a shown form and holds it twice: editor_ reaches the list box, seam_ is
// the interface a page uses. The same event is recorded by two routes, log_ from the typed signal
// and byName_ from the control's general event.
class TestGuideSettings : public testing::TestlibTest {
  protected:
    void SetUp() override {
        form_ = std::make_shared<forms::Form>("frmPage");
        auto control =
            form_->Controls().Add("OvantHalvexTest.XTestGuideSettings", "xtgTestGuideConfig");
        editor_ = std::dynamic_pointer_cast<XTestGuideSettings>(control);
        // A failed check here ends SetUp and the test body is not run, so the bodies can use both
        // pointers without testing them.
        ASSERT_TRUE(editor_);
        seam_ = std::dynamic_pointer_cast<TestGuideSettingsEditor>(control->object());
        ASSERT_TRUE(seam_);
        // The handler reads the flags when the event arrives, so an entry shows whether the new
        // value was already written.
        seam_->Change.connect(
            [this] { log_.push_back("Change " + std::to_string(config_->Flags())); });
        editor_->ObjectEvent.connect(
            [this](forms::EventInfo& info) { byName_.push_back(info.Name); });
        editor_->Visible(true);
        form_->Show();
    }
    bool ticked(int item) const { return editor_->lstSettings->Selected(item); }

    std::shared_ptr<forms::Form> form_;
    std::shared_ptr<XTestGuideSettings> editor_;
    std::shared_ptr<TestGuideSettingsEditor> seam_;
    std::shared_ptr<RecordingConfig> config_ = std::make_shared<RecordingConfig>();
    std::vector<std::string> log_;
    std::vector<std::string> byName_;
};

TEST_F(TestGuideSettings, ShowsTheTwoBitsWithoutWritingOrRaising) {
    const auto& list = *editor_->lstSettings;
    ASSERT_EQ(list.ListCount(), 2);
    EXPECT_EQ(list.List(0), "Enable Skip button");
    EXPECT_EQ(list.List(1), "Enable NA button");
    EXPECT_TRUE(list.Enabled());

    struct Case {
        std::int32_t flags;
        bool skip, na;
    };
    // Skip is bit 1 and NA bit 2, so 3 ticks both. The 4 belongs to neither item: both stay clear
    // and the bit must remain in the object.
    for (const Case& c : {Case{3, true, true}, Case{0, false, false}, Case{4, false, false},
                          Case{2, false, true}}) {
        config_->Flags(c.flags);
        config_->writes = 0;
        seam_->Initialize(config_);
        EXPECT_EQ(ticked(0), c.skip) << c.flags;
        EXPECT_EQ(ticked(1), c.na) << c.flags;
        EXPECT_EQ(config_->writes, 0);
        EXPECT_EQ(config_->Flags(), c.flags);
    }
    EXPECT_TRUE(log_.empty());
    EXPECT_FALSE(seam_->Locked());
}

TEST_F(TestGuideSettings, APersonsToggleWritesItsBitOnly) {
    // Starts at 5. NA on makes it 7, Skip off makes it 6, and the 4 stays throughout.
    config_->Flags(4 | 1);
    seam_->Initialize(config_);
    editor_->lstSettings->chooseItem(1);  // NA on
    editor_->lstSettings->chooseItem(0);  // Skip off
    EXPECT_EQ(config_->Flags(), 4 | 2);
    // Item 1 writes bit 2 from the object, whatever item 0 shows.
    config_->Flags(4 | 2 | 1);
    // The list still shows Skip off, though the object now holds 7. Unticking NA takes 2 from that
    // 7 and gives 5; working from the ticks would have lost the Skip bit.
    editor_->lstSettings->chooseItem(1);
    EXPECT_EQ(config_->Flags(), 4 | 1);
    EXPECT_EQ(log_, (std::vector<std::string>{"Change 7", "Change 6", "Change 5"}));
    EXPECT_EQ(byName_, (std::vector<std::string>{"Change", "Change", "Change"}));
}

TEST_F(TestGuideSettings, NoObjectDisablesAndKeepsTheTicks) {
    config_->Flags(1);
    seam_->Initialize(config_);
    // Without an object there is nothing to write to, so the list is disabled, but it goes on
    // showing the ticks of the last one.
    seam_->Initialize(nullptr);
    EXPECT_TRUE(ticked(0));
    EXPECT_FALSE(ticked(1));
    EXPECT_FALSE(editor_->lstSettings->Enabled());
    // Locked reads true here although nobody set it.
    EXPECT_TRUE(seam_->Locked());
    EXPECT_TRUE(log_.empty());
    // Rebinding enables it again.
    seam_->Initialize(config_);
    EXPECT_TRUE(editor_->lstSettings->Enabled());
}

TEST_F(TestGuideSettings, LockedHoldsThroughAnotherInitialize) {
    seam_->Initialize(config_);
    seam_->Locked(true);
    EXPECT_TRUE(seam_->Locked());
    EXPECT_FALSE(editor_->lstSettings->Enabled());
    seam_->Initialize(config_);  // a page's second Initialize
    // A lock that was set outlasts binding; the one that came from a missing object ends with it.
    EXPECT_TRUE(seam_->Locked());
    seam_->Locked(false);
    EXPECT_FALSE(seam_->Locked());
    EXPECT_TRUE(editor_->lstSettings->Enabled());
}

}  // namespace
}  // namespace testlib
