// The instrument object's second half: the measurement poll and its value texts, the
// notices, power management and the status checks.
#include <automation/error.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/Application.h>
#include <forms/Operator.h>
#include <host/testguide/DisplayMessage.h>
#include <platform/beep.h>
#include <platform/clock.h>
#include <platform/shared_section.h>

#include "UpdatesPaused.h"
#include "instrument/CHalvexKivo.h"
#include "instrument/CHalvexQuery.h"
#include "instrument/FZeroMeasurement.h"
#include "instrument/LibraryState.h"
#include "instrument/MCommUtils.h"
#include "instrument/NRdllFunctions.h"
#include "trace/mTrace.h"

namespace instrument {

namespace {
// Automation's True. The flags that hold it are tested against 0 here, so other non-zero values
// count as set as well.
constexpr std::int32_t kTrue = -1;

bool isKind(std::int32_t kind, std::initializer_list<std::int32_t> kinds) {
    for (const auto k : kinds) {
        if (kind == k) {
            return true;
        }
    }
    return false;
}

void beeps(std::uint32_t durationMs) {
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            platform::sleepMs(100);
        }
        platform::beep(2500, durationMs);
    }
}

// Grows DetectorStates to the length of the connected list and never shrinks it. Growing can move
// the records, so a pointer from here is to be fetched again after an event, a notice or another
// call that may run foreign code. Null means the index lies beyond the list.
DetectorState* stateOf(std::size_t index) {
    auto& states = libraryState().DetectorStates;
    if (states.size() < connectedDetectors().size()) {
        states.resize(connectedDetectors().size());
    }
    return index < states.size() ? &states[index] : nullptr;
}

// Formatted with the pattern in the locale's notation, read back as a single.
float formattedSingle(double value, const char* pattern) {
    return automation::CSng(automation::Variant(automation::Format(value, pattern)));
}

std::string idText(std::uint32_t id) {
    return std::to_string(id);
}
}  // namespace

// The defaults describe a plain notice: bold message, no warning, no second button. Callers change
// what differs, and a text that could not be fetched stays empty.
struct CHalvexKivo::NoticeTexts {
    std::string message;
    std::int32_t messageBold = kTrue;
    std::int32_t messageWarning = 0;
    std::string caption;
    std::string heading;
    std::string button2;
    std::int32_t button2Shown = 0;
    std::string button1;
};

// --- Texts ---------------------------------------------------------------------------------

bool CHalvexKivo::fluoroscopy() const {
    // The mode is recognised by its display text, without regard to case, so CurrentModeText must
    // hold the wording that T gives for this key; otherwise the mode counts as not fluoroscopy and
    // the doses are scaled differently.
    return automation::StrComp(T("22464::FLUORO"), libraryState().CurrentModeText,
                               automation::CompareMode::Text) == 0;
}

bool CHalvexKivo::mammography() const {
    return automation::StrComp(T("22466::MAMMO"), libraryState().CurrentModeText,
                               automation::CompareMode::Text) == 0;
}

// Turns a raw dose or rate into the value shown. A raw 12345 gives 12.345, or 123.45 with
// DoseUnits 2; in fluoroscopy both are a thousand times smaller, 0.012345 and 0.12345.
float CHalvexKivo::ScaleDoseValue(double raw) const {
    const bool unit1 = libraryState().CurrentMeasurementSettings.DoseUnits != 2;
    if (fluoroscopy()) {
        return static_cast<float>(unit1 ? raw * 0.001 * 0.001 : raw * 0.001 * 0.01);
    }
    return static_cast<float>(unit1 ? raw * 0.001 : raw * 0.01);
}

// Codes 3 and 5 replace the number by a text, codes 2, 4 and 6 add a star, and other codes show it
// plain: 7.5 with code 4 reads "7.5*" where the locale writes a point. The result may thus hold no
// number.
std::string CHalvexKivo::FormatMeasuredValue(std::int32_t code, float value) const {
    switch (code) {
        case 3:
            return T("22420::OL");
        case 5:
            return T("22421::UL");
        case 2:
        case 4:
        case 6:
            return automation::CStr(automation::Variant(value)) + "*";
        default:
            return automation::CStr(automation::Variant(value));
    }
}

// --- Notices -------------------------------------------------------------------------------

void CHalvexKivo::closeNotice(bool sleep) {
    auto& field = sleep ? mDisplaySleepMessage : mDisplayMessage;
    auto& connections = sleep ? mSleepConnections : mNoticeConnections;
    if (!field) {
        return;
    }
    // Handlers are disconnected first and the member is emptied before CloseWindow, so closing
    // cannot click back into this object and a nested call finds no notice to close. The local
    // handle keeps the notice alive until it is closed.
    connections.clear();
    const auto notice = std::move(field);
    field.reset();
    automation::skipOnError([&] { notice->CloseWindow(); });
}

// Replaces an open notice of the same sort; the sleep notice and the general one are held apart
// and can be open together. If the notice object cannot be created nothing is shown, and callers
// get no sign of that.
void CHalvexKivo::openNotice(bool sleep, const NoticeTexts& texts) {
    closeNotice(sleep);
    auto& field = sleep ? mDisplaySleepMessage : mDisplayMessage;
    auto& connections = sleep ? mSleepConnections : mNoticeConnections;
    automation::skipOnError([&] {
        field =
            automation::createObjectAs<host::testguide::DisplayMessage>("Pellanote.DisplayMessage");
    });
    if (!field) {
        return;
    }
    const auto notice = field;
    if (sleep) {
        connections.emplace_back(notice->Button1Click.connect([this] { onSleepWakeUp(); }));
        connections.emplace_back(notice->Button2Click.connect([this] { onSleepCancel(); }));
    } else {
        connections.emplace_back(notice->Button1Click.connect([this] { onGeneralNoticeButton(); }));
        connections.emplace_back(notice->Button2Click.connect([this] { onGeneralNoticeButton(); }));
    }
    // Each call has its own guard, so a failing heading, say, still leaves the notice with its
    // message and buttons.
    automation::skipOnError([&] {
        notice->Message(texts.message, 0, 0, texts.messageBold, kTrue, texts.messageWarning);
    });
    automation::skipOnError([&] { notice->Caption(texts.caption, 0, 0); });
    automation::skipOnError([&] { notice->Heading(texts.heading, 0, 0, kTrue, kTrue, 0); });
    automation::skipOnError(
        [&] { notice->Button2Caption(texts.button2, 0, 0, 0, 0, texts.button2Shown); });
    automation::skipOnError([&] { notice->Button1Caption(texts.button1, 0, 0, 0, 0, kTrue); });
    automation::skipOnError([&] { notice->Show(); });
}

void CHalvexKivo::onGeneralNoticeButton() {
    closeNotice(false);
}

// Wakes the connected detectors, not a single one: the Asleep flag is cleared and power mode 2
// sent for each entry with a positive ID. The idle time restarts at the end; without that the next
// CheckDetectorPowerStatus could put them to sleep again at once.
void CHalvexKivo::onSleepWakeUp() {
    if (!mDisplaySleepMessage) {
        return;
    }
    closeNotice(true);
    auto& detectors = connectedDetectors();
    for (std::size_t i = 0; i < detectors.size(); ++i) {
        if (signedId(detectors[i]) > 0) {
            if (DetectorState* s = stateOf(i)) {
                s->Asleep = 0;
            }
            NR(NRSetPowerMode, detectors[i].NameSerial, std::uint32_t{2});
        }
    }
    restartIdleTime();
}

void CHalvexKivo::onSleepCancel() {
    if (!mDisplaySleepMessage) {
        return;
    }
    // The Asleep flag stays set, so the detector sleeps on and the wake-up button offers the way
    // back later.
    closeNotice(true);
    AddWakeUpButton.raise(true);
}

void CHalvexKivo::CloseWindow() {
    closeNotice(true);
    closeNotice(false);
}

// CheckDetectorPowerStatus measures sleep and shutdown times from this tick count, which is shared
// by the connected detectors: activity on one keeps the others awake too.
void CHalvexKivo::restartIdleTime() {
    mLastActivityTime = platform::tickCount();
}

// --- Connection and battery ----------------------------------------------------------------

void CHalvexKivo::connectionLost(std::size_t index) {
    // Reports a loss once: ConnectionLostShown blocks repeats until a poll or status check sees
    // the connection at state 1 again. The entry's NameSerial is set to 0 at the end, which makes
    // the entry read as empty in the later loops.
    DetectorState* s = stateOf(index);
    if (!s || s->ConnectionLostShown != 0) {
        return;
    }
    if (s->Asleep != 0 && s->ShutDown == 0) {
        s->Asleep = 0;
        closeNotice(true);
    }
    AddWakeUpButton.raise(false);
    auto& detectors = connectedDetectors();
    if (index >= detectors.size()) {
        return;
    }
    NoticeTexts texts;
    automation::skipOnError([&] {
        texts.message = T("22446::Please scan for detector and reestablish the connection.");
    });
    automation::skipOnError([&] { texts.caption = T("22444::Connection Lost"); });
    automation::skipOnError([&] {
        texts.heading = T("22445::Connection lost with the detector : ") +
                        std::to_string(static_cast<std::int32_t>(detectors[index].RawSerial));
    });
    automation::skipOnError([&] { texts.button1 = T("22447::OK"); });
    openNotice(false, texts);
    if (DetectorState* again = stateOf(index)) {
        again->ConnectionLostShown = kTrue;
    }
    auto& after = connectedDetectors();
    if (index < after.size()) {
        after[index].NameSerial = 0;
    }
    libraryState().MeasurementsEnabled = false;
}

// Warns once per battery level. Readings of 2, 2, 3 and 2 give the low warning, nothing, the very
// low warning and nothing, since both flags stay set until charging or another level clears them.
// ChargingStatus and BatteryPercentage are single library values, so with several detectors a
// later entry overwrites an earlier one's.
void CHalvexKivo::batteryStep(std::size_t index, std::uint32_t id, const NRDetectorStatus& status) {
    LibraryState& state = libraryState();
    DetectorState* s = stateOf(index);
    if (!s) {
        return;
    }
    if (status.Battery.Charging != 0) {
        state.ChargingStatus = true;
        s->LowBatteryShown = 0;
        s->VeryLowBatteryShown = 0;
        return;
    }
    state.ChargingStatus = false;
    state.BatteryPercentage = status.Battery.BatteryPercent;
    const auto notice = [&](bool veryLow) {
        NoticeTexts texts;
        const std::string low = T("22449::Low battery detector : ") + idText(id);
        if (veryLow) {
            texts.message = T("22450::Detector is shutting down in 2 minutes.");
            texts.messageWarning = kTrue;
            texts.caption = T("22448::Very Low Battery");
        } else {
            texts.message = low;
            texts.messageBold = 0;
            texts.caption = T("22451::Low Battery");
        }
        texts.heading = low;
        texts.button1 = T("22447::OK");
        openNotice(false, texts);
    };
    if (status.Battery.BatteryState == 3) {
        if (s->VeryLowBatteryShown == 0) {
            beeps(400);
            automation::skipOnError([&] { notice(true); });
            if (DetectorState* again = stateOf(index)) {
                again->VeryLowBatteryShown = kTrue;
            }
        }
    } else if (status.Battery.BatteryState == 2) {
        if (s->LowBatteryShown == 0) {
            beeps(200);
            automation::skipOnError([&] { notice(false); });
            if (DetectorState* again = stateOf(index)) {
                again->LowBatteryShown = kTrue;
            }
        }
    } else {
        s->LowBatteryShown = 0;
        s->VeryLowBatteryShown = 0;
    }
}

// --- The poll ------------------------------------------------------------------------------

bool CHalvexKivo::CheckDataStatus() {
    const std::size_t upper = connectedDetectors().size() - 1;
    // One poll over the connected entries: status, battery, the measuring parts that fit the kind,
    // then the waveforms. It returns true in the call that finds both exposure halves finished,
    // and false while either is open. lastId keeps the last connected ID for the waveform traces.
    std::uint32_t lastId = 0;
    for (std::size_t i = 0; i <= upper; ++i) {
        auto& detectors = connectedDetectors();
        if (i >= detectors.size() || signedId(detectors[i]) <= 0) {
            continue;
        }
        const std::uint32_t id = detectors[i].NameSerial;
        lastId = id;
        // allInOnePart reads its latches from mStatus, so the status has to be taken before the
        // parts run.
        mStatus = takeDetectorStatus(id);
        if (mStatus.ConnectionState == 2) {
            connectionLost(i);
            continue;
        }
        if (mStatus.ConnectionState != 1) {
            continue;
        }
        if (DetectorState* s = stateOf(i)) {
            s->ConnectionLostShown = 0;
        }
        const NRDetectorStatus status = mStatus;
        batteryStep(i, id, status);
        const std::int32_t kind = connectedKind(i);
        bool partComplete = false;
        // Kind 4 passes through allInOnePart and masPart, kind 5 through dosimeterPart and
        // masPart, and kinds 1, 2 and 3 through one part each. The detector part comes first
        // because masPart divides the dose text it leaves. A finished half is not asked again
        // until both are done.
        if (isKind(kind, {1, 4}) && !mDetectorExposureDone) {
            if (!allInOnePart(i, id, partComplete)) {
                return false;  // the zero-error handling ends the call
            }
        } else if (isKind(kind, {3, 5}) && !mDetectorExposureDone) {
            dosimeterPart(i, id);
        }
        if (isKind(kind, {2, 4, 5}) && !mMasExposureDone) {
            masPart(i, id, kind);
        }
    }
    // This has to run before the result is formed: with a single entry it marks the half that the
    // detector does not have as done, without which the result would stay false.
    waveformPass(upper, lastId);
    const bool result = mDetectorExposureDone && mMasExposureDone;
    if (result) {
        trace::Trace(
            "--------------------------------------------One Exp Finished "
            "------------------------------------------");
        // Both halves start afresh for the next exposure. The dose text is cleared too, so that
        // masPart cannot divide a dose from the exposure before.
        mDetectorExposureDone = false;
        mWaveformPending = false;
        mMasWaveformPending = false;
        mMasExposureDone = false;
        mPendingText.clear();
    }
    return result;
}

// Returns false solely for status 7, where the connection may have been rebuilt and the poll must
// end. Otherwise it beeps on a start, raises DataReady on data and marks the detector half done:
// on the first data outside fluoroscopy, on the end latch within it.
bool CHalvexKivo::allInOnePart(std::size_t index, std::uint32_t id, bool& partComplete) {
    const NRMeasurementStatus m = mStatus.Measurement;
    DetectorState* s = stateOf(index);
    if (s && s->Asleep != 0 && m.DataLatch != 0) {
        restartIdleTime();
        closeNotice(true);
        s->Asleep = 0;
        AddWakeUpButton.raise(false);
    }
    if (m.StatusCode == 7) {
        zeroErrorHandling(id, connectedDetectors()[index].RawSerial);
        return false;
    }
    bool startSeen = false;
    bool dataToRead = false;
    if (m.StartLatch != 0) {
        startSeen = true;
        mExposureKvpText.clear();
        mExposureTimeText.clear();
        restartIdleTime();
    }
    if (m.DataLatch != 0) {
        trace::Trace("Data true");
        dataToRead = true;
        restartIdleTime();
    }
    const bool fluoro = fluoroscopy();
    if (fluoro && m.EndLatch != 0) {
        partComplete = true;
    }
    if (startSeen) {
        platform::beep(2500, 200);
        trace::Trace("beep");
        EnableStopButton.raise(fluoro);
    }
    if (dataToRead) {
        const NRMeasuredData d = NR(NRGetMeasuredData, id, std::uint16_t{0});
        const LibraryState& state = libraryState();
        const auto code = [](std::uint32_t c) { return static_cast<std::int32_t>(c); };
        // The record's unsigned fields are read as signed numbers, so 0xFFFF counts as -1. tenth
        // then scales them: 805 becomes 80.5.
        const auto s16 = [](std::uint16_t v) {
            return static_cast<double>(static_cast<std::int16_t>(v));
        };
        const auto s32 = [](std::uint32_t v) {
            return static_cast<double>(static_cast<std::int32_t>(v));
        };
        const auto tenth = [](double raw) {
            return static_cast<float>(static_cast<float>(raw) * 0.1);
        };
        std::string sDoseRate, sExposedPulses, sPulseRate, sPulseWidth;
        // Each value has its own guard, so one that fails leaves its text as it was and the others
        // still reach DataReady.
        automation::skipOnError([&] {
            mExposureTimeText =
                FormatMeasuredValue(code(d.ExposureTimeCode), tenth(s32(d.ExposureTime)));
        });
        automation::skipOnError([&] {
            double rate = static_cast<float>(s32(d.DoseRate));
            if (fluoro) {
                // The rate is converted before ScaleDoseValue. A raw 500 with DoseRateUnits 2
                // becomes 30000, and with DoseUnits 1 in fluoroscopy 0.03 is shown.
                switch (state.CurrentMeasurementSettings.DoseRateUnits) {
                    case 2:
                        rate *= 60;
                        break;
                    case 3:
                        rate *= 3600;
                        break;
                    case 4:
                        rate *= 0.01;
                        break;
                    default:
                        break;
                }
                // Pulse rate and width are filled for FluoroType 2, and the pulse count below for
                // TimeUnit 2 outside fluoroscopy; in other cases these texts go out empty.
                if (state.CurrentMeasurementSettings.FluoroType == 2) {
                    sPulseRate =
                        FormatMeasuredValue(code(d.PulseRateCode), tenth(s16(d.PulseRate)));
                    sPulseWidth =
                        FormatMeasuredValue(code(d.PulseWidthCode), tenth(s16(d.PulseWidth)));
                }
            } else if (state.CurrentMeasurementSettings.TimeUnit == 2) {
                sExposedPulses =
                    FormatMeasuredValue(code(d.PulsesCode), static_cast<float>(s16(d.Pulses)));
            }
            sDoseRate = FormatMeasuredValue(code(d.DoseRateCode), ScaleDoseValue(rate));
        });
        automation::skipOnError([&] {
            // The dose code and text are members because masPart needs them for the dose per mAs,
            // perhaps in a later poll.
            mDoseCode = code(d.DoseCode);
            mPendingText =
                FormatMeasuredValue(mDoseCode, ScaleDoseValue(static_cast<float>(s32(d.Dose))));
        });
        std::string sKvpMax, sKvpPpv, sHvl;
        automation::skipOnError([&] {
            mExposureKvpText =
                FormatMeasuredValue(code(d.KvpAverageCode), tenth(s16(d.KvpAverage)));
        });
        automation::skipOnError([&] {
            sKvpMax = FormatMeasuredValue(code(d.KvpMaximumCode), tenth(s16(d.KvpMaximum)));
        });
        automation::skipOnError([&] {
            sKvpPpv = FormatMeasuredValue(code(d.KvPracticalCode), tenth(s16(d.KvPractical)));
        });
        automation::skipOnError([&] {
            // A raw 35 reads 0.35 in mammography and 3.5 otherwise.
            const double factor = mammography() ? 0.01 : 0.1;
            sHvl = FormatMeasuredValue(code(d.HvlCode),
                                       static_cast<float>(static_cast<float>(d.Hvl) * factor));
        });
        if (partComplete) {
            EnableStopButton.raise(false);
        }
        trace::Trace("$CheckDataStatus$ - AIO Data ready :: " + idText(id));
        trace::Trace("$CheckDataStatus$ - :: " + mExposureKvpText + " :: " + sKvpMax +
                     " :: " + sKvpPpv + " :: " + mPendingText);
        trace::Trace("$CheckDataStatus$ - :: " + sDoseRate + " :: " + mExposureTimeText +
                     " :: " + sExposedPulses + " :: " + sPulseRate);
        trace::Trace("$CheckDataStatus$ - :: " + sPulseWidth + " :: " + sHvl);
        trace::Trace("$CheckDataStatus$ - AIO Data finished :: " + idText(id));
        DataReady.raise(mExposureKvpText, sKvpMax, sKvpPpv, mPendingText, sDoseRate,
                        mExposureTimeText, sExposedPulses, sPulseRate, sPulseWidth, sHvl);
        if (!fluoro) {
            partComplete = true;
        }
    }
    if (partComplete) {
        mDetectorExposureDone = true;
        mWaveformPending = true;
    }
    return true;
}

// Measuring is switched off while the modal window is open. If the window asks for a scan, power
// mode 3 is sent and a new connection is sought; otherwise measuring is switched on again. id
// addresses the detector, whereas rawSerial is merely shown.
void CHalvexKivo::zeroErrorHandling(std::uint32_t id, std::uint32_t rawSerial) {
    NR(NRDisableMeasurement, id);
    const auto window = FZeroMeasurement::instance();
    automation::skipOnError([&] {
        window->lblSerialNumber->Caption(std::to_string(static_cast<std::int32_t>(rawSerial)) +
                                         " " + T("22415::Detector Zero Error"));
    });
    automation::skipOnError([&] {
        if (IsTestGuideTopmost()) {
            MakeFormTopmost(*window);
        }
    });
    automation::skipOnError([&] { window->Show(forms::modal); });
    if (window->mfScanInit) {
        NR(NRSetPowerMode, id, std::uint32_t{3});
        automation::skipOnError([&] { forms::Unload(*window); });
        if (!mQuery) {
            mQuery = std::make_shared<CHalvexQuery>();
        }
        automation::skipOnError([&] { mQuery->ScanAndConnectToDetector(); });
    } else {
        NR(NREnableMeasurement, id);
        automation::skipOnError([&] { forms::Unload(*window); });
    }
}

// Sensor errors and the sensor reset are reported first, and measured values are withheld while
// either is shown. An end latch finishes the detector half with no waveform pending, so
// waveformPass offers none for it.
void CHalvexKivo::dosimeterPart(std::size_t index, std::uint32_t id) {
    const NRDosimeterMeasuredData d = NR(NRGetDosimeterMeasuredData, id, std::uint16_t{0});
    DetectorState* s = stateOf(index);
    if (d.StartLatch != 0) {
        if (s && s->Asleep != 0) {
            restartIdleTime();
            s->Asleep = 0;
            AddWakeUpButton.raise(false);
        }
        platform::beep(2500, 200);
    }
    std::string message;
    automation::skipOnError([&] {
        // A code of 7 marks a failed sensor. With both sensors the text is "Temperature / Pressure
        // / ", and cutting the last two characters gives "Temperature / Pressure Sensor Error. ".
        // The bias text is added after the cut and so stays whole.
        if (d.Codes[0] == 7) {
            message = T("25210::Temperature / ");
        }
        if (d.Codes[1] == 7) {
            message += T("25211::Pressure / ");
        }
        if (!message.empty()) {
            message = automation::Left(message, automation::Len(message) - 2) +
                      T("25212::Sensor Error. ");
        }
        if (d.FromP40 == 7) {
            message += T("25213::Bias voltage error, please restart the system...");
        }
    });
    if (!message.empty()) {
        // The event is raised when an error first appears, not at every poll; once the message is
        // empty again, one event with empty texts withdraws it.
        if (!mSensorErrorShown) {
            std::string caption;
            automation::skipOnError([&] { caption = T("25214::Error"); });
            DisplayErrorMsg.raise(message, caption, true);
            mSensorErrorShown = true;
        }
    } else if (mSensorErrorShown) {
        DisplayErrorMsg.raise("", "", false);
        mSensorErrorShown = false;
    }
    if (d.FromP49 == 1) {
        DisplaySensorResetMsg.raise(true);
        mSensorResetShown = true;
    } else if (mSensorResetShown) {
        mSensorResetShown = false;
        DisplaySensorResetMsg.raise(false);
    }
    if (!mSensorResetShown && !mSensorErrorShown && d.DataLatch != 0) {
        const auto code = [](std::uint32_t c) { return static_cast<std::int32_t>(c); };
        std::string sTemp, sPressure, sAdcf, sLeakage, sDoseRate, sBias;
        automation::skipOnError([&] {
            // A reading of 20 gives 68 with unit 2 and 293.15 with unit 3, before rounding to one
            // decimal; other units leave it at 20.
            const double t = sevenDigitValue(d.Values[0]);
            double value = t;
            if (mDosimeterTemperatureUnit == 2) {
                value = t * 1.8 + 32;
            } else if (mDosimeterTemperatureUnit == 3) {
                value = t + 273.15;
            }
            sTemp = FormatMeasuredValue(code(d.Codes[0]), formattedSingle(value, "0.0"));
        });
        automation::skipOnError([&] {
            const double p = sevenDigitValue(d.Values[1]);
            double value = p;
            // A reading of 760 gives 29.9 with unit 1, 1013 with 3 or 4, 33.9 with 5 and 10.3 with
            // 6. Other units keep 760, and the default pattern shows whole numbers.
            const char* pattern = "00";
            switch (mDosimeterPressureUnit) {
                case 1:
                    value = p * 0.03937008;
                    pattern = "0.0";
                    break;
                case 3:
                case 4:
                    value = p * 1.333224;
                    break;
                case 5:
                    value = p * 0.0446033;
                    pattern = "0.0";
                    break;
                case 6:
                    value = p * 0.01359554;
                    pattern = "0.0";
                    break;
                default:
                    break;
            }
            sPressure = FormatMeasuredValue(code(d.Codes[1]), formattedSingle(value, pattern));
        });
        automation::skipOnError(
            [&] { sAdcf = FormatMeasuredValue(code(d.Codes[2]), d.Values[2]); });
        automation::skipOnError([&] {
            // A raw 2.5e-12 is formatted as 2.500 and then read back as a number, so the text
            // shown is 2.5, with at most three decimals.
            const std::string text =
                automation::Format(static_cast<double>(d.Values[3]) * 1e12, "0.000");
            sLeakage = FormatMeasuredValue(code(d.Codes[3]), automation::CSng(Val_OS(text)));
        });
        automation::skipOnError([&] {
            mDoseCode = code(d.Codes[4]);
            mPendingText = FormatMeasuredValue(mDoseCode, d.Values[4]);
        });
        automation::skipOnError(
            [&] { sDoseRate = FormatMeasuredValue(code(d.FromP31), d.Values[5]); });
        automation::skipOnError([&] { sBias = FormatMeasuredValue(code(d.FromP40), d.Values[7]); });
        trace::Trace("$CheckDataStatus$ - TAVRIN Data ready :: " + idText(id));
        trace::Trace("$CheckDataStatus$ - :: " + sTemp + " :: " + sPressure + " :: " + sAdcf +
                     " :: " + sLeakage);
        trace::Trace("$CheckDataStatus$ - :: " + mPendingText + " :: " + sDoseRate +
                     " :: " + sBias);
        trace::Trace("$CheckDataStatus$ - TAVRIN Data finished :: " + idText(id));
        TestSWDataReady.raise(sTemp, sPressure, sAdcf, sLeakage, mPendingText, sDoseRate, sBias);
    }
    if (d.EndLatch != 0 || d.SecondEndLatch != 0) {
        mDetectorExposureDone = true;
    }
}

// The zeroing state is settled before the latches are acted on, and while it lasts the method
// returns early, so no beep, values or end come from that reading. A data latch still restarts the
// idle time and clears a sleeping state.
void CHalvexKivo::masPart(std::size_t index, std::uint32_t id, std::int32_t kind) {
    const NRMasMeasuredData d = NR(NRGetmAsMeasuredData, id, std::uint16_t{0});
    if (d.DataLatch != 0) {
        restartIdleTime();
        // A sleeping meter that measures is awake again, as the other parts treat theirs.
        if (DetectorState* s = stateOf(index); s && s->Asleep != 0) {
            closeNotice(true);
            s->Asleep = 0;
            AddWakeUpButton.raise(false);
        }
    }
    if (d.Status == 8) {
        restartIdleTime();
        if (!mZeroingShown) {
            mZeroingShown = true;
            ZeroingmAs.raise(true);
        }
    } else if (mZeroingShown) {
        mZeroingShown = false;
        ZeroingmAs.raise(false);
    }
    if (mZeroingShown) {
        return;
    }
    if (d.StartLatch != 0) {
        platform::beep(2500, 200);
    }
    if (d.DataLatch != 0) {
        const auto code = [](std::uint32_t c) { return static_cast<std::int32_t>(c); };
        std::string smA, smAs, smAsPulse, sDosemAs;
        automation::skipOnError([&] { smA = FormatMeasuredValue(code(d.Codes[0]), d.Values[0]); });
        automation::skipOnError([&] { smAs = FormatMeasuredValue(code(d.Codes[1]), d.Values[1]); });
        automation::skipOnError(
            [&] { smAsPulse = FormatMeasuredValue(code(d.Codes[2]), d.Values[2]); });
        automation::skipOnError([&] {
            const float mas = d.Values[1];
            // The dose per mAs is formed for the combined kinds when the mAs is positive and its
            // code is 1, 2 or 4. A dose text of 12.5 and 5 mAs give 2.5. The dose is read from the
            // shown text and carries mDoseCode, so a starred dose gives a starred quotient.
            if (isKind(kind, {4, 5}) && mas > 0 && isKind(code(d.Codes[1]), {1, 2, 4})) {
                const double dose = Val_OS(mPendingText);
                // A quotient beyond single precision raises 6, as the run-time's conversion
                // does: the text stays empty.
                sDosemAs = FormatMeasuredValue(mDoseCode, automation::CSng(dose / mas));
            }
        });
        trace::Trace("$CheckDataStatus$ - mAs Data ready :: " + idText(id));
        trace::Trace("$CheckDataStatus$ - :: " + smA + " :: " + smAs + " :: " + smAsPulse +
                     " :: " + sDosemAs);
        trace::Trace("$CheckDataStatus$ - mAs Data finished :: " + idText(id));
        TestmAsDataReady.raise(smA, smAs, smAsPulse, sDosemAs);
    }
    if (d.EndLatch != 0) {
        mMasExposureDone = true;
        mMasWaveformPending = true;
    }
}

// The stop button is switched off before the waveform is announced. id serves the trace line
// alone; CheckExposureWaveform carries 3 for the mAs waveform and 1 for the other.
void CHalvexKivo::offerWaveform(bool mas, std::uint32_t id) {
    EnableStopButton.raise(false);
    trace::Trace(std::string("$CheckDataStatus$ - ") + (mas ? "mAs" : "AIO") +
                 " waveform is initialized :: " + idText(id));
    CheckExposureWaveform.raise(mas ? 3 : 1);
    IncrementWaveCount.raise();
}

// With a single entry, the half its kind does not have is marked done in each pass, and a waveform
// is offered as soon as its own half has ended. With several entries nothing is offered until both
// halves are done; CheckDataStatus clears the flags in the same call, so that happens once per
// exposure.
void CHalvexKivo::waveformPass(std::size_t upper, std::uint32_t lastId) {
    for (std::size_t i = 0; i <= upper; ++i) {
        const std::int32_t kind = connectedKind(i);
        if (upper == 0) {
            switch (kind) {
                case 1:
                    if (mDetectorExposureDone && mWaveformPending) {
                        offerWaveform(false, lastId);
                        mWaveformPending = false;
                    }
                    mMasExposureDone = true;
                    break;
                case 2:
                    if (mMasExposureDone && mMasWaveformPending) {
                        offerWaveform(true, lastId);
                        mMasWaveformPending = false;
                    }
                    mDetectorExposureDone = true;
                    break;
                case 3:
                    mMasExposureDone = true;
                    break;
                case 4:
                    // If the kV half ends in poll 1 and the mAs half in poll 3, the first waveform
                    // is offered in poll 1 and the second in poll 3; clearing the pending flag
                    // keeps polls 2 and 3 from offering the first again.
                    if (mDetectorExposureDone && mWaveformPending) {
                        offerWaveform(false, lastId);
                        mWaveformPending = false;
                    }
                    if (mMasExposureDone && mMasWaveformPending) {
                        offerWaveform(true, lastId);
                        mMasWaveformPending = false;
                    }
                    break;
                case 5:
                    if (mDetectorExposureDone) {
                        EnableStopButton.raise(false);
                    }
                    if (mMasExposureDone && mMasWaveformPending) {
                        offerWaveform(true, lastId);
                        mMasWaveformPending = false;
                    }
                    break;
                default:
                    break;
            }
        } else if (mDetectorExposureDone && mMasExposureDone) {
            if (kind == 1) {
                offerWaveform(false, lastId);
            } else if (kind == 2) {
                offerWaveform(true, lastId);
            } else if (kind == 3) {
                EnableStopButton.raise(false);
                trace::Trace("$CheckDataStatus$ - mAs waveform is initialized :: " +
                             idText(lastId));
                IncrementWaveCount.raise();
            }
        }
    }
}

// --- Power ---------------------------------------------------------------------------------

bool CHalvexKivo::CheckDetectorPowerStatus(std::int32_t lSystemSleepTime,
                                           std::int32_t lSystemShutDownTime) {
    // Puts idle detectors to sleep and later shuts them down. Both limits are in units of
    // tickCount and run from the last activity: with 300000 and 600000, shutdown is due at an idle
    // time of 600000, not 600000 after sleep. Shutdown is reached only from sleep, and a negative
    // limit turns its step off. The result is that of the last entry: false if it is empty or was
    // just shut down.
    bool result = false;
    const std::size_t count = connectedDetectors().size();
    for (std::size_t i = 0; i < count; ++i) {
        auto& detectors = connectedDetectors();
        if (i >= detectors.size()) {
            break;
        }
        const std::uint32_t id = detectors[i].NameSerial;
        const std::uint32_t now = platform::tickCount();
        result = true;
        if (static_cast<std::int32_t>(id) <= 0) {
            result = false;
            continue;
        }
        DetectorState* s = stateOf(i);
        if (!s) {
            continue;
        }
        // The wrapping difference of two tick counts: the counter's wrap is no idle time.
        const std::uint32_t idle = now - mLastActivityTime;
        // Activity at 4294967290 and a count of 10 now make an idle time of 16. The negative limit
        // is tested first because the cast to unsigned would turn it into a huge one.
        if (s->Asleep == 0 && s->ShutDown == 0) {
            if (lSystemSleepTime < 0 || idle < static_cast<std::uint32_t>(lSystemSleepTime)) {
                continue;
            }
            s->Asleep = kTrue;
            NR(NRSetPowerMode, id, std::uint32_t{1});
            NoticeTexts texts;
            automation::skipOnError([&] {
                texts.message =
                    T("22427::Press Wake Up to wakeup the detector or Cancel to remain in sleep "
                      "mode.");
            });
            automation::skipOnError([&] { texts.caption = T("22425::Detector Sleep"); });
            automation::skipOnError([&] { texts.heading = T("22426::Detector in Sleep Mode"); });
            automation::skipOnError([&] { texts.button2 = T("22408::Cancel"); });
            texts.button2Shown = kTrue;
            automation::skipOnError([&] { texts.button1 = T("22428::Wake Up"); });
            openNotice(true, texts);
            // A detector just put to sleep leaves the round here, so it cannot be shut down in the
            // same call.
            continue;
        }
        if (s->ShutDown == 0 && lSystemShutDownTime >= 0 &&
            idle >= static_cast<std::uint32_t>(lSystemShutDownTime)) {
            EnableMeasurements(false);
            closeNotice(true);
            AddWakeUpButton.raise(false);
            NR(NRSetPowerMode, id, std::uint32_t{3});
            if (DetectorState* again = stateOf(i)) {
                again->ShutDown = kTrue;
            }
            result = false;
            libraryState().MeasurementsEnabled = false;
            auto& after = connectedDetectors();
            if (i < after.size()) {
                after[i].NameSerial = 0;
            }
            // The message box comes last: it waits for the user, and by then the flags and the
            // emptied entry already show the shutdown to code that runs meanwhile.
            automation::skipOnError([] {
                forms::MsgBox(T("22430::Detector is shutdown. Please restart the detector."),
                              forms::iconCritical | forms::okOnly, T("22431::Detector Shutdown"));
            });
        }
    }
    return result;
}

// --- Status checks -------------------------------------------------------------------------

bool CHalvexKivo::CheckConnectionStatus() {
    // Reads the status of each connected entry into mEntryStatus, which CheckDetectorStatus then
    // judges, so this method has to run first. The result follows the last entry: false for state
    // 2, true for other states, and an empty entry counts as true.
    bool result = true;
    const auto& detectors = connectedDetectors();
    mEntryStatus.assign(detectors.size(), NRDetectorStatus{});
    for (std::size_t i = 0; i < detectors.size(); ++i) {
        if (signedId(detectors[i]) > 0) {
            mStatus = readDetectorStatus(detectors[i].NameSerial);
            mEntryStatus[i] = mStatus;
            result = mStatus.ConnectionState != 2;
            trace::Trace("$CheckConnectionStatus$ - Detector Connection Status :: " +
                         std::to_string(mStatus.ConnectionState));
        } else {
            result = true;
        }
    }
    return result;
}

// Judges the statuses kept by CheckConnectionStatus without asking the detectors again. Empty and
// lost entries give false, connected ones true, and another state leaves the result of the entry
// before.
bool CHalvexKivo::CheckDetectorStatus() {
    bool result = false;
    const std::size_t count = connectedDetectors().size();
    for (std::size_t i = 0; i < count; ++i) {
        auto& detectors = connectedDetectors();
        if (i >= detectors.size()) {
            break;
        }
        if (signedId(detectors[i]) <= 0) {
            result = false;
            continue;
        }
        // Each entry is judged by its own status, not by the last one read.
        const NRDetectorStatus status = i < mEntryStatus.size() ? mEntryStatus[i] : mStatus;
        if (status.ConnectionState == 2) {
            connectionLost(i);
            result = false;
        } else if (status.ConnectionState == 1) {
            if (DetectorState* s = stateOf(i)) {
                s->ConnectionLostShown = 0;
            }
            batteryStep(i, detectors[i].NameSerial, status);
            result = true;
        }
    }
    return result;
}

// Only a connected detector can be woken: a shut-down one keeps its Asleep flag, but its entry
// is empty until the connect window fills the list again.
void CHalvexKivo::CheckSleepStatus() {
    const auto& detectors = connectedDetectors();
    const auto& states = libraryState().DetectorStates;
    // Both lengths bound the loop, since DetectorStates is read directly here and not grown by
    // stateOf. One sleeping detector is enough for the button.
    for (std::size_t i = 0; i < detectors.size() && i < states.size(); ++i) {
        if (signedId(detectors[i]) > 0 && states[i].Asleep != 0 && states[i].ShutDown == 0) {
            AddWakeUpButton.raise(true);
            return;
        }
    }
}

// Two separate devices are reported under the kind of the combined one: 1 with 2 gives 4, and 3
// with 2 gives 5, in either order. A single entry gives its own kind and another pair an empty
// text. Entries after the second are not looked at.
std::string CHalvexKivo::GetDetectorType() {
    const LibraryState& state = libraryState();
    if (!state.ConnectedDetectorKinds) {
        return {};
    }
    const auto& kinds = *state.ConnectedDetectorKinds;
    if (kinds.size() == 1) {
        return std::to_string(kinds[0]);
    }
    if (kinds.size() >= 2) {
        const auto a = kinds[0];
        const auto b = kinds[1];
        if ((a == 1 && b == 2) || (a == 2 && b == 1)) {
            return "4";
        }
        if ((a == 3 && b == 2) || (a == 2 && b == 3)) {
            return "5";
        }
    }
    return {};
}

// --- Waveforms ----------------------------------------------------------------------------

namespace {
// A sample value in the general form with "." whatever the locale.
std::string sampleText(double value) {
    return automation::generalNumberText(value, ".");
}

// Rounds halves to the even number, 2.5 to 2 and 3.5 to 4. A value that is no number, infinite or
// beyond 9.0e15 becomes 0, which kvDownload rejects when it is the count.
std::int64_t nearest(double x) {
    if (!std::isfinite(x) || std::fabs(x) > 9.0e15) {
        return 0;
    }
    return static_cast<std::int64_t>(std::nearbyint(x));
}

// The tables below fill these fields by position, so a new field or another order has to be
// carried into both.
struct WaveformMessages {
    const char* serialTitle;
    const char* pointsTitle;
    const char* endTitle;
    const char* noDataTitle;
    const char* openTitle;
    const char* mapTitle;
};
constexpr WaveformMessages kSecondsTitles{
    "25629::Ovant Halvex Plug-In Response", "25629::Ovant Halvex Plug-In Response",
    "25629::Ovant Halvex Plug-In Response", "25629::Ovant Halvex Plug-In Response",
    "25629::Ovant Halvex Plug-In Response", "25629::Ovant Halvex Plug-In Response"};
constexpr WaveformMessages kMilliSecondsTitles{
    "22443::Invalid Serial Number",     "22441::Invalid Number Of Data Points",
    "22439::Invalid Exposure End Time", "22437::No Data Points",
    "22435::Open File Mapping Error",   "22433::Map View File Error"};

void waveformMessage(const std::string& text, const char* title) {
    automation::skipOnError(
        [&] { forms::MsgBox(text, forms::iconCritical | forms::okOnly, T(title)); });
}

void traceCounts(const char* dash, std::uint32_t id, std::int64_t samples, std::int32_t lValue,
                 std::int32_t kind) {
    trace::Trace(std::string("$GetWaveformInSecs$ - ") + dash +
                 "Device serial Number :: " + std::to_string(id));
    trace::Trace(std::string("$GetWaveformInSecs$ - ") + dash +
                 "DataPoints :: " + std::to_string(samples));
    trace::Trace(std::string("$GetWaveformInSecs$ - ") + dash +
                 "WaveformType :: " + std::to_string(lValue));
    trace::Trace(std::string("$GetWaveformInSecs$ - ") + dash +
                 "Detector Type :: " + std::to_string(kind));
}
}  // namespace

// Downloads the part of the kV waveform between rMin and rMax as comma-separated numbers. rMax is
// taken as the end of the whole recording, over which the samples are spread evenly. The detector
// is asked for a start, a count and a step, and the samples are then read from the shared section.
// An empty text stands for failure or an empty range.
std::string CHalvexKivo::kvDownload(float rMin, float rMax, std::int32_t ldataPoints, bool seconds,
                                    std::uint32_t id, std::int32_t kind) {
    const WaveformMessages& titles = seconds ? kSecondsTitles : kMilliSecondsTitles;
    UpdatesPaused paused;
    const std::int64_t samples =
        static_cast<std::int32_t>(NR(NRGetNumberOfDataPoints, id, std::uint8_t{0}));
    traceCounts("", id, samples, 1, kind);
    if (samples <= 0) {
        paused.resume();
        waveformMessage(T("22436::No data points found to download."), titles.noDataTitle);
        trace::Trace("Message is Displayed");
        traceCounts("", id, samples, 1, kind);
        return {};
    }
    const bool fluoro = fluoroscopy();
    // A range the detector gave as no number reads as none.
    const auto limit = [](float value) {
        return std::isfinite(value) ? sevenDigitValue(value) : 0.0;
    };
    double from = limit(rMin);
    double to = limit(rMax);
    // Limits are taken as seconds in fluoroscopy and as milliseconds otherwise, and are brought to
    // the unit asked for: 500 becomes 0.5 for a seconds request outside fluoroscopy.
    if (seconds && !fluoro) {
        from *= 0.001;
        to *= 0.001;
    } else if (!seconds && fluoro) {
        from *= 1000;
        to *= 1000;
    }
    const double endTime = to;
    // With limits of 0.1 and 0.5 and 1000 samples, the spacing is 0.0005, so 800 samples are
    // wanted from index 200 on.
    const double spacing = endTime / static_cast<double>(samples);
    const double wanted =
        seconds ? (to - from) / spacing
                : static_cast<double>(static_cast<float>(to) - static_cast<float>(from)) / spacing;
    std::int64_t count = nearest(wanted);
    const std::int64_t first = nearest(from / spacing);
    std::int64_t stepSize = 1;
    // Too many samples are thinned out. For 800 wanted and 200 allowed, 4.49 rounds to a step of 4
    // and the count becomes 200. The added 0.49 rounds nearly all fractions up: 410 for 200 gives
    // 2.54, so a step of 3 and 137 samples.
    if (count > ldataPoints) {
        // The step travels as 16 bits.
        stepSize = std::clamp<std::int64_t>(
            nearest(static_cast<double>(count) / ldataPoints + 0.49), 1, 32767);
        count = nearest(static_cast<double>(count) / static_cast<double>(stepSize));
    }
    count = std::min(count, samples);
    // This also catches an rMin at or above rMax, which yields a count of 0 or less; no message is
    // shown for it.
    if (count <= 0 || first < 0 || first > 0x7FFFFFFF) {
        return {};
    }
    const std::uint32_t parameters[3] = {static_cast<std::uint32_t>(first),
                                         static_cast<std::uint32_t>(count),
                                         static_cast<std::uint32_t>(stepSize)};
    NR(NRSetWaveformParameters, id, &parameters, std::uint8_t{0});
    const std::int16_t available = NR(NRGetWaveformAvailabilityStatus, id);
    trace::Trace("---Got parameters---");
    traceCounts("-", id, samples, 1, kind);
    const bool connected = readDetectorStatus(id).ConnectionState == 1;
    paused.resume();
    if (!connected || available == 0) {
        return {};
    }
    char name[16];
    // GetIonChamberInfo opens a section of the same name for the same ID, so the bytes must be
    // copied before another transfer to this detector.
    std::snprintf(name, sizeof name, "NR_%08u", id % 100000000u);
    auto section = platform::SharedSection::open(name, platform::SectionAccess::ReadWrite);
    if (!section) {
        waveformMessage(T("22434::Error in open file mapping."), titles.openTitle);
        return {};
    }
    const std::size_t bytes = static_cast<std::size_t>(count) * 4;
    // A section shorter than the samples asked for is a map-view failure, never a read past it.
    auto view = section->size() >= bytes
                    ? section->map(platform::SectionAccess::ReadWrite, 0, bytes)
                    : std::nullopt;
    if (!view) {
        waveformMessage(T("22432::Error in map view file."), titles.mapTitle);
        return {};
    }
    std::vector<std::int32_t> values(static_cast<std::size_t>(count));
    std::memcpy(values.data(), view->bytes().data(), bytes);
    std::string text;
    text.reserve(values.size() * 6);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        // Values come in tenths: 805 is written as 80.5. The decimal point is fixed because the
        // comma separates the samples.
        text += sampleText(static_cast<double>(values[i]) * 0.1);
    }
    // mWaveformResolution changes on a finished download alone, so after a failure it still
    // belongs to the waveform before.
    mWaveformResolution = seconds ? static_cast<float>(static_cast<double>(count) / endTime)
                                  : static_cast<float>(static_cast<double>(count) / (to - from));
    restartIdleTime();
    return text;
}

// Fetches the mAs waveform straight from the driver in blocks of 26 points and joins them with
// commas. A lost connection or the index limit ends it early, and what was fetched until then is
// still returned.
std::string CHalvexKivo::masDownload(std::uint32_t id, std::int32_t kind, std::int32_t lValue) {
    UpdatesPaused paused;
    std::uint32_t second = 0;
    const std::int64_t samples = NR(NRGetmAsNumberOfDataPoints, id, &second);
    traceCounts("", id, samples, lValue, kind);
    if (samples <= 0) {
        paused.resume();
        waveformMessage(T("22436::No data points found to download."), kSecondsTitles.noDataTitle);
        trace::Trace("Message is Displayed");
        traceCounts("", id, samples, lValue, kind);
        return {};
    }
    // For 30100 samples the step is 2 and 15050 points are wanted: 578 blocks of 26 make 15028,
    // and the last 22 are fetched after the loop from index 30056.
    const std::int64_t stepSize = samples > 30000 ? 2 : 1;
    const std::int64_t wanted = samples / stepSize;
    const double multiplier = mMasInputType == 1 ? 1 : 2;
    // The 1 sent here is paired with the 0 after the last block, so the loop must leave by break
    // and not by return.
    NR(NRStartWFDownload, id, std::uint8_t{1});
    std::string text;
    std::int64_t fetched = 0;
    // The count n comes from the caller, so a short last block adds no empty points. A point of
    // 8388608 gives 2500 with multiplier 1 and 5000 with 2.
    const auto append = [&](const NRMasWaveformPoints& points, std::size_t n) {
        fetched += static_cast<std::int64_t>(n);
        for (std::size_t k = 0; k < n; ++k) {
            const float scaled =
                static_cast<float>(static_cast<std::int32_t>(points.Points[k]) * multiplier);
            if (!text.empty()) {
                text += ',';
            }
            text += sampleText(static_cast<double>(scaled) * 5000.0 / 16777216.0);
        }
    };
    // The meter takes a 16-bit first index: nothing is asked beyond it.
    constexpr std::int64_t kLastFirstIndex = 65535;
    std::int64_t firstIndex = 0;
    bool cut = false;
    for (std::int64_t block = 0; block < wanted / 26; ++block) {
        // With a step of 2 the first index grows by 52 a block: the 1261st block still starts at
        // 65520, the next would start at 65572, so the loop ends with 32786 points.
        if (readDetectorStatus(id).ConnectionState != 1 || firstIndex > kLastFirstIndex) {
            cut = true;
            break;
        }
        NRMasWaveformPoints points{};
        NR(NRGetmAsWaveFormDataPoints, id, static_cast<std::uint32_t>(firstIndex),
           static_cast<std::uint8_t>(stepSize), std::uint8_t{26}, &points);
        automation::skipOnError([] { forms::DoEvents(); });
        append(points, 26);
        firstIndex += stepSize * 26;
    }
    const bool connected = readDetectorStatus(id).ConnectionState == 1;
    const std::int64_t rest = wanted % 26;
    // After a cut the rest is left out, since it would not follow on from the last point fetched.
    if (connected && !cut && rest > 0 && firstIndex <= kLastFirstIndex) {
        NRMasWaveformPoints points{};
        NR(NRGetmAsWaveFormDataPoints, id, static_cast<std::uint32_t>(firstIndex),
           static_cast<std::uint8_t>(stepSize), static_cast<std::uint8_t>(rest), &points);
        append(points, static_cast<std::size_t>(rest));
    }
    NR(NRStartWFDownload, id, std::uint8_t{0});
    paused.resume();
    // Samples per second of what was fetched: a waveform cut at the meter's last index has
    // fewer than were wanted.
    if (connected && second > 0) {
        mWaveformResolution = static_cast<float>(static_cast<double>(fetched) / second);
    }
    return text;
}

// Runs the download for each entry that has the waveform and returns the text of the last such
// entry: the text is cleared before each, so a later entry that fails leaves an empty result. The
// range and point checks apply to mAs requests too, though masDownload uses neither value.
std::string CHalvexKivo::waveformOfEntries(bool seconds, bool kv, float rMax,
                                           std::int32_t ldataPoints,
                                           const EntryDownload& download) {
    const WaveformMessages& titles = seconds ? kSecondsTitles : kMilliSecondsTitles;
    std::string text;
    const std::size_t count = connectedDetectors().size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& detectors = connectedDetectors();
        if (i >= detectors.size()) {
            break;
        }
        const std::int32_t kind = connectedKind(i);
        // Only entries that hold this waveform are asked; a separate mAs meter has no kV one.
        if (kv ? !isKind(kind, {1, 4}) : !isKind(kind, {2, 4, 5})) {
            continue;
        }
        text.clear();
        const std::uint32_t id = detectors[i].NameSerial;
        if (static_cast<std::int32_t>(id) <= 0) {
            waveformMessage(std::to_string(static_cast<std::int32_t>(id)) +
                                T("22442:: is not a valid serial number."),
                            titles.serialTitle);
            continue;
        }
        if (ldataPoints <= 0) {
            waveformMessage(T("22440::Invalid number of data points to download."),
                            titles.pointsTitle);
            continue;
        }
        // Written as a negation so that a NaN is refused as well.
        if (!(rMax > 0)) {
            waveformMessage(T("22438::Exposure end time should be greater than 0."),
                            titles.endTitle);
            continue;
        }
        try {
            text = download(id, kind);
        } catch (...) {
            automation::recordIfFault();
            text.clear();
        }
    }
    return text;
}

// lValue 1 asks for the kV waveform and another value for the mAs one, which is fetched whole:
// rMin, rMax and ldataPoints do not narrow it.
std::string CHalvexKivo::GetWaveformInSecs(float rMin, float rMax, std::int32_t ldataPoints,
                                           std::int32_t lValue) {
    const bool kv = lValue == 1;
    return waveformOfEntries(true, kv, rMax, ldataPoints, [&](std::uint32_t id, std::int32_t kind) {
        return kv ? kvDownload(rMin, rMax, ldataPoints, true, id, kind)
                  : masDownload(id, kind, lValue);
    });
}

// Serves the kV waveform alone, with message titles that name the failure and a resolution counted
// per millisecond.
std::string CHalvexKivo::GetWaveformInMilliSec(float rMin, float rMax, std::int32_t ldataPoints) {
    return waveformOfEntries(false, true, rMax, ldataPoints,
                             [&](std::uint32_t id, std::int32_t kind) {
                                 return kvDownload(rMin, rMax, ldataPoints, false, id, kind);
                             });
}

}  // namespace instrument
