// Which names each equation line uses and defines, kept as lines change, so
// that an edit finds the lines it affects without reading every line.
// Names are variable codes; a name counts as defined by every letter of a
// definition's left side (the function's name alone for f(x) = ...), which
// may take in a line too many but never one too few.
#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

struct FormulaNode;

class DependencyIndex {
public:
    // count lines, none entered yet.
    void Reset(int32_t count);
    int32_t Count() const { return static_cast<int32_t>(lines_.size()); }
    // Line i is entered for its record (owner) with its formula, or null
    // for a line that is no equation; a table defines what its columns do.
    void Enter(int32_t i, const void* owner, const FormulaNode* root, bool table = false);
    // Line i was entered for the record.
    bool Holds(int32_t i, const void* owner) const;
    // Line i uses the name, as entered.
    bool Uses(int32_t i, uint32_t name) const;
    // Some line uses the name.
    bool Used(uint32_t name) const { return users_.count(name) != 0; }
    // The lines that define something, and the tables, in order.
    const std::set<int32_t>& Definers() const { return definers_; }
    // The lines whose definitions name the letter on their left side, in
    // order (a line too many, never one too few).
    std::vector<int32_t> Defining(uint32_t name) const;
    // Line i's formula changed in a way that needs no other line analysed
    // again: it is entered anew.
    void Refresh(int32_t i, const FormulaNode* root);
    // Line i changed to the formula: it is entered again, and the answer is
    // the lines to analyse again, in order: line i, the lines that use a name
    // it defined before or defines now, and so on through what those define.
    std::vector<int32_t> Change(int32_t i, const FormulaNode* root);

private:
    struct Entry {
        const void* owner = nullptr;
        std::vector<uint32_t> uses;
        std::vector<uint32_t> defines;
    };
    void Withdraw(int32_t i);

    // Lines by name, each list in order: a name a whole long document uses
    // holds a word a line, where a set held a block of its own for each.
    using LinesByName = std::unordered_map<uint32_t, std::vector<int32_t>>;

    std::vector<Entry> lines_;
    LinesByName users_;
    std::set<int32_t> definers_;
    LinesByName definedBy_;
};
