#include "support/PaneComparison.h"

#include "graphmodel/A3DGraphView.h"
#include "graphmodel/A4DGraphView.h"
#include "graphs2d/ViewMapping.h"

#include <algorithm>
#include <cmath>

int PixelMask::Count() const
{
    return static_cast<int>(std::count(on_.begin(), on_.end(), uint8_t(1)));
}

bool PixelMask::Near(int x, int y, int radius) const
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (At(x + dx, y + dy))
                return true;
    return false;
}

void PixelMask::Add(const PixelMask& other)
{
    for (int y = 0; y < std::min(height_, other.height_); ++y)
        for (int x = 0; x < std::min(width_, other.width_); ++x)
            if (other.At(x, y))
                Set(x, y);
}

PixelMask InView(const ViewMapping& m, const PixelMask& mask)
{
    PixelMask kept(mask.Width(), mask.Height());
    for (int y = m.rect.top; y < m.rect.bottom; ++y)
        for (int x = m.rect.left; x < m.rect.right; ++x)
            if (mask.At(x, y))
                kept.Set(x, y);
    return kept;
}

PanePoint ToPane(const ViewMapping& mapping, double x, double y)
{
    return {mapping.scaleX * x + mapping.originX, mapping.scaleY * y + mapping.originY};
}

PixelMask TrueCurve(int width, int height, double t0, double t1,
                    const std::function<PanePoint(double)>& point, int samples)
{
    PixelMask mask(width, height);
    const double limit = std::max(width, height);
    auto inReach = [&](PanePoint p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) < 4 * limit && std::abs(p.y) < 4 * limit;
    };
    PanePoint previous = point(t0);
    for (int i = 1; i <= samples; ++i) {
        const PanePoint p = point(t0 + (t1 - t0) * i / samples);
        if (inReach(p) && inReach(previous) && std::hypot(p.x - previous.x, p.y - previous.y) < limit) {
            const int steps = std::max(1, static_cast<int>(std::ceil(4 * std::hypot(p.x - previous.x, p.y - previous.y))));
            for (int s = 0; s <= steps; ++s) {
                const double f = double(s) / steps;
                mask.Set(static_cast<int>(std::floor(previous.x + (p.x - previous.x) * f)),
                         static_cast<int>(std::floor(previous.y + (p.y - previous.y) * f)));
            }
        }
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
    const int hi = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int lo = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return hi - lo > 80;
}

bool IsPurple(QRgb pixel)
{
    return qRed(pixel) - qGreen(pixel) > 20 && qBlue(pixel) - qGreen(pixel) > 20;
}

namespace {

// The axes, their ticks and labels: dark and grey.
bool IsAxisInk(QRgb pixel)
{
    const int hi = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int lo = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return hi - lo < 40 && qGray(pixel) < 160;
}

bool InkNear(const QImage& pane, int x, int y, int radius, const std::function<bool(QRgb)>& ink, bool* axis)
{
    // The axes are drawn over the graphs: a curve a pixel from an axis line
    // may be drawn under it.
    *axis = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int u = x + dx, v = y + dy;
            *axis = *axis || (u >= 0 && v >= 0 && u < pane.width() && v < pane.height() && IsAxisInk(pane.pixel(u, v)));
        }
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
    const int w = std::min(pane.width(), truth.Width()), h = std::min(pane.height(), truth.Height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool isInk = ink(pane.pixel(x, y));
            d.drawn += isInk;
            bool axis = false;
            if (truth.At(x, y)) {
                ++d.reference;
                const bool found = InkNear(pane, x, y, tolerance, ink, &axis);
                const bool miss = !found && !axis;
                d.missing += miss;
                visit(x, y, miss ? 1 : 0);
            }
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
    return Compare(pane, truth, tolerance, ink, [](int, int, int) {});
}

QImage DifferencePicture(const QImage& pane, const PixelMask& truth, int tolerance,
                         const std::function<bool(QRgb)>& ink)
{
    QImage picture(pane.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)};
    Compare(pane, truth, tolerance, ink, [&](int x, int y, int what) { picture.setPixel(x, y, colours[what]); });
    return picture;
}

std::ostream& operator<<(std::ostream& out, const PixelDifference& d)
{
    return out << d.reference << " true pixels, " << d.drawn << " drawn, " << d.missing << " missing, " << d.spurious
               << " spurious";
}

SpaceCamera CameraOf(const A3DGraphView& view, int width, int height)
{
    SpaceCamera c{};
    const auto& r = view.rotation;
    for (int i = 0; i < 3; ++i) {
        c.eye[i] = 50 * r[i][0];
        c.up[i] = r[i][2];
        c.forward[i] = -r[i][0];
    }
    // right = forward x up
    c.right[0] = c.forward[1] * c.up[2] - c.forward[2] * c.up[1];
    c.right[1] = c.forward[2] * c.up[0] - c.forward[0] * c.up[2];
    c.right[2] = c.forward[0] * c.up[1] - c.forward[1] * c.up[0];
    const double box[3][2] = {{view.xMin, view.xMax}, {view.yMin, view.yMax}, {view.zMin, view.zMax}};
    for (int i = 0; i < 3; ++i) {
        c.centre[i] = (box[i][0] + box[i][1]) / 2;
        c.scale[i] = 4 / (box[i][1] - box[i][0]);
    }
    constexpr double kPi = 3.141592653589793;
    const double degrees = view.zoom / 1.7330909743 * 10;
    c.pixelsPerTangent = std::min(width, height) / 2.0 / std::tan(degrees / 2 * kPi / 180);
    c.width = width;
    c.height = height;
    return c;
}

PanePoint ProjectThrough(const SpaceCamera& c, double x, double y, double z)
{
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
    return {c.width / 2 + c.pixelsPerTangent * across / along, c.height / 2 - c.pixelsPerTangent * rise / along};
}

PixelMask Silhouette(const SpaceCamera& camera, int width, int height, const SpaceSurface& surface)
{
    PixelMask mask(width, height);
    constexpr int kSteps = 900;
    for (int i = 0; i <= kSteps; ++i)
        for (int j = 0; j <= kSteps; ++j) {
            double x, y, z;
            if (!surface(double(i) / kSteps, double(j) / kSteps, &x, &y, &z))
                continue;
            const PanePoint p = ProjectThrough(camera, x, y, z);
            mask.Set(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
        }
    return mask;
}

PanePoint Project4D(const A4DGraphView& view, const double world[4])
{
    constexpr double kPi = 3.141592653589793;
    const double box[4][2] = {{view.xMin, view.xMax}, {view.yMin, view.yMax}, {view.zMin, view.zMax},
                              {view.wMin, view.wMax}};
    double n[4], shown[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i)
        n[i] = (world[i] - box[i][0]) * 2 / (box[i][1] - box[i][0]) - 1;
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < 4; ++i)
            shown[axis] += n[i] * view.rotation[i][axis];
    const ShortRect& r = view.rect;
    const double width = r.right - r.left, height = r.bottom - r.top;
    const double degrees = view.zoom / 1.7330909743 * 10;
    const double pixelsPerTangent = std::min(width, height) / 2 / std::tan(degrees / 2 * kPi / 180);
    // The 3D camera shows the box [-1, 1] as [-2, 2].
    const double along = 50 - 2 * shown[0];
    return {r.left + width / 2 + pixelsPerTangent * 2 * shown[1] / along,
            r.top + height / 2 - pixelsPerTangent * 2 * shown[2] / along};
}
