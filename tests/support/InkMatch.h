// Where the dark ink of one picture (a line of the equation pane, say)
// lies in another (a printed page, an exported picture): text and rules
// are dark and grey, so that coloured swatches, pale paper and grids count
// neither way. Used to show that an output holds what the pane shows.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <ostream>
#include <vector>

// Dark and nearly grey: formula text, values, table rules.
bool IsDarkInk(QRgb pixel);

// The rows of a picture that hold ink, gathered into bands: a band ends at
// gap rows without ink. Each band's rectangle is its ink's bounding box.
std::vector<QRect> InkBands(const QImage& picture, int gap = 4);

struct InkPlacement {
    QPoint at;           // the offset of the template in the picture
    double covered = 0;  // share of the template's ink within a pixel of the picture's
    double extra = 1;    // share of the picture's ink under the template's box not within a pixel of the template's
    int ink = 0;         // the template's ink pixels
};
std::ostream& operator<<(std::ostream& out, const InkPlacement& p);

// The template's ink placed at every offset in offsets over the picture:
// the offset that covers most of it, and how well it agrees there.
InkPlacement FindInk(const QImage& templ, const QImage& picture, const QRect& offsets);
