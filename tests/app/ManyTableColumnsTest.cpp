#include "app/COndrelDoc.h"
#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "formula/FormulaEngine.h"
#include "platform/MessageBox.h"
#include "platform/MessageText.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

// Its own program: it uses up the names a process can tell apart.
// Every heading of a table is a name; a table with more headings than there
// are names opens whole, and what is said is the real limit, not memory.
TEST(ManyTableColumnsTest, HeadingsPastTheNameLimitKeepTheirColumnsAndNameTheLimit)
{
    TestApp();
    ASSERT_TRUE(InitFormulaEngine());
    SetMessageBoxHook([](const std::u16string&, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        return true;
    });
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    COndrelDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const struct {
        int columns;
        int32_t failure;
    } cases[] = {{30000, 0}, {80000, FailureTooManyNames}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        QByteArray text("Vellumor 4;\rExpr y=x;\rTable\r");
        for (int i = 0; i < c.columns; ++i)
            text += "\tc" + QByteArray::number(i) + "\t" + QByteArray::number(i) + "\t2\r";
        text += "EndOfTable;\r";
        const QString path = QDir(folder.path()).filePath(QStringLiteral("many%1.vlf").arg(c.columns));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
        file.close();
        ResetFailureRegister();
        ASSERT_TRUE(doc.OnOpenDocument(path));
        EXPECT_EQ(TakePendingFailure(), c.failure);
        DocState* state = GetDocState();
        ASSERT_EQ(state->Lines.count, 2);
        const DataTable* table = state->Lines[1].table;
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->columns.count, c.columns);
        const int last = c.columns - 1;
        EXPECT_EQ(QString::fromStdU16String(table->GetCell(0, last)), QStringLiteral("c%1").arg(last));
        EXPECT_EQ(QString::fromStdU16String(table->GetCell(1, last)), QString::number(last));
    }
    const std::u16string said = GetMessageText(FailureTooManyNames);
    EXPECT_NE(said.find(u"65,280"), std::u16string::npos);
    EXPECT_EQ(said.find(u"memory"), std::u16string::npos);
    SetMessageBoxHook(nullptr);
}

}  // namespace
