/*
 * Lets the user pick from the detectors a scan has found and connects to them. On load, the kinds
 * and total supplied beforehand are turned into library records, and each record becomes one or
 * two list rows whose key prefix (AIO, DOSE or MAS) names the part it stands for. Ticking rows
 * enforces one choice per group, and Connect turns the ticked rows into at most two devices,
 * checks them and calls the library. The chosen devices are written to the shared LibraryState
 * before the call, so every failing path has to reset them again. The caller learns the outcome
 * from mfConnect.
 */
#include "instrument/FConnect.h"

#include <automation/error.h>
#include <algorithm>
#include <map>

#include <automation/strings.h>
#include <forms/Application.h>
#include <forms/Operator.h>
#include <forms/SystemColors.h>
#include <host/LanguageService.h>
#include <platform/beep.h>
#include <platform/clock.h>

#include "Pictures.h"
#include "instrument/CStoreDetectorType.h"
#include "instrument/LibraryState.h"
#include "instrument/MCommUtils.h"
#include "instrument/NRdllFunctions.h"
#include "instrument/frmDateTime.h"
#include "trace/mTrace.h"

namespace instrument {

namespace {
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}
bool detectorGroup(const std::string& key) {
    return startsWith(key, "AIO") || startsWith(key, "DOSE");
}
bool masGroup(const std::string& key) {
    return startsWith(key, "MAS");
}

constexpr forms::Color kGreyText = 0x80000011;

// Gives null when the row's tag cannot be read as a CStoreDetectorType. Callers then skip the row
// instead of failing.
std::shared_ptr<CStoreDetectorType> storedRecord(const forms::ListItem& item) {
    try {
        return item.Tag().toObjectAs<CStoreDetectorType>();
    } catch (...) {
        automation::recordIfFault();
        return nullptr;
    }
}
}  // namespace

// The key prefix fixes the first code (AIO 1, MAS 2, DOSE 3), while the device's own kind selects
// the second, which differs when only one part of a combined device is used. For example, a MAS
// row gives {2, 2} on a kind 2 device, {2, 7} on kind 4 and {2, 9} on kind 5. An unknown prefix
// gives an empty result.
ConnectCodes connectCodes(const std::string& key, std::uint32_t deviceKind) {
    if (startsWith(key, "AIO")) {
        return {1, static_cast<std::uint8_t>(deviceKind == 4 ? 6 : 1)};
    }
    if (startsWith(key, "DOSE")) {
        return {3, static_cast<std::uint8_t>(deviceKind == 5 ? 8 : 3)};
    }
    if (startsWith(key, "MAS")) {
        const std::uint8_t code = deviceKind == 4 ? 7 : deviceKind == 5 ? 9 : 2;
        return {2, code};
    }
    return {};
}

// The same day one year later, except that 29 February moves to 1 March, because the following
// year has no such day: 29.2.2024 becomes 1.3.2025.
CalDate dueDate(CalDate date) {
    if (date.month == 2 && date.day > 28) {
        return {1, 3, date.year + 1};
    }
    return {date.day, date.month, date.year + 1};
}

FConnect::FConnect() : Form("FConnect") {
    lvwDetector = add<forms::ListView>("lvwDetector");
    lvwDetector->Checkboxes(true);
    lvwDetector->View(forms::viewList);
    lblSelectDetectors = add<forms::Label>("lblSelectDetectors");
    lblSelectDetectors->Caption("25701::Select Detector(s)");
    lblCalDt = add<forms::Label>("lblCalDt");
    lblCalDuedt = add<forms::Label>("lblCalDuedt");
    lblHWVer = add<forms::Label>("lblHWVer");
    lblSWVer = add<forms::Label>("lblSWVer");
    Image1 = add<forms::Image>("Image1");
    Image2 = add<forms::Image>("Image2");
    btnConnect = add<forms::CommandButton>("btnConnect");
    btnConnect->Caption("22407::Connect");
    btnCancel = add<forms::CommandButton>("btnCancel");
    btnCancel->Caption("22408::Cancel");
    layout();

    // Handlers are attached after all controls exist, since they use the list, labels and buttons
    // directly.
    Load.connect([this] { onLoad(); });
    Activate.connect(
        [this] { automation::skipOnError([&] { CenterCursorOnWindow(btnConnect->hWnd()); }); });
    lvwDetector->ItemClick.connect([this](forms::ListItem& item) { onItemClick(item); });
    lvwDetector->ItemCheck.connect([this](forms::ListItem& item) { onItemCheck(item); });
    btnConnect->Click.connect([this] { onConnect(); });
    btnCancel->Click.connect([this] { onCancel(); });
    Unload.connect([this](std::int16_t&) {
        automation::skipOnError([&] { lvwDetector->ListItems().Clear(); });
    });
}

void FConnect::layout() {
    // The list at the left under its label, the chosen detector's details at the right with
    // the link symbols above them, Connect (Enter) and Cancel (Escape) at the bottom right.
    Move(0, 0, 6120, 4200);
    lblSelectDetectors->Move(120, 120, 3000, 255);
    lvwDetector->Move(120, 420, 3000, 2700);
    lvwDetector->HideColumnHeaders(true);  // one text per entry: the label above names them
    Image1->Picture(usbPicture());
    Image1->Move(3300, 120, 240, 240);
    Image2->Picture(radioPicture());
    Image2->Move(3660, 120, 240, 240);
    lblCalDt->Move(3300, 420, 2580, 255);
    lblCalDuedt->Move(3300, 735, 2580, 255);
    lblHWVer->Move(3300, 1050, 2580, 255);
    lblSWVer->Move(3300, 1365, 2580, 255);
    const double buttonTop = 3300;
    // Cancel is placed from the right edge and Connect from Cancel's left side, so Cancel has to
    // be moved first.
    btnCancel->Move(ScaleWidth() - 1215 - 120, buttonTop, 1215, 375);
    btnConnect->Move(btnCancel->Left() - 1215 - 120, buttonTop, 1215, 375);
    btnConnect->Default(true);
    btnCancel->Cancel(true);
}

// One window per thread, created on first use and kept after unloading. That is how the kinds and
// total set during a scan are still there when the window loads, and also why onLoad must reset
// the state of the previous showing.
std::shared_ptr<FConnect> FConnect::instance() {
    thread_local std::shared_ptr<FConnect> window = std::make_shared<FConnect>();
    return window;
}

// Fills mDetectorInfos so that entry i matches mlDetectorKinds[i]. The library delivers records by
// kind, so the slots are first grouped by kind: for kinds {1, 3, 3}, the kind 1 record goes to
// slot 0 and the two kind 3 records go to slots 1 and 2 in the order received.
void FConnect::fetchRecords() {
    // Taking the smaller number keeps every index valid in both lists when the announced total and
    // the collected kinds differ.
    const std::size_t n = std::min<std::size_t>(mbyteNoOfDetector, mlDetectorKinds.size());
    mDetectorInfos.assign(n, DetectorInfo{});
    std::map<std::int32_t, std::vector<std::size_t>> slotsByKind;
    for (std::size_t i = 0; i < n; ++i) {
        slotsByKind[mlDetectorKinds[i]].push_back(i);
    }
    for (const auto& [kind, slots] : slotsByKind) {
        // Slots of an unknown kind keep their blank record, which onLoad leaves out of the list.
        if (kind < 1 || kind > 5) {
            continue;
        }
        // The library writes every found detector of the kind: a buffer of its count at least.
        const std::size_t found = NR(NRGetNumberOfDetectors, static_cast<std::uint32_t>(kind));
        // The larger of both numbers covers the library's writes as well as the slots. With three
        // found and two slots, the third record is only released; with fewer found, the remaining
        // slots receive blank records.
        std::vector<DetectorInfo> group(std::max(found, slots.size()), DetectorInfo{});
        NR(NRGetDetectorInfoOfType, static_cast<std::uint32_t>(kind), group.data());
        for (std::size_t j = 0; j < group.size(); ++j) {
            if (j < slots.size()) {
                mDetectorInfos[slots[j]] = group[j];
                // The stored copy gives up its Entries pointer before the group's record is
                // released, otherwise it would keep pointing at released data.
                mDetectorInfos[slots[j]].Calibration.Entries = nullptr;
            }
            releaseEntries(group[j]);
        }
    }
}

// Runs at each showing of the reused window. Flags, details and rows are reset first, then the
// records are fetched, because the rows are built from them.
void FConnect::onLoad() {
    automation::skipOnError([&] {
        Caption(T("22401::Establish Connection"));
        host::languageService().TranslateControls("Halvex", Controls());
    });
    ClearDetectorDetails();
    mfConnect = false;
    attempted_ = false;
    automation::skipOnError([&] { lvwDetector->ListItems().Clear(); });
    automation::skipOnError([&] { fetchRecords(); });
    for (std::size_t i = 0; i < mDetectorInfos.size(); ++i) {
        const DetectorInfo& record = mDetectorInfos[i];
        const std::int32_t kind = mlDetectorKinds[i];
        if (signedId(record) <= 0 || kind < 1 || kind > 5) {
            continue;
        }
        automation::skipOnError([&] {
            // A display name may hold two parts separated by a comma, and each becomes a row. A
            // kind 4 device in slot 2 gives "AIO2" and "MAS2", both carrying the same record, so
            // the slot number keeps keys of different devices apart and the prefix separates the
            // parts of one device.
            const auto parts = automation::Split(GetDetectorDisplayName(record, 0), ",");
            std::int32_t j = 0;
            for (const std::string& part : parts) {
                std::string key;
                if (kind == 1 || kind == 4) {
                    key = (j == 0 ? "AIO" : "MAS") + std::to_string(i);
                } else if (kind == 3 || kind == 5) {
                    key = (j == 0 ? "DOSE" : "MAS") + std::to_string(i);
                } else {
                    key = "MAS" + std::to_string(i);
                }
                ++j;
                // Both parts of a kind 2 name would get the same MAS key, so skipping the empty
                // one also avoids a duplicate key.
                if (kind == 2 && part.empty()) {
                    continue;  // the empty detector part of an mAs meter's name
                }
                auto store = std::make_shared<CStoreDetectorType>();
                store->StoreDetectorInfo(record);
                forms::ListItem& item = lvwDetector->ListItems().Add({}, key, part);
                item.Tag(automation::Variant(store));
                item.Ghosted(false);
            }
        });
    }
    automation::skipOnError([&] { Image1->Visible(NR(NRGetUSBStatus) != 0); });
    automation::skipOnError([&] { Image2->Visible(NR(NRGetZigBeeStatus) != 0); });
    automation::skipOnError([&] {
        if (lvwDetector->ListItems().Count() > 0) {
            // List items count from 1. The click handler is called directly so that the details
            // match the selected row as soon as the window opens.
            forms::ListItem& first = lvwDetector->ListItems().Item(1);
            lvwDetector->SelectedItem(&first);
            onItemClick(first);
        }
    });
}

void FConnect::onItemClick(forms::ListItem& item) {
    if (item.Text() == T("22463::None")) {
        ClearDetectorDetails();
    } else {
        ShowDetectorDetails(item);
    }
}

// Rows of one device can show different dates: a MAS row uses MasDate, the others use Date. A
// record without a positive id clears the details instead.
void FConnect::ShowDetectorDetails(forms::ListItem& item) {
    const auto store = storedRecord(item);
    if (!store) {
        return;
    }
    const DetectorInfo record = store->FetchDetectorInfo();
    const CalDate date = masGroup(item.Key()) ? calDate(record.Calibration.MasDate)
                                              : calDate(record.Calibration.Date);
    if (!IsPositiveNumber(std::to_string(signedId(record)))) {
        ClearDetectorDetails();
        return;
    }
    const CalDate due = dueDate(date);
    automation::skipOnError([&] {
        lblCalDt->Caption(T("23184::Cal Date: ") + formatCalDate(date.day, date.month, date.year));
    });
    automation::skipOnError([&] {
        lblCalDuedt->Caption(T("23185::Cal Due Date: ") +
                             formatCalDate(due.day, due.month, due.year));
    });
    const auto* hw = record.HardwareVersion;
    // The third value is printed before the second, so 4, 1, 7 appears as "4-7-1".
    automation::skipOnError([&] {
        lblHWVer->Caption(T("22406::HW Version: ") + std::to_string(hw[0]) + "-" +
                          std::to_string(hw[2]) + "-" + std::to_string(hw[1]));
    });
    const std::uint32_t fw = record.FirmwareVersion;
    // Extracts one byte, counted from the lowest. A firmware value of 0x01020304 is shown as
    // "1.2-3.4".
    const auto byte = [fw](int i) { return std::to_string((fw >> (8 * i)) & 0xFF); };
    automation::skipOnError([&] {
        lblSWVer->Caption(T("22405::SW Version: ") + byte(3) + "." + byte(2) + "-" + byte(1) + "." +
                          byte(0));
    });
}

void FConnect::ClearDetectorDetails() {
    automation::skipOnError([&] { lblCalDt->Caption(T("23184::Cal Date: ")); });
    automation::skipOnError([&] { lblCalDuedt->Caption(T("23185::Cal Due Date: ")); });
    automation::skipOnError([&] { lblHWVer->Caption(T("22406::HW Version: ")); });
    automation::skipOnError([&] { lblSWVer->Caption(T("22405::SW Version: ")); });
}

// Keeps the choice to one row per group, where AIO and DOSE rows form one group and MAS rows the
// other. Ticking "AIO0" greys "DOSE1" but leaves "MAS0" free, and unticking it releases the group
// again.
void FConnect::onItemCheck(forms::ListItem& item) {
    // A greyed row cannot be chosen while another row of its group is ticked, so its tick is taken
    // back and the other rows stay as they are.
    if (item.Ghosted()) {
        item.Checked(false);
    } else {
        for (const auto& other : lvwDetector->ListItems()) {
            if (other->Index() == item.Index()) {
                continue;
            }
            const bool sameGroup = (detectorGroup(item.Key()) && detectorGroup(other->Key())) ||
                                   (masGroup(item.Key()) && masGroup(other->Key()));
            if (!sameGroup) {
                continue;
            }
            other->Ghosted(item.Checked());
            other->ForeColor(item.Checked() ? kGreyText : 0);
        }
    }
    automation::skipOnError([&] { lvwDetector->SelectedItem(&item); });
    onItemClick(item);
}

void FConnect::onConnect() {
    bool anyTicked = false;
    for (const auto& item : lvwDetector->ListItems()) {
        anyTicked = anyTicked || item->Checked();
    }
    if (!anyTicked) {
        automation::skipOnError([] {
            forms::MsgBox(T("25700::No detector selected, please select a detector to proceed."),
                          forms::iconCritical, T("25702::Select Detector"));
        });
        return;
    }
    // Both conditions are needed: SaveNConnectToDetectors also returns true when the library
    // refused the connection, and only mfConnect tells the difference. Otherwise the window stays
    // open for another choice.
    if (SaveNConnectToDetectors() && mfConnect) {
        automation::skipOnError([&] { Hide(); });
    }
}

// Reduces the chosen kinds to one value. A single kind is returned as it is, 1 with 2 gives 4, and
// 3 with 2 gives 5, in either order. No selection or another pair gives 0.
std::int32_t FConnect::GetCombinedDetectorKind() const {
    const auto& kinds = libraryState().ConnectedDetectorKinds;
    if (!kinds || kinds->empty()) {
        return 0;
    }
    if (kinds->size() == 1) {
        return (*kinds)[0];
    }
    const auto a = (*kinds)[0];
    const auto b = (*kinds)[1];
    if ((a == 1 && b == 2) || (a == 2 && b == 1)) {
        return 4;
    }
    if ((a == 3 && b == 2) || (a == 2 && b == 3)) {
        return 5;
    }
    return 0;
}

void FConnect::forgetAttempt() {
    resetConnectedDevices();
}

// Collects the ticked rows into LibraryState, validates them and connects. False means a check
// stopped the attempt before the library was called; true means the call was made, with its
// outcome in mfConnect.
bool FConnect::SaveNConnectToDetectors() {
    LibraryState& state = libraryState();
    // The loop compares against detectors[0] before any device is stored, so both lists must exist
    // and hold an entry after this reset. The references below are taken only afterwards.
    resetConnectedDevices();
    // Tells onCancel that the device lists were touched and must be reset.
    attempted_ = true;
    std::vector<std::uint8_t> connectionCodes(1, 0);
    auto& detectors = *state.ConnectedDetectors;
    auto& kinds = *state.ConnectedDetectorKinds;
    std::size_t devices = 0;
    std::string failedSerial;

    for (const auto& item : lvwDetector->ListItems()) {
        if (!item->Checked()) {
            continue;
        }
        const auto store = storedRecord(*item);
        if (!store) {
            continue;
        }
        const DetectorInfo record = store->FetchDetectorInfo();
        // Two ticked rows with the same serial are two parts of one device. The first, say "AIO0"
        // on a kind 4 device, stores kind 1 and code 6; the second, "MAS0", then takes the else
        // branch and raises both to the device's own kind, 4, without counting another device.
        if (record.NameSerial != detectors[0].NameSerial) {
            if (devices >= 2) {
                continue;  // the selection rules allow two devices at most
            }
            // The lists grow only when a second device really appears, because
            // GetCombinedDetectorKind decides by their size.
            if (devices == 1) {
                detectors.resize(2, DetectorInfo{});
                kinds.resize(2, 0);
                state.DetectorStates.resize(2, DetectorState{});
                connectionCodes.resize(2, 0);
            }
            detectors[devices] = record;
            const ConnectCodes codes = connectCodes(item->Key(), record.Kind);
            kinds[devices] = codes.kind;
            connectionCodes[devices] = codes.connectKind;
            const char* group = startsWith(item->Key(), "AIO")    ? "AIO"
                                : startsWith(item->Key(), "DOSE") ? "DOSE"
                                                                  : "MAS";
            trace::Trace(std::string("$SaveNConnectToDetectors$ - ") + group +
                         " Detector :: " + std::to_string(record.NameSerial));
            // Every chosen device must have passed its self-test, not only the last one.
            if (IsPositiveNumber(std::to_string(signedId(record))) && !IsSelfTestPassed(record) &&
                failedSerial.empty()) {
                failedSerial = std::to_string(record.RawSerial);
            }
            ++devices;
        } else {
            kinds[0] = static_cast<std::int32_t>(detectors[0].Kind);
            connectionCodes[0] = static_cast<std::uint8_t>(detectors[0].Kind);
        }
    }

    // The library receives a separate array of ids. After a successful call its contents are
    // copied back, so LibraryState holds whatever ids the call left there.
    std::vector<std::uint32_t> ids(devices);
    for (std::size_t d = 0; d < devices; ++d) {
        ids[d] = detectors[d].NameSerial;
    }

    // Zero means no particular kind is required. Otherwise a selection of kind 1 or 4 is refused
    // where 3 or 5 is needed, and the reverse. A lone kind 2 passes this check.
    if (mlRequiredKind != 0) {
        const std::int32_t selected = GetCombinedDetectorKind();
        std::string unsupported;
        if ((selected == 1 || selected == 4) && (mlRequiredKind == 3 || mlRequiredKind == 5)) {
            unsupported = T("25606::Tavrin");
        } else if ((selected == 3 || selected == 5) &&
                   (mlRequiredKind == 1 || mlRequiredKind == 4)) {
            unsupported = T("25607::Halvex");
        }
        if (!unsupported.empty()) {
            forgetAttempt();
            automation::skipOnError([&] {
                forms::MsgBox(T("25709::The selected detector does not support %%1.", unsupported),
                              forms::iconCritical, T("25629::Ovant Halvex Plug-In Response"));
            });
            return false;
        }
    }

    // Reached when none of the ticked rows had a readable record. The attempt is dropped without a
    // message.
    if (devices == 0) {
        forgetAttempt();
        return false;
    }
    // Checked after the kind, so an unsupported selection is reported first. The message names the
    // first failing device.
    if (!failedSerial.empty()) {
        forgetAttempt();
        automation::skipOnError([&] {
            forms::MsgBox(
                failedSerial +
                    T("22455:: detector self test failed. Please select different detector."),
                forms::iconCritical, T("22456::Self Test Error"));
        });
        return false;
    }

    const std::int16_t r = NR(NRConnectToDetectors, ids.data(), connectionCodes.data(),
                              static_cast<std::uint8_t>(devices));
    // Any nonzero result counts as connected.
    if (r != 0) {
        mfConnect = true;
        platform::beep(2500, 200);
        platform::sleepMs(100);
        platform::beep(2500, 200);
        for (std::size_t d = 0; d < devices; ++d) {
            detectors[d].NameSerial = ids[d];
        }
    } else {
        mfConnect = false;
        // The devices were stored before the call, so a refusal must remove them or they would
        // still look connected.
        forgetAttempt();
        automation::skipOnError([] {
            forms::MsgBox(T("22457::Unable to connect the detector. Please try again."),
                          forms::iconCritical, T("22458::Connection Error"));
        });
    }
    return true;
}

// Resets the connected devices only if this showing made an attempt; otherwise the list from
// before stays untouched. The library is told to stop and reset in either case, after the window
// has been hidden.
void FConnect::onCancel() {
    mfConnect = false;
    if (attempted_) {
        forgetAttempt();
    }
    automation::skipOnError([&] { Hide(); });
    automation::skipOnError([] { forms::DoEvents(); });
    NR(NRStopScanningAndReset);
}

}  // namespace instrument
