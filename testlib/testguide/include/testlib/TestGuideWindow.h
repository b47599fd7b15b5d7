// The test-guide window as the test elements use it: the window's members and events, virtual
// so a recording window can stand in for tests. MakeTestGuideWindow gives the real one, whose
// events reach the seam's. An element connects the events it handles and keeps the
// connections while it shows the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/array.h>
#include <automation/event.h>
#include <automation/variant.h>

namespace host {
class IConfigData;
class IResultData;
class IRunContext;
class ITestElement;
}  // namespace host

namespace testlib {

class IWaveform;

class TestGuideWindow {
  public:
    virtual ~TestGuideWindow() = default;

    virtual void Load() = 0;
    // Returns when the window hides or unloads.
    virtual void ShowModal() = 0;
    virtual void Hide() = 0;
    virtual void Unload() = 0;
    // False once the window is unloaded (its close box, or Unload).
    virtual bool IsLoaded() const = 0;
    virtual void InitializeTestGuide(const std::shared_ptr<host::ITestElement>& element,
                                     const std::shared_ptr<host::IRunContext>& runContext,
                                     const automation::Variant& message) = 0;
    virtual void SetRunState(std::int32_t state, bool evaluated) = 0;
    virtual void ShowTestStatus(const std::shared_ptr<host::IResultData>& result) = 0;
    virtual void ClearTestStatus() = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetDetailsText(const automation::Variant& lines) = 0;
    virtual void SetDetailsItems(automation::Array<std::int16_t>& items) = 0;
    virtual void DefineResultColumns(const std::shared_ptr<host::IConfigData>& configuration,
                                     bool initialDefinition) = 0;
    virtual void DisplayTestResult(const std::shared_ptr<host::ITestElement>& test,
                                   std::uint8_t exposure) = 0;
    virtual void ClearResults() = 0;
    virtual void pWaveformExposureNo(std::uint8_t value) = 0;
    virtual void WaveformType(std::uint8_t type) = 0;
    virtual void ShowWaveforms(const std::shared_ptr<IWaveform>& waveform) = 0;
    virtual std::int32_t DetectorType() const = 0;
    virtual void EnableStartStopButton(bool enable) = 0;
    virtual void EnableNextButton(bool enable) = 0;
    virtual void EnableWakeUpButton(bool enable) = 0;
    virtual void EnableMenuRedoExposure() = 0;
    // The toolbar's stop variant (item 201).
    virtual void EnableResetButton(bool enable) = 0;
    // The content pane's page by number.
    virtual void SelectContentPage(std::int32_t page) = 0;
    virtual void DisplaySensorResetScreen(bool display, const std::string& message) = 0;

    // The window's events.
    automation::Event<> StartTest;
    automation::Event<> StopTest;
    automation::Event<> AbortTest;
    automation::Event<> NextTest;
    automation::Event<> Previous;
    automation::Event<> Skip;
    automation::Event<> NA;
    automation::Event<bool> ItemClicked;
    // 1-based exposure number.
    automation::Event<std::uint8_t> ReDoExposure;
    automation::Event<std::uint8_t, bool, std::uint8_t> DrawWaveForm;
    automation::Event<> WakeUpDetector;
    automation::Event<> DisplayIonChamber;
    automation::Event<std::string> TargetFilterChangedEvent;
    automation::Event<> MASInputChanged;
    automation::Event<> ConnectionLost;
};

std::shared_ptr<TestGuideWindow> MakeTestGuideWindow();

// A handler for an event of the window (or of anything else the element listens to) that calls
// the element's member while the element lives and does nothing after: the source may outlive
// a run that failed.
template <typename Element, typename... Args>
auto ElementHandler(std::weak_ptr<Element> element, void (Element::*member)(Args...)) {
    return [element = std::move(element), member](const Args&... args) {
        if (const auto self = element.lock()) {
            ((*self).*member)(args...);
        }
    };
}

}  // namespace testlib
