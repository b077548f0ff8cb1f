// Opening a document and graphing it, with the 1st, the n-th, ... budgeted
// allocation refused (and with every one from then on refused), for every
// family of forms: the program stays alive, a graph left unbuilt is said
// (failure 36 reported), and the same document graphs whole once memory is
// back.
#include "support/LoopRest.h"
#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "document/DocumentTask.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// One document of each family: 2D curves and regions, 2D fields and
// points, 3D surfaces and curves.
const struct Family {
    const char* name;
    const char* text;
} kFamilies[] = {
    {"regions", "Vellumor 4;\rDrawGraph 1;\rExpr y>x^2-2;\rColor 4;\rExpr y<1;\r"},
    {"curves", "Vellumor 4;\rDrawGraph 1;\rExpr y=x+k;\rExpr x=sin(y);\rExpr x^2+y^2=4;\r"},
    {"fields", "Vellumor 4;\rDrawGraph 1;\rExpr vector(x,y)=vector(y,-x);\rExpr vector(x,y)=vector(1,2);\r"},
    {"surfaces", "Vellumor 4;\rDrawGraph 1;\rExpr z=x*y+k;\rExpr x^2+y^2+z^2=1;\r"},
};

// Refusal positions, spread over the allocations of a whole run (a few
// hundred); a position past the run's last allocation meets no refusal. The
// threads share the count, so a position falls on another allocation when
// the machine is busy: those near the reader's nodes, the analysis's
// copies, a surface's buffers and the line's list of graphs are all here.
constexpr int64_t kFirsts[] = {1,   2,   3,   7,   20,  30,  31,  42,  60,  72,   73,   100, 104,
                               200, 273, 276, 300, 467, 500, 534, 700, 1000, 2000, 7000};

class OpenAndGraphRefusalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        settings = new QTemporaryDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings->path());
        static int argc = 1;
        static char name[] = "vellumor";
        static char* argv[] = {name, nullptr};
        app = new COndrelApp(argc, argv);
        SetMessageBoxHook([](const std::u16string&, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
            ++reports;
            return true;
        });
        ASSERT_TRUE(app->InitInstance());
        CMainFrame* frame = app->MainFrame();
        frame->resize(700, 500);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    }
    static void TearDownTestSuite()
    {
        app->ExitInstance(0);
        SetMessageBoxHook(nullptr);
        delete app;
        delete settings;
    }

    // Idle work until the document's graphs are built and complete (or a
    // bound passes); answers whether they were.
    static bool Settle()
    {
        DocState* doc = GetDocState();
        QElapsedTimer t;
        t.start();
        // A bound for a program that never settles, far above what a busy
        // machine takes.
        while (t.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            app->MainFrame()->OnIdleWork();
            if (doc->GraphBuildPhase == 0 && !IsDocumentTaskPending(doc) && !IsFailurePending() && doc->Graphs &&
                doc->Graphs->AreAllComplete())
                return true;
            RestUntilEvent(kLoopRestTick);
        }
        return false;
    }

    // The lines that have graphs.
    static int32_t GraphedLines()
    {
        int32_t n = 0;
        for (const DocLine& line : GetDocState()->Lines)
            n += line.kind == DocLineEquation && line.graphs && line.graphs->count > 0;
        return n;
    }

    static QTemporaryDir* settings;
    static COndrelApp* app;
    static int reports;
};

QTemporaryDir* OpenAndGraphRefusalTest::settings = nullptr;
COndrelApp* OpenAndGraphRefusalTest::app = nullptr;
int OpenAndGraphRefusalTest::reports = 0;

TEST_F(OpenAndGraphRefusalTest, EveryFamilySurvivesRefusalsWhileOpeningAndGraphing)
{
    QTemporaryDir folder;
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.name);
        const QString path = QDir(folder.path()).filePath(QStringLiteral("%1.vlf").arg(family.name));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(family.text);
        }
        // A run without refusals graphs the document. Graphing marks the last
        // document changed; its save prompt is not what is tested here.
        app->Document()->SetModifiedFlag(false);
        ASSERT_TRUE(app->OpenDocumentFile(path)) << "failure " << TakePendingFailure();
        ASSERT_TRUE(Settle());
        const int32_t lines = GraphedLines();
        ASSERT_GT(lines, 0);
        for (bool everyFromThen : {false, true}) {
            for (int64_t first : kFirsts) {
                SCOPED_TRACE(std::to_string(first) + (everyFromThen ? " and on" : ""));
                // Each run is heard of afresh: the register tells a code
                // once until a new graph build re-arms it.
                reports = 0;
                ResetFailureRegister();
                PlanBudgetRefusals(first, everyFromThen);
                app->OpenDocumentFile(path);
                Settle();
                EndBudgetRefusals();
                const bool refused = BudgetRefusalsMet() > 0;
                // Reported shortages are taken and shown by the idle work.
                EXPECT_TRUE(Settle()) << "the graphs never settled once memory was back";
                if (refused && GraphedLines() < lines) {
                    EXPECT_GT(reports, 0) << "a graph was left out without a word";
                }
                RecoverFromAbort();
            }
        }
        // Memory back, the document graphs whole again.
        RecoverFromAbort();
        ResetFailureRegister();
        ASSERT_TRUE(app->OpenDocumentFile(path));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(GraphedLines(), lines);
    }
}

}  // namespace
