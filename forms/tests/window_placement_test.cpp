#include <gtest/gtest.h>

#include <memory>

#include "forms/CommandButton.h"
#include "forms/Form.h"
#include "forms/Frame.h"
#include "forms/WindowPlacement.h"
#include "forms_fixture.h"

namespace forms {
namespace {

using WindowPlacementTest = testing::FormsTest;

TEST_F(WindowPlacementTest, ControlsAreMeasuredOnTheScreenByTheirHandle) {
    auto form = std::make_shared<Form>("FConnect");
    form->Move(1500, 3000, 6000, 4500);  // 100, 200 pixels
    auto frame = form->add<Frame>("fraButtons");
    frame->Move(150, 300, 3000, 1500);  // 10, 20 within the form
    auto button = form->add<CommandButton>("btnConnect", frame.get());
    button->Move(300, 450, 1200, 375);  // 20, 30 within the frame; 80 x 25

    const std::int32_t handle = button->hWnd();
    EXPECT_EQ(windowRect(handle), (ScreenRect{130, 250, 210, 275}));
    EXPECT_EQ(windowRect(form->hWnd()), (ScreenRect{100, 200, 500, 500}));
    EXPECT_EQ(windowRect(0), std::nullopt);

    form.reset();
    frame.reset();
    button.reset();
    EXPECT_EQ(windowRect(handle), std::nullopt);
}

TEST_F(WindowPlacementTest, TheCursorStaysWhereItWasPut) {
    setCursorPosition(170, 262);
    EXPECT_EQ(cursorPosition(), (ScreenPoint{170, 262}));
    setCursorPosition(-5, 0);
    EXPECT_EQ(cursorPosition(), (ScreenPoint{-5, 0}));
}

}  // namespace
}  // namespace forms
