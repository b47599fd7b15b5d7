// The host's limits dialog, behind the test-guide toolbar's Limits button: a person's edit of
// a limit value shows in the list and reaches the element's limits on OK only, and the window
// is told to judge anew.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <automation/locale.h>
#include <forms/Layout.h>
#include <host/testguide/FLimits.h>
#include <host/testguide/XTgToolbar.h>

#include <platform/testing/ScopedCLocale.h>
#include "testguide_fixture.h"

namespace host::testguide {
namespace {

class LimitsDialogTest : public forms::testing::FormsTest {
  protected:
    void SetUp() override {
        std::int32_t flags = 0;
        toolbar->CreateButtons(flags, 3);
        toolbar->StandardChanged.connect([this] { ++judged; });
        element = testing::makeElement({"IEC", "DIN"});
        for (const char* id : {"IEC", "DIN"}) {
            std::string alpha = id;
            std::string name;
            const auto standard = element->Limits()->Standards()->Item(0, alpha, name);
            auto kv = std::make_shared<host::ExpectedResult>();
            kv->Initialize("ER kVp Avg", "kV", "85", "75");
            kv->LimitType(0, "X+Y");
            standard->AddExpectedResult(kv);
            auto time = std::make_shared<host::ExpectedResult>();
            time->Initialize("ER Exposure Time", "ms", "", "");
            standard->AddExpectedResult(time);
        }
        toolbar->SetTestElement(element, std::make_shared<host::RunContext>());
    }
    std::shared_ptr<host::IExpectedResult> expected(const char* standard, std::int32_t row) {
        std::string id = standard;
        std::string name;
        return element->Limits()->Standards()->Item(0, id, name)->ExpectedResults()->Item(row);
    }
    // Clicks Limits; the dialog, once shown, is handed to act.
    void openLimits(const std::function<void(FLimits&)>& act) {
        op->onModal("FLimits", [act](forms::Form& form) {
            auto& dialog = dynamic_cast<FLimits&>(form);
            EXPECT_EQ(forms::describe(forms::layoutProblems(dialog)), "");
            act(dialog);
        });
        toolbar->clickButton(kButtonLimits);
    }
    static void pickRow(FLimits& dialog, std::int32_t row) {
        const auto& item = dialog.lvwLimits->ListItems().Item(row);
        dialog.lvwLimits->click(forms::leftButton, 0, 300, static_cast<float>(item.Top() + 60));
    }

    std::shared_ptr<XTgToolbar> toolbar = std::make_shared<XTgToolbar>();
    std::shared_ptr<host::TestElementCore> element;
    int judged = 0;
};

TEST_F(LimitsDialogTest, OkStoresTheEditedValueOfTheChosenStandardAndTheWindowJudgesAnew) {
    openLimits([](FLimits& dialog) {
        EXPECT_EQ(dialog.cboStandard->ListCount(), 2);
        EXPECT_EQ(dialog.lvwLimits->ListItems().Count(), 2);
        EXPECT_EQ(dialog.lvwLimits->ListItems().Item(1).SubItems(2), "X+85");
        dialog.cboStandard->chooseItem(1);  // DIN
        pickRow(dialog, 2);
        dialog.txtLow->Text("10");
        pickRow(dialog, 1);
        EXPECT_EQ(dialog.txtHigh->Text(), "85");
        dialog.txtHigh->Text("90");
        // The list shows each row as typed, in its limit's form, the row chosen and the one
        // left, also when its standard is chosen again; a text that is no limit as typed.
        const auto& rows = dialog.lvwLimits->ListItems();
        EXPECT_EQ(rows.Item(1).SubItems(2), "X+90");
        dialog.txtHigh->Text("9x");
        EXPECT_EQ(rows.Item(1).SubItems(2), "9x");
        dialog.txtHigh->Text("90");
        EXPECT_EQ(rows.Item(2).SubItems(3), "10");
        dialog.cboStandard->chooseItem(0);
        EXPECT_EQ(dialog.lvwLimits->ListItems().Item(2).SubItems(3), "");
        dialog.cboStandard->chooseItem(1);
        EXPECT_EQ(dialog.lvwLimits->ListItems().Item(2).SubItems(3), "10");
        EXPECT_EQ(dialog.lvwLimits->ListItems().Item(1).SubItems(2), "X+90");
        dialog.cmdOK->click();
    });
    EXPECT_EQ(expected("DIN", 1)->Limit(0), 90.0f);
    EXPECT_EQ(expected("DIN", 1)->LimitText(0), "X+90") << "the limit's form stays";
    EXPECT_EQ(expected("DIN", 1)->Limit(1), 75.0f);
    EXPECT_EQ(expected("DIN", 2)->Limit(1), 10.0f);
    EXPECT_EQ(expected("IEC", 1)->Limit(0), 85.0f) << "the other standard is left alone";
    EXPECT_EQ(judged, 1);
}

TEST_F(LimitsDialogTest, CancelAndRefusedTextsChangeNothing) {
    op->answerMessageBox(forms::answerOK, "must be numbers");
    openLimits([](FLimits& dialog) {
        dialog.txtHigh->Text("abc");
        dialog.cmdOK->click();  // refused: the dialog stays
        EXPECT_TRUE(dialog.Visible());
        dialog.cmdCancel->click();
    });
    EXPECT_EQ(expected("IEC", 1)->Limit(0), 85.0f);
    EXPECT_EQ(judged, 0);
}

std::string storedText(const std::shared_ptr<host::IExpectedResult>& result, std::int32_t index) {
    return dynamic_cast<const host::ExpectedResult&>(*result).LimitValue(index);
}

// In a point and a comma locale: the limits show in the person's notation; a typed low limit
// is read as the standard reads it ("%" too) and stored as it stores numbers, while the high
// limit nobody edited keeps its stored text; texts the standard would not read are refused
// before anything is stored.
TEST_F(LimitsDialogTest, LimitsAreReadAndShownInThePersonsLocaleAndUntouchedOnesStayAsStored) {
    struct Typed {
        const char* point;   // typed in the point locale
        const char* comma;   // the same typed in the comma locale
        const char* stored;  // "": refused
    };
    const Typed typed[] = {
        {"1.5", "1,5", "1.5"},
        {"-2.25", "-2,25", "-2.25"},
        {"5%", "5%", "5%"},
        {" 7 ", " 7 ", "7"},
        {"", "", ""},
        {"nan", "nan", nullptr},
        {"inf", "inf", nullptr},
        {"0x10", "0x10", nullptr},
        {"1e999", "1e999", nullptr},
        {"1,5", "1.5.0", nullptr},
    };
    for (const bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "comma" : "point");
        const automation::ScopedLocale locale(
            automation::LocaleSettings::fromName(comma ? "de_DE.UTF-8" : "C"));
        const platform::testing::ScopedCLocale cLocale(comma ? "de_DE.UTF-8" : "C");
        for (const Typed& t : typed) {
            const std::string text = comma ? t.comma : t.point;
            SCOPED_TRACE(text);
            expected("IEC", 1)->Initialize("ER kVp Avg", "kV", "1234567", "0.5");
            if (t.stored == nullptr) {
                op->answerMessageBox(forms::answerOK, "must be numbers");
            }
            openLimits([&](FLimits& dialog) {
                EXPECT_EQ(dialog.txtHigh->Text(), "1234567");
                EXPECT_EQ(dialog.txtLow->Text(), comma ? "0,5" : "0.5");
                EXPECT_EQ(dialog.lvwLimits->ListItems().Item(1).SubItems(3), comma ? "0,5" : "0.5");
                dialog.txtLow->Text(text);
                dialog.cmdOK->click();
                if (dialog.Visible()) {
                    dialog.cmdCancel->click();
                }
            });
            EXPECT_EQ(storedText(expected("IEC", 1), 0), "1234567");
            EXPECT_EQ(storedText(expected("IEC", 1), 1), t.stored != nullptr ? t.stored : "0.5");
            EXPECT_EQ(op->pendingAnswers(), 0u);
        }
    }
}

TEST_F(LimitsDialogTest, TheButtonDoesNothingWithoutALimitsDialog) {
    std::dynamic_pointer_cast<host::testing::StandardsLimits>(element->Limits())->hasDialog = false;
    toolbar->clickButton(kButtonLimits);
    EXPECT_TRUE(op->modalForms().empty());
}

}  // namespace
}  // namespace host::testguide
