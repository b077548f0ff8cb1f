// Every shipped example opened as a person opens it (the program started on
// the document), graphed without a message, its pane compared with the true
// curves or regions, and the program asleep afterwards.
#include "support/MainWindowDriver.h"
#include "support/PaneComparison.h"
#include "support/StoredViewMapping.h"

#include "document/DocState.h"
#include "graphs2d/A2DGraphView.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Folder of the shipped documents, found from the test's source folder; both tests here read it,
// so a file moved in it must move in kShipped too.
const QString kExamples = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../resources/Examples");

using Truth = std::function<PixelMask(const ViewMapping& m, int width, int height, double n)>;

// Builds one reference mask for several curves y = f(x): each is traced by TrueCurve across
// exactly the pane's width of x, and the masks are merged so a pixel is set if any curve sets it.
PixelMask Graphs(const ViewMapping& m, int w, int h, std::initializer_list<std::function<double(double)>> curves)
{
    PixelMask all(w, h);
    // The pane's left and right edges in world x, pixel 0 and pixel w mapped back through the
    // origin and scale; with originX 200, scaleX 50 and w 400 that is -4 to 4.
    const double x0 = -m.originX / m.scaleX, x1 = (w - m.originX) / m.scaleX;
    for (const auto& f : curves) {
        const PixelMask one = TrueCurve(w, h, x0, x1, [&](double x) { return ToPane(m, x, f(x)); });
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (one.At(x, y))
                    all.Set(x, y);
    }
    return all;
}

// File paths are relative to kExamples, written exactly as the folder listing gives them, because
// EveryDocumentOfTheFolderIsTested compares them as strings.
struct Example {
    const char* file;
    Truth truth;  // none: only drawn, not compared
};

const Example kShipped[] = {
    {"Inequalities.vlf",
     [](const ViewMapping& m, int w, int h, double) {
         // A region truth: every pixel where the inequality holds, here the union of two
         // conditions.
         return TrueRegion(m, w, h, [](double x, double y) { return y > x * x - 2 || y < 1; });
     }},
    {"Moving Wave.vlf",
     [](const ViewMapping& m, int w, int h, double n) {
         // n is the slider value read after graphing, so the wave's phase shift matches the value
         // the document opens with.
         return Graphs(m, w, h, {[n](double x) { return std::sin(x + n); }});
     }},
    {"Curves/Circle and Parabola.vlf",
     [](const ViewMapping& m, int w, int h, double) {
         PixelMask all = Graphs(m, w, h, {[](double x) { return x * x - 1; }});
         // The circle of radius 2 is not a function of x, so it is traced as a parametric curve
         // over one full turn and merged onto the parabola's mask.
         const PixelMask circle = TrueCurve(w, h, 0, 6.283185307179586,
                                            [&](double t) { return ToPane(m, 2 * std::cos(t), 2 * std::sin(t)); });
         for (int y = 0; y < h; ++y)
             for (int x = 0; x < w; ++x)
                 if (circle.At(x, y))
                     all.Set(x, y);
         return all;
     }},
    {"Curves/Sine Waves.vlf",
     [](const ViewMapping& m, int w, int h, double) {
         return Graphs(m, w, h, {[](double x) { return x * std::sin(x); }, [](double x) { return std::cos(x); }});
     }},
    {"Fields/Disc.vlf",
     [](const ViewMapping& m, int w, int h, double) {
         return TrueRegion(m, w, h, [](double x, double y) { return x * x + y * y <= 9; });
     }},
    {"Fields/Slope Field.vlf", nullptr},
};

class ShippedExamples : public testing::TestWithParam<Example> {};

TEST_P(ShippedExamples, OpenAndGraphWithoutAMessage)
{
    const Example& example = GetParam();
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(QDir(kExamples).filePath(QString::fromUtf8(example.file))));
    ASSERT_TRUE(window.WaitForGraphs());
    EXPECT_GT(window.Doc()->Lines.count, 0);
    EXPECT_TRUE(window.Doc()->DrawGraph) << "the example opens without its graphs";
    const QImage pane = window.GraphPane();
    const QString name = QFileInfo(QString::fromUtf8(example.file)).completeBaseName();
    MainWindowDriver::Keep(pane, QStringLiteral("example-%1").arg(name));
    // Ink over the whole pane; more than 100 pixels counts as drawn, the only drawing check for an
    // example without a truth.
    int ink = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x)
            ink += IsInk(pane.pixel(x, y));
    EXPECT_GT(ink, 100) << "nothing drawn";
    if (example.truth) {
        // The truth is built from the view's stored mapping and the pane's own size, so reference
        // and picture share one pixel grid.
        const PixelMask truth = example.truth(StoredViewMapping(*window.View2D()), pane.width(), pane.height(),
                                              window.Doc()->GetSliderValue());
        const PixelDifference d = ComparePane(pane, truth, 2);
        std::printf("%s: %d true pixels, %d drawn, %d missing, %d spurious\n", example.file, d.reference, d.drawn,
                    d.missing, d.spurious);
        // At most 0.5% of true pixels missing and 0.5% of drawn ones spurious: 4000 true pixels
        // allow 20 missing; under 200 allow none.
        EXPECT_LE(d.missing, d.reference / 200) << d;
        EXPECT_LE(d.spurious, d.drawn / 200) << d;
    }
    EXPECT_TRUE(window.messages.empty());
    EXPECT_GE(window.IdleProcessorSeconds(), 0) << "still busy after the example was drawn";
}

// Test names keep the letters and digits of the file name up to its first dot, so "Curves/Circle
// and Parabola.vlf" becomes "CurvesCircleandParabola".
INSTANTIATE_TEST_SUITE_P(Examples, ShippedExamples, testing::ValuesIn(kShipped),
                         [](const testing::TestParamInfo<Example>& info) {
                             std::string name;
                             // The unsigned char cast keeps std::isalnum defined for bytes above
                             // 127.
                             for (const char* c = info.param.file; *c && *c != '.'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// No example is left out of the table above.
TEST(ShippedExamplesList, EveryDocumentOfTheFolderIsTested)
{
    // Every .vlf below kExamples, subfolders included, must appear in kShipped by its relative
    // path.
    int documents = 0;
    for (QDirIterator it(kExamples, {QStringLiteral("*.vlf")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString relative = QDir(kExamples).relativeFilePath(it.next());
        ++documents;
        EXPECT_TRUE(std::any_of(std::begin(kShipped), std::end(kShipped),
                                [&](const Example& e) { return relative == QString::fromUtf8(e.file); }))
            << relative.toStdString();
    }
    // The count catches the other way round: a table entry whose file is gone leaves fewer
    // documents than entries.
    EXPECT_EQ(documents, static_cast<int>(std::size(kShipped)));
}

}  // namespace
