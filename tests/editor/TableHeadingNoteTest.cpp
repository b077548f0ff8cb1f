// The note under a table names its first heading that is no name, counts
// the others, and is empty when every heading is a name, empty, or a
// header formula's.
#include "document/DataTable.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "editor/TableHeadingNote.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TableHeadingNoteTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        doc.Init(nullptr);
    }
    void TearDown() override { doc.FreeLines(); }

    // A table line whose columns have these headings and one data cell.
    const DocLine& Table(const std::vector<std::u16string>& headings)
    {
        DataTable* table = NewDataTable(&doc);
        for (const std::u16string& heading : headings) {
            table->AppendColumn();
            table->AppendCellText(heading.c_str(), static_cast<int32_t>(heading.size()));
            table->AppendCellText(u"1", 1);
        }
        DocLine line;
        InitTableLine(&line);
        line.table = table;
        AppendDocLine(&doc.Lines, line);
        return doc.Lines[doc.Lines.count - 1];
    }

    DocState doc;
};

TEST_F(TableHeadingNoteTest, NamesTheFirstHeadingThatIsNoNameAndCountsTheOthers)
{
    const struct {
        std::vector<std::u16string> headings;
        std::u16string note;
    } cases[] = {
        {{u"speed", u"flow rate", u""}, u""},
        {{u"speed", u"U=T^2"},
         u"\"U=T^2\" is not a name: the heading is kept as typed, but formulas cannot use the column by it."},
        {{u"x1", u"speed", u"t(s)"},
         u"\"x1\" is not a name: the heading is kept as typed, but formulas cannot use the column by it. 1 other "
         u"heading is not a name either."},
        // A constant's or an angle's name names its column; ldots is kept
        // for a cell without a number.
        {{u"pi", u"e", u"theta", u"\u03c0"}, u""},
        {{u"speed", u"ldots"},
         u"\"ldots\" is a name formulas keep for their own use: the heading is kept as typed, but formulas cannot "
         u"use the column by it."},
        {{u"=x", u"a+", u"1", u"b"},
         u"\"=x\" is not a name: the heading is kept as typed, but formulas cannot use the column by it. 2 other "
         u"headings are not names either."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TableHeadingNote(Table(c.headings)), c.note);
    DocLine equation;
    EXPECT_EQ(TableHeadingNote(equation), u"");
}

}  // namespace
