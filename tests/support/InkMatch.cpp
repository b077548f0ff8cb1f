/*
 * Compares pictures by their dark ink rather than their exact pixels. MaskOf turns an image into
 * two masks: one for opaque dark ink, and one grown by a pixel in every direction so that a stroke
 * one pixel off still matches. InkBands groups the inked rows into horizontal bands. FindInk
 * slides a template's ink across a range of offsets and keeps the offset whose ink lands most
 * often on or beside the picture's ink.
 */
#include "support/InkMatch.h"

#include <QColor>

#include <algorithm>

namespace {

// The ink as a mask, and the mask grown by a pixel each way.
struct InkMask {
    int width = 0, height = 0;
    // One byte per pixel, row by row; near is on grown by one pixel each way, diagonals included.
    std::vector<uint8_t> on, near;
    bool On(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && on[size_t(y) * width + x]; }
    bool Near(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && near[size_t(y) * width + x];
    }
};

// A pixel counts as ink only when it is at least half opaque and IsDarkInk accepts its colour.
InkMask MaskOf(const QImage& picture)
{
    InkMask m;
    // A transparent pixel is the paper's.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    m.width = image.width();
    m.height = image.height();
    m.on.assign(size_t(m.width) * m.height, 0);
    m.near.assign(m.on.size(), 0);
    for (int y = 0; y < m.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < m.width; ++x)
            m.on[size_t(y) * m.width + x] = qAlpha(row[x]) >= 128 && IsDarkInk(row[x]);
    }
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.on[size_t(y) * m.width + x])
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (x + dx >= 0 && y + dy >= 0 && x + dx < m.width && y + dy < m.height)
                            m.near[size_t(y + dy) * m.width + x + dx] = 1;
    return m;
}

}  // namespace

// The pixel must be dark and nearly grey: pure red has a grey value of 87, under 128, but its
// channel spread of 255 rules it out.
bool IsDarkInk(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return qGray(pixel) < 128 && std::max({r, g, b}) - std::min({r, g, b}) < 60;
}

// Blank rows end a band only when the run of them exceeds gap: with gap 2, ink in rows 10 and 13
// is one band, and ink in rows 10 and 14 is two. Each band spans the leftmost to the rightmost ink
// of all its rows.
std::vector<QRect> InkBands(const QImage& picture, int gap)
{
    const InkMask m = MaskOf(picture);
    std::vector<QRect> bands;
    int top = -1, bottom = -1, left = m.width, right = -1;
    auto close = [&] {
        if (top >= 0)
            bands.push_back(QRect(QPoint(left, top), QPoint(right, bottom)));
        top = -1;
        left = m.width;
        right = -1;
    };
    for (int y = 0; y < m.height; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < m.width; ++x)
            if (m.On(x, y)) {
                first = first < 0 ? x : first;
                last = x;
            }
        if (first < 0) {
            if (top >= 0 && y - bottom > gap)
                close();
            continue;
        }
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    // Closes a band still open at the bottom edge; with none open, close only resets its state.
    close();
    return bands;
}

std::ostream& operator<<(std::ostream& out, const InkPlacement& p)
{
    return out << "at (" << p.at.x() << ", " << p.at.y() << "), " << p.ink << " ink pixels, " << p.covered * 100
               << "% covered, " << p.extra * 100 << "% extra";
}

// Every offset in offsets is tried, bounds included. A tie keeps the offset tried first, since a
// later one must score strictly more; 45 of 50 template pixels hitting gives covered 0.9.
InkPlacement FindInk(const QImage& templ, const QImage& picture, const QRect& offsets)
{
    const InkMask t = MaskOf(templ), p = MaskOf(picture);
    std::vector<QPoint> ink;
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
            if (t.On(x, y))
                ink.push_back(QPoint(x, y));
    InkPlacement best;
    best.ink = static_cast<int>(ink.size());
    // An empty template is not searched at all, and the result reports zero ink pixels.
    if (ink.empty())
        return best;
    int bestHits = -1;
    for (int oy = offsets.top(); oy <= offsets.bottom(); ++oy)
        for (int ox = offsets.left(); ox <= offsets.right(); ++ox) {
            int hits = 0;
            for (const QPoint& q : ink)
                hits += p.Near(q.x() + ox, q.y() + oy);
            if (hits > bestHits) {
                bestHits = hits;
                best.at = QPoint(ox, oy);
            }
        }
    best.covered = double(bestHits) / ink.size();
    // Extra is the share of the picture's ink under the template's area, at the chosen offset,
    // that lies nowhere near the template's ink.
    int under = 0, unmatched = 0;
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
            if (p.On(x + best.at.x(), y + best.at.y())) {
                ++under;
                unmatched += !t.Near(x, y);
            }
    // When no picture ink lies under the template at all, extra is 0 rather than a division by
    // zero.
    best.extra = under ? double(unmatched) / under : 0;
    return best;
}
