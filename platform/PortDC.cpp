#include "platform/PortDC.h"

#include "CoreUtilities/SegmentClip.h"
#include "platform/FontData.h"
#include "platform/RegionData.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

uint32_t PixelOf(ColorRef c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

QColor QColorOf(ColorRef c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

ColorRef ColorRefOf(const QColor& c)
{
    return static_cast<ColorRef>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// Cosmetic dots: three pixels on, three off.
constexpr int kDotRun = 3;

// A curve drawn a step per pixel is thousands of wide segments a pixel or
// two long, and stroking each through the painter costs microseconds. The
// pixels such a short segment covers depend only on its offset, its width
// and its caps (the raster does not change under whole-pixel shifts), so
// each shape is stroked once by the painter and then stamped.
constexpr int kStampReach = 8;
constexpr int kStampWidest = 8;
constexpr int kStampSide = 2 * kStampReach + 1;

struct WideStamp {
    bool made = false;
    std::vector<QPoint> ink;  // offsets from the segment's start
};

QPen WidePenOf(const PortPen& pen)
{
    return QPen(QColorOf(pen.colour), pen.width, Qt::SolidLine, pen.geometric ? Qt::SquareCap : Qt::RoundCap,
                pen.geometric ? Qt::BevelJoin : Qt::RoundJoin);
}

const std::vector<QPoint>& StampFor(int dx, int dy, const PortPen& pen)
{
    // Per thread: curves are drawn into offscreen images on any thread.
    thread_local std::vector<WideStamp> stamps(2 * (kStampWidest + 1) * kStampSide * kStampSide);
    WideStamp& stamp = stamps[((static_cast<size_t>(pen.geometric) * (kStampWidest + 1) + pen.width) * kStampSide +
                               (dx + kStampReach)) * kStampSide + (dy + kStampReach)];
    if (stamp.made)
        return stamp.ink;
    const int pad = pen.width + 2;
    const int ox = pad + std::max(0, -dx), oy = pad + std::max(0, -dy);
    QImage shape(std::abs(dx) + 2 * pad + 1, std::abs(dy) + 2 * pad + 1, QImage::Format_RGB32);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing, false);
        PortPen white = pen;
        white.colour = 0xFFFFFF;
        painter.setPen(WidePenOf(white));
        painter.drawLine(QLineF(ox, oy, ox + dx, oy + dy));
    }
    for (int y = 0; y < shape.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(shape.constScanLine(y));
        for (int x = 0; x < shape.width(); ++x) {
            if (row[x] & 0xFFFFFF)
                stamp.ink.emplace_back(x - ox, y - oy);
        }
    }
    stamp.made = true;
    return stamp.ink;
}

}  // namespace

struct PortDC::Impl {
    uint32_t* pixels = nullptr;
    // The drawing's own pixels; each is some scale x scale pixels of memory:
    // pixel i of a row or column the memory's [Device(i), Device(i + 1)).
    int width = 0, height = 0, rowPixels = 0;
    double scale = 1;
    bool hasClip = false;
    QRegion clip;
    // A clip of one rectangle, as a view's nearly always is, is asked of
    // that rectangle: a line plots each pixel through Visible.
    bool clipIsBox = false;
    QRect clipBox;
    PortPen pen;
    ColorRef brush = 0xFFFFFF;
    ColorRef text = 0;
    ColorRef back = 0xFFFFFF;
    BackgroundMode backMode = BackgroundMode::Opaque;
    uint32_t align = 0;
    int x = 0, y = 0;
    FontHandle font = nullptr;  // null: the stock font

    FontHandle CurrentFont() const { return font ? font : StockSystemFont(); }

    bool Visible(int64_t px, int64_t py) const
    {
        if (px < 0 || py < 0 || px >= width || py >= height)
            return false;
        if (!hasClip)
            return true;
        const QPoint p(static_cast<int>(px), static_cast<int>(py));
        return clipIsBox ? clipBox.contains(p) : clip.contains(p);
    }

    uint32_t* Row(int64_t memoryRow) const { return pixels + static_cast<size_t>(memoryRow) * rowPixels; }

    int64_t Device(int64_t i) const { return static_cast<int64_t>(std::floor(static_cast<double>(i) * scale)); }

    // Sets the memory pixels of the drawing's pixel (px, py).
    void Fill(int64_t px, int64_t py, uint32_t value)
    {
        for (int64_t row = Device(py); row < Device(py + 1); ++row)
            std::fill(Row(row) + Device(px), Row(row) + Device(px + 1), value);
    }

    void Plot(int64_t px, int64_t py, uint32_t value)
    {
        if (!pixels || !Visible(px, py))
            return;
        if (scale == 1)
            Row(py)[px] = value;
        else
            Fill(px, py, value);
    }

    // The part of the image drawing can reach: the whole of it, or the clip's extent.
    QRect Reach() const
    {
        QRect all(0, 0, width, height);
        return hasClip ? all.intersected(clip.boundingRect()) : all;
    }

    // Calls fn(rowPixels, row, firstColumn, endColumn) for the visible spans of [l, r) x [t, b).
    template <typename Fn>
    void ForEachSpan(int l, int t, int r, int b, Fn fn)
    {
        if (!pixels)
            return;
        QRect area = QRect(QPoint(std::max(l, 0), std::max(t, 0)),
                           QPoint(std::min(r, width) - 1, std::min(b, height) - 1));
        if (area.isEmpty())
            return;
        // Scaled, each row of the drawing is read from its pixels' first
        // memory pixels into a row of its own, and written back to all.
        std::vector<uint32_t> own(scale > 1 ? static_cast<size_t>(width) : 0);
        auto run = [&](const QRect& part) {
            if (part.isEmpty())
                return;
            const int x0 = part.left(), x1 = part.right() + 1;
            for (int row = part.top(); row <= part.bottom(); ++row) {
                if (scale == 1) {
                    fn(Row(row), row, x0, x1);
                    continue;
                }
                for (int x = x0; x < x1; ++x)
                    own[static_cast<size_t>(x)] = Row(Device(row))[Device(x)];
                fn(own.data(), row, x0, x1);
                for (int x = x0; x < x1; ++x)
                    Fill(x, row, own[static_cast<size_t>(x)]);
            }
        };
        if (!hasClip) {
            run(area);
            return;
        }
        for (const QRect& piece : clip)
            run(piece.intersected(area));
    }

    void ThinLine(int x0, int y0, int x1, int y1)
    {
        int64_t dx = std::abs(int64_t{x1} - x0), dy = std::abs(int64_t{y1} - y0);
        int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
        int64_t steps = std::max(dx, dy);
        QRect reach = Reach();
        int64_t first, last;
        // Only the steps that can land in the image are taken, however far
        // the line's ends lie outside it.
        if (!pixels || steps == 0 || reach.isEmpty() ||
            !ClipLineSteps(x0, y0, x1, y1, reach.left(), reach.top(), reach.right(), reach.bottom(), steps,
                           first, last))
            return;
        last = std::min(last, steps - 1);
        uint32_t ink = PixelOf(pen.colour), gap = PixelOf(back);
        // Step i moves the minor coordinate (2 i minor + major) / (2 major)
        // from the start, rounding half away from it: divided once, at the
        // first step taken, then followed by its remainder, as each step
        // adds 2 minor to the dividend and the quotient grows by at most one.
        const int64_t major = std::max(dx, dy), minor = std::min(dx, dy);
        const __int128 dividend = 2 * static_cast<__int128>(first) * minor + major;
        int64_t moved = static_cast<int64_t>(dividend / (2 * major));
        int64_t remainder = static_cast<int64_t>(dividend % (2 * major));
        for (int64_t i = first; i <= last; ++i) {
            const int64_t px = dx >= dy ? x0 + sx * i : x0 + sx * moved;
            const int64_t py = dx >= dy ? y0 + sy * moved : y0 + sy * i;
            bool on = pen.style == PenStyle::Solid || (i / kDotRun) % 2 == 0;
            if (on)
                Plot(px, py, ink);
            else if (backMode == BackgroundMode::Opaque)
                Plot(px, py, gap);
            remainder += 2 * minor;
            if (remainder >= 2 * major) {
                remainder -= 2 * major;
                ++moved;
            }
        }
    }

    // A wide line cut to the image and a margin its caps and joins fit in.
    void WideLine(int x0, int y0, int x1, int y1)
    {
        const int64_t dx64 = int64_t{x1} - x0, dy64 = int64_t{y1} - y0;
        if (std::abs(dx64) <= kStampReach && std::abs(dy64) <= kStampReach && pen.width <= kStampWidest) {
            if (!pixels)
                return;
            const uint32_t ink = PixelOf(pen.colour);
            for (const QPoint& o : StampFor(static_cast<int>(dx64), static_cast<int>(dy64), pen))
                Plot(int64_t{x0} + o.x(), int64_t{y0} + o.y(), ink);
            return;
        }
        double margin = pen.width + 2.0, t0, t1;
        if (!ClipSegmentToBox(x0, y0, x1, y1, -margin, -margin, width + margin, height + margin, t0, t1))
            return;
        double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
        QLineF part(x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy);
        Paint([&](QPainter& painter) {
            painter.setPen(WidePen());
            painter.drawLine(part);
        });
    }

    QPen WidePen() const { return WidePenOf(pen); }

    // The glyph tables of the fonts drawn lately, so that a character is
    // drawn as its glyph without shaping a string for it each time.
    struct RawFontEntry {
        QFont font;
        QRawFont raw;
    };
    static constexpr size_t kRawFonts = 4;
    // Made on the first drawing: most DCs only measure.
    std::vector<RawFontEntry> rawFonts;
    size_t nextRawFont = 0;

    // The font's own face where this thread may draw with it, else one
    // made for the DC and kept among its last few.
    const QRawFont& RawFontFor(const FontData& data)
    {
        if (const QRawFont* here = FaceHere(data))
            return *here;
        const QFont& font = data.font;
        for (const RawFontEntry& entry : rawFonts) {
            if (entry.font == font)
                return entry.raw;
        }
        if (rawFonts.size() < kRawFonts)
            return rawFonts.emplace_back(RawFontEntry{font, QRawFont::fromFont(font)}).raw;
        RawFontEntry& entry = rawFonts[nextRawFont++ % kRawFonts];
        entry = RawFontEntry{font, QRawFont::fromFont(font)};
        return entry.raw;
    }

    // One painter over the pixels for the DC's life: starting a painter
    // costs more than most single drawings. It draws straight into the
    // memory, so pixels written beside it stay in step.
    QImage image;
    std::unique_ptr<QPainter> painter;

    template <typename Fn>
    void Paint(Fn fn)
    {
        if (!pixels)
            return;
        if (!painter) {
            image = QImage(reinterpret_cast<uchar*>(pixels), static_cast<int>(Device(width)),
                           static_cast<int>(Device(height)), rowPixels * 4, QImage::Format_RGB32);
            painter = std::make_unique<QPainter>(&image);
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->scale(scale, scale);
        }
        // Each drawing starts from the painter's first state.
        painter->save();
        if (hasClip)
            painter->setClipRegion(clip);
        fn(*painter);
        painter->restore();
    }
};

PortDC::PortDC(Impl* impl) : impl_(impl) {}

PortDC::~PortDC()
{
    impl_->painter.reset();
    ReleaseSystemFont(impl_->font);
    delete impl_;
}

PortDC* PortDC::NewForPixels(void* pixels, int width, int height, int rowBytes, double scale)
{
    if (!pixels || width <= 0 || height <= 0 || !(scale >= 1 && scale <= 16) ||
        rowBytes / 4 < std::floor(width * scale))
        return nullptr;
    auto* impl = new (std::nothrow) Impl;
    if (!impl)
        return nullptr;
    impl->pixels = static_cast<uint32_t*>(pixels);
    impl->width = width;
    impl->height = height;
    impl->rowPixels = rowBytes / 4;
    impl->scale = scale;
    auto* dc = new (std::nothrow) PortDC(impl);
    if (!dc)
        delete impl;
    return dc;
}

PortDC* PortDC::NewForMeasuring()
{
    auto* impl = new (std::nothrow) Impl;
    if (!impl)
        return nullptr;
    auto* dc = new (std::nothrow) PortDC(impl);
    if (!dc)
        delete impl;
    return dc;
}

bool PortDC::DrawsPixels() const
{
    return impl_->pixels != nullptr;
}

PortPen PortDC::SelectPen(const PortPen& pen)
{
    return std::exchange(impl_->pen, pen);
}

ColorRef PortDC::SelectBrush(ColorRef colour)
{
    return std::exchange(impl_->brush, colour);
}

const PortPen& PortDC::Pen() const { return impl_->pen; }
ColorRef PortDC::Brush() const { return impl_->brush; }
void PortDC::SetTextColor(ColorRef colour) { impl_->text = colour; }
ColorRef PortDC::TextColor() const { return impl_->text; }
void PortDC::SetBackColor(ColorRef colour) { impl_->back = colour; }
ColorRef PortDC::BackColor() const { return impl_->back; }
void PortDC::SetBackgroundMode(BackgroundMode mode) { impl_->backMode = mode; }
BackgroundMode PortDC::GetBackgroundMode() const { return impl_->backMode; }
void PortDC::SetTextAlign(uint32_t flags) { impl_->align = flags; }
uint32_t PortDC::TextAlign() const { return impl_->align; }

FontHandle PortDC::SelectFont(FontHandle font)
{
    // The stock font is made when first measured or drawn with, not to be
    // answered here: most contexts select a font of their own first.
    FontHandle previous = impl_->font;
    RetainSystemFont(font);
    // A replaced font that its owner deleted is gone: answer the stock font's null.
    if (!ReleaseSystemFont(std::exchange(impl_->font, font)))
        previous = nullptr;
    return previous;
}

void PortDC::GetTextMetrics(TextMetrics& out) const
{
    GetSystemFontMetrics(impl_->CurrentFont(), out);
}

void PortDC::GetCharacterAdvances(const char16_t* text, int32_t length, int32_t* dx) const
{
    GetSystemFontAdvances(impl_->CurrentFont(), text, length, dx);
}

int32_t PortDC::GetTextExtent(const char16_t* text, int32_t length) const
{
    if (!text || length <= 0)
        return 0;
    std::vector<int32_t> dx(static_cast<size_t>(length));
    GetCharacterAdvances(text, length, dx.data());
    int64_t width = 0;
    for (int32_t d : dx)
        width += d;
    return static_cast<int32_t>(width);
}

void PortDC::TextOut(int x, int y, const char16_t* text, int32_t length)
{
    Impl& d = *impl_;
    FontHandle font = d.CurrentFont();
    if (!font || !text || length <= 0)
        return;
    std::vector<int32_t> dx(static_cast<size_t>(length));
    GetSystemFontAdvances(font, text, length, dx.data());
    int32_t width = 0;
    for (int32_t a : dx)
        width += a;
    const TextMetrics& m = font->metrics;
    bool useCurrent = d.align & kTextAlignUpdatePosition;
    if (useCurrent) {
        x = d.x;
        y = d.y;
    }
    // Offsets along the baseline and across it, in the text's own frame.
    int32_t along = 0;
    switch (d.align & kTextAlignCenter) {
    case kTextAlignCenter: along = -width / 2; break;
    case kTextAlignRight: along = -width; break;
    default: break;
    }
    int32_t baseline = 0;
    switch (d.align & kTextAlignBaseline) {
    case kTextAlignBaseline: break;
    case kTextAlignBottom: baseline = -m.descent; break;
    default: baseline = m.ascent; break;
    }
    // Escapement turns the baseline counter-clockwise; screen y points down.
    double angle = font->escapement * (M_PI / 1800.0);
    if (useCurrent) {
        int32_t moved = (d.align & kTextAlignCenter) == kTextAlignCenter ? 0
                        : (d.align & kTextAlignRight) ? -width : width;
        d.x = x + static_cast<int>(std::lround(moved * std::cos(angle)));
        d.y = y - static_cast<int>(std::lround(moved * std::sin(angle)));
    }
    QString drawn = FontText(*font, text, length);
    d.Paint([&](QPainter& painter) {
        painter.translate(x, y);
        if (font->escapement)
            painter.rotate(-font->escapement / 10.0);
        if (d.backMode == BackgroundMode::Opaque)
            painter.fillRect(QRect(along, baseline - m.ascent, width, m.height), QColorOf(d.back));
        painter.setPen(QColorOf(d.text));
        int32_t pen = along;
        // Characters the font has a glyph for, one each, go as one run of
        // glyphs at the advances; others are drawn one by one, which finds
        // them in a fallback font.
        const QRawFont& raw = d.RawFontFor(*font);
        if (QVector<quint32> glyphs = raw.glyphIndexesForString(drawn); glyphs.size() == length && !glyphs.contains(0)) {
            QVector<QPointF> positions(length);
            for (int32_t i = 0; i < length; ++i) {
                positions[i] = QPointF(pen, baseline);
                pen += dx[static_cast<size_t>(i)];
            }
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
            return;
        }
        painter.setFont(font->font);
        for (int32_t i = 0; i < length; ++i) {
            int32_t units = drawn[i].isHighSurrogate() && i + 1 < length && drawn[i + 1].isLowSurrogate() ? 2 : 1;
            QString character = units == 2 || !drawn[i].isSurrogate() ? drawn.mid(i, units)
                                                                       : QString(QChar(QChar::ReplacementCharacter));
            painter.drawText(QPoint(pen, baseline), character);
            for (int32_t k = 0; k < units; ++k)
                pen += dx[static_cast<size_t>(i + k)];
            i += units - 1;
        }
    });
}

void PortDC::MoveTo(int x, int y)
{
    impl_->x = x;
    impl_->y = y;
}

POINT PortDC::CurrentPosition() const
{
    return POINT{impl_->x, impl_->y};
}

void PortDC::LineTo(int x, int y)
{
    Impl& d = *impl_;
    if (d.pen.width <= 1)
        d.ThinLine(d.x, d.y, x, y);
    else
        d.WideLine(d.x, d.y, x, y);
    d.x = x;
    d.y = y;
}

void PortDC::Rectangle(int left, int top, int right, int bottom)
{
    Impl& d = *impl_;
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    if (right == left || bottom == top)
        return;
    uint32_t fill = PixelOf(d.brush);
    d.ForEachSpan(left, top, right, bottom, [&](uint32_t* row, int, int x0, int x1) {
        std::fill(row + x0, row + x1, fill);
    });
    if (d.pen.width <= 1) {
        // The outline runs on the rectangle's outermost pixels; each segment
        // leaves its end out, so the closed path paints every corner once.
        int keepX = d.x, keepY = d.y;
        int r = right - 1, b = bottom - 1;
        if (r == left) {
            d.ThinLine(left, top, left, bottom);
        } else if (b == top) {
            d.ThinLine(left, top, right, top);
        } else {
            d.ThinLine(left, top, r, top);
            d.ThinLine(r, top, r, b);
            d.ThinLine(r, b, left, b);
            d.ThinLine(left, b, left, top);
        }
        d.x = keepX;
        d.y = keepY;
        return;
    }
    d.Paint([&](QPainter& painter) {
        painter.setPen(d.WidePen());
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the outermost pixels, as a thin outline would be.
        painter.drawRect(QRectF(left, top, right - 1 - left, bottom - 1 - top));
    });
}

void PortDC::FillRect(const ShortRect& r, ColorRef colour)
{
    uint32_t fill = PixelOf(colour);
    impl_->ForEachSpan(r.left, r.top, r.right, r.bottom, [&](uint32_t* row, int, int x0, int x1) {
        std::fill(row + x0, row + x1, fill);
    });
}

void PortDC::PatBlt(int x, int y, int width, int height, PatternOp op)
{
    if (width <= 0 || height <= 0)
        return;
    uint32_t brush = PixelOf(impl_->brush);
    impl_->ForEachSpan(x, y, x + width, y + height, [&](uint32_t* row, int, int x0, int x1) {
        for (int i = x0; i < x1; ++i) {
            switch (op) {
            case PatternOp::Copy: row[i] = brush; break;
            case PatternOp::Invert: row[i] ^= brush; break;
            case PatternOp::InvertDestination: row[i] ^= 0xFFFFFF; break;
            }
        }
    });
}

void PortDC::StretchPixels(const ShortRect& dst, const uint32_t* src, int srcRowPixels,
                           const ShortRect& srcBlock)
{
    int dw = ShortRectWidth(dst), dh = ShortRectHeight(dst);
    int sw = ShortRectWidth(srcBlock), sh = ShortRectHeight(srcBlock);
    if (!src || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    impl_->ForEachSpan(dst.left, dst.top, dst.right, dst.bottom, [&](uint32_t* row, int y, int x0, int x1) {
        int sy = srcBlock.top + static_cast<int>(static_cast<int64_t>(y - dst.top) * sh / dh);
        const uint32_t* srcRow = src + static_cast<size_t>(sy) * srcRowPixels;
        for (int x = x0; x < x1; ++x) {
            int sx = srcBlock.left + static_cast<int>(static_cast<int64_t>(x - dst.left) * sw / dw);
            row[x] = srcRow[sx] & 0xFFFFFF;
        }
    });
}

bool PortDC::GetClipRegion(Region out) const
{
    if (!impl_->hasClip)
        return false;
    if (out)
        out->area = impl_->clip;
    return true;
}

void PortDC::SelectClipRegion(Region g)
{
    impl_->hasClip = g != nullptr;
    impl_->clip = g ? g->area : QRegion();
    impl_->clipIsBox = impl_->clip.rectCount() == 1;
    impl_->clipBox = impl_->clip.boundingRect();
}

namespace {

ColorRef PaletteColor(QPalette::ColorRole role, ColorRef fallback)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return fallback;
    return ColorRefOf(QGuiApplication::palette().color(QPalette::Active, role));
}

}  // namespace

// The panes' paper is white on every desktop, so what is drawn on it is
// dark on every desktop too: a dark palette's light text would not show.
ColorRef WindowTextColor()
{
    return 0x000000;
}

ColorRef WindowBackgroundColor()
{
    return 0xFFFFFF;
}

ColorRef HighlightColor()
{
    return PaletteColor(QPalette::Highlight, 0xD77800);
}
