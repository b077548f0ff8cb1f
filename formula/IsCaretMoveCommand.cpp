/*
 * Classifies editor command codes by range checks alone, with no lookup table or state.
 */
#include "formula/IsCaretMoveCommand.h"

bool IsCaretMoveCommand(int32_t command)
{
    constexpr int32_t kBackspace = 5641, kEnd = 5650, kShiftHome = 5653;
    return (command >= 5632 && command <= 5648 && command != kBackspace) || (command >= kEnd && command <= kShiftHome);
}
