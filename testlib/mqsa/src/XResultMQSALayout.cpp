// The survey view's layout: the page list, the page container, the frame of the page shown,
// its grids and its comment box fitted to the view's size.
#include "testlib/XResultMQSA.h"

#include "XResultMQSAShared.h"

#include <cmath>

namespace testlib {

using namespace mqsa_view;

namespace {

// Move with the control's own values where a step keeps them; a negative size fails the step.
void place(forms::VisualControl& c, double left, double top, double width, double height) {
    skip([&] { c.Move(left, top, width, height); });
}

}  // namespace

// Editors are hidden first, then the container and the page list are fitted, then the page shown.
// Within a page the frame is placed before its grids and comment box, because their sizes and
// positions are read from it.
void XResultMQSA::UserControl_Resize() {
    // The keys an editor had go to its grid; the page list or a field keeps its own.
    const bool editing = txtEdit->hasFocus() || DTPickerImageQuality->hasFocus();
    if (!mEnterKeyBusy) {
        skip([&] { txtEdit->Visible(false); });
    }
    skip([&] { DTPickerImageQuality->Visible(false); });
    // With mEnterKeyBusy set, txtEdit is not hidden above and may still hold the keys; they are
    // handed to the grid only when it does not.
    if (editing && !txtEdit->hasFocus()) {
        FocusCurrentGrid();
    }
    const double pageHeight = ScaleHeight();
    const double pageWidth = ScaleWidth() - lstMQSA->Width();
    // With no room left for a page, the editors are already hidden and nothing else is moved.
    if (pageWidth <= 0 || pageHeight <= 0) {
        return;
    }
    skip([&] { Picture1->Move(Picture1->Left(), Picture1->Top(), pageWidth, pageHeight); });
    skip([&] { lstMQSA->Move(lstMQSA->Left(), 120, lstMQSA->Width(), 3080); });
    // The number indexes frames_ right after this, so a page beyond 9 has to stop here.
    if (mPageIndex > 9) {
        return;
    }
    auto& frame = *frames_[mPageIndex];
    // An empty width keeps the frame as wide as it is; left and top are the same for every page.
    auto frameRule = [&](std::optional<double> width, double height) {
        place(frame, 120, 0, width ? *width : frame.Width(), height);
    };
    // The frame's Left does not count the page list, so the list's width is added. With a frame
    // 8400 wide and a list 2000 wide, the box starts at 120 + 8400 + 2000 + 120 = 10640. Calling
    // this before frameRule would use the old frame.
    auto rightComment = [&](double width) {
        place(*txtCommentRSide, frame.Left() + frame.Width() + lstMQSA->Width() + 120,
              frame.Top() + 120, width, frame.Height() - 120);
    };
    auto bottomComment = [&](double width, double height) {
        place(*txtCommentBSide, frame.Left() + lstMQSA->Width(), frame.Top() + frame.Height() + 120,
              width, height);
    };
    auto size = [&](const std::shared_ptr<forms::FlexGrid>& g) {
        skip([&] { AutoSizeGridColumns(*g); });
    };
    auto keepPlace = [](forms::VisualControl& c, double width, double height) {
        place(c, c.Left(), c.Top(), width, height);
    };
    switch (mPageIndex) {
        case 0:
            // The first page has a fixed height and does not follow the view.
            frameRule({}, 3500);
            rightComment(3000);
            break;
        case 1: {
            // In a view 4000 high the frame takes 2800, the comment box starts at 2920 and its
            // 1000 ends at 3920. In lower views the frame takes four fifths, for example 2400 of
            // 3000.
            frameRule(pageWidth - 240, pageHeight > 3800 ? 2800 : pageHeight * 4 / 5);
            if (pageWidth > 220 && pageHeight > 700) {
                auto& g = *flxEvaluation;
                keepPlace(g, pageWidth - 480,
                          frame.Height() - g.Top() - (pageHeight > 3775 ? 120 : 50));
                bottomComment(frame.Width(), pageHeight > 3775
                                                 ? 1000
                                                 : pageHeight - frame.Top() - frame.Height() - 50);
            }
            size(flxEvaluation);
            break;
        }
        case 2: {
            // Frame, gap and comment box add up to the view's height. At 5000 the frame is 4000,
            // the box starts at 4120 and is 880 high; at 2000 they are 1500, 1620 and 380.
            frameRule(pageWidth - 240, pageHeight > 4000 ? pageHeight - 1000 : pageHeight * 3 / 4);
            auto& g = *sGridResult;
            if (g.Top() + 120 < pageHeight && pageWidth > 220) {
                keepPlace(g, pageWidth - 480,
                          pageHeight > 4000 ? pageHeight - g.Top() - 120 - 1000
                                            : pageHeight * 3 / 4 - g.Top() - 120);
                bottomComment(frame.Width() - 120, pageHeight > 4000 ? 880 : pageHeight / 4 - 120);
            }
            break;
        }
        case 3: {
            frameRule(8400, pageHeight);
            auto& a = *flxAlignment;
            // The alignment grid shrinks in steps: 900 from a view height of 3500, about 545 at
            // 3000, and 300 at 2100.
            const double alignmentHeight = pageHeight >= 3500   ? 900
                                           : pageHeight >= 2800 ? pageHeight / 5.5
                                                                : pageHeight / 7;
            // This page is built from both ends: the alignment grid sits at the frame's bottom
            // with its label above it, and the deviation grids fill downwards from txtSID to that
            // label. So this grid must be placed first.
            place(a, a.Left(), frame.Height() - alignmentHeight, frame.Width() - 200,
                  alignmentHeight);
            skip([&] { lblAlignment->Top(a.Top() - lblAlignment->Height()); });
            skip([&] { lblDeviation1->Top(txtSID->Top() + txtSID->Height()); });
            auto& d2 = *flxDeviation2;
            auto& d1 = *flxDeviation1;
            // The names cross: lblDeviation1 stands above flxDeviation2, and lblDeviation2 stands
            // above flxDeviation1.
            const double belowTitle1 = lblDeviation1->Top() + lblDeviation1->Height();
            if (pageHeight < 3500) {
                skip([&] { d2.Top(belowTitle1); });
                // In a low view a deviation grid is resized only if its title ends above the
                // alignment label; the height comes from the alignment grid plus 200, not from the
                // room left.
                if (lblAlignment->Top() - belowTitle1 > 0) {
                    keepPlace(d2, a.Width(), a.Height() + 200);
                }
                skip([&] { lblDeviation2->Top(d2.Top() + d2.Height()); });
                const double belowTitle2 = lblDeviation2->Top() + lblDeviation2->Height();
                if (lblAlignment->Top() - belowTitle2 > 0) {
                    place(d1, d1.Left(), belowTitle2, a.Width(), a.Height() + 200);
                }
            } else {
                if (belowTitle1 < lblAlignment->Top()) {
                    skip([&] { d2.Top(belowTitle1); });
                    // The room is rounded to a whole number and halved as an integer: 2001.4
                    // becomes 2001, and the grid gets 1000 + 146 = 1146. In the default rounding
                    // mode nearbyint takes halves to the even number.
                    const auto g = static_cast<std::int32_t>(std::nearbyint(
                        lblAlignment->Top() - lblDeviation1->Top() - lblDeviation1->Height()));
                    keepPlace(d2, a.Width(), g / 2 + 146);
                }
                skip([&] { lblDeviation2->Top(d2.Top() + d2.Height()); });
                const double belowTitle2 = lblDeviation2->Top() + lblDeviation2->Height();
                if (belowTitle2 < lblAlignment->Top()) {
                    // The second grid takes what the first left over, less a gap of 40 above the
                    // alignment label.
                    place(d1, d1.Left(), belowTitle2, d2.Width(),
                          lblAlignment->Top() - belowTitle2 - 40);
                }
            }
            rightComment(4500);
            size(flxDeviation1);
            size(flxDeviation2);
            size(flxAlignment);
            break;
        }
        case 4: {
            frameRule(9500, pageHeight > 3600 ? 3850 : pageHeight - 120);
            auto& g = *flxResolution;
            if (g.Top() + 120 < pageHeight) {
                // Below 3600 the grid ends 240 above the view's bottom: at 3000 with a Top of 300
                // it is 2460 high and stops 120 inside the frame.
                keepPlace(g, 9300, pageHeight >= 3600 ? 2950 : pageHeight - g.Top() - 240);
            }
            rightComment(3400);
            size(flxResolution);
            break;
        }
        case 5: {
            frameRule(10240, pageHeight);
            // Gives the space left in the frame below a control. The four grids are stacked from
            // the top, and each label is moved under the grid before it ahead of this test, so the
            // order of the steps must be kept.
            auto room = [&](forms::VisualControl& c) {
                return frame.Height() - c.Top() - c.Height();
            };
            auto& t = *flxThicknesskvpTracking;
            auto& im = *flxImageModeTracking;
            auto& o = *flxOverallAECPerformance;
            auto& d = *flxDensityControlFunction;
            auto below = [](forms::VisualControl& c) { return c.Top() + c.Height(); };
            // In a low view the four grids get a fixed height of 550; otherwise they share the
            // frame's height.
            if (pageHeight < 3500) {
                if (room(*lblThicknesskvpTracking) > 0 && pageWidth > 240) {
                    place(t, t.Left(), t.Top(), 10050, 550);
                }
                skip([&] { lblImageModeTracking->Top(below(t)); });
                if (room(*lblImageModeTracking) > 0 && pageWidth > 240) {
                    place(im, im.Left(), below(*lblImageModeTracking), 10050, 550);
                }
                skip([&] { lblOverallAECPerformance->Top(below(im)); });
                if (room(*lblOverallAECPerformance) > 0 && pageWidth / 2 >= 120) {
                    place(o, o.Left(), below(*lblOverallAECPerformance), 10050, 550);
                }
                skip([&] { lblDensityControlFunction->Top(below(o)); });
                if (room(*lblDensityControlFunction) > 0 && pageWidth / 2 >= 120) {
                    place(d, d.Left(), below(*lblDensityControlFunction), 10050, 550);
                }
            } else {
                if (room(*lblThicknesskvpTracking) > 0 && pageWidth > 240) {
                    // The first grid takes 1 / 2.5 of the room below its label, up to 2950: a room
                    // of 5000 gives 2000, and 8000 would give 3200 and is cut to 2950.
                    const double h = room(*lblThicknesskvpTracking) / 2.5;
                    place(t, t.Left(), below(*lblThicknesskvpTracking), 10050, h > 2950 ? 2950 : h);
                }
                skip([&] { lblImageModeTracking->Top(below(t)); });
                if (room(*lblImageModeTracking) > 50 && pageWidth > 240) {
                    // Half of the remaining room less 300, up to 2100: 3000 gives 1200, while 6000
                    // would give 2700 and is cut.
                    const double h = room(*lblImageModeTracking) / 2 - 50 - 250;
                    place(im, im.Left(), below(*lblImageModeTracking), 10050, h > 2100 ? 2100 : h);
                }
                skip([&] { lblOverallAECPerformance->Top(below(im)); });
                if (room(*lblOverallAECPerformance) > 50 && pageWidth / 2 >= 120) {
                    place(o, o.Left(), below(*lblOverallAECPerformance), 10050, 580);
                }
                skip([&] { lblDensityControlFunction->Top(below(o)); });
                if (room(*lblDensityControlFunction) > 50 && pageWidth / 2 >= 120) {
                    // The last grid has no upper limit and takes the rest of the frame, less 30.
                    place(d, d.Left(), below(*lblDensityControlFunction), 10050,
                          room(*lblDensityControlFunction) - 30);
                }
            }
            place(*Text1, t.Left() + t.Width() + 120, 240,
                  frame.Width() - (t.Left() + t.Width() + 240),
                  lblDensityControlFunction->Top() - Text1->Top() - 120);
            rightComment(2750);
            size(flxThicknesskvpTracking);
            size(flxImageModeTracking);
            size(flxDensityControlFunction);
            size(flxOverallAECPerformance);
            break;
        }
        case 6: {
            frameRule({}, pageHeight - 120);
            auto& s = *flxSmallCassettes;
            auto& l = *flxLargeCassettes;
            if (pageHeight < 2600) {
                if (s.Top() < pageHeight) {
                    keepPlace(s, s.Width(), pageHeight - s.Top());
                    // The large grid's height is worked out from the small grid's Top, so both get
                    // the same height.
                    keepPlace(l, l.Width(), pageHeight - s.Top());
                }
            } else if (s.Top() + 120 < pageHeight) {
                // At a view height of 4000 and a Top of 600 both grids are 3160 high and end at
                // 3760, 120 inside the frame's 3880.
                keepPlace(s, s.Width(), pageHeight - s.Top() - 240);
                keepPlace(l, l.Width(), pageHeight - s.Top() - 240);
            }
            rightComment(2880);
            size(flxLargeCassettes);
            size(flxSmallCassettes);
            break;
        }
        case 7: {
            frameRule({}, pageHeight > 4850 ? 4850 : pageHeight - 120);
            auto& g = *flxArtifactEval;
            if (g.Top() + 120 < pageHeight) {
                // Below 3830 the grid follows the view: at 3500 with a Top of 500 it is 2760 high.
                keepPlace(g, g.Width(), pageHeight >= 3830 ? 3830 : pageHeight - g.Top() - 240);
            }
            rightComment(3200);
            size(flxArtifactEval);
            break;
        }
        case 8: {
            frameRule({}, pageHeight > 7410 ? 7410 : pageHeight);
            auto& g = *flxImageQuality;
            if (g.Top() + 120 < pageHeight) {
                // The width is set first because keepPlace is passed the value read back from the
                // grid.
                skip([&] { g.Width(7900); });
                keepPlace(g, g.Width(), pageHeight > 7410 ? 6420 : pageHeight - g.Top() - 80);
            }
            rightComment(4750);
            size(flxImageQuality);
            break;
        }
        case 9: {
            frameRule({}, pageHeight > 3600 ? 3600 : pageHeight - 120);
            auto& g = *flxViewboxLuminanceandRoomllluminance;
            if (g.Top() + 120 < pageHeight) {
                // Top is set before the height is worked out from it: at 3000 the grid gets 3000 -
                // 240 - 240 = 2520 and ends 120 inside the frame's 2880.
                skip([&] { g.Top(240); });
                keepPlace(g, g.Width(), pageHeight >= 3600 ? 3250 : pageHeight - g.Top() - 240);
            }
            rightComment(3000);
            size(flxViewboxLuminanceandRoomllluminance);
            break;
        }
        default:
            break;
    }
}

}  // namespace testlib
