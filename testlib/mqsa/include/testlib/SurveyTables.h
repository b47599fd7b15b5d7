// The survey tables of the mammography survey record, as data: each table's name, bounds and
// the label cells that a new record writes (a heading or row label, one cell at a time). The
// record creates its labels from here; loading a stored survey restores them from here.
//
// A label cell's text is the user-language text of its key followed by its suffix unchanged;
// a cell without a key holds its suffix alone (a blank " ", two blanks, "-4", "0"). Every key
// is looked up on its own, also where an earlier cell used the same key.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <automation/array.h>

namespace testlib {

// In the order a new record creates the tables.
enum class SurveyTableId : std::uint8_t {
    // The enumerators take the values 0 to 12 in sequence, and surveyTable and isSurveyNumberCell
    // use that value directly as an array position. A table inserted, removed or moved here needs
    // the same change at the same position in kSurveyTables and kSurveyNumberCells; otherwise a
    // lookup returns another table's bounds or blocks without any error.
    Evaluation,
    DeviXrayLightField,
    DeviXrayEdgeImageReceptor,
    Alignment,
    Resolution,
    ThicknesskVpTracking,
    DensityControlFunction,
    // SmallCassettes and LargeCassettes have the same bounds, 35 by 4, and share one set of number
    // blocks, but each has its own label list.
    SmallCassettes,
    LargeCassettes,
    ArtifactEvaluation,
    ImageQuality,
    Viewbox,
    // Holds the highest value, 12, which is why the arrays indexed by this enum have 13 entries. A
    // table added after it needs those array sizes raised as well.
    ImageModeTracking,
};

// One entry describes exactly one cell. A heading that covers several columns is therefore listed
// once per column with the same key, and the cell's text is always the looked-up key text plus the
// suffix.
struct SurveyLabel {
    // Row and column count from 0 and have to lie inside the bounds that kSurveyTables gives for
    // the table, since a cell the table lacks is skipped and its label never appears.
    std::int32_t row;
    std::int32_t column;
    // The view refers to a string literal in the lists below, so it stays valid for the whole run.
    // An entry built from a temporary string would leave it dangling.
    std::string_view key;     // "number::default text"; empty: no lookup
    // With an empty key this is the whole cell text, so a suffix of " " gives a cell holding one
    // space, which does not compare equal to an empty string.
    std::string_view suffix;  // appended to the looked-up text
};

// Ties a table's bounds to its labels. It owns nothing: name and labels refer to constants with
// static storage, so copies of it are cheap and stay valid.
struct SurveyTable {
    // Repeats the entry's own position in kSurveyTables. The lookup goes by position and does not
    // compare this field, so the two have to be kept equal by hand.
    SurveyTableId id;
    // Spelled exactly like the enumerator in each of the thirteen entries.
    std::string_view name;  // the record's field and property name
    // A count, not a last index: Evaluation with 6 rows and 13 columns ends at cell (5, 12).
    // SurveyCellBlock below uses inclusive last indexes instead, so numbers can't be carried over
    // from one to the other unchanged.
    std::int32_t rows;      // rows 0 to rows - 1
    std::int32_t columns;   // columns 0 to columns - 1
    // May leave cells out. Whatever is not listed is not written by the label pass, so a gap in a
    // list keeps the cell's present content.
    std::span<const SurveyLabel> labels;
};

// Rows 0 and 1 are a two-level heading and rows 2 to 10 have their label in column 0. The suffix
// numbers the reading areas: cell (1, 2) is the text of key 22684 followed by " 2", so one
// translated text serves three columns. Column 4 has the same text in both heading rows because it
// has no reading areas below it.
inline constexpr SurveyLabel kViewboxLabels[] = {
    {0, 0, "", " "},
    {0, 1, "22682::Radiologist's Viewboxes", ""},
    {0, 2, "22682::Radiologist's Viewboxes", ""},
    {0, 3, "22682::Radiologist's Viewboxes", ""},
    {0, 4, "22683::Technologist's Viewboxes", ""},
    {1, 0, "", " "},
    {1, 1, "22684::Reading Area", " 1"},
    {1, 2, "22684::Reading Area", " 2"},
    {1, 3, "22684::Reading Area", " 3"},
    {1, 4, "22683::Technologist's Viewboxes", ""},
    {2, 0, "22673::Viewbox location", ""},
    {3, 0, "22674::Viewbox luminance (cd/m2)", ""},
    {4, 0, "22675::Illuminance on viewbox surface (lux)", ""},
    {5, 0, "22676::Illuminance seen by observer (lux)", ""},
    {6, 0, "22677::Dirt and Marks (y/n)", ""},
    {7, 0, "22678::Color Difference (y/n)", ""},
    {8, 0, "22679::Luminance Difference (y/n)", ""},
    {9, 0, "22680::Uniformity (y/n)", ""},
    {10, 0, "22681::Functioning Masks (y/n)", ""},
};

// Columns 1 and 2 hold the previous and the current film, column 3 the comments, which start as
// one or two spaces. In the change rows 5, 6, 8, 12, 15, 18 and 21 the label also fills column 1,
// because a change has a value for the current film only. kImageQualityNumbers leaves out those
// same seven cells, so a row that becomes or stops being a change row must be altered in both
// places.
inline constexpr SurveyLabel kImageQualityLabels[] = {
    {0, 1, "22721::Previous Film", ""},
    {0, 2, "22722::Current Film", ""},
    {0, 3, "22723::Comments", ""},
    {1, 0, "22701::Date", ""},
    {1, 3, "", " "},
    {2, 0, "22702::kVp Setting", ""},
    {2, 3, "", " "},
    {3, 0, "22975::Density control", ""},
    {3, 3, "", " "},
    {4, 0, "22704::Phototimed mAs", ""},
    {4, 3, "", " "},
    {5, 0, "22705::mAs change", ""},
    {5, 1, "22705::mAs change", ""},
    {5, 3, "", " "},
    {6, 0, "22706::% mAs change = mAs change/mAsx100", ""},
    {6, 1, "22706::% mAs change = mAs change/mAsx100", ""},
    {6, 3, "", " "},
    {7, 0, "22707::Background density", ""},
    {7, 3, "", "  "},
    {8, 0, "22708::Background density change", ""},
    {8, 1, "22708::Background density change", ""},
    {8, 3, "", "  "},
    {9, 0, "22709::Density outside disc", ""},
    {9, 3, "", " "},
    {10, 0, "23168::Density inside disc", ""},
    {10, 3, "", " "},
    {11, 0, "22710::Density diff = outside-inside", ""},
    {11, 3, "", " "},
    {12, 0, "22712::Density difference change", ""},
    {12, 1, "22712::Density difference change", ""},
    {12, 3, "", " "},
    {13, 0, "22711::Number of fibers seen", ""},
    {13, 3, "", "  "},
    {14, 0, "22713::Fibers seen after deduction", ""},
    {14, 3, "", "  "},
    {15, 0, "22714::Fiber change", ""},
    {15, 1, "22714::Fiber change", ""},
    {15, 3, "", "  "},
    {16, 0, "22715::Number of speck groups seen", ""},
    {16, 3, "", " "},
    {17, 0, "22716::Speck groups after deduction", ""},
    {17, 3, "", " "},
    {18, 0, "22717::Speck group change", ""},
    {18, 1, "22717::Speck group change", ""},
    {18, 3, "", " "},
    {19, 0, "22718::Number of masses seen", ""},
    {19, 3, "", "  "},
    {20, 0, "22719::Masses seen after deduction", ""},
    {20, 3, "", "  "},
    {21, 0, "22720::Mass change", ""},
    {21, 1, "22720::Mass change", ""},
    {21, 3, "", "  "},
};

// Rows 2 to 4 are left free for three control cassettes and rows 8 to 30 for 23 other cassettes;
// the rows between and after them are headings and statistics. A statistics label fills columns 0
// to 2, leaving column 3, the density column, for the value. Moving a row here also means moving
// the blocks in kCassettesNumbers.
inline constexpr SurveyLabel kSmallCassettesLabels[] = {
    {0, 0, "22724::Cassette ID", ""},
    {0, 1, "22725::Artifacts", ""},
    {0, 2, "22103::mAs", ""},
    {0, 3, "22727::Density", ""},
    {1, 0, "22728::Control Cassette", ""},
    {1, 1, "", " "},
    {1, 2, "", " "},
    {1, 3, "", " "},
    {5, 0, "22729::Mean of control cassette densities", ""},
    {5, 1, "22729::Mean of control cassette densities", ""},
    {5, 2, "22729::Mean of control cassette densities", ""},
    {6, 0, "22730::Standard deviation of control cassette densities", ""},
    {6, 1, "22730::Standard deviation of control cassette densities", ""},
    {6, 2, "22730::Standard deviation of control cassette densities", ""},
    {7, 0, "22731::Other Cassettes", ""},
    {7, 1, "", " "},
    {7, 2, "", " "},
    {7, 3, "", " "},
    {31, 0, "22732::Mean Density", ""},
    {31, 1, "22732::Mean Density", ""},
    {31, 2, "22732::Mean Density", ""},
    {32, 0, "22733::Minimum Density", ""},
    {32, 1, "22733::Minimum Density", ""},
    {32, 2, "22733::Minimum Density", ""},
    {33, 0, "23154::Maximum Density", ""},
    {33, 1, "23154::Maximum Density", ""},
    {33, 2, "23154::Maximum Density", ""},
    {34, 0, "22734::Density Range", ""},
    {34, 1, "22734::Density Range", ""},
    {34, 2, "22734::Density Range", ""},
};

// Cell for cell the same as kSmallCassettesLabels. Both tables use kCassettesNumbers, so a row
// moved in only one of the two lists would put that table's labels and number cells out of step.
inline constexpr SurveyLabel kLargeCassettesLabels[] = {
    {0, 0, "22724::Cassette ID", ""},
    {0, 1, "22725::Artifacts", ""},
    {0, 2, "22103::mAs", ""},
    {0, 3, "22727::Density", ""},
    {1, 0, "22728::Control Cassette", ""},
    {1, 1, "", " "},
    {1, 2, "", " "},
    {1, 3, "", " "},
    {5, 0, "22729::Mean of control cassette densities", ""},
    {5, 1, "22729::Mean of control cassette densities", ""},
    {5, 2, "22729::Mean of control cassette densities", ""},
    {6, 0, "22730::Standard deviation of control cassette densities", ""},
    {6, 1, "22730::Standard deviation of control cassette densities", ""},
    {6, 2, "22730::Standard deviation of control cassette densities", ""},
    {7, 0, "22731::Other Cassettes", ""},
    {7, 1, "", " "},
    {7, 2, "", " "},
    {7, 3, "", " "},
    {31, 0, "22732::Mean Density", ""},
    {31, 1, "22732::Mean Density", ""},
    {31, 2, "22732::Mean Density", ""},
    {32, 0, "22733::Minimum Density", ""},
    {32, 1, "22733::Minimum Density", ""},
    {32, 2, "22733::Minimum Density", ""},
    {33, 0, "23154::Maximum Density", ""},
    {33, 1, "23154::Maximum Density", ""},
    {33, 2, "23154::Maximum Density", ""},
    {34, 0, "22734::Density Range", ""},
    {34, 1, "22734::Density Range", ""},
    {34, 2, "22734::Density Range", ""},
};

// Rows 0 to 3 are headings and rows 4 to 7 the phantom thicknesses, 2 cm times (row - 3): row 4 is
// 2 cm, row 7 is 8 cm. Row 9 holds the values under the headings of row 8: the mean in columns 0
// and 1, then two ranges written as a lower value, "To" and an upper value in columns 2 to 4 and 5
// to 7. The blanks in rows 2 and 9 are starting contents of value cells, not headings.
inline constexpr SurveyLabel kThicknesskVpTrackingLabels[] = {
    {0, 0, "22128::Imaging mode", ""},
    {0, 1, "22736::Small image receptor with grid", ""},
    {0, 2, "22736::Small image receptor with grid", ""},
    {0, 3, "22736::Small image receptor with grid", ""},
    {0, 4, "22736::Small image receptor with grid", ""},
    {0, 5, "22736::Small image receptor with grid", ""},
    {0, 6, "22736::Small image receptor with grid", ""},
    {0, 7, "22736::Small image receptor with grid", ""},
    {1, 0, "22737::Focal Spot", ""},
    {1, 1, "22738::Large Focal Spot", ""},
    {1, 2, "22738::Large Focal Spot", ""},
    {1, 3, "22738::Large Focal Spot", ""},
    {1, 4, "22738::Large Focal Spot", ""},
    {1, 5, "22738::Large Focal Spot", ""},
    {1, 6, "22738::Large Focal Spot", ""},
    {1, 7, "22738::Large Focal Spot", ""},
    {2, 0, "22110::mA", ""},
    {2, 1, "", " "},
    {2, 2, "", " "},
    {2, 3, "", " "},
    {2, 4, "", " "},
    {2, 5, "", " "},
    {2, 6, "", " "},
    {2, 7, "", " "},
    {3, 0, "22565::Phantom thickness", ""},
    {3, 1, "22741::Image ID", ""},
    {3, 2, "22126::AEC Mode", ""},
    {3, 3, "22743::Target-Filter", ""},
    {3, 4, "22524::kVp", ""},
    {3, 5, "22977::Density Control Setting", ""},
    {3, 6, "22103::mAs", ""},
    {3, 7, "22747::Film Optical Density", ""},
    {4, 0, "22748::2 cm", ""},
    {5, 0, "22749::4 cm", ""},
    {6, 0, "22750::6 cm", ""},
    {7, 0, "22751::8 cm", ""},
    {8, 0, "22752::Mean Optical Density (2-6 cm)", ""},
    {8, 1, "22752::Mean Optical Density (2-6 cm)", ""},
    {8, 2, "22753::Optical Density Range", ""},
    {8, 3, "22753::Optical Density Range", ""},
    {8, 4, "22753::Optical Density Range", ""},
    {8, 5, "22754::MQSA Allowed Optical Density Range", ""},
    {8, 6, "22754::MQSA Allowed Optical Density Range", ""},
    {8, 7, "22754::MQSA Allowed Optical Density Range", ""},
    {9, 0, "", " "},
    {9, 1, "", " "},
    {9, 3, "22755::To", ""},
    {9, 6, "22755::To", ""},
};

// Built like the thickness table, but with one heading row more above the results: headings in row
// 9 and values in row 10, where the thickness table uses 8 and 9. Rows 4 to 6 are the three
// imaging modes and row 7 is a blank spacer across all eight columns. The blanks in rows 0 and 10
// are starting contents of cells that kImageModeTrackingNumbers also lists.
inline constexpr SurveyLabel kImageModeTrackingLabels[] = {
    {0, 0, "22110::mA", ""},
    {0, 1, "", " "},
    {0, 2, "", " "},
    {0, 3, "", " "},
    {0, 4, "", " "},
    {0, 5, "", " "},
    {0, 6, "", " "},
    {0, 7, "", " "},
    {1, 0, "22565::Phantom thickness", ""},
    {1, 1, "", " "},
    {1, 2, "", " "},
    {1, 3, "", " "},
    {1, 4, "", " "},
    {1, 5, "", " "},
    {1, 6, "", " "},
    {1, 7, "", " "},
    {2, 0, "22743::Target-Filter", ""},
    {2, 1, "22757::Mo/Mo", ""},
    {2, 2, "22757::Mo/Mo", ""},
    {2, 3, "22757::Mo/Mo", ""},
    {2, 4, "22757::Mo/Mo", ""},
    {2, 5, "22757::Mo/Mo", ""},
    {2, 6, "22757::Mo/Mo", ""},
    {2, 7, "22757::Mo/Mo", ""},
    {3, 0, "22128::Imaging mode", ""},
    {3, 1, "22741::Image ID", ""},
    {3, 2, "22126::AEC Mode", ""},
    {3, 3, "22743::Target-Filter", ""},
    {3, 4, "22524::kVp", ""},
    {3, 5, "22977::Density Control Setting", ""},
    {3, 6, "22103::mAs", ""},
    {3, 7, "22747::Film Optical Density", ""},
    {4, 0, "22758::Small Grid", ""},
    {5, 0, "22759::Large Grid", ""},
    {6, 0, "22760::Magnification/no grid", ""},
    {7, 0, "", " "},
    {7, 1, "", " "},
    {7, 2, "", " "},
    {7, 3, "", " "},
    {7, 4, "", " "},
    {7, 5, "", " "},
    {7, 6, "", " "},
    {7, 7, "", " "},
    {8, 0, "22761::Overall AEC Performance", ""},
    {8, 1, "22761::Overall AEC Performance", ""},
    {8, 2, "22761::Overall AEC Performance", ""},
    {8, 3, "22761::Overall AEC Performance", ""},
    {8, 4, "22761::Overall AEC Performance", ""},
    {8, 5, "22761::Overall AEC Performance", ""},
    {8, 6, "22761::Overall AEC Performance", ""},
    {8, 7, "22761::Overall AEC Performance", ""},
    {9, 0, "22762::Mean Optical Density", ""},
    {9, 1, "22762::Mean Optical Density", ""},
    {9, 2, "22753::Optical Density Range", ""},
    {9, 3, "22753::Optical Density Range", ""},
    {9, 4, "22753::Optical Density Range", ""},
    {9, 5, "22763::Recommended Optical Density Range", ""},
    {9, 6, "22763::Recommended Optical Density Range", ""},
    {9, 7, "22763::Recommended Optical Density Range", ""},
    {10, 0, "", " "},
    {10, 1, "", " "},
    {10, 3, "22755::To", ""},
    {10, 6, "22755::To", ""},
};

// Rows 5 to 13 are the nine density steps, with the step equal to row - 9: row 5 is "-4", row 9
// the normal setting and row 13 "+4". Only the normal step has a key, as it contains a word to
// translate; the others are plain numbers held in the suffix. Rows 3 and 4 form a double heading,
// so columns 0 to 3 repeat their text and columns 4 and 5 split into two headings under "Relative
// to Normal".
inline constexpr SurveyLabel kDensityControlFunctionLabels[] = {
    {0, 0, "22128::Imaging mode", ""},
    {0, 1, "22758::Small Grid", ""},
    {0, 2, "22758::Small Grid", ""},
    {0, 3, "22737::Focal Spot", ""},
    {0, 4, "23001::Large", ""},
    {0, 5, "23001::Large", ""},
    {1, 0, "22110::mA", ""},
    {1, 1, "", " "},
    {1, 2, "", " "},
    {1, 3, "22524::kVp", ""},
    {1, 4, "", " "},
    {1, 5, "", " "},
    {2, 0, "22565::Phantom thickness", ""},
    {2, 1, "", " "},
    {2, 2, "", " "},
    {2, 3, "22724::Cassette ID", ""},
    {2, 4, "", " "},
    {2, 5, "", " "},
    {3, 0, "22977::Density Control Setting", ""},
    {3, 1, "22741::Image ID", ""},
    {3, 2, "22103::mAs", ""},
    {3, 3, "22766::Measured Optical Density", ""},
    {3, 4, "22765::Relative to Normal", ""},
    {3, 5, "22765::Relative to Normal", ""},
    {4, 0, "22977::Density Control Setting", ""},
    {4, 1, "22741::Image ID", ""},
    {4, 2, "22103::mAs", ""},
    {4, 3, "22766::Measured Optical Density", ""},
    {4, 4, "22767::% mAs change", ""},
    {4, 5, "22768::Optical Density Change", ""},
    {5, 0, "", "-4"},
    {5, 1, "", "1"},
    {6, 0, "", "-3"},
    {6, 1, "", "2"},
    {7, 0, "", "-2"},
    {7, 1, "", "3"},
    {8, 0, "", "-1"},
    {8, 1, "", "4"},
    {9, 0, "22777::0 (normal)", ""},
    {9, 1, "", "5"},
    {10, 0, "", "+1"},
    {10, 1, "", "6"},
    {11, 0, "", "+2"},
    {11, 1, "", "7"},
    {12, 0, "", "+3"},
    {12, 1, "", "8"},
    {13, 0, "", "+4"},
    {13, 1, "", "10"},
};

// Columns 0 and 1 are both label columns here, so the data starts at column 2. The text is the
// same in both columns except in rows 7 and 8, where column 0 names the shared quantity and column
// 1 the direction of the bars.
inline constexpr SurveyLabel kResolutionLabels[] = {
    {0, 0, "22787::Nominal Focal Spot size(mm)", ""},
    {0, 1, "22787::Nominal Focal Spot size(mm)", ""},
    {1, 0, "22130::Target Material", ""},
    {1, 1, "22130::Target Material", ""},
    {2, 0, "22789::Nominal kVp setting", ""},
    {2, 1, "22789::Nominal kVp setting", ""},
    {3, 0, "22790::Nominal mA setting", ""},
    {3, 1, "22790::Nominal mA setting", ""},
    {4, 0, "22977::Density Control Setting", ""},
    {4, 1, "22977::Density Control Setting", ""},
    {5, 0, "22103::mAs", ""},
    {5, 1, "22103::mAs", ""},
    {6, 0, "22791::Magnification factor", ""},
    {6, 1, "22791::Magnification factor", ""},
    {7, 0, "22792::Limiting resolution in line-pairs per mm", ""},
    {7, 1, "22793::bars parallel to A-C axis", ""},
    {8, 0, "22792::Limiting resolution in line-pairs per mm", ""},
    {8, 1, "22794::bars perpendicular to A-C axis", ""},
};

// Deviations stand in the even rows, each followed in the odd row below by the same deviation as a
// signed percentage of SID. That is why one key appears four times.
inline constexpr SurveyLabel kDeviXrayEdgeImageReceptorLabels[] = {
    {0, 0, "22810::Left edge deviation", ""},     {1, 0, "22817::% of SID (retain sign)", ""},
    {2, 0, "22811::Right edge deviation", ""},    {3, 0, "22817::% of SID (retain sign)", ""},
    {4, 0, "22814::Anterior edge deviation", ""}, {5, 0, "22817::% of SID (retain sign)", ""},
    {6, 0, "22815::Chest edge deviation", ""},    {7, 0, "22817::% of SID (retain sign)", ""},
};

// Two heading rows over four thickness bands in rows 2 to 5. Each breast type takes four columns
// in the order target, filter, kVp, density, starting at columns 1, 5 and 9; kVp is therefore in
// columns 3, 7 and 11, which is where the blocks in kEvaluationNumbers begin.
inline constexpr SurveyLabel kEvaluationLabels[] = {
    {0, 0, "22795::Compressed breast thickness", ""},
    {0, 1, "22796::Fatty Breast", ""},
    {0, 2, "22796::Fatty Breast", ""},
    {0, 3, "22796::Fatty Breast", ""},
    {0, 4, "22796::Fatty Breast", ""},
    {0, 5, "22797::50% Fatty - 50% Dense Breast", ""},
    {0, 6, "22797::50% Fatty - 50% Dense Breast", ""},
    {0, 7, "22797::50% Fatty - 50% Dense Breast", ""},
    {0, 8, "22797::50% Fatty - 50% Dense Breast", ""},
    {0, 9, "22798::Dense Breast", ""},
    {0, 10, "22798::Dense Breast", ""},
    {0, 11, "22798::Dense Breast", ""},
    {0, 12, "22798::Dense Breast", ""},
    {1, 0, "22795::Compressed breast thickness", ""},
    {1, 1, "22799::Target", ""},
    {1, 2, "22125::Filter", ""},
    {1, 3, "22524::kVp", ""},
    {1, 4, "22727::Density", ""},
    {1, 5, "22799::Target", ""},
    {1, 6, "22125::Filter", ""},
    {1, 7, "22524::kVp", ""},
    {1, 8, "22727::Density", ""},
    {1, 9, "22799::Target", ""},
    {1, 10, "22125::Filter", ""},
    {1, 11, "22524::kVp", ""},
    {1, 12, "22727::Density", ""},
    {2, 0, "22802::<3 cm", ""},
    {3, 0, "22803::3 to 5 cm", ""},
    {4, 0, "22804::5 to 7 cm", ""},
    {5, 0, "22805::>7 cm", ""},
};

// The list starts at row 2. Column 0 of rows 0 and 1 gets no text from here and is not a number
// cell either, so those two cells count as free text.
inline constexpr SurveyLabel kDeviXrayLightFieldLabels[] = {
    {2, 0, "22810::Left edge deviation", ""},
    {3, 0, "22811::Right edge deviation", ""},
    {4, 0, "22812::Sum of left and right edge deviations", ""},
    {5, 0, "22813::Sum as % of SID", ""},
    {6, 0, "22814::Anterior edge deviation", ""},
    {7, 0, "22815::Chest edge deviation", ""},
    {8, 0, "22816::Sum of anterior and chest edge deviations", ""},
    {9, 0, "22813::Sum as % of SID", ""},
};

// After the four general rows come three groups of three rows, starting at rows 4, 7 and 10:
// artifact present, acceptable, description. The "0" entries in rows 5, 8 and 11 are starting
// values for the five data columns rather than labels, so writing this whole list over a filled
// table sets those answers back to "0".
inline constexpr SurveyLabel kArtifactEvaluationLabels[] = {
    {0, 0, "22821::Cassette", ""},
    {1, 0, "22823::Emulsion orientation", ""},
    {2, 0, "22824::Resultant film optical density", ""},
    {3, 0, "22825::Artifacts visible (y/n)", ""},
    {4, 0, "22826::Processor artifact (y/n)", ""},
    {5, 0, "22827::Acceptable", ""},
    {5, 1, "", "0"},
    {5, 2, "", "0"},
    {5, 3, "", "0"},
    {5, 4, "", "0"},
    {5, 5, "", "0"},
    {6, 0, "22829::Describe artifact", ""},
    {7, 0, "22830::Cassette-film-screen artifact (y/n)", ""},
    {8, 0, "22827::Acceptable", ""},
    {8, 1, "", "0"},
    {8, 2, "", "0"},
    {8, 3, "", "0"},
    {8, 4, "", "0"},
    {8, 5, "", "0"},
    {9, 0, "22829::Describe artifact", ""},
    {10, 0, "22831::X-ray equipment artifact (y/n)", ""},
    {11, 0, "22827::Acceptable", ""},
    {11, 1, "", "0"},
    {11, 2, "", "0"},
    {11, 3, "", "0"},
    {11, 4, "", "0"},
    {11, 5, "", "0"},
    {12, 0, "22829::Describe artifact", ""},
};

// Only column 0 is labelled. Together with the block in kAlignmentNumbers this accounts for all
// twelve cells, so the table has no free text.
inline constexpr SurveyLabel kAlignmentLabels[] = {
    {0, 0, "22818::Difference between paddle edge and film", ""},
    {1, 0, "22819::Difference as % of SID", ""},
};

// Indexed by SurveyTableId.
inline constexpr std::array<SurveyTable, 13> kSurveyTables{{
    {SurveyTableId::Evaluation, "Evaluation", 6, 13, kEvaluationLabels},
    {SurveyTableId::DeviXrayLightField, "DeviXrayLightField", 10, 6, kDeviXrayLightFieldLabels},
    {SurveyTableId::DeviXrayEdgeImageReceptor, "DeviXrayEdgeImageReceptor", 8, 6,
     kDeviXrayEdgeImageReceptorLabels},
    {SurveyTableId::Alignment, "Alignment", 2, 6, kAlignmentLabels},
    {SurveyTableId::Resolution, "Resolution", 9, 6, kResolutionLabels},
    {SurveyTableId::ThicknesskVpTracking, "ThicknesskVpTracking", 10, 8,
     kThicknesskVpTrackingLabels},
    {SurveyTableId::DensityControlFunction, "DensityControlFunction", 14, 6,
     kDensityControlFunctionLabels},
    {SurveyTableId::SmallCassettes, "SmallCassettes", 35, 4, kSmallCassettesLabels},
    {SurveyTableId::LargeCassettes, "LargeCassettes", 35, 4, kLargeCassettesLabels},
    {SurveyTableId::ArtifactEvaluation, "ArtifactEvaluation", 13, 6, kArtifactEvaluationLabels},
    {SurveyTableId::ImageQuality, "ImageQuality", 22, 4, kImageQualityLabels},
    {SurveyTableId::Viewbox, "Viewbox", 11, 5, kViewboxLabels},
    {SurveyTableId::ImageModeTracking, "ImageModeTracking", 11, 8, kImageModeTrackingLabels},
}};

// Returns a reference into the constant array, so the result may be kept for the whole run and is
// usable in constant expressions.
inline constexpr const SurveyTable& surveyTable(SurveyTableId id) {
    // There is no range check: the id must be one of the thirteen enumerators, not a number cast
    // from outside. Resolution, for example, has the value 4 and selects the fifth entry, 9 rows
    // by 6 columns.
    return kSurveyTables[static_cast<std::size_t>(id)];
}

// The order in which a new record writes the labels, table by table.
inline constexpr std::array<SurveyTableId, 13> kSurveyLabelOrder{
    SurveyTableId::Viewbox,
    SurveyTableId::ImageQuality,
    SurveyTableId::SmallCassettes,
    SurveyTableId::LargeCassettes,
    SurveyTableId::ThicknesskVpTracking,
    SurveyTableId::ImageModeTracking,
    SurveyTableId::DensityControlFunction,
    SurveyTableId::Resolution,
    SurveyTableId::DeviXrayEdgeImageReceptor,
    SurveyTableId::Evaluation,
    SurveyTableId::DeviXrayLightField,
    SurveyTableId::ArtifactEvaluation,
    SurveyTableId::Alignment,
};

// Number cells: the cells a stored survey keeps as numbers written with the decimal separator
// of the locale they were entered in. Loading passes them through Val_WR; every other cell
// that is not a label is free text, taken as stored. Blocks of rows and columns, inclusive.
struct SurveyCellBlock {
    // The order is both rows first, then both columns, not two corner cells. {2, 5, 3, 4} means
    // rows 2 to 5 and columns 3 to 4, eight cells; a single cell repeats its indexes, as {7, 7, 1,
    // 1} does for cell (7, 1).
    std::int32_t firstRow;
    // Inclusive, so it may be at most the table's row count less 1. A last index below the first
    // makes a block that matches nothing.
    std::int32_t lastRow;
    std::int32_t firstColumn;
    std::int32_t lastColumn;
};

// Pairs a table with its number blocks. The span only refers to the block array, which lets two
// tables share one array, as the cassette tables do.
struct SurveyNumberCells {
    // For the reader only: isSurveyNumberCell selects the entry by position and never looks at
    // this field.
    SurveyTableId id;
    // The order of the blocks has no effect on the answer, and an overlap would do no harm,
    // because one matching block is enough.
    std::span<const SurveyCellBlock> blocks;
};

// kVp and density of the three breast types, thickness bands only.
inline constexpr SurveyCellBlock kEvaluationNumbers[] = {
    {2, 5, 3, 4}, {2, 5, 7, 8}, {2, 5, 11, 12}};
// Every set-up column, the target and collimator rows included.
inline constexpr SurveyCellBlock kDeviXrayLightFieldNumbers[] = {{0, 9, 1, 5}};
// Covers everything to the right of the label column, so every cell of this table is either a
// label or a number.
inline constexpr SurveyCellBlock kDeviXrayEdgeImageReceptorNumbers[] = {{0, 7, 1, 5}};
inline constexpr SurveyCellBlock kAlignmentNumbers[] = {{0, 1, 1, 5}};
// Not the target material (row 1) nor the magnification factor (row 6).
inline constexpr SurveyCellBlock kResolutionNumbers[] = {{0, 0, 2, 5}, {2, 5, 2, 5}, {7, 8, 2, 5}};
// Row 9 is cut into three blocks to step around the "To" cells in columns 3 and 6. Row 2, columns
// 1 to 7, and row 9, columns 0 and 1, are also in the label list as blanks, so being a number cell
// does not rule out being a label cell. In rows 4 to 7 the numbers start at column 4, since image
// ID, AEC mode and target-filter are text.
inline constexpr SurveyCellBlock kThicknesskVpTrackingNumbers[] = {
    {2, 2, 1, 7}, {4, 7, 4, 7}, {9, 9, 0, 2}, {9, 9, 4, 5}, {9, 9, 7, 7}};
// Row 1 is split around its kVp label in column 3. Row 2 has the same shape but is left out, so
// its phantom thickness and cassette ID are not read as numbers. In the step rows the setting and
// image ID in columns 0 and 1 are labels, hence the start at column 2.
inline constexpr SurveyCellBlock kDensityControlFunctionNumbers[] = {
    {1, 1, 1, 2}, {1, 1, 4, 5}, {5, 13, 2, 5}};
// The same pattern as kThicknesskVpTrackingNumbers moved to this table's rows: mA in row 0, three
// mode rows instead of four thickness rows, and results in row 10, again skipping the "To" cells
// in columns 3 and 6.
inline constexpr SurveyCellBlock kImageModeTrackingNumbers[] = {
    {0, 0, 1, 7}, {4, 6, 4, 7}, {10, 10, 0, 2}, {10, 10, 4, 5}, {10, 10, 7, 7}};
// Cassette rows have numbers in mAs and density, columns 2 and 3; statistics rows only in column
// 3, because their label takes up column 2. Cassette ID and artifacts in columns 0 and 1 stay
// text. The heading rows 0, 1 and 7 fall between the blocks.
inline constexpr SurveyCellBlock kCassettesNumbers[] = {
    {2, 4, 2, 3}, {5, 6, 3, 3}, {8, 30, 2, 3}, {31, 34, 3, 3}};
// The resultant film optical densities.
inline constexpr SurveyCellBlock kArtifactEvaluationNumbers[] = {{2, 2, 1, 5}};
// Previous and current film, less the change rows' labels in column 1.
inline constexpr SurveyCellBlock kImageQualityNumbers[] = {
    {2, 21, 2, 2}, {2, 4, 1, 1},   {7, 7, 1, 1},   {9, 11, 1, 1},
    {13, 14, 1, 1}, {16, 17, 1, 1}, {19, 20, 1, 1}};
// Luminance and the two illuminances of every viewbox.
inline constexpr SurveyCellBlock kViewboxNumbers[] = {{3, 5, 1, 4}};

// Indexed by SurveyTableId.
inline constexpr std::array<SurveyNumberCells, 13> kSurveyNumberCells{{
    {SurveyTableId::Evaluation, kEvaluationNumbers},
    {SurveyTableId::DeviXrayLightField, kDeviXrayLightFieldNumbers},
    {SurveyTableId::DeviXrayEdgeImageReceptor, kDeviXrayEdgeImageReceptorNumbers},
    {SurveyTableId::Alignment, kAlignmentNumbers},
    {SurveyTableId::Resolution, kResolutionNumbers},
    {SurveyTableId::ThicknesskVpTracking, kThicknesskVpTrackingNumbers},
    {SurveyTableId::DensityControlFunction, kDensityControlFunctionNumbers},
    {SurveyTableId::SmallCassettes, kCassettesNumbers},
    {SurveyTableId::LargeCassettes, kCassettesNumbers},
    {SurveyTableId::ArtifactEvaluation, kArtifactEvaluationNumbers},
    {SurveyTableId::ImageQuality, kImageQualityNumbers},
    {SurveyTableId::Viewbox, kViewboxNumbers},
    {SurveyTableId::ImageModeTracking, kImageModeTrackingNumbers},
}};

// Answers by position alone, without looking at the cell's content or the label list. For
// Resolution, cell (5, 2) lies in the block of rows 2 to 5 and gives true, while (6, 2), the
// magnification factor, falls between two blocks and gives false.
inline constexpr bool isSurveyNumberCell(SurveyTableId id, std::int32_t row,
                                         std::int32_t column) {
    // The id is used as an unchecked index here too, so the same condition holds as for
    // surveyTable. A table has at most seven blocks, so a plain scan is enough.
    for (const auto& block : kSurveyNumberCells[static_cast<std::size_t>(id)].blocks) {
        // Both ends count as inside, matching the inclusive blocks: for the cassette tables, rows
        // 8 and 30 are both number rows, and rows 7 and 31 are outside that block.
        if (row >= block.firstRow && row <= block.lastRow && column >= block.firstColumn &&
            column <= block.lastColumn) {
            return true;
        }
    }
    // False does not mean free text by itself: the cell can also be a label, or lie outside the
    // table altogether, such as column -1 of a one-dimensional table. A caller that needs to tell
    // these apart has to check the bounds and the labels separately.
    return false;
}
// The text of a label key; raising leaves that one cell empty.
using SurveyLabelLookup = std::function<std::string(const std::string& key)>;

// Writes the label cells of one table, each under its own error trap: a cell the table lacks
// or a lookup that raises leaves that cell as it is and the rest are still written. Without a
// lookup the keys are read in the user's language ("Halvex" texts).
void WriteSurveyLabels(automation::Array<std::string>& table, SurveyTableId id,
                       const SurveyLabelLookup& lookup = nullptr);

}  // namespace testlib
