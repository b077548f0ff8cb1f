// Span filling of triangles: plane gradients for colours (and texture
// coordinates) once per triangle, per pixel only additions.
#include "rendering/SoftwareTriangles.h"

#include "rendering/SoftwareClipping.h"
#include "rendering/SoftwareTextures.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Pixels from the origin beyond which a corner is not scanned: floats hold
// whole numbers exactly up to here.
constexpr float kMaxCorner = 16777216.0f;

// Rounds to the nearest whole number with halves going up: 2.5 gives 3 and -2.5 gives -2.
int32_t Snap(float value)
{
    return static_cast<int32_t>(std::floor(static_cast<float>(value + 0.5f)));
}

// Values carried along the exact left edge and stepped across a span.
struct Channels {
    // Colours are on a 0 to 255 scale, since MakeSpanVertex multiplies by 255; u and v are in
    // texels of the chosen mip level once Scan has scaled them.
    float a, r, g, b, u, v;
    // Adds k steps of d to the colour channels only, so a fractional k can move them to an exact
    // position such as the edge's x.
    void AddColours(const Channels& d, float k) { a += k * d.a, r += k * d.r, g += k * d.g, b += k * d.b; }
    void AddTexture(const Channels& d, float k) { u += k * d.u, v += k * d.v; }
};

// One side of the triangle as it is walked down the rows: x and depth at the current row and their
// change per row.
struct Edge {
    float x = 0, xStep = 0;
    double depth = 0, depthStep = 0;
    int32_t endY = 0;
};

// Scan only passes a q on a lower row than p, so rows is a whole number of at least one and the
// steps are finite. For example, p at (10, 0) and q at (20, 5) give xStep = 2.
Edge MakeEdge(const SpanVertex& p, const SpanVertex& q)
{
    Edge e;
    const float rows = q.y - p.y;
    e.x = p.x;
    e.xStep = (q.x - p.x) / rows;
    e.depth = p.depth;
    e.depthStep = (q.depth - p.depth) / (static_cast<double>(q.y) - p.y);
    e.endY = q.Y;
    return e;
}

Channels ChannelsOf(const SpanVertex& v)
{
    return Channels{v.a, v.r, v.g, v.b, v.u, v.v};
}

// One mip level of size by size texels stored row by row, so texel (iu, iv) sits at iv * size +
// iu.
struct Texturing {
    const uint32_t* level = nullptr;
    int32_t size = 0;
};

// The four-sample average of the texels around (u, v), each sample clamped.
uint32_t SampleTexture(const Texturing& tex, float u, float v, const Channels& dx, const Channels& dy)
{
    // Samples at the pixel's texture position and at 0.9 of a pixel step along screen x, screen y
    // and both, using the per-pixel texture gradients dx and dy.
    static const float offsets[4][2] = {{0, 0}, {0.9f, 0}, {0, 0.9f}, {0.9f, 0.9f}};
    uint32_t sum[4] = {0, 0, 0, 0};
    const float top = static_cast<float>(tex.size - 1);
    for (const auto& o : offsets) {
        const float su = std::floor(u + o[0] * dx.u + o[1] * dy.u);
        const float sv = std::floor(v + o[0] * dx.v + o[1] * dy.v);
        // su == su is false only for NaN, which reads column 0; every other position is clamped
        // into 0 to size - 1.
        const int32_t iu = static_cast<int32_t>(std::clamp(su == su ? su : 0.0f, 0.0f, top));
        const int32_t iv = static_cast<int32_t>(std::clamp(sv == sv ? sv : 0.0f, 0.0f, top));
        const uint32_t texel = tex.level[iv * tex.size + iu];
        // Each byte channel is summed on its own; four bytes of at most 255 add up to at most
        // 1020.
        for (int k = 0; k < 4; ++k)
            sum[k] += texel >> (8 * k) & 0xFF;
    }
    // An integer average per channel: bytes 10, 11, 12 and 13 give 11.
    return (sum[3] / 4) << 24 | (sum[2] / 4) << 16 | (sum[1] / 4) << 8 | sum[0] / 4;
}

// Multiplies the two colours byte by byte on a 0 to 255 scale: 200 and 128 give 200 * 128 / 255 =
// 100.
uint32_t Modulate(uint32_t texel, uint32_t colour)
{
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k)
        out |= ((texel >> (8 * k) & 0xFF) * (colour >> (8 * k) & 0xFF) / 255) << (8 * k);
    return out;
}

// One span of a row: pixels [xs, xe) with depth from d stepping by dd and
// channels from c stepping by dx. Pixels outside the target are skipped.
template <bool Textured>
bool FillSpan(SoftwareTarget& t, const Texturing& tex, int32_t row, int32_t xs, int32_t xe, double d, double dd,
              Channels c, const Channels& dx, const Channels& dy)
{
    // The unsigned cast turns a negative row into a huge value, so one comparison rejects rows
    // above and below the target. Such rows count as drawn, not as a failure.
    if (static_cast<uint32_t>(row) >= static_cast<uint32_t>(t.height))
        return true;
    // Pixels clipped at the left are stepped over so that pixel 0 gets the depth and channels it
    // would have had: xs = -3 adds 3 * dd and 3 * dx.
    if (xs < 0) {
        const float skip = static_cast<float>(-xs);
        d += dd * -xs;
        c.AddColours(dx, skip);
        c.AddTexture(dx, skip);
        xs = 0;
    }
    // A span that is empty or lies wholly to the right of the target leaves xs >= xe and draws
    // nothing.
    xe = std::min(xe, t.width);
    // base indexes per pixel with stride for WritePixel, while the colour row is addressed in
    // bytes with rowBytes.
    const size_t base = static_cast<size_t>(row) * t.stride;
    auto* pixels = reinterpret_cast<uint32_t*>(t.colour + static_cast<ptrdiff_t>(row) * t.rowBytes);
    for (int32_t x = xs; x < xe; ++x) {
        uint32_t colour = PackColour(c.r, c.g, c.b, c.a);
        bool write = true;
        if constexpr (Textured) {
            const uint32_t texel = SampleTexture(tex, c.u, c.v, dx, dy);
            // A texel with alpha zero still goes to WritePixel, but with write false.
            write = (texel >> 24) != 0;
            colour = Modulate(texel, colour);
        }
        // A false result from WritePixel stops the span and is passed up through Scan.
        if (!WritePixel(t, base + x, pixels + x, d, colour, write))
            return false;
        d += dd;
        c.AddColours(dx, 1);
        if constexpr (Textured)
            c.AddTexture(dx, 1);
    }
    return true;
}

template <bool Textured>
bool Scan(const SoftwareTexture* texture, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
          SoftwareTarget& t)
{
    const float f = static_cast<float>(t.factor);
    ScreenVertex corners[3] = {a, b, c};
    int32_t Y[3];
    // Corners are scaled by the target's factor before snapping, so every later step works in
    // target pixels.
    for (int i = 0; i < 3; ++i) {
        corners[i].x *= f;
        corners[i].y *= f;
        // An undefined (NaN) or far-flung corner: its rows would not fit an
        // integer, nor its span a surface.
        if (!(std::fabs(corners[i].x) < kMaxCorner && std::fabs(corners[i].y) < kMaxCorner))
            return true;
        Y[i] = Snap(corners[i].y);
    }
    // A triangle lying in one row has no rows to fill.
    if (Y[0] == Y[1] && Y[1] == Y[2])
        return true;
    // Three compare-exchanges sort the corner indices by row: Y = {5, 1, 3} goes from order {0, 1,
    // 2} to {1, 0, 2}, then {1, 2, 0}, and the last test leaves it. Equal rows are never swapped.
    int order[3] = {0, 1, 2};
    auto exchange = [&](int i, int j) {
        if (Y[order[i]] > Y[order[j]])
            std::swap(order[i], order[j]);
    };
    exchange(0, 1), exchange(1, 2), exchange(0, 1);
    SpanVertex v[3];
    for (int i = 0; i < 3; ++i) {
        const ScreenVertex& s = corners[order[i]];
        // Each span vertex takes its corner's snapped column and row, so edges and gradients start
        // on whole pixels.
        MakeSpanVertex(s, Snap(s.x), Y[order[i]], v[i]);
    }
    const SpanVertex &A = v[0], &B = v[1], &C = v[2];
    if (A.X == B.X && B.X == C.X)
        return true;
    const float e1x = B.x - A.x, e1y = B.y - A.y, e2x = C.x - A.x, e2y = C.y - A.y;
    // det is twice the signed area. It is positive when B lies left of the edge from A to C: A
    // (0,0), B (0,10), C (10,10) give 100.
    const float det = e2x * e1y - e2y * e1x;
    // Collinear corners cover nothing.
    if (det == 0)
        return true;
    // Solves the plane through the three values for its change per pixel in x and in y. With alpha
    // 0, 100 and 100 at the corners above, ddx = 0 and ddy = 10.
    auto gradients = [&](float qa, float qb, float qc, float& ddx, float& ddy) {
        ddx = ((qc - qa) * e1y - (qb - qa) * e2y) / det;
        ddy = ((qb - qa) * e2x - (qc - qa) * e1x) / det;
    };
    Channels dx{}, dy{};
    gradients(A.a, B.a, C.a, dx.a, dy.a);
    gradients(A.r, B.r, C.r, dx.r, dy.r);
    gradients(A.g, B.g, C.g, dx.g, dy.g);
    gradients(A.b, B.b, C.b, dx.b, dy.b);
    Texturing tex;
    float uA = A.u, vA = A.v, uB = B.u, vB = B.v, uC = C.u, vC = C.v;
    if constexpr (Textured) {
        // One mip level per triangle: the one whose texels are about the
        // size of the triangle's pixels.
        const float detUV = (uB - uA) * (vC - vA) - (vB - vA) * (uC - uA);
        // ratio is screen pixels per unit of texture area, and the first level with 4^level texels
        // at least that many is taken: a ratio of 100 gives level 4 with 256 texels. Above 4^8, or
        // with an infinite ratio from a zero texture area, level 9 is used, so levels must reach
        // index 9.
        const float ratio = std::fabs(det / detUV);
        int32_t k = 9;
        for (int32_t level = 0; level <= 8; ++level) {
            if (ratio <= static_cast<float>(1 << (2 * level))) {
                k = level;
                break;
            }
        }
        tex.size = 1 << k;
        tex.level = texture->levels[k];
        const float size = static_cast<float>(tex.size);
        // Texture coordinates are scaled into texels of that level, so their gradients are in
        // texels per pixel.
        uA *= size, vA *= size, uB *= size, vB *= size, uC *= size, vC *= size;
        gradients(uA, uB, uC, dx.u, dy.u);
        gradients(vA, vB, vC, dx.v, dy.v);
    }
    // sv holds the texel-scaled coordinates, while A, B and C keep the unscaled ones.
    SpanVertex sv[3] = {A, B, C};
    sv[0].u = uA, sv[0].v = vA, sv[1].u = uB, sv[1].v = vB, sv[2].u = uC, sv[2].v = vC;

    Edge left, right;
    const SpanVertex* leftStart;
    bool leftEndsAtB = false, rightEndsAtB = false;
    // A flat top: both edges run to C, and the left one starts from whichever of A and B has the
    // smaller column.
    if (A.Y == B.Y) {
        const bool aLeft = A.X < B.X;
        left = MakeEdge(aLeft ? sv[0] : sv[1], sv[2]);
        right = MakeEdge(aLeft ? sv[1] : sv[0], sv[2]);
        leftStart = aLeft ? &sv[0] : &sv[1];
    } else if (det >= 0) {
        left = MakeEdge(sv[0], sv[1]);
        right = MakeEdge(sv[0], sv[2]);
        leftStart = &sv[0];
        leftEndsAtB = true;
    } else {
        left = MakeEdge(sv[0], sv[2]);
        right = MakeEdge(sv[0], sv[1]);
        leftStart = &sv[0];
        rightEndsAtB = true;
    }
    // Colours follow the exact left edge x, while texture coordinates follow the whole column
    // where each span starts.
    Channels along = ChannelsOf(*leftStart);
    int32_t oldXs = leftStart->X;
    // Rows run from A's row down to, but not including, C's row.
    for (int32_t y = A.Y; y < C.Y; ++y) {
        // On B's row the edge that ended at B restarts there and along takes B's values; with a
        // flat top this row is A's own and nothing changes.
        if (y == B.Y && y != A.Y) {
            if (leftEndsAtB) {
                left = MakeEdge(sv[1], sv[2]);
                along = ChannelsOf(sv[1]);
                oldXs = sv[1].X;
            } else if (rightEndsAtB) {
                right = MakeEdge(sv[1], sv[2]);
            }
        }
        const int32_t xs = static_cast<int32_t>(std::floor(left.x)), xe = static_cast<int32_t>(std::floor(right.x));
        // Moves the texture coordinates by the change in the span's first column: going from
        // column 7 to column 5 adds -2 * dx.
        if (Textured && xs != oldXs)
            along.AddTexture(dx, static_cast<float>(xs - oldXs));
        oldXs = xs;
        // Spans cover [xs, xe), so the pixel under the right edge is left out.
        if (xs < xe) {
            // Depth steps evenly across the span: left 0.2 and right 0.6 over columns 3 to 7 give
            // dd = 0.1.
            const double dd = (right.depth - left.depth) / (xe - xs);
            if (!FillSpan<Textured>(t, tex, y + t.originY, xs + t.originX, xe + t.originX, left.depth, dd, along,
                                    dx, dy))
                return false;
        }
        left.x += left.xStep, right.x += right.xStep;
        left.depth += left.depthStep, right.depth += right.depthStep;
        // Colours move by the edge's fractional x step along dx plus one row along dy, so they
        // stay on the exact edge.
        along.AddColours(dx, left.xStep);
        along.AddColours(dy, 1);
        if constexpr (Textured)
            along.AddTexture(dy, 1);
    }
    return true;
}

template <bool Textured>
bool RasterizeFan(const SoftwareTexture* texture, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                  SoftwareTarget& t)
{
    ScreenVertex polygon[7];
    const int32_t n = ClipTriangleToView(
        a, b, c, ViewSize{static_cast<float>(t.viewWidth), static_cast<float>(t.viewHeight)}, polygon);
    // Splits the clipped polygon into a fan around corner 0; fewer than three corners give no
    // triangle.
    for (int32_t i = 2; i < n; ++i) {
        if (!Scan<Textured>(texture, polygon[0], polygon[i - 1], polygon[i], t)) {
            // A failed span is posted as FailureTransparencyMemory, and the remaining triangles
            // are not drawn.
            PostFailure(FailureTransparencyMemory);
            return false;
        }
    }
    return true;
}

}  // namespace

// Colours are scaled by 255 for the span code; the float x and y copy the snapped integers.
void MakeSpanVertex(const ScreenVertex& v, int32_t x, int32_t y, SpanVertex& out)
{
    out = SpanVertex{x,           y,           static_cast<float>(x), static_cast<float>(y), v.depth, v.alpha * 255,
                     v.red * 255, v.green * 255, v.blue * 255,        v.u,                   v.v};
}

// Scans without clipping; a failure is returned but not posted.
bool ScanTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, SoftwareTarget& t)
{
    return Scan<false>(nullptr, a, b, c, t);
}

// A null texture draws nothing and is not a failure.
bool ScanTexturedTriangle(const SoftwareTexture* texture, const ScreenVertex& a, const ScreenVertex& b,
                          const ScreenVertex& c, SoftwareTarget& t)
{
    return texture ? Scan<true>(texture, a, b, c, t) : true;
}

// Clips to the target's view first, and posts a failure if any span fails.
bool RasterizeTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, SoftwareTarget& t)
{
    return RasterizeFan<false>(nullptr, a, b, c, t);
}

bool RasterizeTexturedTriangle(const SoftwareTexture* texture, const ScreenVertex& a, const ScreenVertex& b,
                               const ScreenVertex& c, SoftwareTarget& t)
{
    return texture ? RasterizeFan<true>(texture, a, b, c, t) : true;
}
