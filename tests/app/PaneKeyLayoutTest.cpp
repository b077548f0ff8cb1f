// Keys typed in the real main window lay out again only the lines they
// change: the work of a key does not grow with the document, and every line
// still stands where a layout of the whole document puts it.
#include "support/MainWindowDriver.h"

#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "editor/COndrelView.h"
#include "editor/PaneLinesPlaced.h"
#include "editor/TypesetDriver.h"
#include "formula/EditorState.h"

#include "CoreUtilities/ThreadLocks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The value task waits while this is raised, until it is lowered or the
// task is cancelled: a value it writes while a test compares two layouts
// would change what the second one lays out (a value beside its line), and
// the pane lays the line out again when the value comes.
std::atomic<bool> TaskHeld{false};

void HeldValueTask(DocState* doc)
{
    while (TaskHeld.load() && !DocumentTaskAbort.load())
        std::this_thread::yield();
    if (!DocumentTaskAbort.load())
        doc->RefreshResults();
}

// The task held for one scope.
struct HoldValueTask {
    HoldValueTask() { TaskHeld = true; }
    ~HoldValueTask() { TaskHeld = false; }
    HoldValueTask(const HoldValueTask&) = delete;
    HoldValueTask& operator=(const HoldValueTask&) = delete;
};

QString WriteKeysDocument(const QTemporaryDir& dir, const std::vector<std::string>& lines)
{
    std::string text = "Vellumor 4;DrawGraph 1;";
    for (const std::string& line : lines)
        text += "Expr " + line + ";";
    const QString path = dir.filePath(QStringLiteral("keys.vlf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

// To the line with Ctrl and the arrows, from wherever the caret is, and to
// its end.
void GoToLineEnd(MainWindowDriver& window, int32_t line)
{
    window.TypeEquation(QString());
    QWidget* pane = window.EquationWindow();
    for (int32_t n = window.Doc()->currentLine; n != line; n += n < line ? 1 : -1)
        QTest::keyClick(pane, n < line ? Qt::Key_Down : Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(pane, Qt::Key_End);
    ASSERT_EQ(window.Doc()->currentLine, line);
}

// The program at rest: analysis and values done, and the pane laid out
// whole, as the paint that follows them lays it out.
void SettleAfterKey(MainWindowDriver& window)
{
    DocState* doc = window.Doc();
    ASSERT_TRUE(window.RunUntil([doc] { return doc->analysisFinished && !IsDocumentTaskPending(doc); }, 60));
    window.Pass();
    window.EquationWindow()->RelayoutPane();
}

// One key, handled as the window handles it, with nothing else run after.
void TypeOneKey(MainWindowDriver& window, char key)
{
    QWidget* pane = window.EquationWindow();
    switch (key) {
    case '\b':
        QTest::keyClick(pane, Qt::Key_Backspace);
        break;
    case '<':
        QTest::keyClick(pane, Qt::Key_Left);
        break;
    default:
        QTest::keyClicks(pane, QString(QChar(key)));
        break;
    }
}

// Where every line stands and what the pane scrolls over.
struct LinePlaces {
    std::vector<std::pair<int32_t, int32_t>> origins;
    int32_t extent = 0;
    int32_t widest = 0;
    bool operator==(const LinePlaces&) const = default;
};

LinePlaces TakePlaces(MainWindowDriver& window)
{
    LinePlaces placed;
    DocState* doc = window.Doc();
    for (int32_t i = 0; i < doc->Lines.count; ++i) {
        const EditorState* state = doc->Lines[i].formula;
        placed.origins.emplace_back(state ? state->originV : -1, state ? state->originH : -1);
    }
    placed.extent = window.EquationWindow()->ScrollExtent();
    placed.widest = window.EquationWindow()->WidestLine();
    return placed;
}

TEST(PaneKeyLayoutTest, AKeyInALongDocumentMeasuresOnlyTheLinesItChanges)
{
    // A definition near the top and a line that uses it, among a thousand
    // plain curves.
    std::vector<std::string> lines = {"a=2", "y=a*x"};
    for (int k = 0; k < 1000; ++k)
        lines.push_back("y=x/" + std::to_string(k % 7 + 1) + "+" + std::to_string(k) + "/1000");
    QTemporaryDir dir;
    MainWindowDriver window;
    ASSERT_TRUE(window.Start(WriteKeysDocument(dir, lines), 1000, 800));
    ASSERT_TRUE(window.WaitForGraphs(120));
    DocState* doc = window.Doc();
    for (int32_t line : {5, 0}) {
        GoToLineEnd(window, line);
        SettleAfterKey(window);
        for (char key : std::string("3\b7\b<")) {
            const uint64_t measured = doc->paneLinesMeasured;
            const uint64_t layouts = FormulaLayoutsDone();
            const uint64_t placed = PaneLinesPlaced();
            TypeOneKey(window, key);
            EXPECT_LE(PaneLinesPlaced() - placed, 4u) << "line " << line << " key " << int(key);
            // The edited line, and for the definition its user.
            EXPECT_LE(doc->paneLinesMeasured - measured, 2u) << "line " << line << " key " << int(key);
            EXPECT_LE(FormulaLayoutsDone() - layouts, 2u) << "line " << line << " key " << int(key);
            SettleAfterKey(window);
        }
    }
}

TEST(PaneKeyLayoutTest, AfterEveryKeyTheLinesStandWhereAWholeLayoutPutsThem)
{
    // Lines with values, definitions and their users, and enough lines to
    // scroll, so that the lines edited stand moved by the scroll. (A free
    // variable would make every edit lay out every line: the graphs of the
    // other lines are then not kept either.)
    std::vector<std::string> lines = {"a=2", "y=a*x", "1+2", "y=x^2"};
    for (int k = 0; k < 60; ++k)
        lines.push_back("y=x+" + std::to_string(k));
    lines.insert(lines.begin() + 40, {"b=3", "y=a*b+x", "2*3"});
    QTemporaryDir dir;
    MainWindowDriver window;
    const struct TaskRoutine {
        TaskRoutine() { SetDocumentTaskRoutine(&HeldValueTask); }
        ~TaskRoutine() { SetDocumentTaskRoutine(nullptr); }
    } routine;
    ASSERT_TRUE(window.Start(WriteKeysDocument(dir, lines), 900, 600));
    ASSERT_TRUE(window.WaitForGraphs(120));
    COndrelView* pane = window.EquationWindow();
    struct Edit {
        int32_t line;
        const char* keys;
    };
    // Digits that widen and narrow a line (the widest among them), a
    // fraction and an exponent that change its height, a value that comes
    // and goes, a definition edited.
    const Edit edits[] = {
        {2, "9\b\b\b"}, {40, "1\b"}, {41, "/2\b\b"}, {42, "^2\b\b"}, {3, "3\b"},
        {0, "5\b"},     {50, "00000000000000000000\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"},
    };
    // Keys that the layout of their own lines alone served.
    int narrow = 0;
    for (const Edit& edit : edits) {
        GoToLineEnd(window, edit.line);
        SettleAfterKey(window);
        if (edit.line >= 40) {
            ASSERT_GT(pane->ScrollPosition(), 0) << "the line is scrolled to";
        }
        for (const char* key = edit.keys; *key; ++key) {
            const uint64_t placed = PaneLinesPlaced();
            {
                const HoldValueTask held;
                TypeOneKey(window, *key);
                narrow += PaneLinesPlaced() - placed < 10 ? 1 : 0;
                const LinePlaces afterKey = TakePlaces(window);
                pane->InvalidateLayout();
                pane->RelayoutPane();
                EXPECT_TRUE(afterKey == TakePlaces(window)) << "line " << edit.line << " key " << int(*key);
            }
            SettleAfterKey(window);
        }
    }
    EXPECT_GT(narrow, 20);
}

}  // namespace
