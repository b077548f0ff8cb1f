#include "support/PictureFiles.h"

#include <QColor>
#include <QFile>
#include <QRegularExpression>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

uint32_t Read32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

double PictureDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

int HuedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.hsvSaturation() > 150 && c.value() > 100;
        }
    return n;
}

int EdgeBlends(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    auto channels = [&](int x, int y) {
        const QRgb c = rgb.pixel(x, y);
        return std::array<int, 3>{qRed(c), qGreen(c), qBlue(c)};
    };
    auto farthest = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
        int d = 0;
        for (int i = 0; i < 3; ++i)
            d = std::max(d, std::abs(a[i] - b[i]));
        return d;
    };
    auto blends = [&](int x, int y, int dx, int dy) {
        const auto a = channels(x - dx, y - dy), p = channels(x, y), b = channels(x + dx, y + dy);
        for (int i = 0; i < 3; ++i) {
            if (p[i] < std::min(a[i], b[i]) || p[i] > std::max(a[i], b[i]))
                return false;
        }
        return farthest(a, b) >= 64 && farthest(p, a) >= 16 && farthest(p, b) >= 16;
    };
    int n = 0;
    for (int y = 1; y + 1 < rgb.height(); ++y) {
        for (int x = 1; x + 1 < rgb.width(); ++x)
            n += blends(x, y, 1, 0) || blends(x, y, 0, 1);
    }
    return n;
}

std::vector<PdfImage> PdfImages(const QString& path)
{
    std::vector<PdfImage> out;
    const QByteArray pdf = ReadAll(path);
    static const QRegularExpression header(QStringLiteral("/Subtype\\s*/Image"));
    static const QRegularExpression width(QStringLiteral("/Width\\s+(\\d+)"));
    static const QRegularExpression height(QStringLiteral("/Height\\s+(\\d+)"));
    const QString text = QString::fromLatin1(pdf);
    for (auto it = header.globalMatch(text); it.hasNext();) {
        const qsizetype at = it.next().capturedStart();
        const qsizetype dictionaryEnd = pdf.indexOf("stream", at);
        if (dictionaryEnd < 0)
            break;
        const QString dictionary = text.mid(at, dictionaryEnd - at);
        const int w = width.match(dictionary).captured(1).toInt(), h = height.match(dictionary).captured(1).toInt();
        qsizetype start = dictionaryEnd + 6;
        if (start < pdf.size() && pdf[start] == '\r')
            ++start;
        if (start < pdf.size() && pdf[start] == '\n')
            ++start;
        const qsizetype end = pdf.indexOf("endstream", start);
        const QByteArray data = pdf.mid(start, end - start);
        PdfImage found{QImage(), dictionary.contains(QStringLiteral("DCTDecode"))};
        if (found.lossy) {
            found.image = QImage::fromData(data, "JPEG");
        } else if (dictionary.contains(QStringLiteral("FlateDecode")) && w > 0 && h > 0) {
            const int channels = dictionary.contains(QStringLiteral("DeviceGray")) ? 1 : 3;
            std::vector<uint8_t> raw(static_cast<size_t>(w) * h * channels);
            uLongf size = static_cast<uLongf>(raw.size());
            if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(data.constData()),
                           static_cast<uLong>(data.size())) == Z_OK &&
                size == raw.size()) {
                found.image = QImage(w, h, QImage::Format_RGB32);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uint8_t* p = raw.data() + (static_cast<size_t>(y) * w + x) * channels;
                        found.image.setPixel(x, y, channels == 1 ? qRgb(p[0], p[0], p[0]) : qRgb(p[0], p[1], p[2]));
                    }
            }
        }
        out.push_back(found);
    }
    return out;
}

std::vector<QByteArray> MovieFrameBytes(const QString& path)
{
    std::vector<QByteArray> frames;
    const QByteArray movie = ReadAll(path);
    // The chunks of the "movi" list, one after another up to its end.
    const qsizetype list = movie.indexOf("movi");
    if (list < 4)
        return frames;
    const qsizetype end = std::min<qsizetype>(movie.size(), list + Read32(movie, list - 4));
    for (qsizetype at = list + 4; at + 8 <= end;) {
        const uint32_t size = Read32(movie, at + 4);
        if (at + 8 + static_cast<qsizetype>(size) > end)
            break;
        if (movie.mid(at, 4) == "00db")
            frames.push_back(movie.mid(at + 8, size));
        at += 8 + size + (size & 1);
    }
    return frames;
}

uint32_t MovieFrameCount(const QString& path)
{
    return Read32(ReadAll(path), 48);
}

QImage FirstMovieFrame(const QString& path)
{
    const QByteArray movie = ReadAll(path);
    const qsizetype format = movie.indexOf("strf");
    const std::vector<QByteArray> frames = MovieFrameBytes(path);
    if (format < 0 || frames.empty())
        return QImage();
    const int w = static_cast<int>(Read32(movie, format + 12)), h = static_cast<int>(Read32(movie, format + 16));
    const int rowBytes = (3 * w + 3) & ~3;
    if (w <= 0 || h <= 0 || frames[0].size() < static_cast<qsizetype>(rowBytes) * h)
        return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    const auto* bits = reinterpret_cast<const uint8_t*>(frames[0].constData());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = bits + static_cast<size_t>(h - 1 - y) * rowBytes + 3 * x;
            image.setPixel(x, y, qRgb(p[2], p[1], p[0]));
        }
    return image;
}

QImage LastRtfPicture(const QString& path)
{
    const QByteArray rtf = ReadAll(path);
    const qsizetype at = rtf.lastIndexOf("\\pngblip");
    if (at < 0)
        return QImage();
    const qsizetype start = rtf.indexOf(' ', at) + 1;
    const qsizetype end = rtf.indexOf('}', start);
    return QImage::fromData(QByteArray::fromHex(rtf.mid(start, end - start)), "PNG");
}
