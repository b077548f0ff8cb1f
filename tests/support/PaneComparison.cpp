/*
 * Builds the true pixel picture of a graph from its formula and scores a captured pane against it.
 * PixelMask holds an on/off grid and, for curves, a signed distance for each pixel within
 * kNearCurve of the curve, plus the rectangle of touched pixels, so that Add merges only that
 * part. TrueCurve, TrueRegion, Silhouette and Silhouette4D fill masks from world formulas through
 * a ViewMapping, a 3D camera or the 4D projection. ComparePane, DifferencePicture and InkOffset
 * then read the pane's pixels against a mask, with ink chosen by a colour predicate.
 */
#include "support/PaneComparison.h"

#include "graphmodel/A3DGraphView.h"
#include "graphmodel/A4DGraphView.h"
#include "graphs2d/ViewMapping.h"

#include <algorithm>
#include <cmath>
#include <map>

int PixelMask::Count() const
{
    // Counts only the pixels turned on; a curve's band of distances around them is not counted.
    return static_cast<int>(std::count(on_.begin(), on_.end(), uint8_t(1)));
}

bool PixelMask::Near(int x, int y, int radius) const
{
    // Scans a square of side 2 * radius + 1, so radius 2 checks 25 pixels. At is false off the
    // mask, so near an edge only in-range neighbours count. A negative radius checks nothing and
    // gives false.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (At(x + dx, y + dy))
                return true;
    return false;
}

void PixelMask::Add(const PixelMask& other)
{
    // A mask of regions alone keeps no distances.
    const bool curve = other.HasCurve();
    // A region mask that takes in a curve first gets an all-infinite distance grid, so the curve's
    // finite distances win below.
    if (curve && distance_.empty())
        distance_.assign(on_.size(), INFINITY);
    // Only the other mask's touched rectangle is walked, clipped to both masks' sizes. An
    // untouched mask still has left_ INT_MAX and right_ INT_MIN, so the check below returns at
    // once.
    const int left = std::max(other.left_, 0), right = std::min({other.right_, width_, other.width_});
    const int top = std::max(other.top_, 0), bottom = std::min({other.bottom_, height_, other.height_});
    if (left >= right || top >= bottom)
        return;
    // Touch only widens, so two corners extend this mask's rectangle over the whole copied block.
    Touch(left, top);
    Touch(right - 1, bottom - 1);
    for (int y = top; y < bottom; ++y) {
        // The masks may differ in width, so each row has its own offset in each.
        const size_t ours = size_t(y) * width_, theirs = size_t(y) * other.width_;
        for (int x = left; x < right; ++x) {
            if (other.on_[theirs + x])
                on_[ours + x] = 1;
            if (!curve)
                continue;
            const float distance = other.distance_[theirs + x];
            float& kept = distance_[ours + x];
            // The nearer curve wins and keeps its sign, so where two curves cross, a pixel
            // measures to the closer one.
            if (std::abs(distance) < std::abs(kept))
                kept = distance;
        }
    }
}

float PixelMask::DistanceToCurve(int x, int y) const
{
    return std::abs(SignedDistanceToCurve(x, y));
}

float PixelMask::SignedDistanceToCurve(int x, int y) const
{
    // Pixels off the pane, and every pixel of a mask with no curve, count as infinitely far, which
    // fails any test against kNearCurve.
    if (distance_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_)
        return INFINITY;
    return distance_[size_t(y) * width_ + x];
}

void PixelMask::NoteCurvePoint(double px, double py, double dx, double dy)
{
    // The first curve point allocates the distance grid, all infinite.
    if (distance_.empty())
        distance_.assign(on_.size(), INFINITY);
    // The length turns the cross product below into a perpendicular distance. A zero direction
    // gives side 0, so the distance is stored positive.
    const double length = std::hypot(dx, dy);
    // The scanned square reaches one pixel past kNearCurve. With a point at (10.4, 7.9), floor
    // gives (10, 7) and reach is 4, so columns 6 to 14 and rows 3 to 11 are scanned.
    const int reach = static_cast<int>(kNearCurve) + 1;
    for (int y = static_cast<int>(std::floor(py)) - reach; y <= static_cast<int>(std::floor(py)) + reach; ++y)
        for (int x = static_cast<int>(std::floor(px)) - reach; x <= static_cast<int>(std::floor(px)) + reach; ++x) {
            if (x < 0 || y < 0 || x >= width_ || y >= height_)
                continue;
            // Most of the square lies beyond the reach: passed over without
            // the exact distance, whose rounding errs by far less than the
            // margin.
            const double squared = (x - px) * (x - px) + (y - py) * (y - py);
            if (squared > (kNearCurve + 0.01) * (kNearCurve + 0.01))
                continue;
            // The mapping names pixels by their centres: world 0 lies at
            // the centre of the origin's pixel.
            const double d = std::hypot(x - px, y - py);
            float& kept = distance_[size_t(y) * width_ + x];
            // A nearer distance kept from an earlier point stays, and so does an equal one, with
            // its sign.
            if (d > kNearCurve || d >= std::abs(kept))
                continue;
            // The side: left or right of the curve's direction.
            const double side = length > 0 ? (dx * (y - py) - dy * (x - px)) / length : 0;
            // For direction (1, 0), a pixel 2 below the point (larger y) gets side 2 and stores
            // +2; one 2 above stores -2.
            kept = static_cast<float>(side < 0 ? -d : d);
            // Touched here as well as by Set, so the rectangle covers the whole band of distances
            // and Add copies it.
            Touch(x, y);
        }
}

PixelMask InView(const ViewMapping& m, const PixelMask& mask)
{
    // Works on a copy, so the caller's mask keeps its pixels outside the view's rectangle.
    PixelMask kept = mask;
    kept.ClearOutside(m.rect.left, m.rect.top, m.rect.right, m.rect.bottom);
    return kept;
}

void PixelMask::ClearOutside(int left, int top, int right, int bottom)
{
    // Every pixel is tested, and distances outside are reset to infinity so they no longer count
    // as near. The touched rectangle is left as it was.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (x < left || x >= right || y < top || y >= bottom) {
                on_[size_t(y) * width_ + x] = 0;
                if (!distance_.empty())
                    distance_[size_t(y) * width_ + x] = INFINITY;
            }
}

PanePoint ToPane(const ViewMapping& mapping, double x, double y)
{
    // Linear in each axis: with scaleX 50 and originX 200, world x 1.5 lands at pane x 275.
    return {mapping.scaleX * x + mapping.originX, mapping.scaleY * y + mapping.originY};
}

PixelMask TrueCurve(int width, int height, double t0, double t1,
                    const std::function<PanePoint(double)>& point, int samples)
{
    PixelMask mask(width, height);
    // Limit is the pane's larger side. Points that are not finite or lie beyond four times the
    // limit are dropped, and a jump longer than the limit between samples is not joined.
    const double limit = std::max(width, height);
    auto inReach = [&](PanePoint p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) < 4 * limit && std::abs(p.y) < 4 * limit;
    };
    PanePoint previous = point(t0);
    for (int i = 1; i <= samples; ++i) {
        // Sample i sits at fraction i / samples of [t0, t1]. The point at t0 is computed once
        // before the loop.
        const PanePoint p = point(t0 + (t1 - t0) * i / samples);
        if (inReach(p) && inReach(previous) && std::hypot(p.x - previous.x, p.y - previous.y) < limit) {
            // About four steps per pixel of length, at least one, so filled points lie at most a
            // quarter pixel apart. A run 2.3 pixels long gets ceil(9.2) = 10 steps, or 11 points
            // with both ends.
            const int steps = std::max(1, static_cast<int>(std::ceil(4 * std::hypot(p.x - previous.x, p.y - previous.y))));
            for (int s = 0; s <= steps; ++s) {
                const double f = double(s) / steps;
                const double x = previous.x + (p.x - previous.x) * f, y = previous.y + (p.y - previous.y) * f;
                // Floor picks the pixel whose square holds the point. Set ignores points off the
                // pane, but NoteCurvePoint still gives distances to in-range pixels near them.
                mask.Set(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
                mask.NoteCurvePoint(x, y, p.x - previous.x, p.y - previous.y);
            }
        }
        // Previous moves on past a skipped segment too, so the curve stays broken at a pole
        // instead of joining across it.
        previous = p;
    }
    return mask;
}

PixelMask TrueRegion(const ViewMapping& mapping, int width, int height,
                     const std::function<bool(double x, double y)>& inside)
{
    PixelMask mask(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (inside((x + 0.5 - mapping.originX) / mapping.scaleX, (y + 0.5 - mapping.originY) / mapping.scaleY))
                mask.Set(x, y);
    return mask;
}

bool IsInk(QRgb pixel)
{
    // Ink is a spread of more than 80 between channels. Pure red spreads 255; any grey spreads 0;
    // (200, 200, 255) spreads 55 and is not ink.
    const int hi = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int lo = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return hi - lo > 80;
}

bool IsPurple(QRgb pixel)
{
    // (150, 80, 180) has red 70 and blue 100 above green, so it is purple. A green axis has green
    // above red and fails.
    return qRed(pixel) - qGreen(pixel) > 20 && qBlue(pixel) - qGreen(pixel) > 20;
}

bool IsRed(QRgb pixel)
{
    // Red must top both other channels by more than 80: (255, 150, 150) passes by 105; (200, 150,
    // 150) fails at 50.
    return qRed(pixel) - std::max(qGreen(pixel), qBlue(pixel)) > 80;
}

int CountInk(const QImage& pane, const std::function<bool(QRgb)>& ink)
{
    int count = 0;
    for (int y = 0; y < pane.height(); ++y) {
        // The predicate's bool adds 0 or 1 for each pixel.
        for (int x = 0; x < pane.width(); ++x)
            count += ink(pane.pixel(x, y));
    }
    return count;
}

namespace {

// The axes, their ticks and labels: dark and grey.
bool IsAxisInk(QRgb pixel)
{
    const int hi = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int lo = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    // Nearly grey and darker than 160 on qGray: black and a mid grey pass. White paper and pale
    // grid lines fail on brightness; coloured ink fails on spread.
    return hi - lo < 40 && qGray(pixel) < 160;
}

bool InkNear(const QImage& pane, int x, int y, int radius, const std::function<bool(QRgb)>& ink, bool* axis)
{
    // The axes are drawn over the graphs: a curve a pixel from an axis line
    // may be drawn under it.
    *axis = false;
    // The 3 x 3 check for axis ink runs whatever the radius, and its result is reported even when
    // ink is found.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int u = x + dx, v = y + dy;
            *axis = *axis || (u >= 0 && v >= 0 && u < pane.width() && v < pane.height() && IsAxisInk(pane.pixel(u, v)));
        }
    // The ink search covers the full square of the tolerance, clipped to the pane.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int u = x + dx, v = y + dy;
            if (u >= 0 && v >= 0 && u < pane.width() && v < pane.height() && ink(pane.pixel(u, v)))
                return true;
        }
    return false;
}

template <typename Visit>
PixelDifference Compare(const QImage& pane, const PixelMask& truth, int tolerance, const std::function<bool(QRgb)>& ink,
                        Visit visit)
{
    PixelDifference d;
    // Only the overlap of pane and mask is compared; pixels outside it count nowhere.
    const int w = std::min(pane.width(), truth.Width()), h = std::min(pane.height(), truth.Height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool isInk = ink(pane.pixel(x, y));
            d.drawn += isInk;
            bool axis = false;
            if (truth.At(x, y)) {
                ++d.reference;
                const bool found = InkNear(pane, x, y, tolerance, ink, &axis);
                // A true pixel with no ink nearby but an axis line beside it is not counted
                // missing. It is visited as matched.
                const bool miss = !found && !axis;
                d.missing += miss;
                // Visit codes index the colours of DifferencePicture: 0 matched, 1 missing, 2
                // spurious.
                visit(x, y, miss ? 1 : 0);
            }
            // With a tolerance of 0 or more, a true pixel is Near itself, so no pixel is both
            // reference and spurious, and each is visited at most once.
            if (isInk && !truth.Near(x, y, tolerance)) {
                ++d.spurious;
                visit(x, y, 2);
            }
        }
    return d;
}

}  // namespace

PixelDifference ComparePane(const QImage& pane, const PixelMask& truth, int tolerance,
                            const std::function<bool(QRgb)>& ink)
{
    // The same walk with a visitor that does nothing, so only the counts come back.
    return Compare(pane, truth, tolerance, ink, [](int, int, int) {});
}

QImage DifferencePicture(const QImage& pane, const PixelMask& truth, int tolerance,
                         const std::function<bool(QRgb)>& ink)
{
    QImage picture(pane.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Pixels that are neither true nor ink are never visited and stay white.
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)};
    Compare(pane, truth, tolerance, ink, [&](int x, int y, int what) { picture.setPixel(x, y, colours[what]); });
    return picture;
}

double LineColourAmount(QRgb pixel, QRgb line)
{
    // The pixel as white mixed with the line's colour: the amount along
    // white -> line, and what lies off that path.
    const double to[3] = {255.0 - qRed(line), 255.0 - qGreen(line), 255.0 - qBlue(line)};
    const double at[3] = {255.0 - qRed(pixel), 255.0 - qGreen(pixel), 255.0 - qBlue(pixel)};
    // A white line leaves no path from white: every pixel scores 0.
    const double length2 = to[0] * to[0] + to[1] * to[1] + to[2] * to[2];
    if (length2 == 0)
        return 0;
    // The pixel's darkness projected onto the line's. For line (255, 0, 0), to is (0, 255, 255);
    // pixel (255, 128, 128) gives at (0, 127, 127), amount 127/255 ≈ 0.5, and nothing off the
    // path.
    const double amount = (at[0] * to[0] + at[1] * to[1] + at[2] * to[2]) / length2;
    double off2 = 0;
    for (int i = 0; i < 3; ++i)
        off2 += (at[i] - amount * to[i]) * (at[i] - amount * to[i]);
    // Pale graph paper under a pale edge moves a pixel off the path by a
    // small part of its way from white; grey or another colour by much more.
    const double from = std::sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]);
    // A grey (128, 128, 128) against a red line gives amount ≈ 0.5 but lies 127 off the path. The
    // allowance is 0.4 × 220 + 8 ≈ 96, so the grey scores 0.
    if (std::sqrt(off2) > 0.4 * from + 8)
        return 0;
    // A pixel darker than the line has an amount above 1 and is clamped to 1.
    return std::clamp(amount, 0.0, 1.0);
}

double InkOffset(const QImage& pane, const PixelMask& truth, QRgb line, double moved)
{
    double weighted = 0, weight = 0;
    for (int y = 0; y < std::min(pane.height(), truth.Height()); ++y)
        for (int x = 0; x < std::min(pane.width(), truth.Width()); ++x) {
            // Written as a negation so that infinite distances, and any NaN, are skipped.
            if (!(truth.DistanceToCurve(x, y) <= PixelMask::kNearCurve))
                continue;
            // Measured from the curve shifted by moved: with moved 1, a pixel at signed distance 1
            // counts as 0 away.
            const double d = std::abs(truth.SignedDistanceToCurve(x, y) - moved);
            const double amount = LineColourAmount(pane.pixel(x, y), line);
            // Below a quarter: paper, not the line.
            if (amount < 0.25)
                continue;
            weighted += amount * d;
            weight += amount;
        }
    // Infinity when no pixel near the curve held a quarter of the line's colour, which fails any
    // finite bound.
    return weight > 0 ? weighted / weight : INFINITY;
}

QRgb CommonestInk(const QImage& pane, const std::function<bool(int x, int y)>& counted)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x)
            if (IsInk(pane.pixel(x, y)) && counted(x, y))
                ++counts[pane.pixel(x, y) & 0xFFFFFF];
    QRgb best = 0;
    int most = 0;
    // The map runs by ascending colour and only a strictly larger count replaces best, so a tie
    // goes to the lowest 0xRRGGBB.
    for (auto [c, n] : counts)
        if (n > most)
            best = c, most = n;
    // Black is never ink, so 0 here means nothing was counted.
    return best;
}

std::ostream& operator<<(std::ostream& out, const PixelDifference& d)
{
    return out << d.reference << " true pixels, " << d.drawn << " drawn, " << d.missing << " missing, " << d.spurious
               << " spurious";
}

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kStartingZoom = 1.7330909743;

// The field of view's tangent scale: 10 degrees across the smaller side at
// the starting zoom.
double PixelsPerTangent(double zoom, double width, double height)
{
    // The angle grows in proportion to zoom: 10 degrees at kStartingZoom, 20 at twice it.
    const double degrees = zoom / kStartingZoom * 10;
    // Half the smaller side over the tangent of half the angle. A pane whose smaller side is 400
    // at 10 degrees gives 200 / tan 5° ≈ 2286.
    return std::min(width, height) / 2 / std::tan(degrees / 2 * kPi / 180);
}

}  // namespace

SpaceView StartingSpaceView()
{
    // A = turn by 0.3 about z, B = turn by -pi/6 about y, row-major A x B.
    const double c = std::cos(0.3), s = std::sin(0.3);
    const double cb = std::cos(-kPi / 6), sb = std::sin(-kPi / 6);
    const double a[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
    const double b[3][3] = {{cb, 0, sb}, {0, 1, 0}, {-sb, 0, cb}};
    // Value-initialised, so the rotation sums below start from zero.
    SpaceView v{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                v.rotation[i][j] += a[i][k] * b[k][j];
        // The box is set in the same loop, one axis per row.
        v.box[i][0] = -2;
        v.box[i][1] = 2;
    }
    v.zoom = kStartingZoom;
    return v;
}

SpaceCamera CameraOf(const SpaceView& view, int width, int height)
{
    SpaceCamera c{};
    const auto& r = view.rotation;
    for (int i = 0; i < 3; ++i) {
        // The eye sits 50 out along rotation column 0 and looks back through the origin; column 2
        // is up.
        c.eye[i] = 50 * r[i][0];
        c.up[i] = r[i][2];
        c.forward[i] = -r[i][0];
    }
    // right = forward x up
    c.right[0] = c.forward[1] * c.up[2] - c.forward[2] * c.up[1];
    c.right[1] = c.forward[2] * c.up[0] - c.forward[0] * c.up[2];
    c.right[2] = c.forward[0] * c.up[1] - c.forward[1] * c.up[0];
    for (int i = 0; i < 3; ++i) {
        c.centre[i] = (view.box[i][0] + view.box[i][1]) / 2;
        // Each box side is scaled to length 4: [-2, 2] gives scale 1; [0, 10] gives centre 5 and
        // scale 0.4.
        c.scale[i] = 4 / (view.box[i][1] - view.box[i][0]);
    }
    c.pixelsPerTangent = PixelsPerTangent(view.zoom, width, height);
    c.width = width;
    c.height = height;
    return c;
}

SpaceCamera CameraOf(const A3DGraphView& view, int width, int height)
{
    // The rotation starts zeroed here and is filled element by element below.
    SpaceView v{{}, {{view.xMin, view.xMax}, {view.yMin, view.yMax}, {view.zMin, view.zMax}}, view.zoom};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            v.rotation[i][j] = view.rotation[i][j];
    return CameraOf(v, width, height);
}

PanePoint ProjectThrough(const SpaceCamera& c, double x, double y, double z)
{
    // The point is centred and scaled into the [-2, 2] box, then measured from the eye along the
    // camera's three axes.
    const double p[3] = {(x - c.centre[0]) * c.scale[0], (y - c.centre[1]) * c.scale[1],
                         (z - c.centre[2]) * c.scale[2]};
    double v[3], along = 0, across = 0, rise = 0;
    for (int i = 0; i < 3; ++i)
        v[i] = p[i] - c.eye[i];
    for (int i = 0; i < 3; ++i) {
        along += v[i] * c.forward[i];
        across += v[i] * c.right[i];
        rise += v[i] * c.up[i];
    }
    // Perspective division by the depth; pane y grows downward, so rise is subtracted. On a 400 x
    // 400 pane at the start, across 1 at depth 50 lands about 45.7 pixels right of centre.
    return {c.width / 2 + c.pixelsPerTangent * across / along, c.height / 2 - c.pixelsPerTangent * rise / along};
}

PixelMask Silhouette(const SpaceCamera& camera, int width, int height, const SpaceSurface& surface)
{
    PixelMask mask(width, height);
    constexpr int kSteps = 900;
    // 901 × 901 samples with both ends of each parameter; samples where the surface has no point
    // are skipped.
    for (int i = 0; i <= kSteps; ++i)
        for (int j = 0; j <= kSteps; ++j) {
            double x, y, z;
            if (!surface(double(i) / kSteps, double(j) / kSteps, &x, &y, &z))
                continue;
            const PanePoint p = ProjectThrough(camera, x, y, z);
            // Each sample sets one pixel; nothing joins neighbouring samples.
            mask.Set(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
        }
    return mask;
}

FourView StartingFourView()
{
    // A plane turn by theta in the plane (p, q): the identity but for
    // cos theta at (p, p) and (q, q), sin theta at (p, q), -sin at (q, p).
    const auto plane = [](int p, int q, double theta, double (*m)[4]) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] = i == j;
        m[p][p] = m[q][q] = std::cos(theta);
        m[p][q] = std::sin(theta);
        m[q][p] = -std::sin(theta);
    };
    double xy[4][4], xu[4][4];
    // Turns 45 degrees in the (0, 1) plane and -30 in the (0, 2) plane; the rotation is the
    // product xy × xu.
    plane(0, 1, kPi / 4, xy);
    plane(0, 2, -kPi / 6, xu);
    FourView v{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                v.rotation[i][j] += xy[i][k] * xu[k][j];
        v.box[i][0] = -2;
        v.box[i][1] = 2;
    }
    v.zoom = kStartingZoom;
    return v;
}

PanePoint Project4D(const FourView& view, double left, double top, double width, double height,
                    const double world[4])
{
    double n[4], shown[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i)
        n[i] = (world[i] - view.box[i][0]) * 2 / (view.box[i][1] - view.box[i][0]) - 1;
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < 4; ++i)
            shown[axis] += n[i] * view.rotation[i][axis];
    const double pixelsPerTangent = PixelsPerTangent(view.zoom, width, height);
    // The 3D camera shows the box [-1, 1] as [-2, 2].
    const double along = 50 - 2 * shown[0];
    // Shown coordinates are doubled to match the 3D camera's [-2, 2]. Pane y grows downward, so
    // the up offset is subtracted.
    return {left + width / 2 + pixelsPerTangent * 2 * shown[1] / along,
            top + height / 2 - pixelsPerTangent * 2 * shown[2] / along};
}

PixelMask Silhouette4D(const FourView& view, const int (&rect)[4], int width, int height, const FourSurface& surface)
{
    PixelMask mask(width, height);
    constexpr int kSteps = 900;
    for (int i = 0; i <= kSteps; ++i)
        for (int j = 0; j <= kSteps; ++j) {
            double point[4] = {};
            // The point is zeroed before the surface fills it. The surface cannot decline, so
            // every sample sets a pixel if it lands on the pane.
            surface(double(i) / kSteps, double(j) / kSteps, point);
            const PanePoint p =
                Project4D(view, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1], point);
            mask.Set(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
        }
    return mask;
}

PanePoint Project4D(const A4DGraphView& view, const double world[4])
{
    FourView v{{},
               {{view.xMin, view.xMax}, {view.yMin, view.yMax}, {view.zMin, view.zMax}, {view.wMin, view.wMax}},
               view.zoom};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            v.rotation[i][j] = view.rotation[i][j];
    const ShortRect& r = view.rect;
    // Width and height come from the right and bottom edges minus the left and top.
    return Project4D(v, r.left, r.top, r.right - r.left, r.bottom - r.top, world);
}
