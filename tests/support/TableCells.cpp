/*
 * Drives table editing in the real window by clicking keys into whichever widget has the focus,
 * and reads back the first table's cells under its cell lock. AddFormulaColumn keeps the column
 * pointers from before it chooses the menu item, so the new column is the one whose pointer is
 * new. WaitForFormulaColumns polls through RunUntil until every computed formula column is done
 * and shows its last row.
 */
#include "support/TableCells.h"

#include "support/MainWindowDriver.h"

#include "CoreUtilities/Mutex.h"
#include "document/DataTable.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"

#include <QApplication>
#include <QString>
#include <QTest>

#include <algorithm>
#include <vector>

void KeysToFocus(MainWindowDriver& window, const char* keys)
{
    for (const char* p = keys; *p; ++p) {
        QWidget* focus = QApplication::focusWidget();
        // The focus is looked up again for each key, since a key such as Tab can move it; with
        // none, keys go to the equation window.
        QWidget* target = focus ? focus : window.EquationWindow();
        if (*p == '{') {
            const char name = p[1];
            // A brace code takes three characters: p lands on '}', and the loop's increment steps
            // past it. Any letter other than R or U sends Tab.
            p += 2;
            QTest::keyClick(target, name == 'R' ? Qt::Key_Right : name == 'U' ? Qt::Key_Up : Qt::Key_Tab);
        } else {
            QTest::keyClick(target, *p);
        }
        window.Pass();
    }
}

std::string CellText(DocState* doc, int32_t row, int32_t column)
{
    // Only the first line holding a table is read; the function returns inside the loop.
    for (const DocLine& line : doc->Lines) {
        if (line.kind != DocLineTable || !line.table)
            continue;
        // The document task swaps computed cells in under the table's lock.
        MutexLock hold(line.table->cellLock);
        const char16_t* text = GetTableCellText(&line, row, column);
        return text ? QString::fromStdU16String(text).toStdString() : std::string();
    }
    return {};
}

const DataTable* FirstTableOf(DocState* doc)
{
    for (const DocLine& line : doc->Lines)
        if (line.kind == DocLineTable && line.table)
            return line.table;
    return nullptr;
}

int32_t AddFormulaColumn(MainWindowDriver& window, const std::string& heading)
{
    const DataTable* table = FirstTableOf(window.Doc());
    if (!table)
        return -1;
    std::vector<const DataTableColumn*> before(table->columns.begin(), table->columns.end());
    if (!window.ChooseMenuItem(QStringLiteral("Table"), QStringLiteral("Add Formula")))
        return -1;
    KeysToFocus(window, (heading + "{T}").c_str());
    // Columns are matched by pointer, so an old column that moved to a new index is not mistaken
    // for the new one.
    for (int32_t k = 0; k < table->columns.count; ++k)
        if (std::find(before.begin(), before.end(), table->columns[k]) == before.end())
            return k;
    return -1;
}

bool WaitForFormulaColumns(MainWindowDriver& window, int digits, int32_t lastRow, double seconds)
{
    DocState* doc = window.Doc();
    return window.RunUntil(
        [&] {
            const DataTable* table = FirstTableOf(doc);
            // A change of significant digits must land before any computed cells count.
            if (doc->SignificantDigits != digits || !table)
                return false;
            std::vector<int32_t> computed;
            {
                MutexLock hold(table->cellLock);
                for (int32_t k = 0; k < table->columns.count; ++k) {
                    if (!table->columns[k]->computedFormula)
                        continue;
                    // Any formula column still marked for computing makes this poll false.
                    if (table->columns[k]->needsCompute)
                        return false;
                    computed.push_back(k);
                }
            }
            // CellText takes the cell lock itself, so it is called only once the block above has
            // let go of it.
            return std::all_of(computed.begin(), computed.end(),
                               [&](int32_t k) { return !CellText(doc, lastRow, k).empty(); });
        },
        seconds);
}
