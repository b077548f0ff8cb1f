/*
 * Builds the note shown under a table line when a column heading cannot serve formulas as a name.
 * TableHeadingNote scans the table's row 0. It skips null, empty and usable headings, keeps the
 * first offending heading and counts all of them. HeadingIsNoNameText words that first heading,
 * and a count of the others is appended.
 */
#include "editor/TableHeadingNote.h"

#include "document/DataTable.h"
#include "document/DocLine.h"
#include "formula/NameRegistry.h"

#include <string>

bool HeadingNamesItsColumn(const char16_t* heading)
{
    return IsIdentifierText(heading) && !IsReservedColumnName(heading);
}

std::u16string HeadingIsNoNameText(const std::u16string& heading)
{
    // An identifier only fails HeadingNamesItsColumn by being reserved, so identifier text gets
    // the reserved-name wording.
    const char16_t* what = IsIdentifierText(heading.c_str()) ? u"\" is a name formulas keep for their own use"
                                                              : u"\" is not a name";
    return u"\"" + heading + what + u": the heading is kept as typed, but formulas cannot use the column by it.";
}

std::u16string TableHeadingNote(const DocLine& line)
{
    // Lines of any other kind, and table lines without a table, get no note.
    const DataTable* table = line.kind == DocLineTable ? line.table : nullptr;
    if (!table)
        return {};
    int32_t unnamed = 0;
    const char16_t* first = nullptr;
    for (int32_t column = 0; column < table->columns.count; ++column) {
        // A header formula has no header text.
        const char16_t* heading = table->GetCell(0, column);
        if (!heading || !*heading || HeadingNamesItsColumn(heading))
            continue;
        if (!first)
            first = heading;
        ++unnamed;
    }
    if (!first)
        return {};
    std::u16string note = HeadingIsNoNameText(first);
    if (unnamed > 1) {
        // Example: three such headings give the first one's text plus " 2 other headings are not
        // names either." The count's digits are ASCII, so widening each char to char16_t is
        // enough.
        const std::string more = std::to_string(unnamed - 1);
        note += u" " + std::u16string(more.begin(), more.end()) +
                (unnamed == 2 ? u" other heading is not a name either." : u" other headings are not names either.");
    }
    return note;
}
