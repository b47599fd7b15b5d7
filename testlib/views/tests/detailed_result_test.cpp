// The comment page and the result view interface's own class, as the host creates them.
#include <gtest/gtest.h>

#include <automation/object.h>
#include <forms/SystemColors.h>

#include "testlib/IHalvexResult.h"
#include "testlib/XDetailedResult.h"
#include "view_fakes.h"

namespace testlib {
namespace {

TEST(DetailedResult, ShowsTheCommentReadOnlyAndFillsThePage) {
    auto page = automation::createObjectAs<XDetailedResult>("OvantHalvexTest.XDetailedResult");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->lblTitle->Caption(), "Comment");

    auto result = std::make_shared<fakes::FakeResult>();
    result->comment = "Tube warm";
    // The result travels as an object inside a Variant, so Initialize has to find the result in it
    // before it can read the comment.
    page->Initialize(automation::Variant(automation::ObjectPtr(result)));
    EXPECT_EQ(page->txtComment->Text(), "Tube warm");
    EXPECT_TRUE(page->txtComment->Locked());
    EXPECT_EQ(page->txtComment->BackColor(), forms::sysButtonFace);

    page->Move(0, 0, 6000, 3000);
    // The box leaves 120 free on the left and 240 on top and takes the rest of the page: 6000 -
    // 120 = 5880 wide, 3000 - 240 = 2760 high.
    EXPECT_EQ(page->txtComment->Left(), 120);
    EXPECT_EQ(page->txtComment->Top(), 240);
    EXPECT_EQ(page->txtComment->Width(), 5880);
    EXPECT_EQ(page->txtComment->Height(), 2760);

    // Narrower than the margin: both controls stay where they were.
    page->Move(0, 0, 100, 3000);
    // 100 - 120 would give a width of -20, so the 5880 from the Move before still stands.
    EXPECT_EQ(page->txtComment->Width(), 5880);
    EXPECT_EQ(page->lblTitle->Width(), 5880);
}

TEST(DetailedResult, OtherDataLeavesAnEmptyGreyBoxAndNoState) {
    XDetailedResult page;
    page.Initialize(automation::Variant(std::string("no result")));
    EXPECT_EQ(page.txtComment->Text(), "");
    EXPECT_TRUE(page.txtComment->Locked());
    EXPECT_EQ(page.txtComment->BackColor(), forms::sysButtonFace);

    // Locked accepts true yet still reads false, while Visible below gives back what it was set
    // to.
    page.Locked(true);
    EXPECT_FALSE(page.Locked());
    page.CallBack(nullptr);
    EXPECT_EQ(page.CallBack(), nullptr);
    page.Visible(true);
    EXPECT_TRUE(page.Visible());
    page.Visible(false);
    EXPECT_FALSE(page.Visible());
}

TEST(HalvexResultClass, DoesNothing) {
    auto view = automation::createObjectAs<IHalvexResult>("OvantHalvexTest.IHalvexResult");
    ASSERT_TRUE(view);
    view->pNoOfExposures(5);
    view->SetValue(1, 2, "x");
    // The 5 and the "x" written above are dropped: reading gives zero or an empty text whatever
    // was set before.
    EXPECT_EQ(view->pNoOfExposures(), 0);
    EXPECT_EQ(view->GetValue(1, 2), "");
    EXPECT_EQ(view->NoOfColumnHeaders(), 0);
    EXPECT_NO_THROW(view->ClickedMeasurementColumn("ER mA", "ER mAs", "", ""));
}

}  // namespace
}  // namespace testlib
