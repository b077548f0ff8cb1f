// The text under an equation line that says why it is not graphed.
#pragma once

#include <cstdint>
#include <string>

struct DocLine;
struct DocState;

// The message of the code; a message about a table column names the column
// the line's statements read.
std::u16string LineStatusText(const DocLine& line, int32_t code, const DocState* doc);
