// The program's buttons and sliders and the graph tool bar, driven as a
// user drives them.
#include "app/CNewGraphBar.h"
#include "app/COdSlider.h"
#include "app/DemoPlayer.h"
#include "app/ProgramButtons.h"
#include "document/DocState.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets the setup TestApp() gives, and afterwards the demo mode and the pause flag are
// put back, because they live in state outside the test's widgets and the slider test changes
// both.
class SmallControlsTest : public testing::Test {
protected:
    void SetUp() override { TestApp(); }
    void TearDown() override
    {
        // Without this reset, a later test's slider or bar would still see a running demo and
        // ignore or take mouse clicks wrongly.
        SetDemoMode(0);
        GetDocState()->demoPaused = false;
    }
};

// Pixels of the picture: those that differ from the button's face colour.
int InkPixels(const QImage& image, QRgb face)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixel(x, y) != face;
    return ink;
}

// A bar on a window 800 wide once on screen, showing its second row.
CNewGraphBar* ShownBarOfTwoRows(QMainWindow& frame)
{
    // The frame owns the bar as its Qt parent, so the caller never frees it.
    auto* bar = new CNewGraphBar(&frame);
    frame.addToolBar(bar);
    frame.resize(800, 300);
    frame.show();
    // Null means the window was never exposed; both callers assert on it, so a missing display
    // fails the test instead of measuring a bar that is not on screen.
    if (!QTest::qWaitForWindowExposed(&frame))
        return nullptr;
    // Two rows are set only after exposure, so the callers' position checks measure a bar that
    // already has its on-screen geometry.
    bar->SetTwoRows(true);
    return bar;
}

TEST_F(SmallControlsTest, DisabledPictureIsGreyedNotHiddenAndMagentaShowsTheFace)
{
    QWidget window;
    auto* button = new COdXPStyleButton(&window);
    ASSERT_TRUE(button->SetBitmapId(324));  // a play picture on magenta
    button->SizeToContent();
    EXPECT_EQ(button->size(), QSize(21, 21));
    window.show();
    // The face colour is read after show, and it is the colour InkPixels treats as background.
    const QRgb face = button->palette().color(QPalette::Button).rgb();
    const QImage enabled = button->grab().toImage();
    button->setEnabled(false);
    const QImage disabled = button->grab().toImage();
    // Magenta in the source picture stands for the face: no exact 255,0,255 pixel may reach the
    // grabbed image.
    int magenta = 0;
    for (int y = 0; y < enabled.height(); ++y)
        for (int x = 0; x < enabled.width(); ++x)
            magenta += enabled.pixel(x, y) == qRgb(255, 0, 255);
    EXPECT_EQ(magenta, 0);
    // Disabled: still drawn, but not as it was.
    EXPECT_GT(InkPixels(disabled, face), 20);
    // Over 20 ink pixels, yet a grab that differs from the enabled one, shows the picture was
    // redrawn greyed rather than dropped.
    EXPECT_NE(enabled, disabled);
    EXPECT_FALSE(button->isHidden());
    // A picture that cannot be read leaves no picture.
    EXPECT_FALSE(button->SetBitmapIdOnly(99999));
    // The failed load clears the icon rather than keeping the earlier play picture.
    EXPECT_TRUE(button->icon().isNull());
}

// A picture's light grey is the palette's button colour: a palette change
// redraws the pictures shown, and a picture shown afterwards, or shown again,
// has the new colour, never one kept from before.
TEST_F(SmallControlsTest, PicturesTakeTheButtonColourOfTheCurrentPalette)
{
    const QPalette original = QApplication::palette();
    // Each call starts from the saved palette, so only the Button role changes between calls; the
    // application palette is global, hence the restore at the end.
    auto withButton = [&](QRgb colour) {
        QPalette palette = original;
        palette.setColor(QPalette::Button, QColor(colour));
        QApplication::setPalette(palette);
    };
    // The alpha byte is masked off: an opaque 0xFF123456 becomes 0x123456 and matches the colour
    // passed in.
    auto count = [](const COdXPStyleButton* button, QRgb colour) {
        const QImage image = button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == colour;
        return n;
    };
    // The zoom-out picture: 136 pixels of the light grey 0xC0C0C0.
    constexpr int kGreys = 136;
    withButton(0x123456);
    QWidget window;
    auto* shown = new COdXPStyleButton(&window);
    ASSERT_TRUE(shown->SetBitmapId(199));
    // The button is not yet shown, so this also checks a picture loaded under the current palette.
    EXPECT_EQ(count(shown, 0x123456), kGreys);
    window.show();
    withButton(0x654321);
    // Events are run so the palette change reaches the shown button and it redraws.
    QApplication::processEvents();
    EXPECT_EQ(count(shown, 0x654321), kGreys);
    // No pixel of the old colour may remain, so no pixmap kept from before the change is in use.
    EXPECT_EQ(count(shown, 0x123456), 0);
    // Loading the same picture again must also take the new colour.
    ASSERT_TRUE(shown->SetBitmapIdOnly(199));
    EXPECT_EQ(count(shown, 0x654321), kGreys);
    auto* later = new COdXPStyleButton(&window);
    ASSERT_TRUE(later->SetBitmapId(199));
    EXPECT_EQ(count(later, 0x654321), kGreys);
    // Put back so later tests see the original palette.
    QApplication::setPalette(original);
}

TEST_F(SmallControlsTest, SliderKeepsQuietUnlessAskedAndLeavesTheMouseToAnUnpausedDemo)
{
    QWidget window;
    auto* slider = new COdSlider(1021, &window);
    slider->setGeometry(0, 0, 175, 25);
    window.show();
    EXPECT_EQ(slider->GetPos(), 1);
    EXPECT_EQ(slider->GetRangeCount(), 11);
    QSignalSpy moved(slider, &COdSlider::Moved);
    // The second argument decides whether Moved is sent: false moves the slider silently, true
    // reports the move.
    slider->SetPos(3, false);
    EXPECT_EQ(moved.count(), 0);
    slider->SetPos(4, true);
    ASSERT_EQ(moved.count(), 1);
    // The second argument of the Moved signal carries the new position, 4.
    EXPECT_EQ(moved.at(0).at(1).toInt(), 4);

    // A click at the far end moves the slider only when the demo is paused.
    const QPoint end(170, 12);
    // A running, unpaused demo keeps the mouse, so the click at x 170 of the 175-wide slider
    // leaves the position at 4.
    SetDemoMode(1);
    QTest::mouseClick(slider, Qt::LeftButton, {}, end);
    EXPECT_EQ(slider->GetPos(), 4);
    // Once the demo is paused, the same click near the far end moves the slider up.
    GetDocState()->demoPaused = true;
    QTest::mouseClick(slider, Qt::LeftButton, {}, end);
    EXPECT_GT(slider->GetPos(), 4);
}

TEST_F(SmallControlsTest, ReadoutDecimalsFollowTheRangeAndSteps)
{
    const struct {
        double min, max;
        int32_t steps;
        int32_t decimals;
    } cases[] = {
        {0, 2, 10, 1},   // 20 is a multiple of 10
        {0, 1, 3, 2},
        {0, 10, 10, 0},
        {-5, 5, 5, 0},
        {0, 2.5, 5, 1},  // the span's whole part decides
        {0, 10, 0, 2},   // no steps: no multiples to test
        {0, 10, -4, 2},
        {0, 1e300, 10, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CNewGraphBar::ReadoutDecimals(c.min, c.max, c.steps), c.decimals) << c.min << " " << c.max << " " << c.steps;

    QMainWindow frame;
    auto* bar = new CNewGraphBar(&frame);
    bar->SetSliderMinValue(0);
    bar->SetSliderMaxValue(2);
    bar->SetSliderSteps(10);
    // Position 3 of 10 steps over 0..2 reads 3 * 2 / 10 = 0.6, with the one decimal the first
    // table case gives.
    bar->SetSliderPos(3);
    EXPECT_EQ(bar->Readout()->text(), QStringLiteral("0.6"));
    // A position past the range widens it.
    bar->SetSliderPos(12);
    // The steps grow to take the position: 12.
    EXPECT_EQ(bar->SliderSteps(), 12);
    bar->SetSliderSteps(0);
    // Zero steps is accepted, and the value then reads 0.
    EXPECT_EQ(bar->GetSliderValue(), 0);
    bar->ShowReadout(false);
    // Hiding the readout also clears its text.
    EXPECT_TRUE(bar->Readout()->text().isEmpty());
}

TEST_F(SmallControlsTest, SliderDragStopsTheAnimationThenReportsAndAsksForADrawing)
{
    QMainWindow frame;
    auto* bar = new CNewGraphBar(&frame);
    frame.addToolBar(bar);
    frame.resize(700, 300);
    frame.show();
    QStringList order;
    QObject::connect(bar, &CNewGraphBar::StopAnimationRequested, [&] { order << "stop"; });
    QObject::connect(bar, &CNewGraphBar::SliderMoved, [&](int32_t id, int32_t) { order << QString::number(id); });
    QObject::connect(bar, &CNewGraphBar::DrawGraphRequested, [&] { order << "draw"; });
    // The key click reaches the slider only while it has focus.
    bar->Slider()->setFocus();
    QTest::keyClick(bar->Slider(), Qt::Key_Right);
    // A user's move stops the animation first, then reports the slider id 1021, then asks for a
    // drawing, in that order.
    EXPECT_EQ(order, (QStringList{"stop", "1021", "draw"}));
    // The frame's own moves only report.
    order.clear();
    // A move made by the frame sends neither the stop nor the drawing request.
    bar->SetSliderPos(5);
    EXPECT_EQ(order, (QStringList{"1021"}));
}

TEST_F(SmallControlsTest, GrainPopupStartsAtAHalfAndPicturesFollowTheLevel)
{
    QMainWindow frame;
    auto* bar = new CNewGraphBar(&frame);
    frame.addToolBar(bar);
    frame.resize(700, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CGrainButton* grain = bar->GrainButton();
    // Disabled, the button opens nothing.
    bar->OpenGrainSlider(90);
    EXPECT_EQ(grain->Popup(), nullptr);
    bar->EnableGrain(true);
    QList<int32_t> reported;
    QObject::connect(bar, &CNewGraphBar::SliderMoved, [&](int32_t id, int32_t p) {
        if (id == CGrainSlider::kId)
            reported << p;
    });
    // Opening the popup reports one position, 6, before any user move.
    bar->OpenGrainSlider(90);
    CGrainSlider* popup = grain->Popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(reported, QList<int32_t>{6});
    QTest::mouseRelease(popup, Qt::LeftButton, {}, QPoint(5, 5));
    // Events are run so the popup's closing has finished before the check.
    QApplication::processEvents();
    EXPECT_EQ(grain->Popup(), nullptr);
    // Releasing the mouse closes the popup without a further report.
    EXPECT_EQ(reported, QList<int32_t>{6});

    const struct {
        double grain;
        int32_t level;
    } steps[] = {{0.1, 0}, {0.3, 1}, {0.2, 0}, {0.26, 1}, {0.5, 2}, {0.75, 3}, {1.0, 3}, {0.0, 0}};
    // Picture 241 + level follows each level, so levels 0..3 use 241..244; going from 0.3 back to
    // 0.2 gives level 0, the same as 0.1 from the start.
    for (const auto& s : steps) {
        bar->SetGrainValue(s.grain);
        EXPECT_EQ(grain->Level(), s.level) << s.grain;
        EXPECT_EQ(grain->BitmapId(), 241 + s.level) << s.grain;
    }
}

TEST_F(SmallControlsTest, SecondRowStaysCentredOnEachHalfAndMenusFollowTheViews)
{
    QMainWindow frame;
    CNewGraphBar* bar = ShownBarOfTwoRows(frame);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->CalcFixedLayout().height(), 90);
    // With two rows the graph button sits 45 lower than its one-row y of 11.
    EXPECT_EQ(bar->Button(CNewGraphBar::IdGraph)->y(), 11 + 45);
    for (int width : {800, 1000}) {
        frame.resize(width, 300);
        QApplication::processEvents();
        const QPoint menu1 = bar->Button(CNewGraphBar::IdMenu1)->mapTo(&frame, QPoint(0, 0));
        const QPoint zoom2 = bar->Button(CNewGraphBar::IdZoomOut2)->mapTo(&frame, QPoint(0, 0));
        // Worked for 800 wide: the first menu at 200 + 23 = 223 and the second zoom-out at 200 +
        // 400 - 86 = 514, each at the same place in its own half.
        EXPECT_EQ(menu1.x(), width / 4 + 23) << width;
        EXPECT_EQ(zoom2.x(), width / 4 + width / 2 - 86) << width;
    }
    bar->SetTwoRows(false);
    EXPECT_TRUE(bar->Button(CNewGraphBar::IdMenu1)->isHidden());
    EXPECT_EQ(bar->Button(CNewGraphBar::IdGraph)->y(), 11);

    // The other view is 3D: Copy Other Range is disabled.
    bar->SetViewMenuState([](int32_t) {
        GraphBarViewMenuState state;
        state.is2D = true;
        state.sameKindAsOther = false;
        state.axesShown = true;
        return state;
    });
    // The caller owns the built menu, and the unique_ptr frees it.
    std::unique_ptr<QMenu> menu(bar->BuildViewMenu(0, nullptr));
    for (QAction* action : menu->actions()) {
        // Each action's data holds its command id.
        const int id = action->data().toInt();
        if (id == CNewGraphBar::IdCopyOtherRange) {
            EXPECT_FALSE(action->isEnabled());
        } else if (id == CNewGraphBar::IdSetRange) {
            EXPECT_TRUE(action->isEnabled());
        } else if (id == CNewGraphBar::IdDrawAxes) {
            EXPECT_TRUE(action->isChecked());
        }
    }
}

// The second row is made when two views first show: each of its buttons
// then has its picture and tip, takes no Tab stop and runs its command.
TEST_F(SmallControlsTest, SecondRowButtonsMadeWithTwoViewsShowAndRunTheirCommands)
{
    QMainWindow frame;
    CNewGraphBar* bar = ShownBarOfTwoRows(frame);
    ASSERT_TRUE(bar);
    QApplication::processEvents();
    QSignalSpy commands(bar, &CNewGraphBar::CommandClicked);
    const struct {
        int32_t id;
        int32_t picture;
        const char* tip;
    } buttons[] = {
        {CNewGraphBar::IdZoomOut1, 199, "Zoom out"},   {CNewGraphBar::IdZoomIn1, 200, "Zoom in"},
        {CNewGraphBar::IdAxes1, 269, "Show axes"},     {CNewGraphBar::IdPaper1, 272, "Show graph paper"},
        {CNewGraphBar::IdZoomOut2, 199, "Zoom out"},   {CNewGraphBar::IdZoomIn2, 200, "Zoom in"},
        {CNewGraphBar::IdAxes2, 269, "Show axes"},     {CNewGraphBar::IdPaper2, 272, "Show graph paper"},
    };
    for (const auto& b : buttons) {
        auto* button = static_cast<COdXPStyleButton*>(bar->Button(b.id));
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_TRUE(button->isVisible()) << b.id;
        EXPECT_TRUE(button->isEnabled()) << b.id;
        EXPECT_EQ(button->BitmapId(), b.picture) << b.id;
        EXPECT_FALSE(button->icon().isNull()) << b.id;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.tip)) << b.id;
        // The spy is cleared per button, so each click must yield exactly one command carrying
        // that button's id.
        commands.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(commands.size(), 1) << b.id;
        EXPECT_EQ(commands.at(0).at(0).toInt(), b.id);
    }
    for (int32_t id : {CNewGraphBar::IdMenu1, CNewGraphBar::IdMenu2})
        EXPECT_TRUE(bar->Button(id)->isVisible()) << id;
    for (QWidget* control : bar->findChildren<QWidget*>()) {
        // Only buttons nested below the bar, not its direct children, are checked for taking no
        // focus.
        if (qobject_cast<QAbstractButton*>(control) && control->parentWidget() != bar) {
            EXPECT_EQ(control->focusPolicy(), Qt::NoFocus) << control->toolTip().toStdString();
        }
    }
    // Back to one view and to two again: the same buttons, shown again.
    QAbstractButton* first = bar->Button(CNewGraphBar::IdZoomOut1);
    bar->SetTwoRows(false);
    EXPECT_TRUE(first->isHidden());
    bar->SetTwoRows(true);
    // The same button object comes back rather than a new one.
    EXPECT_EQ(bar->Button(CNewGraphBar::IdZoomOut1), first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(SmallControlsTest, ZoomPicturesFollowTheModifiersOnlyOver2DViews)
{
    QMainWindow frame;
    auto* bar = new CNewGraphBar(&frame);
    auto picture = [&](int32_t id) { return static_cast<COdXPStyleButton*>(bar->Button(id))->BitmapId(); };
    // The five flags drive the pictures: with the third true, the first two choose 303/309 or
    // 308/310.
    bar->UpdateZoomButtons(true, false, true, false, false);
    EXPECT_EQ(picture(CNewGraphBar::IdZoomIn), 303);
    EXPECT_EQ(picture(CNewGraphBar::IdZoomOut), 309);
    bar->UpdateZoomButtons(false, true, true, false, false);
    EXPECT_EQ(picture(CNewGraphBar::IdZoomIn), 308);
    EXPECT_EQ(picture(CNewGraphBar::IdZoomOut), 310);
    // With the third flag false, the plain pictures 200 and 199 show whatever the first two flags
    // say.
    bar->UpdateZoomButtons(true, true, false, false, false);
    EXPECT_EQ(picture(CNewGraphBar::IdZoomIn), 200);
    EXPECT_EQ(picture(CNewGraphBar::IdZoomOut), 199);
    // Two rows: each view's pair by its own kind.
    bar->SetTwoRows(true);
    // With two rows and the fifth flag true, view 1 keeps the plain 200 while view 2 gets 303.
    bar->UpdateZoomButtons(true, false, true, false, true);
    EXPECT_EQ(picture(CNewGraphBar::IdZoomIn1), 200);
    EXPECT_EQ(picture(CNewGraphBar::IdZoomIn2), 303);
}

TEST_F(SmallControlsTest, NavAndStopDemoSwapWhatTheUserCanPress)
{
    QMainWindow frame;
    auto* bar = new CNewGraphBar(&frame);
    // Turning navigation off also disables the graph button.
    bar->SetNavEnabled(false);
    EXPECT_FALSE(bar->Button(CNewGraphBar::IdZoomIn)->isEnabled());
    EXPECT_FALSE(bar->Button(CNewGraphBar::IdGraph)->isEnabled());
    bar->SetNavEnabled(true);
    EXPECT_TRUE(bar->Button(CNewGraphBar::IdZoomOut)->isEnabled());
    // The stop-demo button takes the graph button's place, enabled.
    bar->ShowStopDemo(true);
    EXPECT_TRUE(bar->Button(CNewGraphBar::IdGraph)->isHidden());
    EXPECT_FALSE(bar->Button(CNewGraphBar::IdStopDemo)->isHidden());
    EXPECT_TRUE(bar->Button(CNewGraphBar::IdStopDemo)->isEnabled());
    // The animate state is shown through the Play button's tip.
    bar->SetAnimateState(true);
    EXPECT_EQ(bar->Button(CNewGraphBar::IdPlay)->toolTip(), QStringLiteral("Stop animation"));
}

}  // namespace
