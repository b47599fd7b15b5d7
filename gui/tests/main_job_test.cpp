// The main job done by a person: `ovant run --gui` of the radiographic job in this process,
// offscreen, against halvex-sim in its own process, with no operator script. A person's
// mouse clicks (QTest, on the drawn widgets only) press Start, tick the detector in the
// connect window, press Connect and press Next after each test; the results are those of the
// unattended run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <forms/Application.h>
#include <forms/Form.h>
#include <forms/ListView.h>
#include <forms/Toolbar.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/FConnect.h>
#include <platform/testing/PrivateRuntime.h>

#include "Convert.h"
#include "FormWindow.h"
#include "Ovant.h"
#include "Session.h"
#include "Views.h"
#include "simulator_process.h"
#include "test_support.h"

namespace gui {
namespace {

using ::testing::HasSubstr;

const std::filesystem::path kJob = OVANT_JOB_DIR;

// What a person does, looked at every 100 ms while the run goes: the first thing on the
// screen that waits for them, done with the mouse on its widget.
class Person {
  public:
    void look() {
        Session* session = Session::current();
        if (session == nullptr) {
            return;
        }
        session->synchronize();
        // The window on top: the one loaded last.
        const auto loaded = forms::Forms();
        for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
            const auto& form = *it;
            if (!form->Visible()) {
                continue;
            }
            if (auto connect = std::dynamic_pointer_cast<instrument::FConnect>(form)) {
                connectDetector(*session, *connect);
                return;
            }
            if (form->Name() == "FHalvexTestGuide") {
                driveTestGuide(*session, *form);
                return;
            }
        }
    }

    int connects = 0;
    int starts = 0;
    int nexts = 0;

  private:
    static QWidget* widgetOf(Session& session, const forms::Form& form,
                             const forms::Control& control) {
        FormWindow* window = session.windowOf(form);
        View* view = window ? window->viewOf(control) : nullptr;
        return view && view->widget() && view->widget()->isVisible() ? view->widget() : nullptr;
    }

    void connectDetector(Session& session, instrument::FConnect& window) {
        QWidget* list = widgetOf(session, window, *window.lvwDetector);
        QWidget* connect = widgetOf(session, window, *window.btnConnect);
        if (list == nullptr || connect == nullptr || connects > 0) {
            return;
        }
        const forms::ListItem& item = window.lvwDetector->ListItems().Item("AIO0");
        const QPoint box(px(window.lvwDetector->checkBoxZone() / 2),
                         px(item.Top() + window.lvwDetector->rowHeight() / 2));
        ++connects;
        later(list, box);
        later(connect, connect->rect().center());
    }

    void driveTestGuide(Session& session, forms::Form& window) {
        auto* toolbar =
            dynamic_cast<host::testguide::XTgToolbar*>(window.Controls().find("xtbToolbar"));
        QWidget* bar = toolbar ? widgetOf(session, window, *toolbar->tbrButtons) : nullptr;
        if (bar == nullptr) {
            return;
        }
        const auto next = toolbar->Button(host::testguide::kButtonNext);
        const auto start = toolbar->Button(host::testguide::kButtonStart);
        // Next once the test's exposures are in; Start when the test waits to begin.
        if (next && next->Enabled() && starts > nexts) {
            ++nexts;
            press(*toolbar, *bar, host::testguide::kButtonNext);
        } else if (start && start->Enabled() && !start->Value() && starts == nexts) {
            ++starts;
            press(*toolbar, *bar, host::testguide::kButtonStart);
        }
    }

    // The click happens from the event loop, not from inside this look: what it opens runs a
    // loop of its own, in which the next looks go on.
    void later(QWidget* widget, QPoint at) {
        QPointer<QWidget> target(widget);
        QTimer::singleShot(0, [target, at] {
            if (target) {
                QTest::mouseClick(target, Qt::LeftButton, {},
                                  at.isNull() ? target->rect().center() : at);
            }
        });
    }

    void press(host::testguide::XTgToolbar& toolbar, QWidget& bar, std::int32_t id) {
        const forms::Toolbar& buttons = *toolbar.tbrButtons;
        const std::int32_t index = buttons.Buttons()("ID" + std::to_string(id)).Index();
        for (const forms::ToolbarButtonRect& r : buttons.buttonRects(twips(bar.width()))) {
            if (r.index == index) {
                later(&bar, QPoint(px(r.left + r.width / 2), px(r.top + r.height / 2)));
            }
        }
    }
};

TEST(MainJob, APersonRunsTheRadiographicJobWithTheMouse) {
    const char* binaries = std::getenv("OVANT_TEST_BINARY_DIR");
    if (binaries == nullptr) {
        GTEST_SKIP() << "OVANT_TEST_BINARY_DIR is not set (run through ctest)";
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const platform::testing::PrivateRuntime runtime;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(ovant::runCommand({"setup"}, out, err), 0) << err.str();
    const ovant::testing::Simulator simulator(binaries, (kJob / "exposures.txt").string());
    ASSERT_TRUE(simulator.ready());

    Person person;
    auto& application = forms::Application::instance();
    const auto looks = application.setTimer(100, [&person] { person.look(); });
    const std::string results = (runtime.folder() / "person.results.xml").string();
    out.str({});
    const int code = ovant::runCommand({"run", (kJob / "radiographic.xml").string(), "--gui",
                                        "--results", results, "--timeout", "120"},
                                       out, err);
    application.killTimer(looks);
    EXPECT_EQ(code, ovant::kExitTestsFailed) << out.str() << err.str();
    EXPECT_EQ(person.connects, 1);
    EXPECT_EQ(person.nexts, 3);
    // As the unattended run of the same job.
    EXPECT_THAT(out.str(), HasSubstr("  1  Radiography  fail\n    100  Reproducibility  pass\n"
                                     "    200  kVp Accuracy  fail\n    300  Linearity  pass\n"))
        << out.str() << err.str();
    EXPECT_THAT(host::testing::readFile(results), HasSubstr("Outcome=\"completed\""));
}

}  // namespace
}  // namespace gui
