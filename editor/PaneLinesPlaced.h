// How many equation lines the pane's layouts have placed since the program
// started: a whole layout places every line, a key's only those it changed.
#pragma once

#include <cstdint>

uint64_t PaneLinesPlaced();
