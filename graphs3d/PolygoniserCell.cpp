/*
 * Polygonises one grid cell by splitting it into twelve tetrahedra, each half of a face joined to
 * the centre, and rooting F on those of the 26 edges whose ends differ in sign. FindEdgeVertices
 * first takes the vertices that earlier cells left on common edges through the shared stores, and
 * roots only the rest. StoreSharedEdges then leaves this cell's outer edges for later cells, and
 * EmitTriangles fans each tetrahedron's cut into triangles, clipped where the condition hides a
 * vertex. The three run in that order for each cell, and the tables need cells visited x fastest,
 * then y, then z, so that every record is read before it is rewritten.
 */
#include "graphs3d/PolygoniserCell.h"

#include "evaluation/CompiledFormula.h"
#include "graphs2d/CurveNumerics.h"
#include "graphs3d/GridBoundCut.h"
#include "graphs3d/ProvenCondition.h"

#include <cmath>

namespace {

// Offsets of the cell's points in cell sizes: corners 0-3 on the bottom
// face, 4-7 above them, 8 the centre.
constexpr double kPointOffset[PolygoniserCell::kPointCount][3] = {
    {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}, {0.5, 0.5, 0.5},
};

// The twelve cube edges, a diagonal on each face (through point 0 or 6, so
// neighbouring cells carry the same diagonal on a common face) and the eight
// spokes to the centre.
constexpr uint8_t kEdgePoints[PolygoniserCell::kEdgeCount][2] = {
    {0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {0, 4}, {0, 7}, {3, 7}, {4, 7}, {0, 5}, {1, 5}, {4, 5}, {1, 6},
    {2, 6}, {5, 6}, {3, 6}, {6, 7}, {4, 6}, {0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {6, 8}, {7, 8},
};

// Each tetrahedron's edges in the order ab, ac, bc, cd, bd, ad of its points
// a, b, c, d: the cut edges of a two-against-two split then go around the
// quadrilateral of the cut in this order.
constexpr uint8_t kTetrahedronEdges[PolygoniserCell::kTetrahedronCount][6] = {
    {1, 2, 4, 21, 20, 18},    {0, 1, 3, 20, 19, 18},    {2, 6, 7, 25, 21, 18},    {5, 6, 8, 25, 22, 18},
    {5, 9, 11, 23, 22, 18},   {0, 9, 10, 23, 19, 18},   {10, 12, 14, 24, 23, 19}, {3, 12, 13, 24, 20, 19},
    {4, 13, 15, 24, 21, 20},  {7, 15, 16, 24, 25, 21},  {11, 14, 17, 24, 22, 23}, {8, 16, 17, 24, 22, 25},
};

// Layer records pass edges from one layer to the next (and, at k = 0, along the bottom face), row
// records pass them from one row to the next in y, and the previous record passes them from one
// cell to the next in x.
enum class Store : uint8_t { Layer, Row, Previous };

// k and m count within the slab, so each slab's first and last layers act as box edges and no edge
// slot crosses between slabs.
enum class When : uint8_t {
    KAbove0,
    JAbove0,
    JAbove0AndKIs0,
    IAbove0,
    IAbove0AndKIs0,
    IAbove0AndJIs0,
    KBelowLast,
    JBelowLast,
    IBelowLast,
    KIs0,
    JIs0,
    JIsLast,
    IIsLast,
};

bool Holds(When when, const PolygoniserCell& c)
{
    switch (when) {
    case When::KAbove0: return c.k > 0;
    case When::JAbove0: return c.j > 0;
    case When::JAbove0AndKIs0: return c.j > 0 && c.k == 0;
    case When::IAbove0: return c.i > 0;
    case When::IAbove0AndKIs0: return c.i > 0 && c.k == 0;
    case When::IAbove0AndJIs0: return c.i > 0 && c.j == 0;
    case When::KBelowLast: return c.k < c.m - 1;
    case When::JBelowLast: return c.j < c.n - 1;
    case When::IBelowLast: return c.i < c.n - 1;
    case When::KIs0: return c.k == 0;
    case When::JIs0: return c.j == 0;
    case When::JIsLast: return c.j == c.n - 1;
    case When::IIsLast: return c.i == c.n - 1;
    }
    return false;
}

// One edge slot passed between cells: the store record at (i + di, j + dj)
// (the row store by i + di alone), and its field.
struct SharedEdge {
    uint8_t edge;
    Store store;
    uint8_t di, dj;
    uint8_t field;
    When when;
};

// What a cell takes from the cells before it: below, before in y, before
// in x.
constexpr SharedEdge kTaken[] = {
    {0, Store::Layer, 0, 0, 0, When::KAbove0},
    {1, Store::Layer, 0, 0, 1, When::KAbove0},
    {2, Store::Layer, 0, 0, 2, When::KAbove0},
    {3, Store::Layer, 0, 1, 2, When::KAbove0},
    {4, Store::Layer, 1, 0, 0, When::KAbove0},
    {5, Store::Row, 0, 0, 0, When::JAbove0},
    {6, Store::Row, 0, 0, 1, When::JAbove0},
    {8, Store::Row, 0, 0, 2, When::JAbove0},
    {7, Store::Row, 1, 0, 0, When::JAbove0},
    {2, Store::Layer, 0, 0, 2, When::JAbove0AndKIs0},
    {9, Store::Previous, 0, 0, 0, When::IAbove0},
    {10, Store::Previous, 0, 0, 1, When::IAbove0},
    {11, Store::Previous, 0, 0, 2, When::IAbove0},
    {0, Store::Layer, 0, 0, 0, When::IAbove0AndKIs0},
    {5, Store::Row, 0, 0, 0, When::IAbove0AndJIs0},
};

// What a cell leaves for later ones, written in this order: at k = 0 the
// top face written first is overwritten by nothing later in the layer.
constexpr SharedEdge kLeft[] = {
    {11, Store::Layer, 0, 0, 0, When::KBelowLast},
    {17, Store::Layer, 0, 0, 1, When::KBelowLast},
    {8, Store::Layer, 0, 0, 2, When::KBelowLast},
    {10, Store::Row, 0, 0, 0, When::JBelowLast},
    {12, Store::Row, 0, 0, 1, When::JBelowLast},
    {14, Store::Row, 0, 0, 2, When::JBelowLast},
    {15, Store::Previous, 0, 0, 0, When::IBelowLast},
    {13, Store::Previous, 0, 0, 1, When::IBelowLast},
    {16, Store::Previous, 0, 0, 2, When::IBelowLast},
    {3, Store::Layer, 0, 1, 2, When::KIs0},
    {4, Store::Layer, 1, 0, 0, When::KIs0},
    {7, Store::Row, 1, 0, 0, When::JIs0},
    {14, Store::Layer, 0, 1, 2, When::JIsLast},
    {16, Store::Layer, 1, 0, 0, When::IIsLast},
    {13, Store::Row, 1, 0, 0, When::IIsLast},
};

// The previous record ignores di and dj. Example: cell (i, j, k) takes edge 3 (points 1 to 2) from
// field 2 of layer record (i, j + 1), where cell (i, j + 1, k - 1) left its top edge 8 (points 4
// to 7); cell (i, j + 1, k) comes later and only then rewrites it.
int32_t& Slot(const SharedEdgeStores& stores, const SharedEdge& s, const PolygoniserCell& c)
{
    switch (s.store) {
    case Store::Layer: return stores.layer[(c.n + 1) * (c.i + s.di) + (c.j + s.dj)].field[s.field];
    case Store::Row: return stores.row[c.i + s.di].field[s.field];
    case Store::Previous: break;
    }
    return stores.previous->field[s.field];
}

// One end below zero and the other at or above it; NaN never cuts.
bool IsCut(double a, double b)
{
    // Example: ends -1 and 0 cut, ends 0 and 0 do not, and a NaN end fails every comparison.
    return (a < 0 && b >= 0) || (b < 0 && a >= 0);
}

bool IsFiniteTriple(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

double EvaluateAt(CompiledFormula* f, double x, double y, double z)
{
    // u, v and w are held at zero.
    return f->EvaluateAtUVXYZW(0, 0, x, y, z, 0);
}

void StoreUnit(double x, double y, double z, float out[3])
{
    const double length = std::sqrt(x * x + y * y + z * z);
    const float n[3] = {static_cast<float>(x / length), static_cast<float>(y / length),
                        static_cast<float>(z / length)};
    // A zero, NaN or infinite gradient stores the zero vector, which HasNormal and EmitTriangles
    // read as a missing normal.
    if (!(length > 0) || !std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    out[0] = n[0];
    out[1] = n[1];
    out[2] = n[2];
}

bool HasNormal(const MeshVertex& v)
{
    return v.normal[0] != 0 || v.normal[1] != 0 || v.normal[2] != 0;
}

} // namespace

SpacePoint PolygoniserCell::PointPosition(int32_t p) const
{
    // z uses the grid layer, not k, so neighbouring slabs put their common layer at one height:
    // with gridZ = -3, dz = 0.5 and layer 12, corner 4 lies at z = 3.5.
    return {gridX + (i + kPointOffset[p][0]) * dx, gridY + (j + kPointOffset[p][1]) * dy,
            gridZ + (layer + kPointOffset[p][2]) * dz};
}

int32_t PolygoniserCell::FindEdgeVertices(const SharedEdgeStores& stores, MeshVertexArray* vertices)
{
    // Taken slots count as known even when 0, so an edge on which an earlier cell found no vertex
    // is not rooted again.
    bool known[kEdgeCount] = {};
    for (const SharedEdge& s : kTaken) {
        if (Holds(s.when, *this)) {
            slots[s.edge] = Slot(stores, s, *this);
            known[s.edge] = true;
        }
    }
    for (int32_t e = 0; e < kEdgeCount; ++e) {
        if (known[e])
            continue;
        slots[e] = 0;
        if (!IsCut(values[kEdgePoints[e][0]], values[kEdgePoints[e][1]]))
            continue;
        MeshVertex vertex;
        bool shown = false;
        if (!EdgeVertex(e, &vertex, &shown))
            continue;
        if (vertices->Push(vertex) != 0)
            return 1;
        // A slot holds the vertex's index plus one, negated when the condition hides it: the fifth
        // vertex pushed gives +5 or -5, which leaves 0 to mean no vertex.
        slots[e] = shown ? vertices->count : -vertices->count;
    }
    return 0;
}

void PolygoniserCell::StoreSharedEdges(const SharedEdgeStores& stores) const
{
    for (const SharedEdge& s : kLeft) {
        if (Holds(s.when, *this))
            Slot(stores, s, *this) = slots[s.edge];
    }
}

bool PolygoniserCell::EdgeVertex(int32_t e, MeshVertex* vertex, bool* shown)
{
    const SpacePoint a = PointPosition(kEdgePoints[e][0]);
    const SpacePoint b = PointPosition(kEdgePoints[e][1]);
    SpacePoint p;
    if (!FindRootOnSegment(f, 0, 0.01, values[kEdgePoints[e][0]], values[kEdgePoints[e][1]],
                           {a.x, b.x, a.y, b.y, a.z, b.z}, &p))
        return false;
    // A root that is not finite makes no vertex, and the edge's slot stays 0.
    if (!IsFiniteTriple(p.x, p.y, p.z))
        return false;
    *shown = !condition || condition->Shows(0, 0, p.x, p.y, p.z);
    double g[3];
    if (fx && fy && fz) {
        g[0] = EvaluateAt(fx, p.x, p.y, p.z);
        g[1] = EvaluateAt(fy, p.x, p.y, p.z);
        g[2] = EvaluateAt(fz, p.x, p.y, p.z);
    } else {
        // Forward differences scaled by each axis' step, so that cells
        // longer on one axis do not tilt the normal.
        const double here = EvaluateAt(f, p.x, p.y, p.z);
        // Example: with dx = 0.2 the x step is 0.02.
        const double h[3] = {0.1 * dx, 0.1 * dy, 0.1 * dz};
        g[0] = (EvaluateAt(f, p.x + h[0], p.y, p.z) - here) / h[0];
        g[1] = (EvaluateAt(f, p.x, p.y + h[1], p.z) - here) / h[1];
        g[2] = (EvaluateAt(f, p.x, p.y, p.z + h[2]) - here) / h[2];
    }
    float normal[3];
    StoreUnit(g[0], g[1], g[2], normal);
    // A single missing normal marks the cell, so that EmitTriangles fills normals from the faces;
    // RunSlice clears the mark for each cell.
    if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0)
        normalsOk = 0;
    *vertex = {{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)},
               {normal[0], normal[1], normal[2]}};
    return true;
}

bool PolygoniserCell::BoundVertex(const MeshVertex& in, const MeshVertex& out, MeshVertex* bound) const
{
    // From the vertex the condition shows (lo = 0) towards the one it
    // leaves out (hi = 1), along the triangle's edge.
    auto at = [&](double s, int32_t k) { return in.position[k] + s * (double(out.position[k]) - in.position[k]); };
    // condition is not null here, since only a vertex it hides gets a negative slot and leads to
    // this call. A result of 0 means nothing past the shown vertex is proven, so no vertex is
    // made.
    const double lo =
        BoundAlong([&](double s) { return condition->ProvenAt(0, 0, at(s, 0), at(s, 1), at(s, 2)); }, nullptr);
    if (lo == 0)
        return false;
    double normal[3];
    for (int32_t k = 0; k < 3; ++k) {
        bound->position[k] = static_cast<float>(at(lo, k));
        // The normal is interpolated linearly between the two vertices' normals, then
        // renormalised.
        normal[k] = in.normal[k] + lo * (double(out.normal[k]) - in.normal[k]);
    }
    StoreUnit(normal[0], normal[1], normal[2], bound->normal);
    return true;
}

int32_t PolygoniserCell::EmitTriangles(MeshTriangleArray* triangles, MeshVertexArray* vertices) const
{
    for (const auto& edges : kTetrahedronEdges) {
        // The tetrahedron's polygon in order round it, then cut where the
        // condition leaves a corner out, at the bound along its sides.
        int32_t corner[4];
        int32_t count = 0;
        for (uint8_t e : edges) {
            // The nonzero slots in the table's edge order give three points for a
            // one-against-three split, or four in order round the quadrilateral for two against
            // two.
            if (slots[e] != 0)
                corner[count++] = slots[e];
        }
        if (count < 3)
            continue;
        int32_t cut[8];
        int32_t kept = 0;
        for (int32_t c = 0; c < count; ++c) {
            const int32_t here = corner[c], next = corner[(c + 1) % count];
            // Example: corners +a, +b, -c, -d keep a, then b and the bound between b and c, then
            // after d the bound between a and d, giving a, b, B1, B2 and the fan (a, b, B1), (a,
            // B1, B2).
            if (here > 0)
                cut[kept++] = here - 1;
            if ((here > 0) == (next > 0))
                continue;
            // Slots are decoded back to indices: a slot of 5 gives index 4, and -7 gives 6.
            const int32_t in = (here > 0 ? here : next) - 1, out = -(here > 0 ? next : here) - 1;
            MeshVertex bound;
            // When no bound is proven, the polygon simply loses that corner.
            if (!BoundVertex(*vertices->At(in), *vertices->At(out), &bound))
                continue;
            if (vertices->Push(bound) != 0)
                return 1;
            cut[kept++] = vertices->count - 1;
        }
        for (int32_t t = 1; t + 1 < kept; ++t) {
            MeshTriangle triangle = {{cut[0], cut[t], cut[t + 1]}};
            if (!normalsOk)
                FillMissingNormals(vertices, triangle);
            // The triangle is flipped so that its right-hand normal agrees with its first vertex's
            // normal; a zero normal there never flips it.
            if (IsWoundAgainstNormal(*vertices->At(triangle.v[0]), *vertices->At(triangle.v[1]),
                                     *vertices->At(triangle.v[2]))) {
                const int32_t second = triangle.v[1];
                triangle.v[1] = triangle.v[2];
                triangle.v[2] = second;
            }
            if (triangles->Push(triangle) != 0)
                return 1;
        }
    }
    return 0;
}

void FaceNormal(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, float normal[3])
{
    const double u[3] = {double(b.position[0]) - a.position[0], double(b.position[1]) - a.position[1],
                         double(b.position[2]) - a.position[2]};
    const double v[3] = {double(c.position[0]) - a.position[0], double(c.position[1]) - a.position[1],
                         double(c.position[2]) - a.position[2]};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // The face normal is turned towards the first vertex that has a normal or, when none has one,
    // towards a's position vector.
    const MeshVertex* reference = HasNormal(a) ? &a : HasNormal(b) ? &b : HasNormal(c) ? &c : nullptr;
    const double r[3] = {reference ? reference->normal[0] : a.position[0],
                         reference ? reference->normal[1] : a.position[1],
                         reference ? reference->normal[2] : a.position[2]};
    if (n[0] * r[0] + n[1] * r[1] + n[2] * r[2] < 0) {
        n[0] = -n[0];
        n[1] = -n[1];
        n[2] = -n[2];
    }
    StoreUnit(n[0], n[1], n[2], normal);
}

void FillMissingNormals(MeshVertexArray* vertices, const MeshTriangle& triangle)
{
    MeshVertex* v[3] = {vertices->At(triangle.v[0]), vertices->At(triangle.v[1]), vertices->At(triangle.v[2])};
    // The face normal is recomputed for each vertex, and a vertex filled first becomes the
    // reference for the next, so all filled vertices share one orientation; a degenerate face
    // leaves them at zero.
    for (MeshVertex* vertex : v) {
        if (HasNormal(*vertex))
            continue;
        float normal[3];
        FaceNormal(*v[0], *v[1], *v[2], normal);
        vertex->normal[0] = normal[0];
        vertex->normal[1] = normal[1];
        vertex->normal[2] = normal[2];
    }
}

bool IsWoundAgainstNormal(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c)
{
    const double u[3] = {double(b.position[0]) - a.position[0], double(b.position[1]) - a.position[1],
                         double(b.position[2]) - a.position[2]};
    const double v[3] = {double(c.position[0]) - a.position[0], double(c.position[1]) - a.position[1],
                         double(c.position[2]) - a.position[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return n[0] * a.normal[0] + n[1] * a.normal[1] + n[2] * a.normal[2] < 0;
}
