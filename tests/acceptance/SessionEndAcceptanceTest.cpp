// The end of a desktop session, as the desktop ends it: a stop by SIGTERM,
// SIGHUP or SIGINT keeps a changed document for the next start, which
// offers it, and a copy that cannot be written is said and named at the
// next start; a logout asks about the changes, and its Cancel keeps the
// session.
#include "support/MainWindowDriver.h"
#include "support/OpenRoads.h"
#include "support/ModalAnswer.h"
#include "support/StandardErrorCapture.h"
#include "support/TestFiles.h"

#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "app/CPrefDialog.h"
#include "app/SessionEnd.h"
#include "document/DocState.h"
#include "editor/COurEdit.h"
#include "editor/TextBlock.h"
#include "formula/EditorState.h"
#include "platform/CLog.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

QStringList KeptCopies()
{
    return QDir(RecoveryFolder()).entryList({QStringLiteral("*.vlf")}, QDir::Files);
}

// Everything in the recovery folder, notes among the copies.
QStringList RecoveryFiles()
{
    return QDir(RecoveryFolder()).entryList(QDir::Files);
}

// The program's loop, run until the stops sent from inside it, 10 ms
// apart, end it; its exit code (-1 when no stop was heard).
int RunUntilStopped(COndrelApp* app, int signal, int stops = 1)
{
    QTimer::singleShot(0, app, [signal, stops] {
        for (int i = 0; i < stops; ++i) {
            if (i > 0)
                ::usleep(10000);
            ::kill(::getpid(), signal);
        }
    });
    QTimer::singleShot(20000, app, [app] { app->exit(-1); });
    return app->exec();
}

TEST(SessionEnd, AStopBySignalKeepsTheChangedDocumentForTheNextStart)
{
    QTemporaryDir folder;
    const QByteArray original = "Vellumor 4;Expr y=x;";
    const QString path = WriteTestFile(folder.path(), "d1.vlf", original);
    const struct {
        int signal;
        bool change;
    } cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGINT, true}, {SIGTERM, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << (c.change ? ", changed" : ", unchanged"));
        WriteTestFile(folder.path(), "d1.vlf", original);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        if (c.change)
            window.TypeEquation("{END}+7");
        ASSERT_EQ(window.App()->Document()->IsModified(), c.change);
        EXPECT_EQ(RunUntilStopped(window.App(), c.signal), 128 + c.signal);
        const QStringList kept = KeptCopies();
        EXPECT_EQ(TestFileBytes(path), original) << "the document's own file was written";
        window.Stop();
        if (!c.change) {
            EXPECT_TRUE(kept.isEmpty()) << "an unchanged document was kept";
            continue;
        }
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(TestFileBytes(QDir(RecoveryFolder()).filePath(kept[0])).contains("+7"));

        // The next start offers it; Yes opens it under its own name, still
        // to be saved.
        ASSERT_TRUE(window.Start());
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_NE(QString::fromStdU16String(window.messages[0]).indexOf(QStringLiteral("\"d1.vlf\"")), -1);
        COndrelDoc* document = window.App()->Document();
        EXPECT_EQ(document->PathName(), QFileInfo(path).absoluteFilePath());
        EXPECT_TRUE(document->IsModified());
        EXPECT_TRUE(window.Frame()->isWindowModified());
        EXPECT_TRUE(KeptCopies().isEmpty()) << "the copy is offered once";
        EXPECT_TRUE(window.Save(path).contains("+7"));
        window.Stop();
    }
}

// Where each line of the equation pane is drawn: a formula's top, a text
// block's box's top; -1 for a line of another kind.
std::vector<int> LinePlaces(MainWindowDriver& window)
{
    std::vector<int> places;
    const DocState* doc = window.Doc();
    for (int32_t i = 0; i < doc->Lines.count; ++i) {
        const DocLine& line = doc->Lines[i];
        if (line.textBox && line.textBox->box)
            places.push_back(line.textBox->box->isVisible() ? line.textBox->box->y() : -2);
        else if (line.formula)
            places.push_back(line.formula->originV);
        else
            places.push_back(-1);
    }
    return places;
}

// Documents of formulas alone and of formulas among text blocks (whose
// boxes a reading places).
const QByteArray kLaidOutDocuments[] = {
    "Vellumor 4;\rExpr y=x;\rExpr y=sin(x);\rExpr x^2+y^2=4;\rExpr y=2*x+1;\r",
    "Vellumor 4;\rExpr y=x;\rText \"some words\";\rExpr 2+3;\rText \"more\";\rExpr z=1;\r",
};

// The lines stand where the pane shows them once its events are served,
// with no click or key: where a layout of the same lines afresh puts them,
// one under another.
void ExpectLaidOut(MainWindowDriver& window, size_t lines)
{
    window.Pass();
    const std::vector<int> shown = LinePlaces(window);
    window.EquationWindow()->InvalidateLayout();
    window.Pass();
    const std::vector<int> afresh = LinePlaces(window);
    EXPECT_EQ(shown, afresh);
    ASSERT_GE(afresh.size(), lines);
    for (size_t i = 1; i < afresh.size(); ++i)
        EXPECT_GT(afresh[i], afresh[i - 1]) << "line " << i;
}

// A recovered document opens laid out: every line in its own place, before
// any click, though the window showed the empty document laid out behind
// the question.
TEST(SessionEnd, ARecoveredDocumentOpensLaidOutAsItWasSaved)
{
    for (const QByteArray& original : kLaidOutDocuments) {
        SCOPED_TRACE(original.toStdString());
        QTemporaryDir folder;
        const QString path = WriteTestFile(folder.path(), "d1.vlf", original);
        MainWindowDriver window;
        // The window keeps the size the program gives it, as at a user's start.
        ASSERT_TRUE(window.Start(path, 0, 0));
        window.TypeEquation("{END}+7");
        EXPECT_EQ(RunUntilStopped(window.App(), SIGTERM), 128 + SIGTERM);
        window.Stop();
        ASSERT_EQ(KeptCopies().size(), 1);
        // The question's own loop paints the window behind it and gives it
        // the keyboard as it closes, before the answer opens the document.
        window.whileAsked = [&] {
            QSignalSpy painted(window.Frame(), &CMainFrame::FirstPainted);
            ASSERT_TRUE(QTest::qWaitFor([&] { return painted.count() > 0; }, 60000));
            ASSERT_TRUE(window.ActivateFrame());
        };
        ASSERT_TRUE(window.Start(QString(), 0, 0));
        window.whileAsked = nullptr;
        ASSERT_EQ(window.messages.size(), 1u);
        ExpectLaidOut(window, 4);
        window.Stop();
    }
}

// A document opened into the window already painted, by every road that
// reads into it, is laid out at once.
TEST(SessionEnd, ADocumentOpenedIntoAPaintedWindowIsLaidOut)
{
    for (const QByteArray& original : kLaidOutDocuments) {
        SCOPED_TRACE(original.toStdString());
        QTemporaryDir folder;
        const QString path = WriteTestFile(folder.path(), "d1.vlf", original);
        for (const OpenRoadName& road : kOpenRoads) {
            if (road.road == OpenRoad::CommandLine)
                continue;
            SCOPED_TRACE(road.name);
            MainWindowDriver window;
            ASSERT_TRUE(window.Start(QString(), 0, 0));
            window.Pass();
            OpenInWindow(window, road.road, path);
            ASSERT_TRUE(window.RunUntil([&] { return window.Doc()->Lines.count >= 4; }));
            ExpectLaidOut(window, 4);
            window.Stop();
        }
    }
}

// A copy that cannot be written (its folder a file, a folder nobody may
// write, a file size limit it passes) is said on standard error and in the
// log at once, and named once by the next start; the stop still ends the
// program with its code.
TEST(SessionEnd, ACopyThatCannotBeWrittenIsSaidAndNamedAtTheNextStart)
{
    QTemporaryDir folder;
    // Longer than the size limit below, unlike the note the next start reads.
    const QByteArray original = "Vellumor 4;Expr y=x+" + QByteArray(3000, '1') + ";";
    const QString path = WriteTestFile(folder.path(), "d1.vlf", original);
    const struct {
        const char* what;
        std::function<void()> block;
        std::function<void()> unblock;
    } cases[] = {
        {"a file where the folder goes", [] { WriteTestFile(QFileInfo(RecoveryFolder()).path(), "Recovery", "x"); },
         [] { QFile::remove(RecoveryFolder()); }},
        {"a folder nobody may write", [] { QFile::link(QStringLiteral("/proc"), RecoveryFolder()); },
         [] { QFile::remove(RecoveryFolder()); }},
        {"a file size limit",
         [] {
             struct rlimit limit = {};
             ::getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = 2048;
             ::setrlimit(RLIMIT_FSIZE, &limit);
         },
         [] {
             struct rlimit limit = {};
             ::getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = limit.rlim_max;
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTestFile(folder.path(), "d1.vlf", original);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        window.TypeEquation("{END}+7");
        QDir(RecoveryFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(RecoveryFolder()).path()));
        c.block();
        int code = 0;
        const QString said = QString::fromLocal8Bit(StandardErrorOf([&] { code = RunUntilStopped(window.App(), SIGTERM); }));
        c.unblock();
        EXPECT_EQ(code, 128 + SIGTERM);
        EXPECT_TRUE(said.contains(QStringLiteral("The changes to \"d1.vlf\" could not be kept"))) << said.toStdString();
        EXPECT_TRUE(KeptCopies().isEmpty());
        QFile log(QString::fromStdString(CLog::Get().Path()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().contains("The changes to \"d1.vlf\" could not be kept"));
        window.Stop();

        // The next start names it, once.
        ASSERT_TRUE(window.Start());
        ASSERT_EQ(window.messages.size(), 1u);
        const QString named = QString::fromStdU16String(window.messages[0]);
        EXPECT_TRUE(named.contains(QStringLiteral("the changes to \"d1.vlf\" were saved, and could not keep them")))
            << named.toStdString();
        window.Stop();
        ASSERT_TRUE(window.Start());
        EXPECT_TRUE(window.messages.empty());
        window.Stop();
    }
}

// A state folder the program cannot write (XDG_STATE_HOME a plain file, the
// folder a place nobody may write): a stop ends the program with its code
// and no box to answer, says on standard error what it could not keep, and
// the next start names it; a start while the folder still cannot be
// written says so.
TEST(SessionEnd, AnUnwritableStateFolderEndsWithoutABoxAndIsSaidAtTheNextStart)
{
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder.path(), "d1.vlf", "Vellumor 4;Expr y=x;");
    // The run's state folder, as the program reads it: a plain file in its
    // place, or its own folder a place nobody may write.
    auto state = [] { return QFile::decodeName(qgetenv("XDG_STATE_HOME")); };
    const struct {
        const char* what;
        std::function<void()> block;
    } cases[] = {
        {"XDG_STATE_HOME a plain file",
         [&] {
             QDir(state()).removeRecursively();
             WriteTestFile(QFileInfo(state()).path(), QFileInfo(state()).fileName().toUtf8().constData(), "x");
         }},
        {"a state folder nobody may write",
         [&] {
             QDir(state()).removeRecursively();
             QDir().mkpath(state());
             QFile::link(QStringLiteral("/proc"), state() + QStringLiteral("/Vellumor"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTestFile(folder.path(), "d1.vlf", "Vellumor 4;Expr y=x;");
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        window.TypeEquation("{END}+7");
        c.block();
        window.messages.clear();
        int code = 0;
        const QString said = QString::fromLocal8Bit(StandardErrorOf([&] { code = RunUntilStopped(window.App(), SIGTERM); }));
        EXPECT_EQ(code, 128 + SIGTERM);
        EXPECT_TRUE(window.messages.empty()) << "a box waited: "
                                             << QString::fromStdU16String(window.messages[0]).toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("The changes to \"d1.vlf\" could not be kept"))) << said.toStdString();
        window.Stop();

        // The next start names what was lost; the one after, the folder
        // still unwritten, says that it cannot be written.
        ASSERT_TRUE(window.Start());
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_TRUE(QString::fromStdU16String(window.messages[0]).contains(QStringLiteral("\"d1.vlf\"")))
            << QString::fromStdU16String(window.messages[0]).toStdString();
        window.Stop();
        c.block();
        ASSERT_TRUE(window.Start());
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_TRUE(QString::fromStdU16String(window.messages[0]).contains(QStringLiteral("cannot keep its log")))
            << QString::fromStdU16String(window.messages[0]).toStdString();
        window.Stop();
        // Mended, nothing is said.
        QFile::remove(state());
        QFile::remove(state() + QStringLiteral("/Vellumor"));
        ASSERT_TRUE(window.Start());
        EXPECT_TRUE(window.messages.empty());
        window.Stop();
    }
}

// A shutdown sends its stops in a storm: two SIGTERMs 10 ms apart are one
// stop, which keeps the edit once, beside the note of its name; the next
// start offers it and leaves nothing behind.
TEST(SessionEnd, TwoStopsInARowKeepTheEditOnce)
{
    QTemporaryDir folder;
    const QByteArray original = "Vellumor 4;Expr y=x;";
    const QString path = WriteTestFile(folder.path(), "d1.vlf", original);
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    window.TypeEquation("{END}+7");
    EXPECT_EQ(RunUntilStopped(window.App(), SIGTERM, 2), 128 + SIGTERM);
    window.Stop();
    const QStringList kept = KeptCopies();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(TestFileBytes(QDir(RecoveryFolder()).filePath(kept[0])).contains("+7"));
    EXPECT_EQ(RecoveryFiles().size(), 2) << RecoveryFiles().join(u' ').toStdString();
    // A note an earlier stop left without its copy goes too.
    WriteTestFile(RecoveryFolder(), "20261214000000000-1.path", "/nowhere/lost.vlf");
    ASSERT_TRUE(window.Start());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_NE(QString::fromStdU16String(window.messages[0]).indexOf(QStringLiteral("\"d1.vlf\"")), -1);
    window.Stop();
    EXPECT_TRUE(RecoveryFiles().isEmpty()) << RecoveryFiles().join(u' ').toStdString();
}

// A stop while Document Settings previews a Precision keeps the document
// as it is, not the preview.
TEST(SessionEnd, AStopDuringAPreviewKeepsTheDocumentsOwnValues)
{
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder.path(), "d1.vlf", "Vellumor 4;Expr y=x;");
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(path));
    window.TypeEquation("{END}+7");
    bool shown = false;
    bool previewed = false;
    WhenShown<CPrefDialog>(
        [&](CPrefDialog* dialog) {
            dialog->m_digits->setFocus();
            dialog->m_digits->selectAll();
            QTest::keyClicks(dialog->m_digits, QStringLiteral("3"));
            // Tab leaves the box: on a display without a window manager the
            // dialog is never the active window, so the focus is told so.
            QTest::keyClick(dialog->m_digits, Qt::Key_Tab);
            QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(dialog->m_digits, &leave);
            previewed = window.Doc()->SignificantDigits == 3;
            ::kill(::getpid(), SIGTERM);
        },
        &shown);
    ASSERT_TRUE(window.ChooseMenuItem("File", "Document Settings..."));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(previewed);
    window.Stop();
    const QStringList kept = KeptCopies();
    ASSERT_EQ(kept.size(), 1);
    const QByteArray copy = TestFileBytes(QDir(RecoveryFolder()).filePath(kept[0]));
    EXPECT_TRUE(copy.contains("+7"));
    EXPECT_FALSE(copy.contains("SignificantDigits")) << copy.toStdString();
    for (const QString& name : RecoveryFiles())
        QFile::remove(QDir(RecoveryFolder()).filePath(name));
}

// At logout the session manager lets the program ask: Cancel keeps the
// session and the changes, Yes saves, No lets them go (and the stop that
// follows keeps nothing). A logout that may not ask keeps a copy instead.
TEST(SessionEnd, ALogoutAsksAboutTheChanges)
{
    QTemporaryDir folder;
    const QByteArray original = "Vellumor 4;Expr y=x;";
    const QString path = WriteTestFile(folder.path(), "d1.vlf", original);
    const struct {
        const char* name;
        bool mayAsk;
        MessageBoxAnswer answer;
        bool goesOn;     // what the session manager hears
        bool saved;      // the document's file holds the change
        bool keptCopy;   // after the stop that ends the session
    } cases[] = {
        {"Cancel", true, MessageBoxAnswer::Cancel, false, false, true},
        {"Yes", true, MessageBoxAnswer::Yes, true, true, false},
        {"No", true, MessageBoxAnswer::No, true, false, false},
        {"no leave to ask", false, MessageBoxAnswer::Cancel, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTestFile(folder.path(), "d1.vlf", original);
        MainWindowDriver window;
        ASSERT_TRUE(window.Start(path));
        window.TypeEquation("{END}+7");
        auto* session = window.App()->findChild<SessionEnd*>();
        ASSERT_NE(session, nullptr);
        int asked = 0;
        SetMessageChoiceHook([&](const std::u16string&) {
            ++asked;
            return c.answer;
        });
        EXPECT_EQ(session->AnswerLogout(c.mayAsk), c.goesOn);
        SetMessageChoiceHook(nullptr);
        EXPECT_EQ(asked, c.mayAsk ? 1 : 0);
        EXPECT_EQ(TestFileBytes(path).contains("+7"), c.saved);
        if (c.mayAsk) {
            EXPECT_EQ(RunUntilStopped(window.App(), SIGTERM), 128 + SIGTERM);
        }
        EXPECT_EQ(KeptCopies().size(), c.keptCopy ? 1 : 0);
        window.Stop();
    }
}

}  // namespace
