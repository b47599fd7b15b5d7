// The survey view's frame: its controls, the result-view members, binding to the survey
// record, loading every page and switching pages.
#include "testlib/XResultMQSA.h"

#include "XResultMQSAShared.h"

#include <automation/dates.h>
#include <host/ILimitData.h>
#include <host/IStandardCollection.h>
#include <host/ITestElement.h>
#include <host/LanguageService.h>

#include "testlib/CConfigMQSA.h"
#include "testlib/CResultMQSA.h"

namespace testlib {

using namespace mqsa_view;

namespace {

// One row of the page table. The two texts are language keys of the form number::English text;
// help is looked up through raiseHelpText when the page opens. bottomComment picks the comment box
// for the page: true shows txtCommentBSide, false shows txtCommentRSide.
struct PageInfo {
    const char* entry;
    const char* help;
    bool bottomComment;
};

// Indexed directly by mPageIndex, so the order must stay in step with frames_ and with the case
// numbers in pageSpecificSteps. A page added here also needs a frame, a larger array size in both
// places and a new upper bound in the check before the lookup.
constexpr std::array<PageInfo, 10> kPages{{
    {"22658::General Information", "22851::Enter the General Information.", false},
    {"22659::Technique Chart",
     "22852::Enter values of Target, Filter, kVp, Density for different breast thickness in "
     "yellow color cells for Evaluation.",
     true},
    {"23008::Assembly Evaluation", "22848::Please select Pass, Fail or NA.", true},
    {"22660::Collimation",
     "22853::Enter Source to image receptor distance and values in yellow color cells for "
     "Collimation Assessment.",
     false},
    {"22661::Resolution",
     "22854::Enter X-ray tube manufacture, X-ray tube model and values in yellow color cells for "
     "Resolution.",
     false},
    {"22662::AEC",
     "22855::Enter AEC position, Density control, Small & Large ID and values in yellow color "
     "cells for AEC.",
     false},
    {"22663::Uniformity",
     "22856::Enter Screen Type, Processor used, Film Type, kVp Settings, Focal Spot, AEC Density "
     "control and values in yellow color cells for Uniformity.",
     false},
    {"22664::Artifact Eval",
     "22857::Enter Type of Attenuator, kVp Settings, Attenuator Thickness, Density control "
     "settings, values in yellow color cells for Artifact Evaluation. In check boxes - Check "
     "indicates acceptable & Uncheck indicates not acceptable.",
     false},
    {"22665::Image Quality",
     "22858::Enter Phantom used, Cassette size, AEC detector position, Cassette# and values in "
     "yellow color cells for Image quality.",
     false},
    {"22666::Viewbox", "22859::Enter the values in yellow color cells for Viewbox.", false},
}};

// A 16 x 16 box, ticked or empty, on the mask colour.
std::vector<std::uint32_t> drawBox(bool ticked) {
    // 0xC0 is 192, so this is the same grey as the RGB(192, 192, 192) set as ImageList1's mask
    // colour. The two must change together, or the margin around the box would be drawn instead of
    // masked out.
    constexpr std::uint32_t mask = 0xC0C0C0;
    constexpr std::uint32_t black = 0x000000;
    constexpr std::uint32_t white = 0xFFFFFF;
    std::vector<std::uint32_t> pixels(16 * 16, mask);
    // Running from 1 to 14 leaves a margin one pixel wide in the mask colour. Pixels are stored
    // row by row, so the box's top left corner (1, 1) is element 1 * 16 + 1 = 17.
    for (int y = 1; y <= 14; ++y) {
        for (int x = 1; x <= 14; ++x) {
            const bool edge = x == 1 || x == 14 || y == 1 || y == 14;
            pixels[static_cast<std::size_t>(y * 16 + x)] = edge ? black : white;
        }
    }
    // Drawn after the box, because the fill above would paint the tick white again.
    if (ticked) {
        // A tick: down from (4, 7) to (6, 10), then up to (11, 4), two pixels thick.
        const int points[][2] = {{4, 7}, {5, 8}, {6, 9}, {7, 8}, {8, 7}, {9, 6}, {10, 5}, {11, 4}};
        for (const auto& p : points) {
            // The second pass blackens the pixel below, which gives the thickness. The lowest
            // point, (6, 9), reaches row 10, element 10 * 16 + 6 = 166, still well inside the
            // border.
            for (int d = 0; d < 2; ++d) {
                pixels[static_cast<std::size_t>((p[1] + d) * 16 + p[0])] = black;
            }
        }
    }
    return pixels;
}

}  // namespace

// Builds the controls first, then the lookup tables grids_ and frames_, and after that connects
// the fields and translates the captions. That order matters: the tables copy the control pointers
// as they stand, so a control created after them would leave a null entry. No survey data is read
// here; that waits for Initialize.
XResultMQSA::XResultMQSA() : UserControl("XResultMQSA", 11715, 5175) {
    FontName("MS Sans Serif");
    std::int32_t unusedTab = 200;  // controls without a tab index of their own come last
    auto box = [&](const std::string& name, forms::VisualControl* in, double l, double t, double w,
                   double h, std::int32_t tab) {
        auto b = add<forms::TextBox>(name, in);
        b->Move(l, t, w, h);
        b->TabIndex(tab >= 0 ? tab : unusedTab++);
        return b;
    };
    // The width given counts even though the label sizes itself, because right-aligned captions
    // are placed by their right edge, left plus width. Captions are passed as language keys and
    // translated together at the end of the constructor.
    auto label = [&](const std::string& name, forms::VisualControl* in, double l, double t,
                     double w, double h, const std::string& caption, bool right, bool bold) {
        auto lbl = add<forms::Label>(name, in);
        lbl->Move(l, t, w, h);
        lbl->Alignment(right ? forms::alignRight : forms::alignLeft);
        lbl->FontBold(bold);
        lbl->Caption(caption);
        lbl->AutoSize(true);
        lbl->TabStop(false);
        return lbl;
    };
    // Page frames share the same top left corner in Picture1 and start hidden. lstMQSA_Click makes
    // one of them visible, so a page is changed by showing and hiding and not by moving.
    auto frame = [&](const std::string& name, double w, double h, const std::string& caption) {
        auto f = add<forms::Frame>(name, Picture1.get());
        f->Move(0, 0, w, h);
        f->Caption(caption);
        f->FontName("Arial");
        f->FontSize(9.75);
        f->FontBold(true);
        f->FontItalic(true);
        f->ForeColor(forms::sysHighlight);
        f->Visible(false);
        return f;
    };
    // Nothing is fixed, so heading texts sit in ordinary cells, and row 0 and column 0 can be
    // scrolled to and selected like the rest. pageSpecificSteps relies on this when it puts the
    // current cell at (0, 0).
    auto grid = [&](const std::string& name, forms::VisualControl* in, double l, double t, double w,
                    double h, std::int32_t rows, std::int32_t cols, std::int32_t tab) {
        auto g = add<forms::FlexGrid>(name, in);
        g->Move(l, t, w, h);
        g->FontName("MS Sans Serif");
        g->FixedRows(0);
        g->FixedCols(0);
        g->Rows(rows);
        g->Cols(cols);
        g->TopRow(0);
        g->LeftCol(0);
        g->TabIndex(tab);
        return g;
    };

    lstMQSA = add<forms::ListBox>("lstMQSA");
    // The width, 1575, is also where Picture1 begins, so the two numbers must be changed together.
    lstMQSA->Move(0, 0, 1575, 3375);
    lstMQSA->BackColor(forms::sysInactiveBorder);
    lstMQSA->TabIndex(55);
    Picture1 = add<forms::PictureBox>("Picture1");
    // Right of the page list: the layout places the comment boxes by the list's width.
    Picture1->Move(1575, 0, 10335, 5295);
    Picture1->BorderStyle(0);
    Picture1->TabIndex(56);
    // The page container takes no keys of its own: a Tab stop there would show no focus.
    Picture1->TabStop(false);
    // These two comment boxes lie outside the page frames, so pages share them and hiding a frame
    // does not hide them. Tab indexes 0 to 51 run through the pages in order, and 52 to 54 are the
    // comment boxes, which puts a comment after the fields of its page.
    txtCommentRSide = box("txtCommentRSide", nullptr, 120, 3480, 3135, 1335, 52);
    txtCommentBSide = box("txtCommentBSide", nullptr, 1560, 3360, 8895, 615, 53);
    // One line, as the survey configuration's editor: Enter moves it on and never breaks the
    // line, and what is typed past the cell's width scrolls within it, always in sight.
    txtEdit = box("txtEdit", nullptr, 120, 3840, 975, 285, 114);
    txtEdit->Visible(false);
    // Holds the ticked and empty boxes under the keys CHK and UNCHK. Initialize hands the list to
    // the checklist grid.
    ImageList1 = add<forms::ImageList>("ImageList1");
    ImageList1->MaskColor(forms::RGB(192, 192, 192));
    ImageList1->ListImages().Add({}, "CHK",
                                 std::make_shared<forms::Picture>("CHK", 16, 16, drawBox(true)));
    ImageList1->ListImages().Add({}, "UNCHK",
                                 std::make_shared<forms::Picture>("UNCHK", 16, 16, drawBox(false)));

    // Page 0
    fraGeneralInformation =
        frame("fraGeneralInformation", 9855, 3495, "22658::General Information");
    // A plain pointer to the frame being filled; the member keeps the ownership. It must be
    // pointed at the new frame before that page's controls are added, or they would land in the
    // previous page. Pages 2 and 9 pass their frame directly instead.
    auto* in = fraGeneralInformation.get();
    txtSite = box("txtSite", in, 1920, 240, 7695, 570, 0);
    txtSite->MultiLine(true);
    txtTech = box("txtTech", in, 1920, 850, 7695, 285, 1);
    txtRoomid = box("txtRoomid", in, 2040, 1665, 4000, 285, 2);
    DTPicker1 = add<forms::DTPicker>("DTPicker1", in);
    DTPicker1->Move(7695, 1665, 1935, 285);
    DTPicker1->TabIndex(3);
    // This start date is more than decoration: loadSurveyDate copies the picker's date into a
    // survey that has no day yet. A failure to set it does not stop the rest of the page from
    // being built.
    automation::skipOnError([&] { DTPicker1->Value(automation::DateSerial(2008, 5, 5)); });
    txtXRayUnitManufacturer = box("txtXRayUnitManufacturer", in, 2040, 2010, 4000, 285, 4);
    txtXrayUnitModel = box("txtXrayUnitModel", in, 7700, 2010, 1935, 285, 5);
    txtProcessorManufacturer = box("txtProcessorManufacturer", in, 2040, 2355, 4000, 285, 6);
    txtProcessorModel = box("txtProcessorModel", in, 7700, 2355, 1935, 285, 7);
    txtFilmManufacturer = box("txtFilmManufacturer", in, 2040, 2715, 4000, 285, 8);
    txtGenInfoFilmType = box("txtGenInfoFilmType", in, 7680, 2715, 1935, 285, 9);
    txtScreenManufacturer = box("txtScreenManufacturer", in, 2040, 3075, 4000, 285, 10);
    txtGenInfoScreenType = box("txtGenInfoScreenType", in, 7700, 3075, 1935, 285, 11);
    label("lblSite", in, 1005, 240, 810, 195, "22999::Site", true, false);
    label("lblTech", in, 195, 855, 1620, 195, "22994::Technologist(s)", true, false);
    label("lblEquipment", in, 645, 1320, 1290, 195, "23158::Equipment", true, false);
    label("lblRoomid", in, 765, 1665, 1170, 195, "22874::Room ID", true, false);
    label("lblDate", in, 6645, 1665, 885, 195, "22701::Date", true, false);
    // The left is negative because the right edge is what must line up: -360 + 2295 = 1935, the
    // same as 765 + 1170 for the room label. If a caption needs more room, lower the left and
    // raise the width by the same amount.
    label("lblXRayUnitManufacturer", in, -360, 2010, 2295, 195, "22876::X-Ray Unit Manufacturer",
          true, false);
    label("lblModel1", in, 6555, 2010, 975, 195, "22877::Model", true, false);
    label("lblProcessorManufacturer", in, -300, 2355, 2235, 195, "22988::Processor Manufacturer",
          true, false);
    label("lblModel2", in, 6555, 2355, 975, 195, "22877::Model", true, false);
    label("lblFilmManufacturer", in, 135, 2715, 1800, 195, "22981::Film Manufacturer", true, false);
    label("lblType1", in, 6630, 2715, 900, 195, "22996::Type", true, false);
    label("lblScreenManufacturer", in, -105, 3075, 2040, 195, "22990::Screen Manufacturer", true,
          false);
    label("lblType2", in, 6630, 3075, 900, 195, "22996::Type", true, false);

    // Page 1
    fraEvaluation = frame("fraEvaluation", 10095, 3375, "22659::Technique Chart");
    in = fraEvaluation.get();
    flxEvaluation = grid("flxEvaluation", in, 120, 600, 9855, 2655, 6, 13, 12);
    label("lblEvaluation", in, 120, 330, 5190, 240, "22980::Mammography Phototimer Technique Chart",
          false, true)
        ->FontSize(9.75);

    // Page 2
    fraGeneralTest = frame("fraGeneralTest", 10095, 3735, "23008::Assembly Evaluation");
    sGridResult = add<forms::SurveyGrid>("sGridResult", fraGeneralTest.get());
    sGridResult->Move(120, 240, 9135, 2895);
    sGridResult->FontName("MS Sans Serif");
    sGridResult->TabIndex(13);
    // Initialize gives the grid this same colour as its background, so a selected row does not
    // stand out by its background while the grid has the focus.
    sGridResult->HighlightBackColor(forms::sysWindowBackground);
    sGridResult->NoFocusHighlightBackColor(forms::sysHighlightText);

    // Page 3
    fraCollimation = frame("fraCollimation", 10095, 5175, "22645::Collimation Assessment");
    in = fraCollimation.get();
    txtSID = box("txtSID", in, 3120, 240, 1095, 285, 14);
    // The numbers in the names run against the layout. flxDeviation2 is the upper table, holds the
    // light-field deviations and stands under lblDeviation1; flxDeviation1 is the lower one, holds
    // the image receptor edge deviations and stands under lblDeviation2. Check the heading, not
    // the number, before changing either.
    flxDeviation2 = grid("flxDeviation2", in, 120, 780, 9500, 1575, 10, 6, 15);
    flxDeviation1 = grid("flxDeviation1", in, 120, 2655, 9495, 1320, 8, 6, 16);
    flxAlignment = grid("flxAlignment", in, 120, 4320, 9495, 675, 2, 6, 17);
    label("lblSID", in, 120, 240, 3375, 195, "22991::Source to image receptor distance (SID)",
          false, false);
    label("lblcm", in, 4320, 240, 750, 195, "22217::cm", false, false);
    lblDeviation1 = label("lblDeviation1", in, 120, 555, 4380, 195,
                          "22978::Deviation between X-ray field and light field", false, true);
    lblDeviation2 =
        label("lblDeviation2", in, 120, 2445, 5565, 195,
              "22979::Deviation between X-ray and edges of the image receptor", false, true);
    lblAlignment =
        label("lblAlignment", in, 120, 4080, 5880, 195,
              "22971::Alignment of chest-wall edges of compression paddle and film", false, true);

    // Page 4
    fraResolution = frame("fraResolution", 10095, 3375, "22661::Resolution");
    in = fraResolution.get();
    txtXrayTubeManufacturer = box("txtXrayTubeManufacturer", in, 2160, 300, 3135, 285, 18);
    txtXrayTubeModel = box("txtXrayTubeModel", in, 6740, 300, 2535, 285, 19);
    flxResolution = grid("flxResolution", in, 120, 720, 9255, 2655, 9, 6, 20);
    label("lblXrayTube", in, -240, 300, 2310, 195, "22998::X-ray Tube Manufacturer", true, false);
    label("lblModel", in, 5640, 300, 975, 195, "22877::Model", true, false);

    // Page 5
    fraAEC = frame("fraAEC", 10095, 5175, "22662::AEC");
    in = fraAEC.get();
    txtAECposition = box("txtAECposition", in, 1560, 240, 2295, 285, 21);
    txtDensityControl = box("txtDensityControl", in, 5760, 240, 2295, 285, 22);
    txtsmallcassetteID = box("txtsmallcassetteID", in, 1560, 550, 2295, 285, 23);
    txtLargecassetteID = box("txtLargecassetteID", in, 5760, 550, 2295, 285, 24);
    flxThicknesskvpTracking = grid("flxThicknesskvpTracking", in, 120, 1080, 7935, 735, 10, 8, 25);
    flxImageModeTracking = grid("flxImageModeTracking", in, 120, 2040, 6735, 975, 7, 8, 26);
    flxOverallAECPerformance = grid("flxOverallAECPerformance", in, 120, 3240, 6735, 615, 2, 8, 27);
    flxDensityControlFunction =
        grid("flxDensityControlFunction", in, 120, 4200, 6855, 855, 14, 6, 28);
    // A third comment box, placed inside the AEC frame and so visible at most on that page. It is
    // given the same text as the two shared boxes, and lstMQSA_Click hides it at the start of each
    // page change.
    Text1 = box("Text1", in, 8160, 240, 1815, 2175, 54);
    label("lblAECposition", in, 0, 240, 1455, 195, "22970::AEC Position", true, false);
    label("lblDensityControl", in, 4050, 240, 1605, 195, "22975::Density Control", true, false);
    label("lblSmallcassetteID", in, -330, 555, 1785, 195, "22992::Small Cassette ID", true, false);
    label("lblLargecassetteID", in, 3840, 555, 1815, 195, "22983::Large Cassette ID", true, false);
    lblThicknesskvpTracking = label("lblThicknesskvpTracking", in, 120, 855, 2730, 195,
                                    "22995::Thickness kVp Tracking", false, true);
    lblImageModeTracking = label("lblImageModeTracking", in, 120, 1800, 2445, 195,
                                 "22982::Image ModeTracking", false, true);
    lblOverallAECPerformance = label("lblOverallAECPerformance", in, 120, 3000, 2805, 195,
                                     "23155::Overall AEC Performance", false, true);
    lblDensityControlFunction = label("lblDensityControlFunction", in, 120, 3840, 2745, 195,
                                      "22976::Density Control Function", false, true);

    // Page 6
    fraUniformity = frame("fraUniformity", 10095, 4335, "22648::Uniformity of Screen Speed");
    in = fraUniformity.get();
    txtUniformityScreenType = box("txtUniformityScreenType", in, 1800, 260, 3000, 285, 29);
    txtProcessorused = box("txtProcessorused", in, 6960, 260, 3000, 285, 30);
    txtUniformityFilmType = box("txtUniformityFilmType", in, 1800, 600, 3000, 285, 31);
    txtkVpsetting = box("txtkVpsetting", in, 6960, 600, 3000, 285, 32);
    txtFocalspot = box("txtFocalspot", in, 1800, 960, 3000, 285, 33);
    txtAECdensitycontrol = box("txtAECdensitycontrol", in, 6960, 960, 3000, 285, 34);
    txtSmallCassetteSize = box("txtSmallCassetteSize", in, 960, 1450, 900, 285, 35);
    txtSmallCassetteFilmEmulsion =
        box("txtSmallCassetteFilmEmulsion", in, 3000, 1440, 1740, 285, 36);
    // In line with the small cassettes' size, clear of the section title above.
    txtLargeCassetteSize = box("txtLargeCassetteSize", in, 6000, 1450, 900, 285, 37);
    txtLargeCassetteFilmEmulsion =
        box("txtLargeCassetteFilmEmulsion", in, 8200, 1440, 1740, 285, 38);
    // The two cassette tables have the same size and stand side by side: 120 + 4905 = 5025, and
    // the second begins at 5055, a gap of 30.
    flxSmallCassettes = grid("flxSmallCassettes", in, 120, 1800, 4905, 2040, 35, 4, 39);
    flxLargeCassettes = grid("flxLargeCassettes", in, 5055, 1800, 4905, 2040, 35, 4, 40);
    label("lblScreentype", in, 240, 255, 1455, 195, "22129::Screen Type", true, false);
    label("lblProcessorused", in, 5190, 255, 1665, 195, "22989::Processor Used", true, false);
    label("lblFilmtype", in, 480, 600, 1215, 195, "22124::Film Type", true, false);
    label("lblkVpsetting", in, 5490, 600, 1365, 195, "22702::kVp Setting", true, false);
    label("lblFocalspot", in, 390, 960, 1305, 195, "22737::Focal Spot", true, false);
    label("lblAECdensitycontrol", in, 4890, 960, 1965, 195, "22968::AEC Density Control", true,
          false);
    label("lblSmallCassettes", in, 120, 1250, 1995, 195, "22993::Small Cassettes", false, true);
    label("lblLargeCassettes", in, 5160, 1250, 2025, 195, "22984::Large Cassettes", false, true);
    label("lblsmallFilmEmulsion", in, 1890, 1440, 1005, 195, "22985::Film Emulsion", true, false);
    label("lblLargesize", in, 5160, 1455, 705, 195, "22986::Size (cm)", true, false);
    label("lblLargeFilmEmulsion", in, 7080, 1440, 1005, 195, "22985::Film Emulsion", true, false);
    label("lblsmallsize", in, 150, 1455, 705, 195, "22986::Size (cm)", true, false);

    // Page 7
    fraArtifactEval = frame("fraArtifactEval", 9735, 3615, "22649::Artifact Evaluation");
    in = fraArtifactEval.get();
    txtTypeofattenuator = box("txtTypeofattenuator", in, 1920, 240, 2535, 285, 41);
    txtAEkVpsetting = box("txtAEkVpsetting", in, 7080, 240, 2535, 285, 42);
    txtAttenuatorThickness = box("txtAttenuatorThickness", in, 1920, 600, 2535, 285, 43);
    txtDensitycontrolsetting = box("txtDensitycontrolsetting", in, 7080, 600, 2535, 285, 44);
    flxArtifactEval = grid("flxArtifactEval", in, 120, 960, 9495, 2535, 13, 6, 45);
    label("lblTypeofattenuator", in, 0, 240, 1845, 195, "22997::Type of Attenuator", true, false);
    label("lblAEkVpsetting", in, 5640, 240, 1365, 195, "22702::kVp Setting", true, false);
    label("lblAttenuatorThickness", in, -240, 600, 2055, 195, "22972::Attenuator Thickness", true,
          false);
    label("lblDensitycontrolsetting", in, 4850, 600, 2145, 195, "22977::Density Control Setting",
          true, false);

    // Page 8
    fraImageQuality = frame("fraImageQuality", 8175, 3855, "22665::Image Quality");
    in = fraImageQuality.get();
    txtPhantomused = box("txtPhantomused", in, 2160, 240, 2055, 285, 46);
    txtCassettesize = box("txtCassettesize", in, 6000, 240, 1920, 285, 47);
    txtAECdetectorposition = box("txtAECdetectorposition", in, 2160, 550, 2055, 285, 48);
    txtCassette = box("txtCassette", in, 6000, 550, 1920, 285, 49);
    flxImageQuality = grid("flxImageQuality", in, 120, 870, 7815, 2655, 22, 4, 50);
    // In the frame: its place over a cell is the cell's place in the view less the frame's and
    // the page container's lefts (1680 as designed).
    DTPickerImageQuality = add<forms::DTPicker>("DTPickerImageQuality", in);
    DTPickerImageQuality->Move(2040, 960, 1095, 255);
    DTPickerImageQuality->TabIndex(117);
    // Starts hidden, as txtEdit does. The dates shown in the table are texts in its cells (1, 1)
    // and (1, 2), which loadFields writes.
    DTPickerImageQuality->Visible(false);
    // Shown in the locale's short date, as the date cells beside it are.
    automation::skipOnError(
        [&] { DTPickerImageQuality->Value(automation::DateSerial(2008, 12, 3)); });
    label("lblPhantomused", in, 480, 240, 1590, 195, "22987::Phantom Used", true, false);
    label("lblCassettesize", in, 4350, 240, 1500, 195, "22974::Cassette Size", true, false);
    label("lblAECdetectorposition", in, -60, 555, 2115, 195, "22969::AEC Detector Position", true,
          false);
    label("lblCassette", in, 4550, 555, 1305, 195, "22973::Cassette #", true, false);

    // Page 9
    fraViewbox = frame("fraViewbox", 9975, 3375, "22656::Viewbox Luminance and Room llluminance");
    flxViewboxLuminanceandRoomllluminance = grid("flxViewboxLuminanceandRoomllluminance",
                                                 fraViewbox.get(), 120, 255, 9735, 3000, 11, 5, 51);

    for (auto* comment : {txtCommentRSide.get(), txtCommentBSide.get(), Text1.get()}) {
        comment->MultiLine(true);
        comment->ScrollBars(2);
        comment->Text("23135::Enter your comments here");
    }
    // The position is the table number that gridOf takes: 2 gives flxDeviation1 and 3 gives
    // flxDeviation2. The null in front lets the numbers start at 1. flxOverallAECPerformance has
    // no number here, so gridOf cannot return it, although pageSpecificSteps prepares it with the
    // other AEC tables.
    grids_ = {nullptr,
              flxEvaluation,
              flxDeviation1,
              flxDeviation2,
              flxAlignment,
              flxResolution,
              flxThicknesskvpTracking,
              flxImageModeTracking,
              flxDensityControlFunction,
              flxSmallCassettes,
              flxLargeCassettes,
              flxArtifactEval,
              flxImageQuality,
              flxViewboxLuminanceandRoomllluminance};
    // Indexed by page number, in the same order as kPages.
    frames_ = {fraGeneralInformation, fraEvaluation, fraGeneralTest, fraCollimation,
               fraResolution,         fraAEC,        fraUniformity,  fraArtifactEval,
               fraImageQuality,       fraViewbox};

    // Called once the controls exist and both lookup tables are filled.
    connectFields();

    // Control start.
    skip([&] { host::languageService().TranslateControls("Halvex", Controls()); });
    // The boxes stay hidden until a page is chosen, when pageSpecificSteps shows the one that
    // fits. Hiding and colouring are separate steps, so a failure in one does not cost the other.
    for (auto* comment : {txtCommentBSide.get(), txtCommentRSide.get(), Text1.get()}) {
        skip([&] { comment->Visible(false); });
        skip([&] { comment->BackColor(kText); });
    }
    // Zero means that no grid's mouse wheel is hooked; UnInitialize puts it back to zero.
    mHookedGridHwnd = 0;
    mEnterKeyBusy = false;
}

XResultMQSA::~XResultMQSA() {
    // Control end.
    if (mMouseWheelScroll) {
        // Ends the hook on the editor's window while that window still exists. After UnInitialize
        // the helper is already released and this part is passed over. Both steps are wrapped
        // because an error must not leave a destructor.
        skip([&] { mMouseWheelScroll->UnInitMQSATB(txtEdit->hWnd(), true); });
    }
    skip([&] { UnhookGridMouseWheel(); });
}

// Returns the table with the given number, 1 to 13, or null for a number outside that range, so
// callers must test the result. The range test comes before the conversion to an unsigned index,
// where a negative number would turn into a huge one.
std::shared_ptr<forms::FlexGrid> XResultMQSA::gridOf(std::int32_t id) const {
    return id >= 1 && id <= 13 ? grids_[static_cast<std::size_t>(id)] : nullptr;
}

void XResultMQSA::Limits(const std::shared_ptr<host::ILimitData>& limits) {
    // A null argument leaves the standards taken earlier in place.
    skip([&] {
        if (limits) {
            mStandards = limits->Standards();
        }
    });
}

// Binds the view to one survey. The grid's look is set first, then the record is fetched, its
// heading rows are refreshed, and the pages, the date and the fields are loaded in that order.
// Without a record of the expected type it stops before the pages are built, and lstMQSA_Click
// then does nothing either.
void XResultMQSA::Initialize(bool, const std::shared_ptr<host::ITestElement>& mitelement) {
    // The checklist's look.
    skip([&] { sGridResult->ImageList(ImageList1.get()); });
    skip([&] { sGridResult->BackColor(forms::sysWindowBackground); });
    skip([&] { sGridResult->ForeColor(forms::sysWindowText); });
    skip([&] { sGridResult->BorderStyle(2); });
    skip([&] { sGridResult->GridLines(true); });
    skip([&] { sGridResult->RowMode(true); });
    skip([&] { sGridResult->HeaderButtons(true); });
    skip([&] { sGridResult->DisableIcons(false); });

    mTestElement = mitelement;
    std::shared_ptr<CConfigMQSA> config;
    // The cast gives null for a configuration of another type. That is tolerated: the survey still
    // loads, with the heading rows it already holds.
    skip([&] { config = std::dynamic_pointer_cast<CConfigMQSA>(mitelement->Configuration()); });
    skip([&] { mResultMQSA = std::dynamic_pointer_cast<CResultMQSA>(mitelement->Result()); });
    // The light-field table's two heading rows come from the configuration each time.
    skip([&] {
        if (!config || !mResultMQSA) {
            return;
        }
        auto table = mResultMQSA->DeviXrayLightField();
        // Kept in a local of its own because rows is taken by reference and must have something to
        // refer to for the whole loop.
        const automation::Variant configured = config->DeviXrayLightField();
        const auto& rows = configured.array();
        // Just rows 0 and 1 are replaced, over the six columns that flxDeviation2 has. The rows
        // from 2 on are left as the survey stored them.
        for (std::int32_t r = 0; r <= 1; ++r) {
            for (std::int32_t c = 0; c <= 5; ++c) {
                // Wrapped cell by cell, so a heading that cannot be read leaves the survey's own
                // text in that cell and the others are still copied.
                skip([&] { table(r, c) = rows(r, c).toString(); });
            }
        }
        // The changed table goes back through the setter, and loadFields later reads it from the
        // record to fill the grid. This step must therefore come before loadFields.
        mResultMQSA->DeviXrayLightField(table);
    });
    mEnterKeyBusy = false;
    if (!mResultMQSA) {
        return;
    }
    // Brings back the page that lstMQSA_Click last stored in the record, before the pages are
    // built.
    mPageIndex = mResultMQSA->pLBIndex();
    BuildMQSAPages();
    loadSurveyDate();
    loadFields();
}

// Brings the picker and the record into agreement. The day decides the direction: if it is filled,
// the record sets the picker; if it is empty, the picker sets the record. Needs a record, which
// Initialize has checked before the call.
void XResultMQSA::loadSurveyDate() {
    auto& r = *mResultMQSA;
    if (!r.Day().empty()) {
        // The three parts are read first and set in one write: set one by one, each set
        // would store the picker's other parts before they are read.
        setPickerDate(*DTPicker1, r.Day(), r.Month(), r.Year());
        // The text is made again from the picker, so it follows the current short date format and
        // not the one in use when the survey was stored.
        skip([&] { r.SurveyDate(automation::shortDateText(DTPicker1->Value())); });
    } else {
        // The parts are stored as plain numbers without leading zeros. With the picker still at
        // its start date, the record receives "5", "5" and "2008".
        skip([&] { r.Day(std::to_string(DTPicker1->Day())); });
        skip([&] { r.Month(std::to_string(DTPicker1->Month())); });
        skip([&] { r.Year(std::to_string(DTPicker1->Year())); });
        skip([&] { r.SurveyDate(automation::shortDateText(DTPicker1->Value())); });
    }
}

// Copies the record into the controls of the pages, whether or not they are visible. Each write is
// wrapped on its own, so a control that refuses its value does not keep the following ones from
// being filled. Needs a record, and Initialize must have refreshed the light-field headings first.
void XResultMQSA::loadFields() {
    auto& r = *mResultMQSA;
    auto text = [&](forms::TextBox& box, const std::string& value) {
        skip([&] { box.Text(value); });
    };
    // The table number goes along with the data, so the filler knows which table it is given.
    auto fill = [&](forms::FlexGrid& grid, const automation::Array<std::string>& table,
                    SurveyTableId id) { skip([&] { FillGridFromTable(grid, table, id); }); };
    text(*txtRoomid, r.RoomID());
    text(*txtXrayUnitModel, r.XrayUnitModel());
    text(*txtProcessorModel, r.ProcessorModel());
    text(*txtGenInfoScreenType, r.GenInfoScreenType());
    text(*txtAECdensitycontrol, r.AECdensityControl());
    text(*txtAECdetectorposition, r.AECdetectorPosition());
    text(*txtAECposition, r.AECposition());
    text(*txtAEkVpsetting, r.AEkVpSetting());
    text(*txtAttenuatorThickness, r.AttenuatorThickness());
    text(*txtCassette, r.Cassette());
    text(*txtCassettesize, r.CassetteSize());
    text(*txtDensityControl, r.DensityControl());
    text(*txtDensitycontrolsetting, r.DensityControlSetting());
    text(*txtFilmManufacturer, r.FilmManufacturer());
    text(*txtUniformityFilmType, r.UniformityFilmType());
    text(*txtFocalspot, r.FocalSpot());
    text(*txtkVpsetting, r.kVpSetting());
    text(*txtsmallcassetteID, r.SmallCassetteID());
    text(*txtLargecassetteID, r.LargeCassetteID());
    text(*txtLargeCassetteFilmEmulsion, r.LargeCassetteFilmEmulsion());
    text(*txtLargeCassetteSize, r.LargeCassetteSize());
    text(*txtXrayTubeModel, r.XrayTubeModel());
    text(*txtPhantomused, r.Phantom());
    text(*txtProcessorManufacturer, r.ProcessorManufacturer());
    text(*txtProcessorused, r.ProcessorUsed());
    text(*txtScreenManufacturer, r.ScreenManufacturer());
    text(*txtUniformityScreenType, r.UniformityScreenType());
    fill(*flxDeviation2, r.DeviXrayLightField(), SurveyTableId::DeviXrayLightField);
    fill(*flxDeviation1, r.DeviXrayEdgeImageReceptor(), SurveyTableId::DeviXrayEdgeImageReceptor);
    fill(*flxAlignment, r.Alignment(), SurveyTableId::Alignment);
    text(*txtSID, r.SID());
    text(*txtSite, r.Site());
    text(*txtSmallCassetteFilmEmulsion, r.SmallCassetteFilmEmulsion());
    text(*txtSmallCassetteSize, r.SmallCassetteSize());
    text(*txtTech, r.Technologist());
    text(*txtGenInfoFilmType, r.GenInfoFilmType());
    text(*txtTypeofattenuator, r.AttenuatorType());
    text(*txtXrayTubeManufacturer, r.XrayTubeManufacturer());
    text(*txtXRayUnitManufacturer, r.XrayUnitManufacturer());
    fill(*flxViewboxLuminanceandRoomllluminance, r.Viewbox(), SurveyTableId::Viewbox);
    fill(*flxImageQuality, r.ImageQuality(), SurveyTableId::ImageQuality);
    // The record keeps the two dates apart from the table. They are written after the table is
    // filled, because the fill would otherwise overwrite these cells.
    skip([&] { flxImageQuality->TextMatrix(1, 1, r.IQDate1()); });
    skip([&] { flxImageQuality->TextMatrix(1, 2, r.IQDate2()); });
    fill(*flxSmallCassettes, r.SmallCassettes(), SurveyTableId::SmallCassettes);
    fill(*flxLargeCassettes, r.LargeCassettes(), SurveyTableId::LargeCassettes);
    fill(*flxThicknesskvpTracking, r.ThicknesskVpTracking(), SurveyTableId::ThicknesskVpTracking);
    // This table and the artifact table further down have fillers of their own, which take no
    // table number.
    skip([&] { FillAECGridsFromTable(*flxImageModeTracking, r.ImageModeTracking()); });
    fill(*flxDensityControlFunction, r.DensityControlFunction(),
         SurveyTableId::DensityControlFunction);
    fill(*flxResolution, r.Resolution(), SurveyTableId::Resolution);
    fill(*flxEvaluation, r.Evaluation(), SurveyTableId::Evaluation);
    skip([&] { FillArtifactGridFromTable(*flxArtifactEval, r.ArtifactEvaluation()); });
}

// Ends the mouse hooks and lets go of the helper. The release comes last because both calls before
// it need the object. A second call finds no helper and does nothing.
void XResultMQSA::UnInitialize() {
    if (mMouseWheelScroll) {
        // The editor's hook ends too, or the control end could not end it once released.
        skip([&] { mMouseWheelScroll->UnInitMQSATB(txtEdit->hWnd(), true); });
        skip([&] { mMouseWheelScroll->UnInitMQSA(mHookedGridHwnd, true); });
        mHookedGridHwnd = 0;
        mMouseWheelScroll.reset();
    }
}

// --- page switch

void XResultMQSA::lstMQSA_Click() {
    // Without a survey record there is no page to store and no comment to show. Otherwise the
    // steps below store the new page, hide the floating editor, switch the frames, load the page's
    // comment, prepare its tables and lay the view out again.
    if (!mResultMQSA) {
        return;
    }
    automation::Array<std::string> comments;
    // If this fails, the array stays empty, the lookup further down fails too, and the page shows
    // the placeholder.
    skip([&] { comments = mResultMQSA->pComment(); });
    skip([&] {
        const std::int32_t index = lstMQSA->ListIndex();
        // The page number is kept in one byte, so the range is checked before the cast: -1, the
        // index when nothing is selected, would become 255, and 256 would become 0. Raising the
        // error inside the wrapped step leaves mPageIndex at the previous page.
        if (index < 0 || index > 255) {
            automation::raise(6);
        }
        mPageIndex = static_cast<std::uint8_t>(index);
    });
    skip([&] { mResultMQSA->pLBIndex(mPageIndex); });
    mEnterKeyBusy = false;
    // The editor does not belong to a page frame, so it would stay on the screen over the new page
    // if it were not hidden here.
    skip([&] { txtEdit->Visible(false); });
    skip([&] { Text1->Visible(false); });
    // Lists each of the ten pages once, so after the loop just the chosen frame is visible. For a
    // page number above 9 no frame matches and they all end up hidden.
    const std::array<std::size_t, 10> order{0, 1, 3, 4, 5, 6, 7, 8, 9, 2};
    for (const std::size_t page : order) {
        skip([&] { frames_[page]->Visible(page == mPageIndex); });
    }
    const std::string placeholder = Lang("23153::Enter your comments here:");
    std::string comment;
    skip([&] { comment = comments(mPageIndex); });
    std::array<forms::TextBox*, 3> boxes{txtCommentRSide.get(), txtCommentBSide.get(), Text1.get()};
    // A stored comment equal to the translated placeholder counts as no comment. Without that test
    // the prompt would appear in black, as if the user had written it.
    if (!comment.empty() && comment != placeholder) {
        for (auto* b : boxes) {
            skip([&] { b->Text(comment); });
        }
        // Takes away the grey that a page without a comment leaves behind.
        for (auto* b : boxes) {
            b->ForeColor(0);
        }
    } else {
        for (auto* b : boxes) {
            b->ForeColor(forms::sysGrayText);
            skip([&] { b->Text(placeholder); });
        }
    }
    // Runs before the layout step, because it decides which comment box is visible and sizes the
    // columns of the page's tables.
    pageSpecificSteps();
    skip([&] { UserControl_Resize(); });
}

// Turns a language key into text and passes it to listeners through the event. The lookup is made
// at each call, so nothing has to be refreshed here after a change of language.
void XResultMQSA::raiseHelpText(const std::string& key) {
    std::string text = Lang(key);
    RaiseEvent(MQSAHelpText, "MQSAHelpText", text);
}

// Does what depends on the page: sends its help text, picks the comment box, sets the current
// table and prepares the tables on the page. Called from lstMQSA_Click after mPageIndex has been
// set.
void XResultMQSA::pageSpecificSteps() {
    // mPageIndex is a byte and can also come from the stored record, so values from 10 to 255 are
    // possible and would read past the end of kPages.
    if (mPageIndex > 9) {
        return;
    }
    const PageInfo& page = kPages[mPageIndex];
    raiseHelpText(page.help);
    // The two lines test the same flag with the boxes exchanged, so one box is hidden and the
    // other shown. Page 1 has the flag set: txtCommentRSide goes and txtCommentBSide appears. Page
    // 3 does the reverse.
    skip([&] { (page.bottomComment ? txtCommentRSide : txtCommentBSide)->Visible(false); });
    skip([&] { (page.bottomComment ? txtCommentBSide : txtCommentRSide)->Visible(true); });
    // Collects the flex grids on the page. mCurrentGrid is a single table, the one the page starts
    // with, while the preparation below covers every table collected.
    std::vector<std::shared_ptr<forms::FlexGrid>> prepared;
    switch (mPageIndex) {
        case 1:
            mCurrentGrid = flxEvaluation;
            prepared = {flxEvaluation};
            break;
        case 3:
            mCurrentGrid = flxDeviation2;
            prepared = {flxDeviation1, flxDeviation2, flxAlignment};
            break;
        case 4:
            mCurrentGrid = flxResolution;
            prepared = {flxResolution};
            break;
        case 5:
            mCurrentGrid = flxThicknesskvpTracking;
            prepared = {flxThicknesskvpTracking, flxImageModeTracking, flxDensityControlFunction,
                        flxOverallAECPerformance};
            break;
        case 6:
            mCurrentGrid = flxSmallCassettes;
            prepared = {flxLargeCassettes, flxSmallCassettes};
            break;
        case 7:
            mCurrentGrid = flxArtifactEval;
            prepared = {flxArtifactEval};
            break;
        case 8:
            mCurrentGrid = flxImageQuality;
            prepared = {flxImageQuality};
            break;
        case 9:
            mCurrentGrid = flxViewboxLuminanceandRoomllluminance;
            prepared = {flxViewboxLuminanceandRoomllluminance};
            break;
        // Pages 0 and 2 have no flex grid. Nothing is prepared for them, and mCurrentGrid keeps
        // the table of the page shown before.
        default:
            break;
    }
    // Fits the columns to the page's tables and puts the current cell at the top left. The steps
    // are wrapped separately, so a table whose columns cannot be sized still gets its start cell.
    for (const auto& g : prepared) {
        skip([&] { AutoSizeGridColumns(*g); });
        skip([&] { g->Row(0); });
        skip([&] { g->Col(0); });
    }
}

// --- the checklist's result

void XResultMQSA::ShowTestResult(const std::shared_ptr<host::ITestElement>& iteTest, std::uint8_t) {
    // Fills the checklist grid from the measurements of the test's result. The result is held
    // twice: as the general interface, which supplies the measurements, and as the survey record,
    // which the rest of the view works on.
    std::shared_ptr<host::IResultData> result;
    skip([&] { result = iteTest->Result(); });
    // Replaces the record the view is bound to. If the result is missing or of another type it
    // becomes null, and page clicks are then ignored.
    mResultMQSA = std::dynamic_pointer_cast<CResultMQSA>(result);
    // Drawing is held back while the rows change and turned on again at the end. Errors while
    // reading or showing an item are caught inside the loop, so they do not leave the grid
    // switched off.
    sGridResult->Redraw(false);
    if (result) {
        std::int32_t row = 0;
        std::int32_t count = 0;
        skip([&] { count = result->MeasurementCount(); });
        // Measurements are numbered from 1. The count stays 0 if it cannot be read, and the loop
        // is then not entered.
        for (std::int32_t i = 1; i <= count && i <= 255; ++i) {
            row += 1;
            // Moves past the heading rows, which hold no measurement. Items 1 to 13 go to rows 2
            // to 14. Item 14 arrives at 15, is moved to 16, which is a heading too, and ends at
            // 17. Item 25 goes to row 29 and item 36 to row 41. The numbers must stay in ascending
            // order, or two headings in a row would not both be passed.
            for (const std::int32_t heading : {1, 15, 16, 28, 40}) {
                if (row == heading) {
                    row += 1;
                }
            }
            // The row has already been advanced, so an item that cannot be read leaves its own row
            // untouched and the later items keep their places.
            skip([&] {
                const auto item = result->Measurement(i);
                // The row is checked apart from i because it runs ahead by up to five: item 250
                // goes to row 255, the last that fits in a byte, and item 251 would need 256,
                // which the cast would turn into 0.
                if (item && row <= 255) {
                    ShowAssemblyItemStatus(item, static_cast<std::uint8_t>(row));
                }
            });
        }
    }
    sGridResult->Redraw(true);
}

}  // namespace testlib
