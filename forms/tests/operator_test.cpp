/*
 * Checks how message boxes are answered by a scripted operator instead of a person. A test queues
 * an answer together with a piece of the expected text, then calls MsgBox, which returns that
 * answer and records the box. A box without a matching answer throws, unless a fallback is set.
 * The answer has to be queued before the box appears.
 */
#include <gtest/gtest.h>

#include <thread>

#include <platform/system_message.h>

#include "forms/Application.h"
#include "forms/Operator.h"
#include "forms/OperatorError.h"
#include "forms_fixture.h"

namespace forms {
namespace {

using testing::FormsTest;
using OperatorTest = FormsTest;

TEST_F(OperatorTest, AnswersAYesNoBoxAndRecordsWhatWasShown) {
    op->answerMessageBox(answerNo, "abort");
    // Buttons and icon are added into one style number; buttonSet and icon take it apart again
    // below. The scripted "abort" needs to be just a part of the prompt.
    const auto answer = MsgBox("Do you want to abort the test?", yesNo + iconQuestion, "Halvex");
    EXPECT_EQ(answer, answerNo);
    ASSERT_EQ(op->messageBoxes().size(), 1u);
    const MessageBoxRequest& shown = op->messageBoxes()[0];
    EXPECT_EQ(shown.prompt, "Do you want to abort the test?");
    EXPECT_EQ(shown.title, "Halvex");
    EXPECT_EQ(shown.buttonSet(), yesNo);
    EXPECT_EQ(shown.icon(), iconQuestion);
}

TEST_F(OperatorTest, NativeMessagesBecomeBoxesOnTheUiThread) {
    op->answerMessageBox(answerOK, "Cannot connect to STK Library");
    std::thread([] {
        // The join proves that the call returns without waiting for an answer. The box appears
        // when DoEvents runs on the test's own thread.
        platform::showSystemMessage("Cannot connect to STK Library", "Lib Error");
    }).join();
    EXPECT_TRUE(op->messageBoxes().empty()) << "shown only when the UI thread runs";
    Application::instance().DoEvents();
    ASSERT_EQ(op->messageBoxes().size(), 1u);
    EXPECT_EQ(op->messageBoxes()[0].title, "Lib Error");
    EXPECT_EQ(op->messageBoxes()[0].buttonSet(), okOnly);
}

TEST_F(OperatorTest, UnexpectedBoxFailsTheScript) {
    EXPECT_THROW(MsgBox("Connection lost", okOnly + iconCritical), OperatorError);
    // The error is both thrown to the caller and recorded with the operator.
    EXPECT_EQ(op->takeFailures().size(), 1u);
}

TEST_F(OperatorTest, BoxWithOtherTextThanScriptedFails) {
    op->answerMessageBox(answerOK, "battery");
    EXPECT_THROW(MsgBox("Connection lost"), OperatorError);
    EXPECT_EQ(op->takeFailures().size(), 1u);
}

TEST_F(OperatorTest, UnattendedFallbackPressesTheDefaultButton) {
    // No answer is queued here, so each box goes to the fallback. It follows the default button in
    // the style: yesNo + defaultButton2 gives No, and yesNoCancel + defaultButton3 gives Cancel.
    op->setFallback(&ScriptedOperator::defaultButton);
    struct Case {
        std::int32_t style;
        std::int32_t answer;
    };
    const Case cases[] = {
        {okOnly + iconInformation, answerOK},
        {okCancel, answerOK},
        {yesNo + iconQuestion, answerYes},
        {yesNo + defaultButton2, answerNo},
        {yesNoCancel + defaultButton3, answerCancel},
        {retryCancel + defaultButton2, answerCancel},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MsgBox("text", c.style), c.answer) << c.style;
    }
}

// A plain TEST without the fixture, so no scripted operator is set up for it.
TEST(OperatorAbsent, MessageBoxWithoutOperatorIsAnError) {
    EXPECT_THROW(MsgBox("nobody there"), OperatorError);
}

}  // namespace
}  // namespace forms
