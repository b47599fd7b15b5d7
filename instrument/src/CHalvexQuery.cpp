/*
 * Drives a detector session on top of the NR library calls. A modal scan yields the number of
 * detectors found for kinds 1 to 5, these counts are handed to the thread's FConnect window one
 * kind at a time, and that window is then shown so the user can choose. If it closes with
 * mfConnect set, the battery is read and the post-connect checks follow. mfScanAborted tells the
 * caller of a scan whether its counts may be used, and battery readings end up in the shared
 * LibraryState.
 */
#include "instrument/CHalvexQuery.h"

#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/Application.h>
#include <forms/Operator.h>

#include "instrument/FConnect.h"
#include "instrument/FScanForDetectors.h"
#include "instrument/LibraryState.h"
#include "instrument/MCommUtils.h"
#include "instrument/NRdllFunctions.h"
#include "trace/mTrace.h"

namespace instrument {

void CHalvexQuery::RegisterApp() {
    NR(NRRegisterApplication, static_cast<std::uint8_t>(NR_MODE_DETECTORS));
}

void CHalvexQuery::CloseApp() {
    NR(NRCloseApplication);
}

// On a finished scan the result lists the counts in kind order, for example "1,0,2,0,0" for one
// detector of kind 1 and two of kind 3. On a stopped scan it is empty and mfScanAborted is set, so
// callers must test the flag before parsing.
std::string CHalvexQuery::scanStep() {
    auto window = std::make_shared<FScanForDetectors>();
    automation::skipOnError([&] {
        if (IsTestGuideTopmost()) {
            MakeFormTopmost(*window);
        }
    });
    automation::skipOnError([&] { window->Show(forms::modal); });
    std::string result;
    if (window->mfScanStopped) {
        NR(NRStopScanningAndReset);
        mfScanAborted = true;
    } else {
        // The library is asked in this order, but counts is indexed by kind with slot 0 unused, so
        // the text built below still runs from 1 to 5.
        const std::uint32_t order[] = {1, 3, 2, 5, 4};
        std::uint32_t counts[6] = {};
        for (const std::uint32_t kind : order) {
            counts[kind] = NR(NRGetNumberOfDetectors, kind);
        }
        for (std::uint32_t kind = 1; kind <= 5; ++kind) {
            result += (kind > 1 ? "," : "") + std::to_string(counts[kind]);
        }
        mfScanAborted = false;
    }
    automation::skipOnError([&] { forms::Unload(*window); });
    automation::skipOnError([] { forms::DoEvents(); });
    return result;
}

void CHalvexQuery::ScanAndConnectToDetector() {
    const std::string counts = scanStep();
    if (mfScanAborted) {
        return;
    }
    // c[i] belongs to kind i + 1. Parts that are absent leave their zero, and parts beyond the
    // fifth are ignored.
    std::int32_t c[5] = {};
    automation::skipOnError([&] {
        const auto parts = automation::Split(counts, ",");
        std::int32_t i = 0;
        for (const std::string& part : parts) {
            if (i < 5) {
                c[i++] = static_cast<std::int32_t>(automation::Val(part));
            }
        }
    });
    // The window object outlives a single scan, so this comes before the loop hands over the new
    // names and total.
    automation::skipOnError([] { FConnect::instance()->InitTheDetectorArray(); });
    std::uint32_t total = 0;
    bool found = false;
    for (std::int32_t i = 0; i <= 4; ++i) {
        const bool last = i == 4;
        if (c[i] > 0) {
            found = true;
            total += static_cast<std::uint32_t>(c[i]);
            // The total is cumulative. Counts 1,0,2,0,0 give the calls (1, 1, 1, false) and (3, 3,
            // 2, false), then (0, -1, -1, true) to open the window. When kind 5 itself has
            // detectors, its call already carries last = true, and the break keeps the window from
            // opening twice.
            connectStep(static_cast<std::uint8_t>(total), i + 1, c[i], last);
            if (last) {
                break;
            }
        }
        if (last && found) {
            connectStep(0, -1, -1, true);
        }
    }
    if (!found) {
        automation::skipOnError([] {
            forms::MsgBox(T("22453::No Detector Found") + "\r\n\r\n" +
                              T("22410::1) Please turn on the detector.") + "\r\n" +
                              T("22411::2) Bring the detector within range.") + "     ",
                          forms::iconCritical | forms::okOnly, T("22453::No Detector Found"));
        });
    }
}

void CHalvexQuery::connectStep(std::uint8_t total, std::int32_t kind, std::int32_t count,
                               bool last) {
    const auto window = FConnect::instance();
    // Kind -1 together with last only asks for the window to be shown. It must not reach
    // pbyteNoOfDetector, since its total of 0 would replace the real one.
    if (!(last && kind == -1)) {
        for (std::int32_t k = 0; k < count; ++k) {
            window->DetectorName(kind);
        }
        window->pbyteNoOfDetector(total);
    }
    if (!last) {
        return;
    }
    // The connect window lives on between scans: it follows the rule as it stands now, also
    // when it has turned off since the last scan.
    automation::skipOnError([&] { window->TopMost(IsTestGuideTopmost()); });
    automation::skipOnError([&] { window->Show(forms::modal); });
    // mfConnect is read after the modal Show has returned, and it holds the outcome of the user's
    // last attempt or cancel.
    if (window->mfConnect) {
        automation::skipOnError([&] { batteryStep(); });
        automation::skipOnError([] { RunPostConnectChecks(); });
    }
    automation::skipOnError([&] { forms::Unload(*window); });
}

void CHalvexQuery::batteryStep() {
    LibraryState& state = libraryState();
    for (const DetectorInfo& info : connectedDetectors()) {
        if (signedId(info) <= 0) {
            continue;
        }
        // BatteryPercentage is written only for a detector that is not charging. While charging,
        // it keeps the value of an earlier reading.
        const NRBatteryStatus rec = NR(NRGetBatteryStatus, info.NameSerial, std::uint16_t{1});
        if (rec.Charging == 1) {
            state.ChargingStatus = true;
        } else {
            state.ChargingStatus = false;
            state.BatteryPercentage = rec.BatteryPercent;
        }
        trace::Trace("$UpdateBatteryStatus$ - Battery Charge status" +
                     std::to_string(info.NameSerial) +
                     "::" + std::to_string(state.BatteryPercentage));
    }
}

// With no connected detectors the loop does not run and the answer is false. An entry without a
// positive id counts as not connected, and its status is not queried.
bool CHalvexQuery::IsDetectorConnected() {
    bool result = false;
    for (const DetectorInfo& info : connectedDetectors()) {
        if (signedId(info) <= 0) {
            result = false;
        } else {
            result = readDetectorStatus(info.NameSerial).ConnectionState == 1;
        }
    }
    return result;
}

void CHalvexQuery::SendDetectorType(std::int32_t mednDetector) {
    if (mednDetector != 0) {
        FConnect::instance()->ConfigDetectorName(mednDetector);
    }
}

// Leaves mfScanAborted as a stopped scan does, and also resets the record of connected devices.
void CHalvexQuery::ResetTheDetectors() {
    NR(NRStopScanningAndReset);
    mfScanAborted = true;
    resetConnectedDevices();
}

}  // namespace instrument
