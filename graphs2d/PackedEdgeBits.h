// The packed form of a curve's edge values, a float at a time: each
// float's bits in the floats' order, and how far they lie from where the
// two before them predict, folded to a count and written in as few bits as
// a block's largest takes. Inline, as the drawing reads an edge a column.
#pragma once

#include <cstdint>
#include <cstring>

namespace packed_edges {

// A float's bits as an integer in the floats' order (-0 just below +0, not
// a number at either end), so that values changing smoothly have bits that
// do too; every bit pattern has its own.
inline int64_t OrderedBits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits & 0x80000000u ? -static_cast<int64_t>(bits & 0x7FFFFFFFu) - 1 : static_cast<int64_t>(bits);
}

inline float FromOrderedBits(int64_t ordered)
{
    // A negative one's magnitude is -(ordered + 1), its complement.
    const int64_t negative = ordered >> 63;
    const auto bits = static_cast<uint32_t>((ordered ^ negative) | (negative & 0x80000000));
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A residual of either sign as a count: 0, -1, 1, -2, ...
inline uint64_t Folded(int64_t r)
{
    return (static_cast<uint64_t>(r) << 1) ^ static_cast<uint64_t>(r >> 63);
}

inline int64_t Unfolded(uint64_t z)
{
    return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
}

// Where a value of a block is predicted from: the line through the two
// before it, the block's first value taken for the one before it as well,
// so that the second is predicted as the first.
inline int64_t Predicted(int64_t last, int64_t before)
{
    return 2 * last - before;
}

inline uint32_t BitLength(uint64_t z)
{
    return z ? 64 - static_cast<uint32_t>(__builtin_clzll(z)) : 0;
}

// Residuals take at most 36 bits (ordered bits lie within 2^32 of each
// other); read through eight bytes from the byte holding the first bit.
inline uint64_t ReadBits(const uint8_t* bits, uint64_t at, uint32_t width)
{
    uint64_t word;
    std::memcpy(&word, bits + (at >> 3), sizeof word);
    // width low bits, none for 0, without a shift by 64.
    return (word >> (at & 7)) & ((~uint64_t{0} >> (63 - width)) >> 1);
}

}  // namespace packed_edges
