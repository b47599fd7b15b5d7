#include <gtest/gtest.h>

#include <automation/object.h>
#include <forms/Application.h>
#include <host/testguide/DisplayMessage.h>

#include "testguide_fixture.h"

namespace host::testguide {
namespace {

constexpr std::int32_t kTrue = -1;

class NoticeTest : public testing::TestGuideTest {
  protected:
    // A notice opened as the instrument opens its connection-lost notice.
    void open() {
        notice = std::make_shared<DisplayMessage>();
        notice->Message("Please scan for detector.", 0, 0, kTrue, kTrue, 0);
        notice->Caption("Connection Lost", 0, 0);
        notice->Heading("Connection lost with the detector : 1234", 0, 0, kTrue, kTrue, 0);
        notice->Button2Caption("", 0, 0, 0, 0, 0);
        notice->Button1Caption("OK", 0, 0, 0, 0, kTrue);
        notice->Button1Click.connect([this] {
            clicks.push_back(1);
            notice->CloseWindow();
            notice.reset();  // the holder releases it in its handler
        });
        notice->Button2Click.connect([this] { clicks.push_back(2); });
        notice->Show();
    }

    std::shared_ptr<DisplayMessage> notice;
    std::vector<int> clicks;
};

TEST_F(NoticeTest, ShowsItsTextsAndButtonsWithoutWaiting) {
    open();
    EXPECT_TRUE(notice->isLoaded());
    EXPECT_TRUE(notice->Visible());
    EXPECT_FALSE(notice->isModal());
    EXPECT_EQ(notice->Caption(), "Connection Lost");
    EXPECT_EQ(notice->lblHeading->Caption(), "Connection lost with the detector : 1234");
    EXPECT_TRUE(notice->lblHeading->FontBold());
    EXPECT_EQ(notice->lblHeading->Alignment(), forms::alignCenter);
    EXPECT_EQ(notice->lblMessage->Caption(), "Please scan for detector.");
    EXPECT_TRUE(notice->cmdButton1->Visible());
    EXPECT_FALSE(notice->cmdButton2->Visible()) << "a one-button notice";
    EXPECT_TRUE(op->modalForms().empty());

    notice->Message("Detector is shutting down in 2 minutes.", 0, 0, kTrue, kTrue, kTrue);
    EXPECT_EQ(notice->lblMessage->ForeColor(), 0x000000FFu) << "a warning";
    notice->Message("Low battery detector : 2", 0, 0, 0, kTrue, 0);
    EXPECT_FALSE(notice->lblMessage->FontBold());
    EXPECT_NE(notice->lblMessage->ForeColor(), 0x000000FFu);
}

TEST_F(NoticeTest, AClickIsReportedLaterAndItsHandlerMayReleaseTheWindow) {
    open();
    std::weak_ptr<DisplayMessage> window = notice;
    notice->cmdButton1->click();
    EXPECT_TRUE(clicks.empty()) << "reported from the UI loop, not under the click";
    forms::DoEvents();
    EXPECT_EQ(clicks, std::vector<int>{1});
    EXPECT_FALSE(notice);
    EXPECT_TRUE(window.expired());
}

TEST_F(NoticeTest, AClickOnAWindowClosedMeanwhileReportsNothing) {
    open();
    notice->Button2Caption("Cancel", 0, 0, 0, 0, kTrue);
    notice->cmdButton2->click();
    notice->cmdButton1->click();
    notice->CloseWindow();
    forms::DoEvents();
    EXPECT_TRUE(clicks.empty());

    auto released = std::make_shared<DisplayMessage>();
    released->Button1Click.connect([this] { clicks.push_back(1); });
    released->Show();
    released->cmdButton1->click();
    released.reset();
    forms::DoEvents();
    EXPECT_TRUE(clicks.empty());
}

TEST_F(NoticeTest, TheNoticeServerMakesItsClassByProgrammaticIdentifier) {
    auto created = automation::createObject("Pellanote.DisplayMessage");
    auto message = std::dynamic_pointer_cast<DisplayMessage>(created);
    ASSERT_TRUE(message);
    message->Show();
    message->CloseWindow();
    EXPECT_FALSE(message->isLoaded());
}

}  // namespace
}  // namespace host::testguide
