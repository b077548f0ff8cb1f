// The text another program offers on the clipboard: its plain text, or,
// where it offers only a web page's markup (a spreadsheet's cell, a formula
// copied from a web page), the text the markup shows, its raised and
// lowered runs written as ^(...) and _(...) so that x<sup>2</sup> stays a
// square.
#pragma once

#include <QString>

class QMimeData;

// Empty when the data holds neither.
QString MimeDataText(const QMimeData* data);
// Whether the data offers text of either kind, empty or not.
bool MimeDataOffersText(const QMimeData* data);
