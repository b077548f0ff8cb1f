// A formula tree as plain bytes and back: what its nodes hold (kinds,
// counts, payloads, numbers' and texts' contents) in pre-order, without a
// pointer, so that a tree outlives the pools that made it. Equal bytes are
// equal trees to the last bit of every number and text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct FormulaNode;

// Appends the tree's bytes to out; false, out as it was, for a tree of more
// than maxNodes nodes.
bool AppendTreeWords(const FormulaNode* root, int32_t maxNodes, std::string& out);
// A tree of the calling thread group's pools that the bytes were made from;
// null when memory is refused.
FormulaNode* TreeFromWords(std::string_view words);
