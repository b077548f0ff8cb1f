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

void KeysToFocus(MainWindowDriver& window, const char* keys)
{
    for (const char* p = keys; *p; ++p) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus ? focus : window.EquationWindow();
        if (*p == '{') {
            const char name = p[1];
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
