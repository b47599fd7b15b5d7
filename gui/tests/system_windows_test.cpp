// Every window and page of the system, in every state the gallery shows, passes the layout
// check: nothing overlaps or leaves its container, every caption fits, every control a person
// works with is in the tab order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <automation/error.h>
#include <forms/Application.h>
#include <forms/CommandButton.h>
#include <forms/ControlHost.h>
#include <forms/Label.h>
#include <forms/Layout.h>
#include <forms/ListView.h>
#include <forms/ScriptedOperator.h>
#include <forms/TextBox.h>
#include <forms/Toolbar.h>
#include <forms/WindowPlacement.h>
#include <host/DataDocument.h>
#include <host/LoadLog.h>
#include <host/Sequence.h>
#include <host/Standards.h>
#include <host/TestElementCore.h>
#include <host/testguide/FLimits.h>
#include <host/testguide/XTgToolbar.h>
#include <host/testing/StandardsLimits.h>
#include <instrument/FConnect.h>
#include <plugin/CHalvexSetUp.h>

#include "Convert.h"
#include "FormWindow.h"
#include "Session.h"
#include "SystemWindows.h"
#include "Views.h"
#include "testlib/ConfigPage.h"
#include "testlib/FDialogWrapper.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/XImportWaveform.h"

namespace gui {
namespace {

// Drawn offscreen, whichever test runs first (sessions are made in fixtures).
[[maybe_unused]] const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;

TEST(SystemWindows, EveryWindowPassesTheLayoutCheckInEveryState) {
    Session session;
    const auto person = std::make_shared<forms::ScriptedOperator>();
    const forms::ScopedOperator scoped(person);
    std::set<std::string> seen;
    gallery::showSystemWindows(session, [&](const std::string& state, forms::ControlHost& window) {
        seen.insert(state);
        auto problems = forms::layoutProblems(window);
        // The survey configuration page's cell editor stays out of the tab order: Enter or F2
        // on a grid opens it.
        // The survey's overall AEC performance only shows what is computed: no Tab stop.
        std::erase_if(problems, [](const forms::LayoutProblem& problem) {
            return problem.kind == forms::LayoutProblem::notInTabOrder &&
                   (problem.control == "FMQSAConfig.isc.txtEdit" ||
                    problem.control.ends_with(".flxOverallAECPerformance"));
        });
        EXPECT_EQ(forms::describe(problems), "") << state;
        // At twice the font, no line of a label runs past it: it is cut with an ellipsis.
        const auto* form = dynamic_cast<const forms::Form*>(&window);
        FormWindow* shown = form ? session.windowOf(*form) : nullptr;
        if (shown == nullptr) {
            return;
        }
        std::vector<std::pair<forms::VisualControl*, double>> sizes;
        for (const auto& control : window.Controls()) {
            if (auto* visual = dynamic_cast<forms::VisualControl*>(control.get())) {
                sizes.emplace_back(visual, visual->FontSize());
                visual->FontSize(visual->FontSize() * 2);
            }
        }
        session.synchronize();
        for (const auto& [visual, size] : sizes) {
            View* view = shown->viewOf(*visual);
            auto* label = view ? qobject_cast<QLabel*>(view->widget()) : nullptr;
            auto* model = dynamic_cast<forms::Label*>(visual);
            if (label && model && !label->wordWrap() && !model->AutoSize() &&
                !label->text().contains('\n') && label->isVisible()) {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                    << state << " " << visual->Name();
            }
        }
        for (const auto& [visual, size] : sizes) {
            visual->FontSize(size);
        }
        session.synchronize();
    });
    const char* const staged[] = {"FScanForDetectors-scanning",
                                  "FConnect-two-detectors-one-chosen",
                                  "FZeroMeasurement",
                                  "frmIonChamberSetup",
                                  "frmEditIonChamber-mode-2",
                                  "frmEditIonChamber-mode-3",
                                  "frmDeleteIC-RC6-checked",
                                  "DisplayMessage-connection-lost",
                                  "FPreferences-page-docked",
                                  "XPlugInPrefs-docked",
                                  "FConfigureElement-200-page-docked",
                                  "FHalvexTestGuide-200-mid-run",
                                  "FHalvexTestGuide-200-failed",
                                  "FLimits",
                                  "FHalvexTestGuide-200-all-columns-scrolled",
                                  "FHalvexTestGuide-200-toolbar-focused",
                                  "FHalvexTestGuide-100-waveform",
                                  "FHalvexTestGuide-100-before-data",
                                  "FHalvexTestGuide-100-maximised",
                                  "MQSAConfigGrids",
                                  "MQSAConfigSettingsShort",
                                  "SurveyAssemblyEvaluation",
                                  "SurveyImageQualityDate",
                                  "ExposureGrid",
                                  "DosimeterGyFahrenheit",
                                  "Config1100Dosimeter",
                                  "Config900Locked"};
    for (const char* state : staged) {
        EXPECT_TRUE(seen.count(state)) << state << " was not staged";
    }
}

// Counts the events Qt delivers that a window in line with its model has no cause for: a
// repaint, a restacking, a move, a new font or palette.
class Disturbances : public QObject {
  public:
    Disturbances() { QApplication::instance()->installEventFilter(this); }
    ~Disturbances() override { QApplication::instance()->removeEventFilter(this); }
    std::map<std::string, int> seen;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::UpdateRequest:
            case QEvent::Paint:
            case QEvent::ZOrderChange:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::LayoutRequest:
            case QEvent::FontChange:
            case QEvent::PaletteChange:
            case QEvent::StyleChange:
            case QEvent::Show:
            case QEvent::Hide:
                ++seen[std::to_string(event->type()) + " " + watched->metaObject()->className() +
                       " " + watched->objectName().toStdString()];
                break;
            default:
                break;
        }
        return false;
    }
};

// What Qt is made to do by one more look at windows already in line with their models.
std::string disturbancesOfALook(Session& session) {
    // What the platform still delivers of the window's showing (a loaded machine sends some of
    // it late) settles first: rounds until three in a row disturb nothing, thirty at most. A
    // window that repaints on every look never settles, and the look below sees it.
    for (int round = 0, quiet = 0; round < 30 && quiet < 3; ++round) {
        Disturbances settling;
        session.synchronize();
        QApplication::processEvents();
        quiet = settling.seen.empty() ? quiet + 1 : 0;
    }
    Disturbances disturbances;
    session.synchronize();
    QApplication::processEvents();
    std::string all;
    for (const auto& [what, count] : disturbances.seen) {
        all += what + " x" + std::to_string(count) + "\n";
    }
    return all;
}

// Whether a window of the system has a control with the focus, in the model and on the
// screen, and the test-guide window's first one lies in its result view. Pages looked at on
// their own and the plain forms the gallery holds editors on are no windows of the system.
void expectFocused(Session& session, const std::string& state, forms::ControlHost& host,
                   std::vector<std::shared_ptr<forms::Control>>& opened) {
    auto* form = dynamic_cast<forms::Form*>(&host);
    if (form == nullptr || typeid(*form) == typeid(forms::Form)) {
        return;
    }
    forms::VisualControl* active = form->ActiveControl();
    ASSERT_NE(active, nullptr) << state;
    View* view = session.viewOf(*active);
    ASSERT_NE(view, nullptr) << state;
    EXPECT_EQ(session.windowOf(*form)->focusWidget(), view->widget()) << state;
    // Held, so that no address comes twice.
    const auto held = form->weak_from_this().lock();
    const bool first = std::find(opened.begin(), opened.end(), held) == opened.end();
    if (first) {
        opened.push_back(held);
    }
    if (first && form->Name() == "FHalvexTestGuide") {
        const auto* result = form->Controls().find("irvResult");
        EXPECT_TRUE(result != nullptr && active->Host() == result)
            << state << ": " << active->Name();
    }
}

// The steps where Tab goes back against the order a person reads a window in, once round the
// window's controls: to a control wholly left of the last one that is not wholly below it
// (back to an earlier column), or wholly above it that is not wholly right of it (back up a
// column). A new row starts at the left below, a new column at the top to the right. A round
// goes back once: from the last control to the first (or, where the first in tab order is a
// toolbar at the bottom, from it up to the top).
std::vector<std::string> tabStepsBack(forms::ControlHost& window) {
    forms::VisualControl* focused = window.ActiveControl();
    if (focused == nullptr) {
        focused = window.firstInTabOrder(true);
    }
    if (focused == nullptr) {
        return {};
    }
    forms::ControlHost& focus = forms::focusWindow(*focused);
    forms::VisualControl* first = focus.firstInTabOrder(true);
    if (first == nullptr) {
        return {};
    }
    first->SetFocus();
    std::vector<std::string> back;
    std::set<const forms::VisualControl*> visited;
    for (forms::VisualControl* at = first; visited.insert(at).second;) {
        focus.windowKey(*at, forms::keyTab, 0);
        forms::VisualControl* next = focus.ActiveControl();
        if (next == nullptr || next == at) {
            break;
        }
        const forms::ScreenRect a = forms::screenRect(*at);
        const forms::ScreenRect b = forms::screenRect(*next);
        const bool backLeft = b.right <= a.left && b.top < a.bottom;
        const bool backUp = b.bottom <= a.top && b.left < a.right;
        if (backLeft || backUp) {
            back.push_back(at->Name() + " -> " + next->Name());
        }
        at = next;
    }
    // Back where the window had it, unless leaving closed it (a cell editor hides).
    if (focused->Visible() && focused->Enabled()) {
        automation::skipOnError([&] { focused->SetFocus(); });
    }
    return back;
}

TEST(SystemWindows, TabGoesThroughEveryWindowInTheOrderSeen) {
    Session session;
    const auto person = std::make_shared<forms::ScriptedOperator>();
    const forms::ScopedOperator scoped(person);
    gallery::showSystemWindows(session, [&](const std::string& state, forms::ControlHost& window) {
        auto back = tabStepsBack(window);
        // The configuration pages and the survey window take their list of pages, on the
        // left, after the page it shows, as they were designed.
        std::erase_if(back, [](const std::string& step) {
            return step.ends_with("-> lstSelectConfiguration") || step.ends_with("-> lstMQSA");
        });
        EXPECT_LE(back.size(), 1u) << state << ": " << ::testing::PrintToString(back);
    });
    EXPECT_TRUE(person->failures().empty());
}

// Every window of the system opens with a control that has the focus: the keyboard works
// before anything is clicked. A further look at a window in line with its model repaints
// nothing: a repaint wakes the loop, which looks again, and an idle window would keep a core
// busy.
TEST(SystemWindows, EveryWindowOpensFocusedAndALookInLineWithItsModelDisturbsNothing) {
    Session session;
    const auto person = std::make_shared<forms::ScriptedOperator>();
    const forms::ScopedOperator scoped(person);
    std::vector<std::shared_ptr<forms::Control>> opened;
    gallery::showSystemWindows(session, [&](const std::string& state, forms::ControlHost& host) {
        expectFocused(session, state, host, opened);
        EXPECT_EQ(disturbancesOfALook(session), "") << state;
    });
    // The configuration window with each test's page docked, as the configure command shows it.
    for (const std::int32_t testID : {100, 200, 700, 1100, 1200}) {
        person->onModal(host::kConfigureWindow, [&](forms::Form& window) {
            const std::string state = "configuration " + std::to_string(testID);
            session.synchronize();
            expectFocused(session, state, window, opened);
            EXPECT_EQ(disturbancesOfALook(session), "") << state;
            window.Hide();
        });
        host::configureElement(gallery::configurableElement(testID));
    }
    EXPECT_TRUE(person->failures().empty());
}

// The test-guide window while a test runs: Start, checked, is drawn pressed in (it is the
// Stop of the running test), and the focus shows where it is, on the result view and on the
// toolbar.
TEST(SystemWindows, TheRunningTestGuideShowsStartPressedInAndWhereTheFocusIs) {
    Session session;
    const auto person = std::make_shared<forms::ScriptedOperator>();
    const forms::ScopedOperator scoped(person);
    bool seen = false;
    gallery::showSystemWindows(session, [&](const std::string& state, forms::ControlHost& host) {
        if (state != "FHalvexTestGuide-200-mid-run") {
            return;
        }
        seen = true;
        auto& window = dynamic_cast<testlib::FHalvexTestGuide&>(host);
        host::testguide::XTgToolbar& toolbar = *window.xtbToolbar;
        const auto start = toolbar.Button(host::testguide::kButtonStart);
        ASSERT_TRUE(start && start->Checked());
        forms::Toolbar& buttons = *toolbar.tbrButtons;
        QWidget* bar = session.viewOf(buttons)->widget();
        const auto face = [&](std::int32_t id) {
            const std::int32_t index = buttons.Buttons()("ID" + std::to_string(id)).Index();
            for (const forms::ToolbarButtonRect& r : buttons.buttonRects(twips(bar->width()))) {
                if (r.index == index) {
                    return bar->grab().toImage().pixelColor(px(r.left) + 4,
                                                            px(r.top + r.height / 2));
                }
            }
            return QColor();
        };
        EXPECT_LT(face(host::testguide::kButtonStart).lightness(),
                  face(host::testguide::kButtonNA).lightness())
            << "Start pressed in, NA raised";

        forms::VisualControl* active = window.ActiveControl();
        ASSERT_NE(active, nullptr);
        EXPECT_NE(dynamic_cast<forms::ListView*>(active), nullptr) << "the result view's list";
        QWidget* list = session.viewOf(*active)->widget();
        const QImage listFocused = list->grab().toImage();
        const QImage barUnfocused = bar->grab().toImage();
        buttons.SetFocus();
        session.synchronize();
        EXPECT_NE(list->grab().toImage(), listFocused);
        EXPECT_NE(bar->grab().toImage(), barUnfocused);
        active->SetFocus();
        session.synchronize();
    });
    EXPECT_TRUE(seen);
}

// Hides a modal window as its handler ends, also when a check fails.
struct HideOnLeaving {
    forms::Form& window;
    ~HideOnLeaving() { window.Hide(); }
};

// The page docked into the open configuration or preferences window (nullptr: none).
std::shared_ptr<forms::UserControl> dockedPage() {
    for (const auto& form : forms::Forms()) {
        if (auto wrapper = std::dynamic_pointer_cast<testlib::FDialogWrapper>(form)) {
            return wrapper->pageSite();
        }
    }
    return nullptr;
}

// Every dialog of the system with OK and Cancel takes Enter and Escape from the moment it
// opens, before anything in it is clicked, whether its first control is its own or one of a
// page docked into it. Keys go to the window as the window system gives them.
TEST(SystemWindows, DialogsTakeEnterAndEscapeFromTheStart) {
    Session session;
    const auto person = std::make_shared<forms::ScriptedOperator>();
    const forms::ScopedOperator scoped(person);
    struct Dialog {
        const char* what;
        const char* form;
        std::function<void()> open;
    };
    const std::vector<Dialog> dialogs = {
        {"the configuration window, its page docked", host::kConfigureWindow,
         [] { host::configureElement(gallery::configurableElement(200)); }},
        {"the preferences, their page docked", host::kPreferencesWindow,
         [] { host::editPreferences(std::make_shared<plugin::CHalvexSetUp>(), "Halvex"); }},
        {"the limits", "FLimits",
         [] {
             auto limits = std::make_shared<host::testing::StandardsLimits>();
             auto standard = std::make_shared<host::Standard>();
             standard->Initialize("IEC", "IEC 61223-3-1", 1);
             auto expected = std::make_shared<host::ExpectedResult>();
             expected->Initialize("ER kVp Avg", "kV", "5", "-5");
             standard->AddExpectedResult(expected);
             limits->standards->Add(standard);
             const auto dialog = std::make_shared<host::testguide::FLimits>();
             dialog->Edit(limits);
             forms::Unload(*dialog);
         }},
    };
    for (const Dialog& dialog : dialogs) {
        for (const auto& [key, button] :
             {std::pair{Qt::Key_Return, "cmdOK"}, std::pair{Qt::Key_Escape, "cmdCancel"}}) {
            SCOPED_TRACE(std::string(dialog.what) + ", " + button);
            std::string pressed;
            person->onModal(dialog.form, [&, key = key](forms::Form& window) {
                const HideOnLeaving hide{window};
                for (const char* name : {"cmdOK", "cmdCancel"}) {
                    auto* found = dynamic_cast<forms::CommandButton*>(window.Controls().find(name));
                    ASSERT_NE(found, nullptr) << name;
                    found->Click.connect([&pressed, name] { pressed = name; });
                }
                session.synchronize();
                EXPECT_NE(window.ActiveControl(), nullptr) << "a control has the focus";
                QTest::keyClick(session.windowOf(window)->windowHandle(), key);
            });
            dialog.open();
            EXPECT_EQ(pressed, button);
        }
    }
    EXPECT_TRUE(person->failures().empty());
}

// In the configuration window a person clicks an exposure's kVp cell: the cell's editor opens
// with the focus, so the keys typed go into it; Enter commits the cell (the editor takes it),
// a second Enter is the window's OK, and the value is kept.
TEST(SystemWindows, ACellEditorOpensWithTheFocusAndEnterCommitsItBeforeOK) {
    Session session;
    const auto person = std::make_shared<forms::ScriptedOperator>();
    const forms::ScopedOperator scoped(person);
    const auto element = gallery::configurableElement(200);
    person->onModal(host::kConfigureWindow, [&](forms::Form& window) {
        const HideOnLeaving hide{window};
        session.synchronize();
        const auto page = std::dynamic_pointer_cast<testlib::ConfigPage>(dockedPage());
        ASSERT_NE(page, nullptr);
        auto& editor = dynamic_cast<testlib::XImportWaveform&>(*page->XImportWaveform1);
        forms::ListView& list = *editor.lvwConfig;
        View* view = session.viewOf(list);
        ASSERT_NE(view, nullptr);
        const forms::ListItem& row = list.ListItems()(1);
        const forms::ColumnHeader& kvp = list.ColumnHeaders()(4);
        const QPoint cell(px(kvp.Left() + kvp.Width() / 2), px(row.Top() + row.Height() / 2));
        QWidget* frame = session.windowOf(window);
        QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {},
                          view->widget()->mapTo(frame, cell));
        session.synchronize();
        EXPECT_TRUE(editor.txtEdit->hasFocus());
        for (const char key : std::string("95")) {
            QTest::keyClick(frame->windowHandle(), key);
        }
        QTest::keyClick(frame->windowHandle(), Qt::Key_Return);
        EXPECT_TRUE(window.Visible()) << "the editor took the first Enter";
        session.synchronize();
        QTest::keyClick(frame->windowHandle(), Qt::Key_Return);
    });
    EXPECT_TRUE(host::configureElement(element));
    const auto saved = std::make_shared<host::DataDocument>();
    saved->RootElement(element->Configuration()->Save(saved));
    EXPECT_NE(saved->XmlText().find("<MachineKV0>95</MachineKV0>"), std::string::npos)
        << saved->XmlText();
    EXPECT_TRUE(person->failures().empty());
}

// Escape in a cell editor cancels that cell's edit alone: the configuration window stays open
// with the person's other edits, which OK then keeps; a second Escape, with the editor closed,
// is the window's Cancel and puts the whole configuration back.
TEST(SystemWindows, EscapeInACellEditorCancelsThatCellAloneAndASecondOneTheWindow) {
    Session session;
    const auto person = std::make_shared<forms::ScriptedOperator>();
    const forms::ScopedOperator scoped(person);
    const auto element = gallery::configurableElement(200);
    const auto saved = [&] {
        const auto document = std::make_shared<host::DataDocument>();
        document->RootElement(element->Configuration()->Save(document));
        return document->XmlText();
    };
    const std::string before = saved();
    for (const bool secondEscape : {false, true}) {
        SCOPED_TRACE(secondEscape ? "a second Escape" : "then Enter");
        person->onModal(host::kConfigureWindow, [&](forms::Form& window) {
            const HideOnLeaving hide{window};
            session.synchronize();
            const auto page = std::dynamic_pointer_cast<testlib::ConfigPage>(dockedPage());
            ASSERT_NE(page, nullptr);
            QWidget* frame = session.windowOf(window);
            QWindow* keys = frame->windowHandle();
            const auto clickAt = [&](const forms::Control& control, QPoint at) {
                QWidget* widget = session.viewOf(control)->widget();
                QTest::mouseClick(keys, Qt::LeftButton, {}, widget->mapTo(frame, at));
                session.synchronize();
            };
            // The other edit: the SDD value typed over.
            auto* sdd = dynamic_cast<forms::TextBox*>(page->Controls().find("txtSDDValue"));
            ASSERT_NE(sdd, nullptr);
            clickAt(*sdd, QPoint(4, 4));
            QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
            for (const char key : std::string("30")) {
                QTest::keyClick(keys, key);
            }
            session.synchronize();
            // The kVp cell typed into, then Escape.
            auto& editor = dynamic_cast<testlib::XImportWaveform&>(*page->XImportWaveform1);
            forms::ListView& list = *editor.lvwConfig;
            const forms::ListItem& row = list.ListItems()(1);
            const forms::ColumnHeader& kvp = list.ColumnHeaders()(4);
            clickAt(list,
                    QPoint(px(kvp.Left() + kvp.Width() / 2), px(row.Top() + row.Height() / 2)));
            ASSERT_TRUE(editor.txtEdit->hasFocus());
            for (const char key : std::string("85")) {
                QTest::keyClick(keys, key);
            }
            session.synchronize();
            QTest::keyClick(keys, Qt::Key_Escape);
            session.synchronize();
            EXPECT_TRUE(window.Visible()) << "the window stays";
            EXPECT_FALSE(editor.txtEdit->Visible());
            EXPECT_TRUE(list.hasFocus());
            EXPECT_EQ(list.ListItems()(1).SubItems(3), "80");
            EXPECT_EQ(sdd->Text(), "30");
            QTest::keyClick(keys, secondEscape ? Qt::Key_Escape : Qt::Key_Return);
        });
        EXPECT_EQ(host::configureElement(element), !secondEscape);
        const std::string now = saved();
        if (secondEscape) {
            EXPECT_EQ(now, before) << "Cancel puts the configuration back";
        } else {
            EXPECT_NE(now.find("<SDDValue>30</SDDValue>"), std::string::npos) << now;
            EXPECT_NE(now.find("<MachineKV0>80</MachineKV0>"), std::string::npos) << now;
        }
        element->Configuration()->Load(
            [&] {
                auto document = std::make_shared<host::DataDocument>();
                document->LoadXml(before, "before");
                return document->RootElement();
            }(),
            std::make_shared<host::LoadLog>());
    }
    EXPECT_TRUE(person->failures().empty());
}

// The docked page of the configuration window we get at by the keyboard alone: Tab from the
// control focused on opening walks through the page's fields (a Tab in "SDD Value" moves on
// and types nothing), out to OK and Cancel and round to where it began; Shift+Tab goes back.
TEST(SystemWindows, TabWalksThroughTheDockedPageToOKAndCancelAndRound) {
    Session session;
    const auto person = std::make_shared<forms::ScriptedOperator>();
    const forms::ScopedOperator scoped(person);
    person->onModal(host::kConfigureWindow, [&](forms::Form& window) {
        const HideOnLeaving hide{window};
        session.synchronize();
        QWindow* frame = session.windowOf(window)->windowHandle();
        forms::VisualControl* first = window.ActiveControl();
        ASSERT_NE(first, nullptr);
        std::string sdd;
        std::vector<std::string> walk;
        for (int i = 0; i < 60 && (walk.empty() || window.ActiveControl() != first); ++i) {
            if (auto* box = dynamic_cast<forms::TextBox*>(window.ActiveControl());
                box && box->Name() == "txtSDDValue") {
                sdd = box->Text();
            }
            QTest::keyClick(frame, Qt::Key_Tab);
            session.synchronize();
            forms::VisualControl* active = window.ActiveControl();
            ASSERT_NE(active, nullptr);
            View* view = session.viewOf(*active);
            ASSERT_NE(view, nullptr) << active->Name();
            EXPECT_EQ(QApplication::focusWidget(), view->widget()) << active->Name();
            walk.push_back(active->Name());
        }
        const auto at = [&](const char* name) {
            return std::find(walk.begin(), walk.end(), name) - walk.begin();
        };
        const std::string all = ::testing::PrintToString(walk);
        EXPECT_EQ(window.ActiveControl(), first) << "round to the start: " << all;
        ASSERT_LT(at("txtSDDValue") + 1, std::ssize(walk)) << all;
        EXPECT_EQ(walk[at("txtSDDValue") + 1], "txtMachinekV") << all;
        EXPECT_LT(at("txtSDDValue"), at("cmdOK")) << "the page before the buttons: " << all;
        EXPECT_EQ(at("cmdOK") + 1, at("cmdCancel")) << all;
        const auto page = dockedPage();
        ASSERT_NE(page, nullptr);
        auto* box = dynamic_cast<forms::TextBox*>(page->Controls().find("txtSDDValue"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Text(), sdd) << "Tab types nothing";
        QTest::keyClick(frame, Qt::Key_Tab, Qt::ShiftModifier);
        session.synchronize();
        EXPECT_EQ(window.ActiveControl()->Name(), walk[walk.size() - 2]);
    });
    host::configureElement(gallery::configurableElement(100));
    EXPECT_TRUE(person->failures().empty());
}

class ConnectWindow : public ::testing::Test {
  protected:
    void pump() {
        forms::Application::instance().DoEvents();
        session.synchronize();
    }
    QWidget* widgetOf(const forms::Form& form, const forms::Control& control) {
        pump();
        FormWindow* window = session.windowOf(form);
        View* view = window ? window->viewOf(control) : nullptr;
        return view ? view->widget() : nullptr;
    }

    Session session;
    std::shared_ptr<forms::ScriptedOperator> op = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scoped{op};
};

TEST_F(ConnectWindow, ConnectIsVisibleAndAPersonsClickReachesIt) {
    const gallery::StandInProtocol protocol(2);
    const auto window = gallery::loadConnectWindow(2);
    window->Show();
    QWidget* button = widgetOf(*window, *window->btnConnect);
    ASSERT_NE(button, nullptr);
    QWidget* frame = session.windowOf(*window);
    EXPECT_TRUE(button->isVisible());
    const QPoint centre = button->mapTo(frame, button->rect().center());
    EXPECT_EQ(frame->childAt(centre), button) << "nothing covers Connect";
    // Nothing ticked: the window says so and stays.
    op->answerMessageBox(forms::answerOK, "No detector selected");
    QTest::mouseClick(button, Qt::LeftButton);
    pump();
    EXPECT_EQ(op->messageBoxes().size(), 1u);
    EXPECT_TRUE(window->Visible());
    forms::Unload(*window);
}

TEST_F(ConnectWindow, APersonGoesThroughItWithTheKeyboard) {
    const gallery::StandInProtocol protocol(2);
    const auto window = gallery::loadConnectWindow(2);
    window->Show();
    QWidget* list = widgetOf(*window, *window->lvwDetector);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(window->lvwDetector->hasFocus()) << "the list has the focus on opening";
    EXPECT_EQ(QApplication::focusWidget(), list);
    // Keys go to the window, as the window system gives them: Down and Space tick a detector
    // with no click first.
    QWindow* frame = session.windowOf(*window)->windowHandle();
    QTest::keyClick(frame, Qt::Key_Down);
    QTest::keyClick(frame, Qt::Key_Space);
    pump();
    const forms::ListItem* selected = window->lvwDetector->SelectedItem();
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->Checked());
    QTest::keyClick(frame, Qt::Key_Tab);
    pump();
    EXPECT_EQ(window->ActiveControl(), window->btnConnect.get()) << "Tab: the list, then Connect";
    QTest::keyClick(frame, Qt::Key_Tab);
    pump();
    EXPECT_EQ(window->ActiveControl(), window->btnCancel.get());
    // Escape anywhere is Cancel: the window closes without a connection.
    QTest::keyClick(frame, Qt::Key_Escape);
    pump();
    EXPECT_FALSE(window->Visible());
    EXPECT_FALSE(window->mfConnect);
    forms::Unload(*window);
}

// Outside input the window must bear: nothing overlaps or leaves the window, and a text too
// long for its label is cut with an ellipsis rather than drawn over a neighbour.
TEST_F(ConnectWindow, LongNamesManyDetectorsALargeFontAndAnEmptyTextStayInPlace) {
    struct Case {
        const char* name;
        int detectors;
        std::function<void(instrument::FConnect&)> change;
    };
    const std::vector<Case> cases = {
        {"twenty detectors", 20, [](instrument::FConnect&) {}},
        {"a detector name of 60 characters", 2,
         [](instrument::FConnect& w) {
             w.lvwDetector->ListItems().Add({}, "AIO9", std::string(60, 'W'));
             w.lblCalDt->Caption("Cal Date: " + std::string(50, 'W'));
         }},
        {"a font twice the default size", 2,
         [](instrument::FConnect& w) {
             for (const auto& control : w.Controls()) {
                 if (auto* visual = dynamic_cast<forms::VisualControl*>(control.get())) {
                     visual->FontSize(visual->FontSize() * 2);
                 }
             }
         }},
        {"a caption key without text", 2,
         [](instrument::FConnect& w) { w.lblSelectDetectors->Caption(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gallery::StandInProtocol protocol(c.detectors);
        const auto window = gallery::loadConnectWindow(c.detectors);
        c.change(*window);
        window->Show();
        pump();
        for (const auto& problem : forms::layoutProblems(*window)) {
            EXPECT_EQ(problem.kind, forms::LayoutProblem::captionCut) << problem.describe();
        }
        for (const auto& control : window->Controls()) {
            auto* label = dynamic_cast<forms::Label*>(control.get());
            auto* drawn = label ? qobject_cast<QLabel*>(widgetOf(*window, *label)) : nullptr;
            if (drawn && !drawn->wordWrap()) {
                EXPECT_LE(drawn->fontMetrics().horizontalAdvance(drawn->text()), drawn->width())
                    << label->Name() << " \"" << drawn->text().toStdString() << "\"";
            }
        }
        forms::Unload(*window);
    }
}

}  // namespace
}  // namespace gui
