// Names typing recognises beyond the node kinds' own: other spellings of the
// inverse functions, and the Greek letters spelt out.
#pragma once

#include <cstdint>
#include <span>

struct FunctionSpelling {
    const char16_t* name;
    int32_t kind;
};

// Spellings of functions other than the kind's own name (arcsin for asin),
// longer before shorter.
std::span<const FunctionSpelling> FunctionSpellings();

struct GreekName {
    const char16_t* name;
    char16_t letter;
};

// The small and capital Greek letters by name, except theta, phi and pi,
// which are named symbols of their own.
std::span<const GreekName> GreekNames();
// The name a Greek letter is spelt with (psi for ψ); null for any other
// character. The letters typed after a spelt-out letter may still make a
// longer name (e, ψ, l, o, n is epsilon).
const char16_t* SpeltGreekName(char16_t letter);
