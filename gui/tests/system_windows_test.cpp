// Every window and page of the system, in every state the gallery shows, passes the layout
// check: nothing overlaps or leaves its container, every caption fits, every control a person
// works with is in the tab order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <forms/Application.h>
#include <forms/ControlHost.h>
#include <forms/Label.h>
#include <forms/Layout.h>
#include <forms/ScriptedOperator.h>
#include <host/Sequence.h>
#include <host/TestElementCore.h>
#include <instrument/FConnect.h>

#include "FormWindow.h"
#include "Session.h"
#include "SystemWindows.h"
#include "Views.h"
#include "testlib/CConfigCommon.h"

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
        std::erase_if(problems, [](const forms::LayoutProblem& problem) {
            return problem.kind == forms::LayoutProblem::notInTabOrder &&
                   problem.control == "FMQSAConfig.isc.txtEdit";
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
                                  "FHalvexTestGuide-200-mid-run",
                                  "FHalvexTestGuide-200-failed",
                                  "FLimits",
                                  "FHalvexTestGuide-200-all-columns-scrolled",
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
    for (int i = 0; i < 3; ++i) {
        session.synchronize();
        QApplication::processEvents();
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

// Such a look repaints nothing: a repaint wakes the loop, which looks again, and an idle
// window would keep a core busy.
TEST(SystemWindows, AWindowInLineWithItsModelIsLeftAlone) {
    Session session;
    const auto person = std::make_shared<forms::ScriptedOperator>();
    const forms::ScopedOperator scoped(person);
    gallery::showSystemWindows(session, [&](const std::string& state, forms::ControlHost&) {
        EXPECT_EQ(disturbancesOfALook(session), "") << state;
    });
    // The configuration window with each test's page docked, as the configure command shows it.
    for (const std::int32_t testID : {100, 200, 700, 1100, 1200}) {
        auto element = std::make_shared<host::TestElementCore>();
        element->Initialize("Halvex", testID, testID);
        auto configuration = std::make_shared<testlib::CConfigCommon>();
        configuration->DefaultValues(testID);
        element->Configuration(configuration);
        person->onModal(host::kConfigureWindow, [&](forms::Form& window) {
            EXPECT_EQ(disturbancesOfALook(session), "") << "configuration " << testID;
            window.Hide();
        });
        host::configureElement(element);
    }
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
    window->lvwDetector->SetFocus();
    QTest::keyClick(list, Qt::Key_Tab);
    pump();
    EXPECT_EQ(window->ActiveControl(), window->btnConnect.get()) << "Tab: the list, then Connect";
    QTest::keyClick(widgetOf(*window, *window->btnConnect), Qt::Key_Tab);
    pump();
    EXPECT_EQ(window->ActiveControl(), window->btnCancel.get());
    // Escape anywhere is Cancel: the window closes without a connection.
    QTest::keyClick(list, Qt::Key_Escape);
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
