// Offscreen renderer tests: one QApplication for the process, a session, a virtual clock and a
// scripted operator per test; helpers to reach the widget that draws a control and to log
// every event a form's controls raise.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <forms/Application.h>
#include <forms/Form.h>
#include <forms/ScriptedOperator.h>
#include <platform/clock.h>

#include "FormWindow.h"
#include "Session.h"
#include "Views.h"

namespace gui::testing {

class GuiTest : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_TRUE(op->failures().empty()) << op->failures().front(); }

    // Runs the loop once: Qt's events, then the views catch up.
    void pump() {
        forms::Application::instance().DoEvents();
        session->synchronize();
    }
    QWidget* widgetOf(const forms::Form& form, const forms::Control& control) {
        pump();
        FormWindow* window = session->windowOf(form);
        View* view = window ? window->viewOf(control) : nullptr;
        return view ? view->widget() : nullptr;
    }

    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>(1000);
    platform::ScopedClock scopedClock{clock};
    std::shared_ptr<forms::ScriptedOperator> op = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scopedOperator{op};
    std::unique_ptr<Session> session = std::make_unique<Session>();
};

// Logs the events of every control on a host (and of the form) as "name.Event(args)".
void logEvents(forms::ControlHost& host, std::vector<std::string>& log);

}  // namespace gui::testing
