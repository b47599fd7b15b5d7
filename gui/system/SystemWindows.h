// Every window of the system in the states a person meets, staged one after another without
// a detector: the gallery pictures them, the window table test checks their layout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace forms {
class Control;
class ControlHost;
}  // namespace forms

namespace gui {
class Session;
}

namespace host {
class TestElementCore;
namespace testguide {
class DisplayMessage;
}
}  // namespace host
namespace instrument {
class FConnect;
}
namespace testlib {
class FHalvexTestGuide;
}

namespace gallery {

// Called while a window stands in one state, shown and in line with its model. A page docked
// into a host window is looked at as well, as a host of its own (not a form).
using Look = std::function<void(const std::string& state, forms::ControlHost& window)>;

// Stages each window in turn, calls look, and unloads it: the instrument's windows, the
// preferences, the test-guide window, the survey configuration page, the survey window's
// pages, the configuration editors and each test's configuration page. Protocol-library
// calls go to a stand-in that lists two detectors; the instrument objects find none.
void showSystemWindows(gui::Session& session, const Look& look);

// For its lifetime the protocol library is a stand-in whose scan found that many detectors,
// alternately a Halvex detector on USB and a Tavrin dosimeter on the radio link; it connects
// none.
class StandInProtocol {
  public:
    explicit StandInProtocol(int detectors);
    ~StandInProtocol();
    StandInProtocol(const StandInProtocol&) = delete;
    StandInProtocol& operator=(const StandInProtocol&) = delete;

    // The power modes asked for while it lives, in order (1 sleep, 2 wake up, 3 shut down).
    static std::vector<std::uint32_t> powerModes();
};

// For its lifetime the instrument objects made by identifier find no detector: nothing
// connects, nothing is sent.
class NoDetectorInstruments {
  public:
    NoDetectorInstruments();
    ~NoDetectorInstruments();
    NoDetectorInstruments(const NoDetectorInstruments&) = delete;
    NoDetectorInstruments& operator=(const NoDetectorInstruments&) = delete;

  private:
    struct Replacements;
    std::unique_ptr<Replacements> replacements_;
};

// For its lifetime the instrument objects made by identifier are real ones watching one
// connected Halvex detector whose connection and battery are always fine and which the idle
// watch never puts to sleep (a StandInProtocol must live).
class OneDetectorInstruments {
  public:
    OneDetectorInstruments();
    ~OneDetectorInstruments();
    OneDetectorInstruments(const OneDetectorInstruments&) = delete;
    OneDetectorInstruments& operator=(const OneDetectorInstruments&) = delete;

    // The window's own instrument object puts the detector to sleep, as the idle watch does
    // once the sleep time has passed; the sleep notice it opens (nullptr: none).
    static std::shared_ptr<host::testguide::DisplayMessage> sleep(
        testlib::FHalvexTestGuide& window);

  private:
    struct Replacements;
    std::unique_ptr<Replacements> replacements_;
};

// The test-guide window of a test as a test element opens it, two exposures read; loaded, not
// shown (a run shows it modally).
std::shared_ptr<testlib::FHalvexTestGuide> loadTestGuide(std::int32_t testID);

// A test element of the given test with its configuration's default values, as the configure
// command edits it.
std::shared_ptr<host::TestElementCore> configurableElement(std::int32_t testID);

// A control of the page docked into a host window (the preferences, a configuration page),
// by name (nullptr: none).
forms::Control* dockedControl(const std::string& name);

// The connect window loaded with the stand-in scan's detectors (one StandInProtocol must
// live), not shown.
std::shared_ptr<instrument::FConnect> loadConnectWindow(int detectors);

}  // namespace gallery
