/*
 * Reads back files the program wrote and scores pictures, using byte and regular-expression scans
 * rather than full parsers. The PDF readers decode image streams as JPEG or deflated raw pixels,
 * and turn each page's text through its fonts' ToUnicode maps, after indexing stream objects by
 * number. The movie readers walk the chunks of a RIFF "movi" list and turn bottom-up BGR frames
 * into images; the RTF reader takes the last PNG picture. PictureDifference, HuedPixels and
 * EdgeBlends measure images without any file.
 */
#include "support/PictureFiles.h"

#include <QColor>
#include <QFile>
#include <QRegularExpression>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

namespace {

uint32_t Read32(const QByteArray& b, qsizetype at)
{
    // Reads out of range return 0, so a cut-short file reads its sizes and counts as 0.
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    // Little-endian. The top byte is widened before its shift so it does not go through a signed
    // int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, which every reader here treats as having no
    // content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

double PictureDifference(const QImage& a, const QImage& b)
{
    // Different sizes or a null picture score 255, the most a channel can differ.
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
    // The mean absolute channel difference, 0 to 255: equal pictures give 0; black against white
    // gives 255.
    return sum / (3.0 * x.width() * x.height());
}

int HuedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Saturated and bright: (255, 0, 0) has saturation 255 and value 255 and counts; (100,
            // 0, 0) has value 100 and does not.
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
            // The middle pixel must lie between its two neighbours on every channel.
            if (p[i] < std::min(a[i], b[i]) || p[i] > std::max(a[i], b[i]))
                return false;
        }
        // The neighbours must differ by 64 or more on some channel, and the middle must be 16 from
        // each. Black, mid grey, white counts; a straight jump from black to white does not.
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
    // Latin-1 gives one character per byte, so offsets in text and in pdf agree.
    const QString text = QString::fromLatin1(pdf);
    for (auto it = header.globalMatch(text); it.hasNext();) {
        const qsizetype at = it.next().capturedStart();
        const qsizetype dictionaryEnd = pdf.indexOf("stream", at);
        // With no "stream" after an image header, the scan ends.
        if (dictionaryEnd < 0)
            break;
        const QString dictionary = text.mid(at, dictionaryEnd - at);
        const int w = width.match(dictionary).captured(1).toInt(), h = height.match(dictionary).captured(1).toInt();
        // Skips the keyword's six letters and the optional CR and LF that end its line.
        qsizetype start = dictionaryEnd + 6;
        if (start < pdf.size() && pdf[start] == '\r')
            ++start;
        if (start < pdf.size() && pdf[start] == '\n')
            ++start;
        const qsizetype end = pdf.indexOf("endstream", start);
        const QByteArray data = pdf.mid(start, end - start);
        // DCTDecode marks JPEG data, decoded directly; it sets lossy.
        PdfImage found{QImage(), dictionary.contains(QStringLiteral("DCTDecode"))};
        if (found.lossy) {
            found.image = QImage::fromData(data, "JPEG");
        } else if (dictionary.contains(QStringLiteral("FlateDecode")) && w > 0 && h > 0) {
            // Gray is one byte per pixel and anything else is read as three, each 8 bits.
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

namespace {

// Every stream object of a PDF by its number: its dictionary and its bytes,
// inflated when they are deflated.
struct PdfObject {
    QByteArray dictionary, data;
};

std::map<int, PdfObject> PdfStreams(const QByteArray& pdf)
{
    std::map<int, PdfObject> objects;
    // Only objects of generation 0 whose body opens with a dictionary are found.
    static const QRegularExpression object(QStringLiteral("(\\d+) 0 obj\\s*<<"));
    const QString text = QString::fromLatin1(pdf);
    for (auto it = object.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedEnd();
        const qsizetype stream = pdf.indexOf("stream", start), end = pdf.indexOf("endobj", start);
        PdfObject found;
        // When "endobj" comes before any "stream", the object is a dictionary alone with empty
        // data.
        if (stream < 0 || (end >= 0 && end < stream)) {
            found.dictionary = pdf.mid(start, end - start);
        } else {
            found.dictionary = pdf.mid(start, stream - start);
            qsizetype from = stream + 6;
            from += from < pdf.size() && pdf[from] == '\r';
            from += from < pdf.size() && pdf[from] == '\n';
            found.data = pdf.mid(from, pdf.indexOf("endstream", from) - from);
            // Image streams stay compressed for PdfImages; other deflated streams are inflated
            // here.
            if (found.dictionary.contains("FlateDecode") && !found.dictionary.contains("/Image")) {
                // Room for 20 times the input plus 1024 bytes; if the output needs more,
                // uncompress fails and the bytes stay compressed.
                std::vector<uint8_t> out(found.data.size() * 20 + 1024);
                uLongf size = static_cast<uLongf>(out.size());
                if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(found.data.constData()),
                               static_cast<uLong>(found.data.size())) == Z_OK)
                    found.data = QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(size));
            }
        }
        // A later object with the same number replaces the earlier one.
        objects[m.captured(1).toInt()] = found;
    }
    return objects;
}

// A font's codes to their text, from its ToUnicode map: single codes and
// ranges, a range to a run of characters or to a list.
std::map<uint32_t, QString> PdfCharacterMap(const QByteArray& cmap)
{
    std::map<uint32_t, QString> map;
    auto hex = [](const QString& digits) {
        QString text;
        // Every four hex digits make one UTF-16 unit: eight digits give two, and a tail of fewer
        // than four is dropped.
        for (qsizetype i = 0; i + 4 <= digits.size(); i += 4)
            text += QChar(static_cast<char16_t>(digits.mid(i, 4).toUInt(nullptr, 16)));
        return text;
    };
    const QString text = QString::fromLatin1(cmap);
    // Multiline anchoring needs the line to end after the second item, so a range line with a
    // third item never reads as a single code.
    static const QRegularExpression single(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*$"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression range(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(<[0-9A-Fa-f]+>|\\[[^\\]]*\\])"));
    static const QRegularExpression item(QStringLiteral("<([0-9A-Fa-f]+)>"));
    // The shared prefix finds both block kinds; 12 characters tell whether the block holds ranges.
    for (qsizetype at = text.indexOf(QStringLiteral("beginbf")); at >= 0; at = text.indexOf(QStringLiteral("beginbf"), at + 1)) {
        const bool isRange = text.mid(at, 12) == QStringLiteral("beginbfrange");
        const qsizetype end = text.indexOf(QStringLiteral("endbf"), at);
        const QString block = text.mid(at, end - at);
        if (!isRange) {
            for (auto it = single.globalMatch(block); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                map[m.captured(1).toUInt(nullptr, 16)] = hex(m.captured(2));
            }
            continue;
        }
        for (auto it = range.globalMatch(block); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const uint32_t first = m.captured(1).toUInt(nullptr, 16), last = m.captured(2).toUInt(nullptr, 16);
            const QString target = m.captured(3);
            if (target.startsWith(u'[')) {
                uint32_t code = first;
                // List form: codes from first take successive list items until the list or the
                // range runs out.
                for (auto items = item.globalMatch(target); items.hasNext() && code <= last; ++code)
                    map[code] = hex(items.next().captured(1));
            } else {
                QString base = hex(target.mid(1, target.size() - 2));
                for (uint32_t code = first; code <= last && !base.isEmpty(); ++code) {
                    map[code] = base;
                    // Run form: each code past first gets the previous text with its last unit
                    // raised by one; an empty target maps nothing.
                    base.back() = QChar(static_cast<char16_t>(base.back().unicode() + 1));
                }
            }
        }
    }
    return map;
}

}  // namespace

QString PdfText(const QString& path)
{
    const std::map<int, PdfObject> objects = PdfStreams(ReadAll(path));
    // Each page's first /Contents reference as a single object number; [^s] keeps /Pages from
    // matching.
    static const QRegularExpression pageContents(QStringLiteral("/Type\\s*/Page[^s][\\s\\S]*?/Contents\\s+(\\d+)"));
    static const QRegularExpression toUnicode(QStringLiteral("/ToUnicode\\s+(\\d+)"));
    static const QRegularExpression operation(
        QStringLiteral("/F(\\d+)\\s+[-\\d.]+\\s+Tf|<([0-9A-Fa-f]*)>|(BT|ET)\\b"));
    const QString whole = QString::fromLatin1(ReadAll(path));
    std::map<int, std::map<uint32_t, QString>> fonts;
    QString text;
    for (auto pages = pageContents.globalMatch(whole); pages.hasNext();) {
        const auto content = objects.find(pages.next().captured(1).toInt());
        if (content == objects.end())
            continue;
        const std::map<uint32_t, QString>* font = nullptr;
        for (auto it = operation.globalMatch(QString::fromLatin1(content->second.data)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (!m.captured(1).isEmpty()) {
                // Fonts are named after their objects.
                const int number = m.captured(1).toInt();
                // Each font's map is built once and cached. A font with no object or no ToUnicode
                // map gets an empty map, so each of its codes becomes U+FFFD.
                if (!fonts.count(number)) {
                    const auto fontObject = objects.find(number);
                    const QRegularExpressionMatch map =
                        fontObject == objects.end()
                            ? QRegularExpressionMatch()
                            : toUnicode.match(QString::fromLatin1(fontObject->second.dictionary));
                    const auto cmap = map.hasMatch() ? objects.find(map.captured(1).toInt()) : objects.end();
                    fonts[number] = cmap == objects.end() ? std::map<uint32_t, QString>() : PdfCharacterMap(cmap->second.data);
                }
                font = &fonts[number];
            } else if (!m.captured(3).isEmpty()) {
                // Every BT and every ET adds a line break.
                text += u'\n';
            } else if (font) {
                const QString digits = m.captured(2);
                // Codes are read four hex digits at a time; a shorter tail is dropped.
                for (qsizetype i = 0; i + 4 <= digits.size(); i += 4) {
                    const auto c = font->find(digits.mid(i, 4).toUInt(nullptr, 16));
                    text += c == font->end() ? QString(QChar(0xFFFD)) : c->second;
                }
            }
        }
        // A form feed ends each page, even one with no text.
        text += u'\f';
    }
    return text;
}

std::vector<QByteArray> MovieFrameBytes(const QString& path)
{
    std::vector<QByteArray> frames;
    const QByteArray movie = ReadAll(path);
    // The chunks of the "movi" list, one after another up to its end.
    const qsizetype list = movie.indexOf("movi");
    // The list's size lies in the four bytes before its tag, so a tag nearer the start is
    // rejected.
    if (list < 4)
        return frames;
    // The size counts from the "movi" tag; the end is clipped to the file.
    const qsizetype end = std::min<qsizetype>(movie.size(), list + Read32(movie, list - 4));
    for (qsizetype at = list + 4; at + 8 <= end;) {
        const uint32_t size = Read32(movie, at + 4);
        // A chunk that runs past the list's end stops the walk.
        if (at + 8 + static_cast<qsizetype>(size) > end)
            break;
        // Only chunks tagged "00db" are kept; others are stepped over.
        if (movie.mid(at, 4) == "00db")
            frames.push_back(movie.mid(at + 8, size));
        // Chunks are padded to an even size: a 5-byte chunk moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return frames;
}

uint32_t MovieFrameCount(const QString& path)
{
    // 0 when the file is unreadable or shorter than 52 bytes.
    return Read32(ReadAll(path), 48);
}

std::vector<QImage> MovieFrames(const QString& path)
{
    std::vector<QImage> images;
    const QByteArray movie = ReadAll(path);
    const qsizetype format = movie.indexOf("strf");
    if (format < 0)
        return images;
    // The width and height are read at fixed offsets after the first "strf" tag.
    const int w = static_cast<int>(Read32(movie, format + 12)), h = static_cast<int>(Read32(movie, format + 16));
    // Rows are padded to four bytes: a width of 5 needs 15 bytes and takes 16.
    const int rowBytes = (3 * w + 3) & ~3;
    if (w <= 0 || h <= 0)
        return images;
    for (const QByteArray& frame : MovieFrameBytes(path)) {
        // A frame too short for the picture gives a null image, so indices still match
        // MovieFrameBytes.
        if (frame.size() < static_cast<qsizetype>(rowBytes) * h) {
            images.emplace_back();
            continue;
        }
        QImage image(w, h, QImage::Format_RGB32);
        const auto* bits = reinterpret_cast<const uint8_t*>(frame.constData());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows are stored bottom-up with each pixel as blue, green, red.
                const uint8_t* p = bits + static_cast<size_t>(h - 1 - y) * rowBytes + 3 * x;
                image.setPixel(x, y, qRgb(p[2], p[1], p[0]));
            }
        images.push_back(image);
    }
    return images;
}

QImage FirstMovieFrame(const QString& path)
{
    const std::vector<QImage> frames = MovieFrames(path);
    // Every frame is decoded to return the first; a movie with none gives a null image.
    return frames.empty() ? QImage() : frames.front();
}

QImage LastRtfPicture(const QString& path)
{
    const QByteArray rtf = ReadAll(path);
    const qsizetype at = rtf.lastIndexOf("\\pngblip");
    if (at < 0)
        return QImage();
    // The hex runs from after the first space past the keyword to the next closing brace; fromHex
    // skips line breaks and other non-hex characters within it.
    const qsizetype start = rtf.indexOf(' ', at) + 1;
    const qsizetype end = rtf.indexOf('}', start);
    return QImage::fromData(QByteArray::fromHex(rtf.mid(start, end - start)), "PNG");
}
