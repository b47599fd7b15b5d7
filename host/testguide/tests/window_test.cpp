// The controls together in a modal test-guide window driven by a scripted operator.
#include <gtest/gtest.h>

#include <forms/Application.h>
#include <forms/Form.h>
#include <forms/PictureBox.h>
#include <host/testguide/DisplayMessage.h>
#include <host/testguide/TestGuideHelper.h>
#include <host/testguide/XTestWizard.h>
#include <host/testguide/XTgContentPane.h>
#include <host/testguide/XTgToolbar.h>

#include "testguide_fixture.h"

namespace host::testguide {
namespace {

// The part of the test-guide window that meets the controls: every toolbar command, page
// choice and notice button is written to the log; Abort asks first and closes the window.
class FTestGuide : public forms::Form {
  public:
    FTestGuide() : Form("FHalvexTestGuide") {
        xtwWizard = add<XTgContentPane>("xtwWizard");
        xtwDetails = add<XTestWizard>("xtwDetails");
        xtbToolbar = add<XTgToolbar>("xtbToolbar");
        waveform = add<forms::PictureBox>("xdwDiscWaveform");
        xtbToolbar->ButtonClick.connect([this](const std::shared_ptr<TgToolbarButton>& button,
                                               bool clicked) { command(button->ID(), clicked); });
        xtbToolbar->SizeChanged.connect([this] { log.push_back("resize"); });
        xtbToolbar->StandardChanged.connect(
            [this] { log.push_back("standard " + xtbToolbar->StandardSelector()->AlphaName()); });
        xtwWizard->PageSelected.connect(
            [this](std::int32_t page) { log.push_back("page " + std::to_string(page)); });
    }

    void setUp(const std::shared_ptr<host::ITestElement>& element) {
        auto run = std::make_shared<host::RunContext>();
        xtwDetails->ShowText("1. Click 'Start' to begin the test.");
        xtwWizard->SetTestElement(element, run);
        xtwWizard->DetailsControl(xtwDetails);
        auto item = std::make_shared<TgPaneItem>();
        item->Caption("kVp [KV]");
        wavePage = xtwWizard->AddPage(item, waveform);
        xtwWizard->Attach(*this);
        std::int32_t flags = 7;
        xtbToolbar->CreateButtons(flags, 3);
        xtbToolbar->SetTestElement(element, run);
    }

    void command(std::int32_t id, bool clicked) {
        log.push_back("button " + std::to_string(id) + (clicked ? " clicked" : ""));
        if (id == kButtonStart) {
            xtbToolbar->SetRunMode(kRunRunning);
            notice = std::make_shared<DisplayMessage>();
            notice->Message("Connection lost", 0, 0, -1, -1, 0);
            notice->Button1Caption("OK", 0, 0, 0, 0, -1);
            notice->Button1Click.connect([this] {
                log.push_back("notice OK");
                notice->CloseWindow();
                notice.reset();
            });
            notice->Show();
        } else if (id == kButtonAbort && testGuideHelper().ConfirmAbort()) {
            log.push_back("abort");
            Hide();
        }
    }

    std::shared_ptr<XTgContentPane> xtwWizard;
    std::shared_ptr<XTestWizard> xtwDetails;
    std::shared_ptr<XTgToolbar> xtbToolbar;
    std::shared_ptr<forms::PictureBox> waveform;
    std::shared_ptr<DisplayMessage> notice;
    std::int32_t wavePage = 0;
    std::vector<std::string> log;
};

using WindowTest = testing::TestGuideTest;

TEST_F(WindowTest, ControlsRaiseTheirEventsToTheWindowWhileItIsShownModally) {
    auto window = std::make_shared<FTestGuide>();
    window->setUp(testing::makeElement({"IEC", "DIN"}));
    op->onModal(
          "FHalvexTestGuide",
          [](forms::Form& form) {
              auto& w = static_cast<FTestGuide&>(form);
              w.xtbToolbar->clickButton(kButtonStart);
              w.notice->cmdButton1->click();
              w.log.push_back("clicked OK");
              forms::DoEvents();  // the notice reports its click from the loop
              w.xtwWizard->choosePage(w.wavePage);
              w.xtbToolbar->chooseStandard(1);
              w.xtbToolbar->clickButton(kButtonAbort);
              EXPECT_TRUE(w.Visible()) << "Abort answered No keeps the window";
              w.xtbToolbar->clickButton(kButtonAbort);
          },
          100)
        .answerMessageBox(forms::answerNo, "abort")
        .answerMessageBox(forms::answerYes, "abort");
    window->Show(forms::modal);
    EXPECT_FALSE(window->Visible());
    // The first show puts the toolbar along the window's bottom edge at the window's width,
    // where its buttons take another number of rows.
    EXPECT_EQ(window->log,
              (std::vector<std::string>{"resize", "button 202 clicked", "clicked OK", "notice OK",
                                        "page 1", "standard DIN", "button 101 clicked",
                                        "button 101 clicked", "abort"}));
    EXPECT_EQ(op->modalForms(), std::vector<std::string>{"FHalvexTestGuide"});
}

}  // namespace
}  // namespace host::testguide
