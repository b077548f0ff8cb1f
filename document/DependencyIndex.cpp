/*
 * Indexes each document line by the variable codes it uses and the codes it defines. Reverse maps
 * from a code to the sorted lines that use it and the lines that define it support the queries.
 * Enter files a line, Withdraw unfiles it, and Refresh does both while keeping the line's owner.
 * Change refreshes a line and returns every line reached by following changed definitions through
 * their users. Reset sizes the line table, and Enter, Uses and Withdraw index it without bounds
 * checks, so Reset must come first.
 */
#include "document/DependencyIndex.h"

#include "document/DefinitionTests.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"

#include <algorithm>
#include <unordered_set>

namespace {

void AddNames(const FormulaNode* tree, std::vector<uint32_t>& names)
{
    // Every variable node anywhere in the tree is recorded, left sides included; duplicates remain
    // until Unique runs.
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); walk.Node(); walk.Next()) {
        if (walk.Node()->kind == KindVariable)
            names.push_back(walk.Node()->payload.code);
    }
}

void Unique(std::vector<uint32_t>& names)
{
    // Sorted order lets Uses answer with a binary search.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

void AddDefinedNames(const FormulaNode* definition, std::vector<uint32_t>& names)
{
    if (!IsDefinitionEquation(definition))
        return;
    const FormulaNode* left = definition->children[0];
    // For f(x) = ..., only the head f is recorded and not the parameter x; for a_n, both a and n
    // are recorded.
    AddNames(left->kind == KindApplication ? left->children[0] : left, names);
}

std::vector<uint32_t> DefinedNames(const FormulaNode* root)
{
    std::vector<uint32_t> names;
    // A comma list is judged by its first item, as IsDefinitionLine does.
    if (!IsDefinitionLine(root))
        return names;
    if (root->kind != KindComma) {
        AddDefinedNames(root, names);
    } else {
        for (uint32_t i = 0; i < root->childCount; ++i)
            AddDefinedNames(root->children[i], names);
    }
    Unique(names);
    return names;
}

// Line i joins the names' lists, each kept in order; lines are mostly
// entered in order, at a list's end.
void File(std::unordered_map<uint32_t, std::vector<int32_t>>& map, const std::vector<uint32_t>& names, int32_t i)
{
    for (uint32_t name : names) {
        std::vector<int32_t>& lines = map[name];
        // lower_bound keeps each list sorted, and the equality check stops a line from being filed
        // twice.
        const auto at = std::lower_bound(lines.begin(), lines.end(), i);
        if (at == lines.end() || *at != i)
            lines.insert(at, i);
    }
}

// Line i leaves the names' lists; a list left empty goes.
void Unfile(std::unordered_map<uint32_t, std::vector<int32_t>>& map, const std::vector<uint32_t>& names, int32_t i)
{
    for (uint32_t name : names) {
        auto found = map.find(name);
        if (found == map.end())
            continue;
        std::vector<int32_t>& lines = found->second;
        const auto at = std::lower_bound(lines.begin(), lines.end(), i);
        if (at != lines.end() && *at == i)
            lines.erase(at);
        // Empty lists are erased, so a missing key in the map means that no line is filed under
        // it.
        if (lines.empty())
            map.erase(found);
    }
}

}  // namespace

void DependencyIndex::Reset(int32_t count)
{
    // A negative count gives an empty table.
    lines_.assign(static_cast<size_t>(std::max(count, 0)), Entry{});
    users_.clear();
    definers_.clear();
    definedBy_.clear();
}

void DependencyIndex::Enter(int32_t i, const void* owner, const FormulaNode* root, bool table)
{
    // i must lie within the count given to Reset.
    Entry& entry = lines_[static_cast<size_t>(i)];
    entry.owner = owner;
    entry.uses.clear();
    if (root)
        AddNames(root, entry.uses);
    Unique(entry.uses);
    entry.defines = root ? DefinedNames(root) : std::vector<uint32_t>{};
    File(users_, entry.uses, i);
    File(definedBy_, entry.defines, i);
    // A table line is a definer even when its root defines nothing.
    if (table || !entry.defines.empty())
        definers_.insert(i);
}

void DependencyIndex::Refresh(int32_t i, const FormulaNode* root)
{
    Withdraw(i);
    // The owner is carried over, since Withdraw leaves the entry's fields in place.
    Enter(i, lines_[static_cast<size_t>(i)].owner, root);
}

std::vector<int32_t> DependencyIndex::Defining(uint32_t name) const
{
    auto found = definedBy_.find(name);
    // Returns a copy, so later filing does not change the caller's list.
    return found == definedBy_.end() ? std::vector<int32_t>{} : found->second;
}

bool DependencyIndex::Holds(int32_t i, const void* owner) const
{
    // Tells whether slot i still belongs to the same owner; an index outside the table answers
    // false.
    return i >= 0 && i < Count() && lines_[static_cast<size_t>(i)].owner == owner;
}

bool DependencyIndex::Uses(int32_t i, uint32_t name) const
{
    const std::vector<uint32_t>& uses = lines_[static_cast<size_t>(i)].uses;
    return std::binary_search(uses.begin(), uses.end(), name);
}

void DependencyIndex::Withdraw(int32_t i)
{
    definers_.erase(i);
    // Reads the entry's old name lists, so it must run before Enter overwrites them.
    Unfile(definedBy_, lines_[static_cast<size_t>(i)].defines, i);
    Unfile(users_, lines_[static_cast<size_t>(i)].uses, i);
}

std::vector<int32_t> DependencyIndex::Change(int32_t i, const FormulaNode* root)
{
    // The old definitions are saved before Refresh replaces them, so names both removed and added
    // are followed: changing a = 1 to b = 1 follows a and b.
    std::vector<uint32_t> names = lines_[static_cast<size_t>(i)].defines;
    Refresh(i, root);
    names.insert(names.end(), lines_[static_cast<size_t>(i)].defines.begin(),
                 lines_[static_cast<size_t>(i)].defines.end());
    Unique(names);

    std::vector<int32_t> affected = {i};
    std::unordered_set<int32_t> seen = {i};
    std::unordered_set<uint32_t> followed;
    // Breadth first over names: a line that uses a changed name is analysed
    // again, and what it defines changes in turn.
    for (size_t k = 0; k < names.size(); ++k) {
        // Each name is followed only once, so mutual definitions cannot loop forever.
        if (!followed.insert(names[k]).second)
            continue;
        auto found = users_.find(names[k]);
        if (found == users_.end())
            continue;
        for (int32_t user : found->second) {
            // seen keeps each line in the result once, and the changed line itself is never added
            // again.
            if (!seen.insert(user).second)
                continue;
            affected.push_back(user);
            const std::vector<uint32_t>& defines = lines_[static_cast<size_t>(user)].defines;
            names.insert(names.end(), defines.begin(), defines.end());
        }
    }
    // The changed line stays first, and the other affected lines follow in ascending line order.
    std::sort(affected.begin() + 1, affected.end());
    return affected;
}
