// A window that records what an element asks of it; showing runs the operator's script
// (onShow) and returns, as a hidden window does. The script presses buttons by raising the
// window's events or calling the element's handlers. Also a run context that refuses every
// element.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <automation/error.h>
#include <host/IResultData.h>
#include <host/RunContext.h>

#include "testlib/TestGuideWindow.h"

namespace testlib::testing {

// A run context that lets no element perform.
class DenyingRunContext : public host::RunContext {
  public:
    bool CanPerform(const std::shared_ptr<host::ITestElement>&) override { return false; }
};

class RecordingWindow : public TestGuideWindow {
  public:
    std::vector<std::string> calls;
    std::function<void()> onShow;  // the operator's actions while the window shows
    bool failOnShow = false;       // showing raises, as a window that cannot open
    std::int32_t detectorType = 1;
    automation::Variant message;  // the last one InitializeTestGuide was given

    bool loaded = false;  // cleared by Unload, as a close box does

    void Load() override {
        calls.emplace_back("Load");
        loaded = true;
    }
    void ShowModal() override {
        calls.emplace_back("ShowModal");
        if (failOnShow) {
            automation::raise(automation::err::kInvalidProcedureCall);
        }
        if (onShow) {
            onShow();
        }
    }
    void Hide() override { calls.emplace_back("Hide"); }
    void Unload() override {
        calls.emplace_back("Unload");
        loaded = false;
    }
    bool IsLoaded() const override { return loaded; }
    void InitializeTestGuide(const std::shared_ptr<host::ITestElement>&,
                             const std::shared_ptr<host::IRunContext>&,
                             const automation::Variant& text) override {
        calls.emplace_back("InitializeTestGuide");
        message = text;
    }
    void SetRunState(std::int32_t state, bool evaluated) override {
        calls.push_back("SetRunState " + std::to_string(state) + (evaluated ? " 1" : " 0"));
    }
    // The result's status, -1 for none.
    void ShowTestStatus(const std::shared_ptr<host::IResultData>& result) override {
        calls.push_back("ShowTestStatus " + std::to_string(result ? result->Status() : -1));
    }
    void ClearTestStatus() override { calls.emplace_back("ClearTestStatus"); }
    void SetStatusText(const std::string& text) override { calls.push_back("Status " + text); }
    void SetDetailsText(const automation::Variant&) override { calls.emplace_back("Details"); }
    void SetDetailsItems(automation::Array<std::int16_t>& items) override {
        std::string text = "Items";
        for (std::int32_t i = items.LBound(); i <= items.UBound(); ++i) {
            text += " " + std::to_string(items(i));
        }
        calls.push_back(text);
    }
    void DefineResultColumns(const std::shared_ptr<host::IConfigData>&, bool) override {
        calls.emplace_back("DefineResultColumns");
    }
    void DisplayTestResult(const std::shared_ptr<host::ITestElement>&,
                           std::uint8_t exposure) override {
        calls.push_back("DisplayTestResult " + std::to_string(exposure));
    }
    void ClearResults() override { calls.emplace_back("ClearResults"); }
    void pWaveformExposureNo(std::uint8_t) override {}
    void WaveformType(std::uint8_t) override {}
    void ShowWaveforms(const std::shared_ptr<IWaveform>&) override {
        calls.emplace_back("ShowWaveforms");
    }
    std::int32_t DetectorType() const override { return detectorType; }
    void EnableStartStopButton(bool on) override {
        calls.push_back(on ? "StartStop on" : "StartStop off");
    }
    void EnableNextButton(bool on) override { calls.push_back(on ? "Next on" : "Next off"); }
    void EnableWakeUpButton(bool on) override { calls.push_back(on ? "WakeUp on" : "WakeUp off"); }
    void EnableMenuRedoExposure() override { calls.emplace_back("EnableMenuRedoExposure"); }
    void EnableResetButton(bool on) override { calls.push_back(on ? "201 on" : "201 off"); }
    void SelectContentPage(std::int32_t page) override {
        calls.push_back("Page " + std::to_string(page));
    }
    void DisplaySensorResetScreen(bool display, const std::string& text) override {
        calls.push_back(std::string(display ? "Overlay " : "No overlay ") + text);
    }

    std::size_t count(const std::string& call) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }
    bool has(const std::string& call) const { return count(call) > 0; }
};

}  // namespace testlib::testing
