// A table heading that is no name is kept as typed, but no formula can
// refer to its column: the table says so under it for as long as it lasts.
#pragma once

#include <string>

struct DocLine;

// What a heading that is no name means for the column.
std::u16string HeadingIsNoNameText(const std::u16string& heading);
// The note under a table line about its first heading that is no name (a
// header text that is neither empty nor a name); empty when there is none.
std::u16string TableHeadingNote(const DocLine& line);
