// A document's text blocks live in the toolkit's memory, outside the
// budget the rest of a read is held to. Opened with the budget too short for
// what the toolkit makes of them, the document is refused with the memory
// message (nothing of it is shown in part); with room, the same file opens
// whole. One long run, many short lines, many blocks and runs broken by
// formatting marks each meet the bound.
#include "support/MainWindowDriver.h"

#include "CoreUtilities/MemoryBudget.h"
#include "document/DocLine.h"
#include "document/DocState.h"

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
        EXPECT_NE(window.messages[0].find(u"not enough memory"), std::u16string::npos);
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

}  // namespace
