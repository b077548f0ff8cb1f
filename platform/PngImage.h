// PNG pictures read as the toolkit's own PNG reader reads them, pixel for
// pixel and in the same format, but never through its image plugins'
// machinery: the first picture that machinery reads without its format named
// loads every image plugin to ask each whether it reads it, and even with its
// format named it first reads what each plugin says it reads.
#pragma once

class QByteArray;
class QImage;

// Null when the bytes are no PNG that can be read.
QImage ReadPngImage(const QByteArray& png);
