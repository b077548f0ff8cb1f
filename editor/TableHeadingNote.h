// A table heading that is no name is kept as typed, but no formula can
// refer to its column: the table says so under it for as long as it lasts.
#pragma once

#include <string>

struct DocLine;

// Whether formulas can use the column by its heading: a name, and none
// kept from columns.
bool HeadingNamesItsColumn(const char16_t* heading);
// What a heading that is no name, or a name kept from columns, means for
// the column.
std::u16string HeadingIsNoNameText(const std::u16string& heading);
// The note under a table line about its first heading that is no name (a
// header text that is neither empty nor a name); empty when there is none.
std::u16string TableHeadingNote(const DocLine& line);
