// Events of the embedded result view: the right-click menu, row clicks that ask for a
// waveform, and edited cells written back into the configuration or the result.
#include <automation/error.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/PopupMenus.h>
#include <forms/UserControl.h>
#include <host/ILimitData.h>
#include <host/testguide/XTestWizard.h>
#include <host/testguide/XTgToolbar.h>
#include <instrument/_CHalvexKivo.h>

#include "TestGuideShared.h"
#include "testlib/CMeasurement.h"
#include "testlib/CResultMQSA.h"
#include "testlib/FHalvexTestGuide.h"
#include "testlib/IHalvexResult.h"
#include "testlib/MMiscUtils.h"
#include "testlib/ResultKeys.h"
#include "testlib/TestIds.h"

namespace testlib {

using automation::skipOnError;
using namespace testguide;

namespace {

// The standards an edited or re-limited element is judged against: its own.
std::shared_ptr<host::IStandardCollection> elementStandards(
    const std::shared_ptr<host::ITestElement>& element) {
    // Stays null when the element has no limits or when reading them fails, and the callers pass
    // that null on to the judging.
    std::shared_ptr<host::IStandardCollection> standards;
    skipOnError([&] {
        if (const auto limits = automation::objectRef(element).Limits()) {
            standards = limits->Standards();
        }
    });
    return standards;
}

// Expects the key as ItemClick leaves it: with the "ER " prefix, and without slashes for the
// dose-per-mAs and mAs-per-pulse keys. CellEdited uses the same test to choose between result and
// configuration.
bool isMasKey(const std::string& key) {
    return key == kDosemAsKey || key == kMAKey || key == kMAsKey || key == kMAsPulseKey;
}

// A row, column or value as the byte the view and the result take; 6 above 255.
std::uint8_t toByte(double value) {
    return automation::CByte(automation::Variant(value));
}

// The leading number of an operator's text, "." as the decimal point; 0 when there is none.
std::uint8_t leadingByte(const std::string& text) {
    return toByte(automation::Val(text));
}

// Clears the shared menu flag on every way out of the menu.
struct MenuOpenFlag {
    // The flag is shared, so it is set for exactly as long as one of these objects lives.
    MenuOpenFlag() { PopupMenuOpen(true); }
    ~MenuOpenFlag() { PopupMenuOpen(false); }
    MenuOpenFlag(const MenuOpenFlag&) = delete;
    MenuOpenFlag& operator=(const MenuOpenFlag&) = delete;
};

}  // namespace

// Dispatches on the event's name and does nothing for a name it doesn't know. An argument that
// can't be read or converted ends the handling of that one event without reaching the view.
void FHalvexTestGuide::OnResultViewEvent(forms::EventInfo& info) {
    skipOnError([&] {
        const std::string& name = info.Name;
        if (name == "ItemClick") {
            ItemClick(info.argument(0).toLong(), info.argument(1).toLong(),
                      info.argument(2).toString());
        } else if (name == "ItemClicked") {
            ItemClicked.raise(info.argument(0).toDouble() != 0);
        } else if (name == "MQSAClick") {
            // The survey result takes the click first, when it is there.
            skipOnError([&] {
                // A result of another type makes the cast give null. The inner guard confines
                // whatever fails here, so ItemClicked below is still raised.
                const auto survey = std::dynamic_pointer_cast<CResultMQSA>(
                    automation::objectRef(mTestElement).Result());
                automation::objectRef(survey).MQSAClickHandle(toByte(info.argument(0).toDouble()),
                                                              toByte(info.argument(1).toDouble()));
            });
            ItemClicked.raise(info.argument(0).toDouble() != 0);
        } else if (name == "MQSAHelpText") {
            xtwDetails->ShowText(info.argument(0));
        } else if (name == "MouseDown") {
            // Argument 0 is the mouse button, 2 being the right one, and argument 4 is the row
            // under the pointer.
            if (info.argument(0).toLong() == 2) {
                ShowPopupMenu(info.argument(4).toLong());
            }
        }
    });
}

// Builds the menu for the clicked row, waits for the choice, carries it out and frees the menus.
// Tracking can let further events in, which is why a nonzero mPopupMenu turns a second call away.
void FHalvexTestGuide::ShowPopupMenu(std::int32_t row) {
    // A menu is already tracked: this click belongs to it.
    if (mPopupMenu != 0) {
        return;
    }
    // Remains 0 when the menu is dismissed or tracking fails, and 0 matches none of the commands
    // below.
    std::int32_t command = 0;
    {
        // The block ends before the chosen command is carried out, so the shared flag is already
        // cleared when ReDoExposure or the filter change runs.
        MenuOpenFlag open;
        mPopupRow = row;
        mPopupMenu = 0;
        mTargetFilterMenu = 0;
        mPopupMenu = forms::CreatePopupMenu();
        mTargetFilterMenu = forms::CreatePopupMenu();
        // A serial number that can't be read counts as 0, which greys Redo Exposure and leaves the
        // target/filter submenu out.
        double serial = 0;
        skipOnError([&] { serial = automation::Val(automation::objectRef(kivo).pSerialNumber()); });
        mRedoDisabled = false;
        // A negative row gets no Redo entry at all. Row 0 gets a grey one, and row 3 an active one
        // if a detector serial is known and no run is in progress.
        if (mPopupRow >= 0) {
            mRedoDisabled = serial <= 0 || mPopupRow == 0 || RunInProgress();
            forms::AppendMenu(mPopupMenu, mRedoDisabled ? forms::MF_GRAYED : forms::MF_STRING, 100,
                              Lang("22866::Redo Exposure"));
        }
        if (mTargetFilterCount != 0 && serial > 0) {
            for (std::int32_t i = 0; i < mTargetFilterCount; ++i) {
                // Fewer names than the count: the entries that have one.
                skipOnError([&] {
                    const std::string& name = mTargetFilters(i);
                    if (name.empty()) {
                        return;
                    }
                    // Compared without regard to case, so a stored "w/al" still puts the check
                    // mark on "W/Al".
                    const bool chosen = automation::LCase(name) == automation::LCase(mTargetFilter);
                    // The command id carries the index: entry 1 gets 1200 + 1 = 1201, and the
                    // handling below subtracts the base again. An entry skipped for its empty name
                    // doesn't shift the ids of those after it.
                    forms::AppendMenu(mTargetFilterMenu,
                                      chosen ? forms::MF_CHECKED : forms::MF_STRING,
                                      kTargetFilterBase + i, name);
                });
            }
            forms::AppendMenu(mPopupMenu, forms::MF_POPUP, mTargetFilterMenu,
                              Lang("22373::Target/Filter"));
        }
        forms::AppendMenu(mPopupMenu, forms::MF_SEPARATOR, 0);
        // Grey when no column is hidden, checked while the hidden columns are being shown, plain
        // otherwise.
        std::uint32_t showAll = forms::MF_STRING;
        if (mHiddenColumns.empty()) {
            showAll = forms::MF_GRAYED;
        } else if (mShowAllColumns) {
            showAll = forms::MF_CHECKED;
        }
        forms::AppendMenu(mPopupMenu, showAll, 200, Lang("23210::Show &All"));
        std::int32_t x = 0;
        std::int32_t y = 0;
        forms::GetCursorPos(x, y);
        skipOnError([&] {
            // TPM_RETURNCMD makes the call return the chosen id instead of posting a command
            // message, so the choice can be handled right here.
            command = forms::TrackPopupMenu(
                mPopupMenu, forms::TPM_RIGHTBUTTON | forms::TPM_RETURNCMD, x, y, Name());
        });
    }
    skipOnError([&] {
        if (command == 100) {
            if (mPopupRow >= 0) {
                // A row above 255 can't become a byte; the error is swallowed by the surrounding
                // guard and no redo is asked for.
                ReDoExposure.raise(toByte(mPopupRow));
            }
        } else if (command == 200) {
            if (!mHiddenColumns.empty()) {
                // The entry is a toggle. The new state is set first because both the Manual button
                // and the view below are given it.
                mShowAllColumns = !mShowAllColumns;
                if (!mMasColumnsSelected) {
                    // Manual entry needs the operator's leave to override the mAs input.
                    bool mayEnable = true;
                    // Stays true when the element has no instrument configuration or the setting
                    // can't be read, so only a configuration that says no blocks the button.
                    skipOnError([&] {
                        if (const auto config = CommonConfig(mTestElement)) {
                            mayEnable = config->MASInputOverride();
                        }
                    });
                    // Hiding the columns again also disables manual entry, whatever the
                    // configuration permits.
                    skipOnError([&] { Button(kManual)->Enabled(mShowAllColumns && mayEnable); });
                }
                skipOnError([&] {
                    automation::objectRef(mResultView)
                        .DisplayAllColumns(mShowAllColumns, mHiddenColumns);
                });
            }
        } else if (command >= kTargetFilterBase) {
            const std::int32_t index = command - kTargetFilterBase;
            // Remembered before it is applied, so the next menu puts its check mark on this entry.
            // Id 1201 gives index 1.
            mTargetFilter = mTargetFilters(index);
            ApplyTargetFilter(index);
        }
    });
    // The submenu is freed separately because it may never have been attached to the popup, as
    // happens without filters or a serial number. Destroying the popup frees only what is attached
    // to it.
    if (mTargetFilterMenu != 0) {
        forms::DestroyMenu(mTargetFilterMenu);
    }
    if (mPopupMenu != 0) {
        forms::DestroyMenu(mPopupMenu);
    }
    // The guard at the top tests this handle, so leaving it set would block every later
    // right-click.
    mPopupMenu = 0;
    mTargetFilterMenu = 0;
}

// Turns a click into a CellEdited call. For an mAs key it gathers the row's values into one
// comma-separated text; for other keys it offers the waveform and passes on the cell's present
// text.
void FHalvexTestGuide::ItemClick(std::int32_t row, std::int32_t column, std::string key) {
    // The two numbers are set under separate guards; a row that doesn't fit a byte leaves the
    // earlier values standing.
    skipOnError([&] { mWaveformExposureNo = toByte(row); });
    skipOnError([&] { mClickedRow = toByte(row); });
    // Adds the prefix only where it is missing, so callers may pass the key with or without it.
    if (automation::Left(key, 3) != "ER ") {
        key = "ER " + key;
    }
    // The slashless form replaces the key only if it equals one of these two; other keys keep
    // their slashes.
    const std::string plain = automation::Replace(key, "/", "");
    if (plain == kDosemAsKey || plain == kMAsPulseKey) {
        key = plain;
    }
    if (!isMasKey(key)) {
        skipOnError([&] {
            // A waveform is asked for only between runs and only if the row's column 3 holds text.
            if (!RunInProgress() &&
                !automation::objectRef(mResultView).GetValue(toByte(row), 3).empty()) {
                DrawWaveForm.raise(mClickedRow, mWaveformShown, mWaveformType);
            }
        });
        skipOnError([&] {
            // The empty key sends this down CellEdited's configuration path, where row, column and
            // test decide whether anything is written.
            CellEdited(row, column,
                       automation::objectRef(mResultView).GetValue(toByte(row), toByte(column)),
                       "");
        });
        return;
    }
    skipOnError([&] {
        const std::uint8_t r = toByte(row);
        const std::int32_t n = automation::objectRef(mResultView).NoOfColumnHeaders();
        std::string text = automation::objectRef(mResultView).GetValue(r, 1);
        // Takes the last four columns: with 8 headers, 5 to 8. Below 6 headers it starts at 2,
        // since n - 3 would reach column 1 again at n = 4 and repeat the value already in the
        // text.
        const std::int32_t first = n < 6 ? 2 : n - 3;
        for (std::int32_t c = first; c <= n; ++c) {
            text += "," + automation::objectRef(mResultView).GetValue(r, toByte(c));
        }
        // The reproducibility test appends the same columns of two rows below the exposures. With
        // 5 exposures these are rows 7 and 8, so 8 headers give 1 + 4 + 8 = 13 values.
        if (TestID() == kRadioRepro) {
            const std::int32_t e = automation::objectRef(mResultView).pNoOfExposures();
            for (const std::int32_t extra : {e + 2, e + 3}) {
                for (std::int32_t c = first; c <= n; ++c) {
                    text +=
                        "," + automation::objectRef(mResultView).GetValue(toByte(extra), toByte(c));
                }
            }
        }
        CellEdited(row, column, text, key);
    });
}

// Stores one mAs entry, judges that exposure, then has JudgeStoredAgain refresh the rest. The
// exposure counts from 1; 0 is refused because the index below would wrap around to 255.
void FHalvexTestGuide::StoreMasEntry(std::uint8_t exposure, const std::string& text) {
    const auto result = CommonResult(mTestElement);
    if (!result || exposure == 0) {
        return;
    }
    // The record goes into the edited exposure's rows, not the current ones.
    skipOnError([&] {
        // The result's index counts from 0: exposure 3 is index 2. UpdateStatus further down takes
        // the exposure number itself.
        std::uint8_t index = exposure - 1U;
        bool waveform = false;
        result->ShowResultInTestguide(index, waveform);
    });
    skipOnError([&] { result->StoreResult(text, 3); });
    skipOnError([&] {
        result->UpdateStatus(mTestElement, elementStandards(mTestElement), exposure, false);
    });
    JudgeStoredAgain();
    if (mDetectorKind == 2) {
        EnableNextButton(true);
    }
}

// Judges first and displays afterwards, so the overall status and each stored exposure's row are
// drawn from the new verdicts. A failed judging doesn't prevent the redraw.
void FHalvexTestGuide::JudgeStoredAgain() {
    const auto result = CommonResult(mTestElement);
    if (!result) {
        return;
    }
    // Every exposure judged again, so the overall status holds all of them.
    skipOnError(
        [&] { result->UpdateAllStatus(mTestElement, elementStandards(mTestElement), false); });
    ShowTestStatus(result);
    result->ShowEachStoredExposure(
        [&](std::uint8_t exposure) { DisplayTestResult(mTestElement, exposure); });
}

// Handles two kinds of edit. An mAs key changes the result, at once or queued during a run; any
// other key may write the text to the configuration, depending on the test and column. Without an
// instrument configuration neither happens.
void FHalvexTestGuide::CellEdited(std::int32_t row, std::int32_t col, const std::string& text,
                                  const std::string& key) {
    const auto config = CommonConfig(mTestElement);
    if (!config) {
        return;
    }
    const auto result = CommonResult(mTestElement);
    if (isMasKey(key)) {
        const std::uint8_t exposure = toByte(row);
        if (exposure == 0 || !result) {
            return;
        }
        if (RunInProgress()) {
            // The run owns the result: show this exposure's stored status and leave the
            // values to the element, which stores them itself.
            skipOnError([&] { UpdateTestResult(!result->ExposureFails(exposure), exposure); });
            // Entries are appended in the order they were made, and the text is kept whole, as
            // ItemClick joined it.
            mPendingMasEntries.push_back({exposure, text});
            return;
        }
        StoreMasEntry(exposure, text);
        return;
    }
    // Keeps row - 1 within a byte: rows 1 to 255 become 0 to 254.
    if (row < 1 || row > 255 || col > 255) {
        return;
    }
    const auto rowIndex = static_cast<std::uint8_t>(row - 1);
    std::int32_t testID = 0;
    skipOnError([&] { testID = TestID(); });
    // Takes the configuration's column, which need not be the view's: in the fluoroscopy case view
    // column 9 can go to column 4. A rejected value is skipped silently.
    const auto write = [&](std::uint8_t configColumn) {
        skipOnError([&] { config->SetValue(rowIndex, configColumn, text); });
    };
    switch (testID) {
        case kRadioRepro:
            // Rows past the exposure count are not settings; with 5 exposures, rows 7 and 8 are
            // shown in the view but not written here.
            if (col == 1 && row <= config->pNoOfExposures()) {
                write(1);
            }
            break;
        case kRadioAccuracy:
        case kFluoroAccuracy:
        case kMammoAccRepro:
        case kMammoAec:
        case kMammoRadiation:
            if (col == 1) {
                write(1);
            }
            break;
        case kRadioLinearity:
            if (col == 1) {
                write(1);
            }
            if (col == 2) {
                // Row 1's column 2 is not written to the configuration, yet the result below is
                // still updated for it.
                if (row != 1) {
                    write(2);
                }
                if (result) {
                    skipOnError([&] {
                        // Text such as "20 mAs" gives 20 and text without a number gives 0. A
                        // number above 255 raises an error, and the guard then skips the whole
                        // update.
                        const std::uint8_t value = leadingByte(text);
                        const auto exposure = static_cast<std::uint8_t>(row);
                        if (RunInProgress()) {
                            const std::int32_t a =
                                result->UpdateAdjacentResult(mTestElement, exposure, value);
                            // A negative answer means there is no verdict to show; otherwise 0 is
                            // shown as failed and anything else as passed.
                            if (a >= 0) {
                                UpdateTestResult(a != 0, exposure);
                            }
                        } else {
                            result->UpdateResult(mTestElement, exposure, value);
                            ShowTestStatus(result);
                            result->pTestGuide(true);
                            DisplayTestResult(mTestElement, exposure);
                            result->pTestGuide(false);
                        }
                    });
                }
            }
            break;
        case kFluoroExposureRate: {
            // Phantom thickness and mode follow the pulse columns when those are shown.
            std::int32_t p = 8;
            // If any of these settings can't be read, p stays 8, the layout without pulse columns.
            skipOnError([&] {
                if ((mDetectorKind == 1 || mDetectorKind == 4) && config->MeasurementMode() == 3 &&
                    config->MeasurementFluoroType() == 2) {
                    p = 10;
                }
            });
            // With p = 8, view columns 9 and 10 go to configuration columns 4 and 5; with p = 10,
            // columns 11 and 12 do.
            if (col == 1) {
                write(1);
            } else if (col == p + 1) {
                write(4);
            } else if (col == p + 2) {
                write(5);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace testlib
