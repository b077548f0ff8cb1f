// What the 2D view shows of its own coordinates: the tick labels read back
// from the pane, the graph paper's lines, and the point that stays put when
// a person zooms by a button, the wheel or the keys. Every reference is
// worked out here from the numbers the view keeps: its rectangle, the
// world x at its left column and y at its bottom row, and its units per
// 16 pixels.
#include "support/MainWindowDriver.h"
#include "support/StoredViewMapping.h"
#include "support/TestFiles.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/CNewGraphBar.h"
#include "drawing/DDUtils.h"
#include "drawing/DrawingPort.h"
#include "drawing/TextFont.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/TraceInfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The view's pixel of a world coordinate, from its kept numbers.
int Column(const ViewMapping& m, double x) { return int(std::floor(m.scaleX * x + m.originX + 0.5)); }
int Row(const ViewMapping& m, double y) { return int(std::floor(m.scaleY * y + m.originY + 0.5)); }

// Labels are 1, 2 or 5 times a power of ten apart, every four or five
// units of 16 pixels: whichever of the two is such a number.
double LabelSpacing(double units)
{
    for (double k : {4.0, 5.0}) {
        const double s = k * units;
        const double mantissa = s / std::pow(10.0, std::floor(std::log10(s) + 1e-9));
        for (double m : {1.0, 2.0, 5.0})
            if (std::abs(mantissa - m) < 1e-9)
                return s;
    }
    ADD_FAILURE() << "units " << units << " give no 1-2-5 label spacing";
    return 4 * units;
}

// A tick's value as a person reads it, the shortest way: every digit down
// to the place of the spacing's last digit, so that neighbours differ
// (1000.005 and 1000.01 at a spacing of 0.005), and at least six
// significant digits.
QString LabelText(double value, double spacing)
{
    if (std::abs(value) < 1e-9 * spacing)
        return QStringLiteral("0");
    const int place = int(std::floor(std::log10(spacing) + 1e-9));
    const int lead = int(std::floor(std::log10(std::abs(value))));
    return QString::number(value, 'g', std::max(6, lead - place + 1));
}

bool Dark(QRgb pixel) { return qGray(pixel) < 128; }

struct LabelBox {
    int left, top, right, bottom;  // right and bottom exclusive
};

// The label's text drawn by itself on white, in the tick labels' face and
// size, its left edge and baseline at the point (in box coordinates).
QImage RenderedLabel(const QString& text, const LabelBox& box, int left, int baseline)
{
    const int width = box.right - box.left, height = box.bottom - box.top;
    ShortRect r;
    SetShortRect(r, 0, 0, height, width);
    OffscreenSurface* surface = NewOffscreenSurface(r);
    QImage out(width, height, QImage::Format_RGB32);
    out.fill(Qt::white);
    if (!surface)
        return out;
    std::fill(surface->memory, surface->memory + size_t(width) * height, 0xFFFFFFu);
    {
        PortSaver port(surface);
        if (AcquirePortDC()) {
            PortSetDefaultColors();
            PortSetTransparentTextBack();
            TextFont font("Lucida Grande", 9, false, false);
            PortMoveTo(left - box.left, baseline - box.top);
            const std::u16string u = text.toStdU16String();
            DrawTextAtPen(u.c_str(), font, GetPortDC());
            ReleasePortDC();
        }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.setPixel(x, y, 0xFF000000u | (surface->memory[size_t(y) * width + x] & 0xFFFFFFu));
    DisposeOffscreenSurface(surface);
    return out;
}

// Pixels of the box whose darkness differs between the pane and the text
// rendered alone.
int Mismatches(const QImage& pane, const LabelBox& box, const QImage& text)
{
    int differing = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            differing += Dark(pane.pixel(x, y)) != Dark(text.pixel(x - box.left, y - box.top));
    return differing;
}

int TextWidth(const QString& text)
{
    TextFont font("Lucida Grande", 9, false, false);
    const std::u16string u = text.toStdU16String();
    return int(MeasureTextWidth(u.c_str(), font));
}

int TextAscent()
{
    TextFont font("Lucida Grande", 9, false, false);
    return int(std::ceil(font.Ascent()));
}

int TextDescent()
{
    TextFont font("Lucida Grande", 9, false, false);
    return int(std::ceil(font.Descent()));
}

class AxesAndZoom : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.Start());
        ASSERT_TRUE(window.WaitForGraphs());
    }

    A2DGraphView& View() { return *window.View2D(); }
    ViewMapping Mapping() { return StoredViewMapping(View()); }

    // Where the axes cross as drawn: world 0, held 6 pixels inside the
    // view's left and top edges, 7 inside its right and 18 above its bottom.
    QPoint AxesCrossing()
    {
        const ViewMapping m = Mapping();
        const ShortRect r = View().rect;
        return QPoint(std::clamp(Column(m, 0), r.left + 6, r.right - 7),
                      std::clamp(Row(m, 0), r.top + 6, r.bottom - 18));
    }

    // A drag with Alt held moves the view's content with the pointer, in
    // strides that stay inside the view.
    void Pan(int dx, int dy)
    {
        QWidget* pane = window.GraphWindow();
        const ShortRect r = View().rect;
        const int strideX = (r.right - r.left) / 3, strideY = (r.bottom - r.top) / 3;
        while (dx != 0 || dy != 0) {
            const int sx = std::clamp(dx, -strideX, strideX), sy = std::clamp(dy, -strideY, strideY);
            const QPoint from((r.left + r.right) / 2 - sx / 2, (r.top + r.bottom) / 2 - sy / 2);
            QTest::mousePress(pane, Qt::LeftButton, Qt::AltModifier, from);
            QTest::mouseMove(pane, from + QPoint(sx, sy));
            QTest::mouseRelease(pane, Qt::LeftButton, Qt::AltModifier, from + QPoint(sx, sy));
            dx -= sx;
            dy -= sy;
        }
        ASSERT_TRUE(window.WaitForGraphs());
    }

    void Wheel(int delta)
    {
        QWidget* pane = window.GraphWindow();
        const ShortRect r = View().rect;
        const QPoint at(r.left + (r.right - r.left) / 3, r.top + (r.bottom - r.top) / 3);
        QWheelEvent event(QPointF(at), QPointF(pane->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane, &event);
    }

    void ClickBarButton(int32_t id)
    {
        QAbstractButton* button = window.Frame()->GraphBar()->Button(id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Every x and y label the view should show, read back from the pane:
    // the text of the value at each tick, drawn in the labels' face, must
    // match the pane's ink in the label's place, and match it better than
    // the neighbouring ticks' values would.
    void ExpectLabelsReadTheTicks(const char* state)
    {
        SCOPED_TRACE(state);
        const QImage pane = window.GraphPane();
        MainWindowDriver::Keep(pane, QStringLiteral("axes-%1").arg(state));
        const ViewMapping m = Mapping();
        const ShortRect r = View().rect;
        const QPoint cross = AxesCrossing();
        const int ascent = TextAscent(), descent = TextDescent();
        const bool xAxisAtTop = cross.y() != Row(m, 0) && cross.y() == r.top + 6;

        struct Expected {
            double value, spacing;
            int left, baseline;
            bool yAxis;
        };
        std::vector<Expected> labels;
        const double sx = LabelSpacing(View().unitsX);
        const double maxX = (r.right - 1 - m.originX) / m.scaleX;
        for (double k = std::ceil(View().xMin / sx - 1e-9); k * sx <= maxX; ++k) {
            const double x = k * sx;
            const int px = Column(m, x);
            if (std::abs(px - cross.x()) < 4)
                continue;  // the label at the y axis is left out
            labels.push_back({x, sx, px - TextWidth(LabelText(x, sx)) / 2, cross.y() + 16, false});
        }
        const double sy = LabelSpacing(View().unitsY);
        const double maxY = (r.top - m.originY) / m.scaleY;
        for (double k = std::ceil(View().yMin / sy - 1e-9); k * sy <= maxY; ++k) {
            const double y = k * sy;
            const int py = Row(m, y);
            if (std::abs(py - cross.y()) < 5 || (xAxisAtTop && py < cross.y()))
                continue;
            const int width = TextWidth(LabelText(y, sy));
            int left = cross.x() - 3 - width;
            if (left < r.left + 1)
                left = cross.x() + 6;
            labels.push_back({y, sy, left, py + 4, true});
        }

        int checked[2] = {0, 0};
        for (const Expected& e : labels) {
            const QString text = LabelText(e.value, e.spacing);
            const int width = TextWidth(text);
            // A little paper around the text, on the side away from the
            // axis for y labels (the tick marks lie on the other side).
            const bool rightOfAxis = e.yAxis && e.left > cross.x();
            LabelBox box{e.left - (e.yAxis && rightOfAxis ? 0 : 3), e.baseline - ascent - 1,
                               e.left + width + (e.yAxis && !rightOfAxis ? 0 : 3), e.baseline + descent + 1};
            // Labels the view's edge would cut are left out of the pane;
            // one that fits may lose its descent at the bottom edge.
            if (e.left < r.left + 1 || e.left + width > r.right - 1 || e.baseline - ascent < r.top + 1 ||
                e.baseline >= r.bottom)
                continue;
            box.bottom = std::min<int>(box.bottom, r.bottom);
            box.left = std::max<int>(box.left, r.left);
            box.right = std::min<int>(box.right, r.right);
            const int own = Mismatches(pane, box, RenderedLabel(text, box, e.left, e.baseline));
            EXPECT_LE(own, 3) << (e.yAxis ? "y" : "x") << " label " << text.toStdString() << " at ("
                              << e.left << ", " << e.baseline << ") is not what the pane shows";
            for (double other : {e.value - e.spacing, e.value + e.spacing}) {
                const QString otherText = LabelText(other, e.spacing);
                const int otherLeft = e.yAxis && !rightOfAxis ? e.left + width - TextWidth(otherText)
                                      : e.yAxis                ? e.left
                                                               : e.left + width / 2 - TextWidth(otherText) / 2;
                const int theirs = Mismatches(pane, box, RenderedLabel(otherText, box, otherLeft, e.baseline));
                EXPECT_LT(own, theirs) << "the pane's label at " << text.toStdString() << " reads as "
                                       << otherText.toStdString();
            }
            ++checked[e.yAxis];
        }
        EXPECT_GE(checked[0], 3) << "too few x labels to read";
        EXPECT_GE(checked[1], 2) << "too few y labels to read";
    }

    // Graph paper: a pale line every unit (16 pixels) at the world's whole
    // multiples of the units, on both axes, and nowhere else.
    void ExpectPaperOnTheUnits(const char* state)
    {
        SCOPED_TRACE(state);
        const QImage pane = window.GraphPane();
        const ViewMapping m = Mapping();
        const ShortRect r = View().rect;
        constexpr QRgb kPaperLine = 0xCCFFFF;
        auto paper = [&](int x, int y) { return (pane.pixel(x, y) & 0xFFFFFF) == kPaperLine; };
        std::vector<int> expectedColumns, drawnColumns, expectedRows, drawnRows;
        const double ux = View().unitsX, uy = View().unitsY;
        for (double k = std::ceil(View().xMin / ux - 1e-9);; ++k) {
            const int c = Column(m, k * ux);
            if (c >= r.right)
                break;
            if (c >= r.left)
                expectedColumns.push_back(c);
        }
        for (double k = std::ceil(View().yMin / uy - 1e-9);; ++k) {
            const int row = Row(m, k * uy);
            if (row < r.top)
                break;
            if (row < r.bottom)
                expectedRows.push_back(row);
        }
        std::sort(expectedRows.begin(), expectedRows.end());
        // The axes are drawn over the paper.
        const QPoint cross = AxesCrossing();
        std::erase(expectedColumns, cross.x());
        std::erase(expectedRows, cross.y());
        // A ruled column is paper-coloured down most of the view (labels
        // and the axes cover a little); an unruled one only where rows
        // cross it, one pixel in 16.
        for (int x = r.left; x < r.right; ++x) {
            int count = 0;
            for (int y = r.top; y < r.bottom; ++y)
                count += paper(x, y);
            if (count > (r.bottom - r.top) / 2 && x != cross.x())
                drawnColumns.push_back(x);
        }
        for (int y = r.top; y < r.bottom; ++y) {
            int count = 0;
            for (int x = r.left; x < r.right; ++x)
                count += paper(x, y);
            if (count > (r.right - r.left) / 2 && y != cross.y())
                drawnRows.push_back(y);
        }
        EXPECT_GT(expectedColumns.size(), 10u);
        EXPECT_EQ(drawnColumns, expectedColumns) << "paper columns off the units of x";
        EXPECT_EQ(drawnRows, expectedRows) << "paper rows off the units of y";
    }

    MainWindowDriver window;
};

// The labels of a view as it starts, zoomed in and out (labels of other
// spacings and decimals), and moved so that the origin leaves it (the axes
// held at the edge, the labels still reading the true values).
TEST_F(AxesAndZoom, TickLabelsReadTheValuesAtTheTicks)
{
    ExpectLabelsReadTheTicks("start");
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"in", [&] { ClickBarButton(CNewGraphBar::IdZoomIn); }},
        {"in-twice", [&] { ClickBarButton(CNewGraphBar::IdZoomIn); }},
        {"in-thrice", [&] { ClickBarButton(CNewGraphBar::IdZoomIn); }},
        {"out", [&] {
             for (int i = 0; i < 4; ++i)
                 ClickBarButton(CNewGraphBar::IdZoomOut);
         }},
        {"out-more", [&] { ClickBarButton(CNewGraphBar::IdZoomOut); }},
        {"origin-left", [&] { Pan(-(Column(Mapping(), 0) - View().rect.left) - 200, 0); }},
        {"origin-right-and-above",
         [&] { Pan(2 * (View().rect.right - View().rect.left), -3 * (View().rect.bottom - View().rect.top)); }},
        {"origin-below", [&] { Pan(0, 6 * (View().rect.bottom - View().rect.top)); }},
    };
    for (const Step& step : steps) {
        step.act();
        ASSERT_TRUE(window.WaitForGraphs()) << step.name;
        ExpectLabelsReadTheTicks(step.name);
    }
    EXPECT_TRUE(window.messages.empty());
}

// Views far from the origin, opened from files: labels a few units apart at
// a thousand (1000.005, 1000.01), with seven and eight digits, each reading
// its own value, not its neighbour's rounded to six digits.
TEST_F(AxesAndZoom, TickLabelsFarFromTheOriginReadTheirOwnDigits)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* name;
        const char* view;  // the file's scale, then its bottom-left corner (y, x)
    } views[] = {
        {"thousand-by-thousandths", "2D.Scale 0.001 0.001 5 5;\r2D.BottomLeft 2000.003 999.991;\r"},
        {"seven-digits", "2D.Scale 0.1 0.1 5 5;\r2D.BottomLeft 98764.1 123455.3;\r"},
        {"eight-digits", "2D.Scale 0.01 0.01 5 5;\r2D.BottomLeft 31415.93 27182.81;\r"},
    };
    for (const auto& v : views) {
        window.Stop();
        const QString path = WriteTestFile(folder.path(), "far.vlf",
                                           QByteArray("Vellumor 4;\r") + v.view + "Expr y=x;\r");
        ASSERT_TRUE(window.Start(path));
        ASSERT_TRUE(window.WaitForGraphs());
        ExpectLabelsReadTheTicks(v.name);
    }
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(AxesAndZoom, GraphPaperRulesEveryUnitOfTheWorld)
{
    ExpectPaperOnTheUnits("start");
    Pan(37, -21);
    ExpectPaperOnTheUnits("moved");
    ClickBarButton(CNewGraphBar::IdZoomIn);
    ASSERT_TRUE(window.WaitForGraphs());
    ExpectPaperOnTheUnits("zoomed");
    // Turned off from the menu, the paper is gone.
    ASSERT_TRUE(window.ChooseMenuItem("Graph", "Draw Graph Paper"));
    ASSERT_TRUE(window.WaitForGraphs());
    const QImage pane = window.GraphPane();
    int pale = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x)
            pale += (pane.pixel(x, y) & 0xFFFFFF) == 0xCCFFFF;
    EXPECT_EQ(pale, 0) << "paper left after turning it off";
}

// Every way to zoom keeps the world point where the axes cross on its
// pixel (the origin, or the point under an axis held at the edge), and
// steps the units through 1, 2.5, 5 times a power of ten.
TEST_F(AxesAndZoom, EveryZoomKeepsThePointWhereTheAxesCross)
{
    struct Way {
        const char* name;
        bool in;
        std::function<void()> act;
    };
    const Way ways[] = {
        {"button in", true, [&] { ClickBarButton(CNewGraphBar::IdZoomIn); }},
        {"button out", false, [&] { ClickBarButton(CNewGraphBar::IdZoomOut); }},
        {"wheel in", true, [&] { Wheel(120); }},
        {"wheel out", false, [&] { Wheel(-120); }},
        {"Ctrl++", true, [&] { QTest::keyClick(window.GraphWindow(), Qt::Key_Plus, Qt::ControlModifier); }},
        {"Ctrl+-", false, [&] { QTest::keyClick(window.GraphWindow(), Qt::Key_Minus, Qt::ControlModifier); }},
    };
    // From the start, with the origin moved off the view's middle, and with
    // it out of the view (the axes held at its edges).
    struct Place {
        const char* name;
        int dx, dy;
    };
    const Place places[] = {{"centred", 0, 0}, {"off-centre", 150, -70}, {"origin outside", 900, 700}};
    for (const Place& place : places) {
        Pan(place.dx, place.dy);
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(place.name) + ", " + way.name);
            const ViewMapping before = Mapping();
            const QPoint fixed = AxesCrossing();
            const double wx = (fixed.x() - before.originX) / before.scaleX;
            const double wy = (fixed.y() - before.originY) / before.scaleY;
            const double units = View().unitsX;
            way.act();
            ASSERT_TRUE(window.WaitForGraphs());
            const ViewMapping after = Mapping();
            // The next units up or down the 1, 2.5, 5 ladder.
            const double mantissa = units / std::pow(10.0, std::floor(std::log10(units) + 1e-9));
            const double exponent = std::pow(10.0, std::floor(std::log10(units) + 1e-9));
            double expected = 0;
            if (way.in)
                expected = std::abs(mantissa - 1) < 1e-9     ? 0.5 * exponent
                           : std::abs(mantissa - 2.5) < 1e-9 ? 1 * exponent
                                                             : 2.5 * exponent;
            else
                expected = std::abs(mantissa - 1) < 1e-9     ? 2.5 * exponent
                           : std::abs(mantissa - 2.5) < 1e-9 ? 5 * exponent
                                                             : 10 * exponent;
            EXPECT_NEAR(View().unitsX, expected, expected * 1e-12);
            EXPECT_NEAR(View().unitsY, expected, expected * 1e-12);
            // The same world point on the same pixel, within the snap that
            // puts ticks on whole pixels.
            const double nowX = (fixed.x() - after.originX) / after.scaleX;
            const double nowY = (fixed.y() - after.originY) / after.scaleY;
            EXPECT_LE(std::abs(nowX - wx) * after.scaleX, 1.0) << "x " << wx << " moved to " << nowX;
            EXPECT_LE(std::abs(nowY - wy) * -after.scaleY, 1.0) << "y " << wy << " moved to " << nowY;
            // And the pane draws the y axis down that column while the origin
            // is in view.
            if (place.dx == 0 && place.dy == 0) {
                const QImage pane = window.GraphPane();
                int dark = 0;
                const ShortRect r = View().rect;
                for (int y = r.top; y < r.bottom; ++y)
                    dark += Dark(pane.pixel(fixed.x(), y));
                EXPECT_GT(dark, (r.bottom - r.top) * 3 / 4) << "no y axis at column " << fixed.x();
            }
        }
    }
    EXPECT_TRUE(window.messages.empty());
}

// With a point of a curve traced, a zoom keeps that point on its pixel
// instead of the axes' crossing.
TEST_F(AxesAndZoom, AZoomWithATracedPointKeepsThatPoint)
{
    window.TypeEquation(QStringLiteral("y=0.5x+1"));
    window.Type(QStringLiteral("{RET}"));
    ASSERT_TRUE(window.WaitForGraphs());
    QWidget* pane = window.GraphWindow();
    const struct {
        const char* name;
        std::function<void()> act;
    } ways[] = {
        {"button in", [&] { ClickBarButton(CNewGraphBar::IdZoomIn); }},
        {"wheel out", [&] { Wheel(-120); }},
        {"Ctrl++", [&] { QTest::keyClick(window.GraphWindow(), Qt::Key_Plus, Qt::ControlModifier); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A press on the curve at x = 1.5, away from the axes and the view's
        // middle, starts the trace there.
        const ViewMapping m = Mapping();
        const QPoint at(Column(m, 1.5), Row(m, 1.75));
        const QPoint to = at + QPoint(2, -1);
        QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, at);
        QCursor::setPos(pane->mapToGlobal(to));
        QTest::mouseMove(pane, to);
        window.Run(100);
        QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, to);
        ASSERT_TRUE(window.WaitForGraphs());
        const TraceInfo& trace = View().trace;
        ASSERT_NE(trace.kind, 0) << "no trace";
        ASSERT_NEAR(trace.y, 0.5 * trace.x + 1, 1e-9);
        const double x = trace.x, y = trace.y;
        const double h = m.scaleX * x + m.originX, v = m.scaleY * y + m.originY;
        way.act();
        ASSERT_TRUE(window.WaitForGraphs());
        const ViewMapping after = Mapping();
        EXPECT_NE(after.scaleX, m.scaleX) << "no zoom";
        EXPECT_LE(std::abs(after.scaleX * x + after.originX - h), 1.5) << "the traced x moved";
        EXPECT_LE(std::abs(after.scaleY * y + after.originY - v), 1.5) << "the traced y moved";
    }
    EXPECT_TRUE(window.messages.empty());
}

}  // namespace
