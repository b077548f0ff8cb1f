/*
 * Reads a linear formula text into a FormulaNode tree by recursive descent, one method per
 * precedence level: comma lists, then relations, sums, products and fractions, unary minus,
 * powers, postfix marks, and atoms. Each node made is recorded in made_, so when any step fails
 * Whole can free every piece one by one, however far the linking got. The first failure sets
 * failed_ for good and is the only one reported, and null then travels back up through every
 * caller. ReadFormula reports unreadable text as a test failure while ReadFormulaQuietly does not,
 * and TextAfter reads a formula, changes it and writes it back as text.
 */
#include "support/FormulaReader.h"

#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"
#include "formula/NameRegistry.h"
#include "formula/NamedSymbolTable.h"
#include "formula/NodeKindTable.h"
#include "formula/NumberNodes.h"
#include "support/LinearText.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <charconv>
#include <string>
#include <vector>

namespace {

class Reader {
public:
    // A reader that reports a text it cannot read as a test failure.
    Reader(const char* text, bool reports) : text_(text), at_(text), reports_(reports) {}

    // Reads the whole text as one comma list and requires nothing but blanks after it; "1+2)"
    // stops at ')' and fails with "text after the formula".
    FormulaNode* Whole()
    {
        FormulaNode* tree = List();
        Blanks();
        if (tree && *at_)
            Fail("text after the formula");
        if (!failed_)
            return tree;
        // The pieces already linked are freed one by one, not as trees.
        for (FormulaNode* node : made_)
            FreeNode(node);
        return nullptr;
    }

private:
    // Returns null so that callers can write "return Fail(...)"; in a boolean context, as in
    // "Take(')') || Fail(...)", that null reads as false.
    FormulaNode* Fail(const char* why)
    {
        if (!failed_ && reports_)
            ADD_FAILURE() << "cannot read \"" << text_ << "\" at " << (at_ - text_) << ": " << why;
        failed_ = true;
        return nullptr;
    }

    // Only the space character counts as a blank; a tab is left for the next step, and Atom then
    // fails on it.
    void Blanks()
    {
        while (*at_ == ' ')
            ++at_;
    }

    // Consumes c only when it is the next non-blank character, so a failed Take leaves the
    // position just after the blanks.
    bool Take(char c)
    {
        Blanks();
        if (*at_ != c)
            return false;
        ++at_;
        return true;
    }

    FormulaNode* Own(FormulaNode* node)
    {
        made_.push_back(node);
        return node;
    }

    // Taken out of made_ before being freed, so a later failure in Whole cannot free the node a
    // second time.
    void Drop(FormulaNode* node)
    {
        std::erase(made_, node);
        FreeNode(node);
    }

    // A null child means an earlier step has already failed and been reported, so this returns
    // null without calling Fail again.
    FormulaNode* Make(int32_t kind, const std::vector<FormulaNode*>& children)
    {
        if (std::find(children.begin(), children.end(), nullptr) != children.end())
            return nullptr;
        FormulaNode* node = MakeNode(kind, static_cast<uint32_t>(children.size()));
        if (!node)
            return Fail("too many operands");
        Own(node);
        for (size_t i = 0; i < children.size(); ++i) {
            node->children[i] = children[i];
            children[i]->parent = node;
        }
        return node;
    }

    // Operands joined by one operator character make one node of the kind.
    template <typename Next>
    FormulaNode* Row(int32_t kind, char op, Next next)
    {
        // next is a member pointer to the next level down; "a,b,c" gives one node of three
        // children, not nested pairs, and a single operand is passed on with no node around it.
        std::vector<FormulaNode*> items{(this->*next)()};
        while (items.back() && Take(op))
            items.push_back((this->*next)());
        if (!items.back())
            return nullptr;
        return items.size() == 1 ? items[0] : Make(kind, items);
    }

    FormulaNode* List() { return Row(KindComma, ',', &Reader::Relation); }

    // Equations chain into one node, but only one < or > follows them, and its right side is a
    // Sum: "x<=1" gives KindLeq(x, 1), while in "a<b<c" the second '<' is left over and Whole
    // fails.
    FormulaNode* Relation()
    {
        FormulaNode* left = Row(KindEquation, '=', &Reader::Sum);
        for (int32_t kind : {KindLess, KindGreater}) {
            if (left && Take(kind == KindLess ? '<' : '>')) {
                // <= and >= for the non-strict kinds.
                const int32_t relation = Take('=') ? (kind == KindLess ? KindLeq : KindGeq) : kind;
                FormulaNode* right = Sum();
                return right ? Make(relation, {left, right}) : nullptr;
            }
        }
        return left;
    }

    // Subtraction wraps its term in KindMinus inside the one sum: "a-b+c" gives Sum(a, Minus(b),
    // c).
    FormulaNode* Sum()
    {
        std::vector<FormulaNode*> terms{Term()};
        for (;;) {
            if (!terms.back())
                return nullptr;
            if (Take('+')) {
                terms.push_back(Term());
            } else if (Take('-')) {
                FormulaNode* term = Term();
                terms.push_back(term ? Make(KindMinus, {term}) : nullptr);
            } else {
                break;
            }
        }
        return terms.size() == 1 ? terms[0] : Make(KindSum, terms);
    }

    // A '/' takes everything multiplied so far as its numerator and only the next Unary as its
    // denominator: "a*b/c*d" gives Product(Fraction(Product(a,b),c), d).
    FormulaNode* Term()
    {
        FormulaNode* left = Unary();
        std::vector<FormulaNode*> factors{left};
        for (;;) {
            if (!factors.back())
                return nullptr;
            if (Take('*')) {
                factors.push_back(Unary());
            } else if (Take('/')) {
                FormulaNode* numerator = factors.size() == 1 ? factors[0] : Make(KindProduct, factors);
                FormulaNode* denominator = Unary();
                if (!denominator)
                    return nullptr;
                factors = {Make(KindFraction, {numerator, denominator})};
            } else {
                break;
            }
        }
        return factors.size() == 1 ? factors[0] : Make(KindProduct, factors);
    }

    // Each bracket, argument list and sign goes through here, so depth_ bounds the recursion;
    // Level restores depth_ on every return path.
    FormulaNode* Unary()
    {
        // Every nesting passes here; deeper text would outgrow the stack.
        if (depth_ > kMaxDepth)
            return Fail("nested too deeply");
        struct Level {
            int& depth;
            explicit Level(int& d) : depth(++d) {}
            ~Level() { --depth; }
        } level(depth_);
        // A leading '-' always makes a KindMinus node, "-2" included; a negative number literal is
        // written with '~'.
        if (Take('-')) {
            FormulaNode* operand = Unary();
            return operand ? Make(KindMinus, {operand}) : nullptr;
        }
        return Power();
    }

    // The exponent is read through Unary, so powers go to the right ("a^b^c" is a^(b^c)) and
    // "a^-b" is allowed, while "-a^2" is Minus(a^2).
    FormulaNode* Power()
    {
        FormulaNode* base = Postfix();
        if (base && Take('^')) {
            FormulaNode* exponent = Unary();
            return exponent ? Make(KindPower, {base, exponent}) : nullptr;
        }
        return base;
    }

    // Postfix marks apply in the order written: "n!'" gives Prime(Fact(n)). A subscript index is
    // one Atom only, so "x_i+1" is Sum(Subscript(x,i), 1).
    FormulaNode* Postfix()
    {
        FormulaNode* node = Atom();
        while (node) {
            if (Take('!'))
                node = Make(KindFact, {node});
            else if (Take('\''))
                node = Make(KindPrime, {node});
            else if (Take('_')) {
                FormulaNode* index = Atom();
                node = index ? Make(KindSubscript, {node, index}) : nullptr;
                if (node)
                    node->payload.pair = {0, 1};
            } else
                break;
        }
        return node;
    }

    // Arguments after the opening bracket, up to the closing one.
    bool Arguments(std::vector<FormulaNode*>& items)
    {
        if (Take(')'))
            return true;
        do {
            items.push_back(Relation());
            if (!items.back())
                return false;
        } while (Take(','));
        return Take(')') || Fail("')' expected");
    }

    // Digits and dots are taken first, and an e or E only when a digit follows, with or without a
    // sign, so in "2e" the 'e' is left to be read as a name. "1.2.3" fails, because from_chars
    // stops before the second dot.
    FormulaNode* Number(bool negative)
    {
        const char* start = at_;
        while (std::isdigit(static_cast<unsigned char>(*at_)) || *at_ == '.')
            ++at_;
        if ((*at_ == 'e' || *at_ == 'E') &&
            (std::isdigit(static_cast<unsigned char>(at_[1])) ||
                ((at_[1] == '-' || at_[1] == '+') && std::isdigit(static_cast<unsigned char>(at_[2]))))) {
            at_ += 2;
            while (std::isdigit(static_cast<unsigned char>(*at_)))
                ++at_;
        }
        double value = 0;
        auto [end, error] = std::from_chars(start, at_, value);
        if (error != std::errc() || end != at_)
            return Fail("bad number");
        FormulaNode* number = Num(negative ? -value : value);
        // A decimal longer than its double keeps its text, as typed.
        const std::string text = (negative ? "-" : "") + std::string(start, at_);
        KeepDecimalText(number, text.c_str(), text.size());
        return Own(number);
    }

    // With brackets the name is a call: vector(a,b,c) becomes a 3x1 matrix, and matrix(2,3,...)
    // takes its first two numbers as its shape and needs 2*3 = 6 cells after them.
    FormulaNode* Named(const std::string& name)
    {
        std::vector<FormulaNode*> items;
        if (Take('(')) {
            if (!Arguments(items))
                return nullptr;
            if (name == "vector" || name == "matrix") {
                bool vector = name == "vector";
                int16_t rows = static_cast<int16_t>(items.size());
                int16_t columns = 1;
                if (!vector) {
                    if (items.size() < 2 || items[0]->kind != KindNumber || items[1]->kind != KindNumber)
                        return Fail("matrix(rows,columns,cells) expected");
                    double r = items[0]->payload.number->value;
                    double c = items[1]->payload.number->value;
                    if (!(r >= 1 && c >= 1 && r * c == static_cast<double>(items.size() - 2)))
                        return Fail("rows x columns cells expected");
                    rows = static_cast<int16_t>(r);
                    columns = static_cast<int16_t>(c);
                    // The two shape numbers are linked nowhere yet, so they are freed here and
                    // kept out of the matrix's cells.
                    Drop(items[0]);
                    Drop(items[1]);
                    items.erase(items.begin(), items.begin() + 2);
                }
                FormulaNode* node = Make(KindMatrix, items);
                if (!node)
                    return nullptr;
                node->payload.pair = {rows, columns};
                return node;
            }
            int32_t kind = KindFromName8(name.c_str());
            if (!kind)
                return Fail("unknown function");
            // The named functions of a list of arguments take it as one comma list.
            if (kind >= KindMod && kind <= KindSup && items.size() > 1)
                items = {Make(KindComma, items)};
            return Make(kind, items);
        }
        // Without brackets, NaN and Infinity are numbers, and any other name must be a known
        // symbol name or reading fails.
        if (name == "NaN" || name == "Infinity")
            return Own(Num(name == "NaN" ? NAN : INFINITY));
        uint32_t code = SymbolCodeFromName8(name.c_str());
        return code ? Own(Var(code)) : Fail("unknown name");
    }

    // The first non-blank character chooses the atom: '(' only groups, '[' makes a KindParentheses
    // node, '"' starts a text, '\'' a quoted name, '#' a numeric code, and a run of letters a
    // name.
    FormulaNode* Atom()
    {
        Blanks();
        char c = *at_;
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.')
            return Number(false);
        if (c == '~') {
            ++at_;
            return Number(true);
        }
        if (c == '(') {
            ++at_;
            FormulaNode* inner = List();
            return inner && (Take(')') || Fail("')' expected")) ? inner : nullptr;
        }
        if (c == '[') {
            ++at_;
            FormulaNode* inner = List();
            return inner && (Take(']') || Fail("']' expected")) ? Make(KindParentheses, {inner}) : nullptr;
        }
        if (c == '"') {
            std::u16string text;
            // There are no escapes: each byte is widened to a char16_t by itself, and a '"' always
            // ends the text.
            for (++at_; *at_ && *at_ != '"'; ++at_)
                text += static_cast<char16_t>(*at_);
            if (!*at_)
                return Fail("unended text");
            ++at_;
            return Own(Txt(text.c_str()));
        }
        if (c == '\'') {
            std::string name;
            for (++at_; *at_ && *at_ != '\''; ++at_)
                name += *at_;
            if (!*at_)
                return Fail("unended name");
            ++at_;
            // A quoted name is interned rather than looked up, so unlike a bare name it cannot
            // fail as unknown.
            return Own(Var(InternSymbolName8(name.c_str())));
        }
        if (c == '#') {
            ++at_;
            uint32_t number = 0;
            // At least one digit must follow '#'. Without brackets the number becomes a variable's
            // code; with them it is used as the node kind of a call.
            auto [end, error] = std::from_chars(at_, at_ + std::char_traits<char>::length(at_), number);
            if (error != std::errc())
                return Fail("bad code");
            at_ = end;
            std::vector<FormulaNode*> items;
            if (!Take('('))
                return Own(Var(number));
            return Arguments(items) ? Make(static_cast<int32_t>(number), items) : nullptr;
        }
        if (std::isalpha(static_cast<unsigned char>(c))) {
            std::string name;
            while (std::isalpha(static_cast<unsigned char>(*at_)))
                name += *at_++;
            return Named(name);
        }
        return Fail("unexpected character");
    }

    const char* text_;
    const char* at_;
    bool reports_;
    bool failed_ = false;
    // Every node made, for freeing them when the text turns out unreadable.
    std::vector<FormulaNode*> made_;
    // Deeper nesting fails as "nested too deeply" rather than recursing further.
    static constexpr int kMaxDepth = 200;
    int depth_ = 0;
};

}  // namespace

// The caller owns the tree it returns; on unreadable text it returns null and adds a test failure.
FormulaNode* ReadFormula(const char* text)
{
    return Reader(text, true).Whole();
}

FormulaNode* ReadFormulaQuietly(const char* text)
{
    return Reader(text, false).Whole();
}

// The tree is freed through the same root pointer once the operation has run, so the operation
// must change it in place and keep that root; it is checked for consistency before being written
// back as text.
std::string TextAfter(const char* text, const std::function<void(FormulaNode*)>& operation)
{
    FormulaNode* tree = ReadFormula(text);
    if (!tree)
        return "unreadable";
    operation(tree);
    EXPECT_TRUE(IsConsistent(tree)) << text;
    std::string written = LinearText(tree);
    FreeTree(tree);
    return written;
}
