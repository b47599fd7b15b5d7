/*
 * Adds an ion chamber with its first cal factor, adds a factor to an existing chamber, or edits
 * both, according to mEditMode. Formsetting fills the boxes for the mode from the library state,
 * and key filters limit what can be typed. OK passes the entries through entriesPass, which stores
 * the trimmed names, and then runs the save method for the mode. Each save sends its requests to
 * the dosimeter first and copies into the state only what was accepted. mCancelClick tells whether
 * the window closed without a change.
 */
#include "instrument/frmEditIonChamber.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <automation/error.h>
#include <automation/locale.h>
#include <automation/numbers.h>
#include <automation/strings.h>
#include <forms/Operator.h>
#include <forms/SystemColors.h>
#include <host/LanguageService.h>
#include <platform/decimal.h>

#include "IonChamberDialogs.h"
#include "instrument/MCommUtils.h"
#include "instrument/NRdllFunctions.h"

namespace instrument {

namespace {

// KeyPress reports Backspace as character 8, so the number filter has to let it through or nothing
// could be erased.
constexpr std::int16_t kBackspace = 8;

// The user's decimal separator, as the locale writes 1.2.
char decimalSeparator() {
    // A locale that writes "1,2" gives a comma; any other result gives a point.
    return automation::CStr(1.2).find(',') != std::string::npos ? ',' : '.';
}

bool holdsAny(const std::string& text, const char* characters) {
    return text.find_first_of(characters) != std::string::npos;
}

// What stays of the text once the selection is gone.
std::string remaining(const std::string& text, std::int32_t start, std::int32_t length) {
    // Start and length are clamped to the text, so substr cannot be asked for a place past its
    // end. For "1234" with start 1 and length 2, "14" remains.
    const auto size = static_cast<std::int32_t>(text.size());
    start = std::clamp(start, 0, size);
    length = std::clamp(length, 0, size - start);
    return text.substr(0, static_cast<std::size_t>(start)) +
           text.substr(static_cast<std::size_t>(start + length));
}

// A sign only stands first and only once.
bool signKey(const std::string& rest, std::int32_t start, std::int32_t length) {
    // rest no longer holds the selected text, so a sign that is about to be replaced does not
    // block the new one. In "12" a minus is taken with the cursor at 0 and refused at 1; with all
    // of "-12" selected it is taken.
    if (holdsAny(rest, "+-")) {
        return false;
    }
    const std::int32_t end = start + length;  // where the edit control's selection ends
    return length > 0 ? start == 0 : end == 0;
}

// The mantissa's leading number read with the locale's separator.
double leadingValue(std::string text) {
    // Val reads a point as the separator and stops at the first character that does not fit. In a
    // comma locale "1,5" therefore becomes "1.5" and reads as 1.5, while "1.5" becomes "1x5" and
    // reads as 1. The points must be replaced before the commas, or the converted separator would
    // be turned into an x too.
    const char separator = decimalSeparator();
    if (separator == ',') {
        std::replace(text.begin(), text.end(), '.', 'x');
        std::replace(text.begin(), text.end(), ',', '.');
    }
    return automation::Val(text);
}

// A whole number of an optional sign and digits; nothing else.
bool wholeNumber(const std::string& text, std::int32_t& value) {
    // At most nine digits are taken, and 999999999 fits in 32 bits, so atoi cannot overflow. Empty
    // text and a sign alone are refused, and value is left as it was whenever the result is false.
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size() || text.size() - i > 9) {
        return false;
    }
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') {
            return false;
        }
    }
    value = std::atoi(text.c_str());
    return true;
}

// Mantissa and exponent joined into a single: a sign, digits with at most one locale
// separator, and a whole exponent; anything else does not convert.
bool joinedConstant(std::string mantissa, const std::string& exponent, float& value) {
    // In a comma locale "1,5" with exponent "-3" is joined to "1.5e-3" and gives 0.0015. A second
    // separator is left for readDecimal to judge. value is written only on success, so a caller's
    // starting value survives a refusal.
    const char separator = decimalSeparator();
    std::int32_t power = 0;
    // The other separator and an exponent of the mantissa's own are no part of it.
    if (mantissa.find_first_of(separator == ',' ? ".eE" : ",eE") != std::string::npos ||
        !wholeNumber(exponent, power)) {
        return false;
    }
    std::replace(mantissa.begin(), mantissa.end(), separator, '.');
    const auto joined =
        platform::readDecimal(mantissa + "e" + std::to_string(power), platform::PlusSign::taken);
    // The bound lies just under the largest float, about 3.4028e38, so the cast below stays in
    // range. Written as a negated comparison, it refuses NaN as well.
    if (!joined || !(std::abs(*joined) <= 3.4e38)) {
        return false;
    }
    value = static_cast<float>(*joined);
    return true;
}

void selectAll(forms::TextBox& box) {
    box.SelStart(0);
    box.SelLength(static_cast<std::int32_t>(box.Text().size()));
}

// Names travel in fixed fields of 15 bytes. The array starts zeroed, so bytes the conversion does
// not write are 0.
std::array<std::uint8_t, 15> nameBytes(const std::string& name) {
    std::array<std::uint8_t, 15> bytes{};
    StringToByteArray(name, 15, bytes);
    return bytes;
}

// The pointer refers to the caller's array and copies nothing, so the array must outlive the
// request; the save methods keep it in a local variable for that reason.
const char (*asName(const std::array<std::uint8_t, 15>& bytes))[15] {
    return reinterpret_cast<const char(*)[15]>(bytes.data());
}

}  // namespace

namespace editfilters {

bool nameKey(std::int16_t key) {
    return IsAllowedNameKey(key);
}

namespace {
// What both number boxes take: Backspace, a sign by the sign rule, digits up to the digits
// allowed (a sign adds one place), the locale's separator once where one is allowed.
bool numberKey(std::int16_t key, const std::string& text, std::int32_t start, std::int32_t length,
               std::size_t digits, bool separator) {
    // The key is judged against the text without its selection, as if the selected part had
    // already been typed over. A full box therefore still takes a digit when something in it is
    // selected.
    const std::string rest = remaining(text, start, length);
    if (key == kBackspace) {
        return true;
    }
    if (key == '+' || key == '-') {
        return signKey(rest, start, length);
    }
    if (separator && (key == '.' || key == ',')) {
        // Either separator already present blocks another, and the new one must be the locale's
        // own.
        return !holdsAny(rest, ",.") && key == decimalSeparator();
    }
    if (key >= '0' && key <= '9') {
        // For the exponent, "12" is full at 2 characters, but "-1" has a limit of 3 and takes one
        // more digit. For the mantissa, a sign and a separator raise the limit from 7 to 9.
        const std::size_t limit =
            digits + (holdsAny(rest, "+-") ? 1 : 0) + (separator && holdsAny(rest, ",.") ? 1 : 0);
        return rest.size() < limit;
    }
    return false;
}
}  // namespace

bool exponentKey(std::int16_t key, const std::string& text, std::int32_t start,
                 std::int32_t length) {
    return numberKey(key, text, start, length, 2, false);
}

bool mantissaKey(std::int16_t key, const std::string& text, std::int32_t start,
                 std::int32_t length) {
    return numberKey(key, text, start, length, 7, true);
}

}  // namespace editfilters

frmEditIonChamber::frmEditIonChamber() : Form("frmEditIonChamber") {
    lblIonChamber = add<forms::Label>("lblIonChamber");
    txtICName = add<forms::TextBox>("txtICName");
    lblCalFactor = add<forms::Label>("lblCalFactor");
    txtCalFactorName = add<forms::TextBox>("txtCalFactorName");
    lblCalConstant = add<forms::Label>("lblCalConstant");
    txtCalConstantMantisa = add<forms::TextBox>("txtCalConstantMantisa");
    lblExponent = add<forms::Label>("lblExponent");
    txtCalConstantExponent = add<forms::TextBox>("txtCalConstantExponent");
    cmbCalConstantUnit =
        add<forms::ComboBox>("cmbCalConstantUnit", nullptr, -1, forms::comboDropdownList);
    cmdOK = add<forms::CommandButton>("cmdOK");
    cmdCancel = add<forms::CommandButton>("cmdCancel");

    // Client area 4080 x 1740. The right-aligned labels keep their right edges but start
    // inside the window.
    Move(0, 0, 4080 + (Width() - ScaleWidth()), 1740 + (Height() - ScaleHeight()));
    const auto place = placeControl;
    place(*lblIonChamber, 60, 120, 1035, 195, 7);
    place(*txtICName, 1215, 120, 2755, 285, 2);
    place(*lblCalFactor, 60, 525, 855, 195, 8);
    place(*txtCalFactorName, 1215, 525, 2755, 285, 3);
    place(*lblCalConstant, 60, 930, 1035, 195, 9);
    place(*txtCalConstantMantisa, 1215, 930, 1005, 285, 4);
    place(*lblExponent, 2340, 960, 180, 195, 10);
    place(*txtCalConstantExponent, 2550, 930, 400, 285, 5);
    place(*cmbCalConstantUnit, 3070, 930, 900, 315, 6);
    place(*cmdOK, 980, 1350, 1000, 325, 0);
    place(*cmdCancel, 2100, 1350, 1000, 325, 1);
    lblIonChamber->Alignment(forms::alignRight);
    lblCalFactor->Alignment(forms::alignRight);
    lblCalConstant->Alignment(forms::alignRight);
    lblIonChamber->Caption("25278::Ion Chamber");
    lblCalFactor->Caption("25279::Cal Factor");
    lblCalConstant->Caption("25280::Cal Constant");
    lblExponent->Caption("25281::e");
    cmdOK->Caption("25282::&OK");
    cmdCancel->Caption("25276::C&ancel");
    Caption("25277::Edit Cal Constant");
    txtICName->MaxLength(10);
    txtCalFactorName->MaxLength(10);
    // Matches the filter's largest mantissa: seven digits, a sign and a separator. The exponent's
    // 3 is a sign and two digits. A change to the digits in the key filters has to be made here
    // too.
    txtCalConstantMantisa->MaxLength(9);
    txtCalConstantExponent->MaxLength(3);
    cmdOK->Default(true);
    cmdCancel->Cancel(true);

    Load.connect([this] {
        automation::skipOnError([&] {
            Caption(T(Caption()));
            host::languageService().TranslateControls("Halvex", Controls());
        });
    });
    Activate.connect([this] {
        automation::skipOnError([&] { CenterCursorOnWindow(cmdOK->hWnd()); });
        focusFirstField();
    });
    // The handler gets the key by reference, and setting it to 0 drops the keystroke. Pasted text
    // can get past this check, so entriesPass judges the whole entry again.
    for (auto* box : {txtICName.get(), txtCalFactorName.get()}) {
        box->KeyPress.connect([](std::int16_t& key) {
            if (!editfilters::nameKey(key)) {
                key = 0;
            }
        });
    }
    txtCalConstantMantisa->KeyPress.connect([this](std::int16_t& key) {
        const auto& box = *txtCalConstantMantisa;
        if (!editfilters::mantissaKey(key, box.Text(), box.SelStart(), box.SelLength())) {
            key = 0;
        }
    });
    txtCalConstantExponent->KeyPress.connect([this](std::int16_t& key) {
        const auto& box = *txtCalConstantExponent;
        if (!editfilters::exponentKey(key, box.Text(), box.SelStart(), box.SelLength())) {
            key = 0;
        }
    });
    // In mode 2 the chamber name is locked, so a click on it moves on to the first box that can be
    // filled.
    txtICName->Click.connect([this] {
        if (mEditMode == 2) {
            automation::skipOnError([&] { txtCalFactorName->SetFocus(); });
        }
    });
    cmdOK->Click.connect([this] { onOK(); });
    cmdCancel->Click.connect([this] {
        mCancelClick = true;
        Hide();
    });
}

// Mode 1 is a new chamber, 2 a new factor in the chamber at mSelectedICIndex, and 3 an edit of the
// factor at mSelectedCFIndex. Both indices count from 0 and must be set before this call, which
// looks up the records with them.
void frmEditIonChamber::Formsetting(std::int32_t mode) {
    mEditMode = mode;
    // Cleared first, so a second call does not list the units twice.
    cmbCalConstantUnit->Clear();
    // The order is part of the data: a factor stores its place in this list plus 1, so R/C is 1
    // and Gy/nC is 4. Reordering the list would change the meaning of stored units.
    for (const char* unit : {"25239::R/C", "25240::R/nC", "25241::Gy/C", "25242::Gy/nC"}) {
        cmbCalConstantUnit->AddItem(T(unit));
    }
    LibraryState& state = libraryState();
    if (mode == 1 || mode == 2) {
        mModeTitle = T(mode == 1 ? "25243::New IC" : "25244::New CF");
        if (mode == 1) {
            txtICName->Text("");
        } else {
            txtICName->Locked(true);
            txtICName->TabStop(false);
            txtICName->BackColor(forms::sysButtonFace);
            IonChamberRecord* chamber = heldChamber(state, mSelectedICIndex);
            txtICName->Text(chamber ? chamberText(*chamber) : std::string());
        }
        txtCalFactorName->Text("");
        txtCalConstantMantisa->Text("");
        // An exponent of 0 leaves the mantissa as the whole value, so 1.5 can be entered without
        // touching this box.
        txtCalConstantExponent->Text("0");
        cmbCalConstantUnit->ListIndex(0);
    } else if (mode == 3) {
        mModeTitle = T("25245::Edit IC");
        IonChamberRecord* chamber = heldChamber(state, mSelectedICIndex);
        if (!chamber) {
            return;
        }
        txtICName->Text(chamberText(*chamber));
        CalFactorRecord* factor = heldFactor(*chamber, mSelectedCFIndex);
        if (!factor) {
            return;
        }
        txtCalFactorName->Text(factorText(*factor));
        std::string mantissa;
        std::string exponent;
        SplitCalConstant(factor->CalConstant, mantissa, exponent);
        // The box takes the locale's separator, so OK reads it back as typed.
        std::replace(mantissa.begin(), mantissa.end(), '.', decimalSeparator());
        txtCalConstantMantisa->Text(mantissa);
        txtCalConstantExponent->Text(exponent);
        // Goes from the stored unit, counted from 1, to the list's index, counted from 0. A unit
        // the list refuses leaves the choice as it is.
        automation::skipOnError(
            [&] { cmbCalConstantUnit->ListIndex(factor->CalConstantUnit - 1); });
    }
}

void frmEditIonChamber::focusFirstField() {
    // A control that already has the focus keeps it, so another activation does not pull the
    // cursor out of the box in use.
    if (ActiveControl() != nullptr) {
        return;
    }
    // The person starts on the first field to fill, its text selected so that typing
    // replaces it; OK stays the Default that Enter presses.
    forms::TextBox& first = mEditMode == 2 ? *txtCalFactorName : *txtICName;
    automation::skipOnError([&] {
        selectAll(first);
        first.SetFocus();
    });
}

// The message and the focus change are guarded separately, so the cursor still reaches the box
// when the message cannot be shown. The window stays open for another try.
void frmEditIonChamber::refuse(const std::string& text, const std::string& title,
                               forms::TextBox& box, bool select) {
    automation::skipOnError(
        [&] { forms::MsgBox(text, forms::iconCritical | forms::okOnly, title); });
    automation::skipOnError([&] {
        if (select) {
            selectAll(box);
        }
        box.SetFocus();
    });
}

// Checks run in the order of the boxes and stop at the first refusal, so the user sees one message
// at a time. The names are stored only once everything has passed, and the save methods rely on
// that.
bool frmEditIonChamber::entriesPass() {
    // Names are judged as they are saved: trimmed; "New" is reserved in any case.
    const auto nameRefused = [&](forms::TextBox& box, const char* emptyKey,
                                 const char* reservedKey) {
        const std::string name = automation::Trim(box.Text());
        if (name.empty()) {
            refuse(T(emptyKey), mModeTitle, box, false);
            return true;
        }
        // Compared with the translated word, so the reserved name follows the language in use, and
        // "NEW" is refused like "new".
        if (automation::LCase(name) == automation::LCase(T("25226::New"))) {
            refuse(T(reservedKey) + T("25226::New") + T("25285::. Please enter different name."),
                   mModeTitle, box, true);
            return true;
        }
        return false;
    };
    // Mode 2 skips the chamber name, which is locked and belongs to a chamber that already exists.
    if (mEditMode != 2 && nameRefused(*txtICName, "25225::Please enter Ion Chamber name.",
                                      "25284::Ion Chamber name cannot be ")) {
        return false;
    }
    if (nameRefused(*txtCalFactorName, "25227::Please enter Cal Factor name.",
                    "25286::Cal Factor name cannot be ")) {
        return false;
    }
    const std::string chamber = automation::Trim(txtICName->Text());
    const std::string factor = automation::Trim(txtCalFactorName->Text());
    const std::string& mantissa = txtCalConstantMantisa->Text();
    if (mantissa.empty()) {
        refuse(T("25228::Please enter Cal Constant mantisa part."), mModeTitle,
               *txtCalConstantMantisa, true);
        return false;
    }
    // Starts false, so an error while reading counts as a refusal. Only the leading number is
    // judged here: "abc" reads as 0 and stops, while text with something after a good number goes
    // on to the stricter join below.
    bool positive = false;
    automation::skipOnError([&] { positive = leadingValue(mantissa) > 0; });
    if (!positive) {
        refuse(T("25229::Please enter value greater than 0."), mModeTitle, *txtCalConstantMantisa,
               true);
        return false;
    }
    const std::string& exponent = txtCalConstantExponent->Text();
    if (exponent.empty()) {
        refuse(T("25231::Please enter Cal Constant exponent part."), mModeTitle,
               *txtCalConstantExponent, true);
        return false;
    }
    std::int32_t power = 0;
    // "+5" passes, while "5.0" and "21" do not. Within this range, the nine characters the
    // mantissa box allows stay far below the float limit checked in joinedConstant.
    if (!wholeNumber(exponent, power) || power < -20 || power > 20) {
        refuse(
            T("25230::Please enter exponent in between ") + "-20" + T("25232:: to ") + "20" + ".",
            mModeTitle, *txtCalConstantExponent, true);
        return false;
    }
    // A pasted mantissa that is no number ("1.2.3") is refused as no positive value.
    float constant = 0;
    if (!joinedConstant(mantissa, exponent, constant)) {
        refuse(T("25229::Please enter value greater than 0."), mModeTitle, *txtCalConstantMantisa,
               true);
        return false;
    }
    // From here the window counts as accepted; a save method sets mCancelClick again if nothing
    // could be stored.
    mChamberName = chamber;
    mFactorName = factor;
    mCancelClick = false;
    return true;
}

// A refused entry returns with the window still open. A serial of 0 is passed on, and the save
// methods turn it into their failure message without sending a request.
void frmEditIonChamber::onOK() {
    if (!entriesPass()) {
        return;
    }
    const std::uint32_t serial = firstTavrin();
    switch (mEditMode) {
        case 1:
            saveNewChamber(serial);
            break;
        case 2:
            saveNewFactor(serial);
            break;
        case 3:
            saveEdit(serial);
            break;
        default:
            Hide();
            break;
    }
}

namespace {

// The factor the boxes describe; its id and mark are the caller's.
CalFactorRecord enteredFactor(CalFactorRecord factor, const std::string& name, float constant,
                              std::int32_t unitIndex) {
    // Works on a copy: passing a stored factor keeps its id and mark, while passing an empty
    // record gives 0 for both.
    const auto bytes = nameBytes(name);
    std::memcpy(factor.Name, bytes.data(), bytes.size());
    factor.CalConstant = constant;
    // With nothing chosen the index is -1, which is clamped to 0 and stored as unit 1.
    factor.CalConstantUnit = std::clamp(unitIndex, 0, 3) + 1;
    return factor;
}

// Copies the bytes as they are, so both records must keep the same field order and types. The
// assertion compares sizes only; two swapped fields of equal size would still compile, so change
// both types together.
NRCalFactorRecord asRequest(const CalFactorRecord& factor) {
    NRCalFactorRecord request{};
    static_assert(sizeof(request) == sizeof(factor));
    std::memcpy(&request, &factor, sizeof(request));
    return request;
}

// The stored bytes become text first. The comparison keeps case, so "Ic1" does not match "IC1".
bool sameName(const std::uint8_t (&stored)[15], const std::string& name) {
    return ByteArrayToString(std::span<const std::uint8_t>(stored)) == name;
}

}  // namespace

// The chamber is added first, because the factor's request needs its id. The state is touched only
// after the dosimeter has taken both, so a failure leaves the lists as they were.
void frmEditIonChamber::saveNewChamber(std::uint32_t serial) {
    LibraryState& state = libraryState();
    for (const IonChamberRecord& chamber : state.IonChambers) {
        if (sameName(chamber.Name, mChamberName)) {
            refuse(T("25235::Ion Chamber name already exists, please enter different name."),
                   mModeTitle, *txtICName, true);
            return;
        }
    }
    float constant = 0;
    // The result is not checked, because entriesPass has already accepted the same two texts.
    joinedConstant(txtCalConstantMantisa->Text(), txtCalConstantExponent->Text(), constant);
    const auto name = nameBytes(mChamberName);
    // The new chamber must go right after the last one held: with three held, the index has to be
    // 3 and still below kMaxIonChambers.
    const bool slotFree = mSelectedICIndex == static_cast<std::int32_t>(heldChambers(state)) &&
                          mSelectedICIndex < static_cast<std::int32_t>(kMaxIonChambers);
    // Any id but 0 is the dosimeter's: ids from 0x8000 read negative.
    const std::int16_t chamberId =
        serial != 0 && slotFree ? NR(NRAddNewIonChamber, serial, asName(name)) : std::int16_t{0};
    // An id of 0 stands for each failure here: no serial, no free slot, or a refusal by the
    // dosimeter. The window then closes as cancelled.
    if (chamberId == 0) {
        failureMessage(T("25254::Unable to add new Ion Chamber."), mModeTitle, serial);
        mCancelClick = true;
        Hide();
        return;
    }
    CalFactorRecord factor =
        enteredFactor(CalFactorRecord{}, mFactorName, constant, cmbCalConstantUnit->ListIndex());
    const NRCalFactorRecord request = asRequest(factor);
    const std::int16_t factorId =
        NR(NRAddNewCalFactor, serial, static_cast<std::uint16_t>(chamberId), &request);
    if (factorId == 0) {
        // The dosimeter must not keep a chamber the lists never show.
        if (!dosimeterLost(serial)) {
            // Takes back the chamber just added. The answer is not looked at, since the failure is
            // reported below either way.
            NR(NRDeleteIonChamber, serial, static_cast<std::uint16_t>(chamberId));
        }
        failureMessage(T("25253::Unable to add new Cal Factor."), mModeTitle, serial);
        mCancelClick = true;
        Hide();
        return;
    }
    // The request went out with an id of 0; the stored copy gets the id the dosimeter returned.
    factor.CalFactorID = factorId;
    mSelectedCFIndex = 0;
    // With no chambers held, the index is 0 and the blank record in the state is reused; with
    // three held, the size becomes 4. Resizing can move the records, so the reference is taken
    // afterwards.
    state.IonChambers.resize(static_cast<std::size_t>(mSelectedICIndex) + 1);
    IonChamberRecord& chamber = state.IonChambers[static_cast<std::size_t>(mSelectedICIndex)];
    chamber = IonChamberRecord{};
    std::memcpy(chamber.Name, name.data(), name.size());
    chamber.ChamberID = chamberId;
    chamber.CalFactors[0] = factor;
    chamber.NoOfCalFactors = 1;
    ++state.NoOfIonChambers;
    automation::skipOnError([&] {
        forms::MsgBox(T("25252::New Ion Chamber is added successfully."), forms::okOnly,
                      mModeTitle);
    });
    Hide();
}

// Names need to be unique only within the chamber, so the same factor name may stand in two
// chambers.
void frmEditIonChamber::saveNewFactor(std::uint32_t serial) {
    IonChamberRecord* chamber = heldChamber(libraryState(), mSelectedICIndex);
    if (chamber) {
        for (std::int32_t j = 0; j < factorCount(*chamber); ++j) {
            if (sameName(chamber->CalFactors[j].Name, mFactorName)) {
                refuse(T("25236::Cal Factor name already exists, please enter different name."),
                       mModeTitle, *txtCalFactorName, true);
                return;
            }
        }
    }
    float constant = 0;
    joinedConstant(txtCalConstantMantisa->Text(), txtCalConstantExponent->Text(), constant);
    // Only the slot after the chamber's last factor takes a new one.
    const bool slotFree =
        chamber && mSelectedCFIndex == factorCount(*chamber) && mSelectedCFIndex < 10;
    CalFactorRecord factor =
        enteredFactor(CalFactorRecord{}, mFactorName, constant, cmbCalConstantUnit->ListIndex());
    const NRCalFactorRecord request = asRequest(factor);
    // slotFree is true only when chamber is not null, and it is tested before the id is read from
    // it.
    const std::int16_t factorId = serial != 0 && slotFree
                                      ? NR(NRAddNewCalFactor, serial,
                                           static_cast<std::uint16_t>(chamber->ChamberID), &request)
                                      : std::int16_t{0};
    if (factorId == 0) {
        failureMessage(T("25253::Unable to add new Cal Factor."), mModeTitle, serial);
        mCancelClick = true;
        Hide();
        return;
    }
    factor.CalFactorID = factorId;
    // A factor id other than 0 means slotFree held, so chamber is not null and the index is at
    // most 9, the last place in the array.
    chamber->CalFactors[mSelectedCFIndex] = factor;
    // The new factor is the last one, so index 4 makes a count of 5.
    chamber->NoOfCalFactors = static_cast<std::uint8_t>(mSelectedCFIndex + 1);
    automation::skipOnError([&] {
        forms::MsgBox(T("25251::New Cal Factor is added successfully."), forms::okOnly, mModeTitle);
    });
    Hide();
}

// Name and factor go out as two requests, and each accepted part is stored by itself. The state
// then agrees with the dosimeter even when only one of them was taken.
void frmEditIonChamber::saveEdit(std::uint32_t serial) {
    LibraryState& state = libraryState();
    IonChamberRecord* chamber = heldChamber(state, mSelectedICIndex);
    CalFactorRecord* factor = chamber ? heldFactor(*chamber, mSelectedCFIndex) : nullptr;
    // Without a record to edit there is nothing to send, so the window closes as cancelled.
    if (!factor) {
        mCancelClick = true;
        Hide();
        return;
    }
    // The chamber's own record is left out, or saving it under an unchanged name would be refused
    // as a duplicate. The factor check below does the same.
    for (std::size_t i = 0; i < state.IonChambers.size(); ++i) {
        if (static_cast<std::int32_t>(i) != mSelectedICIndex &&
            sameName(state.IonChambers[i].Name, mChamberName)) {
            refuse(T("25235::Ion Chamber name already exists, please enter different name."),
                   mModeTitle, *txtICName, true);
            return;
        }
    }
    for (std::int32_t j = 0; j < factorCount(*chamber); ++j) {
        if (j != mSelectedCFIndex && sameName(chamber->CalFactors[j].Name, mFactorName)) {
            refuse(T("25236::Cal Factor name already exists, please enter different name."),
                   T("25255::Edit CF"), *txtCalFactorName, true);
            return;
        }
    }
    float constant = factor->CalConstant;
    joinedConstant(txtCalConstantMantisa->Text(), txtCalConstantExponent->Text(), constant);
    const auto name = nameBytes(mChamberName);
    const auto chamberId = static_cast<std::uint16_t>(chamber->ChamberID);
    // Both start false, so with a serial of 0 no request is sent and the failure path below runs.
    bool nameTaken = false;
    bool factorTaken = false;
    if (serial != 0) {
        nameTaken = NR(NREditIonChamber, serial, chamberId, asName(name)) == 1;
        // A dosimeter that stopped answering is not asked again.
        if (nameTaken || !dosimeterLost(serial)) {
            // Built from the stored factor, so the request carries the id of the factor to change.
            // The stored one is replaced only after the dosimeter confirms.
            const CalFactorRecord edited =
                enteredFactor(*factor, mFactorName, constant, cmbCalConstantUnit->ListIndex());
            const NRCalFactorRecord request = asRequest(edited);
            factorTaken = NR(NREditCalfactor, serial, chamberId, &request) == 1;
            if (factorTaken) {
                *factor = edited;
            }
        }
    }
    if (nameTaken) {
        std::memcpy(chamber->Name, name.data(), name.size());
    }
    if (!nameTaken || !factorTaken) {
        failureMessage(T("25290::Unable to save the Ion Chamber changes in the dosimeter."),
                       mModeTitle, serial);
        // Only a double failure counts as a cancel. If the name was taken and the factor was not,
        // the message still appears, but the flag stays false because the state has changed.
        mCancelClick = !nameTaken && !factorTaken;
    }
    Hide();
}

}  // namespace instrument
