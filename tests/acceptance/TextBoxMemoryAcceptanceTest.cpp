// A document's text blocks live in the toolkit's memory, outside the
// budget the rest of a read is held to. Opened with the budget too short for
// what the toolkit makes of them, the document is refused with the memory
// message (nothing of it is shown in part); with room, the same file opens
// whole. One long run, many short lines, many blocks and runs broken by
// formatting marks each meet the bound. Whichever road the file comes by,
// the message is the one for a document that could not be read, not the
// one for a graph.
#include "support/MainWindowDriver.h"
#include "support/OpenRoads.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/COndrelDoc.h"
#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "platform/MessageText.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

// Some 600,000 characters of text in each shape: a few hundred KB of file,
// some 20 MB of the toolkit's.
QByteArray LongRun()
{
    return "Text \"" + QByteArray(600000, 'a') + "\";\r";
}

QByteArray ManyLines()
{
    QByteArray text("Text \"");
    for (int i = 0; i < 30000; ++i)
        text += "line of text " + QByteArray::number(i % 10) + "\r";
    return text + "\";\r";
}

QByteArray ManyBlocks()
{
    QByteArray text;
    for (int i = 0; i < 1500; ++i)
        text += "Text \"" + QByteArray(400, 'b') + "\";\r";
    return text;
}

QByteArray MarkedRuns()
{
    QByteArray text("Text \"");
    for (int i = 0; i < 20000; ++i)
        text += "<B>bold</B> <I>it</I> <size=14>big ones<size=12>\"\"q\"\"\r";
    return text + "\";\r";
}

const struct Shape {
    const char* name;
    QByteArray (*text)();
    int lines;
} kShapes[] = {
    {"one long run", &LongRun, 2},
    {"many lines", &ManyLines, 2},
    {"many blocks", &ManyBlocks, 1501},
    {"runs between marks", &MarkedRuns, 2},
};

// The budget's own blocks stay as they were; what is left of it is 2 MB.
constexpr double kRoomLeft = 2 << 20;

TEST(TextBoxMemory, TextBlocksBeyondTheBudgetAreRefusedAndOpenWithRoom)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const QString path = folder.filePath(QStringLiteral("text.vlf"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("Vellumor 4;\rExpr y=x;\r" + shape.text());
        }
        double taken = 0;
        MainWindowDriver window;
        window.applicationCreated = [&] {
            taken = HeapBudgetLimit() - MemoryBudgetCount() - kRoomLeft;
            AdjustMemoryBudgetCount(taken);
        };
        ASSERT_TRUE(window.Start(path));
        AdjustMemoryBudgetCount(-taken);
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0], GetMessageText(FailureDocumentMemory));
        EXPECT_EQ(window.Doc()->Lines.count, 1);
        EXPECT_EQ(window.Doc()->Lines[0].textBox, nullptr);
        window.Stop();

        window.applicationCreated = nullptr;
        window.messages.clear();
        ASSERT_TRUE(window.Start(path));
        EXPECT_TRUE(window.messages.empty());
        EXPECT_EQ(window.Doc()->Lines.count, shape.lines);
    }
}

// Two refusals on each road, one after the other: a file larger than the
// memory left, refused before it is read, and text blocks the toolkit cannot
// hold, refused in the middle of the read. Each is told with the read's
// message, the second as well as the first, and leaves a fresh document.
TEST(TextBoxMemory, EveryRoadTellsAReadRefusedForMemoryAsARead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* name;
        QByteArray text;
    } files[] = {
        {"larger than the memory left", "Text \"" + QByteArray(3 << 20, 'c') + "\";\r"},
        {"text blocks beyond the budget", ManyBlocks()},
    };
    const std::u16string expected = GetMessageText(FailureDocumentMemory);
    ASSERT_EQ(expected.find(u"graph"), std::u16string::npos);
    for (const auto& road : kOpenRoads) {
        SCOPED_TRACE(road.name);
        MainWindowDriver window;
        double taken = 0;
        auto takeAllButRoom = [&] {
            taken = HeapBudgetLimit() - MemoryBudgetCount() - kRoomLeft;
            AdjustMemoryBudgetCount(taken);
        };
        if (road.road != OpenRoad::CommandLine) {
            ASSERT_TRUE(window.Start());
        }
        for (const auto& file : files) {
            SCOPED_TRACE(file.name);
            const QString path = folder.filePath(QString::fromLatin1(file.name).replace(u' ', u'-') + ".vlf");
            {
                QFile out(path);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write("Vellumor 4;\rExpr y=x;\r" + file.text);
            }
            window.messages.clear();
            if (road.road == OpenRoad::CommandLine) {
                window.applicationCreated = takeAllButRoom;
                ASSERT_TRUE(window.Start(path));
            } else {
                takeAllButRoom();
                OpenInWindow(window, road.road, path);
            }
            window.RunUntil([&] { return !window.messages.empty(); });
            AdjustMemoryBudgetCount(-taken);
            ASSERT_EQ(window.messages.size(), 1u);
            EXPECT_EQ(window.messages[0], expected);
            EXPECT_EQ(window.Doc()->Lines.count, 1);
            if (road.road == OpenRoad::CommandLine)
                window.Stop();
        }
    }
}

// A bitmap file dropped on the graph pane is a read too: one whose picture
// the memory left cannot hold says so with the same message.
TEST(TextBoxMemory, ABitmapDroppedBeyondTheMemoryLeftIsToldAsARead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // 30000 by 30000 pixels of 32 bits: more than the whole budget.
    QByteArray bmp(54, '\0');
    auto put = [&bmp](int at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bmp[at + i] = static_cast<char>(value >> (8 * i));
    };
    put(0, 'B' | 'M' << 8, 2);
    put(2, 54 + 16, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 30000, 4);
    put(22, 30000, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    bmp += QByteArray(16, '\x80');
    const QString path = folder.filePath(QStringLiteral("large.bmp"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bmp);
    }
    MainWindowDriver window;
    ASSERT_TRUE(window.Start());
    const double taken = HeapBudgetLimit() - MemoryBudgetCount() - kRoomLeft;
    AdjustMemoryBudgetCount(taken);
    DropOnGraphPane(window, path);
    window.RunUntil([&] { return !window.messages.empty(); });
    AdjustMemoryBudgetCount(-taken);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0], GetMessageText(FailureDocumentMemory));
}

}  // namespace
