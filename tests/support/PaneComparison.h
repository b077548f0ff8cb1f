// A picture of the graph pane compared with the true picture, rasterised in
// the test from the formula by dense sampling: which pixels the graph should
// cover, which it covers, and the differences beyond antialiasing.
#pragma once

#include <QImage>

#include <algorithm>
#include <climits>
#include <functional>
#include <ostream>
#include <vector>

struct ViewMapping;

// The pixels a true picture covers.
class PixelMask {
public:
    PixelMask(int width, int height) : width_(width), height_(height), on_(size_t(width) * height, 0) {}
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_ && on_[size_t(y) * width_ + x]; }
    void Set(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            on_[size_t(y) * width_ + x] = 1;
            Touch(x, y);
        }
    }
    int Count() const;
    // True when some pixel within radius (a square) is on.
    bool Near(int x, int y, int radius) const;
    // Turns on every pixel the other mask has on.
    void Add(const PixelMask& other);
    // For a curve: how far each pixel's centre lies from the true curve,
    // up to kNearCurve pixels; beyond that, or for a region, infinity. A
    // pane point (x, y) is the centre of pixel (x, y), as the view's
    // mapping counts them.
    static constexpr float kNearCurve = 3;
    float DistanceToCurve(int x, int y) const;
    // The same, negative to the right of the curve's direction.
    float SignedDistanceToCurve(int x, int y) const;
    // A point of the curve, running in the direction (dx, dy).
    void NoteCurvePoint(double x, double y, double dx, double dy);
    bool HasCurve() const { return !distance_.empty(); }
    // Every pixel outside the rectangle off.
    void ClearOutside(int left, int top, int right, int bottom);

private:
    // Grows the rectangle of the pixels ever turned on or given a distance.
    void Touch(int x, int y)
    {
        left_ = std::min(left_, x);
        top_ = std::min(top_, y);
        right_ = std::max(right_, x + 1);
        bottom_ = std::max(bottom_, y + 1);
    }

    int width_, height_;
    std::vector<uint8_t> on_;
    std::vector<float> distance_;
    // Outside it every pixel is off and infinitely far from the curve: a
    // picture of many curves adds each curve's mask of the whole pane, and
    // only this part of it can change anything.
    int left_ = INT_MAX, top_ = INT_MAX, right_ = INT_MIN, bottom_ = INT_MIN;
};

// A world point mapped to fractional pane pixels.
struct PanePoint {
    double x, y;
};
PanePoint ToPane(const ViewMapping& mapping, double x, double y);

// The curve t -> point(t) for t from t0 to t1 in steps small pixels apart:
// consecutive samples joined by straight runs, jumps of more than a pane
// left open (a pole).
PixelMask TrueCurve(int width, int height, double t0, double t1,
                    const std::function<PanePoint(double)>& point, int samples = 40000);
// The pixels whose centre lies in the region.
PixelMask TrueRegion(const ViewMapping& mapping, int width, int height,
                     const std::function<bool(double x, double y)>& inside);

// The pixels of the mask inside the view's own rectangle only.
PixelMask InView(const ViewMapping& mapping, const PixelMask& mask);

struct PixelDifference {
    int reference = 0;  // pixels of the true picture
    int drawn = 0;      // pixels in the graph's ink
    int missing = 0;    // true pixels with no ink within the tolerance
    int spurious = 0;   // ink with no true pixel within the tolerance
};
std::ostream& operator<<(std::ostream& out, const PixelDifference& d);

// Ink: strongly coloured pixels (the graph paper, axes and labels are grey
// or pale). Pixels of the axes and their labels, drawn over a graph, count
// neither way.
bool IsInk(QRgb pixel);
// A line's purple in a space view, from dark to light; never the green
// axes, the grey grid or the pale floor and walls.
bool IsPurple(QRgb pixel);
// Red, the colour of a line's graphs in a few tests, however pale.
bool IsRed(QRgb pixel);
// The pixels of the pane that are ink of the kind.
int CountInk(const QImage& pane, const std::function<bool(QRgb)>& ink);
PixelDifference ComparePane(const QImage& pane, const PixelMask& truth, int tolerance,
                            const std::function<bool(QRgb)>& ink = IsInk);
// Where a curve's ink lies across the true curve: the mean distance of the
// pixels within PixelMask::kNearCurve of it, each weighted by how much of
// the line's colour it holds (0 for white paper, 1 for the full colour).
// A line one pixel wide, antialiased, spreads its colour over the two or
// three pixels nearest the true curve: the mean stays near a third of a
// pixel; the same line one pixel off has it near one. With moved, the
// distances are to the curve moved that many pixels to its left.
double InkOffset(const QImage& pane, const PixelMask& truth, QRgb line, double moved = 0);
// The colour (0xRRGGBB) most often found among the ink pixels where
// counted holds; 0 when there is none.
QRgb CommonestInk(const QImage& pane, const std::function<bool(int x, int y)>& counted);
// How much of the line's colour the pixel holds over white, 0 to 1; 0 for
// a pixel of another colour (more than antialiasing can mix in).
double LineColourAmount(QRgb pixel, QRgb line);

// The differences painted for a look by eye: missing red, spurious blue,
// matched black.
QImage DifferencePicture(const QImage& pane, const PixelMask& truth, int tolerance,
                         const std::function<bool(QRgb)>& ink = IsInk);

class A3DGraphView;

// A 3D view's camera as it projects onto the pane: the eye 50 units out
// along the rotated x axis, looking at the centre of the box, which is
// shown as [-2, 2] on every axis, with a field of view of 10 degrees across
// the pane's smaller side at the starting zoom.
struct SpaceCamera {
    double eye[3], right[3], up[3], forward[3];
    double centre[3], scale[3];
    double pixelsPerTangent, width, height;
};
// What a space view shows: its rotation (camera to world; column 0 towards
// the eye, 1 the pane's right, 2 its up), its box and its zoom.
struct SpaceView {
    double rotation[3][3];
    double box[3][2];
    double zoom;
};
// A new 3D view: turned 0.3 radians about z after -30 degrees about y (the
// eye 30 degrees above the xy plane), the box [-2, 2], zoom 1.7330909743.
// Worked out here, so that a wrong start in the program shows.
SpaceView StartingSpaceView();
SpaceCamera CameraOf(const SpaceView& view, int width, int height);
SpaceCamera CameraOf(const A3DGraphView& view, int width, int height);
PanePoint ProjectThrough(const SpaceCamera& camera, double x, double y, double z);

// A surface (s, t) -> point over the unit square; false where it has none.
using SpaceSurface = std::function<bool(double s, double t, double* x, double* y, double* z)>;
// The pixels the surface covers, from 900 x 900 samples.
PixelMask Silhouette(const SpaceCamera& camera, int width, int height, const SpaceSurface& surface);

class A4DGraphView;

// Where the 4D view shows a point: normalised into [-1, 1] by the box,
// its first three coordinates along the rotation's first three columns
// shown and the fourth the depth, then seen from 50 units out along x
// through the view's zoom (10 degrees across the rectangle's smaller side
// at the start), centred in the view's rectangle.
PanePoint Project4D(const A4DGraphView& view, const double world[4]);
struct FourView {
    double rotation[4][4];
    double box[4][2];
    double zoom;
};
// A new 4D view: the identity turned by -30 degrees in the xu plane, then
// by 45 in the xy plane; the box [-2, 2] on all four axes, zoom 1.7330909743.
FourView StartingFourView();
// The same projection for a view in the rectangle left, top, width, height.
PanePoint Project4D(const FourView& view, double left, double top, double width, double height,
                    const double world[4]);
// A surface (s, t) -> point of the 4D view over the unit square.
using FourSurface = std::function<void(double s, double t, double point[4])>;
// The pixels it covers in the view's rectangle (left, top, right, bottom)
// of a pane, from 900 x 900 samples.
PixelMask Silhouette4D(const FourView& view, const int (&rect)[4], int width, int height, const FourSurface& surface);
