// The waveform view: its graph set-up, the waveforms it shows from a result, the operator's
// menu and the print boxes.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <automation/locale.h>
#include <automation/numbers.h>
#include <automation/object.h>
#include <forms/Form.h>
#include <host/DefaultCallBack.h>
#include <host/RegistryAccess.h>
#include <platform/testing/PrivateRuntime.h>

#include "../../../automation/tests/test_support.h"
#include "../../../forms/tests/forms_fixture.h"
#include "testlib/XDischargeWaveform.h"
#include "view_fakes.h"

namespace testlib {
namespace {

using fakes::FakeResult;
using ::testing::ElementsAre;

// Reads a graph setting by its numeric property number. Settings held per element also take
// indices, as in {0, p}; plain ones leave the list empty.
automation::Variant prop(const XDischargeWaveform& view, std::int32_t id,
                         std::vector<std::int32_t> indices = {}) {
    return view.pegGraph->property(id, indices);
}

class WaveformView : public forms::testing::FormsTest {
  protected:
    void SetUp() override { view_ = std::make_shared<XDischargeWaveform>(); }
    // Stores the value in the type it is given, so cases can use texts as well as numbers. Tests
    // call it after view_ exists but before Initialize, which is when the setting takes effect.
    void setIndex(const automation::Variant& value) {
        host::RegistryAccess registry;
        registry.CreateKey(host::HKEY_LOCAL_MACHINE, "Software\\Quelt\\ovant\\Halvex");
        registry.SetValue("WaveformIndex", value);
    }
    // A result of kind 1 with n exposures whose kV waveforms are 1,2,3 times their number.
    std::shared_ptr<FakeResult> result(std::uint8_t n, std::int32_t kind = 1) {
        auto r = std::make_shared<FakeResult>();
        r->detectorKind = kind;
        r->exposures = n;
        for (std::uint8_t e = 1; e <= n; ++e) {
            const std::string s = std::to_string(e);
            // All three samples equal the exposure number, so the charted series tells which
            // exposure is shown: exposure 11 charts 11, 11, 11.
            r->kV.push_back(FakeResult::waveform(s + "," + s + "," + s, 1000));
            // The mA samples are the same for every exposure and differ from the kV ones, so they
            // tell the kind and not the exposure.
            r->mA.push_back(FakeResult::waveform("10,20,30", 1));
        }
        return r;
    }
    void initialize(const std::shared_ptr<FakeResult>& r) {
        view_->Initialize(automation::Variant(automation::ObjectPtr(r)));
    }
    // The menu entry must be chosen with choosePopupCaption beforehand, because the pop-up opens
    // and is answered within this click.
    void rightClick() { view_->pegGraph->click(forms::rightButton, 0, 100, 100); }

    // Declared before view_, so it is in place when SetUp creates the view and is destroyed only
    // after the fixture's reference to the view is gone.
    platform::testing::PrivateRuntime runtime_;
    std::shared_ptr<XDischargeWaveform> view_;
};

TEST_F(WaveformView, CreationAndEmptyWaveform) {
    // Up to the first ShowWaveform these checks concern what the constructor alone sets up, with
    // no result and no waveform given.
    EXPECT_EQ(prop(*view_, 218).toDouble(), 1.3);
    EXPECT_EQ(prop(*view_, 91).toLong(), 5);
    EXPECT_EQ(prop(*view_, 100).toString(), "00");
    EXPECT_EQ(prop(*view_, 141, {0}).toLong(), 0xFFFFFF);
    EXPECT_EQ(prop(*view_, 35).toString(), "Time [sec]");
    EXPECT_TRUE(view_->mnuGrid[1]->Checked());
    EXPECT_FALSE(view_->chkPrintOnReport->Visible());

    // A waveform without samples is charted as four fixed placeholder points, 1, 0, 0 and 23,
    // instead of an empty graph.
    view_->ShowWaveform(std::make_shared<CWaveform>(), false);
    EXPECT_EQ(prop(*view_, 14).toLong(), 0);
    std::vector<float> placeholder;
    for (std::int32_t p = 0; p < 4; ++p) {
        placeholder.push_back(prop(*view_, 135, {0, p}).toSingle());
    }
    EXPECT_THAT(placeholder, ElementsAre(1, 0, 0, 23));
}

class WaveformViewLocale : public WaveformView,
                           public ::testing::WithParamInterface<automation::testing::Separator> {
  protected:
    // As a member it takes effect before SetUp runs, so the view is already created under the
    // tested locale, and it lasts for the whole test.
    automation::ScopedLocale locale_{automation::testing::settingsFor(GetParam())};
};
INSTANTIATE_TEST_SUITE_P(Locales, WaveformViewLocale,
                         ::testing::Values(automation::testing::Separator::Point,
                                           automation::testing::Separator::Comma),
                         automation::testing::separatorName);

TEST_P(WaveformViewLocale, TimeLabelsFollowTheResolution) {
    // Each label is the sample's position divided by the resolution. With resolution 3, positions
    // 0 to 3 give 0, 0.33, 0.67 and 1; whole numbers still show one decimal, and the decimal sign
    // follows the locale.
    view_->ShowWaveform(FakeResult::waveform("1,2,3,4", 3), false);
    std::vector<std::string> labels;
    for (std::int32_t i = 0; i < 4; ++i) {
        labels.push_back(prop(*view_, 140, {i}).toString());
    }
    const bool comma = GetParam() == automation::testing::Separator::Comma;
    EXPECT_THAT(labels, comma ? ElementsAre("0,0", "0,33", "0,67", "1,0")
                              : ElementsAre("0.0", "0.33", "0.67", "1.0"));
    EXPECT_THAT(view_->pegGraph->chart().series[0], ElementsAre(1, 2, 3, 4));
}

TEST_F(WaveformView, DialogOpensTheLastExposureAndCreatesItemsPastTen) {
    // No WaveformIndex is set here, so the view opens the last exposure.
    initialize(result(12));
    // The entries are indexed by exposure number: twelve exposures need indices 1 to 12, and index
    // 0 makes thirteen.
    ASSERT_EQ(view_->mnuExposure.size(), 13U);
    EXPECT_EQ(view_->mnuExposure[11]->Caption(), "Exposure #11");
    EXPECT_EQ(view_->mnuExposure[12]->Caption(), "Exposure #12");
    EXPECT_TRUE(view_->mnuExposure[12]->Checked());
    EXPECT_EQ(prop(*view_, 12).toString(), "Exposure #12");
    // A result of kind 1 offers no choice between kV and mA; a later test covers kind 4, which
    // does.
    EXPECT_FALSE(view_->mnuWFS->Visible());

    // Chooses an exposure other than the one already open, so the title and the series must both
    // change.
    op->choosePopupCaption("Exposure #11");
    rightClick();
    ASSERT_EQ(op->popupMenus().size(), 1U);
    EXPECT_EQ(prop(*view_, 12).toString(), "Exposure #11");
    EXPECT_THAT(view_->pegGraph->chart().series[0], ElementsAre(11, 11, 11));
}

TEST_F(WaveformView, WaveformIndexChoosesTheExposure) {
    struct Case {
        automation::Variant value;
        const char* title;
    };
    const Case cases[] = {
        {automation::Variant(std::string("2.5")), "Exposure #2"},  // halves to even
        {automation::Variant(std::int32_t{3}), "Exposure #3"},
        {automation::Variant(std::string("abc")), "Exposure #4"},
        {automation::Variant(std::int32_t{-2}), "Exposure #4"},
        {automation::Variant(std::int32_t{300}), "Exposure #4"},
        {automation::Variant(std::int32_t{9}), "Exposure #4"},  // beyond the exposures
    };
    for (const Case& c : cases) {
        // A usable setting picks its exposure, and "2.5" rounds to the even 2. Text that is no
        // number, a negative number, 300 and 9 all fall back to the last of the four exposures.
        setIndex(c.value);
        // A new view for each case, so an exposure opened by one case cannot carry over into the
        // next.
        auto view = std::make_shared<XDischargeWaveform>();
        view->Initialize(automation::Variant(automation::ObjectPtr(result(4))));
        EXPECT_EQ(prop(*view, 12).toString(), c.title) << automation::CStr(c.value);
    }
}

TEST_F(WaveformView, BothKindsOfferTheWaveformChoice) {
    setIndex(automation::Variant(std::int32_t{2}));
    // Kind 4 makes the view show both the menu for the waveform choice and the second print box.
    initialize(result(3, 4));
    EXPECT_TRUE(view_->mnuWFS->Visible());
    EXPECT_TRUE(view_->chkmAsPrint->Visible());
}

TEST_F(WaveformView, EmptyKiloVoltShowsTheMilliampereWaveformAndItsFlag) {
    // Opens exposure 1, the one whose kV waveform is emptied below; by default the view would open
    // exposure 2.
    setIndex(automation::Variant(std::int32_t{1}));
    auto r = result(2);
    // The empty kV waveform is marked for printing and the mA waveform is not. The differing flags
    // let the print box show which of the two it is bound to.
    r->kV[0] = FakeResult::waveform("", 1, true);
    r->mA[0] = FakeResult::waveform("5,6,7", 1, false);
    initialize(r);
    EXPECT_EQ(view_->lblTitle->Caption(), "mA Waveform");
    EXPECT_EQ(prop(*view_, 36).toString(), "mA");
    EXPECT_EQ(prop(*view_, 35).toString(), "Time [msec]");
    EXPECT_EQ(view_->chkPrintOnReport->Caption(), "Print mA on report");
    EXPECT_FALSE(view_->chkmAsPrint->Visible());
    EXPECT_THAT(view_->pegGraph->chart().series[0], ElementsAre(5, 6, 7));
    // The box shows and sets the mA waveform's flag, never the empty kV waveform's.
    EXPECT_EQ(view_->chkPrintOnReport->Value(), forms::checkUnchecked);
    // Setting the box must write through to the mA waveform held by the result.
    view_->chkPrintOnReport->Value(forms::checkChecked);
    EXPECT_TRUE(r->mA[0]->IncludeInReport());
}

TEST_F(WaveformView, OperatorMenuCommands) {
    op->choosePopupCaption("Bar");
    rightClick();
    EXPECT_EQ(prop(*view_, 47).toLong(), 1);
    // The check mark moves with the choice: the new entry is checked and the former one cleared,
    // so only one plot style appears chosen.
    EXPECT_TRUE(view_->mnuStandard[2]->Checked());
    EXPECT_FALSE(view_->mnuStandard[1]->Checked());

    op->choosePopupCaption("No grid");
    rightClick();
    EXPECT_EQ(prop(*view_, 49).toLong(), 3);

    op->choosePopupCaption("Full screen mode");
    rightClick();
    EXPECT_EQ(prop(*view_, 115).toLong(), 4);
    EXPECT_EQ(view_->pegGraph->fullScreenCount(), 1);

    // Without a result the pop-up has no exposure part.
    EXPECT_FALSE(op->popupMenus().back().entries.empty());
    for (const auto& entry : op->popupMenus().back().entries) {
        EXPECT_NE(entry.caption, "Exposure");
    }
    // A left click opens no menu, so the count stays at the three pop-ups of the right clicks
    // above.
    view_->pegGraph->click(forms::leftButton, 0, 10, 10);
    EXPECT_EQ(op->popupMenus().size(), 3U);
}

TEST_F(WaveformView, KindChangeKeepsTheTimeLabel) {
    setIndex(automation::Variant(std::int32_t{2}));
    initialize(result(3, 4));
    // Remembered before the kind is changed, since the switch to mA and back must leave this label
    // as it was.
    const std::string time = prop(*view_, 35).toString();
    op->choosePopupCaption("mA");
    rightClick();
    EXPECT_EQ(view_->lblTitle->Caption(), "mA Waveform");
    EXPECT_EQ(prop(*view_, 36).toString(), "mA");
    EXPECT_THAT(view_->pegGraph->chart().series[0], ElementsAre(10, 20, 30));
    // Switching back must restore both the title and the axis text, which the mA step has
    // replaced.
    op->choosePopupCaption("KV");
    rightClick();
    EXPECT_EQ(view_->lblTitle->Caption(), "KV Waveform");
    EXPECT_EQ(prop(*view_, 36).toString(), "kVp [KV]");
    EXPECT_EQ(prop(*view_, 35).toString(), time);
}

TEST_F(WaveformView, PrintBoxSetsTheFlagAndNotifiesOnce) {
    auto r = result(2);
    initialize(r);
    auto callBack = std::make_shared<host::DefaultCallBack>();
    // Attached after Initialize, so the count covers only what the print box causes.
    view_->CallBack(callBack);
    view_->chkPrintOnReport->Value(forms::checkChecked);
    // With no WaveformIndex set the last of the two exposures is open, so the flag lands on kV[1].
    EXPECT_TRUE(r->kV[1]->IncludeInReport());
    // The match is on the whole list, so a second "Change" for the same click fails the test.
    EXPECT_THAT(callBack->Notifications(), ElementsAre("Change"));
}

TEST_F(WaveformView, TestGuideUseHidesBoxesAndComment) {
    // The waveform is shown directly, without Initialize and so without a result. It is marked for
    // printing, yet the print box must stay hidden.
    view_->ShowWaveform(FakeResult::waveform("1,2,3", 1, true), false);
    // The two arguments lead to the mA title and to "Exposure #3".
    view_->AddHeader(3, 3);
    view_->Move(0, 0, 6000, 4000);
    EXPECT_FALSE(view_->chkPrintOnReport->Visible());
    EXPECT_FALSE(view_->txtComment->Visible());
    EXPECT_EQ(view_->lblTitle->Caption(), "mA Waveform");
    EXPECT_EQ(prop(*view_, 12).toString(), "Exposure #3");
    // With the boxes and the comment hidden, the graph takes the full width given to Move.
    EXPECT_EQ(view_->pegGraph->Width(), 6000);
    view_->ResetWaveForm();  // refused by the graph: nothing happens

    auto created =
        automation::createObjectAs<host::ICustomControl>("OvantHalvexTest.XDischargeWaveform");
    EXPECT_TRUE(created);
}

}  // namespace
}  // namespace testlib
