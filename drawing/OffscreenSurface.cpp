#include "drawing/OffscreenSurface.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "drawing/DDUtils.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool Contains(const ShortRect& outer, const ShortRect& inner)
{
    return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
           inner.right <= outer.right;
}

ShortRect Local(const ShortRect& r, const ShortRect& placement)
{
    ShortRect local;
    SetShortRect(local, r.top - placement.top, r.left - placement.left, r.bottom - placement.top,
                 r.right - placement.left);
    return local;
}

uint32_t* PixelAt(OffscreenSurface* s, int row, int column)
{
    return s->memory + static_cast<size_t>(row) * ShortRectWidth(s->bounds) + column;
}

// Same size: row copies (memmove, the blocks may overlap within one
// surface); other sizes: nearest-pixel stretch.
void Blit(OffscreenSurface* src, OffscreenSurface* dst, const ShortRect& from, const ShortRect& to)
{
    int sw = ShortRectWidth(from), sh = ShortRectHeight(from);
    int dw = ShortRectWidth(to), dh = ShortRectHeight(to);
    if (sw == dw && sh == dh) {
        bool upward = src == dst && to.top > from.top;
        for (int k = 0; k < dh; ++k) {
            int i = upward ? dh - 1 - k : k;
            std::memmove(PixelAt(dst, to.top + i, to.left), PixelAt(src, from.top + i, from.left),
                         static_cast<size_t>(dw) * 4);
        }
        return;
    }
    for (int i = 0; i < dh; ++i) {
        const uint32_t* in = PixelAt(src, from.top + static_cast<int>(int64_t{i} * sh / dh), from.left);
        uint32_t* out = PixelAt(dst, to.top + i, to.left);
        for (int j = 0; j < dw; ++j)
            out[j] = in[int64_t{j} * sw / dw];
    }
}

}  // namespace

OffscreenSurface* NewOffscreenSurface(const ShortRect& r)
{
    auto* s = new (std::nothrow) OffscreenSurface{};
    if (!s || !CreateSurface(r, false, false, *s)) {
        delete s;
        PostFailure(FailureRendering);
        return nullptr;
    }
    return s;
}

void DisposeOffscreenSurface(OffscreenSurface* s)
{
    if (!s)
        return;
    if (IsSurfaceUsable(s))
        ReleaseSurfaceInterfaces(*s);
    // The port never points at a freed record.
    if (CurrentPort == s)
        CurrentPort = nullptr;
    delete s;
}

bool IsSurfaceUsable(const OffscreenSurface* s)
{
    return s && (s->memory || s->lost);
}

bool LockSurface(OffscreenSurface* s)
{
    return s && LockDDSurface(*s);
}

bool LockSurfacePixels(OffscreenSurface* s)
{
    return LockSurface(s);
}

bool UnlockSurface(OffscreenSurface* s)
{
    return IsSurfaceUsable(s) && UnlockDDSurface(*s);
}

bool IsNullSurface(const OffscreenSurface* s)
{
    return !s || !s->memory;
}

bool IsSurfaceLocked(const OffscreenSurface* s)
{
    return s && s->locked;
}

ShortRect GetSurfacePlacement(const OffscreenSurface* s)
{
    return s ? s->placement : ShortRect{0, 0, 0, 0};
}

uint8_t* GetSurfaceBaseAddress(const OffscreenSurface* s)
{
    return s ? s->pixels : nullptr;
}

int32_t GetSurfaceRowBytes(const OffscreenSurface* s)
{
    return s ? s->rowBytes : 0;
}

ShortRect GetSurfaceBounds(const OffscreenSurface* s)
{
    return s ? s->bounds : ShortRect{0, 0, 0, 0};
}

int32_t CopySurfaceRect(OffscreenSurface* src, OffscreenSurface* dst, const ShortRect& srcRect,
                        const ShortRect& dstRect)
{
    if (!IsSurfaceUsable(src) || !IsSurfaceUsable(dst)) {
        PostFailure(FailureRendering);
        return kBlitInvalidRect;
    }
    // Everything happens in surface coordinates, so the reduction and the
    // copy agree wherever the surfaces are placed in their windows.
    ShortRect from = Local(srcRect, src->placement);
    ShortRect to = Local(dstRect, dst->placement);
    if (IsShortRectEmpty(from) || IsShortRectEmpty(to) || !Contains(src->bounds, from) ||
        !Contains(dst->bounds, to)) {
        PostFailure(FailureRendering);
        return kBlitInvalidRect;
    }
    // Locking restores a surface whose pixels were lost.
    if (!LockSurface(src))
        return kBlitInvalidRect;
    if (!LockSurface(dst)) {
        UnlockSurface(src);
        return kBlitInvalidRect;
    }
    const bool halved = ShortRectWidth(from) == 2 * ShortRectWidth(to) &&
        ShortRectHeight(from) == 2 * ShortRectHeight(to);
    if (halved && src != dst) {
        // Straight into the destination's rows: one pass over the source.
        for (int i = 0; i < ShortRectHeight(to); ++i)
            DownsampleRow2x(PixelAt(src, from.top + 2 * i, from.left), PixelAt(src, from.top + 2 * i + 1, from.left),
                            PixelAt(dst, to.top + i, to.left), ShortRectWidth(to));
    } else {
        if (halved) {
            DownsampleSurface2x(src, from);
            SetShortRect(from, from.top / 2, from.left / 2, from.top / 2 + ShortRectHeight(to),
                         from.left / 2 + ShortRectWidth(to));
        }
        Blit(src, dst, from, to);
    }
    UnlockSurface(dst);
    UnlockSurface(src);
    return 0;
}

void DownsampleRow2x(const uint32_t* __restrict upper, const uint32_t* __restrict lower, uint32_t* __restrict out,
                     int32_t count)
{
    // Red and blue summed side by side (16 bits apart, so no carry reaches
    // the other), green on its own; the fourth byte drops.
    int32_t j = 0;
#if defined(__SSE2__)
    // Four outputs at once, with the same sums: each column's two rows
    // first, then each even column's sum with the odd one beside it.
    const __m128i redBlueMask = _mm_set1_epi32(0xFF00FF), greenMask = _mm_set1_epi32(0xFF00);
    const auto load = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto pairs = [](__m128i left, __m128i right) {
        const __m128 a = _mm_castsi128_ps(left), b = _mm_castsi128_ps(right);
        return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                             _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    };
    for (; j + 4 <= count; j += 4) {
        const __m128i u0 = load(upper + 2 * j), u1 = load(upper + 2 * j + 4);
        const __m128i l0 = load(lower + 2 * j), l1 = load(lower + 2 * j + 4);
        const __m128i redBlue = pairs(_mm_add_epi32(_mm_and_si128(u0, redBlueMask), _mm_and_si128(l0, redBlueMask)),
                                      _mm_add_epi32(_mm_and_si128(u1, redBlueMask), _mm_and_si128(l1, redBlueMask)));
        const __m128i green = pairs(_mm_add_epi32(_mm_and_si128(u0, greenMask), _mm_and_si128(l0, greenMask)),
                                    _mm_add_epi32(_mm_and_si128(u1, greenMask), _mm_and_si128(l1, greenMask)));
        const __m128i result = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(redBlue, 2), redBlueMask),
                                            _mm_and_si128(_mm_srli_epi32(green, 2), greenMask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), result);
    }
#endif
    for (; j < count; ++j)
        out[j] = MeanOfFourPixels(upper[2 * j], upper[2 * j + 1], lower[2 * j], lower[2 * j + 1]);
}

void DownsampleSurface2x(OffscreenSurface* s, const ShortRect& r)
{
    ShortRect area;
    if (!IntersectShortRects(r, GetSurfaceBounds(s), area) || !LockSurface(s))
        return;
    // In place and in ascending order: each output pixel lies at or before
    // the first of its four inputs. A run of outputs is computed aside and
    // then stored, so that the loop may work on many pixels at once (every
    // input of the run is read before any of its outputs is written).
    int rows = ShortRectHeight(area) / 2, columns = ShortRectWidth(area) / 2;
    constexpr int kRun = 256;
    uint32_t run[kRun];
    for (int i = 0; i < rows; ++i) {
        const uint32_t* upper = PixelAt(s, area.top + 2 * i, area.left);
        const uint32_t* lower = PixelAt(s, area.top + 2 * i + 1, area.left);
        uint32_t* out = PixelAt(s, area.top / 2 + i, area.left / 2);
        for (int first = 0; first < columns; first += kRun) {
            const int count = std::min(kRun, columns - first);
            DownsampleRow2x(upper + 2 * first, lower + 2 * first, run, count);
            std::memcpy(out + first, run, static_cast<size_t>(count) * sizeof(uint32_t));
        }
    }
    UnlockSurface(s);
}
