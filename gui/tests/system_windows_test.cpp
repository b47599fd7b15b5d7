// Every window of the system, in every state the gallery shows, passes the layout check:
// nothing overlaps or leaves its container, every caption fits, every control a person works
// with is in the tab order.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <set>
#include <string>

#include <forms/ControlHost.h>
#include <forms/Layout.h>
#include <forms/ScriptedOperator.h>

#include "Session.h"
#include "SystemWindows.h"

namespace gui {
namespace {

TEST(SystemWindows, EveryWindowPassesTheLayoutCheckInEveryState) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Session session;
    const auto person = std::make_shared<forms::ScriptedOperator>();
    const forms::ScopedOperator scoped(person);
    std::set<std::string> seen;
    gallery::showSystemWindows(session, [&](const std::string& state, forms::ControlHost& window) {
        seen.insert(state);
        EXPECT_EQ(forms::describe(forms::layoutProblems(window)), "") << state;
    });
    for (const char* state :
         {"FScanForDetectors-scanning", "FConnect-two-detectors-one-chosen", "FZeroMeasurement",
          "frmIonChamberSetup", "DisplayMessage-connection-lost", "FPreferences-page-docked",
          "XPlugInPrefs-docked", "FHalvexTestGuide-200-mid-run", "FHalvexTestGuide-200-failed",
          "FHalvexTestGuide-200-all-columns-scrolled", "FHalvexTestGuide-100-waveform"}) {
        EXPECT_TRUE(seen.count(state)) << state << " was not staged";
    }
}

}  // namespace
}  // namespace gui
