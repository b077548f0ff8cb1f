#include "app/ProgramStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <optional>

namespace {

// A standard picture of the style beneath, asked for when first drawn or
// measured. Every request reaches the picture through the public icon calls
// that take a size and a pixel ratio, which hand the picture's own engine
// the very size and ratio this engine was given.
class StandardIconWhenDrawn final : public QIconEngine {
public:
    StandardIconWhenDrawn(const QStyle* style, QStyle::StandardPixmap id, const QStyleOption* option,
                          const QWidget* widget)
        // Only read through: the pointers watch for the objects' end.
        : m_style(const_cast<QStyle*>(style)), m_id(id), m_widget(const_cast<QWidget*>(widget))
    {
        if (option) {
            m_option = *option;
            // It may be gone by then; the widget is watched on its own.
            m_option->styleObject = nullptr;
        }
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state).size();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    // The icon asks for the device pixels of a size at a ratio of at least
    // 1; divided by the ratio and rounded they are that size again.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return scale > 1.0 ? Icon().pixmap(size / scale, scale, mode, state) : pixmap(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("StandardIconWhenDrawn"); }
    QIconEngine* clone() const override { return new StandardIconWhenDrawn(*this); }

private:
    const QIcon& Icon()
    {
        if (!m_read) {
            m_read = true;
            // The style may have gone with the application's change of style:
            // the application's own then draws it.
            const QStyle* style = m_style ? m_style.data() : QApplication::style();
            if (style)
                m_icon = style->standardIcon(m_id, m_option ? &*m_option : nullptr, m_widget);
        }
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_id;
    QPointer<QWidget> m_widget;
    std::optional<QStyleOption> m_option;
    bool m_read = false;
    QIcon m_icon;
};

}  // namespace

QIcon ProgramStyle::standardIcon(StandardPixmap id, const QStyleOption* option, const QWidget* widget) const
{
    // A plain option is kept for then; one of a kind of its own is not.
    if ((id == SP_ToolBarHorizontalExtensionButton || id == SP_ToolBarVerticalExtensionButton) &&
        (!option || option->type == QStyleOption::SO_Default))
        return QIcon(new StandardIconWhenDrawn(baseStyle(), id, option, widget));
    return QProxyStyle::standardIcon(id, option, widget);
}
