// What a user sees in the panes right after acting: a press on a curve
// traces it, a drag traces live, a recoloured curve repaints at once, and a
// settled document lets the processor idle. Driven through the real main
// window with synthetic events; the panes' pixels are read back.
#include "support/LoopRest.h"
#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "CoreUtilities/Clock.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> Boxes;

// Dark pixels of column x of the image: a cross-hair drawn through it has
// dozens, grid and curve a few.
int DarkPixelsInColumn(const QImage& image, int x)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        n += x >= 0 && x < image.width() && qGray(image.pixel(x, y)) < 100;
    return n;
}

class PaneRedrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        settings_ = new QTemporaryDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_->path());
        static int argc = 1;
        static char name[] = "vellumor";
        static char* argv[] = {name, nullptr};
        app_ = new COndrelApp(argc, argv);
        SetMessageBoxHook([](const std::u16string& text, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
            Boxes.push_back(text);
            return true;
        });
        ASSERT_TRUE(app_->InitInstance());
        frame_ = app_->MainFrame();
        frame_->resize(800, 600);
        frame_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_));
        Settle(200);
    }
    static void TearDownTestSuite()
    {
        app_->ExitInstance(0);
        SetMessageBoxHook(nullptr);
        delete app_;
        delete settings_;
    }
    void SetUp() override { Boxes.clear(); }

    // Opens a document of the given text in the window.
    static void Open(const char* text)
    {
        const QString path = settings_->filePath(QStringLiteral("doc.vlf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ASSERT_TRUE(app_->OpenDocumentFile(path));
        Settle(1200);
    }

    static void Settle(int milliseconds)
    {
        TurnLoop(milliseconds, [] { frame_->OnIdleWork(); });
    }
    // The event loop as the program runs it, blocking when it has nothing to
    // do (the idle timer is set each time it is about to block).
    static void RunLoop(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Types a line into the equation pane and graphs it.
    static void TypeLine(const QString& keys)
    {
        COndrelView* pane = frame_->EquationView();
        QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(70, 25));
        QTest::keyClicks(pane, keys);
        QTest::keyClick(pane, Qt::Key_Return);
        Settle(1200);
    }
    // The graph pane pixel of a point of the plane in the first 2D view.
    static QPoint PixelOf(double x, double y)
    {
        auto* graphs = dynamic_cast<GraphSet*>(GetDocState()->Graphs);
        auto* view = graphs ? dynamic_cast<A2DGraphView*>(graphs->active) : nullptr;
        if (!view)
            return {};
        const qreal ratio = frame_->GraphView()->devicePixelRatioF();
        return QPoint(view->screenMapping.XToPixel(x), view->screenMapping.YToPixel(y)) / ratio;
    }
    // What the screen shows of the graph pane: the window's last painted
    // pixels, not a fresh paint (a widget grab would draw the pane anew).
    static QImage GraphPixels()
    {
        QCoreApplication::processEvents();
        CGraphView* view = frame_->GraphView();
        const QPoint at = view->mapTo(frame_, QPoint(0, 0));
        return frame_->screen()
            ->grabWindow(frame_->winId(), at.x(), at.y(), view->width(), view->height())
            .toImage();
    }

    static inline QTemporaryDir* settings_ = nullptr;
    static inline COndrelApp* app_ = nullptr;
    static inline CMainFrame* frame_ = nullptr;
};

TEST_F(PaneRedrawTest, AFirstPressOnACurveTracesItWithoutAFailure)
{
    Open("Vellumor 4;DrawGraph 1;Expr y=x^2;");
    CGraphView* view = frame_->GraphView();
    const QPoint at = PixelOf(1, 1);
    EXPECT_LT(DarkPixelsInColumn(GraphPixels(), at.x()), 40);
    QCursor::setPos(view->mapToGlobal(at));
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    Settle(100);
    const QImage held = GraphPixels();
    if (const char* shot = std::getenv("VL_TRACE_PNG"))
        held.save(QString::fromLocal8Bit(shot));
    EXPECT_GT(DarkPixelsInColumn(held, at.x()), view->height() / 4);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    Settle(50);
    EXPECT_TRUE(Boxes.empty()) << "a message box: " << QString::fromStdU16String(Boxes.front()).toStdString();
}

// The cross-hair follows the pointer while the button is held.
TEST_F(PaneRedrawTest, ADragAlongACurveTracesLive)
{
    Open("Vellumor 4;DrawGraph 1;Expr y=x^2;");
    CGraphView* view = frame_->GraphView();
    const QPoint from = PixelOf(1, 1), to = PixelOf(1.5, 2.25);
    QCursor::setPos(view->mapToGlobal(from));
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    Settle(50);
    QCursor::setPos(view->mapToGlobal(to));
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view, &move);
    Settle(100);
    const QImage held = GraphPixels();
    EXPECT_GT(DarkPixelsInColumn(held, to.x()), view->height() / 4);
    EXPECT_LT(DarkPixelsInColumn(held, from.x()), 40);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    Settle(50);
    EXPECT_TRUE(Boxes.empty());
}

// Pixels of one colour, give or take a little.
int PixelsOfColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                    std::abs(qBlue(p) - qBlue(colour)) < 24;
        }
    return n;
}

// A colour picked from the swatch's palette recolours the curve at once.
TEST_F(PaneRedrawTest, AColourFromTheSwatchPaletteRecoloursTheCurve)
{
    Open("Vellumor 4;DrawGraph 1;Expr y=x^2;");
    const QImage before = GraphPixels();
    const QRgb first = before.pixel(PixelOf(1, 1));
    const int firstBefore = PixelsOfColour(before, first);
    ASSERT_GT(firstBefore, 100);
    DocState* doc = GetDocState();
    ShortRect swatch;
    doc->GetSwatchRect(&swatch, 0, false);
    COndrelView* pane = frame_->EquationView();
    const QPoint press((swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2);
    const QPoint choice(swatch.left + 4 * 20 - 8, swatch.top + 8);  // the fourth colour
    QTest::mousePress(pane, Qt::LeftButton, {}, press);
    QMouseEvent move(QEvent::MouseMove, choice, pane->mapToGlobal(choice), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(pane, &move);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, choice);
    RunLoop(300);
    EXPECT_EQ(doc->Lines[0].Color, 4);
    const QImage after = GraphPixels();
    EXPECT_LT(PixelsOfColour(after, first), firstBefore / 10);
    EXPECT_GT(PixelsOfColour(after, after.pixel(PixelOf(1, 1))), 100);
    if (const char* shot = std::getenv("VL_RECOLOUR_PNG"))
        frame_->screen()->grabWindow(frame_->winId()).save(QString::fromLocal8Bit(shot));
}

// Ctrl+Shift+F shows the frame rate in the equation pane's bottom-left corner.
TEST_F(PaneRedrawTest, TheFrameRateMeterDrawsTheRate)
{
    Open("Vellumor 4;Expr y=x;");
    COndrelView* pane = frame_->EquationView();
    auto corner = [&] {
        QCoreApplication::processEvents();
        const QPoint at = pane->mapTo(frame_, QPoint(0, pane->height() - 17));
        return frame_->screen()->grabWindow(frame_->winId(), at.x(), at.y(), 80, 12).toImage();
    };
    auto inked = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    EXPECT_EQ(inked(corner()), 0);
    QTest::keyClick(pane, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(FrameRateMeterSwitch);
    DocState* doc = GetDocState();
    for (double& t : doc->frameTimes)
        t = 0.04;
    doc->meterRefreshTime = static_cast<int32_t>(ClockMilliseconds() - 2000);
    doc->RecordFrameTime(0.04);
    RunLoop(100);
    EXPECT_GT(inked(corner()), 10);
    if (const char* shot = std::getenv("VL_METER_PNG"))
        frame_->screen()->grabWindow(frame_->winId()).save(QString::fromLocal8Bit(shot));
    QTest::keyClick(pane, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(FrameRateMeterSwitch);
    RunLoop(100);
    EXPECT_EQ(inked(corner()), 0);
}

// Counts the paints of one widget, and the area each was asked for.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) : widget_(widget) { QApplication::instance()->installEventFilter(this); }
    ~PaintCount() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && receiver == widget_ && !paused) {
            ++count;
            areas.push_back(static_cast<QPaintEvent*>(event)->region().boundingRect());
        }
        return false;
    }
    int count = 0;
    std::vector<QRect> areas;
    // A test's own grab of the widget paints it too.
    bool paused = false;

private:
    QWidget* widget_;
};

// A settled document leaves nothing to do: no idle timer and no paint,
// whatever its first line is.
TEST_F(PaneRedrawTest, ASettledDocumentIdles)
{
    const char* documents[] = {
        "Vellumor 4;\rTable\r\tX\t1\t2\r\tY\t2\t4\rEndOfTable;\r",
        "Vellumor 4;\rExpr y=x;\rTable\r\tX\t1\t2\r\tY\t2\t4\rEndOfTable;\r",
        "Vellumor 4;\rText \"a note\";\rExpr y=x;\r",
    };
    for (const char* text : documents) {
        Open(text);
        // Until the document's work is done, however long the machine takes
        // over it; then a pass for the paints that work asked for.
        for (int pass = 0; pass < 100 && (GetDocState()->IdleTimerId != 0 || GetDocState()->GraphWorkPending); ++pass)
            RunLoop(100);
        RunLoop(300);
        PaintCount paints(frame_->EquationView());
        RunLoop(1200);
        EXPECT_EQ(GetDocState()->IdleTimerId, 0) << text;
        EXPECT_EQ(paints.count, 0) << text;
        if (const char* shot = std::getenv("VL_IDLE_PNG"); shot && text == documents[0])
            frame_->screen()->grabWindow(frame_->winId()).save(QString::fromLocal8Bit(shot));
    }
}

// A layout that has gone stale (a new size, a new document, the first
// show) is redone by the paint that shows it: that paint asks for no other.
TEST_F(PaneRedrawTest, APaneLaidOutAnewIsPaintedOnce)
{
    Open("Vellumor 4;\rText \"a note\";\rExpr y=x;\r");
    for (int pass = 0; pass < 100 && (GetDocState()->IdleTimerId != 0 || GetDocState()->GraphWorkPending); ++pass)
        RunLoop(100);
    COndrelView* pane = frame_->EquationView();
    // No caret to blink: only the layout could ask for paints.
    frame_->GraphView()->setFocus();
    RunLoop(300);
    PaintCount paints(pane);
    pane->InvalidateLayout();
    RunLoop(600);
    EXPECT_EQ(paints.count, 1);
}

// The caret's blink repaints the caret's rectangle and nothing else, and
// the pixels it leaves are the line's own: with the caret off, the screen
// under it is what a full paint without the caret shows.
TEST_F(PaneRedrawTest, TheCaretBlinksInItsOwnRectangle)
{
    if (QApplication::cursorFlashTime() <= 0)
        GTEST_SKIP() << "the caret does not blink here";
    Open("Vellumor 4;\rExpr y=x;\r");
    COndrelView* pane = frame_->EquationView();
    frame_->activateWindow();
    pane->setFocus();
    QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(70, 25));
    RunLoop(300);
    ASSERT_TRUE(pane->IsCaretShown()) << "focus " << pane->hasFocus();
    const QRect caret = pane->CaretRect();
    const QRect area = caret.adjusted(-1, -1, 1, 1);
    const QPoint middle = caret.center();
    auto screen = [&] {
        QCoreApplication::processEvents();
        const QPoint at = pane->mapTo(frame_, QPoint(0, 0));
        return frame_->screen()->grabWindow(frame_->winId(), at.x(), at.y(), pane->width(), pane->height()).toImage();
    };
    PaintCount paints(pane);
    bool sawOn = false, sawOff = false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3 * QApplication::cursorFlashTime() && !(sawOn && sawOff)) {
        RunLoop(40);
        const QImage shown = screen();
        const bool on = qGray(shown.pixel(middle)) < 60;
        if (!on && !sawOff) {
            sawOff = true;
            // What lies under the caret, drawn anew: the pane drawn whole
            // into an image, the caret off in this phase.
            paints.paused = true;
            const QImage fresh = pane->grab().toImage().convertToFormat(shown.format());
            paints.paused = false;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (shown.rect().contains(x, y)) {
                        ASSERT_EQ(shown.pixel(x, y), fresh.pixel(x, y)) << x << "," << y;
                    }
        }
        sawOn = sawOn || on;
    }
    EXPECT_TRUE(sawOn && sawOff) << "the caret did not blink";
    ASSERT_GT(paints.count, 0);
    for (const QRect& painted : paints.areas)
        EXPECT_TRUE(area.contains(painted)) << painted.x() << "," << painted.y() << " " << painted.width() << "x"
                                            << painted.height();
}

}  // namespace
