// The detector's power watch and its notices on the X server with its window manager that this
// program starts (x_fixture.h: Xvfb, openbox), worked as a person's desktop works them: keys
// and clicks through xdotool, the close box through the window manager. The protocol library is the
// gallery's stand-in with one Halvex detector; the test element, its window and their instrument
// objects are the real ones. Time is real and is moved on at will where the detector's idle periods
// would take minutes; a person looks at the screen every 100 ms and does the next step. Skipped
// where the display did not start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <sys/file.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <forms/Application.h>
#include <forms/Form.h>
#include <forms/Operator.h>
#include <forms/ScriptedOperator.h>
#include <forms/Toolbar.h>
#include <host/RunContext.h>
#include <host/testguide/DisplayMessage.h>
#include <host/testguide/XTestWizard.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/CHalvexKivo.h>
#include <platform/clock.h>
#include <platform/registry.h>
#include <platform/testing/PrivateRuntime.h>

#include <xcb/xcb.h>

#include "Convert.h"
#include "FormWindow.h"
#include "Session.h"
#include "SystemWindows.h"
#include "Views.h"
#include "testlib/CTestCommon.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/MMiscUtils.h"
#include "x_fixture.h"

namespace gui::power_watch {
namespace {

using Notice = host::testguide::DisplayMessage;

constexpr std::int32_t kWakeUpDetector = 300;
constexpr std::int32_t kDisconnect = 700;

// A press of a window's close box: the window manager is asked to close it
// (_NET_CLOSE_WINDOW, as a pager or its own title bar does) and asks the program.
bool pressCloseBox(WId window) {
    xcb_connection_t* connection = xcb_connect(xDisplayName().c_str(), nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const char name[] = "_NET_CLOSE_WINDOW";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (atom == nullptr) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = static_cast<xcb_window_t>(window);
    request.type = atom->atom;
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = 2;  // a person's request
    std::free(atom);
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    // A round trip before the connection goes: the server drops the requests of a connection
    // it finds hung up before it read them, and on a loaded machine it often reads late (the
    // press was then lost, and the window seemed not to answer its close box).
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return true;
}

// Real time, moved on at will: the detector's idle periods pass without waiting for them.
class JumpClock final : public platform::Clock {
  public:
    std::uint32_t tickCount() override { return real_.tickCount() + offset_; }
    void sleep(std::uint32_t ms) override { real_.sleep(ms); }
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 std::uint32_t timeoutMs, const std::function<bool()>& pred) override {
        return real_.waitFor(lock, cv, timeoutMs, pred);
    }
    void jump(std::uint32_t ms) { offset_ += ms; }

  private:
    platform::RealClock real_;
    std::atomic<std::uint32_t> offset_{0};
};

// An environment variable set for the object's life, then put back.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class XPowerTest : public XDisplayTest {
  protected:
    void SetUp() override {
        testlib::FHalvexTestGuide::ResetPowerFailCount();
        XDisplayTest::SetUp();
    }

    bool active(const std::shared_ptr<Notice>& notice) const { return notice && focused(*notice); }
    // A click on a toolbar button of the test window, where it is drawn. (The pointer is moved
    // without waiting for it to move: it may be there already, from the last case.)
    bool click(testlib::FHalvexTestGuide& window, std::int32_t id) const {
        const forms::Toolbar& buttons = *window.xtbToolbar->tbrButtons;
        const View* view = session_->viewOf(buttons);
        const QWidget* bar = view != nullptr ? view->widget() : nullptr;
        if (bar == nullptr) {
            return false;
        }
        const std::int32_t index = buttons.Buttons()("ID" + std::to_string(id)).Index();
        for (const forms::ToolbarButtonRect& r : buttons.buttonRects(twips(bar->width()))) {
            if (r.index == index) {
                const QPoint at =
                    bar->mapToGlobal(QPoint(px(r.left + r.width / 2), px(r.top + r.height / 2)));
                return xdotool("mousemove " + std::to_string(at.x()) + " " +
                               std::to_string(at.y()) + " click 1");
            }
        }
        return false;
    }
    bool click(const forms::VisualControl& control) const {
        return xdotool("mousemove " + screenMiddleOf(*session_, control) + " click 1");
    }
    // The first steps with a test window: once it shows with the keys, a click on Start; once
    // Start found the detector (Disconnect From Detectors offered), then.
    std::vector<Step> startThen(testlib::FHalvexTestGuide& window, std::function<void()> then) {
        return {{"the test window to show with the keys, to click Start",
                 [this, &window] {
                     return focused(window) && click(window, host::testguide::kButtonStart);
                 }},
                {"Start to find the detector (Disconnect From Detectors offered)",
                 [&window, then = std::move(then)] {
                     if (!enabled(window, kDisconnect)) {
                         return false;
                     }
                     then();
                     return true;
                 }}};
    }
    // Shows the window modally while the person does the steps (the last one hides it); then
    // unloads it.
    static void showModalWhile(forms::Form& window, std::vector<Step> script) {
        Person steps(std::move(script));
        window.Show(forms::modal);
        forms::Unload(window);
        EXPECT_TRUE(steps.done()) << "stopped at " << steps.reached();
    }
    // Runs the loop while the person does the steps, until they are done and what they drove
    // is over (or the person gave up); whether it is.
    static bool walk(std::vector<Step> script, const std::function<bool()>& over) {
        Person steps(std::move(script));
        forms::Application::instance().runUntil(
            [&] { return (steps.done() && over()) || steps.gaveUp(); }, "the person's steps");
        EXPECT_TRUE(steps.done()) << "stopped at " << steps.reached();
        return steps.done() && over();
    }
    // A press of the close box once the window manager is told the window offers one.
    static bool pressOfferedCloseBox(WId window) {
        return closeBoxOffered(window) && pressCloseBox(window);
    }
    static bool enabled(testlib::FHalvexTestGuide& window, std::int32_t id) {
        const auto button = window.xtbToolbar->Button(id);
        return button && button->Visible() && button->Enabled();
    }

    platform::testing::PrivateRuntime runtime_;
    std::shared_ptr<JumpClock> clock_ = std::make_shared<JumpClock>();
    platform::ScopedClock scopedClock_{clock_};
};

// The stand-in protocol library listing one Halvex detector, connected.
struct ConnectedStandIn : gallery::StandInProtocol {
    ConnectedStandIn() : StandInProtocol(1) { connection(1); }
};

// One connected detector, which the idle watch puts to sleep and shuts down.
struct WatchedDetector {
    const ConnectedStandIn protocol;
    const gallery::WatchedDetectorInstruments instruments;
};

// Test 200's element; its run's instrument object, once made, in kivo.
std::shared_ptr<testlib::CTestCommon> test200(std::shared_ptr<instrument::CHalvexKivo>& kivo) {
    auto element = std::make_shared<testlib::CTestCommon>();
    element->Initialize("OvantHalvexTest", 200, 1);
    element->SetKivoFactory([&kivo] {
        kivo = std::make_shared<instrument::CHalvexKivo>();
        return kivo;
    });
    return element;
}

// During a run (test 200, its window modal) the detector sleeps. Cancel on its notice by a
// click; the toolbar's Wake Up Detector by a click wakes it, inside the Start that holds the
// run, and leaves the window's watch paused: one idle clock runs. A whole sleep time later it
// sleeps again, one notice; Return wakes it, and it stays awake for half a sleep time and
// more, then sleeps once more, one notice, which Escape answers as Cancel. Stop ends the
// run; the watch runs again.
TEST_F(XPowerTest, TheToolbarsWakeUpThenTheNoticesEachHoldForAWholeSleepTime) {
    const WatchedDetector detector;
    std::shared_ptr<instrument::CHalvexKivo> runKivo;
    const auto element = test200(runKivo);
    std::shared_ptr<testlib::FHalvexTestGuide> window;
    std::shared_ptr<Notice> notice;  // the last one seen
    int notices = 0;
    bool watchedDuringRun = false;
    std::uint32_t sleepTime = 0;
    int readsBefore = 0;
    // The next notice of the run's instrument object, once it shows with the keys.
    const auto nextNotice = [&] {
        const auto standing = runKivo ? runKivo->sleepNotice() : nullptr;
        if (standing == nullptr || standing == notice || !active(standing)) {
            return false;
        }
        notice = standing;
        ++notices;
        return true;
    };
    const auto noticeGone = [&] { return runKivo && runKivo->sleepNotice() == nullptr; };
    const auto jump = [&](std::uint32_t ms) {
        clock_->jump(ms);
        return true;
    };
    std::vector<std::uint32_t> modesAwake;
    Person person({
        {"the test window to show with the keys, to click Start",
         [&] {
             window = shownForm<testlib::FHalvexTestGuide>();
             return window && focused(*window) && click(*window, host::testguide::kButtonStart);
         }},
        {"the run to start, to pass a sleep time",
         [&] { return testlib::RunInProgress() && jump(sleepTime = window->SleepTime()); }},
        {"the first sleep notice with the keys, to click Cancel",
         [&] { return nextNotice() && click(*notice->cmdButton2); }},
        {"the notice to go and the test window to have the keys, to click Wake Up Detector",
         [&] {
             return noticeGone() && focused(*window) && enabled(*window, kWakeUpDetector) &&
                    click(*window, kWakeUpDetector);
         }},
        {"the element to take Wake Up Detector back once the detector woke",
         [&] {
             if (enabled(*window, kWakeUpDetector)) {
                 return false;
             }
             watchedDuringRun = watchedDuringRun || window->Timer1->Enabled();
             return jump(sleepTime);
         }},
        {"the second sleep notice with the keys, to press Return (Wake Up, its default)",
         [&] {
             watchedDuringRun = watchedDuringRun || window->Timer1->Enabled();
             return nextNotice() && key("Return");
         }},
        {"the second notice to go, to pass half a sleep time",
         [&] {
             modesAwake = gallery::StandInProtocol::powerModes();
             readsBefore = gallery::StandInProtocol::statusReads();
             return noticeGone() && jump(sleepTime / 2);
         }},
        {"two polls of the run after half a sleep time",
         [&] {
             // The detector stays awake, no notice.
             if (gallery::StandInProtocol::statusReads() < readsBefore + 2) {
                 return false;
             }
             EXPECT_EQ(gallery::StandInProtocol::powerModes(), modesAwake);
             EXPECT_TRUE(noticeGone()) << "a notice within half a sleep time of the wake-up";
             return jump(sleepTime / 2);
         }},
        {"the third sleep notice with the keys, to press Escape",
         [&] { return nextNotice() && key("Escape"); }},
        {"the third notice to go and the test window to have the keys, to click Stop",
         [&] {
             return noticeGone() && focused(*window) && enabled(*window, kWakeUpDetector) &&
                    click(*window, host::testguide::kButtonStop);
         }},
        {"the run to end and the window's watch to run, to press the close box",
         [&] {
             return !testlib::RunInProgress() && window->Timer1->Enabled() && focused(*window) &&
                    pressOfferedCloseBox(exposed(*window)->winId());
         }},
    });
    element->Perform(std::make_shared<host::RunContext>());
    EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
    EXPECT_EQ(notices, 3) << "one notice a sleep time";
    EXPECT_FALSE(watchedDuringRun) << "the window's watch ran inside the run";
    EXPECT_EQ(modesAwake, (std::vector<std::uint32_t>{1, 2, 1, 2}))
        << "asleep, woken by the toolbar, asleep, woken by the notice";
    EXPECT_EQ(gallery::StandInProtocol::powerModes(), (std::vector<std::uint32_t>{1, 2, 1, 2, 1}))
        << "Escape left it asleep";
    EXPECT_TRUE(script_->failures().empty()) << ::testing::PrintToString(script_->failures());
}

// The detector of the test window, asleep by the window's watch, is shut down by it while the
// sleep notice has the keys: the notice goes, and "Detector is shutdown. Please restart the
// detector." stands over the test window with the keys after the notice's window went, until
// Return answers it. The window then shows nothing of the detector.
TEST_F(XPowerTest, TheShutDownMessageStaysOverTheTestWindowUntilReturn) {
    const WatchedDetector detector;
    const forms::ScopedOperator person(session_->person());
    const auto window = gallery::loadTestGuide(200);
    const auto kivo = std::dynamic_pointer_cast<instrument::CHalvexKivo>(window->Kivo());
    ASSERT_TRUE(kivo);
    std::shared_ptr<Notice> notice;
    QPointer<QMessageBox> box;
    std::string text;
    bool overTheTestWindow = false;
    bool stayed = false;
    std::vector<std::int32_t> detectorButtons;
    auto script = startThen(*window, [&] { clock_->jump(window->SleepTime()); });
    script.insert(
        script.end(),
        {
            {"the sleep notice with the keys, to pass the shut-down time",
             [&] {
                 notice = kivo->sleepNotice();
                 if (!active(notice)) {
                     return false;
                 }
                 clock_->jump(window->ShutdownTime() - window->SleepTime());
                 return true;
             }},
            {"the shut-down message with the keys",
             [&] {
                 auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                 QWindow* frame = shown != nullptr ? shown->windowHandle() : nullptr;
                 if (frame == nullptr || !frame->isExposed() ||
                     QGuiApplication::focusWindow() != frame) {
                     return false;
                 }
                 box = shown;
                 text = box->text().toStdString();
                 overTheTestWindow = frame->transientParent() == exposed(*window);
                 return true;
             }},
            {"the notice's window to go with the message keeping the keys, to press Return",
             [&] {
                 if (session_->windowOf(*notice) != nullptr) {
                     return false;  // the notice's window goes at the next look of the session
                 }
                 stayed = box && box->isVisible() && box->windowHandle()->isExposed();
                 return (!box || QGuiApplication::focusWindow() == box->windowHandle()) &&
                        key("Return");
             }},
            {"the window's watch to count the power failure once Return answered the message",
             [&] {
                 // The watch's look went on once the box was answered: it counted the failure.
                 if (testlib::FHalvexTestGuide::PowerFailCount() == 0) {
                     return false;
                 }
                 detectorButtons.clear();
                 for (const std::int32_t id : {1200, 1201, kWakeUpDetector, kDisconnect}) {
                     if (enabled(*window, id)) {
                         detectorButtons.push_back(id);
                     }
                 }
                 window->Hide();
                 return true;
             }},
        });
    showModalWhile(*window, std::move(script));
    EXPECT_EQ(text, "Detector is shutdown. Please restart the detector.");
    EXPECT_TRUE(overTheTestWindow) << "the box belongs to the test window";
    EXPECT_TRUE(stayed) << "the box went with the notice";
    EXPECT_EQ(gallery::StandInProtocol::powerModes(), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(detectorButtons, std::vector<std::int32_t>{}) << "the detector's buttons stayed";
}

// Escape and the close box (the window manager's) answer a notice over the modal test window
// as its cancel button: the sleep notice as Cancel (the detector sleeps on, Wake Up Detector
// is offered), the connection-lost notice as its OK.
TEST_F(XPowerTest, EscapeAndTheCloseBoxAnswerTheNoticesAsTheirCancelButton) {
    struct Case {
        const char* what;
        bool sleep;   // the sleep notice, else the connection-lost one
        bool escape;  // Escape, else the close box
    };
    const Case cases[] = {{"Escape on the sleep notice", true, true},
                          {"the sleep notice's close box", true, false},
                          {"Escape on the connection-lost notice", false, true},
                          {"the connection-lost notice's close box", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testlib::FHalvexTestGuide::ResetPowerFailCount();
        const WatchedDetector detector;
        const auto window = gallery::loadTestGuide(200);
        const auto kivo = std::dynamic_pointer_cast<instrument::CHalvexKivo>(window->Kivo());
        ASSERT_TRUE(kivo);
        std::shared_ptr<Notice> notice;
        const auto held = [&] { return c.sleep ? kivo->sleepNotice() : kivo->generalNotice(); };
        bool wakeUpOffered = false;
        int looksSincePress = 0;
        auto script = startThen(*window, [&] {
            if (c.sleep) {
                clock_->jump(window->SleepTime());
            } else {
                gallery::StandInProtocol::connection(2);
            }
        });
        script.insert(
            script.end(),
            {
                {"the notice with the keys, to press Escape or its close box",
                 [&] {
                     notice = held();
                     return active(notice) &&
                            (c.escape ? key("Escape") : pressCloseBox(exposed(*notice)->winId()));
                 }},
                {"the notice to go, answered",
                 [&] {
                     if (held() != nullptr || session_->windowOf(*notice) != nullptr) {
                         // A close box the window manager passed over (it may, just after it took
                         // the window in) is pressed again a second later, as a person does.
                         QWindow* frame = exposed(*notice);
                         if (!c.escape && frame != nullptr && ++looksSincePress % 10 == 0) {
                             pressCloseBox(frame->winId());
                         }
                         return false;
                     }
                     wakeUpOffered = enabled(*window, kWakeUpDetector);
                     window->Hide();
                     return true;
                 }},
            });
        showModalWhile(*window, std::move(script));
        EXPECT_FALSE(notice->isLoaded());
        EXPECT_EQ(wakeUpOffered, c.sleep);
        EXPECT_EQ(gallery::StandInProtocol::powerModes(),
                  c.sleep ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{})
            << "the sleeping detector sleeps on";
    }
    EXPECT_TRUE(script_->failures().empty()) << ::testing::PrintToString(script_->failures());
}

// The UI thread waits for the registry's lock, which another process holds: a notice over the
// window says so and why the windows do not answer while the wait lasts, and goes when it
// ends. The window's close box, pressed meanwhile, does not unload the form inside the wait,
// where its own code would run in the middle of the code that waits; pressed after it, it
// closes the window. (Whether the press made during the wait arrives after it is the window
// manager's: not asked here.)
TEST_F(XPowerTest, ALockWaitOfTheWindowsIsToldOverThemAndNoCloseBoxActsInsideIt) {
    // The wait ends when the test lets go, once it saw the notice: its own bound, the
    // process's usual 10 s, would end it first on a loaded machine.
    const ScopedVariable bound("OVANT_LOCK_WAIT_MS", "120000");
    platform::Registry::setValue(platform::Hive::CurrentUser, "Software\\Waits", "Attempt",
                                 std::uint32_t{0});
    auto form = std::make_shared<forms::Form>("FWaiting");
    form->Caption("Waiting");
    form->Move(1500, 1500, 6000, 3000);
    form->Show();
    bool showing = false;
    ASSERT_TRUE(
        walk({{"the window to show with the keys", [&] { return showing = focused(*form); }}},
             [] { return true; }));
    const WId formWindow = exposed(*form)->winId();
    // Held as by another process: flock belongs to the open file.
    int held = ::open((platform::Registry::location() / "HKEY_CURRENT_USER.lock").c_str(),
                      O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::string told;
    bool overTheWindow = false;
    bool loadedWhileHeld = false;
    int looks = 0;
    QTimer look;  // Qt's own timer: the wait lets the window system's events through
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* notice = session_->lockWaitNotice();
        QWindow* frame = notice != nullptr ? notice->windowHandle() : nullptr;
        if (held < 0 || frame == nullptr || !frame->isExposed()) {
            return;
        }
        if (told.empty()) {
            if (const auto* text = notice->findChild<QLabel*>()) {
                told = text->text().toStdString();
            }
            overTheWindow = frame->transientParent() == exposed(*form);
        }
        // The close box pressed, then half a second of looks (the window system's events let
        // through) before the other process lets go.
        if (looks++ == 0) {
            pressCloseBox(formWindow);
        }
        if (looks < 25) {
            return;
        }
        loadedWhileHeld = form->isLoaded();
        ::close(std::exchange(held, -1));  // the other process lets go
    });
    look.start(20);
    platform::Registry::setValue(platform::Hive::CurrentUser, "Software\\Waits", "Attempt",
                                 std::uint32_t{1});
    look.stop();
    if (held >= 0) {
        ::close(held);
    }
    EXPECT_NE(told.find("Another process (process " + std::to_string(::getpid()) +
                        ") holds the registry's lock "),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("The windows do not answer until the wait ends"), std::string::npos)
        << told;
    EXPECT_TRUE(overTheWindow) << "the notice stands over the window";
    EXPECT_TRUE(loadedWhileHeld) << "the close box unloaded the form inside the wait";
    EXPECT_EQ(session_->lockWaitNotice(), nullptr) << "it goes with the wait";
    EXPECT_EQ(platform::Registry::number(platform::Hive::CurrentUser, "Software\\Waits", "Attempt"),
              1u);
    EXPECT_TRUE(walk({{"the window, its close box offered, to press it after the wait",
                       // The press made inside the wait may have closed it after.
                       [&] { return !form->isLoaded() || pressOfferedCloseBox(formWindow); }}},
                     [&] { return !form->isLoaded(); }))
        << "the close box pressed after the wait closes the window";
    if (form->isLoaded()) {
        forms::Unload(*form);
    }
}

// A Yes/No box (the abort question) has no Cancel: the close box the window manager offers
// and Escape answer it as its safe answer, No.
TEST_F(XPowerTest, TheAbortQuestionsCloseBoxAndEscapeAnswerNo) {
    const forms::ScopedOperator answering(session_->person());
    for (const bool byCloseBox : {true, false}) {
        SCOPED_TRACE(byCloseBox ? "the close box" : "Escape");
        bool offered = false;
        Person person({
            {byCloseBox ? "the box with the keys, to press its close box"
                        : "the box with the keys, to press Escape",
             [&] {
                 const QWidget* active = QApplication::activeWindow();
                 if (active == nullptr || !active->inherits("QMessageBox") ||
                     QGuiApplication::focusWindow() != active->windowHandle()) {
                     return false;
                 }
                 const WId box = active->windowHandle()->winId();
                 offered = closeBoxOffered(box);
                 return byCloseBox ? pressCloseBox(box) : key("Escape");
             }},
        });
        const std::int32_t said = forms::MsgBox("Do you want to abort the test run?",
                                                forms::yesNo + forms::iconQuestion, "Abort");
        EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
        EXPECT_TRUE(offered) << "the close box answers it, so it is offered";
        EXPECT_EQ(said, forms::answerNo);
    }
}

// During a run the detector sleeps and Cancel leaves it asleep. Wake Up Detector reached by
// the keys alone (Tab to the toolbar, the arrows to the button) and pressed by Space wakes it:
// the keys stay with the toolbar where they were, no button is hot for the next Space, and
// the focus frame stays on the button taken back, where the arrows go on from.
TEST_F(XPowerTest, TheKeysStayWhereTheyWereAfterWakeUpDetector) {
    const WatchedDetector detector;
    std::shared_ptr<instrument::CHalvexKivo> runKivo;
    const auto element = test200(runKivo);
    std::shared_ptr<testlib::FHalvexTestGuide> window;
    const forms::Toolbar* bar = nullptr;
    std::int32_t wakeUp = 0;  // its index on the toolbar
    // A key pressed once the last one took: the person sees it took, then presses the next.
    const forms::VisualControl* lastActive = nullptr;
    std::int32_t lastHot = -1;
    const auto pressWhenTook = [&](const char* name) {
        const forms::VisualControl* active = window->ActiveControl();
        const std::int32_t hot = bar->hotButton();
        if (active == lastActive && hot == lastHot) {
            return false;
        }
        lastActive = active;
        lastHot = hot;
        return key(name);
    };
    const forms::VisualControl* before = nullptr;
    const forms::VisualControl* after = nullptr;
    std::int32_t hotAfter = -1;
    std::int32_t framedAfter = -1;
    Person person({
        {"the test window to show with the keys, to click Start",
         [&] {
             window = shownForm<testlib::FHalvexTestGuide>();
             return window && focused(*window) && click(*window, host::testguide::kButtonStart);
         }},
        {"the run to start, to pass a sleep time",
         [&] {
             bar = window->xtbToolbar->tbrButtons.get();
             wakeUp = bar->Buttons()("ID" + std::to_string(kWakeUpDetector)).Index();
             if (!testlib::RunInProgress()) {
                 return false;
             }
             clock_->jump(window->SleepTime());
             return true;
         }},
        {"the sleep notice with the keys, to press Escape (Cancel)",
         [&] {
             const auto notice = runKivo ? runKivo->sleepNotice() : nullptr;
             return active(notice) && key("Escape");
         }},
        {"the notice to go and Wake Up Detector offered, to Tab to the toolbar",
         [&] {
             if (!(runKivo->sleepNotice() == nullptr && focused(*window) &&
                   enabled(*window, kWakeUpDetector))) {
                 return false;
             }
             if (window->ActiveControl() == bar) {
                 return true;
             }
             pressWhenTook("Tab");
             return false;
         }},
        {"the arrows to make Wake Up Detector the hot button, to press Space",
         [&] {
             if (bar->hotButton() == wakeUp && window->ActiveControl() == bar) {
                 before = window->ActiveControl();
                 return key("space");
             }
             pressWhenTook(bar->hotButton() < wakeUp ? "Right" : "Left");
             return false;
         }},
        {"the element to take Wake Up Detector back once the detector woke, to click Stop",
         [&] {
             if (enabled(*window, kWakeUpDetector) || !focused(*window)) {
                 return false;
             }
             after = window->ActiveControl();
             hotAfter = bar->hotButton();
             framedAfter = bar->framedButton();
             return click(*window, host::testguide::kButtonStop);
         }},
        {"the run to end, to close the window",
         [&] {
             if (testlib::RunInProgress()) {
                 return false;
             }
             window->Hide();
             return true;
         }},
    });
    element->Perform(std::make_shared<host::RunContext>());
    EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
    EXPECT_NE(before, nullptr);
    EXPECT_EQ(after, before) << "the keys left the toolbar";
    EXPECT_EQ(hotAfter, 0) << "a button is hot for the next Space";
    EXPECT_EQ(framedAfter, wakeUp) << "no button shows where the keys are";
    EXPECT_EQ(gallery::StandInProtocol::powerModes(), (std::vector<std::uint32_t>{1, 2}))
        << "asleep, woken by the toolbar";
}

// After a run, the test window's watch puts the detector to sleep and then shuts it down: while
// "Detector is shutdown. Please restart the detector." is up, the window already shows nothing
// of the detector (no battery or target/filter line, Disconnect From Detectors withdrawn),
// not only once Return answered the box.
TEST_F(XPowerTest, TheDetectorsLinesGoWithTheShutDownBox) {
    const forms::ScopedOperator answering(session_->person());
    const WatchedDetector detector;
    auto element = std::make_shared<testlib::CTestCommon>();
    element->Initialize("OvantHalvexTest", 200, 1);
    std::shared_ptr<testlib::FHalvexTestGuide> window;
    // The lines of the window that tell of a detector.
    const auto detectorLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : window->xtwDetails->Lines()) {
            if (line.find("Battery Status") != std::string::npos ||
                line.find("Target/Filter") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    };
    std::vector<std::string> linesBefore;
    std::vector<std::string> linesWithBox;
    bool disconnectWithBox = true;
    std::string text;
    Person person({
        {"the test window to show with the keys, to click Start",
         [&] {
             window = shownForm<testlib::FHalvexTestGuide>();
             return window && focused(*window) && click(*window, host::testguide::kButtonStart);
         }},
        {"the run to find the detector, to click Stop",
         [&] {
             return testlib::RunInProgress() && enabled(*window, kDisconnect) &&
                    click(*window, host::testguide::kButtonStop);
         }},
        {"the run to end and the window's watch to run, to pass a sleep time",
         [&] {
             if (testlib::RunInProgress() || !window->Timer1->Enabled()) {
                 return false;
             }
             linesBefore = detectorLines();
             clock_->jump(window->SleepTime());
             return true;
         }},
        {"the window's sleep notice with the keys, to pass the shut-down time",
         [&] {
             const auto kivo = std::dynamic_pointer_cast<instrument::CHalvexKivo>(window->Kivo());
             if (!kivo || !active(kivo->sleepNotice())) {
                 return false;
             }
             clock_->jump(window->ShutdownTime() - window->SleepTime());
             return true;
         }},
        {"the shut-down box with the keys and the window drawn under it, to press Return",
         [&] {
             auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
             if (box == nullptr || !box->windowHandle()->isExposed() ||
                 QGuiApplication::focusWindow() != box->windowHandle()) {
                 return false;
             }
             text = box->text().toStdString();
             linesWithBox = detectorLines();
             disconnectWithBox = enabled(*window, kDisconnect);
             return key("Return");
         }},
        {"the box to go, to close the window",
         [&] {
             if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr) {
                 return false;
             }
             window->Hide();
             return true;
         }},
    });
    element->Perform(std::make_shared<host::RunContext>());
    EXPECT_TRUE(person.done()) << "stopped at " << person.reached();
    EXPECT_EQ(text, "Detector is shutdown. Please restart the detector.");
    EXPECT_FALSE(linesBefore.empty()) << "the window told of no detector before";
    EXPECT_EQ(linesWithBox, std::vector<std::string>{}) << "the lines stayed with the box";
    EXPECT_FALSE(disconnectWithBox) << "Disconnect From Detectors stayed with the box";
}

// The test window with its detector found (its target/filter buttons a row of their own): every
// control stands inside the window's client area as the server has it, and every toolbar
// button inside the toolbar. (The bar below the buttons, with a grip at each end, is openbox's
// frame: the handle it resizes the window by.)
TEST_F(XPowerTest, EveryControlOfTheTestWindowStandsInsideIt) {
    const WatchedDetector detector;
    const forms::ScopedOperator person(session_->person());
    const auto window = gallery::loadTestGuide(200);
    std::vector<std::string> outside;
    int buttons = 0;
    auto script = startThen(*window, [] {});
    script.push_back({"the target/filter buttons on the toolbar, to look at the window", [&] {
                          const forms::Toolbar& bar = *window->xtbToolbar->tbrButtons;
                          const View* view = session_->viewOf(bar);
                          const QWidget* drawn = view != nullptr ? view->widget() : nullptr;
                          if (drawn == nullptr || !enabled(*window, 1201)) {
                              return false;
                          }
                          const QWidget* shown = session_->windowOf(*window);
                          const ServerRect server = serverRect(shown->winId());
                          const QRect client(0, 0, server.width, server.height);
                          for (const QWidget* widget : shown->findChildren<QWidget*>()) {
                              const QRect at(widget->mapTo(shown, QPoint()), widget->size());
                              if (widget->isVisible() && !client.contains(at)) {
                                  outside.push_back(widget->metaObject()->className());
                              }
                          }
                          for (const forms::ToolbarButtonRect& r :
                               bar.buttonRects(twips(drawn->width()))) {
                              ++buttons;
                              const QRect at(px(r.left), px(r.top), px(r.width), px(r.height));
                              if (!drawn->rect().contains(at)) {
                                  outside.push_back("toolbar button " + std::to_string(r.index));
                              }
                          }
                          window->Hide();
                          return true;
                      }});
    showModalWhile(*window, script);
    EXPECT_GE(buttons, 12) << "the toolbar's buttons with the detector's";
    EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
}

}  // namespace
}  // namespace gui::power_watch
