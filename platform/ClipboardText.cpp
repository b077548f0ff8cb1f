/*
 * Turns clipboard data into plain text. Plain text is taken over markup. Markup is laid out in a
 * QTextDocument and read back fragment by fragment.
 */
#include "platform/ClipboardText.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

namespace {

QString TextOfMarkup(const QString& html)
{
    QTextDocument page;
    page.setHtml(html);
    QString text;
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        // One line feed between blocks, none before the first.
        if (block != page.begin())
            text += u'\n';
        for (auto run = block.begin(); !run.atEnd(); ++run) {
            const QTextFragment fragment = run.fragment();
            // A picture stands in the text as a mark of its own.
            if (fragment.charFormat().isImageFormat())
                continue;
            switch (fragment.charFormat().verticalAlignment()) {
            case QTextCharFormat::AlignSuperScript:
                text += QStringLiteral("^(") + fragment.text() + u')';
                break;
            case QTextCharFormat::AlignSubScript:
                text += QStringLiteral("_(") + fragment.text() + u')';
                break;
            default:
                text += fragment.text();
                break;
            }
        }
    }
    // The page's blank lines around its text are none of it.
    return text.trimmed();
}

}  // namespace

QString MimeDataText(const QMimeData* data)
{
    if (!data)
        return {};
    if (data->hasText())
        return data->text();
    return data->hasHtml() ? TextOfMarkup(data->html()) : QString();
}

bool MimeDataOffersText(const QMimeData* data)
{
    // True for data offering empty text.
    return data && (data->hasText() || data->hasHtml());
}
