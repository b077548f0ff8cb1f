// The 4D panel over a real graph set: its sliders turn and spin the 4D
// view's planes, its menu sets the mouse mode and the preset views, its
// check boxes the axes and the grid.
#include "app/C4DControls.h"

#include "CoreUtilities/Clock.h"
#include "app/C4DAxes.h"
#include "app/Slider4D.h"
#include "document/DocState.h"
#include "graphmodel/A4DGraphView.h"
#include "graphmodel/RenderContext.h"
#include "graphs2d/GraphSet.h"
#include "support/FakeGraphServices.h"
#include "support/StandInGraphs.h"
#include "support/TestApp.h"

#include <atomic>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

// Atomic: every thread reads the clock.
std::atomic<uint32_t> FakeNow{5000};
uint32_t FakeTicks()
{
    return FakeNow;
}

class FourDPanel : public testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }
    void SetUp() override
    {
        FakeNow = 5000;
        SetClockTickSource(&FakeTicks);
        doc = GetDocState();
        set = new GraphSet(ShortRect{0, 0, 200, 300}, nullptr, doc);
        StandInGraphs(set);
        set->active = set->view4D;
        set->second = nullptr;
        view = set->view4D;
        view->SetIdentityRotation();
    }
    void TearDown() override
    {
        PutBackDocumentGraphs();
        delete set;
        doc->rotationPeriod4D = 0;
        doc->rotationPlane4D = 0;
        SetClockTickSource(nullptr);
    }
    // The panel sets the view's spin; a view with no graph to show does not
    // turn by it, so the panel's tests read the spin itself.
    bool SpinSet() const { return view->spinStep1 != 0 || view->spinStep2 != 0; }
    Slider4D* SliderOf(int32_t code) const
    {
        for (int row = 0; row < 6; ++row) {
            if (panel.SliderAt(row)->PlaneCode() == code)
                return panel.SliderAt(row);
        }
        return nullptr;
    }

    FakeGraphServices services;
    DocState* doc = nullptr;
    GraphSet* set = nullptr;
    A4DGraphView* view = nullptr;
    C4DControls panel{nullptr};
};

// The panel is as tall as the graph pane, which a tall equation above it
// makes short: every text keeps the height it needs and shows inside its
// parent, and the cross, when shown, stays square.
TEST_F(FourDPanel, EveryLabelShowsWholeAtEveryPaneHeight)
{
    panel.show();
    for (int height : {720, 400, 320, 240, 162}) {
        panel.resize(C4DControls::kWidth, height);
        panel.layout()->activate();
        int texts = 0;
        for (QWidget* w : panel.findChildren<QWidget*>()) {
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w))
                text = label->text();
            else if (auto* box = qobject_cast<QAbstractButton*>(w))
                text = box->text();
            if (text.isEmpty() || !w->isVisible())
                continue;
            ++texts;
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << text.toStdString() << " at " << height;
            EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << text.toStdString() << " at " << height;
            EXPECT_TRUE(panel.rect().contains(QRect(w->mapTo(&panel, QPoint()), w->size())))
                << text.toStdString() << " at " << height;
        }
        EXPECT_EQ(texts, 9) << height;
        const C4DAxes* cross = panel.Axes();
        if (cross->isVisible()) {
            EXPECT_EQ(cross->width(), cross->height());
            EXPECT_LE(cross->geometry().bottom(), panel.MenuButton()->geometry().top());
        }
    }
}

TEST_F(FourDPanel, SlidersSitInRowOrderWithTheirPlanesAndTips)
{
    const int32_t codes[6] = {32, 33, 35, 34, 36, 37};
    const char* tips[6] = {"Rotate xy Plane", "Rotate xu Plane", "Rotate yu Plane",
                           "Rotate xv Plane", "Rotate yv Plane", "Rotate uv Plane"};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(panel.SliderAt(row)->PlaneCode(), codes[row]);
        EXPECT_EQ(panel.SliderAt(row)->toolTip().toStdString(), tips[row]);
        EXPECT_EQ(panel.SliderAt(row)->size(), QSize(89, 10));
    }
}

TEST_F(FourDPanel, ASevenPixelDragMovesThreePicturesTurnsThreeAndAHalfDegreesAndSpinsAtItsRate)
{
    Slider4D* xu = SliderOf(33);
    xu->OnLButtonDown(10, false);
    FakeNow += 100;
    xu->OnMouseMove(17, false);
    EXPECT_EQ(xu->Value(), 3) << "at most 3 pictures a move";
    // The xu plane turned by 7 half-degrees.
    const double theta = 7 * M_PI / 360;
    EXPECT_NEAR(view->rotation[0][0], std::cos(theta), 1e-12);
    EXPECT_NEAR(view->rotation[0][2], std::sin(theta), 1e-12);
    EXPECT_NEAR(view->rotation[2][0], -std::sin(theta), 1e-12);
    EXPECT_EQ(view->rotation[1][1], 1);
    // 7 pixels in 0.1 s: 70 half-degrees a second.
    EXPECT_TRUE(SpinSet());
    EXPECT_NEAR(view->spinStep1, 70 * M_PI / 360, 1e-12);
    EXPECT_EQ(doc->rotationPlane4D, 33);
    EXPECT_NEAR(doc->rotationPeriod4D, 1.0 / 70, 1e-12);

    // A leftward flick picks at most -3 pictures and a rate limited to 359.
    FakeNow += 1;
    xu->OnMouseMove(7, false);
    EXPECT_EQ(xu->Value(), 0);
    EXPECT_NEAR(view->spinStep1, -359 * M_PI / 360, 1e-12);
}

TEST_F(FourDPanel, HoldingStillStopsThePlaneUnlessShiftIsHeldAndAShiftPressKeepsTheSpin)
{
    Slider4D* yv = SliderOf(36);
    yv->OnLButtonDown(20, false);
    FakeNow += 50;
    yv->OnMouseMove(25, false);
    ASSERT_TRUE(SpinSet());
    FakeNow += 600;
    yv->OnMouseMove(25, false);
    EXPECT_TRUE(SpinSet()) << "666 ms have not passed";
    FakeNow += 100;
    yv->OnMouseMove(25, true);
    EXPECT_TRUE(SpinSet()) << "Shift keeps it";
    yv->OnMouseMove(25, false);
    EXPECT_FALSE(SpinSet());

    // Spinning again; a press with Shift leaves the spin alone, a plain
    // press stops it.
    yv->OnMouseMove(30, false);
    ASSERT_TRUE(SpinSet());
    yv->OnLButtonDown(30, true);
    EXPECT_TRUE(SpinSet());
    yv->OnLButtonDown(30, false);
    EXPECT_FALSE(SpinSet());
}

TEST_F(FourDPanel, TheMenuSetsTheMouseModeAndThePresetsKeepIt)
{
    EXPECT_EQ(panel.MenuButtonText().toStdString(), "Mouse: (xyu)'");
    panel.OnMenuCommand(MenuMouseXYV);
    EXPECT_EQ(view->mouseMode, 2);
    EXPECT_EQ(panel.MouseMode(), 2);
    EXPECT_EQ(panel.MenuButtonText().toStdString(), "Mouse: (xyv)'");
    view->RotatePlane(32, 45);
    panel.OnMenuCommand(MenuViewXUV);
    // View xuv is preset 6: the yu turn leaves x on the screen's vertical.
    A4DGraphView reference(new RenderContext);
    reference.ShowPreset(6);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(view->rotation[i][j], reference.rotation[i][j], 1e-15);
    EXPECT_FALSE(SpinSet());
    EXPECT_EQ(view->mouseMode, 2);
    EXPECT_EQ(panel.MenuButtonText().toStdString(), "Mouse: (xyv)'");
}

TEST_F(FourDPanel, CheckBoxesDriveTheViewAndFollowItWithoutSendingBack)
{
    QList<QCheckBox*> boxes = panel.findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 2);
    QCheckBox* grid = boxes[0]->text() == "Show xy grid" ? boxes[0] : boxes[1];
    QCheckBox* shown = boxes[0] == grid ? boxes[1] : boxes[0];
    shown->click();
    EXPECT_EQ(view->showAxes, 0);
    EXPECT_EQ(view->showGrid, 1);
    grid->click();
    EXPECT_EQ(view->showGrid, 0);
    view->showAxes = view->showGrid = 1;
    panel.SetCheckStates(false, true);
    EXPECT_FALSE(shown->isChecked());
    EXPECT_EQ(view->showAxes, 1) << "following the view sends nothing";
}

TEST_F(FourDPanel, TheSpinningPlanesSliderStepsOncePerPeriod)
{
    doc->Set4DRotationSpeed(34, -4);  // xv, a picture every quarter second backwards
    Slider4D* xv = SliderOf(34);
    FakeNow += 300;
    panel.AnimateSpinningSlider();
    EXPECT_EQ(xv->Value(), 7);
    FakeNow += 100;
    panel.AnimateSpinningSlider();
    EXPECT_EQ(xv->Value(), 7) << "a quarter second has not passed";
    FakeNow += 200;
    panel.AnimateSpinningSlider();
    EXPECT_EQ(xv->Value(), 6);
    EXPECT_EQ(SliderOf(32)->Value(), 0);
}

TEST_F(FourDPanel, TheAxisCrossKeepsThePositionsTheViewSet)
{
    const double positions[5][2] = {{0, 0}, {1, 0}, {0, -1}, {0.5, 0.5}, {-0.2, 0.1}};
    C4DAxes::SetPositions(positions);
    EXPECT_EQ(C4DAxes::Positions()[3][0], 0.5);
    EXPECT_EQ(C4DAxes::Positions()[4][1], 0.1);
}

// Tab from the panel's first stop round to it again: every stop it meets
// looks different with the focus than without it, as the keyboard's user
// must see where the keys go.
TEST_F(FourDPanel, EveryTabStopDrawsTheFocus)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    layout->addWidget(before);
    panel.setParent(&window);
    // The fixture owns the panel: the window gives it back, however the test ends.
    struct GiveBack {
        C4DControls& panel;
        ~GiveBack() { panel.setParent(nullptr); }
    } giveBack{panel};
    layout->addWidget(&panel);
    window.resize(C4DControls::kWidth + 120, C4DControls::kWidth + 320);
    window.show();
    // On a display the window takes the focus only once it is mapped.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Each stop as it looks before the focus reaches it.
    std::map<QWidget*, QImage> unfocused;
    for (QWidget* child : panel.findChildren<QWidget*>())
        unfocused[child] = child->grab().toImage();

    before->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> stops;
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (focused == before)
            break;
        if (!panel.isAncestorOf(focused))
            continue;
        stops.push_back(focused);
        const QImage now = focused->grab().toImage();
        ASSERT_TRUE(unfocused.count(focused));
        EXPECT_NE(now, unfocused[focused]) << focused->metaObject()->className() << " \""
                                           << focused->objectName().toStdString() << "\" shows no focus";
    }
    // The mouse menu and the two check boxes at least.
    EXPECT_GE(stops.size(), 3u);
}

}  // namespace
