// The graph pane's way of showing its pixels: with a second view only the
// views show them, on button face. The toolkit splits so large a clipped
// drawing into parts for its QThreadPool and waits for them, so the pixels
// the pane writes again after one paint were last read on its threads.
#include "platform/WindowPaint.h"
#include "support/TestApp.h"
#include "support/TestRect.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

// Two views side by side with a gap between them, as a pane with a second
// view has.
class ViewsPane : public QWidget {
public:
    ViewsPane() : pixels(kWidth * kHeight), views(NewRegion())
    {
        Region second = NewRegion();
        SetRegionToRect(views, Rect(0, 0, kHeight, 190));
        SetRegionToRect(second, Rect(0, 210, kHeight, kWidth));
        UnionRegions(views, second, views);
        DisposeRegion(second);
        resize(kWidth, kHeight);
    }
    ~ViewsPane() override { DisposeRegion(views); }

    std::vector<uint32_t> pixels;
    Region views;

protected:
    void paintEvent(QPaintEvent*) override
    {
        WindowPaintScope scope(this);
        shown = PaintPixelsToWindow(this, reinterpret_cast<const uint8_t*>(pixels.data()), kWidth, kHeight,
                                    kWidth * 4, views);
    }

public:
    bool shown = false;
};

TEST(WindowPaint, TheViewsShowThePixelsAsTheyAreAtEachPaint)
{
    TestApp();
    ViewsPane pane;
    const QRgb buttonFace = pane.palette().button().color().rgb();
    for (const QRgb colour : {qRgb(200, 30, 30), qRgb(30, 30, 200), qRgb(30, 160, 30)}) {
        std::fill(pane.pixels.begin(), pane.pixels.end(), colour);
        const QImage image = pane.grab().toImage();
        ASSERT_TRUE(pane.shown);
        ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
        for (const int y : {0, kHeight / 2, kHeight - 1}) {
            EXPECT_EQ(image.pixel(0, y), colour) << y;
            EXPECT_EQ(image.pixel(189, y), colour) << y;
            EXPECT_EQ(image.pixel(190, y), buttonFace) << y;
            EXPECT_EQ(image.pixel(209, y), buttonFace) << y;
            EXPECT_EQ(image.pixel(210, y), colour) << y;
            EXPECT_EQ(image.pixel(kWidth - 1, y), colour) << y;
        }
    }
}

}  // namespace
