// Erasing through every template: from every place the caret or a selection
// can stand in what a template makes, each state that Backspace or Delete
// reaches is a well-formed tree that the program writes and reads back as
// the same formula, as a saved document holds it, and whose slots (an
// integral's variable and bounds, a Σ's index) stay in their places.
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocumentReader.h"
#include "editor/EditorCommands.h"
#include "editor/FormulaScrap.h"
#include "formula/CopyTree.h"
#include "formula/EditorState.h"
#include "formula/FormulaNode.h"
#include "formula/LinearFormulaText.h"
#include "formula/NodeKindTable.h"
#include "formula/TreeWalk.h"
#include "support/EditTreeInvariants.h"
#include "support/KeyTyping.h"
#include "support/TypesetFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBackspaceKey = 5641;
constexpr int32_t kDeleteKey = 5649;
// Enough presses to erase any template made here down to its last slot.
constexpr int kPresses = 12;

std::string Written(const FormulaNode* node)
{
    char* text = node ? FormulaToText(node, true) : nullptr;
    if (!text)
        return "<no text>";
    std::string written(text);
    BudgetFree(text);
    return written;
}

// Empty when the program reads the formula's text back as the same text;
// else what it read.
std::string ReadBackProblem(const FormulaNode* root)
{
    const std::string text = Written(root);
    FormulaNode* read = ParseFormulaBuffer(text.c_str(), text.size());
    if (!read)
        return "\"" + text + "\" is not read back";
    const std::string again = Written(read);
    FreeTree(read);
    return again == text ? "" : "\"" + text + "\" is read back as \"" + again + "\"";
}

bool IsKindOf(const FormulaNode* node, std::initializer_list<int32_t> kinds)
{
    for (int32_t kind : kinds)
        if (node->kind == kind)
            return true;
    return false;
}

// Empty when every slot that means something by its place still holds what
// belongs there: an integral's variable, a Σ's or ∏'s index with its bounds,
// a derivative's variable, the name = value of a Σ or a substitution. A
// deletion that shifts the slots after it into
// its place breaks this while the tree stays whole.
std::string SlotProblem(const FormulaNode* root)
{
    for (PreorderWalk walk(const_cast<FormulaNode*>(root)); walk.Node(); walk.Next()) {
        const FormulaNode* node = walk.Node();
        const uint32_t n = node->childCount;
        const auto slot = [&](uint32_t i) { return node->children[i]; };
        bool holds = true;
        if (node->kind == KindIntegral)
            holds = n >= 2 && n <= 4 && IsKindOf(slot(1), {KindVariable, KindSubscript, KindPlaceholder});
        else if (IsKindOf(node, {KindSigma, KindCapitalPi}))
            // A bare Σ typed as an operator has its body alone.
            holds = n == 1 || (n == 3 && IsKindOf(slot(1), {KindEquation, KindVariable, KindSubscript, KindPlaceholder}));
        else if (IsKindOf(node, {KindOpTotal, KindOpPartial}))
            holds = n >= 1 && IsKindOf(slot(0), {KindVariable, KindSubscript, KindPlaceholder});
        if (IsKindOf(node, {KindSigma, KindCapitalPi, KindSubstitution})) {
            for (uint32_t i = 1; i < n && holds; ++i)
                holds = slot(i)->kind != KindEquation || slot(i)->childCount == 2;
            for (uint32_t i = 1; i < n && holds && node->kind == KindSubstitution; ++i)
                holds = IsKindOf(slot(i), {KindEquation, KindPlaceholder});
        }
        if (!holds)
            return "the slots of kind " + std::to_string(node->kind) + " moved: " + Written(node);
    }
    return "";
}

// Every template and every node kind the keys insert.
std::vector<int32_t> TemplateCodes()
{
    std::vector<int32_t> codes;
    for (int32_t code = 6153; code <= 6411; ++code)
        codes.push_back(code);
    for (int32_t kind = KindText; kind < kFirstTableKind + kNodeKindCount; ++kind)
        codes.push_back(kind);
    return codes;
}

struct Place {
    size_t node;
    int32_t mode;
    int32_t gap;
};

class TemplateDeletionTest : public TypesetTest {
protected:
    void SetUp() override
    {
        TypesetTest::SetUp();
        ResetEditorUndo();
    }
    void TearDown() override
    {
        ClearFormulaScrap();
        TypesetTest::TearDown();
    }

    void Do(int32_t code)
    {
        RunEditorCommand(code, 0, &state_, nullptr);
        root_ = state_.root;
        Relayout();
    }

    // The template's formula as the keys make it: a after the caret, the
    // template, then, when filled, a letter in each empty slot.
    void Build(int32_t code, bool filled)
    {
        SetFormula(MakePlaceholderNode());
        ClearUndoSnapshots(&state_);
        ResetCommandRepeat();
        Do('a');
        Do(code);
        for (int slot = 0; filled && slot < 8; ++slot) {
            FormulaNode* empty = nullptr;
            for (PreorderWalk walk(root_); walk.Node() && !empty; walk.Next())
                empty = walk.Node()->kind == KindPlaceholder ? walk.Node() : nullptr;
            if (!empty)
                break;
            SetEditorSelection(empty, SelectionNode);
            Do('b' + slot);
        }
        // Typing afterwards starts a new run, as after a click.
        ResetCommandRepeat();
    }

    std::vector<FormulaNode*> Nodes() const
    {
        std::vector<FormulaNode*> nodes;
        for (PreorderWalk walk(root_); walk.Node(); walk.Next())
            nodes.push_back(walk.Node());
        return nodes;
    }

    // Every caret and selection on the formula's nodes: the node, the
    // caret after and before it, and each operator gap of a row.
    std::vector<Place> Places() const
    {
        std::vector<Place> places;
        const std::vector<FormulaNode*> nodes = Nodes();
        for (size_t i = 0; i < nodes.size(); ++i) {
            for (int32_t mode : {SelectionNode, CaretAfter, CaretBefore})
                places.push_back({i, mode, 0});
            if (SyntaxClassOf(nodes[i]) == SyntaxClass::Infix) {
                for (int32_t gap = 0; gap + 1 < nodes[i]->childCount; ++gap)
                    places.push_back({i, SelectionGap, gap});
            }
            if (SyntaxClassOf(nodes[i]) == SyntaxClass::Prefix)
                places.push_back({i, SelectionGap, 0});
        }
        return places;
    }

    bool PlaceAt(const Place& place)
    {
        const std::vector<FormulaNode*> nodes = Nodes();
        if (place.node >= nodes.size())
            return false;
        if (place.mode == SelectionGap) {
            state_.current = nodes[place.node];
            state_.mode = SelectionGap;
            state_.caret = state_.anchor = place.gap;
        } else {
            SetEditorSelection(nodes[place.node], place.mode);
        }
        return true;
    }
};

TEST_F(TemplateDeletionTest, EveryStateBackspaceAndDeleteReachIsWholeAndReadsBack)
{
    const char* const kModes[] = {"selected", "run", "gap", "caret after", "caret before"};
    int failures = 0;
    int states = 0;
    for (int32_t code : TemplateCodes()) {
        for (bool filled : {false, true}) {
            Build(code, filled);
            const std::string made = Written(root_);
            if (made == "a" || failures > 20)
                continue;
            const std::string madeProblem = ReadBackProblem(root_);
            EXPECT_EQ(madeProblem, "") << "template " << code << " makes " << made;
            const size_t placeCount = Places().size();
            for (size_t p = 0; p < placeCount; ++p) {
                for (int32_t key : {kBackspaceKey, kDeleteKey}) {
                    Build(code, filled);
                    const Place place = Places()[p];
                    if (!PlaceAt(place))
                        continue;
                    const std::string where = "template " + std::to_string(code) + (filled ? " filled" : "") +
                                              " (" + made + "), " + kModes[place.mode] + " node " +
                                              std::to_string(place.node) + " gap " + std::to_string(place.gap) +
                                              (key == kBackspaceKey ? ", Backspace " : ", Delete ");
                    for (int press = 1; press <= kPresses; ++press) {
                        const std::string before = Written(root_);
                        Do(key);
                        ++states;
                        std::string problem = EditTreeProblem(state_);
                        if (problem.empty())
                            problem = ReadBackProblem(root_);
                        if (problem.empty())
                            problem = SlotProblem(root_);
                        if (!problem.empty()) {
                            ADD_FAILURE() << where << press << ": " << problem << " (from " << before << " to "
                                          << Written(root_) << ")";
                            ++failures;
                            break;
                        }
                    }
                }
            }
        }
    }
    std::printf("%d states reached from %zu templates\n", states, TemplateCodes().size());
    EXPECT_GT(states, 10000);
}

// The fault as it was met: an integral typed, its body erased, and Backspace
// on until the formula is empty, through whole states only.
TEST_F(TemplateDeletionTest, BackspaceErasesADefiniteIntegralWhole)
{
    SetFormula(MakePlaceholderNode());
    Do(6336);
    Do('x');
    std::vector<std::string> seen;
    for (int press = 0; press < 6 && root_->kind != KindPlaceholder; ++press) {
        Do(kBackspaceKey);
        seen.push_back(Written(root_));
        ASSERT_EQ(EditTreeProblem(state_), "");
        ASSERT_EQ(ReadBackProblem(root_), "");
    }
    // The variable and the bounds never move into other slots.
    for (const std::string& state : seen)
        EXPECT_TRUE(state == "?" || state.find(",x,0,1)") != std::string::npos) << state;
    EXPECT_EQ(root_->kind, KindPlaceholder) << Written(root_);
}

}  // namespace
