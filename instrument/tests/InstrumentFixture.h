// What the instrument tests share: a private runtime, the recording protocol library, a
// scripted operator, default texts, a fresh library-wide state and an empty beep log.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <automation/locale.h>
#include <forms/ScriptedOperator.h>
#include <platform/beep.h>
#include <platform/testing/PrivateRuntime.h>

#include "FakeNRdll.h"
#include "instrument/FConnect.h"
#include "instrument/LibraryState.h"

namespace instrument::testing {

// Builds a plausible record, with whatever is not set here left zero. NameSerial puts the kind in
// front of a seven-digit serial: kind 2 with serial 345 gives 20000345, so serials should stay
// below 10,000,000.
inline DetectorInfo detectorRecord(std::uint32_t kind, std::uint32_t serial) {
    DetectorInfo info{};
    info.Kind = kind;
    info.RawSerial = serial;
    info.NameSerial = kind * 10'000'000 + serial;
    info.HardwareVersion[0] = 2;
    info.HardwareVersion[1] = 1;
    info.FirmwareVersion = 0x030C0007;
    info.Calibration.Date = {15, 3, 2026};
    info.Calibration.MasDate = {20, 3, 2026};
    for (auto& result : info.SelfTest.Results) {
        result = 1;
    }
    return info;
}

class InstrumentTest : public ::testing::Test {
  protected:
    // The library state is reset first, so that the detector array and name are set up on fresh
    // state.
    void SetUp() override {
        resetLibraryState();
        FConnect::instance()->InitTheDetectorArray();
        FConnect::instance()->ConfigDetectorName(0);
        platform::clearBeepLog();
    }
    void TearDown() override {
        // The streamed front() is evaluated only when the check fails, so an empty list is not
        // read.
        EXPECT_TRUE(op->failures().empty()) << op->failures().front();
        // An answer left over means a dialog the test expected did not come up.
        EXPECT_EQ(op->pendingAnswers(), 0u);
    }

    // The scan finds these detectors; the library hands out each record with an entry list of
    // its own, as the real one does.
    void found(std::vector<DetectorInfo> detectors) {
        // The hooks filter found_ at each call, so a later found() replaces what they report.
        found_ = std::move(detectors);
        nr.NRGetScanCompleteStatus = [] { return 2; };
        nr.NRGetNumberOfDetectors = [this](std::uint32_t kind) {
            return static_cast<std::uint8_t>(ofKind(kind).size());
        };
        nr.NRGetDetectorInfoOfType = [this](std::uint32_t kind, NRDetectorInfo* out) {
            std::int16_t written = 0;
            for (const DetectorInfo& info : ofKind(kind)) {
                // The caller's buffer must hold as many records as NRGetNumberOfDetectors reports
                // for this kind.
                out[written] = info;
                // Each call allocates two zeroed entries per record, so copies never share a list.
                // The fixture does not free them; they pass to the caller with the record.
                out[written].Calibration.Entries =
                    static_cast<NRTargetFilterEntry*>(std::calloc(2, sizeof(NRTargetFilterEntry)));
                ++written;
            }
            return std::int16_t{1};
        };
    }
    std::vector<DetectorInfo> ofKind(std::uint32_t kind) const {
        std::vector<DetectorInfo> out;
        for (const auto& info : found_) {
            if (info.Kind == kind) {
                out.push_back(info);
            }
        }
        return out;
    }
    // Connected records as the connect window left them.
    static void connected(std::vector<DetectorInfo> detectors, std::vector<std::int32_t> kinds) {
        LibraryState& state = libraryState();
        state.ConnectedDetectors = std::move(detectors);
        state.ConnectedDetectorKinds = std::move(kinds);
        // The size is read from the state because detectors has already been moved from.
        state.DetectorStates.assign(state.ConnectedDetectors->size(), DetectorState{});
    }

    // Members are built in this order and destroyed in reverse: the runtime outlasts the rest, and
    // op must precede scopedOperator, which takes it.
    platform::testing::PrivateRuntime runtime;
    automation::ScopedLocale locale{automation::LocaleSettings::english()};
    FakeNRdll nr;
    std::shared_ptr<forms::ScriptedOperator> op = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scopedOperator{op};
    std::vector<DetectorInfo> found_;
};

}  // namespace instrument::testing
