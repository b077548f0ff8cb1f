// The width a text box's text is laid out at.
#include "editor/TextBoxLayout.h"

#include "editor/COurEdit.h"
#include "editor/TextBlock.h"
#include "editor/TextBlocks.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

// Half of Qt's page bottom: an edit between two checks (a key, a line) adds
// far less.
constexpr qreal kTallestText = qreal(1 << 22);
constexpr qreal kWidestText = qreal(1 << 22);

// The tallest line any of the text's formats makes.
qreal TallestLine(const QTextDocument* text)
{
    qreal tallest = QFontMetricsF(text->defaultFont()).lineSpacing();
    qreal margins = 0;
    for (const QTextFormat& format : text->allFormats()) {
        if (format.isCharFormat()) {
            const QFont font = format.toCharFormat().font().resolve(text->defaultFont());
            tallest = std::max(tallest, QFontMetricsF(font).lineSpacing());
        } else if (format.isBlockFormat()) {
            const QTextBlockFormat block = format.toBlockFormat();
            margins = std::max(margins, block.topMargin() + block.bottomMargin() + block.lineHeight());
        }
    }
    return tallest + 1 + margins;
}

struct Measure {
    qreal height = 0;
    qreal characters = 0;  // laid out before the height passed the bound
};

// The text's height at the width, as the document lays its blocks out, up to
// the first line past the bound.
Measure MeasureUpTo(const QTextDocument* text, qreal width, qreal bound)
{
    Measure m;
    m.height = 2 * text->documentMargin();
    const qreal lineWidth = std::max<qreal>(1, width - 2 * text->documentMargin());
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        m.height += format.topMargin() + format.bottomMargin();
        QTextLayout layout(block.text(), text->defaultFont());
        layout.setTextOption(text->defaultTextOption());
        layout.setFormats(block.textFormats());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max<qreal>(1, lineWidth - format.leftMargin() - format.rightMargin()));
            m.height += line.height() + 1;
            if (m.height > bound) {
                m.characters += line.textStart() + line.textLength();
                return m;
            }
        }
        layout.endLayout();
        m.characters += block.length();
    }
    return m;
}

}  // namespace

qreal SafeTextWidth(const QTextDocument* text, qreal width)
{
    width = std::clamp<qreal>(width, 1, kWidestText);
    const qreal characters = text->characterCount();
    // Every line holds a character at least.
    if ((characters + text->blockCount()) * TallestLine(text) <= kTallestText)
        return width;
    for (int tries = 0; tries < 8 && width < kWidestText; ++tries) {
        const Measure m = MeasureUpTo(text, width, kTallestText);
        if (m.height <= kTallestText)
            return width;
        // The height falls about as the width grows; what was not laid out
        // before the bound counts in proportion.
        const qreal over = characters / std::max<qreal>(1, m.characters);
        width = std::min(kWidestText, width * over * 1.25);
    }
    return width;
}

void SetTextBoxWidth(TextBlock* block, qreal width)
{
    QTextDocument* text = BlockText(block);
    width = std::max<qreal>(1, width);
    const bool laidOut = !text->pageSize().isNull();
    if (laidOut && block->askedWidth == width && text->size().height() <= kTallestText)
        return;
    block->askedWidth = width;
    const int safe = qRound(SafeTextWidth(text, width));
    block->wrapWidth = safe;
    // A box lays the text out at its wrap width, now and whenever it
    // resizes; without one the text is laid out at that width itself.
    if (block->box) {
        if (!laidOut || block->box->lineWrapColumnOrWidth() != safe)
            block->box->setLineWrapColumnOrWidth(safe);
    } else if (!laidOut || text->pageSize().width() != safe) {
        text->setTextWidth(safe);
    }
}

void SuspendTextLayout(QTextDocument* text)
{
    text->setPageSize(QSizeF(0, 0));
}
