/*
 * Checks how a content pane numbers, shows and selects its pages, and how it takes over and gives
 * back the controls on them. The fixture attaches a pane with two hidden pages to a window, so
 * each test starts on page 0, the result page. Choices made through choosePage stand for the
 * operator, while SelectPage and Invoke stand for code; the tests tell them apart by whether
 * PageSelected reaches the selected vector.
 */
#include <gtest/gtest.h>

#include <forms/Form.h>
#include <forms/PictureBox.h>
#include <host/testguide/XTgContentPane.h>

#include "testguide_fixture.h"

namespace host::testguide {
namespace {

using testing::errorNumber;
using testing::EventLog;

// A window with a content pane, a result view, a details pane and two waveform pages.
class ContentPaneTest : public testing::TestGuideTest {
  protected:
    // Both pages bear the same caption, so only their numbers tell them apart. PageSelected is
    // connected last, so nothing from the setup can end up in selected.
    ContentPaneTest() {
        pane = window->add<XTgContentPane>("xtwWizard");
        result = window->add<forms::PictureBox>("irvResult");
        result->Move(330, 2310, 8550, 2895);
        details = window->add<forms::PictureBox>("xtwDetails");
        kv = window->add<forms::PictureBox>("xdwDiscWaveform");
        ma = window->add<forms::PictureBox>("xmAsWaveform");
        pane->ResultControl(result);
        pane->DetailsControl(details);
        kvPage = pane->AddPage(item("kVp [KV]"), kv);
        maPage = pane->AddPage(item("kVp [KV]"), ma);
        pane->ShowPage(kvPage, false);
        pane->ShowPage(maPage, false);
        pane->Attach(*window);
        pane->PageSelected.connect([this](std::int32_t page) { selected.push_back(page); });
    }

    static std::shared_ptr<TgPaneItem> item(const std::string& caption) {
        auto item = std::make_shared<TgPaneItem>();
        item->Caption(caption);
        item->BackColor(16244694);
        return item;
    }

    std::shared_ptr<forms::Form> window = std::make_shared<forms::Form>("FHalvexTestGuide");
    std::shared_ptr<XTgContentPane> pane;
    std::shared_ptr<forms::PictureBox> result, details, kv, ma;
    std::int32_t kvPage = 0, maPage = 0;
    std::vector<std::int32_t> selected;
};

TEST_F(ContentPaneTest, PagesAreNumberedFromOneAndPageZeroIsTheResultPage) {
    EXPECT_EQ(kvPage, 1);
    EXPECT_EQ(maPage, 2);
    EXPECT_EQ(pane->SelectedPage(), 0);
    EXPECT_EQ(pane->PageItem(maPage)->BackColor(), 16244694u);
    // An expected 0 means the call succeeds. Error 5 is a page that exists but does not allow the
    // call, 9 a number outside the pages.
    struct Case {
        std::int32_t page;
        std::int32_t showError;
        std::int32_t selectError;
    };
    // Page 0 cannot be taken away; hidden pages cannot be chosen; others do not exist.
    for (const Case c : {Case{0, 5, 0}, Case{kvPage, 0, 5}, Case{3, 9, 9}, Case{-1, 9, 9}}) {
        EXPECT_EQ(errorNumber([&] { pane->ShowPage(c.page, false); }), c.showError) << c.page;
        EXPECT_EQ(errorNumber([&] { pane->SelectPage(c.page); }), c.selectError) << c.page;
    }
    EXPECT_EQ(errorNumber([&] { pane->AddPage(nullptr, kv); }), 91);
}

TEST_F(ContentPaneTest, OnlyTheOperatorsChoiceRaisesPageSelected) {
    EventLog log;
    log.watch(*pane);
    pane->choosePage(maPage);  // hidden: no tab to click
    pane->ShowPage(maPage, true);
    pane->SelectPage(maPage);  // from code: no event
    EXPECT_TRUE(selected.empty());

    pane->choosePage(0);
    pane->choosePage(0);  // already the current page
    pane->choosePage(maPage);
    // Three clicks give two events: the first leaves maPage for page 0, the second finds page 0
    // already current, the third returns to maPage.
    EXPECT_EQ(selected, (std::vector<std::int32_t>{0, maPage}));
    ASSERT_EQ(log.names, (std::vector<std::string>{"PageSelected", "PageSelected"}));
    EXPECT_EQ(log.arguments[1][0].toLong(), maPage);
}

TEST_F(ContentPaneTest, TheSelectedPagesControlsAreShownInsideThePane) {
    EXPECT_TRUE(result->Visible());
    EXPECT_FALSE(kv->Visible());
    // A hidden page's control already lives in the pane; only its visibility waits for the
    // selection.
    EXPECT_EQ(kv->Container(), pane.get());
    EXPECT_EQ(result->Left(), 330) << "the result view keeps its place";

    pane->ShowPage(kvPage, true);
    pane->SelectPage(kvPage);
    EXPECT_TRUE(kv->Visible());
    EXPECT_FALSE(result->Visible());
    EXPECT_FALSE(details->Visible());
    EXPECT_EQ(kv->Width(), pane->ScaleWidth());

    pane->Width(6000);
    EXPECT_EQ(kv->Width(), 6000) << "the pages follow the pane";

    pane->ShowPage(kvPage, false);
    EXPECT_EQ(pane->SelectedPage(), 0) << "taking the current page away goes back to page 0";
    EXPECT_TRUE(result->Visible());
    EXPECT_FALSE(kv->Visible());
    // Neither SelectPage nor the fall back to page 0 counts as the operator's choice.
    EXPECT_TRUE(selected.empty());
}

TEST_F(ContentPaneTest, AttachDetachAndClear) {
    auto other = std::make_shared<forms::Form>("Other");
    // An attached pane refuses a second window with error 5, while detaching from a window it is
    // not attached to is ignored.
    EXPECT_EQ(errorNumber([&] { pane->Attach(*other); }), 5);
    pane->Detach(*other);
    EXPECT_TRUE(pane->isAttached());

    pane->Detach(*window);
    EXPECT_FALSE(pane->isAttached());
    EXPECT_EQ(kv->Container(), nullptr);
    EXPECT_EQ(result->Container(), nullptr);
    pane->Clear();
    EXPECT_EQ(pane->PageCount(), 0);
    EXPECT_FALSE(pane->ResultControl());
    // Clear removed the pages, so a number handed out earlier is now out of range.
    EXPECT_EQ(errorNumber([&] { pane->ShowPage(kvPage, true); }), 9);
}

TEST_F(ContentPaneTest, SelectPageByDispatchIdentifier) {
    pane->ShowPage(maPage, true);
    pane->Invoke(kDispSelectPage, {automation::Variant(maPage)});
    EXPECT_EQ(pane->SelectedPage(), maPage);
    pane->Invoke(kDispSelectPage, {automation::Variant(0)});
    EXPECT_EQ(pane->SelectedPage(), 0);
    // A missing argument gives 449 and an unknown identifier 438, so a caller can tell a wrong
    // call from a wrong member.
    EXPECT_EQ(errorNumber([&] { pane->Invoke(kDispSelectPage); }), 449);
    EXPECT_EQ(errorNumber([&] { pane->Invoke(0x60030001, {automation::Variant(0)}); }), 438);
    EXPECT_TRUE(selected.empty());
}

TEST_F(ContentPaneTest, MouseDownCarriesItsFourValues) {
    EventLog log;
    log.watch(*pane);
    std::int16_t button = 0;
    pane->MouseDown.connect([&](std::int16_t b, std::int16_t, float, float) { button = b; });
    pane->pressMouse(1, 2, 30.0F, 45.0F);
    EXPECT_EQ(button, 1);
    ASSERT_EQ(log.names, std::vector<std::string>{"MouseDown"});
    EXPECT_EQ(log.arguments[0].size(), 4u);
    // Index 3 is the fourth value, the vertical position 45 passed to pressMouse.
    EXPECT_EQ(log.arguments[0][3].toSingle(), 45.0F);
}

}  // namespace
}  // namespace host::testguide
