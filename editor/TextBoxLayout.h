// The width a text box's text is laid out at.
//
// Qt lays a text out on one page without end, and loops for ever once a line
// passes that page's bottom, some 8.4 million pixels down: a few megabytes of
// text in a narrow box reach it. So a text is laid out no narrower than keeps
// its height well above that bottom, measured first, line by line, up to a
// bound rather than to its end.
#pragma once

#include <QtGlobal>

class QTextDocument;
struct TextBlock;

// The width (at least 1 pixel) or, where the text's height would pass the
// bound, the narrowest that keeps it within.
qreal SafeTextWidth(const QTextDocument* text, qreal width);
// Lays the block's text out at the safe width for the width, through its box
// when it has one; nothing is laid out again while the width stays and the
// height keeps within the bound.
void SetTextBoxWidth(TextBlock* block, qreal width);
// The text is not laid out until the next SetTextBoxWidth: while a block is
// read, pasted or reformatted, which could otherwise pass the bound at once.
void SuspendTextLayout(QTextDocument* text);
