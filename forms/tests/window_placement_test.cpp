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
    // A point of the screen in the form's rectangle, from its corner; its far edges are out.
    EXPECT_EQ(pointWithin(*form, {170, 262}), (ScreenPoint{70, 62}));
    EXPECT_EQ(pointWithin(*form, {100, 200}), (ScreenPoint{0, 0}));
    EXPECT_EQ(pointWithin(*form, {500, 300}), std::nullopt);
    EXPECT_EQ(pointWithin(*form, {99, 300}), std::nullopt);

    form.reset();
    frame.reset();
    button.reset();
    EXPECT_EQ(windowRect(handle), std::nullopt);
}

// The program's moves of the pointer are counted (the renderer moves the real one for them);
// a person's press is noted where it was, the pointer being there already.
TEST_F(WindowPlacementTest, TheCursorStaysWhereItWasPutAndTheProgramsMovesAreCounted) {
    const std::uint64_t moves = cursorMoves();
    setCursorPosition(170, 262);
    EXPECT_EQ(cursorPosition(), (ScreenPoint{170, 262}));
    setCursorPosition(-5, 0);
    EXPECT_EQ(cursorPosition(), (ScreenPoint{-5, 0}));
    EXPECT_EQ(cursorMoves(), moves + 2);

    auto form = std::make_shared<Form>("FPressed");
    form->Move(1500, 3000, 6000, 4500);
    auto button = form->add<CommandButton>("cmdOK");
    button->Move(300, 450, 1200, 375);
    form->Show();
    button->click(leftButton, 0, 150, 150);
    EXPECT_EQ(cursorPosition(), (ScreenPoint{100 + 20 + 10, 200 + 30 + 10}));
    EXPECT_EQ(cursorMoves(), moves + 2) << "a person's press moves no pointer";
    Unload(*form);
}

// A form shown over another comes up centred on it at its first show after a load, kept on
// the screen (1024 x 768 pixels headless), whatever place its code gave it; the place is
// taken before Activate, where windows put the pointer on a button.
TEST_F(WindowPlacementTest, AWindowComesUpCentredOnItsOwnerKeptOnTheScreen) {
    struct Case {
        const char* what;
        ScreenRect owner;  // pixels: left, top, right, bottom
        std::pair<int, int> size;
        ScreenPoint placed;
    };
    const Case cases[] = {
        {"centred", {200, 100, 800, 500}, {300, 200}, {350, 200}},
        {"beyond the right and bottom edges", {800, 600, 1200, 900}, {400, 300}, {624, 468}},
        {"beyond the left and top edges", {-300, -200, 100, 100}, {200, 200}, {0, 0}},
        {"wider than the screen", {200, 100, 800, 500}, {1100, 200}, {0, 200}},
    };
    constexpr double px = kTwipsPerPixel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owner = std::make_shared<Form>("FOwner");
        owner->Move(c.owner.left * px, c.owner.top * px, (c.owner.right - c.owner.left) * px,
                    (c.owner.bottom - c.owner.top) * px);
        owner->Show();
        auto dialog = std::make_shared<Form>("FDialog");
        dialog->Move(0, 0, c.size.first * px, c.size.second * px);
        ScreenPoint atActivate;
        dialog->Activate.connect([&] {
            atActivate = {static_cast<std::int32_t>(dialog->Left() / px),
                          static_cast<std::int32_t>(dialog->Top() / px)};
        });
        dialog->Show();
        EXPECT_EQ(dialog->owner(), owner);
        EXPECT_EQ(atActivate, c.placed);
        Unload(*dialog);
        Unload(*owner);
    }
}

// The window a form comes up over: the innermost modal window running (not a notice shown
// over it), else the window shown last that still shows; none when nothing else shows, and
// then its place stays. Shown again without a new load, it stays where it was (the person may
// have moved it); loaded anew, it comes up over its owner again.
TEST_F(WindowPlacementTest, TheOwnerIsTheInnermostModalWindowElseTheOneShownLast) {
    constexpr double px = kTwipsPerPixel;
    const auto form = [&](const char* name, int left, int top, int width, int height) {
        auto made = std::make_shared<Form>(name);
        made->Move(left * px, top * px, width * px, height * px);
        return made;
    };
    auto alone = form("FAlone", 100, 100, 200, 100);
    alone->Show();
    EXPECT_EQ(alone->owner(), nullptr);
    EXPECT_EQ(alone->Left(), 100 * px) << "its own place";

    auto testWindow = form("FTestWindow", 0, 0, 600, 400);
    auto notice = form("FNotice", 0, 0, 200, 100);
    auto limits = form("FLimits", 0, 0, 400, 200);
    auto later = form("FLater", 0, 0, 100, 100);
    op->onModal("FTestWindow", [&](Form& shown) {
        notice->Show();
        limits->Show(modal);
        shown.Hide();
    });
    op->onModal("FLimits", [&](Form& shown) {
        EXPECT_EQ(notice->owner(), testWindow) << "the notice belongs to the modal window";
        EXPECT_EQ(limits->owner(), testWindow) << "not to the notice shown after it";
        EXPECT_EQ(limits->Left(), 100 * px);
        EXPECT_EQ(limits->Top(), 100 * px);
        shown.Hide();
    });
    testWindow->Show(modal);
    EXPECT_EQ(testWindow->owner(), alone) << "the window shown last";
    later->Show();
    EXPECT_EQ(later->owner(), notice) << "after the modal run: the window shown last";

    notice->Move(0, 0);
    notice->Hide();
    notice->Show();
    EXPECT_EQ(notice->Left(), 0) << "shown again, it stays where it was";
    Unload(*notice);
    notice->Show();
    EXPECT_EQ(notice->owner(), later);
    EXPECT_EQ(notice->Left(), later->Left() + (later->Width() - notice->Width()) / 2)
        << "loaded anew, over its owner";
    for (const auto& each : {alone, testWindow, notice, limits, later}) {
        Unload(*each);
    }
}

}  // namespace
}  // namespace forms
