// Documents opened in the real main window: what the file says reaches the
// window (the slider, the divider, the line colours), what the window holds
// goes back into the file, and every example the program ships opens and
// graphs without a word of complaint.
#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/CNewGraphBar.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "app/DocumentReadProgress.h"
#include "app/CVLSplitterWnd.h"
#include "app/ShellServices.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "platform/MessageBox.h"
#include "support/LoopRest.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSplitterHandle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

class OpenedDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        SetMessageBoxHook([this](const std::u16string& text, const std::u16string&, MessageBoxIcon,
                                 MessageBoxButtons) {
            boxes.push_back(QString::fromStdU16String(text));
            return true;
        });
        static int argc = 1;
        static char name[] = "vellumor";
        static char* argv[] = {name, nullptr};
        app = new COndrelApp(argc, argv);
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        frame->resize(800, 600);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        Run(200);
    }
    void TearDown() override
    {
        app->ExitInstance(0);
        delete app;
        SetMessageBoxHook(nullptr);
    }

    // Events and the timer's work, as the program runs them.
    static void Run(int milliseconds, const std::function<bool()>& until = nullptr)
    {
        TurnLoop(milliseconds, TimerProc, until);
    }

    // Until every graph of the document is drawn.
    static void RunUntilGraphed()
    {
        Run(8000, [] {
            DocState* doc = GetDocState();
            return doc->DrawGraph && doc->Graphs && doc->Graphs->AreAllComplete() && !doc->GraphWorkPending &&
                doc->GraphBuildPhase == 0;
        });
        Run(100);
    }

    QString Write(const char* name, const QByteArray& text) { return WriteTestFile(folder.path(), name, text); }

    static QByteArray Contents(const QString& path) { return TestFileBytes(path); }

    // Pixels of the graph pane within a few steps of the colour.
    int PixelsOf(QRgb colour) const
    {
        const QImage image = frame->GraphView()->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                        std::abs(qBlue(p) - qBlue(colour)) <
                    24;
            }
        return n;
    }

    QTemporaryDir settings;
    QTemporaryDir folder;
    COndrelApp* app = nullptr;
    CMainFrame* frame = nullptr;
    std::vector<QString> boxes;
};

// The slider's value in a new document and in a file that stores no
// position is the document's default, 1; a stored position is kept and
// written back.
TEST_F(OpenedDocumentTest, SliderStartsAtTheDocumentsValue)
{
    DocState* doc = GetDocState();
    CNewGraphBar* bar = frame->GraphBar();
    EXPECT_EQ(bar->GetSliderPos(), 10);
    EXPECT_DOUBLE_EQ(doc->GetSliderValue(), 1);

    const struct {
        const char* name;
        QByteArray text;
        int32_t position;
        double value;
    } cases[] = {
        {"plain.vlf", "Vellumor 4;Expr y=n^2;", 10, 1},
        {"stored.vlf", "Vellumor 4;SliderControlValue 35;Expr y=n^2;", 35, 3.5},
        {"steps.vlf", "Vellumor 4;Slider 0 2;SliderSteps 4;Expr y=n^2;", 4, 2},
        {"plain2.vlf", "Vellumor 4;Expr y=n^2;", 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(app->OpenDocumentFile(Write(c.name, c.text)));
        Run(100);
        EXPECT_EQ(bar->GetSliderPos(), c.position);
        EXPECT_DOUBLE_EQ(doc->GetSliderValue(), c.value);
    }
    const QString path = QDir(folder.path()).filePath(QStringLiteral("saved.vlf"));
    bar->SetSliderPos(40);
    ASSERT_TRUE(app->Document()->SaveToPath(path, 2));
    EXPECT_TRUE(Contents(path).contains("SliderControlValue 40;"));
    ASSERT_TRUE(app->OpenDocumentFile(path));
    EXPECT_EQ(bar->GetSliderPos(), 40);
    EXPECT_DOUBLE_EQ(doc->GetSliderValue(), 4);
    EXPECT_TRUE(boxes.empty());
}

// The divider a file stores places the panes; the user's drag goes back
// into the document and its file.
TEST_F(OpenedDocumentTest, PaneDividerIsAppliedAndKept)
{
    CVLSplitterWnd* splitter = frame->Splitter();
    const int own = splitter->FirstPaneExtent();
    ASSERT_TRUE(app->OpenDocumentFile(Write("divided.vlf", "Vellumor 4;PaneDivider 260;Expr y=x;")));
    Run(100);
    EXPECT_EQ(splitter->FirstPaneExtent(), 260);
    ASSERT_TRUE(app->OpenDocumentFile(Write("plain.vlf", "Vellumor 4;Expr y=x;")));
    Run(100);
    EXPECT_EQ(splitter->FirstPaneExtent(), 260) << "a file without a divider keeps the window's split";
    EXPECT_NE(own, 260);

    // A drag of the divider's handle, 70 pixels down.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint middle(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    QMouseEvent move(QEvent::MouseMove, middle + QPoint(0, 70), handle->mapToGlobal(middle + QPoint(0, 70)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(0, 70));
    Run(100);
    const int dragged = splitter->FirstPaneExtent();
    EXPECT_NEAR(dragged, 330, 2);
    EXPECT_EQ(GetDocState()->PaneDivider, dragged);
    const QString path = QDir(folder.path()).filePath(QStringLiteral("saved.vlf"));
    ASSERT_TRUE(app->Document()->SaveToPath(path, 2));
    EXPECT_TRUE(Contents(path).contains(QStringLiteral("PaneDivider %1;").arg(dragged).toLatin1()));
    EXPECT_TRUE(boxes.empty());
}

// A file that cannot be read leaves an untitled window that holds no change.
TEST_F(OpenedDocumentTest, FailedOpenLeavesAnUnmodifiedUntitledWindow)
{
    // Not a document: no header (a formula cut off by the file's end is kept
    // and named now, and the rest opens).
    EXPECT_FALSE(app->OpenDocumentFile(Write("broken.vlf", "\x01\x02garbage (((")));
    Run(300);
    EXPECT_EQ(app->Document()->Title(), QStringLiteral("Untitled"));
    EXPECT_FALSE(app->Document()->IsModified());
    EXPECT_FALSE(frame->isWindowModified());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Untitled[*] - Vellumor"));
    EXPECT_EQ(boxes.size(), 1u) << "the failure is told once";
}

// A large file shows the read's progress beside the graph pane while the
// window takes no input; Cancel stops the read and leaves a fresh empty
// document, with no complaint, as the file was not damaged.
TEST_F(OpenedDocumentTest, LargeFileShowsProgressAndCancelStopsTheRead)
{
    QByteArray text = "Vellumor 4;\rExpr y=x;\rTable\r\tn";
    while (text.size() < 2 * kReadProgressFileBytes)
        text += "\t1234567";
    text += "\rEndOfTable;\rExpr y=2*x;\r";
    const QString path = Write("large.vlf", text);
    auto shownProgress = []() -> QProgressDialog* {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    };
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "read whole");
        // The read lets the dialog take its clicks between its steps; a zero
        // timer looks at the window then, and clicks Cancel once it may.
        int highest = -1;
        bool frameTookInput = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QProgressDialog* dialog = shownProgress();
            if (!dialog)
                return;
            highest = std::max(highest, dialog->value());
            frameTookInput = frameTookInput || QApplication::activeModalWidget() != dialog;
            if (auto* button = dialog->findChild<QPushButton*>(); cancel && button && dialog->value() >= 10)
                button->click();
        });
        watch.start(0);
        boxes.clear();
        app->Document()->SetModifiedFlag(false);
        const bool opened = app->OpenDocumentFile(path);
        watch.stop();
        EXPECT_EQ(opened, !cancel);
        EXPECT_GE(highest, cancel ? 10 : 90) << "the dialog showed how far the read had come";
        EXPECT_FALSE(frameTookInput) << "the window takes no input while the read runs";
        EXPECT_EQ(shownProgress(), nullptr);
        EXPECT_TRUE(frame->isEnabled());
        EXPECT_TRUE(frame->updatesEnabled());
        Run(300);
        EXPECT_TRUE(boxes.empty()) << "a stopped read is no damaged file";
        const DocState* doc = GetDocState();
        if (cancel) {
            ASSERT_EQ(doc->Lines.count, 1) << "a fresh empty equation";
            EXPECT_EQ(doc->Lines[0].kind, DocLineEquation);
        } else {
            ASSERT_EQ(doc->Lines.count, 3);
            EXPECT_EQ(doc->Lines[1].kind, DocLineTable);
        }
    }
}

// Each line read from a file is drawn in the colour the file gives it; a
// line with no colour statement has colour 1, which the writer leaves out.
TEST_F(OpenedDocumentTest, LinesFromAFileKeepTheirColours)
{
    ASSERT_TRUE(app->OpenDocumentFile(Write("two.vlf", "Vellumor 4;DrawGraph 1;Expr y=x;Color 3;Expr y=-x;")));
    RunUntilGraphed();
    ASSERT_EQ(GetDocState()->Lines.count, 2);
    EXPECT_EQ(GetDocState()->Lines[0].Color, 1);
    EXPECT_EQ(GetDocState()->Lines[1].Color, 3);
    EXPECT_GT(PixelsOf(0xCE00CE), 100);
    EXPECT_GT(PixelsOf(0x0000FF), 100);
    EXPECT_TRUE(boxes.empty());
}

// Every example the program ships opens and graphs without a message.
TEST_F(OpenedDocumentTest, EveryShippedExampleOpensAndGraphs)
{
    QStringList examples;
    QDirIterator it(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../resources/Examples"), {QStringLiteral("*.vlf")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        examples << it.next();
    ASSERT_FALSE(examples.isEmpty());
    for (const QString& path : examples) {
        SCOPED_TRACE(path.toStdString());
        boxes.clear();
        ASSERT_TRUE(app->OpenDocumentFile(path));
        RunUntilGraphed();
        DocState* doc = GetDocState();
        EXPECT_TRUE(doc->DrawGraph);
        for (int32_t i = 0; i < doc->Lines.count; ++i) {
            const DocLine& line = doc->Lines[i];
            if (line.kind != DocLineEquation)
                continue;
            EXPECT_EQ(line.status, 0) << "line " << i;
            EXPECT_TRUE(line.graphs && line.graphs->count > 0) << "line " << i;
        }
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes[0].toStdString());
    }
}

}  // namespace
