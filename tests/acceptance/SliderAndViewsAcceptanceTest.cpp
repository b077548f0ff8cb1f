// The animation slider and the views as a document file sets them: opened,
// the window holds each number of the file; saved and opened again, it
// holds each number of the file it opened; an equation pane's slider too.
// And the animation, played, walks the slider one step at a time up to its
// end and back down, or, played one way, round from the top to the bottom.
#include "support/MainWindowDriver.h"
#include "support/ScheduleCounter.h"
#include "support/TestFiles.h"

#include "app/CMainFrame.h"
#include "app/CMathPaneSlider.h"
#include "app/CNewGraphBar.h"
#include "document/DocState.h"
#include "document/DocumentViewSettings.h"
#include "editor/COndrelView.h"
#include "graphs2d/A2DGraphView.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Numbers = std::vector<double>;

// One setting: its line in the file, and how to read it off the window.
struct Setting {
    const char* keyword;
    const char* numbers;  // as the file writes them
    std::function<Numbers(MainWindowDriver&)> shown;
};

DocumentViewSettings ViewsOf(MainWindowDriver& window)
{
    DocumentViewSettings views;
    GetViewSettings(window.Doc(), &views);
    return views;
}

// The numbers after the keyword on its line of a document's text; empty
// when no line starts with it.
Numbers NumbersOnLine(const QByteArray& text, const char* keyword)
{
    for (const QByteArray& line : text.split('\r')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith(QByteArray(keyword) + ' '))
            continue;
        Numbers values;
        const QByteArray rest = trimmed.mid(int(std::strlen(keyword))).chopped(trimmed.endsWith(';') ? 1 : 0);
        for (const QByteArray& word : rest.simplified().split(' '))
            values.push_back(word.toDouble());
        return values;
    }
    return {};
}

Numbers Parse(const char* numbers) { return NumbersOnLine(QByteArray("k ") + numbers, "k"); }

void ExpectShown(MainWindowDriver& window, const std::vector<Setting>& settings, const QByteArray& file,
                 const char* when)
{
    for (const Setting& s : settings) {
        SCOPED_TRACE(std::string(when) + ": " + s.keyword);
        const Numbers inFile = NumbersOnLine(file, s.keyword);
        EXPECT_EQ(inFile, Parse(s.numbers)) << "the file's line";
        const Numbers shown = s.shown(window);
        ASSERT_EQ(shown.size(), inFile.size());
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_NEAR(shown[i], inFile[i], 1e-12 * std::max(1.0, std::abs(inFile[i]))) << "number " << i;
    }
}

class SliderAndViews : public testing::Test {
protected:
    // Opens the text as a file, checks the window against it, saves, opens
    // what was saved and checks the window against that file.
    void OpenSaveAndReopen(const QByteArray& text, const std::vector<Setting>& settings,
                           const std::function<void()>& more = {})
    {
        const QString path = WriteTestFile(folder.path(), "settings.vlf", text);
        ASSERT_TRUE(window.Start(path, 700, 500));
        ASSERT_TRUE(window.WaitForGraphs());
        ExpectShown(window, settings, text, "opened");
        if (more)
            more();
        // Saved over the file it came from, as Ctrl+S saves it.
        const QString again = path;
        const QByteArray saved = window.Save(again);
        ASSERT_FALSE(saved.isEmpty());
        window.Stop();
        ASSERT_TRUE(window.Start(again, 700, 500));
        ASSERT_TRUE(window.WaitForGraphs());
        ExpectShown(window, settings, saved, "reopened");
        if (more)
            more();
        EXPECT_TRUE(window.messages.empty());
    }

    QTemporaryDir folder;
    MainWindowDriver window;
};

TEST_F(SliderAndViews, AReopenedDocumentHoldsTheSliderAndTheFlatViewsOfItsFile)
{
    auto doc = [](MainWindowDriver& w) { return w.Doc(); };
    auto view = [](MainWindowDriver& w) -> A2DGraphView& { return *w.View2D(); };
    const std::vector<Setting> settings = {
        {"Slider", "-1 2.5", [&](MainWindowDriver& w) { return Numbers{doc(w)->SliderMin, doc(w)->SliderMax}; }},
        {"SliderSteps", "50", [&](MainWindowDriver& w) { return Numbers{double(doc(w)->SliderSteps)}; }},
        {"SliderControlValue", "17",
         [&](MainWindowDriver& w) { return Numbers{double(w.Frame()->GraphBar()->GetSliderPos())}; }},
        {"SliderThrottle", "12", [&](MainWindowDriver& w) { return Numbers{double(doc(w)->SliderThrottle)}; }},
        {"SliderOneDirection", "1",
         [&](MainWindowDriver& w) { return Numbers{double(doc(w)->SliderOneDirection)}; }},
        {"T", "-1 3", [&](MainWindowDriver& w) { return Numbers{view(w).tMin, view(w).tMax}; }},
        {"R", "0.5 4", [&](MainWindowDriver& w) { return Numbers{view(w).rMin, view(w).rMax}; }},
        {"Theta", "1 2", [&](MainWindowDriver& w) { return Numbers{view(w).thetaMin, view(w).thetaMax}; }},
        {"2D.Scale", "0.5 0.125 2 5",
         [&](MainWindowDriver& w) {
             return Numbers{view(w).unitsX, view(w).unitsY, double(view(w).tickKindX), double(view(w).tickKindY)};
         }},
        // The bottom row's y first, then the left column's x.
        {"2D.BottomLeft", "1.25 -6", [&](MainWindowDriver& w) { return Numbers{view(w).yMin, view(w).xMin}; }},
        {"2D.Axes", "0", [&](MainWindowDriver& w) { return Numbers{double(view(w).showAxes)}; }},
        {"2D.GraphPaper", "0", [&](MainWindowDriver& w) { return Numbers{double(view(w).showGraphPaper)}; }},
        // The second flat view's, kept while it is not shown.
        {"2Dp.Scale", "2.5 0.05 1 2",
         [&](MainWindowDriver& w) {
             const View2DSettings v = ViewsOf(w).view2D[1];
             return Numbers{v.unitsX, v.unitsY, double(v.tickKindX), double(v.tickKindY)};
         }},
        {"2Dp.BottomLeft", "-0.5 20",
         [&](MainWindowDriver& w) {
             const View2DSettings v = ViewsOf(w).view2D[1];
             return Numbers{v.yMin, v.xMin};
         }},
        {"2Dp.Axes", "0", [&](MainWindowDriver& w) { return Numbers{double(ViewsOf(w).view2D[1].showAxes)}; }},
    };
    QByteArray text = "Vellumor 4;\rUseAntialiasing 0;\rSliderVariable a;\r";
    for (const Setting& s : settings)
        text += QByteArray(s.keyword) + ' ' + s.numbers + ";\r";
    text += "Expr y=a*x;\r";
    OpenSaveAndReopen(text, settings, [&] {
        // The slider's variable, and the value of its position worked out
        // here: the minimum and a share of the range by steps.
        EXPECT_EQ(window.Doc()->SliderVariable, 'a');
        EXPECT_NEAR(window.Doc()->GetSliderValue(), -1 + (2.5 - -1) / 50 * 17, 1e-12);
    });
}

TEST_F(SliderAndViews, AReopenedDocumentHoldsTheSpaceViewOfItsFile)
{
    auto space = [](MainWindowDriver& w) { return ViewsOf(w).view3D[0]; };
    auto range = [](const ValueRange& r) { return Numbers{r.minimum, r.maximum}; };
    const std::vector<Setting> settings = {
        {"3D.X", "-3 1", [&](MainWindowDriver& w) { return range(space(w).box[0]); }},
        {"3D.Y", "-1 2", [&](MainWindowDriver& w) { return range(space(w).box[1]); }},
        {"3D.Z", "0 4", [&](MainWindowDriver& w) { return range(space(w).box[2]); }},
        {"3D.Axes", "0", [&](MainWindowDriver& w) { return Numbers{double(space(w).showAxes)}; }},
        {"3D.Depth", "2.5", [&](MainWindowDriver& w) { return Numbers{space(w).zoom}; }},
        // A quarter turn about z: the file's nine numbers, in its order.
        {"3D.View", "0 -1 0 1 0 0 0 0 1",
         [&](MainWindowDriver& w) {
             const View3DSettings v = space(w);
             return Numbers(v.rotation, v.rotation + 9);
         }},
        {"3D.Speed", "0", [&](MainWindowDriver& w) { return Numbers{space(w).spinSpeed}; }},
        {"U", "-2 5", [&](MainWindowDriver& w) { return range(space(w).u); }},
        {"Phi", "0.5 1.5", [&](MainWindowDriver& w) { return range(space(w).phi); }},
    };
    QByteArray text = "Vellumor 4;\r";
    for (const Setting& s : settings)
        text += QByteArray(s.keyword) + ' ' + s.numbers + ";\r";
    text += "Expr z=x*y;\r";
    OpenSaveAndReopen(text, settings);
}

TEST_F(SliderAndViews, AReopenedDocumentHoldsTheFourDimensionalViewOfItsFile)
{
    auto four = [](MainWindowDriver& w) { return ViewsOf(w).view4D; };
    auto range = [](const ValueRange& r) { return Numbers{r.minimum, r.maximum}; };
    const std::vector<Setting> settings = {
        {"4D.X", "-3 1", [&](MainWindowDriver& w) { return range(four(w).box[0]); }},
        {"4D.Y", "-1 2", [&](MainWindowDriver& w) { return range(four(w).box[1]); }},
        {"4D.Z", "0 4", [&](MainWindowDriver& w) { return range(four(w).box[2]); }},
        {"4D.W", "-5 -1", [&](MainWindowDriver& w) { return range(four(w).box[3]); }},
        {"4D.Show4DxyPlane", "0", [&](MainWindowDriver& w) { return Numbers{double(four(w).showXYPlane)}; }},
        {"4D.Show4Daxes", "0", [&](MainWindowDriver& w) { return Numbers{double(four(w).showAxes)}; }},
        {"4D.Depth", "2.5", [&](MainWindowDriver& w) { return Numbers{four(w).zoom}; }},
        // A quarter turn in the xy plane: the file's sixteen numbers in order.
        {"4D.View", "0 -1 0 0 1 0 0 0 0 0 1 0 0 0 0 1",
         [&](MainWindowDriver& w) {
             const View4DSettings v = four(w);
             return Numbers(v.rotation, v.rotation + 16);
         }},
    };
    QByteArray text = "Vellumor 4;\r";
    for (const Setting& s : settings)
        text += QByteArray(s.keyword) + ' ' + s.numbers + ";\r";
    text += "Expr w=z^2;\r";
    OpenSaveAndReopen(text, settings);
}

// A depth of 1.77309 is no view's starting zoom: it is saved and comes back.
TEST_F(SliderAndViews, AReopenedDocumentHoldsAFourDimensionalDepthOf177309)
{
    const std::vector<Setting> settings = {
        {"4D.Depth", "1.77309", [](MainWindowDriver& w) { return Numbers{ViewsOf(w).view4D.zoom}; }},
    };
    OpenSaveAndReopen("Vellumor 4;\r4D.Depth 1.77309;\rExpr w=z^2;\r", settings);
}

// Played, the animation takes the slider one position at a time from where
// it stands up to the top, then one at a time back down; played one way
// (Ctrl held on Play), from the top it starts again at the bottom. The
// variable's value at each position is the minimum plus that many steps of
// the range.
TEST_F(SliderAndViews, TheAnimationStepsOneAtATimeBothWaysAndOneWay)
{
    const struct {
        const char* name;
        bool oneWay;
        std::vector<int> positions;  // from where the slider stands, 3 of 6
    } cases[] = {
        {"both ways", false, {3, 4, 5, 6, 5, 4, 3, 2, 1, 0, 1, 2}},
        {"one way", true, {3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteTestFile(folder.path(), "animated.vlf",
                                           "Vellumor 4;\rSlider 2 5;\rSliderSteps 6;\rSliderControlValue 3;\r"
                                           "SliderThrottle 20;\rExpr y=n*x;\r");
        ASSERT_TRUE(window.Start(path, 700, 500));
        ASSERT_TRUE(window.WaitForGraphs());
        CNewGraphBar* bar = window.Frame()->GraphBar();
        DocState* doc = window.Doc();
        ASSERT_EQ(bar->GetSliderPos(), 3);
        // Every position the slider takes, in order, with the value at it,
        // as each step shows it: two steps between the test's looks lose
        // none.
        std::vector<int> positions{3};
        ScheduleCounter counter;
        counter.afterStep = [&](DocState*) {
            const int p = bar->GetSliderPos();
            if (p != positions.back()) {
                positions.push_back(p);
                EXPECT_NEAR(doc->GetSliderValue(), 2 + (5.0 - 2) / 6 * p, 1e-12) << "at position " << p;
            }
        };
        QAbstractButton* play = bar->Button(CNewGraphBar::IdPlay);
        ASSERT_NE(play, nullptr);
        QWindow* frame = window.Frame()->windowHandle();
        if (c.oneWay) {
            QTest::keyPress(frame, Qt::Key_Control, Qt::ControlModifier);
            ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) << "Ctrl is not seen held";
        }
        QTest::mouseClick(play, Qt::LeftButton, c.oneWay ? Qt::ControlModifier : Qt::NoModifier);
        if (c.oneWay)
            QTest::keyRelease(frame, Qt::Key_Control);
        EXPECT_TRUE(window.RunUntil([&] { return positions.size() >= c.positions.size(); }, 60))
            << "the animation took " << positions.size() << " positions";
        window.Frame()->StopAnimation();
        positions.resize(std::min(positions.size(), c.positions.size()));
        EXPECT_EQ(positions, c.positions);
        window.Stop();
    }
}

// A slider under a line of the equation pane stands where the file puts it,
// and its variable has the value of that place: 40 of the slider's steps
// between 0 and 10.
TEST_F(SliderAndViews, AReopenedDocumentHoldsItsEquationPaneSlider)
{
    auto slider = [](MainWindowDriver& w) { return w.EquationWindow()->findChild<CMathPaneSlider*>(); };
    const std::vector<Setting> settings = {
        {"MathPaneSlider", "40", [&](MainWindowDriver& w) {
             return slider(w) ? Numbers{double(slider(w)->value())} : Numbers{};
         }},
    };
    const QByteArray text = "Vellumor 4;\rMathPaneSlider 40;\rExpr b=slider(0,10);\rExpr 2*b;\r";
    OpenSaveAndReopen(text, settings, [&] {
        CMathPaneSlider* s = slider(window);
        ASSERT_NE(s, nullptr);
        ASSERT_GT(s->maximum(), 0);
        const double b = 10.0 * 40 / s->maximum();
        const std::u16string shown = window.ShownValue(1);
        bool read = false;
        const double value = QString::fromStdU16String(shown).mid(2).toDouble(&read);
        ASSERT_TRUE(read) << QString::fromStdU16String(shown).toStdString();
        EXPECT_NEAR(value, 2 * b, 1e-6 * 2 * b) << "2b, where b stands at 40 of the slider's steps";
    });
}

}  // namespace
