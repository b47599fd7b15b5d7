// A window that records what the element asks of it; showing runs the operator's script
// (onShow) and returns, as a hidden window does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testlib/CTestCommon.h"

namespace testlib::testing {

// Records what the element asks of the window; showing returns at once, as if the operator
// had pressed a navigation button that leaves the run context's code as it is.
class RecordingWindow : public TestGuideWindow {
  public:
    std::vector<std::string> calls;
    std::function<void()> onShow;  // the operator's actions while the window shows
    std::int32_t detectorType = 1;
    void Load() override { calls.emplace_back("Load"); }
    void ShowModal() override {
        calls.emplace_back("ShowModal");
        if (onShow) {
            onShow();
        }
    }
    void Unload() override { calls.emplace_back("Unload"); }
    void InitializeTestGuide(const std::shared_ptr<host::ITestElement>&,
                             const std::shared_ptr<host::IRunContext>&,
                             const automation::Variant&) override {
        calls.emplace_back("InitializeTestGuide");
    }
    void SetRunState(std::int32_t state, bool evaluated) override {
        calls.push_back("SetRunState " + std::to_string(state) + (evaluated ? " 1" : " 0"));
    }
    void ShowTestStatus(const std::shared_ptr<host::IResultData>&) override {
        calls.emplace_back("ShowTestStatus");
    }
    void SetStatusText(const std::string& text) override { calls.push_back("Status " + text); }
    void SetDetailsText(const automation::Variant&) override { calls.emplace_back("Details"); }
    void DefineResultColumns(const std::shared_ptr<host::IConfigData>&, bool) override {
        calls.emplace_back("DefineResultColumns");
    }
    void DisplayTestResult(const std::shared_ptr<host::ITestElement>&,
                           std::uint8_t exposure) override {
        calls.push_back("DisplayTestResult " + std::to_string(exposure));
    }
    void pWaveformExposureNo(std::uint8_t) override {}
    void WaveformType(std::uint8_t) override {}
    void ShowWaveforms(const std::shared_ptr<IWaveform>&) override {
        calls.emplace_back("ShowWaveforms");
    }
    std::int32_t DetectorType() const override { return detectorType; }
    void SetDetailsItems(automation::Array<std::int16_t>& items) override {
        std::string text = "Items";
        for (std::int32_t i = items.LBound(); i <= items.UBound(); ++i) {
            text += " " + std::to_string(items(i));
        }
        calls.push_back(text);
    }
    void Hide() override { calls.emplace_back("Hide"); }
    void ClearResults() override { calls.emplace_back("ClearResults"); }
    void ClearTestStatus() override { calls.emplace_back("ClearTestStatus"); }
    void EnableNextButton(bool on) override { calls.push_back(on ? "Next on" : "Next off"); }
    void EnableWakeUpButton(bool on) override { calls.push_back(on ? "WakeUp on" : "WakeUp off"); }
    void EnableMenuRedoExposure() override { calls.emplace_back("EnableMenuRedoExposure"); }
    void EnableResetButton(bool on) override { calls.push_back(on ? "201 on" : "201 off"); }
    void SelectContentPage(std::int32_t page) override {
        calls.push_back("Page " + std::to_string(page));
    }
    void DisplaySensorResetScreen(bool display, const std::string& message) override {
        calls.push_back(std::string(display ? "Overlay " : "No overlay ") + message);
    }

    std::size_t count(const std::string& call) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }
    bool has(const std::string& call) const { return count(call) > 0; }
};

}  // namespace testlib::testing
