// The preferences page in the plug-in's dialog host, driven as the operator drives it.
#include <string>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include <forms/Form.h>
#include <forms/ScriptedOperator.h>
#include <host/DefaultCallBack.h>
#include <host/ErrorReporter.h>
#include <host/Sequence.h>
#include <platform/clock.h>
#include <platform/lock_wait.h>
#include <testlib/FDialogWrapper.h>

#include "Fixture.h"
#include "plugin/XPlugInPrefs.h"

namespace plugin::testing {
namespace {

// Holds the chain the page needs: the preferences make the dialog host, the dialog host holds the
// page, and a host window takes the dock. A test calls open once with its values, then works the
// controls and reads the results from setup_ and from the callback's notifications.
class PrefsPage : public PlugInTest {
  protected:
    // Preferences stored as given, then the page opened on them.
    void open(const Values& values) {
        // Creates the key; the OpenKey below raises an error on a key that is not there.
        install("/t.mpc");
        host::RegistryAccess registry;
        registry.OpenKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey);
        for (const auto& [name, value] : values) {
            registry.SetValue(name, automation::Variant(value));
        }
        setup_ = std::make_shared<CHalvexSetUp>();
        // Loads after the values are stored. Loading already replaces some of them, such as an SDD
        // unit of 0 by 1, so the page sees the corrected values.
        setup_->Initialize();
        dialog_ = std::dynamic_pointer_cast<testlib::FDialogWrapper>(setup_->CreateDialog());
        ASSERT_NE(dialog_, nullptr);
        page_ = std::dynamic_pointer_cast<XPlugInPrefs>(dialog_->page());
        ASSERT_NE(page_, nullptr);
        // Attached before the page is shown, so that a notification sent while the controls are
        // being filled would be counted too.
        dialog_->CallBack(callBack_);
        // The host's window the page is docked into.
        window_ = std::make_shared<forms::Form>("FHostDialog");
        // Docking needs the window's handle, so the window is made first and shown only once the
        // page is in it.
        dialog_->Dock(window_->hWnd());
        dialog_->Show(1);
        window_->Show();
    }
    // The dialog is unloaded before the window it is docked into, and the base comes last. The
    // null checks cover a test that ended before open had made them.
    void TearDown() override {
        if (dialog_) {
            dialog_->Unload();
        }
        if (window_) {
            forms::Unload(*window_);
        }
        PlugInTest::TearDown();
    }
    // Counts since the callback was made and is never reset, so the numbers expected in a test add
    // up from step to step.
    std::size_t changes() const { return callBack_->Notifications().size(); }

    std::shared_ptr<CHalvexSetUp> setup_;
    std::shared_ptr<testlib::FDialogWrapper> dialog_;
    std::shared_ptr<XPlugInPrefs> page_;
    std::shared_ptr<forms::Form> window_;
    std::shared_ptr<host::DefaultCallBack> callBack_ = std::make_shared<host::DefaultCallBack>();
};

TEST_F(PrefsPage, ShowsThePreferencesAndStoresNothingWhileShowing) {
    open({{"PercentKV", "80"},
          {"SDDUnit", "3"},
          {"DoseUnit", "2"},
          {"DoseRateUnit", "3"},
          {"SleepTimeOut", "7"},
          {"ShutdownTimeout", "45"},
          {"Delay", "250"},
          {"IncludeDelay", "True"},
          {"TimeUnit", "2"}});
    EXPECT_EQ(changes(), 0u);
    EXPECT_EQ(page_->lblSleepTime->Caption(), "7");
    EXPECT_EQ(page_->lblShutDownTime->Caption(), "45");
    EXPECT_EQ(page_->cmbDoseUnit->Text(), "Gy");
    // The list belongs to the dose unit chosen, here Gy, so each entry starts with that unit.
    ASSERT_EQ(page_->cmbDoseRateUnit->ListCount(), 4);
    for (const auto& [index, text] : {std::pair{0, "Gy/Sec"}, std::pair{1, "Gy/Min"},
                                      std::pair{2, "Gy/Hour"}, std::pair{3, "Gy/Pulse"}}) {
        EXPECT_EQ(page_->cmbDoseRateUnit->List(index), text);
    }
    // Stored units count from 1 and list items from 0: rate unit 3 is item 2, and time unit 2 is
    // item 1.
    EXPECT_EQ(page_->cmbDoseRateUnit->ListIndex(), 2);
    EXPECT_EQ(page_->cmbTimeUnit->ListIndex(), 1);
    EXPECT_EQ(page_->cmbPercentKV->Text(), "0");  // 80 is no item
    EXPECT_EQ(page_->txtDelay->Text(), "250");
    EXPECT_EQ(page_->chkIncludeDelay->Value(), 1);
    EXPECT_TRUE(page_->optCentimerters->Value());  // 3 is no unit
    // What the controls could not show stays as it was at the next save.
    EXPECT_EQ(setup_->pPercentKV, 80);
    EXPECT_EQ(setup_->pSDDUnit, 3);
    // Saves from the preferences object and not from the controls, so 80 and 3 survive although
    // the page shows 0 and centimetres.
    setup_->RegSave(0, "");
    EXPECT_EQ(stored()["PercentKV"], "80");
    EXPECT_EQ(stored()["SDDUnit"], "3");
}

// Each step checks the preferences object and, for most, the running total of notifications.
TEST_F(PrefsPage, EachOperatorChangeIsStoredAndAnnounced) {
    open({{"SDDUnit", "0"}, {"DoseRateUnit", "4"}});
    EXPECT_TRUE(page_->optInches->Value());  // 0 loads as 1

    // Item 2 of the list is 85; one choice gives one notification.
    page_->cmbPercentKV->chooseItem(2);
    EXPECT_EQ(setup_->pPercentKV, 85);
    EXPECT_EQ(changes(), 1u);

    page_->chkIncludeDelay->click();
    EXPECT_TRUE(setup_->pIncludeDelay);
    EXPECT_EQ(changes(), 2u);

    // Another dose unit: the rate list is rebuilt and its choice made again (one change),
    // then the unit's own.
    page_->cmbDoseUnit->chooseItem(1);
    // Item 1 is stored as 2, since the stored unit counts from 1.
    EXPECT_EQ(setup_->pDoseUnit, 2);
    // The list has new entries, but the choice stays at the same place: unit 4 is now Gy/Pulse.
    EXPECT_EQ(setup_->pDoseRateUnit, 4);
    EXPECT_EQ(page_->cmbDoseRateUnit->Text(), "Gy/Pulse");
    // Two notifications from before, one for the rate chosen again and one for the dose unit.
    EXPECT_EQ(changes(), 4u);

    // Inches is already on when the page opens, so centimetres is clicked first to make the later
    // click on inches a real change.
    page_->optCentimerters->click();
    EXPECT_EQ(setup_->pSDDUnit, 2);
    page_->optInches->click();
    EXPECT_EQ(setup_->pSDDUnit, 1);
}

TEST_F(PrefsPage, DelayTakesDigitsOnly) {
    open({{"Delay", "5"}});
    page_->txtDelay->SetFocus();
    // Selects the single character "5", so that accepted typing replaces it.
    page_->txtDelay->SelStart(0);
    page_->txtDelay->SelLength(1);
    // Taken after the focus and selection steps, so only what the typing causes is compared.
    const auto before = changes();
    page_->txtDelay->typeText("a");
    EXPECT_EQ(page_->txtDelay->Text(), "5");
    EXPECT_EQ(changes(), before);
    // Gives 12 and not a number that still holds the 5: the refused letter left the selection in
    // place.
    page_->txtDelay->typeText("12");
    EXPECT_EQ(setup_->pDelay, 12);
    // An emptied box is stored as 0, and it also clears the way for the length check that follows.
    page_->txtDelay->Text("");
    EXPECT_EQ(setup_->pDelay, 0);
    page_->txtDelay->typeText("98765");  // three characters at most
    EXPECT_EQ(setup_->pDelay, 987);
}

// Each click moves the loaded value by one, 5 to 6 and 20 to 19, and changes label or preference
// with one notification apiece.
TEST_F(PrefsPage, SpinButtonsStepFromTheShownValue) {
    open({{"SleepTimeOut", "5"}, {"ShutdownTimeout", "20"}});
    page_->updSleepTime->up();
    EXPECT_EQ(page_->lblSleepTime->Caption(), "6");
    EXPECT_EQ(setup_->pSleepTimeout, 6);
    page_->updShutdownTime->down();
    EXPECT_EQ(setup_->pShutDownTimeout, 19);
    EXPECT_EQ(changes(), 2u);
}

TEST_F(PrefsPage, LockedFalseGreysTheInputsOnly) {
    open({});
    // Plain pointers borrowed from the page, which page_ keeps alive for the whole test.
    const std::vector<forms::Control*> inputs{
        page_->updSleepTime.get(),    page_->updShutdownTime.get(), page_->cmbDoseUnit.get(),
        page_->cmbDoseRateUnit.get(), page_->cmbFluoroType.get(),   page_->cmbTimeUnit.get(),
        page_->cmbPercentKV.get(),    page_->txtDelay.get(),        page_->chkIncludeDelay.get(),
        page_->optInches.get(),       page_->optCentimerters.get()};
    // False is the value that disables the inputs, and true enables them again, the opposite of
    // what the member's name suggests.
    dialog_->Locked(false);
    EXPECT_FALSE(page_->Locked());
    for (auto* input : inputs) {
        EXPECT_FALSE(input->Enabled()) << input->Name();
    }
    // Labels, frame and tab strip stay enabled, so the page can still be read and its tabs
    // reached.
    EXPECT_TRUE(page_->lblSleepTime->Enabled());
    EXPECT_TRUE(page_->framePowerSettings->Enabled());
    EXPECT_TRUE(page_->tbsTabStrip->Enabled());
    dialog_->Locked(true);
    for (auto* input : inputs) {
        EXPECT_TRUE(input->Enabled()) << input->Name();
    }
}

TEST_F(PrefsPage, DialogHostMovesAlsoForNoHeight) {
    open({});
    // A height of 0 is passed on like any other, together with the new position and width.
    dialog_->Move(120, 240, 3000, 0);
    EXPECT_EQ(page_->Left(), 120);
    EXPECT_EQ(page_->Width(), 3000);
    EXPECT_EQ(page_->Height(), 0);
    dialog_->Move(0, 0, 4000, -5);  // refused by the page: ignored
    // The whole move is dropped and not just the bad height: the width stays 3000 although 4000
    // was asked for, and no error reaches the caller.
    EXPECT_EQ(page_->Width(), 3000);
}

TEST_F(PlugInTest, UnboundPageStoresNothing) {
    auto page = std::make_shared<XPlugInPrefs>();
    const auto callBack = std::make_shared<host::DefaultCallBack>();
    page->CallBack(callBack);
    // A string takes the place of a preferences object, so the page has nothing to bind to and
    // keeps preferences() null.
    page->Initialize(automation::Variant(std::string("not preferences")));
    EXPECT_EQ(page->preferences(), nullptr);
    EXPECT_EQ(page->txtDelay->Text(), "0");
    EXPECT_EQ(page->cmbDoseUnit->ListIndex(), -1);
    // The callback is still told of the change although there is no object to store it in.
    page->cmbPercentKV->ListIndex(1);
    EXPECT_EQ(callBack->Notifications().size(), 1u);
    host::RegistryAccess registry;  // no key made, nothing written
    EXPECT_NE(errorOf([&] { registry.OpenKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey); }), 0);
}

// Reads the file as raw bytes, so a comparison also notices changes in values that stored() does
// not list. A file that cannot be opened gives "".
std::string hiveFile(const platform::testing::PrivateRuntime& runtime) {
    std::ifstream file(runtime.folder() / "registry" / "HKEY_LOCAL_MACHINE.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The page the host's preferences window shows (docked from the plug-in's dialog host).
std::shared_ptr<XPlugInPrefs> shownPage() {
    for (const auto& form : forms::Forms()) {
        if (auto* site = form->Controls().find("isc")) {
            // shared_from_this joins the ownership the form already has; a new shared pointer made
            // from the raw one would delete the page a second time.
            if (auto page = std::dynamic_pointer_cast<XPlugInPrefs>(site->shared_from_this())) {
                return page;
            }
        }
    }
    return nullptr;
}

// One way of leaving the window: whether Gy is chosen first, how the window is closed, and whether
// editPreferences should report a save.
struct EditCase {
    const char* name;
    bool chooseGy;
    const char* button;  // cmdOK, cmdCancel, or nullptr for the close box
    bool saved;
};

class EditPreferences : public PlugInTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditPreferences, OkAfterAChangeSavesTheRestNothing) {
    const EditCase& c = GetParam();
    install("/t.mpc");
    const auto setup = std::make_shared<CHalvexSetUp>();
    setup->Initialize();  // defaults written, as at start-up
    // Read after Initialize, which writes the defaults back; read earlier, it would differ from
    // the file even when nothing was saved.
    const std::string before = hiveFile(runtime_);
    const auto op = std::make_shared<forms::ScriptedOperator>();
    // Keeps the scripted operator in place until the end of the scope; it must be there before the
    // modal window opens.
    const forms::ScopedOperator installed(op);
    // Runs while editPreferences has the window open, so the captured locals are still alive. It
    // has to close the window itself for the command to return.
    op->onModal(host::kPreferencesWindow, [&](forms::Form& window) {
        const auto page = shownPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->Container(), &window);
        if (c.chooseGy) {
            page->cmbDoseUnit->chooseItem(1);
        }
        // No button name means the close box, played as an unload from the control menu. It is
        // tested first because the other branch looks the button up by that name.
        if (c.button == nullptr) {
            forms::Unload(window, forms::unloadFromControlMenu);
        } else {
            dynamic_cast<forms::MouseInput*>(window.Controls().find(c.button))->click();
        }
    });
    // True only when something was saved: OK without a change also returns false.
    EXPECT_EQ(host::editPreferences(setup, "Halvex"), c.saved);
    EXPECT_EQ(op->modalForms().size(), 1u);
    EXPECT_EQ(shownPage(), nullptr);  // unloaded
    if (c.saved) {
        EXPECT_EQ(stored()["DoseUnit"], "2");
    } else {
        // Byte for byte the same file, so leaving without a save wrote nothing at all.
        EXPECT_EQ(hiveFile(runtime_), before);
    }
}

// Time that passes by the waits themselves: a lock held for the whole bound is given up at
// once, whatever the machine's load.
class SteppingClock final : public platform::Clock {
  public:
    std::uint32_t tickCount() override { return now_; }
    void sleep(std::uint32_t ms) override { now_ += ms; }
    // Does not really wait, nor release the lock. A condition not yet met uses up the whole bound
    // at once, so at tick 1000 a wait of 500 ends at 1500, and the condition is asked once more.
    // An infinite wait moves no time and returns the condition as it is.
    bool waitFor(std::unique_lock<std::mutex>&, std::condition_variable&, std::uint32_t timeoutMs,
                 const std::function<bool()>& pred) override {
        if (!pred() && timeoutMs != platform::kInfinite) {
            now_ += timeoutMs;
        }
        return pred();
    }

  private:
    // Moves only through sleep and waitFor, so real time has no effect on it.
    std::uint32_t now_ = 1000;
};

// A save that fails at OK, the hive read-only or its lock held by another process, is told
// at the window, which stays: OK once the registry can be written saves them, and nothing of
// the first failure is left for the command to tell; Cancel leaves them unsaved, and the
// caller learns of the one failure that stands through the log (not as a lock the program
// missed besides).
TEST_F(PlugInTest, ASaveThatFailsIsToldAndTheWindowStays) {
    // Also creates the registry files that the faults below change or lock.
    install("/t.mpc");
    const platform::ScopedClock stepping(std::make_shared<SteppingClock>());
    const auto registry = runtime_.folder() / "registry";
    const auto hive = registry / "HKEY_LOCAL_MACHINE.txt";
    // Shared by the two functions of the second fault: make opens the descriptor here and clear
    // closes it, which releases the lock.
    int held = -1;
    struct Fault {
        const char* name;
        std::function<void()> make;
        std::function<void()> clear;
    };
    const Fault faults[] = {
        {"read-only hive",
         [&] { std::filesystem::permissions(hive, std::filesystem::perms(0444)); },
         [&] { std::filesystem::permissions(hive, std::filesystem::perms(0644)); }},
        {"lock held",
         [&] {
             // Opened without O_CREAT, so the lock file must already exist. A flock belongs to the
             // open file description, so this one conflicts with the library's own even inside one
             // process.
             held = ::open((registry / "HKEY_LOCAL_MACHINE.lock").c_str(), O_RDWR | O_CLOEXEC);
             // Non-blocking, so a lock that is already taken fails the test instead of hanging it.
             ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
         },
         [&] { ::close(held); }},
    };
    for (const Fault& fault : faults) {
        // R stored, Gy chosen: saved by the second OK, left unsaved by Cancel.
        for (const char* then : {"cmdOK", "cmdCancel"}) {
            SCOPED_TRACE(std::string(fault.name) + ", then " + then);
            const bool ok = std::string(then) == "cmdOK";
            {
                // Puts the unit back to 1, since an earlier round may have saved 2. The local name
                // hides the function stored(), which is why this has a block of its own.
                host::RegistryAccess stored;
                stored.OpenKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey);
                stored.SetValue("DoseUnit", automation::Variant(std::string("1")));
            }
            const auto setup = std::make_shared<CHalvexSetUp>();
            setup->Initialize();
            const auto op = std::make_shared<forms::ScriptedOperator>();
            // Answers the message about the failed save; without an answer prepared the script
            // would have none for it.
            op->answerMessageBox(forms::answerOK, "The preferences were not all saved");
            const forms::ScopedOperator installed(op);
            bool stayed = false;
            op->onModal(host::kPreferencesWindow, [&](forms::Form& window) {
                shownPage()->cmbDoseUnit->chooseItem(1);
                // Made only now, because loading the preferences above needs a registry that
                // works, and cleared before the second click so that a second OK can succeed.
                fault.make();
                ::testing::internal::CaptureStderr();  // a held lock's wait is told there
                dynamic_cast<forms::MouseInput*>(window.Controls().find("cmdOK"))->click();
                ::testing::internal::GetCapturedStderr();
                fault.clear();
                // Read before the next click, which closes the window in either case.
                stayed = window.Visible();
                dynamic_cast<forms::MouseInput*>(window.Controls().find(then))->click();
            });
            const host::LoggedErrors logged;
            const bool saved = host::editPreferences(setup, "Halvex");
            EXPECT_TRUE(stayed) << "the window went after a save that failed";
            // One box for the first click; the second, whether OK or Cancel, brings none.
            EXPECT_EQ(op->messageBoxes().size(), 1u);
            EXPECT_EQ(saved, ok);
            EXPECT_EQ(logged.Entries().size(), saved ? 0u : 1u) << "the failure left standing";
            EXPECT_TRUE(platform::takeLocksNotTaken().empty());
            // Reads the registry itself: 2 after the second OK, still 1 after Cancel.
            EXPECT_EQ(stored()["DoseUnit"], ok ? "2" : "1");
        }
    }
}

// Cancel and the close box choose Gy as well, so their unchanged file shows that a real change was
// dropped.
INSTANTIATE_TEST_SUITE_P(Window, EditPreferences,
                         ::testing::Values(EditCase{"OkAfterChange", true, "cmdOK", true},
                                           EditCase{"OkWithoutChange", false, "cmdOK", false},
                                           EditCase{"Cancel", true, "cmdCancel", false},
                                           EditCase{"CloseBox", true, nullptr, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace plugin::testing
