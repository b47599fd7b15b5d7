// Every window of the system in the states a person meets, staged one after another without
// a detector: the gallery pictures them, the window table test checks their layout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace forms {
class ControlHost;
}

namespace gui {
class Session;
}

namespace host {
class TestElementCore;
}
namespace instrument {
class FConnect;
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

// A test element of the given test with its configuration's default values, as the configure
// command edits it.
std::shared_ptr<host::TestElementCore> configurableElement(std::int32_t testID);

// The connect window loaded with the stand-in scan's detectors (one StandInProtocol must
// live), not shown.
std::shared_ptr<instrument::FConnect> loadConnectWindow(int detectors);

}  // namespace gallery
