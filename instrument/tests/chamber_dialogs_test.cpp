// The ion-chamber window and its edit and delete dialogs against the recording protocol
// library, under both decimal separators.
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <forms/Desktop.h>
#include <forms/Form.h>

#include <platform/testing/ScopedCLocale.h>
#include "InstrumentFixture.h"
#include "instrument/MCommUtils.h"
#include "instrument/frmDeleteIC.h"
#include "instrument/frmEditIonChamber.h"
#include "instrument/frmIonChamberSetup.h"

namespace instrument::testing {
namespace {

// The number is the kind times ten million plus the serial: 3 * 10000000 + 4711 = 30004711. By the
// same rule detectorRecord(5, 12) shows up in the requests as 50000012.
constexpr std::uint32_t kDosimeter = 30004711;  // kind 3, serial 4711

// One calibration factor as the tests write it down. The defaults let a case give just name and
// id; they appear in the window's label as "9.12E+06 R/C", so unit 1 reads as R/C.
struct Factor {
    std::string name;
    std::int16_t id;
    float constant = 9.12e6F;
    std::int32_t unit = 1;
};

// Builds a record as the library would hold it. The braces zero the whole record first, so the
// bytes behind a short name and the unused factor slots are 0. A name of 15 characters or more
// fills the field with no terminating zero.
IonChamberRecord chamberRecord(const std::string& name, std::int16_t id,
                               const std::vector<Factor>& factors) {
    IonChamberRecord chamber{};
    std::memcpy(chamber.Name, name.data(), std::min<std::size_t>(name.size(), 15));
    chamber.ChamberID = id;
    // The count is what tells used slots from unused ones. The CalFactors array has the same size
    // whatever the count, so the two must be set together.
    chamber.NoOfCalFactors = static_cast<std::uint8_t>(factors.size());
    for (std::size_t j = 0; j < factors.size(); ++j) {
        CalFactorRecord& f = chamber.CalFactors[j];
        std::memcpy(f.Name, factors[j].name.data(), factors[j].name.size());
        f.CalFactorID = factors[j].id;
        f.CalConstant = factors[j].constant;
        f.CalConstantUnit = factors[j].unit;
    }
    return chamber;
}

// The parameter is a reference to an array of exactly 15 bytes, so the span gets its length from
// the type. The zero bytes behind a short name are not part of the text: a stored "RC6" compares
// equal to "RC6".
std::string nameText(const std::uint8_t (&name)[15]) {
    return ByteArrayToString(std::span<const std::uint8_t>(name));
}

// The requests sent, without the status reads that judge a lost connection.
std::vector<std::string> requests(const FakeNRdll& nr) {
    std::vector<std::string> out;
    for (const auto& call : nr.calls) {
        // rfind with start position 0 can match at the very beginning and nowhere else, so this is
        // a prefix test that does not search the rest of the call text.
        if (call.rfind("NRGetDetectorStatus", 0) != 0) {
            out.push_back(call);
        }
    }
    return out;
}

// Takes a copy of the rows in their order, so one comparison checks texts, order and number
// together, and a failure prints the whole list.
std::vector<std::string> itemsOf(const forms::ListControl& list) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.ListCount(); ++i) {
        out.push_back(list.List(i));
    }
    return out;
}

// RC6 (1) with Radio (1) and Mammo (2), Dental (2) without factors.
std::vector<IonChamberRecord> twoChambers() {
    // Mammo differs from the default factor in both constant and unit, so a test that mixes up the
    // two factors sees another label and another sent value. Dental covers the chamber whose
    // factor list offers nothing but "New".
    return {chamberRecord("RC6", 1, {{"Radio", 1}, {"Mammo", 2, 1.5e-9F, 2}}),
            chamberRecord("Dental", 2, {})};
}

// The parameter chooses the decimal separator: true runs the test with a comma, false with a
// point. Every test of the class runs once with each, so expectations that depend on the separator
// go through decimal() or comma().
class ChamberDialogsTest : public InstrumentTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        // The base set-up comes first, then one dosimeter is connected on top of it. A test that
        // needs more of them calls connected() again with its own list.
        InstrumentTest::SetUp();
        connected({detectorRecord(3, 4711)}, {3});
    }
    bool comma() const { return GetParam(); }
    // Turns a text written with a point into what the person would type or see under the current
    // separator: "1.5" becomes "1,5" in the comma run and stays as it is in the other. Every point
    // is replaced, so "1.2.3" becomes "1,2,3".
    std::string decimal(const std::string& text) const {
        std::string out = text;
        if (comma()) {
            std::replace(out.begin(), out.end(), '.', ',');
        }
        return out;
    }
    // Puts the chambers and the remembered pair straight into the library's shared state, without
    // a request. The window reads that state while loading, so this has to come before setup().
    // Without ids the pair is 0, 0, which means no chamber and no factor.
    static void holds(std::vector<IonChamberRecord> chambers, std::int16_t chamber = 0,
                      std::int16_t factor = 0) {
        LibraryState& state = libraryState();
        // The count is taken before the list is padded below. For an empty list the state then
        // says 0 chambers while the vector still has one blank record, so the count, not the
        // vector's size, tells how many there are.
        state.NoOfIonChambers = static_cast<std::uint8_t>(chambers.size());
        if (chambers.empty()) {
            chambers.assign(1, IonChamberRecord{});
        }
        state.IonChambers = std::move(chambers);
        state.SelectedIonChamberID = chamber;
        state.SelectedCalFactorID = factor;
    }
    // Loads the window without showing it. Loading fills the lists, and may itself send
    // NRSetIonChamberCalFactor when the remembered pair needs correcting. Tests that look at later
    // requests therefore clear nr.calls after this call.
    std::shared_ptr<frmIonChamberSetup> setup() {
        auto window = std::make_shared<frmIonChamberSetup>();
        forms::Load(*window);
        return window;
    }
    // Runs action on the next edit dialog shown.
    void onEdit(std::function<void(frmEditIonChamber&)> action) {
        // The action is copied into the handler because the dialog opens later, on some click.
        // Locals that an action captures by reference must still exist then. The action has to
        // close the dialog itself, by OK or Cancel. The cast to a reference throws if another form
        // arrives under that name.
        op->onModal("frmEditIonChamber", [action](forms::Form& form) {
            action(dynamic_cast<frmEditIonChamber&>(form));
        });
    }
    // An edit dialog on its own, set up as the window sets it up.
    std::shared_ptr<frmEditIonChamber> editor(std::int32_t mode, std::uint8_t chamber = 0,
                                              std::uint8_t factor = 0) {
        auto dialog = std::make_shared<frmEditIonChamber>();
        forms::Load(*dialog);
        // Both indexes count from 0 and must be set before Formsetting, which fills the boxes from
        // them: mode 3 with indexes 0 and 1 shows RC6 and Mammo. In mode 2 the factor index is the
        // free slot behind the last factor, 2 for RC6.
        dialog->pSelectedICIndex(chamber);
        dialog->pSelectedCFIndex(factor);
        dialog->Formsetting(mode);
        return dialog;
    }
    // Lets the dosimeter answer both add requests with the given ids. An id of 0 stands for a
    // refusal; any other value, negative ones included, is the new entry's id.
    void accepts(std::int16_t chamberId, std::int16_t factorId) {
        nr.NRAddNewIonChamber = [chamberId](std::uint32_t, const char(*)[15]) { return chamberId; };
        nr.NRAddNewCalFactor = [this, factorId](std::uint32_t, std::uint16_t,
                                                const NRCalFactorRecord* record) {
            // The record is copied because the pointer belongs to the caller and is good for the
            // length of the call. The test looks at the copy after the dialog has closed.
            sentFactor = *record;
            return factorId;
        };
    }
    // The two locales are optional so that they are created in the comma run alone. As members
    // they last through SetUp, the test body and TearDown, and their destructors end the scope
    // before the next test starts.
    std::optional<automation::ScopedLocale> scoped;
    std::optional<platform::testing::ScopedCLocale> cLocale;
    NRCalFactorRecord sentFactor{};

  public:
    // The locale is set in the constructor, not in SetUp, so it is already in place when the base
    // fixture prepares itself. GoogleTest sets the parameter before it builds the fixture, so
    // GetParam() can be used here.
    ChamberDialogsTest() {
        if (GetParam()) {
            scoped.emplace(automation::LocaleSettings::fromName("de_DE"));
            // The C library keeps its own decimal separator, apart from the one in the automation
            // settings. Both are switched, so a conversion that goes through the wrong one shows
            // up as a wrong text or a wrong constant.
            cLocale.emplace("de_DE.UTF-8");
        }
    }
};

// The generator names the two runs "point" and "comma" in place of 0 and 1, so a failing test name
// tells at once which separator it ran under.
INSTANTIATE_TEST_SUITE_P(Separators, ChamberDialogsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "comma" : "point"; });

// Loading settles the remembered pair in steps. A chamber id that is not held falls back to "No
// Ion Chamber" with the pair 0, 0, and nothing is sent. A held chamber with an unknown factor gets
// its first factor, and that new pair goes to the dosimeter. A pair found whole is left alone.
TEST_P(ChamberDialogsTest, LoadingChoosesTheRememberedPairOrCorrectsIt) {
    struct Case {
        const char* name;
        std::vector<IonChamberRecord> chambers;
        std::int16_t chamber, factor;
        std::vector<std::string> listed;
        // The two index fields are list rows, not ids. Row 0 of the chamber list is "No Ion
        // Chamber", so the chamber in slot 0 stands in row 1. The factor list has no such leading
        // row, and -1 means that nothing is selected in it.
        std::int32_t chamberIndex;
        std::vector<std::string> factors;
        std::int32_t factorIndex;
        std::int16_t chamberAfter, factorAfter;
        std::vector<std::string> sent;
        bool edit;
    };
    const std::vector<Case> cases{
        {"no chamber", {}, 3, 4, {"No Ion Chamber", "New"}, 0, {}, -1, 0, 0, {}, false},
        {"remembered chamber gone",
         twoChambers(),
         9,
         1,
         {"No Ion Chamber", "RC6", "Dental", "New"},
         0,
         {},
         -1,
         0,
         0,
         {},
         false},
        {"remembered factor gone",
         twoChambers(),
         1,
         7,
         {"No Ion Chamber", "RC6", "Dental", "New"},
         1,
         {"Radio", "Mammo", "New"},
         0,
         1,
         1,
         {"NRSetIonChamberCalFactor(30004711,1,1)"},
         true},
        {"both found",
         twoChambers(),
         1,
         2,
         {"No Ion Chamber", "RC6", "Dental", "New"},
         1,
         {"Radio", "Mammo", "New"},
         1,
         1,
         2,
         {},
         true},
        {"chamber without factors",
         twoChambers(),
         2,
         0,
         {"No Ion Chamber", "RC6", "Dental", "New"},
         2,
         {"New"},
         0,
         2,
         0,
         {"NRSetIonChamberCalFactor(30004711,2,0)"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        holds(c.chambers, c.chamber, c.factor);
        // The calls are cleared before the window is made, not after it as in most tests, because
        // the requests sent by loading are what is checked here.
        nr.calls.clear();
        auto window = setup();
        EXPECT_EQ(itemsOf(*window->lstIonChamber), c.listed);
        EXPECT_EQ(window->lstIonChamber->ListIndex(), c.chamberIndex);
        EXPECT_EQ(itemsOf(*window->lstCalFactor), c.factors);
        EXPECT_EQ(window->lstCalFactor->ListIndex(), c.factorIndex);
        EXPECT_EQ(libraryState().SelectedIonChamberID, c.chamberAfter);
        EXPECT_EQ(libraryState().SelectedCalFactorID, c.factorAfter);
        EXPECT_EQ(requests(nr), c.sent);
        EXPECT_EQ(window->cmdEdit->Enabled(), c.edit);
        EXPECT_TRUE(window->cmdContinue->Enabled());
        EXPECT_TRUE(op->modalForms().empty());
        // Cancel does not take back what loading corrected: the pair in the state stays as it was
        // after loading, and no further request goes out.
        window->cmdCancel->click();
        EXPECT_TRUE(window->pCancelClick());
        EXPECT_EQ(libraryState().SelectedIonChamberID, c.chamberAfter);
        EXPECT_EQ(requests(nr), c.sent);
    }
}

TEST_P(ChamberDialogsTest, TheLabelShowsConstantAndUnit) {
    holds({chamberRecord("RC6", 1,
                         {{"Radio", 1}, {"Mammo", 2, 1.5e-9F, 2}, {"Odd", 3, 2.5e-12F, 7}})},
          1, 1);
    auto window = setup();
    // The expected captions are not passed through decimal(): the label shows a point under both
    // separators, unlike the mantissa box of the edit dialog.
    EXPECT_EQ(window->lblCalConstant->Caption(), "9.12E+06 R/C");
    EXPECT_DOUBLE_EQ(window->lblCalConstant->FontSize(), 9.75);
    window->lstCalFactor->chooseItem(1);
    EXPECT_EQ(window->lblCalConstant->Caption(), "1.5E-09 R/nC");
    window->lstCalFactor->chooseItem(2);
    // Unit 7 is neither of the two units used elsewhere, 1 for R/C and 2 for R/nC. The label falls
    // back to R/C for it and does not stay blank.
    EXPECT_EQ(window->lblCalConstant->Caption(), "2.5E-12 R/C");
    // "No Ion Chamber" is a valid choice, so Continue stays enabled. There is nothing to edit or
    // delete behind it, so those two buttons go off, and the factor list and the label are
    // emptied.
    window->lstIonChamber->chooseItem(0);
    EXPECT_EQ(window->lblCalConstant->Caption(), "");
    EXPECT_TRUE(window->lstCalFactor->ListCount() == 0);
    EXPECT_FALSE(window->cmdEdit->Enabled());
    EXPECT_FALSE(window->cmdDelete->Enabled());
    EXPECT_TRUE(window->cmdContinue->Enabled());
}

TEST_P(ChamberDialogsTest, ContinueSendsThePairToEveryDosimeter) {
    // Four detectors are connected, but just the first two count as dosimeters to be told. The one
    // of kind 4 gets no request, and neither does the last one, whose NameSerial is set to 0
    // below.
    connected({detectorRecord(3, 4711), detectorRecord(5, 12), detectorRecord(4, 3),
               detectorRecord(3, 0)},
              {3, 5, 4, 3});
    libraryState().ConnectedDetectors->at(3).NameSerial = 0;
    holds(twoChambers(), 1, 1);
    // The first dosimeter takes the pair and the second refuses it, which is the mixed outcome
    // that this first half is about.
    nr.NRSetIonChamberCalFactor = [](std::uint32_t serial, std::uint16_t, std::uint16_t) {
        return static_cast<std::int16_t>(serial == kDosimeter ? 1 : 0);
    };
    auto window = setup();
    // Row 1 is Mammo, id 2. Choosing it sends nothing yet: the calls are not cleared before the
    // check below, and exactly two requests are found there, one for each dosimeter told by
    // Continue.
    window->lstCalFactor->chooseItem(1);
    // The second dosimeter does not take the pair: it is kept, the window closes, and the
    // person is told.
    op->answerMessageBox(forms::answerOK,
                         "Unable to save the Ion Chamber changes in the dosimeter.");
    window->cmdContinue->click();
    EXPECT_EQ(op->messageBoxes().back().title, "Ion Chamber Setup");
    EXPECT_FALSE(window->Visible());
    EXPECT_FALSE(window->pCancelClick());
    EXPECT_EQ(requests(nr), (std::vector<std::string>{"NRSetIonChamberCalFactor(30004711,1,2)",
                                                      "NRSetIonChamberCalFactor(50000012,1,2)"}));
    EXPECT_EQ(libraryState().SelectedCalFactorID, 2);
    EXPECT_EQ(libraryState().SelectedIonChamberName, "RC6");
    // One refusal is enough to leave this false, although the first dosimeter took the pair. The
    // second half, where both accept, sets it to true.
    EXPECT_FALSE(libraryState().DosimeterSettingsSent);

    nr.calls.clear();
    nr.NRSetIonChamberCalFactor = [](auto...) { return std::int16_t{1}; };
    window = setup();
    // Row 0 is sent as the pair 0, 0. Choosing no chamber is thus also told to the dosimeters, so
    // that they do not go on with the earlier one.
    window->lstIonChamber->chooseItem(0);
    window->cmdContinue->click();
    EXPECT_EQ(requests(nr), (std::vector<std::string>{"NRSetIonChamberCalFactor(30004711,0,0)",
                                                      "NRSetIonChamberCalFactor(50000012,0,0)"}));
    EXPECT_TRUE(libraryState().DosimeterSettingsSent);
    EXPECT_EQ(libraryState().SelectedIonChamberName, "No Ion Chamber");
}

TEST_P(ChamberDialogsTest, NewEntriesOpenTheEditDialogUpToTheirLimits) {
    std::vector<IonChamberRecord> ten;
    for (std::int16_t i = 1; i <= 10; ++i) {
        std::vector<Factor> factors;
        // The first chamber gets ten factors, the limit, and the others nine. One set of records
        // thus serves both the refused and the allowed new factor.
        for (std::int16_t j = 1; j <= (i == 1 ? 10 : 9); ++j) {
            factors.push_back({"F" + std::to_string(j), j});
        }
        ten.push_back(chamberRecord("C" + std::to_string(i), i, factors));
    }
    holds(ten, 1, 1);
    auto window = setup();
    op->answerMessageBox(forms::answerOK,
                         "Maximum 10 Ion Chambers can be supported. Please delete any one Ion "
                         "Chamber to add new one.");
    // With ten chambers the list has 12 rows: "No Ion Chamber", the ten, and "New" in row 11.
    // Choosing it brings the message and no edit dialog, and the number of rows stays the same.
    window->lstIonChamber->chooseItem(11);
    EXPECT_EQ(op->messageBoxes().back().title, "New Ion Chamber");
    EXPECT_EQ(op->messageBoxes().back().buttons, forms::iconCritical);
    EXPECT_EQ(window->lstIonChamber->ListCount(), 12);
    // After the refusal "New" is still the selected row. It names no chamber, so there is nothing
    // to continue with, edit or delete until another row is chosen.
    EXPECT_FALSE(window->cmdContinue->Enabled());
    EXPECT_FALSE(window->cmdEdit->Enabled());
    EXPECT_FALSE(window->cmdDelete->Enabled());

    window->lstIonChamber->chooseItem(1);  // ten factors
    op->answerMessageBox(forms::answerOK, "Maximum 10 Calibration Factors can be supported.");
    window->lstCalFactor->chooseItem(10);
    EXPECT_EQ(op->messageBoxes().back().title, "New Cal Factor");

    window->lstIonChamber->chooseItem(2);  // nine factors
    std::int32_t cfIndex = -1;
    onEdit([&](frmEditIonChamber& dialog) {
        // The index is the free slot that the new factor would take. Nine factors fill the slots 0
        // to 8, so it is 9, which is also the row of "New" in the factor list.
        cfIndex = dialog.pSelectedCFIndex();
        EXPECT_EQ(dialog.Caption(), "New Cal Factor");
        dialog.cmdCancel->click();
    });
    window->lstCalFactor->chooseItem(9);
    EXPECT_EQ(cfIndex, 9);
    EXPECT_FALSE(window->cmdContinue->Enabled());
    EXPECT_FALSE(window->cmdEdit->Enabled());
    // Delete stays enabled here, unlike after choosing a new chamber, because an existing chamber
    // is still selected in the chamber list.
    EXPECT_TRUE(window->cmdDelete->Enabled());

    // holds() took its own copy of the records, so the local list can be shortened and used again.
    // With nine chambers the limit is no longer reached and the same row text now opens the
    // dialog.
    ten.pop_back();
    holds(ten, 1, 1);
    window = setup();
    std::int32_t icIndex = -1;
    onEdit([&](frmEditIonChamber& dialog) {
        icIndex = dialog.pSelectedICIndex();
        EXPECT_EQ(dialog.Caption(), "New Ion Chamber");
        dialog.cmdCancel->click();
    });
    window->lstIonChamber->chooseItem(10);
    // The slot is 9 although the chosen row was 10: the chamber list starts with "No Ion Chamber",
    // so a chamber's slot is its row less one.
    EXPECT_EQ(icIndex, 9);
    EXPECT_EQ(window->lstIonChamber->ListCount(), 11);
    EXPECT_FALSE(window->cmdContinue->Enabled());
    EXPECT_EQ(libraryState().NoOfIonChambers, 9);
}

TEST_P(ChamberDialogsTest, ModesFillTheDialog) {
    holds(twoChambers(), 1, 1);
    auto first = editor(1);
    EXPECT_EQ(first->modeTitle(), "New IC");
    EXPECT_EQ(first->txtICName->Text(), "");
    // A new factor starts with exponent "0" and unit R/C. Tests that leave these two boxes alone
    // rely on that when they press OK.
    EXPECT_EQ(first->txtCalConstantExponent->Text(), "0");
    EXPECT_EQ(first->cmbCalConstantUnit->Text(), "R/C");
    EXPECT_FALSE(first->txtICName->Locked());

    auto second = editor(2, 0, 2);
    EXPECT_EQ(second->modeTitle(), "New CF");
    EXPECT_EQ(second->txtICName->Text(), "RC6");
    // In mode 2 the chamber is given, so its name can be read but not changed. The box is locked,
    // left out of the tab order and painted in the button colour, yet stays enabled.
    EXPECT_TRUE(second->txtICName->Locked());
    EXPECT_FALSE(second->txtICName->TabStop());
    EXPECT_TRUE(second->txtICName->Enabled());
    EXPECT_EQ(second->txtICName->BackColor(), forms::sysButtonFace);
    EXPECT_EQ(second->txtCalFactorName->Text(), "");

    auto third = editor(3, 0, 1);
    EXPECT_EQ(third->modeTitle(), "Edit IC");
    EXPECT_EQ(third->txtICName->Text(), "RC6");
    EXPECT_EQ(third->txtCalFactorName->Text(), "Mammo");
    // The constant 1.5e-9 is split over two boxes. The mantissa follows the current separator, and
    // the exponent keeps its sign and two digits, "-09", which fills the box's three characters.
    EXPECT_EQ(third->txtCalConstantMantisa->Text(), decimal("1.5"));
    EXPECT_EQ(third->txtCalConstantExponent->Text(), "-09");
    EXPECT_EQ(third->cmbCalConstantUnit->Text(), "R/nC");
    EXPECT_EQ(third->txtICName->MaxLength(), 10);
    EXPECT_EQ(third->txtCalFactorName->MaxLength(), 10);
    EXPECT_EQ(third->txtCalConstantMantisa->MaxLength(), 9);
    EXPECT_EQ(third->txtCalConstantExponent->MaxLength(), 3);
}

// The dialog opens with the keys on the first field to fill, its text selected: the chamber's
// name, or the factor's where the chamber is given.
TEST_P(ChamberDialogsTest, TheDialogOpensOnTheFirstFieldToFill) {
    holds(twoChambers(), 1, 1);
    const struct {
        std::int32_t mode;
        const char* focused;
        // The expected selection length. Modes 1 and 2 open on an empty box, so it is 0; mode 3
        // opens on "RC6", all 3 characters of it.
        std::int32_t selected;
    } cases[] = {{1, "txtICName", 0}, {2, "txtCalFactorName", 0}, {3, "txtICName", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto dialog = editor(c.mode, 0, c.mode == 2 ? 2 : 0);
        std::string focused;
        // It starts at -1 so that a handler that never ran, or an active control that is no text
        // box, fails the comparison and is not taken for an empty selection.
        std::int32_t selected = -1;
        op->onModal("frmEditIonChamber", [&](forms::Form& form) {
            const auto* active = dynamic_cast<const forms::TextBox*>(form.ActiveControl());
            focused = active != nullptr ? active->Name() : std::string();
            selected = active != nullptr ? active->SelLength() : -1;
            dialog->cmdCancel->click();
        });
        // Show returns once the dialog is closed, so the handler above has to press Cancel. The
        // values it stored are compared after that, and the dialog is then unloaded before the
        // next mode.
        dialog->Show(forms::modal);
        EXPECT_EQ(focused, c.focused);
        EXPECT_EQ(selected, c.selected);
        forms::Unload(*dialog);
    }
}

// What a box refuses typed it refuses pasted: a paste (Ctrl+V) goes through the same filters,
// character by character, as the person's keys do, and goes in whole or not at all.
TEST_P(ChamberDialogsTest, KeyFiltersShapeWhatIsTypedOrPasted) {
    holds(twoChambers());
    auto dialog = editor(1);
    for (const bool paste : {false, true}) {
        SCOPED_TRACE(paste ? "pasted" : "typed");
        auto typed = [paste](forms::TextBox& box, const std::string& start,
                             const std::string& keys) {
            // Each check starts from a known text with the caret at its end and nothing selected,
            // so the keys are appended. Setting Text directly does not go through the key filter,
            // which is how a start text can be put in.
            box.Text(start);
            box.SelStart(static_cast<std::int32_t>(start.size()));
            box.SelLength(0);
            if (paste) {
                forms::desktop().setText(forms::Board::clipboard, keys);
                box.pressKey('V', forms::ctrlMask);
            } else {
                box.typeText(keys);
            }
            return box.Text();
        };
        // What typing the keys keeps; a paste of them keeps that only where it is all of them.
        auto kept = [paste](const std::string& start, const std::string& keys,
                            const std::string& asTyped) {
            // For example, typing "123" into the empty exponent keeps "12". As a paste it is not
            // kept whole, so the box stays at its start text, here empty. Where typing keeps
            // everything, as with "-09", the paste gives the same text.
            return !paste || asTyped == start + keys ? asTyped : start;
        };
        auto& exponent = *dialog->txtCalConstantExponent;
        EXPECT_EQ(typed(exponent, "", "-09"), kept("", "-09", "-09"));
        EXPECT_EQ(typed(exponent, "-09", "1"), kept("-09", "1", "-09"));
        // Two digits are the most an exponent takes, sign or not. "12" is one short of the box's
        // length of 3, so it is the filter that drops the "3", not the length.
        EXPECT_EQ(typed(exponent, "", "123"), kept("", "123", "12"));
        EXPECT_EQ(typed(exponent, "1", "+"), kept("1", "+", "1"));
        EXPECT_EQ(typed(exponent, "", "+-"), kept("", "+-", "+"));
        EXPECT_EQ(typed(exponent, "", "x."), kept("", "x.", ""));
        // The filter judges the text that would result. A "+" behind "1" is refused above, but
        // here the whole "12" is selected and would be replaced, so the sign comes first and is
        // taken.
        exponent.Text("12");
        exponent.SelStart(0);
        exponent.SelLength(2);
        exponent.typeText("+");
        EXPECT_EQ(exponent.Text(), "+");

        const std::string sep = comma() ? "," : ".";
        const std::string other = comma() ? "." : ",";
        auto& mantissa = *dialog->txtCalConstantMantisa;
        // The nine characters would fit the box's length of 9. The filter stops after "1", the
        // separator and six more digits, so the last digit is dropped before the length matters.
        EXPECT_EQ(typed(mantissa, "", "1" + sep + "2345678"),
                  kept("", "1" + sep + "2345678", "1" + sep + "234567"));
        // Just the separator of the current locale is taken. The other one is dropped and not
        // converted, so a "," typed in the point run leaves "1".
        EXPECT_EQ(typed(mantissa, "", "1" + other), kept("", "1" + other, "1"));
        EXPECT_EQ(typed(mantissa, "", "1" + sep + "2" + sep),
                  kept("", "1" + sep + "2" + sep, "1" + sep + "2"));
        EXPECT_EQ(typed(mantissa, "", "-1-"), kept("", "-1-", "-1"));
        EXPECT_EQ(typed(mantissa, "", "1+"), kept("", "1+", "1"));
        // A second separator is normally refused, but the one in the box is part of the selection
        // and goes away with it, so the typed separator is the first in the new text.
        mantissa.Text("1" + sep + "234567");
        mantissa.SelStart(0);
        mantissa.SelLength(static_cast<std::int32_t>(mantissa.Text().size()));
        mantissa.typeText(sep);
        EXPECT_EQ(mantissa.Text(), sep);

        auto& name = *dialog->txtICName;
        // Letters, digits, "-", "/", ":" and "." pass. The kept text is exactly 10 characters, the
        // box's length, so the tail would not fit in any case. The next check has room to spare
        // and shows that "_", "#" and a non-ASCII letter are dropped by the filter.
        EXPECT_EQ(typed(name, "", "Rc-6/a:b.c d_#\xC3\xA9xyz"),
                  kept("", "Rc-6/a:b.c d_#\xC3\xA9xyz", "Rc-6/a:b.c"));
        EXPECT_EQ(typed(name, "", "A_B#C\xC3\xA9"), kept("", "A_B#C\xC3\xA9", "ABC"));
    }
}

// One set of entries and what OK must do with it. The modes are 1 for a new chamber, 2 for a new
// factor and 3 for an edit. A null focus belongs to the cases that pass, where the dialog closes
// and no field is left to look at.
struct CheckCase {
    const char* name;
    std::vector<int> modes;
    std::string chamber, factor, mantissa, exponent;
    std::string message;  // empty: passes
    const char* focus;
    bool selected;
};

// The checks run in the order of the fields and stop at the first failure: with all boxes empty,
// the message is about the chamber name. The exponent may be -20 to 20, both ends included, and a
// bare sign gets the range message. A mantissa that gives no number is answered like 0.
TEST_P(ChamberDialogsTest, EntryChecksRefuseWithTheirMessages) {
    const std::string range = "Please enter exponent in between -20 to 20.";
    const std::vector<CheckCase> cases{
        {"chamber name empty",
         {1, 3},
         "",
         "",
         "",
         "",
         "Please enter Ion Chamber name.",
         "txtICName",
         false},
        {"chamber name of blanks",
         {1, 3},
         "   ",
         "F",
         "1",
         "0",
         "Please enter Ion Chamber name.",
         "txtICName",
         false},
        {"chamber named new",
         {1, 3},
         "new",
         "F",
         "1",
         "0",
         "Ion Chamber name cannot be New. Please enter different name.",
         "txtICName",
         true},
        {"chamber named NEW with blanks",
         {1, 3},
         " NEW ",
         "F",
         "1",
         "0",
         "Ion Chamber name cannot be New. Please enter different name.",
         "txtICName",
         true},
        {"factor name empty",
         {1, 2, 3},
         "C",
         "",
         "1",
         "0",
         "Please enter Cal Factor name.",
         "txtCalFactorName",
         false},
        {"factor named New",
         {1, 2, 3},
         "C",
         "New",
         "1",
         "0",
         "Cal Factor name cannot be New. Please enter different name.",
         "txtCalFactorName",
         true},
        {"mantissa empty",
         {1, 2, 3},
         "C",
         "F",
         "",
         "0",
         "Please enter Cal Constant mantisa part.",
         "txtCalConstantMantisa",
         true},
        {"mantissa 0",
         {1, 2, 3},
         "C",
         "F",
         "0",
         "0",
         "Please enter value greater than 0.",
         "txtCalConstantMantisa",
         true},
        {"mantissa 0.000",
         {1, 2, 3},
         "C",
         "F",
         "0.000",
         "0",
         "Please enter value greater than 0.",
         "txtCalConstantMantisa",
         true},
        {"mantissa -0",
         {1, 2, 3},
         "C",
         "F",
         "-0",
         "0",
         "Please enter value greater than 0.",
         "txtCalConstantMantisa",
         true},
        {"mantissa .",
         {1, 2, 3},
         "C",
         "F",
         ".",
         "0",
         "Please enter value greater than 0.",
         "txtCalConstantMantisa",
         true},
        {"mantissa -",
         {1, 2, 3},
         "C",
         "F",
         "-",
         "0",
         "Please enter value greater than 0.",
         "txtCalConstantMantisa",
         true},
        {"mantissa pasted 1.2.3",
         {1, 2, 3},
         "C",
         "F",
         "1.2.3",
         "0",
         "Please enter value greater than 0.",
         "txtCalConstantMantisa",
         true},
        {"exponent empty",
         {1, 2, 3},
         "C",
         "F",
         "1",
         "",
         "Please enter Cal Constant exponent part.",
         "txtCalConstantExponent",
         true},
        {"exponent -21", {1, 2, 3}, "C", "F", "1", "-21", range, "txtCalConstantExponent", true},
        {"exponent 21", {1, 2, 3}, "C", "F", "1", "21", range, "txtCalConstantExponent", true},
        {"exponent -", {1, 2, 3}, "C", "F", "1", "-", range, "txtCalConstantExponent", true},
        {"exponent +", {1, 2, 3}, "C", "F", "1", "+", range, "txtCalConstantExponent", true},
        {"mode 2 skips the chamber name", {2}, "", "F", ".5", "-20", "", nullptr, false},
        {"exponent 20", {1, 2, 3}, "C", "F", "0.5", "20", "", nullptr, false},
        {"exponent +20", {1, 2, 3}, "C", "F", "2.5", "+20", "", nullptr, false},
        {"exponent 0", {1, 2, 3}, "C", "F", "7", "0", "", nullptr, false},
    };
    for (const CheckCase& c : cases) {
        for (const int mode : c.modes) {
            SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(mode));
            // The records are put back for each case and mode, because a passing case adds a
            // chamber or a factor, or renames one, and the rows chosen below depend on the list.
            holds(twoChambers(), 1, 1);
            nr.calls.clear();
            accepts(5, 6);
            nr.NREditIonChamber = [](auto...) { return std::int16_t{1}; };
            nr.NREditCalfactor = [](auto...) { return std::int16_t{1}; };
            // The recorded boxes pile up over the whole test, so the number before the dialog is
            // kept. One more than that shows that a refusal gives exactly one message.
            const std::size_t boxes = op->messageBoxes().size();
            onEdit([&](frmEditIonChamber& dialog) {
                if (mode != 2) {
                    dialog.txtICName->Text(c.chamber);
                }
                dialog.txtCalFactorName->Text(c.factor);
                dialog.txtCalConstantMantisa->Text(decimal(c.mantissa));
                dialog.txtCalConstantExponent->Text(c.exponent);
                // An answer is queued when a box will come: for each refusal and for the success
                // of an add. A successful edit closes without a message, so mode 3 gets no answer
                // when it passes.
                if (!c.message.empty() || mode != 3) {
                    op->answerMessageBox(forms::answerOK);  // the refusal or the success
                }
                dialog.cmdOK->click();
                if (c.message.empty()) {
                    EXPECT_FALSE(dialog.Visible());
                    return;
                }
                ASSERT_EQ(op->messageBoxes().size(), boxes + 1);
                EXPECT_EQ(op->messageBoxes().back().prompt, c.message);
                EXPECT_EQ(op->messageBoxes().back().title, mode == 1   ? "New IC"
                                                           : mode == 2 ? "New CF"
                                                                       : "Edit IC");
                EXPECT_EQ(op->messageBoxes().back().buttons, forms::iconCritical);
                ASSERT_NE(dialog.ActiveControl(), nullptr);
                EXPECT_EQ(dialog.ActiveControl()->Name(), c.focus);
                auto* box = dynamic_cast<forms::TextBox*>(dialog.ActiveControl());
                if (c.selected && box) {
                    EXPECT_EQ(box->SelLength(), static_cast<std::int32_t>(box->Text().size()));
                }
                EXPECT_TRUE(dialog.Visible());
                // A refusal leaves the dialog open for correction. It has to be cancelled here so
                // that the modal call made by the window can return.
                dialog.cmdCancel->click();
            });
            auto window = setup();
            // Each mode is reached the way a person reaches it. "New" is row 3 of the chamber
            // list, behind "No Ion Chamber", RC6 and Dental, and row 2 of the factor list, behind
            // Radio and Mammo.
            if (mode == 1) {
                window->lstIonChamber->chooseItem(3);
            } else if (mode == 2) {
                window->lstCalFactor->chooseItem(2);
            } else {
                window->cmdEdit->click();
            }
            if (!c.message.empty()) {
                // A refused entry must not reach the dosimeter at all. The check comes before the
                // first add or edit request, so there is nothing to undo.
                EXPECT_EQ(nr.callsOf("NRAdd").size() + nr.callsOf("NREdit").size(), 0u);
            }
        }
    }
}

TEST_P(ChamberDialogsTest, ANewChamberIsSavedWithItsFirstFactor) {
    holds(twoChambers(), 1, 1);
    accepts(-32000, 4);  // ids from 0x8000 are ids too
    onEdit([&](frmEditIonChamber& dialog) {
        dialog.txtICName->Text("RC7");
        dialog.txtCalFactorName->Text("Gen");
        dialog.txtCalConstantMantisa->Text(decimal("2.5"));
        dialog.txtCalConstantExponent->Text("-12");
        // Row 1 of the unit box is R/nC. It goes out as unit code 2 in the record's Flag, which is
        // checked below, and comes back in the label.
        dialog.cmbCalConstantUnit->ListIndex(1);
        op->answerMessageBox(forms::answerOK, "New Ion Chamber is added successfully.");
        dialog.cmdOK->click();
        EXPECT_EQ(op->messageBoxes().back().buttons, forms::okOnly);
        EXPECT_FALSE(dialog.pCancelClick());
        EXPECT_EQ(dialog.pSelectedCFIndex(), 0);
    });
    auto window = setup();
    nr.calls.clear();
    window->lstIonChamber->chooseItem(3);
    // The chamber has to go first, because the factor request needs the id it was given. That id,
    // -32000, travels as an unsigned 16-bit value: 65536 - 32000 = 33536. In the state it is kept
    // as the signed number.
    EXPECT_EQ(requests(nr), (std::vector<std::string>{"NRAddNewIonChamber(30004711,*)",
                                                      "NRAddNewCalFactor(30004711,33536,*)"}));
    EXPECT_EQ(sentFactor.Flag, 2);
    // Value carries the four bytes of a float, so they are copied into one and not converted as a
    // number. Mantissa "2.5" and exponent "-12" must give exactly the float 2.5E-12, under either
    // separator.
    float constant = 0;
    std::memcpy(&constant, &sentFactor.Value, 4);
    EXPECT_EQ(constant, 2.5E-12F);
    EXPECT_EQ(std::string(sentFactor.Name), "Gen");
    const LibraryState& state = libraryState();
    ASSERT_EQ(state.NoOfIonChambers, 3);
    EXPECT_EQ(nameText(state.IonChambers[2].Name), "RC7");
    EXPECT_EQ(state.IonChambers[2].ChamberID, -32000);
    EXPECT_EQ(state.IonChambers[2].NoOfCalFactors, 1);
    EXPECT_EQ(state.IonChambers[2].CalFactors[0].CalFactorID, 4);
    EXPECT_EQ(itemsOf(*window->lstIonChamber),
              (std::vector<std::string>{"No Ion Chamber", "RC6", "Dental", "RC7", "New"}));
    // The new chamber took the row where "New" stood, and "New" moved one down. The selection
    // stays on row 3, so the window shows the entry just added, with its factor and label.
    EXPECT_EQ(window->lstIonChamber->ListIndex(), 3);
    EXPECT_EQ(itemsOf(*window->lstCalFactor), (std::vector<std::string>{"Gen", "New"}));
    EXPECT_EQ(window->lblCalConstant->Caption(), "2.5E-12 R/nC");
    EXPECT_TRUE(window->cmdEdit->Enabled());
}

// Adding a chamber takes two requests, and either can fail. If the chamber is refused, the factor
// is not sent. If the factor is refused, the chamber just created, id 9, is deleted again, so the
// dosimeter does not keep one that the lists do not show.
TEST_P(ChamberDialogsTest, RefusedAddsLeaveTheListsAndTheDosimeterAsTheyWere) {
    struct Case {
        const char* name;
        std::int16_t chamberId, factorId;
        std::string message;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"chamber refused",
         0,
         4,
         "Unable to add new Ion Chamber.",
         {"NRAddNewIonChamber(30004711,*)"}},
        {"factor refused",
         9,
         0,
         "Unable to add new Cal Factor.",
         {"NRAddNewIonChamber(30004711,*)", "NRAddNewCalFactor(30004711,9,*)",
          "NRDeleteIonChamber(30004711,9)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        holds(twoChambers(), 1, 1);
        accepts(c.chamberId, c.factorId);
        bool cancelled = false;
        onEdit([&](frmEditIonChamber& dialog) {
            dialog.txtICName->Text("RC7");
            dialog.txtCalFactorName->Text("Gen");
            dialog.txtCalConstantMantisa->Text("1");
            op->answerMessageBox(forms::answerOK, c.message);
            dialog.cmdOK->click();
            // After a refused add the dialog reports the same as after Cancel, which tells the
            // window that there is nothing new to list.
            cancelled = dialog.pCancelClick();
        });
        auto window = setup();
        nr.calls.clear();
        window->lstIonChamber->chooseItem(3);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(requests(nr), c.calls);
        EXPECT_EQ(op->messageBoxes().back().prompt, c.message);
        EXPECT_EQ(libraryState().NoOfIonChambers, 2);
        EXPECT_EQ(libraryState().IonChambers.size(), 2u);
        EXPECT_EQ(window->lstIonChamber->ListCount(), 4);
        EXPECT_FALSE(window->cmdContinue->Enabled());
    }
}

TEST_P(ChamberDialogsTest, ANewFactorIsAddedOrTheSlotStaysEmpty) {
    for (const std::int16_t id : {std::int16_t{8}, std::int16_t{0}}) {
        SCOPED_TRACE(id);
        holds(twoChambers(), 2, 0);
        // The chamber id of 0 would be a refusal, but it does not come into play: a new factor in
        // an existing chamber sends no request to add a chamber.
        accepts(0, id);
        onEdit([&](frmEditIonChamber& dialog) {
            EXPECT_EQ(dialog.txtICName->Text(), "Dental");
            // The box is locked for the person, but the test can still set its text. The stored
            // name must remain "Dental", as checked below, so mode 2 does not take the name from
            // the box.
            dialog.txtICName->Text("ignored");
            dialog.txtCalFactorName->Text("Radio");  // another chamber's factor name
            dialog.txtCalConstantMantisa->Text("3");
            op->answerMessageBox(forms::answerOK, id ? "New Cal Factor is added successfully."
                                                     : "Unable to add new Cal Factor.");
            dialog.cmdOK->click();
        });
        auto window = setup();
        EXPECT_FALSE(window->cmdEdit->Enabled());  // only "New" listed
        nr.calls.clear();
        // "New" is the only row and already selected, so the selection cannot change. The click
        // itself has to open the dialog.
        window->lstCalFactor->click();  // on the "New" already selected
        EXPECT_EQ(requests(nr), (std::vector<std::string>{"NRAddNewCalFactor(30004711,2,*)"}));
        const IonChamberRecord& dental = libraryState().IonChambers[1];
        EXPECT_EQ(nameText(dental.Name), "Dental");
        EXPECT_EQ(dental.NoOfCalFactors, id ? 1 : 0);
        // The id is also the expected value after a refusal: it is 0 then, and so is the id in the
        // slot that stayed empty.
        EXPECT_EQ(dental.CalFactors[0].CalFactorID, id);
        const std::vector<std::string> listed =
            id ? std::vector<std::string>{"Radio", "New"} : std::vector<std::string>{"New"};
        EXPECT_EQ(itemsOf(*window->lstCalFactor), listed);
        EXPECT_EQ(window->cmdEdit->Enabled(), id != 0);
    }
}

// A lone "New" is selected already: no arrow reaches it, so Space opens it, as a click does.
TEST_P(ChamberDialogsTest, ALoneNewFactorOpensFromTheKeyboard) {
    holds(twoChambers(), 2, 0);
    int opened = 0;
    onEdit([&](frmEditIonChamber& dialog) {
        ++opened;
        EXPECT_EQ(dialog.Caption(), "New Cal Factor");
        dialog.cmdCancel->click();
    });
    auto window = setup();
    ASSERT_EQ(itemsOf(*window->lstCalFactor), (std::vector<std::string>{"New"}));
    for (const std::int16_t key : {forms::keyDown, forms::keyUp}) {
        window->lstCalFactor->pressKey(key);
    }
    // Space with Shift held must not count as Space. The arrows were pressed before it, so the
    // count of 0 covers all three keys.
    window->lstCalFactor->pressKey(forms::keySpace, forms::shiftMask);
    EXPECT_EQ(opened, 0) << "only Space opens it";
    window->lstCalFactor->pressKey(forms::keySpace);
    EXPECT_EQ(opened, 1);

    // Now the factor list is empty and holds no "New", so Space finds no row to open and the count
    // stays at 1.
    window->lstIonChamber->chooseItem(0);  // "No Ion Chamber": no factor to add
    window->lstCalFactor->pressKey(forms::keySpace);
    EXPECT_EQ(opened, 1);
}

// An edit sends two requests, one for the chamber's name and one for the factor, and the second
// goes out even if the first is refused. Each part of the state changes only if its own request
// was taken, so a half-refused edit keeps one new name and one old. The dialog counts as cancelled
// when neither was taken.
TEST_P(ChamberDialogsTest, EditsKeepWhatTheDosimeterConfirmed) {
    struct Case {
        const char* name;
        std::int16_t nameResult, factorResult;
        std::string chamber, factor;
        bool cancel;
        std::string message;
    };
    const std::vector<Case> cases{
        {"both taken", 1, 1, "RC8", "Soft", false, ""},
        {"name refused", 0, 1, "RC6", "Soft", false,
         "Unable to save the Ion Chamber changes in the dosimeter."},
        {"factor refused", 1, 0, "RC8", "Mammo", false,
         "Unable to save the Ion Chamber changes in the dosimeter."},
        {"both refused", 0, 0, "RC6", "Mammo", true,
         "Unable to save the Ion Chamber changes in the dosimeter."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Factor id 2 is remembered, so the window opens on Mammo in row 1 and the edit concerns
        // the second factor, not the first.
        holds(twoChambers(), 1, 2);
        nr.NREditIonChamber = [&](auto...) { return c.nameResult; };
        NRCalFactorRecord edited{};
        nr.NREditCalfactor = [&](std::uint32_t, std::uint16_t, const NRCalFactorRecord* r) {
            edited = *r;
            return c.factorResult;
        };
        onEdit([&](frmEditIonChamber& dialog) {
            dialog.txtICName->Text("RC8");
            dialog.txtCalFactorName->Text("Soft");
            if (!c.message.empty()) {
                op->answerMessageBox(forms::answerOK, c.message);
            }
            dialog.cmdOK->click();
            EXPECT_EQ(dialog.pCancelClick(), c.cancel);
        });
        auto window = setup();
        nr.calls.clear();
        window->cmdEdit->click();
        EXPECT_EQ(requests(nr), (std::vector<std::string>{"NREditIonChamber(30004711,1,*)",
                                                          "NREditCalfactor(30004711,1,*)"}));
        // The unchanged constant goes out with the same bits under either separator.
        float constant = 0;
        std::memcpy(&constant, &edited.Value, 4);
        EXPECT_EQ(constant, 1.5e-9F);
        // Number holds the factor's id and tells the dosimeter which factor to change. The 1 in
        // the request text above is the chamber's id.
        EXPECT_EQ(edited.Number, 2);
        const IonChamberRecord& rc = libraryState().IonChambers[0];
        EXPECT_EQ(nameText(rc.Name), c.chamber);
        EXPECT_EQ(nameText(rc.CalFactors[1].Name), c.factor);
        if (!c.cancel) {
            EXPECT_EQ(window->lstIonChamber->List(1), c.chamber);
            EXPECT_EQ(window->lstCalFactor->List(1), c.factor);
        }
    }
}

// Names are compared within their own list: chambers with chambers, factors with those of the same
// chamber. Upper and lower case count as different, and the entry being edited does not collide
// with itself. In an edit the title tells which name clashed, "Edit IC" or "Edit CF".
TEST_P(ChamberDialogsTest, DuplicateNamesAreExactAndTitledByTheirField) {
    struct Case {
        const char* name;
        int mode;
        std::string chamber, factor;
        std::string title;  // empty: accepted
    };
    const std::vector<Case> cases{
        {"another chamber's name", 3, "Dental", "Radio", "Edit IC"},
        {"another factor's name", 3, "RC6", "Mammo", "Edit CF"},
        {"own names unchanged", 3, "RC6", "Radio", ""},
        {"case counts", 3, "dental", "mammo", ""},
        {"new chamber of a held name", 1, "RC6", "X", "New IC"},
        {"new factor of a held name", 2, "", "Mammo", "New CF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<IonChamberRecord> chambers = twoChambers();
        // "Dental" fills the bytes 0 to 5, so byte 6 is the first one behind the name. With a
        // blank there, a plain comparison of "Dental" with the stored bytes would miss the
        // duplicate.
        chambers[1].Name[6] = ' ';  // stored names padded with a blank still match
        holds(chambers, 1, 1);
        accepts(5, 6);
        nr.NREditIonChamber = [](auto...) { return std::int16_t{1}; };
        nr.NREditCalfactor = [](auto...) { return std::int16_t{1}; };
        onEdit([&](frmEditIonChamber& dialog) {
            if (c.mode != 2) {
                dialog.txtICName->Text(c.chamber);
            }
            dialog.txtCalFactorName->Text(c.factor);
            dialog.txtCalConstantMantisa->Text("1");
            if (!c.title.empty()) {
                op->answerMessageBox(forms::answerOK, "name already exists");
            } else if (c.mode != 3) {
                op->answerMessageBox(forms::answerOK, "successfully");
            }
            dialog.cmdOK->click();
            if (!c.title.empty()) {
                EXPECT_EQ(op->messageBoxes().back().title, c.title);
                EXPECT_TRUE(dialog.Visible());
                EXPECT_FALSE(dialog.pCancelClick());
                dialog.cmdCancel->click();
            }
        });
        auto window = setup();
        nr.calls.clear();
        if (c.mode == 1) {
            window->lstIonChamber->chooseItem(3);
        } else if (c.mode == 2) {
            window->lstCalFactor->chooseItem(2);
        } else {
            window->cmdEdit->click();
        }
        // The two sides are both true or both false: a refused name sends no request at all, and
        // an accepted one sends at least one.
        EXPECT_EQ(requests(nr).empty(), !c.title.empty());
    }
}

// One way of marking entries and what must come of it. The mark function works on the open dialog
// before Delete is pressed. The field cancel is true both when the dialog stays open after Delete
// and when it closes reporting a cancel.
struct DeleteCase {
    const char* name;
    std::function<void(frmDeleteIC&)> mark;
    std::vector<int> answers;  // message boxes answered in order
    std::vector<std::string> calls;
    std::vector<std::string> chambersAfter;  // "name:factor,factor"
    bool cancel;
};

// Writes each chamber as one line, such as "RC6:Radio,Mammo", or "Dental:" without factors. It
// goes by the counts and not by the container sizes, so leftover or blank records behind the count
// are not shown.
std::vector<std::string> describe(const LibraryState& state) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < state.NoOfIonChambers; ++i) {
        const IonChamberRecord& chamber = state.IonChambers[i];
        std::string text = nameText(chamber.Name) + ":";
        for (int j = 0; j < chamber.NoOfCalFactors; ++j) {
            text += (j ? "," : "") + nameText(chamber.CalFactors[j].Name);
        }
        out.push_back(text);
    }
    return out;
}

// The dialog sends the fewest requests that cover the marks: one for everything, one for each
// chamber marked whole, and one for the marked factors of a chamber kept. A chamber and its
// factors are tied: checking the chamber checks its factors, checking all its factors checks it,
// and unchecking one factor unchecks it.
TEST_P(ChamberDialogsTest, DeleteSendsWhatIsMarkedAndKeepsTheRest) {
    // A function and not a constant, so that each case starts from newly built records, whatever
    // the case before has deleted.
    auto three = [] {
        return std::vector<IonChamberRecord>{
            chamberRecord("RC6", 1, {{"Radio", 1}, {"Mammo", 2}, {"Soft", 3}}),
            chamberRecord("Dental", 2, {}), chamberRecord("CT", 3, {{"Head", 4}})};
    };
    // Rows count from 1 here, unlike in the window's lists. A second operatorCheck on the same row
    // takes the mark away again, which the last case uses.
    const auto chamberBox = [](frmDeleteIC& d, int row) { d.lstVIonChamber->operatorCheck(row); };
    const auto factorBox = [](frmDeleteIC& d, int row) { d.lstVCalFactor->operatorCheck(row); };
    const std::vector<DeleteCase> cases{
        {"nothing marked",
         [](frmDeleteIC&) {},
         {forms::answerOK},
         {},
         {"RC6:Radio,Mammo,Soft", "Dental:", "CT:Head"},
         true},
        {"answered no",
         [&](frmDeleteIC& d) { chamberBox(d, 2); },
         {forms::answerNo},
         {},
         {"RC6:Radio,Mammo,Soft", "Dental:", "CT:Head"},
         true},
        {"every chamber marked",
         [&](frmDeleteIC& d) {
             chamberBox(d, 1);
             chamberBox(d, 2);
             chamberBox(d, 3);
         },
         {forms::answerYes},
         {"NRDeleteAllIonChambers(30004711)"},
         {},
         false},
        {"ctrl+A marks everything",
         [](frmDeleteIC& d) { d.lstVCalFactor->pressKey('A', forms::ctrlMask); },
         {forms::answerYes},
         {"NRDeleteAllIonChambers(30004711)"},
         {},
         false},
        {"ctrl+shift+A, alt+A and A do nothing",
         [](frmDeleteIC& d) {
             d.lstVIonChamber->pressKey('A', forms::ctrlMask | forms::shiftMask);
             d.cmdDelete->pressKey('A', forms::altMask);
             d.cmdCancel->pressKey('A', 0);
         },
         {forms::answerOK},
         {},
         {"RC6:Radio,Mammo,Soft", "Dental:", "CT:Head"},
         true},
        {"chambers in list order",
         [&](frmDeleteIC& d) {
             chamberBox(d, 3);
             chamberBox(d, 1);
         },
         {forms::answerYes},
         {"NRDeleteIonChamber(30004711,1)", "NRDeleteIonChamber(30004711,3)"},
         {"Dental:"},
         false},
        {"two factors of a chamber",
         [&](frmDeleteIC& d) {
             factorBox(d, 3);
             factorBox(d, 1);
         },
         // the remembered factor went: the refilled window selects and sends the first
         {forms::answerYes},
         {"NRDeleteCalfactor(30004711,1,2,*)", "NRSetIonChamberCalFactor(30004711,1,2)"},
         {"RC6:Mammo", "Dental:", "CT:Head"},
         false},
        {"every factor one by one marks the chamber",
         [&](frmDeleteIC& d) {
             factorBox(d, 1);
             factorBox(d, 2);
             factorBox(d, 3);
             EXPECT_TRUE(d.lstVIonChamber->ListItems().Item(1).Checked());
         },
         {forms::answerYes},
         {"NRDeleteIonChamber(30004711,1)"},
         {"Dental:", "CT:Head"},
         false},
        {"unchecking a factor of a checked chamber",
         [&](frmDeleteIC& d) {
             chamberBox(d, 1);
             EXPECT_TRUE(d.lstVCalFactor->ListItems().Item(2).Checked());
             factorBox(d, 2);
             EXPECT_FALSE(d.lstVIonChamber->ListItems().Item(1).Checked());
         },
         // the remembered factor went: the refilled window selects and sends the first
         {forms::answerYes},
         {"NRDeleteCalfactor(30004711,1,2,*)", "NRSetIonChamberCalFactor(30004711,1,2)"},
         {"RC6:Mammo", "Dental:", "CT:Head"},
         false},
        {"checked and unchecked",
         [&](frmDeleteIC& d) {
             chamberBox(d, 2);
             chamberBox(d, 2);
         },
         {forms::answerOK},
         {},
         {"RC6:Radio,Mammo,Soft", "Dental:", "CT:Head"},
         true},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        holds(three(), 1, 1);
        std::vector<std::uint16_t> deletedIds;
        for (auto& result : {&nr.NRDeleteIonChamber}) {
            *result = [](auto...) { return std::int16_t{1}; };
        }
        nr.NRDeleteAllIonChambers = [](auto...) { return std::int16_t{1}; };
        nr.NRDeleteCalfactor = [&](std::uint32_t, std::uint16_t, std::uint8_t count,
                                   const std::uint16_t* ids) {
            // The ids are copied during the call, since the array belongs to the caller. The
            // recorded call text shows the array just as "*", so this is how the test learns which
            // factors were meant.
            deletedIds.assign(ids, ids + count);
            return std::int16_t{1};
        };
        bool cancel = false;
        op->onModal("frmDeleteIC", [&](forms::Form& form) {
            auto& dialog = dynamic_cast<frmDeleteIC&>(form);
            c.mark(dialog);
            for (const int answer : c.answers) {
                op->answerMessageBox(answer);
            }
            dialog.cmdDelete->click();
            // With nothing marked the dialog can stay open after the message. It is then cancelled
            // here, and the preset true stands; if it has closed, its own answer replaces it.
            cancel = true;  // still open
            if (dialog.Visible()) {
                EXPECT_TRUE(dialog.cmdDelete->Visible());
                dialog.cmdCancel->click();
            } else {
                cancel = dialog.pCancelClick();
            }
        });
        auto window = setup();
        nr.calls.clear();
        window->cmdDelete->click();
        // This includes what the window sends when it refills. If the remembered factor is gone
        // but its chamber is held, the first remaining factor is chosen and sent. If the chamber
        // itself is gone, the choice falls back to none and nothing is sent.
        EXPECT_EQ(requests(nr), c.calls);
        EXPECT_EQ(describe(libraryState()), c.chambersAfter);
        EXPECT_EQ(cancel, c.cancel);
        if (c.name == std::string("two factors of a chamber")) {
            // The factors were marked 3 first and then 1, but the ids go out in list order.
            EXPECT_EQ(deletedIds, (std::vector<std::uint16_t>{1, 3}));
        }
        // The two extra rows are "No Ion Chamber" and "New", which remain even when every chamber
        // is gone.
        EXPECT_EQ(window->lstIonChamber->ListCount(),
                  static_cast<std::int32_t>(c.chambersAfter.size()) + 2);
        EXPECT_EQ(window->cmdEdit->Enabled() && c.chambersAfter.empty(), false);
    }
}

TEST_P(ChamberDialogsTest, AFailedDeleteStopsAndKeepsWhatTheDosimeterHolds) {
    // Chamber D is left unmarked on purpose: with all four marked the dialog would send the single
    // request that deletes everything, and no failure in the middle could be tested.
    holds({chamberRecord("A", 1, {{"a", 1}}), chamberRecord("B", 2, {{"b", 2}}),
           chamberRecord("C", 3, {{"c", 3}}), chamberRecord("D", 4, {})},
          1, 1);
    // Chamber 1 is deleted and every other one is refused, so the second request is the first to
    // fail.
    nr.NRDeleteIonChamber = [](std::uint32_t, std::uint16_t id) {
        return static_cast<std::int16_t>(id == 1 ? 1 : 0);
    };
    op->onModal("frmDeleteIC", [&](forms::Form& form) {
        auto& dialog = dynamic_cast<frmDeleteIC&>(form);
        for (int row : {1, 2, 3}) {
            dialog.lstVIonChamber->operatorCheck(row);
        }
        op->answerMessageBox(forms::answerYes);
        op->answerMessageBox(forms::answerOK,
                             "Unable to delete all selected Ion Chambers and Cal Factors in the "
                             "dosimeter.");
        dialog.cmdDelete->click();
        // Something was deleted before the failure, so the dialog must not report a cancel: the
        // window has to refill its lists to drop chamber A.
        EXPECT_FALSE(dialog.pCancelClick());
    });
    auto window = setup();
    nr.calls.clear();
    window->cmdDelete->click();
    // The third marked chamber, C, is not asked for: the first refusal ends the run. B and C both
    // stay in the state, because the dosimeter still holds them.
    EXPECT_EQ(nr.callsOf("NRDelete"), (std::vector<std::string>{"NRDeleteIonChamber(30004711,1)",
                                                                "NRDeleteIonChamber(30004711,2)"}));
    EXPECT_EQ(describe(libraryState()), (std::vector<std::string>{"B:b", "C:c", "D:"}));
    EXPECT_EQ(itemsOf(*window->lstIonChamber),
              (std::vector<std::string>{"No Ion Chamber", "B", "C", "D", "New"}));
}

TEST_P(ChamberDialogsTest, CancelledDialogsChangeNothing) {
    holds(twoChambers(), 1, 1);
    const auto before = describe(libraryState());
    onEdit([](frmEditIonChamber& dialog) {
        dialog.txtICName->Text("Other");
        dialog.cmdCancel->click();
        EXPECT_TRUE(dialog.pCancelClick());
    });
    op->onModal("frmDeleteIC", [](forms::Form& form) {
        auto& dialog = dynamic_cast<frmDeleteIC&>(form);
        // Everything is marked before Cancel, so a dialog that acted on its marks while closing
        // would send a request and be noticed below.
        dialog.lstVIonChamber->pressKey('A', forms::ctrlMask);
        dialog.cmdCancel->click();
        EXPECT_TRUE(dialog.pCancelClick());
    });
    auto window = setup();
    nr.calls.clear();
    window->cmdEdit->click();
    window->cmdDelete->click();
    // One check covers both dialogs. The calls were cleared after loading, so any request found
    // here would come from a cancelled edit or delete.
    EXPECT_TRUE(requests(nr).empty());
    EXPECT_EQ(describe(libraryState()), before);
    EXPECT_EQ(itemsOf(*window->lstIonChamber),
              (std::vector<std::string>{"No Ion Chamber", "RC6", "Dental", "New"}));
}

}  // namespace
}  // namespace instrument::testing
