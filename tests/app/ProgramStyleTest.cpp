// The program's style draws the bars' overflow buttons as the style beneath
// it does, although it reads their pictures only when they are first drawn.
#include "app/ProgramStyle.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace program_style {

constexpr QStyle::StandardPixmap kOverflowPictures[] = {QStyle::SP_ToolBarHorizontalExtensionButton,
                                                        QStyle::SP_ToolBarVerticalExtensionButton};

// The pixels and the pixel ratio of a picture, to compare.
struct Drawn {
    QImage pixels;
    qreal ratio;
    bool operator==(const Drawn& other) const { return pixels == other.pixels && ratio == other.ratio; }
};

Drawn PixmapOf(const QIcon& icon, int side, qreal ratio, QIcon::Mode mode, QIcon::State state)
{
    const QPixmap pixmap = icon.pixmap(QSize(side, side), ratio, mode, state);
    return {pixmap.toImage(), pixmap.devicePixelRatio()};
}

// The icon painted into a rectangle of an image of the given pixel ratio.
QImage PaintedBy(const QIcon& icon, const QRect& rect, qreal ratio, QIcon::Mode mode)
{
    QImage image(QSize(40, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    icon.paint(&painter, rect, Qt::AlignCenter, mode);
    return image;
}

TEST(ProgramStyleTest, OverflowPicturesDrawAsTheStyleBeneathDrawsThem)
{
    TestApp();
    ProgramStyle style;
    // Without an option, and with a plain one as the bars give it, either way.
    QStyleOption leftToRight;
    QStyleOption rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    const QStyleOption* options[] = {nullptr, &leftToRight, &rightToLeft};
    for (QStyle::StandardPixmap id : kOverflowPictures) {
        for (const QStyleOption* option : options) {
            const QIcon own = style.baseStyle()->standardIcon(id, option, nullptr);
            const QIcon drawn = style.standardIcon(id, option, nullptr);
            ASSERT_FALSE(own.isNull());
            EXPECT_FALSE(drawn.isNull());
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                EXPECT_EQ(drawn.availableSizes(mode, QIcon::Off), own.availableSizes(mode, QIcon::Off));
                for (QIcon::State state : {QIcon::Off, QIcon::On})
                    for (int side : {6, 8, 12, 16, 21, 32, 40})
                        for (qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0})
                            EXPECT_TRUE(PixmapOf(drawn, side, ratio, mode, state) ==
                                        PixmapOf(own, side, ratio, mode, state))
                                << id << " side " << side << " ratio " << ratio << " mode " << mode;
                for (QSize size : {QSize(8, 8), QSize(16, 16), QSize(12, 20), QSize(40, 40)})
                    EXPECT_EQ(drawn.actualSize(size, mode), own.actualSize(size, mode)) << size.width();
                for (qreal ratio : {1.0, 1.5, 2.0})
                    for (QRect rect : {QRect(0, 0, 16, 16), QRect(3, 5, 12, 20), QRect(0, 0, 40, 40)})
                        EXPECT_EQ(PaintedBy(drawn, rect, ratio, mode), PaintedBy(own, rect, ratio, mode))
                            << id << " ratio " << ratio << " width " << rect.width();
            }
        }
    }
}

// A window too narrow for its menu titles and its tool bar, on screen.
std::unique_ptr<QMainWindow> NarrowWindow()
{
    auto frame = std::make_unique<QMainWindow>();
    for (const char* title : {"File", "Edit", "View", "Insert", "Graph", "Format", "Window", "Help"})
        frame->menuBar()->addMenu(QString::fromLatin1(title));
    auto* bar = new QToolBar(frame.get());
    for (int i = 0; i < 12; ++i)
        bar->addAction(QStringLiteral("Tool %1").arg(i));
    frame->addToolBar(bar);
    frame->resize(160, 120);
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get()))
        return nullptr;
    return frame;
}

QImage Shown(QMainWindow& frame)
{
    // The overflow buttons must be showing, or the pictures compared are none.
    for (const char* name : {"qt_menubar_ext_button", "qt_toolbar_ext_button"}) {
        const auto* button = frame.findChild<QToolButton*>(QString::fromLatin1(name));
        if (!button || !button->isVisible())
            return {};
    }
    return frame.grab().toImage();
}

TEST(ProgramStyleTest, ABarsOverflowButtonsShowAsWithTheStyleBeneath)
{
    QApplication& app = TestApp();
    const QString styleName = app.style()->name();
    const std::unique_ptr<QMainWindow> plain = NarrowWindow();
    ASSERT_TRUE(plain);
    const QImage expected = Shown(*plain);
    ASSERT_FALSE(expected.isNull());
    QApplication::setStyle(new ProgramStyle);
    const std::unique_ptr<QMainWindow> styled = NarrowWindow();
    const QImage seen = styled ? Shown(*styled) : QImage();
    // The later tests of this process meet the style they met before.
    QApplication::setStyle(QStyleFactory::create(styleName));
    ASSERT_FALSE(seen.isNull());
    EXPECT_EQ(seen, expected);
}

}  // namespace program_style
