// Painted views draw where the model lays things out: the scrolled survey grid, the wrapped
// toolbar and the content pane's tabs; a person's press there reaches the right part.
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <functional>

#include <forms/CheckBox.h>
#include <forms/ComboBox.h>
#include <forms/CommandButton.h>
#include <forms/DTPicker.h>
#include <forms/FlexGrid.h>
#include <forms/Frame.h>
#include <forms/ImageList.h>
#include <forms/ListBox.h>
#include <forms/ListView.h>
#include <forms/NamedPictures.h>
#include <forms/OptionButton.h>
#include <forms/PictureBox.h>
#include <forms/SurveyGrid.h>
#include <forms/TabStrip.h>
#include <forms/TextBox.h>
#include <forms/Toolbar.h>
#include <forms/UpDown.h>
#include <host/testguide/XTgContentPane.h>
#include <host/testguide/XTgToolbar.h>

#include "Convert.h"
#include "gui_fixture.h"

namespace gui {
namespace {

using testing::GuiTest;
using namespace forms;

// Tests that build a form in code, show it, fetch a control's QWidget with widgetOf and then look
// at it as a person would. Some grab the widget to an image and compare pixels with the colours
// the model was given; others send mouse, wheel or tooltip events and read back the model's state
// or the events it raised. Positions in the model are mostly twips, 15 to a pixel, so px and twips
// convert between model rectangles and widget points. The widget is looked up after Show, and each
// test ends by unloading its form.
class PaintedTest : public GuiTest {
  protected:
    // Renders the whole widget, child widgets included, on each call, so every reading shows the
    // state at that moment. The point is in widget coordinates, which match image pixels when the
    // device pixel ratio is 1.
    static QColor pixel(QWidget& widget, QPoint at) {
        return widget.grab().toImage().pixelColor(at);
    }
    // Searches all descendants and returns the first scroll bar of that orientation, or null when
    // there is none. A bar can exist while hidden, so callers check isVisible as well as the
    // pointer.
    static QScrollBar* bar(QWidget& widget, Qt::Orientation orientation) {
        for (auto* scroll : widget.findChildren<QScrollBar*>()) {
            if (scroll->orientation() == orientation) {
                return scroll;
            }
        }
        return nullptr;
    }
};

// Row r's own colour, so the picture tells which row is drawn where.
Color rowColour(std::int32_t r) {
    // Red rises by 10 a row while blue falls by 10, so neighbouring rows never share a colour: row
    // 1 is (10, 200, 245) and row 4 is (40, 200, 215). The components stay within 0 to 255 for
    // rows 0 to 25; the test uses 1 to 20.
    return RGB(r * 10, 200, 255 - r * 10);
}

// The same point is sampled and clicked throughout while the rows move beneath it, so both the
// drawing and the hit test must add the scroll position. With the position at 3 the point shows
// row 4, and at 4 it shows row 5.
TEST_F(PaintedTest, SurveyGridDrawsAndHitsTheScrolledRows) {
    auto form = std::make_shared<Form>("Survey");
    auto grid = form->add<SurveyGrid>("sgd");
    // 3000 twips make the grid 200 pixels wide, less than its two columns of 150 pixels each, and
    // 20 rows do not fit its height, so it needs both scroll bars.
    grid->Move(150, 150, 3000, 1800);
    grid->AddColumn("a", "A", headerLeft, -1, 150);
    grid->AddColumn("b", "B", headerLeft, -1, 150);
    for (std::int32_t r = 1; r <= 20; ++r) {
        grid->CellDetails(r, 1, "r" + std::to_string(r), textLeft, -1, rowColour(r));
    }
    form->Show();
    QWidget& widget = *widgetOf(*form, *grid);
    // Near the left edge and halfway down the first row below the header, so the sample falls on
    // the cell's back colour.
    const QPoint firstRow(4, grid->headerHeight() + grid->RowHeight(1) / 2);
    EXPECT_EQ(pixel(widget, firstRow), qcolor(rowColour(1)));

    // An angle delta of -120 is one wheel notch towards the user, which is expected to move the
    // grid down by three rows.
    QWheelEvent wheel(QPointF(firstRow), widget.mapToGlobal(QPointF(firstRow)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
    pump();
    ASSERT_EQ(grid->verticalScrollPos(), 3);
    EXPECT_EQ(pixel(widget, firstRow), qcolor(rowColour(4)));
    QScrollBar* vertical = bar(widget, Qt::Vertical);
    // ASSERT leaves the test on failure, so the lines below can dereference the pointer.
    ASSERT_NE(vertical, nullptr);
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_EQ(vertical->value(), 3);
    EXPECT_EQ(vertical->maximum(), grid->maxVerticalScroll());

    // The wheel moved the model and the bar had to follow; here the bar moves and the model has to
    // follow, one row for a single step.
    vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pump();
    EXPECT_EQ(grid->verticalScrollPos(), 4);
    EXPECT_EQ(pixel(widget, firstRow), qcolor(rowColour(5)));
    QTest::mouseClick(&widget, Qt::LeftButton, {}, firstRow);
    EXPECT_EQ(grid->SelectedRow(), 5);

    // Across: the columns are wider than the grid; the bar moves them by pixels.
    QScrollBar* across = bar(widget, Qt::Horizontal);
    ASSERT_NE(across, nullptr);
    EXPECT_TRUE(across->isVisible());
    across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pump();
    EXPECT_GT(grid->horizontalScrollPos(), 0);
    // Column 2 starts 150 pixels into the content, so on screen it starts at 150 less the scroll
    // offset, and 4 more lands inside it. With an offset of 20, for example, the click is at x
    // 134.
    QTest::mouseClick(&widget, Qt::LeftButton, {},
                      QPoint(150 - grid->horizontalScrollPos() + 4, firstRow.y()));
    EXPECT_EQ(grid->SelectedCol(), 2);
    Unload(*form);
}

// Column widths here are pixels: 120 and 80 put the divider after the second column at x 200.
// Letting go at 175 takes off 25 pixels, so the column ends at 55, and the event must be raised
// once with that width.
TEST_F(PaintedTest, SurveyGridDividerDragRaisesColumnWidthChangedWithItsWidth) {
    auto form = std::make_shared<Form>("Survey");
    auto grid = form->add<SurveyGrid>("sgd");
    grid->Move(150, 150, 4000, 1800);
    grid->AddColumn("ER Description", "Description", headerCentre, -1, 120);
    grid->AddColumn("Pass", "Pass", headerCentre, -1, 80);
    grid->CellText(1, 1, "item");
    std::vector<std::pair<std::int32_t, std::int32_t>> changes;
    // The width and the flag arrive as references; the handler copies the width and leaves both as
    // they are, so the dragged width stands.
    grid->ColumnWidthChanged.connect([&](std::int32_t column, std::int32_t& width, bool&) {
        changes.emplace_back(column, width);
    });
    form->Show();
    QWidget& widget = *widgetOf(*form, *grid);
    const int y = grid->headerHeight() / 2;
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(200, y));  // the divider after Pass
    // No move event is sent between press and release, so the new width has to come from the
    // release position.
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(175, y));
    pump();
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(changes[0], std::make_pair(2, 55));
    EXPECT_EQ(grid->ColumnWidth(2), 55);
    EXPECT_EQ(grid->SelectedRow(), 0);  // a header press selects nothing
    Unload(*form);
}

// Row 0 has height zero, so row 1 must be the one at the very top. Row 0 holds the only red in the
// grid, both as text in column 0 and as back colour in column 1, so a single red pixel gives it
// away.
TEST_F(PaintedTest, FlexGridLeavesRowsOfHeightZeroUndrawn) {
    auto form = std::make_shared<Form>("Grid");
    auto grid = form->add<FlexGrid>("flx");
    grid->Move(150, 150, 3000, 1500);
    // Without fixed rows and columns, row 0 is an ordinary row and cell (0, 0) sits in the
    // widget's corner.
    grid->FixedRows(0);
    grid->FixedCols(0);
    grid->Rows(3);
    grid->Cols(2);
    const Color colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (std::int32_t r = 0; r < 3; ++r) {
        // Row and Col choose the current cell, and CellBackColor applies to that cell, so they
        // have to be set first.
        grid->Row(r);
        grid->Col(1);
        grid->CellBackColor(colours[r]);
    }
    grid->TextMatrix(0, 0, "WWWWWWWW");
    grid->Row(0);
    grid->Col(0);
    grid->CellForeColor(RGB(255, 0, 0));
    grid->RowHeight(0, 0);
    // The current cell leaves the hidden row, and TopRow and LeftCol then put the view back at the
    // origin, so the sampled points do not depend on any scrolling caused by choosing cells.
    grid->Row(2);
    grid->TopRow(0);
    grid->LeftCol(0);
    form->Show();
    QWidget& widget = *widgetOf(*form, *grid);
    // Ten pixels into column 1, past the text of column 0. Four pixels down is inside row 1, since
    // row 0 takes no height.
    const int x = static_cast<int>(twipsToPixels(grid->ColWidth(0))) + 10;
    EXPECT_EQ(pixel(widget, QPoint(x, 4)), qcolor(colours[1]));
    const QImage image = widget.grab().toImage();
    bool red = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int px = 0; px < image.width(); ++px) {
            red = red || image.pixelColor(px, y) == QColor(255, 0, 0);
        }
    }
    EXPECT_FALSE(red) << "row 0 was drawn";
    Unload(*form);
}

// Takes the rectangles from the model and clicks the middle of each in the widget. The keys come
// back in button order only if the widget wraps its buttons at the same places as the model does.
TEST_F(PaintedTest, ToolbarButtonsWrapAsTheModelLaysThemOut) {
    auto form = std::make_shared<Form>("Bar");
    auto toolbar = form->add<Toolbar>("tbr");
    for (const char* caption : {"Abort", "Previous", "Settings", "Ion Chamber"}) {
        toolbar->Buttons().Add({}, caption, caption);
    }
    toolbar->Move(0, 0, 2400, 1200);
    std::vector<std::string> clicked;
    toolbar->ButtonClick.connect([&](Button& b) { clicked.push_back(b.Key()); });
    form->Show();
    QWidget& widget = *widgetOf(*form, *toolbar);
    // The layout depends on the width it is given, so the widget's real width is passed, converted
    // to twips as the model expects.
    const auto rects = toolbar->buttonRects(twips(widget.width()));
    ASSERT_EQ(rects.size(), 4u);
    // With a single line of buttons the clicks would prove nothing about wrapping, so the last
    // button must sit below the first line.
    ASSERT_GT(rects.back().top, 0) << "the narrow toolbar wraps";
    for (const ToolbarButtonRect& r : rects) {
        QTest::mouseClick(&widget, Qt::LeftButton, {},
                          QPoint(px(r.left + r.width / 2), px(r.top + r.height / 2)));
    }
    EXPECT_EQ(clicked, (std::vector<std::string>{"Abort", "Previous", "Settings", "Ion Chamber"}));
    Unload(*form);
}

// An 8 by 8 picture: red on the left half, the mask colour (magenta) on the right.
PicturePtr halfMasked() {
    std::vector<std::uint32_t> pixels(64);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Pixels are stored row by row, so (x, y) is at y * 8 + x: index 11 is (3, 1) and red,
            // index 12 is (4, 1) and the mask colour.
            pixels[static_cast<std::size_t>(y * 8 + x)] = x < 4 ? RGB(255, 0, 0) : RGB(255, 0, 255);
        }
    }
    return std::make_shared<Picture>("drawn", 8, 8, std::move(pixels));
}

// Covers three sources of a cell picture: an image list, a named library and a survey grid's icon
// index. Each picture lies on a white cell, so a masked pixel must read white, while magenta would
// mean that the mask was drawn.
TEST_F(PaintedTest, DrawnPicturesShowInGridCellsAtTheirAlignmentWithTheMaskTransparent) {
    auto form = std::make_shared<Form>("Pictures");
    auto images = form->add<ImageList>("img");
    images->MaskColor(RGB(255, 0, 255));
    images->ListImages().Add({}, "half", halfMasked());
    NamedPictures library("PicturesTest");
    // The callback is given the picture's size and returns width times height pixels, here 36 blue
    // ones. The picture has to be added before LoadResPicture asks for it by library and picture
    // name.
    library.add("Blue", 6, 6, [](int w, int h) {
        return std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), RGB(0, 0, 255));
    });
    auto grid = form->add<FlexGrid>("grd");
    grid->Move(150, 150, 4500, 1500);
    grid->Rows(2);
    grid->Cols(3);
    grid->ColWidth(1, 1200);
    grid->ColWidth(2, 1200);
    grid->RowHeight(1, 600);
    grid->Row(1);
    grid->Col(1);
    grid->CellBackColor(RGB(255, 255, 255));
    grid->CellPicture(images->ListImages()(1).Picture());
    grid->CellPictureAlignment(cellRightBottom);
    grid->Col(2);
    grid->CellBackColor(RGB(255, 255, 255));
    grid->CellPicture(LoadResPicture("PicturesTest", "Blue"));
    grid->CellPictureAlignment(cellCenterCenter);
    // Moves the current cell off the two picture cells, so that no mark for the current cell can
    // fall on the sampled pixels.
    grid->Row(0);
    grid->Col(0);

    auto survey = form->add<SurveyGrid>("sgd");
    survey->Move(150, 1800, 3000, 900);
    survey->ImageList(images.get());
    survey->AddColumn("a", "A", headerLeft, -1, 120);
    // The fifth argument is the icon's index in the image list, counted from 0, and -1 elsewhere
    // in these tests means no icon. ListImages()(1) above counts from 1, so both name the same
    // picture.
    survey->CellDetails(1, 1, "", textLeft, 0, RGB(255, 255, 255));
    form->Show();

    QWidget& flex = *widgetOf(*form, *grid);
    const CellRect right = grid->cellRect(1, 1);
    // Right-bottom, one pixel in from the cell's edges: red half, then the masked half.
    const QPoint corner(px(right.left + right.width) - 2, px(right.top + right.height) - 2);
    EXPECT_EQ(pixel(flex, corner - QPoint(6, 2)), QColor(255, 0, 0));
    EXPECT_EQ(pixel(flex, corner - QPoint(1, 2)), QColor(255, 255, 255)) << "mask is transparent";
    const CellRect centre = grid->cellRect(1, 2);
    EXPECT_EQ(
        pixel(flex, QPoint(px(centre.left + centre.width / 2), px(centre.top + centre.height / 2))),
        QColor(0, 0, 255))
        << "a library picture by its pixels";

    QWidget& sgd = *widgetOf(*form, *survey);
    const int middle = survey->headerHeight() + survey->RowHeight(1) / 2;
    EXPECT_EQ(pixel(sgd, QPoint(2, middle)), QColor(255, 0, 0));
    EXPECT_EQ(pixel(sgd, QPoint(7, middle)), QColor(255, 255, 255));
    Unload(*form);
}

// Reads one red pixel of the image in each state. The button and the toolbar are disabled in turn,
// never together, so each must cause the greying by itself, and both must give the same grey.
TEST_F(PaintedTest, ToolbarImagesGreyWhenButtonOrToolbarIsDisabledAndTipsShow) {
    auto form = std::make_shared<Form>("Bar");
    auto images = form->add<ImageList>("img");
    images->MaskColor(RGB(255, 0, 255));
    images->ListImages().Add({}, "half", halfMasked());
    auto toolbar = form->add<Toolbar>("tbr");
    toolbar->ImageList(images.get());
    Button& button = toolbar->Buttons().Add({}, "limits", "", buttonDefault, "half");
    button.ToolTipText("Limits");
    toolbar->Move(0, 0, 2400, 420);
    form->Show();
    QWidget& widget = *widgetOf(*form, *toolbar);
    const ToolbarButtonRect r = toolbar->buttonRects(twips(widget.width())).front();
    const QPoint centre(px(r.left + r.width / 2), px(r.top + r.height / 2));
    // The button has no caption, so its 8 pixel image is centred: 2 pixels left of the middle is
    // red, 2 right is masked, and 6 right is already outside the image, on the bare button face.
    const QPoint red = centre - QPoint(2, 0);
    EXPECT_EQ(pixel(widget, red), QColor(255, 0, 0));
    // The masked half shows the button's face, as it is drawn beside the image.
    EXPECT_EQ(pixel(widget, centre + QPoint(2, 0)), pixel(widget, centre + QPoint(6, 0)))
        << "masked";

    button.Enabled(false);
    pump();
    const QColor off = pixel(widget, red);
    EXPECT_NE(off, QColor(255, 0, 0));
    EXPECT_LT(std::abs(off.red() - off.green()), 16) << "greyed";
    // The button is enabled again first, so any grey that follows can only come from the toolbar.
    button.Enabled(true);
    toolbar->Enabled(false);
    pump();
    EXPECT_EQ(pixel(widget, red), off) << "a disabled toolbar greys its buttons too";

    // Sending the help event directly avoids waiting for the hover delay. The toolbar is still
    // disabled here, so this also shows that a tip appears on a disabled toolbar.
    QHelpEvent help(QEvent::ToolTip, centre, widget.mapToGlobal(centre));
    QApplication::sendEvent(&widget, &help);
    EXPECT_EQ(QToolTip::text(), "Limits");
    // The tip is shared by the whole application, so it is hidden before the next test runs.
    QToolTip::hideText();
    Unload(*form);
}

// A report list of three columns, the middle one hidden (width 0) and written in red.
std::shared_ptr<ListView> listWithHiddenColumn(Form& form, double firstWidth) {
    auto list = form.add<ListView>("lvw");
    list->View(viewReport);
    list->Move(150, 150, 3000, 1500);
    list->ColumnHeaders().Add({}, "a", "First", firstWidth);
    list->ColumnHeaders().Add({}, "hidden", "Hidden", 0, columnRight);
    list->ColumnHeaders().Add({}, "c", "Third", 1200);
    for (int row = 1; row <= 3; ++row) {
        ListItem& item = list->ListItems().Add({}, {}, "row " + std::to_string(row));
        // Sub-items start at the second column, the first being the item's own text, so sub-item 1
        // belongs to the hidden column.
        item.SubItems(1, "WWWWWWWW");
        item.ListSubItems()(1).ForeColor(RGB(255, 0, 0));
        item.SubItems(2, "third");
    }
    return list;
}

TEST_F(PaintedTest, AHiddenColumnPaintsNothingAndColumnsWiderThanTheListScrollSideways) {
    auto form = std::make_shared<Form>("Columns");
    auto list = listWithHiddenColumn(*form, 1200);
    form->Show();
    QWidget& widget = *widgetOf(*form, *list);
    const QImage image = widget.grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Counts reddish pixels, not just pure red, because smoothed text has blended edges.
            // The comparison adds 1 or 0.
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    }
    EXPECT_EQ(red, 0) << "no sliver of the hidden column's text";
    QScrollBar* across = bar(widget, Qt::Horizontal);
    EXPECT_TRUE(across == nullptr || !across->isVisible()) << "the columns fit";

    // 4000 twips is more than the whole list's 3000, so the columns can no longer fit. The bar is
    // looked up again afterwards because the first lookup may have returned null.
    list->ColumnHeaders()(1).Width(4000);
    pump();
    across = bar(widget, Qt::Horizontal);
    ASSERT_NE(across, nullptr);
    EXPECT_TRUE(across->isVisible()) << "wider than the list: a bar to scroll sideways";
    Unload(*form);
}

// A grid shows a bar to scroll by when a column or row reaches past it, also one that is drawn
// in part; each bar takes room from the other way.
TEST_F(PaintedTest, AFlexGridScrollsWhenItsLastColumnOrRowIsCut) {
    struct Case {
        const char* name;
        double lastWidth;   // of column 3, after three of 1000 in a grid 4500 wide
        double lastHeight;  // of row 3, after three of 300 in a grid 1500 high
        bool across;
        bool down;
    };
    const Case cases[] = {
        {"everything fits", 1000, 300, false, false},
        {"the last column in part", 2000, 300, true, false},
        {"the last row in part", 1000, 900, false, true},
        {"a bar across hides the last row", 2000, 500, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = std::make_shared<Form>("Scrolled");
        form->Move(0, 0, 6000, 3000);
        auto grid = form->add<FlexGrid>("grd");
        // The extra 30 twips are two pixels for the grid's border, leaving 4500 by 1500 inside for
        // the cells.
        grid->Move(0, 0, 4500 + 30, 1500 + 30);
        grid->Rows(4);
        grid->Cols(4);
        for (std::int32_t i = 0; i < 3; ++i) {
            grid->ColWidth(i, 1000);
            grid->RowHeight(i, 300);
        }
        grid->ColWidth(3, c.lastWidth);
        grid->RowHeight(3, c.lastHeight);
        form->Show();
        QWidget& widget = *widgetOf(*form, *grid);
        QScrollBar* across = bar(widget, Qt::Horizontal);
        QScrollBar* down = bar(widget, Qt::Vertical);
        // A bar that was never made counts the same as one that is hidden.
        EXPECT_EQ(across && across->isVisible(), c.across);
        EXPECT_EQ(down && down->isVisible(), c.down);
        Unload(*form);
    }
}

// A 17 by 17 check box as the exposure grid draws it: a grey 13-pixel outline from (2, 2), white
// inside, on the mask colour (magenta).
PicturePtr checkBox() {
    std::vector<std::uint32_t> pixels(17 * 17, RGB(255, 0, 255));
    for (int y = 2; y <= 14; ++y) {
        for (int x = 2; x <= 14; ++x) {
            const bool edge = x == 2 || x == 14 || y == 2 || y == 14;
            pixels[static_cast<std::size_t>(y * 17 + x)] =
                edge ? RGB(128, 128, 128) : RGB(255, 255, 255);
        }
    }
    return std::make_shared<Picture>("box", 17, 17, std::move(pixels));
}

// Rows of 250 twips are 17, 16 and 17 pixels high: the box is whole in each, whatever its
// alignment in the cell.
TEST_F(PaintedTest, ACellPictureTallerThanItsRowIsCentredNotCut) {
    auto form = std::make_shared<Form>("Boxes");
    auto images = form->add<ImageList>("img");
    images->MaskColor(RGB(255, 0, 255));
    images->ListImages().Add({}, "box", checkBox());
    auto grid = form->add<FlexGrid>("grd");
    grid->Move(150, 150, 3000, 1500);
    grid->FixedRows(0);
    grid->FixedCols(0);
    grid->Rows(3);
    grid->Cols(2);
    for (const std::int16_t alignment : {cellLeftCenter, cellCenterBottom}) {
        for (std::int32_t r = 0; r < 3; ++r) {
            grid->RowHeight(r, 250);
            grid->Row(r);
            // Each alignment gets its own column: left-centre in column 0, centre-bottom in column
            // 1.
            grid->Col(alignment == cellLeftCenter ? 0 : 1);
            grid->CellBackColor(RGB(255, 255, 255));
            grid->CellPicture(images->ListImages()(1).Picture());
            grid->CellPictureAlignment(alignment);
        }
    }
    grid->TopRow(0);
    grid->LeftCol(0);
    form->Show();
    const QImage image = widgetOf(*form, *grid)->grab().toImage();
    for (std::int32_t r = 0; r < 3; ++r) {
        for (std::int32_t c = 0; c < 2; ++c) {
            const CellRect cell = grid->cellRect(r, c);
            // QRect's second corner is inclusive, hence the -1. Each edge is converted from twips
            // as a whole, rather than rounding the position and the size apart, so neighbouring
            // cells meet without a gap or overlap.
            const QRect drawn(
                QPoint(px(cell.left), px(cell.top)),
                QPoint(px(cell.left + cell.width) - 1, px(cell.top + cell.height) - 1));
            QRect outline;
            for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
                for (int x = drawn.left(); x <= drawn.right(); ++x) {
                    if (image.pixelColor(x, y) == QColor(128, 128, 128)) {
                        // Uniting with an empty QRect gives the other rectangle, so the first grey
                        // pixel starts the box and later ones stretch it. A cut outline ends up
                        // smaller than 13 on one side.
                        outline |= QRect(x, y, 1, 1);
                    }
                }
            }
            EXPECT_EQ(outline.size(), QSize(13, 13)) << "row " << r << " column " << c;
        }
    }
    Unload(*form);
}

// A frame is filled with its back colour and its border's top line runs through the middle of
// its caption, so a check box designed a line below the frame's top lies inside the border.
TEST_F(PaintedTest, AFrameHoldsWhatIsDesignedBelowItsCaptionOnItsOwnColour) {
    auto form = std::make_shared<Form>("Framed");
    form->Move(0, 0, 4500, 2400);
    auto frame = form->add<Frame>("fraDetector");
    frame->Caption("Detector");
    frame->Move(150, 150, 3000, 600);
    auto box = form->add<CheckBox>("chkHalvex", frame.get());
    box->Caption("Halvex");
    box->Move(120, 240, 2000, 195);
    form->Show();
    QWidget& drawn = *widgetOf(*form, *frame);
    QWidget& check = *widgetOf(*form, *box);
    const QImage image = drawn.grab().toImage();
    const QColor face = qcolor(frame->BackColor());
    // The top line, looked for right of the caption.
    const int x = image.width() - 8;
    int line = 0;
    // If no line is drawn, the loop stops at the image's height, which is below the check box's
    // top, and the expectations fail.
    while (line < image.height() && image.pixelColor(x, line) == face) {
        ++line;
    }
    EXPECT_LT(line, check.geometry().top()) << "the border's top passes above the check box";
    EXPECT_LE(line, QFontMetrics(drawn.font()).height() / 2 + 1) << "through the caption";
    // In a frame of 200 by 40 pixels this point is about (188, 34), inside the border and clear of
    // the check box, which ends near 141 across and 29 down.
    EXPECT_EQ(image.pixelColor(x - 4, image.height() - 6), face) << "filled with its own colour";
    Unload(*form);
}

// Page selections and presses on the pane go into one log, so the final comparison checks their
// order too, and that a press on a tab is not also reported as a press on the pane.
TEST_F(PaintedTest, ContentPaneTabsChooseThePagesAndPressesElsewhereReachThePane) {
    using host::testguide::TgPaneItem;
    using host::testguide::XTgContentPane;
    auto form = std::make_shared<Form>("Guide");
    form->Move(0, 0, 9000, 6000);
    auto pane = form->add<XTgContentPane>("xtwWizard");
    pane->Move(0, 0, 8895, 5175);
    auto page = form->add<PictureBox>("picPage");
    auto item = std::make_shared<TgPaneItem>();
    item->Caption("kVp [KV]");
    std::vector<std::string> log;
    pane->PageSelected.connect([&](std::int32_t n) { log.push_back("page " + std::to_string(n)); });
    pane->MouseDown.connect([&](std::int16_t button, std::int16_t, float, float) {
        log.push_back("down " + std::to_string(button));
    });
    // The page is added and the pane attached while the form loads, so this handler has to be
    // connected before Show.
    form->Load.connect([&] {
        pane->AddPage(item, page);
        pane->Attach(*form);
    });
    form->Show();
    QWidget& widget = *widgetOf(*form, *pane);
    QWidget& pageWidget = *widgetOf(*form, *page);
    EXPECT_FALSE(pageWidget.isVisibleTo(&widget));

    // The tab of page 1 follows the result page's; it is the right one of the two.
    const int row = px(host::testguide::kTabRowHeight);
    int right = widget.width() - 1;
    const QImage picture = widget.grab().toImage();
    // The far right of the tab row is taken as background. Scanning left to the first different
    // pixel finds the right end of the last tab, so the test needs no knowledge of how wide the
    // captions are drawn.
    const QColor back = picture.pixelColor(right, row / 2);
    while (right > 0 && picture.pixelColor(right, row / 2) == back) {
        --right;
    }
    ASSERT_GT(right, row) << "two tabs drawn";
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(right - 8, row / 2));
    pump();
    EXPECT_EQ(pane->SelectedPage(), 1);
    EXPECT_TRUE(pageWidget.isVisibleTo(&widget));
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(8, row / 2));
    // Forty pixels below the tab row is the pane itself, so the right button is logged as button 2
    // and the selected page stays as it was.
    QTest::mouseClick(&widget, Qt::RightButton, {}, QPoint(200, row + 40));
    pump();
    EXPECT_EQ(pane->SelectedPage(), 0);

    // A page taken off the tabs cannot be chosen: the press lands on the pane.
    pane->ShowPage(1, false);
    pump();
    // The point that chose page 1 before is now bare pane, so the left press is logged as button 1
    // and no page is selected.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(right - 8, row / 2));
    EXPECT_EQ(log, (std::vector<std::string>{"page 1", "page 0", "down 2", "down 1"}));
    pane->Detach(*form);
    Unload(*form);
}

// Every kind of control a person focuses shows that it has the focus, drawn as the style
// draws focus: a picture of the control with the focus differs from one without.
TEST_F(PaintedTest, EveryFocusableKindShowsTheFocus) {
    struct Kind {
        const char* what;
        // Makes the control on the form; gives the one that takes the focus.
        std::function<VisualControl&(Form&)> build;
        // Where the focus shows (none: anywhere in the control's picture).
        std::function<QPoint(const QWidget&)> where = {};
    };
    // Takes a pointer to any control type, so each builder can place its control and return it in
    // one step.
    const auto placed = [](auto control, double width, double height) -> VisualControl& {
        control->Move(300, 300, width, height);
        return *control;
    };
    const std::vector<Kind> kinds = {
        {"a command button",
         [&](Form& f) -> VisualControl& {
             auto button = f.add<CommandButton>("ctl");
             button->Caption("Connect");
             return placed(button, 1200, 375);
         }},
        {"a check box",
         [&](Form& f) -> VisualControl& {
             auto box = f.add<CheckBox>("ctl");
             box->Caption("Halvex");
             return placed(box, 1500, 255);
         }},
        {"an option button",
         [&](Form& f) -> VisualControl& {
             auto option = f.add<OptionButton>("ctl");
             option->Caption("Inches");
             return placed(option, 1500, 255);
         }},
        {"a list box",
         [&](Form& f) -> VisualControl& {
             auto list = f.add<ListBox>("ctl");
             list->AddItem("Halvex Settings");
             list->AddItem("Tavrin Settings");
             list->ListIndex(0);
             return placed(list, 2400, 1200);
         },
         // Its frame: the style's mark on a selected item is all but lost.
         [](const QWidget& w) { return QPoint(0, w.height() / 2); }},
        {"a combo box",
         [&](Form& f) -> VisualControl& {
             auto combo = f.add<ComboBox>("ctl", nullptr, -1, comboDropdownList);
             combo->AddItem("RADIO");
             combo->ListIndex(0);
             return placed(combo, 1500, 315);
         }},
        {"a list view",
         [&](Form& f) -> VisualControl& {
             auto list = f.add<ListView>("ctl");
             list->View(viewReport);
             list->ColumnHeaders().Add({}, {}, "Detector", 1500);
             list->ListItems().Add({}, {}, "AIO0");
             return placed(list, 3000, 1200);
         }},
        {"a flex grid",
         [&](Form& f) -> VisualControl& {
             auto grid = f.add<FlexGrid>("ctl");
             grid->Rows(3);
             grid->Cols(3);
             return placed(grid, 3000, 1200);
         }},
        {"a survey grid",
         [&](Form& f) -> VisualControl& {
             auto survey = f.add<SurveyGrid>("ctl");
             survey->AddColumn("a", "A");
             survey->ColumnWidth("a", 100);
             survey->CellText(1, 1, "row");
             return placed(survey, 3000, 1200);
         }},
        {"a tab strip",
         [&](Form& f) -> VisualControl& {
             auto tabs = f.add<TabStrip>("ctl");
             tabs->Tabs().Add({}, {}, "General");
             tabs->Tabs().Add({}, {}, "Limits");
             return placed(tabs, 3000, 1200);
         }},
        {"a date picker",
         [&](Form& f) -> VisualControl& { return placed(f.add<DTPicker>("ctl"), 1800, 315); }},
        {"an up-down",
         [&](Form& f) -> VisualControl& { return placed(f.add<UpDown>("ctl"), 255, 285); }},
        {"the test-guide toolbar's standard selector",
         [&](Form& f) -> VisualControl& {
             auto toolbar = f.add<host::testguide::XTgToolbar>("ctl");
             toolbar->Move(0, 300, 8000, 630);
             toolbar->cboStandard->AddItem("IEC");
             toolbar->cboStandard->ListIndex(0);
             // The focus goes to the combo box inside the toolbar, so that inner control is
             // returned and its own widget is the one pictured.
             return *toolbar->cboStandard;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        auto form = std::make_shared<Form>("Focus");
        form->Move(0, 0, 9000, 4000);
        VisualControl& control = kind.build(*form);
        auto other = form->add<CommandButton>("other");
        // Placed well below the tested control, so the two do not overlap.
        other->Move(300, 2500, 1200, 375);
        form->Show();
        control.SetFocus();
        QWidget* widget = widgetOf(*form, control);
        ASSERT_NE(widget, nullptr);
        const QImage focused = widget->grab().toImage();
        other->SetFocus();
        pump();
        EXPECT_FALSE(control.hasFocus());
        const QImage unfocused = widget->grab().toImage();
        if (kind.where) {
            const QPoint at = kind.where(*widget);
            EXPECT_NE(unfocused.pixelColor(at), focused.pixelColor(at)) << "the focus shows";
        } else {
            EXPECT_NE(unfocused, focused) << "the focus shows";
        }
        Unload(*form);
    }
}

// A grid that selects whole rows (the checklist) still shows which cell of the row the keys
// act on: the picture differs as the keys move along the row.
TEST_F(PaintedTest, ARowSelectingSurveyGridShowsTheCellTheKeysActOn) {
    auto form = std::make_shared<Form>("Focus");
    form->Move(0, 0, 9000, 4000);
    auto survey = form->add<SurveyGrid>("sgd");
    survey->Move(300, 300, 3000, 1200);
    survey->RowMode(true);
    for (const char* key : {"a", "b"}) {
        survey->AddColumn(key, key);
        survey->ColumnWidth(key, 80);
    }
    survey->CellText(1, 1, "row");
    form->Show();
    survey->SetFocus();
    QWidget* widget = widgetOf(*form, *survey);
    ASSERT_NE(widget, nullptr);
    std::vector<QImage> drawn;
    for (const std::int32_t col : {1, 2}) {
        survey->SelectCell(1, col);
        pump();
        drawn.push_back(widget->grab().toImage());
    }
    EXPECT_NE(drawn[0], drawn[1]);
    Unload(*form);
}

// The window's Default button keeps its default look wherever the focus is, and shows the focus
// apart from it: a person sees both which button Enter presses and where the keys are.
TEST_F(PaintedTest, ADefaultButtonShowsTheFocusApartFromItsDefaultLook) {
    auto form = std::make_shared<Form>("Default");
    form->Move(0, 0, 6000, 3000);
    auto box = form->add<TextBox>("txtHigh");
    box->Move(300, 300, 1500, 315);
    auto ok = form->add<CommandButton>("cmdOK");
    ok->Caption("OK");
    ok->Move(300, 1200, 1215, 375);
    auto plain = form->add<CommandButton>("cmdPlain");
    plain->Caption("OK");
    plain->Move(1800, 1200, 1215, 375);
    form->Show();
    // The focus is put in the text box first, so the first two pictures are both taken without it
    // and can differ only by the default look.
    box->SetFocus();
    QWidget& okWidget = *widgetOf(*form, *ok);
    const QImage notDefault = okWidget.grab().toImage();
    ok->Default(true);
    pump();
    const QImage defaultUnfocused = okWidget.grab().toImage();
    ok->SetFocus();
    pump();
    const QImage defaultFocused = okWidget.grab().toImage();
    EXPECT_NE(defaultUnfocused, notDefault) << "the default look";
    EXPECT_NE(defaultFocused, defaultUnfocused) << "the focus shows on the default button";
    Unload(*form);
}

// A list view's selected row shows while another control has the focus, in the inactive
// colour (a person editing the row's values below the list sees which row they belong to),
// also when the list hides its selection.
TEST_F(PaintedTest, AListsSelectedRowShowsInTheInactiveColourWithoutTheFocus) {
    for (const bool hides : {false, true}) {
        SCOPED_TRACE(hides ? "HideSelection" : "selection kept");
        auto form = std::make_shared<Form>("Limits");
        form->Move(0, 0, 6000, 3000);
        auto list = form->add<ListView>("lvwLimits");
        list->View(viewReport);
        list->FullRowSelect(true);
        list->HideSelection(hides);
        list->ColumnHeaders().Add({}, {}, "Measurement", 2700);
        list->ListItems().Add({}, {}, "ER kVp Avg");
        list->ListItems().Add({}, {}, "ER kVp Max");
        list->Move(120, 120, 4000, 1500);
        list->SelectedItem(&list->ListItems().Item(1));
        auto box = form->add<TextBox>("txtHigh");
        box->Move(120, 1800, 1500, 315);
        form->Show();
        list->SetFocus();
        QWidget& widget = *widgetOf(*form, *list);
        // Right of the text, inside the row.
        const auto rowAt = [&](std::int32_t row) {
            // In a list about 266 pixels wide this is near x 226, past the 180 pixel column, so
            // the selection colour has to run on beyond the last column. Top() is in twips, and 3
            // more pixels step inside the row.
            return pixel(widget,
                         QPoint(widget.width() - 40, px(list->ListItems().Item(row).Top()) + 3));
        };
        EXPECT_EQ(rowAt(1), qcolor(sysHighlight));
        box->SetFocus();
        pump();
        EXPECT_EQ(rowAt(1), qcolor(sysButtonFace)) << "the inactive colour";
        // The unselected row keeps the list's own back colour, so the inactive colour marks only
        // the selected one.
        EXPECT_EQ(rowAt(2), qcolor(list->BackColor()));
        Unload(*form);
    }
}

// A checked toolbar button (Start while it stops the running test) is drawn pressed in: its
// face darker than a raised button's, as the style draws a pressed button.
TEST_F(PaintedTest, ACheckedToolbarButtonIsDrawnPressedIn) {
    auto form = std::make_shared<Form>("Checked");
    auto toolbar = form->add<Toolbar>("tbr");
    toolbar->Buttons().Add({}, "start", "Start", buttonCheck);
    toolbar->Buttons().Add({}, "next", "Next");
    toolbar->Move(0, 0, 4800, 420);
    auto other = form->add<CommandButton>("other");
    other->Move(0, 900, 1200, 375);
    form->Show();
    // Keeps the focus off the toolbar, so no focus mark can alter the sampled faces.
    other->SetFocus();
    QWidget& widget = *widgetOf(*form, *toolbar);
    const auto faceOf = [&](int index) {
        const ToolbarButtonRect r =
            toolbar->buttonRects(twips(widget.width()))[static_cast<std::size_t>(index)];
        // Beside the caption, halfway down.
        return pixel(widget, QPoint(px(r.left) + 4, px(r.top + r.height / 2))).lightness();
    };
    const int raised = faceOf(0);
    EXPECT_EQ(faceOf(1), raised);
    toolbar->Buttons().Item("start").Value(buttonPressed);
    pump();
    EXPECT_LT(faceOf(0), raised) << "pressed in";
    EXPECT_EQ(faceOf(1), raised);
    Unload(*form);
}

}  // namespace
}  // namespace gui
