// Pictures as the program writes them into files (PDF prints, AVI movies,
// RTF documents) read back, and pictures compared, for the tests of the
// roads a picture of the graph pane takes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

// The mean difference of the colour channels, 0 to 255; 255 when the sizes
// differ or there is no picture.
double PictureDifference(const QImage& a, const QImage& b);
// Pixels of strong hue (saturation above 150, value above 100).
int HuedPixels(const QImage& image);
// Pixels of a sharp edge that hold a blend of its two sides, as an
// antialiased edge does: between the pixels on either side of them
// (across or down) in every channel, at least 16 from each, the sides at
// least 64 apart.
int EdgeBlends(const QImage& image);

// The image XObjects of a PDF file, decoded: JPEG ones as they are,
// deflated ones from their rows of grey or RGB bytes.
struct PdfImage {
    QImage image;
    bool lossy;
};
std::vector<PdfImage> PdfImages(const QString& path);
// The text a PDF file shows, read through its fonts' maps to characters:
// page by page, each ended by a form feed, each piece of text set apart by
// a line end.
QString PdfText(const QString& path);

// The frames of an AVI file of uncompressed frames, each as its bytes; the
// frame count its header gives; its 24-bit frames as pictures, in order (a
// null picture for a frame too short for its size).
std::vector<QByteArray> MovieFrameBytes(const QString& path);
uint32_t MovieFrameCount(const QString& path);
std::vector<QImage> MovieFrames(const QString& path);
QImage FirstMovieFrame(const QString& path);

// The last PNG picture an RTF file carries.
QImage LastRtfPicture(const QString& path);
