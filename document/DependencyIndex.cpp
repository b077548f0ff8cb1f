#include "document/DependencyIndex.h"

#include "document/DefinitionTests.h"
#include "formula/FormulaNode.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"

#include <algorithm>

namespace {

void AddNames(const FormulaNode* tree, std::vector<uint32_t>& names)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(tree)); walk.Node(); walk.Next()) {
        if (walk.Node()->kind == KindVariable)
            names.push_back(walk.Node()->payload.code);
    }
}

void Unique(std::vector<uint32_t>& names)
{
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

void AddDefinedNames(const FormulaNode* definition, std::vector<uint32_t>& names)
{
    if (!IsDefinitionEquation(definition))
        return;
    const FormulaNode* left = definition->children[0];
    AddNames(left->kind == KindApplication ? left->children[0] : left, names);
}

std::vector<uint32_t> DefinedNames(const FormulaNode* root)
{
    std::vector<uint32_t> names;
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

// Line i leaves the names' entries; an entry left empty goes.
template <typename Map>
void Unfile(Map& map, const std::vector<uint32_t>& names, int32_t i)
{
    for (uint32_t name : names) {
        auto found = map.find(name);
        if (found == map.end())
            continue;
        found->second.erase(i);
        if (found->second.empty())
            map.erase(found);
    }
}

}  // namespace

void DependencyIndex::Reset(int32_t count)
{
    lines_.assign(static_cast<size_t>(std::max(count, 0)), Entry{});
    users_.clear();
    definers_.clear();
    definedBy_.clear();
}

void DependencyIndex::Enter(int32_t i, const void* owner, const FormulaNode* root, bool table)
{
    Entry& entry = lines_[static_cast<size_t>(i)];
    entry.owner = owner;
    entry.uses.clear();
    if (root)
        AddNames(root, entry.uses);
    Unique(entry.uses);
    entry.defines = root ? DefinedNames(root) : std::vector<uint32_t>{};
    for (uint32_t name : entry.uses)
        users_[name].insert(i);
    for (uint32_t name : entry.defines)
        definedBy_[name].insert(i);
    if (table || !entry.defines.empty())
        definers_.insert(i);
}

void DependencyIndex::Refresh(int32_t i, const FormulaNode* root)
{
    Withdraw(i);
    Enter(i, lines_[static_cast<size_t>(i)].owner, root);
}

std::vector<int32_t> DependencyIndex::Defining(uint32_t name) const
{
    auto found = definedBy_.find(name);
    if (found == definedBy_.end())
        return {};
    return {found->second.begin(), found->second.end()};
}

bool DependencyIndex::Holds(int32_t i, const void* owner) const
{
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
    Unfile(definedBy_, lines_[static_cast<size_t>(i)].defines, i);
    Unfile(users_, lines_[static_cast<size_t>(i)].uses, i);
}

std::vector<int32_t> DependencyIndex::Change(int32_t i, const FormulaNode* root)
{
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
        if (!followed.insert(names[k]).second)
            continue;
        auto found = users_.find(names[k]);
        if (found == users_.end())
            continue;
        for (int32_t user : found->second) {
            if (!seen.insert(user).second)
                continue;
            affected.push_back(user);
            const std::vector<uint32_t>& defines = lines_[static_cast<size_t>(user)].defines;
            names.insert(names.end(), defines.begin(), defines.end());
        }
    }
    std::sort(affected.begin() + 1, affected.end());
    return affected;
}
