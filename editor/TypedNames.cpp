/*
 * Two constant tables for typing: spellings of the inverse trigonometric functions other than a
 * kind's own name, each with its node kind, and the Greek letters spelt out, each with its
 * character. The spans hand the tables out whole; SpeltGreekName reads the Greek table from letter
 * back to name.
 */
#include "editor/TypedNames.h"

#include "formula/NodeKindTable.h"

namespace {

// The names of other programs and books; ar... with h after it is the
// inverse hyperbolic function, which the h typed into the inverse makes.
constexpr FunctionSpelling kSpellings[] = {
    {u"arcsin", KindAsin}, {u"arccos", KindAcos}, {u"arctan", KindAtan}, {u"arccot", KindAcot},
    {u"arccsc", KindAcsc}, {u"arcsec", KindAsec}, {u"arsin", KindAsin},  {u"arcos", KindAcos},
    {u"artan", KindAtan},  {u"arcot", KindAcot},
};

// Small theta, phi and pi are absent here; their capitals are present.
constexpr GreekName kGreek[] = {
    {u"alpha", u'\u03B1'},   {u"beta", u'\u03B2'},    {u"gamma", u'\u03B3'},   {u"delta", u'\u03B4'},
    {u"epsilon", u'\u03B5'}, {u"zeta", u'\u03B6'},    {u"eta", u'\u03B7'},     {u"iota", u'\u03B9'},
    {u"kappa", u'\u03BA'},   {u"lambda", u'\u03BB'},  {u"mu", u'\u03BC'},      {u"nu", u'\u03BD'},
    {u"xi", u'\u03BE'},      {u"omicron", u'\u03BF'}, {u"rho", u'\u03C1'},     {u"sigma", u'\u03C3'},
    {u"tau", u'\u03C4'},     {u"upsilon", u'\u03C5'}, {u"chi", u'\u03C7'},     {u"psi", u'\u03C8'},
    {u"omega", u'\u03C9'},   {u"Alpha", u'\u0391'},   {u"Beta", u'\u0392'},    {u"Gamma", u'\u0393'},
    {u"Delta", u'\u0394'},   {u"Epsilon", u'\u0395'}, {u"Zeta", u'\u0396'},    {u"Eta", u'\u0397'},
    {u"Theta", u'\u0398'},   {u"Iota", u'\u0399'},    {u"Kappa", u'\u039A'},   {u"Lambda", u'\u039B'},
    {u"Mu", u'\u039C'},      {u"Nu", u'\u039D'},      {u"Xi", u'\u039E'},      {u"Omicron", u'\u039F'},
    {u"Pi", u'\u03A0'},      {u"Rho", u'\u03A1'},     {u"Sigma", u'\u03A3'},   {u"Tau", u'\u03A4'},
    {u"Upsilon", u'\u03A5'}, {u"Phi", u'\u03A6'},     {u"Chi", u'\u03A7'},     {u"Psi", u'\u03A8'},
    {u"Omega", u'\u03A9'},
};

}  // namespace

std::span<const FunctionSpelling> FunctionSpellings()
{
    return kSpellings;
}

std::span<const GreekName> GreekNames()
{
    return kGreek;
}

// A linear search; each letter stands in the table once, so the first match is the only one:
// U+03C8 gives psi, and small theta or a Latin letter gives null.
const char16_t* SpeltGreekName(char16_t letter)
{
    for (const GreekName& greek : kGreek) {
        if (greek.letter == letter)
            return greek.name;
    }
    return nullptr;
}
