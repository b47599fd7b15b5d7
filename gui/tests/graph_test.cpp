// The graph control drawn from its last redraw: where the curve must be in the picture, and
// the value axis's numbers as the person writes them.
#include <QImage>
#include <QPainter>
#include <QPicture>

#include <limits>

#include <automation/locale.h>
#include <forms/GraphControl.h>

#include "gui_fixture.h"

namespace gui {
namespace {

using testing::GuiTest;
using namespace forms;

const QColor kCurve(255, 0, 0);

class GraphForm : public Form {
  public:
    GraphForm() : Form("GraphForm") {
        graph = add<GraphControl>("grf");
        graph->Move(0, 0, 6000, 3600);
        graph->property(graph::kSeriesColors, automation::Variant(std::int32_t{0x0000FF}), {0});
    }
    void data(const std::vector<float>& values) {
        graph->property(graph::kPoints, automation::Variant(std::int32_t(values.size())));
        for (std::size_t p = 0; p < values.size(); ++p) {
            graph->property(graph::kYData, automation::Variant(values[p]),
                            {0, static_cast<std::int32_t>(p)});
        }
    }
    void set(std::int32_t id, std::int32_t value) {
        graph->property(id, automation::Variant(value));
    }
    void redraw() { set(graph::kAction, graph::kActionRedraw); }
    std::shared_ptr<GraphControl> graph;
};

// The plotting area (the dark rectangle) and the curve's pixels in it.
struct Shot {
    QImage image;
    QRect plot;
    int count(const QColor& colour, const QRect& in) const {
        int n = 0;
        for (int y = in.top(); y <= in.bottom(); ++y) {
            for (int x = in.left(); x <= in.right(); ++x) {
                n += image.pixelColor(x, y) == colour;
            }
        }
        return n;
    }
    // The highest curve pixel in a strip, -1 when none.
    int top(const QRect& in) const {
        for (int y = in.top(); y <= in.bottom(); ++y) {
            for (int x = in.left(); x <= in.right(); ++x) {
                if (image.pixelColor(x, y) == kCurve) {
                    return y;
                }
            }
        }
        return -1;
    }
};

class GraphTest : public GuiTest {
  protected:
    Shot picture(const GraphForm& form) {
        QWidget* widget = widgetOf(form, *form.graph);
        Shot shot{widget->grab().toImage(), {}};
        // Rows and columns mostly not the surrounding colour (texts are short runs).
        const QImage& image = shot.image;
        const QColor desk = image.pixelColor(0, 0);
        int top = -1, bottom = -1, left = -1, right = -1;
        for (int y = 0; y < image.height(); ++y) {
            int inside = 0;
            for (int x = 0; x < image.width(); ++x) {
                inside += image.pixelColor(x, y) != desk;
            }
            if (inside > image.width() / 3) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        for (int x = 0; x < image.width(); ++x) {
            int inside = 0;
            for (int y = 0; y < image.height(); ++y) {
                inside += image.pixelColor(x, y) != desk;
            }
            if (inside > image.height() / 3) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        shot.plot = QRect(QPoint(left, top), QPoint(right, bottom));
        return shot;
    }
};

// The texts a painted widget draws: its drawing recorded, each text as the recording keeps it
// (UTF-16, big-endian), found in the recorded bytes.
bool drawsText(QWidget& widget, const QString& text) {
    auto* painted = dynamic_cast<PaintedWidget*>(&widget);
    if (painted == nullptr || !painted->paint) {
        return false;
    }
    QPicture recorded;
    QPainter painter(&recorded);
    painted->paint(painter);
    painter.end();
    const QByteArray bytes(recorded.data(), static_cast<qsizetype>(recorded.size()));
    QByteArray wanted;
    for (const QChar c : text) {
        wanted.append(static_cast<char>(c.unicode() >> 8));
        wanted.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return bytes.contains(wanted);
}

// The value axis writes its numbers as every other number of the window: with the person's
// decimal separator ("2,5" in German), never the other.
TEST_F(GraphTest, TheValueAxisWritesThePersonsDecimalSeparator) {
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const automation::ScopedLocale scoped(automation::LocaleSettings::fromName(locale));
        const bool comma = std::string(locale) != "C";
        auto form = std::make_shared<GraphForm>();
        form->data({0, 1.2F, 2.5F});
        form->redraw();
        form->Show();
        QWidget* widget = widgetOf(*form, *form->graph);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(drawsText(*widget, comma ? "2,5" : "2.5"));
        EXPECT_TRUE(drawsText(*widget, comma ? "0,5" : "0.5"));
        EXPECT_FALSE(drawsText(*widget, comma ? "2.5" : "2,5"));
        Unload(*form);
    }
}

TEST_F(GraphTest, CurveRisesWithTheValuesInEachStyle) {
    struct Case {
        const char* name;
        std::int32_t method;
        bool filled;
    };
    for (const Case& c : {Case{"line", 0, false}, Case{"bar", 1, true}, Case{"area", 3, true}}) {
        SCOPED_TRACE(c.name);
        auto form = std::make_shared<GraphForm>();
        std::vector<float> rising;
        for (int p = 0; p < 20; ++p) {
            rising.push_back(static_cast<float>(p));
        }
        form->data(rising);
        form->set(graph::kPlottingMethod, c.method);
        form->redraw();
        form->Show();
        const Shot shot = picture(*form);
        ASSERT_GT(shot.plot.width(), 100);
        const QRect left(shot.plot.left(), shot.plot.top(), shot.plot.width() / 4,
                         shot.plot.height());
        const QRect right = left.translated(shot.plot.width() * 3 / 4, 0);
        // Low on the left, at the top on the right (quarters: bars leave gaps between them).
        const int leftTop = shot.top(left);
        const int rightTop = shot.top(right);
        ASSERT_GE(leftTop, 0);
        ASSERT_GE(rightTop, 0);
        EXPECT_GT(leftTop - rightTop, shot.plot.height() / 3);
        EXPECT_LT(rightTop - shot.plot.top(), shot.plot.height() / 5);
        // Bars and areas are filled down to zero: the right quarter is mostly curve colour.
        const int area = right.width() * right.height();
        const int coloured = shot.count(kCurve, right);
        if (c.filled) {
            EXPECT_GT(coloured, area / 3);
        } else {
            EXPECT_LT(coloured, area / 10);
        }
        Unload(*form);
    }
}

TEST_F(GraphTest, ShowsOnlyWhatTheLastRedrawApplied) {
    auto form = std::make_shared<GraphForm>();
    form->Show();
    form->data({1, 5, 2, 8});
    Shot shot = picture(*form);
    EXPECT_EQ(shot.count(kCurve, shot.plot), 0) << "values not yet applied";
    form->redraw();
    shot = picture(*form);
    EXPECT_GT(shot.count(kCurve, shot.plot), 0);
    Unload(*form);
}

TEST_F(GraphTest, LongWaveformKeepsAOnePointSpike) {
    // Far more points than pixel columns: a single high point must still reach the top.
    auto form = std::make_shared<GraphForm>();
    std::vector<float> values(30011, 1.0F);
    values[17003] = 100.0F;
    form->data(values);
    form->redraw();
    form->Show();
    const Shot shot = picture(*form);
    const QRect upper(shot.plot.left(), shot.plot.top(), shot.plot.width(), shot.plot.height() / 4);
    const int spike = shot.count(kCurve, upper);
    EXPECT_GT(spike, 0);
    EXPECT_LT(spike, upper.height() * 4) << "one narrow column, not a band";
    Unload(*form);
}

TEST_F(GraphTest, SamplesThatAreNoNumberDoNotSpoilTheCurve) {
    auto form = std::make_shared<GraphForm>();
    form->data(
        {1, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 5, 5});
    form->redraw();
    form->Show();
    const Shot shot = picture(*form);
    // The scale comes from the numbers: the last points (5) are at the top.
    const QRect right(shot.plot.right() - shot.plot.width() / 5, shot.plot.top(),
                      shot.plot.width() / 5, shot.plot.height());
    ASSERT_GE(shot.top(right), 0);
    EXPECT_LT(shot.top(right) - shot.plot.top(), shot.plot.height() / 5);
    Unload(*form);
}

TEST_F(GraphTest, GridLinesFollowTheSetting) {
    const QColor grid(0x60, 0x60, 0x60);
    struct Case {
        std::int32_t setting;
        bool across;  // value lines (horizontal)
        bool down;    // time lines (vertical)
    };
    for (const Case& c :
         {Case{0, true, true}, Case{1, true, false}, Case{2, false, true}, Case{3, false, false}}) {
        SCOPED_TRACE(c.setting);
        auto form = std::make_shared<GraphForm>();
        form->data({0, 10, 0, 10, 0, 10, 0, 10, 0, 10});
        for (std::int32_t p = 0; p < 10; ++p) {
            form->graph->property(graph::kPointLabels, automation::Variant(std::to_string(p)), {p});
        }
        form->set(graph::kGridLines, c.setting);
        form->redraw();
        form->Show();
        const Shot shot = picture(*form);
        // A horizontal strip right under the top edge has only vertical grid lines in it, a
        // vertical strip by the left edge only horizontal ones.
        const QRect topStrip(shot.plot.left() + 1, shot.plot.top() + 1, shot.plot.width() - 2, 3);
        const QRect leftStrip(shot.plot.left() + 1, shot.plot.top() + 1, 3, shot.plot.height() - 2);
        EXPECT_EQ(shot.count(grid, leftStrip) > 0, c.across);
        EXPECT_EQ(shot.count(grid, topStrip) > 0, c.down);
        Unload(*form);
    }
}

}  // namespace
}  // namespace gui
