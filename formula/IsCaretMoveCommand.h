// Editor command codes that only move the caret.
#pragma once

#include <cstdint>

// 5632-5648 but not 5641 (Backspace), and 5650-5653 (End, Home and the
// same with Shift).
bool IsCaretMoveCommand(int32_t command);
