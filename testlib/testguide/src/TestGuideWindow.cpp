/*
 * Puts the test-guide form behind the TestGuideWindow interface, so callers can work with the
 * window without knowing the form's class. Calls travel inwards: the overrides hand their
 * arguments to the one form the object owns. Events travel outwards: the constructor connects form
 * events to the interface's events of the same name, and those connections last as long as the
 * object. The object keeps no run or test state of its own; that stays with the form.
 */
#include "testlib/TestGuideWindow.h"

#include <vector>

#include <automation/object.h>
#include <forms/Form.h>
#include <host/testguide/XTgContentPane.h>

#include "testlib/FHalvexTestGuide.h"

namespace testlib {

namespace {

// Passes each of the form's events on to the seam's event of the same name.
template <typename... Args>
automation::ScopedConnection forward(automation::Event<Args...>& from,
                                     automation::Event<Args...>& to) {
    // The lambda holds the target event by reference, so the target must outlive the returned
    // connection. Dropping that connection ends the forwarding, which is why the caller has to
    // keep it.
    return from.connect([&to](Args... args) { to.raise(args...); });
}

class RealTestGuideWindow final : public TestGuideWindow {
  public:
    // The form exists before the first connection is made. In each line below, f's event is the
    // source and the unqualified name is the inherited event that listeners of this object use. An
    // event added to the form stays unheard outside until it gets a line here.
    RealTestGuideWindow() : form_(std::make_shared<FHalvexTestGuide>()) {
        auto& f = *form_;
        connections_.push_back(forward(f.StartTest, StartTest));
        connections_.push_back(forward(f.StopTest, StopTest));
        connections_.push_back(forward(f.AbortTest, AbortTest));
        connections_.push_back(forward(f.NextTest, NextTest));
        connections_.push_back(forward(f.Previous, Previous));
        connections_.push_back(forward(f.Skip, Skip));
        connections_.push_back(forward(f.NA, NA));
        connections_.push_back(forward(f.ItemClicked, ItemClicked));
        connections_.push_back(forward(f.ReDoExposure, ReDoExposure));
        connections_.push_back(forward(f.DrawWaveForm, DrawWaveForm));
        connections_.push_back(forward(f.WakeUpDetector, WakeUpDetector));
        connections_.push_back(forward(f.DisplayIonChamber, DisplayIonChamber));
        connections_.push_back(forward(f.TargetFilterChangedEvent, TargetFilterChangedEvent));
        connections_.push_back(forward(f.MASInputChanged, MASInputChanged));
        connections_.push_back(forward(f.ConnectionLost, ConnectionLost));
    }

    void Load() override { forms::Load(*form_); }
    // A modal show returns only after the form has been hidden or unloaded, so the events
    // forwarded meanwhile arrive inside this call.
    void ShowModal() override { form_->Show(forms::modal); }
    void Hide() override { form_->Hide(); }
    void Unload() override { forms::Unload(*form_); }
    bool IsLoaded() const override { return form_->isLoaded(); }
    void InitializeTestGuide(const std::shared_ptr<host::ITestElement>& element,
                             const std::shared_ptr<host::IRunContext>& runContext,
                             const automation::Variant& message) override {
        form_->InitializeTestGuide(element, runContext, message);
    }
    void SetRunState(std::int32_t state, bool evaluated) override {
        form_->SetRunState(state, evaluated);
    }
    void ShowTestStatus(const std::shared_ptr<host::IResultData>& result) override {
        form_->ShowTestStatus(result);
    }
    void ClearTestStatus() override { form_->ClearTestStatus(); }
    void SetStatusText(const std::string& text) override { form_->SetStatusText(text); }
    void SetDetailsText(const automation::Variant& lines) override { form_->SetDetailsText(lines); }
    void SetDetailsItems(automation::Array<std::int16_t>& items) override {
        form_->SetDetailsItems(items);
    }
    void DefineResultColumns(const std::shared_ptr<host::IConfigData>& configuration,
                             bool initialDefinition) override {
        form_->DefineResultColumns(configuration, initialDefinition);
    }
    void DisplayTestResult(const std::shared_ptr<host::ITestElement>& test,
                           std::uint8_t exposure) override {
        form_->DisplayTestResult(test, exposure);
    }
    void ClearResults() override { form_->ClearResults(); }
    void pWaveformExposureNo(std::uint8_t value) override { form_->pWaveformExposureNo(value); }
    void WaveformType(std::uint8_t type) override { form_->WaveformType(type); }
    void ShowWaveforms(const std::shared_ptr<IWaveform>& waveform) override {
        form_->ShowWaveforms(waveform);
    }
    std::int32_t DetectorType() const override { return form_->DetectorType(); }
    void EnableStartStopButton(bool enable) override { form_->EnableStartStopButton(enable); }
    void EnableNextButton(bool enable) override { form_->EnableNextButton(enable); }
    void EnableWakeUpButton(bool enable) override { form_->EnableWakeUpButton(enable); }
    void EnableMenuRedoExposure() override { form_->EnableMenuRedoExposure(); }
    void EnableResetButton(bool enable) override { form_->EnableResetButton(enable); }
    void SelectContentPage(std::int32_t page) override {
        // Goes straight to the form's wizard control, unlike the neighbouring calls, which use the
        // form's own methods.
        automation::objectRef(form_->xtwWizard).SelectPage(page);
    }
    void DisplaySensorResetScreen(bool display, const std::string& message) override {
        // The form takes a third argument that the interface doesn't offer; it is false for every
        // call made through here.
        form_->DisplaySensorResetScreen(display, message, false);
    }

  private:
    // Owned by this object from construction on, so the overrides use it without a null check.
    std::shared_ptr<FHalvexTestGuide> form_;
    // Declared after the form: dropped before it.
    std::vector<automation::ScopedConnection> connections_;
};

}  // namespace

// Each call builds a new window with a form of its own; the caller shares ownership through the
// returned pointer.
std::shared_ptr<TestGuideWindow> MakeTestGuideWindow() {
    return std::make_shared<RealTestGuideWindow>();
}

}  // namespace testlib
