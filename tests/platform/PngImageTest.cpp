// PNG pictures read past the toolkit's image plugins come out as the
// toolkit's own PNG reader gives them: the same format and the same pixels,
// for every kind of PNG its writer makes, for damaged files, and for every
// picture built into the program.
#include "platform/PngImage.h"
#include "platform/ProgramResources.h"
#include "support/TestApp.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDirIterator>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace png_image {

// A picture whose every pixel differs from its neighbours, with alpha from
// clear to opaque where the format has it.
QImage Pattern(QImage::Format format, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x * y * 3) & 255,
                                       (x * 29 + y * 13) & 255));
    return image.convertToFormat(format);
}

// The toolkit's writer's PNG of the picture.
QByteArray Written(const QImage& image, bool interlaced = false, const char* text = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setProgressiveScanWrite(interlaced);
    if (text)
        writer.setText(QStringLiteral("Comment"), QString::fromLatin1(text));
    writer.write(image);
    return bytes;
}

// The toolkit's own reading, the reference.
QImage ToolkitRead(const QByteArray& bytes)
{
    return QImage::fromData(bytes, "PNG");
}

void ExpectReadAsToolkitReads(const QByteArray& bytes, const std::string& what)
{
    const QImage expected = ToolkitRead(bytes);
    const QImage read = ReadPngImage(bytes);
    EXPECT_EQ(read.isNull(), expected.isNull()) << what;
    EXPECT_EQ(read.format(), expected.format()) << what;
    EXPECT_EQ(read.size(), expected.size()) << what;
    EXPECT_TRUE(read == expected) << what;
}

TEST(PngImageTest, EveryKindOfPngReadsAsTheToolkitReadsIt)
{
    TestApp();
    const struct {
        QImage::Format format;
        const char* name;
    } kinds[] = {
        {QImage::Format_RGB32, "RGB"},
        {QImage::Format_ARGB32, "RGB and alpha"},
        {QImage::Format_ARGB32_Premultiplied, "premultiplied"},
        {QImage::Format_Grayscale8, "grey"},
        {QImage::Format_Grayscale16, "16-bit grey"},
        {QImage::Format_Indexed8, "palette"},
        {QImage::Format_Mono, "two colours"},
        {QImage::Format_RGBA64, "16-bit RGB and alpha"},
        {QImage::Format_RGBX64, "16-bit RGB"},
    };
    for (const auto& kind : kinds) {
        for (QSize size : {QSize(1, 1), QSize(16, 16), QSize(9, 16), QSize(37, 5), QSize(256, 128)}) {
            const QImage image = Pattern(kind.format, size.width(), size.height());
            const std::string what = std::string(kind.name) + " " + std::to_string(size.width()) + "x" +
                                     std::to_string(size.height());
            ExpectReadAsToolkitReads(Written(image), what);
            ExpectReadAsToolkitReads(Written(image, true), what + " interlaced");
            ExpectReadAsToolkitReads(Written(image, false, "a comment"), what + " with text");
            // A colour space stored with the picture.
            QImage spaced = image;
            spaced.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
            ExpectReadAsToolkitReads(Written(spaced), what + " in another colour space");
        }
    }
}

TEST(PngImageTest, ADamagedPngReadsAsTheToolkitReadsIt)
{
    TestApp();
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        const QByteArray whole = Written(Pattern(format, 40, 30));
        // Cut anywhere: in the signature, the header, the pixels, the end.
        for (int length = 0; length < whole.size(); length += length < 64 ? 1 : 7)
            ExpectReadAsToolkitReads(whole.left(length), "cut at " + std::to_string(length));
        // A byte changed anywhere.
        for (int at = 0; at < whole.size(); at += 3) {
            QByteArray changed = whole;
            changed[at] = static_cast<char>(changed[at] ^ 0x5A);
            ExpectReadAsToolkitReads(changed, "byte " + std::to_string(at) + " changed");
        }
    }
    ExpectReadAsToolkitReads(QByteArray(), "no bytes");
    ExpectReadAsToolkitReads(QByteArray("\x89PNG\r\n\x1a\n", 8), "the signature alone");
    ExpectReadAsToolkitReads(QByteArray(200, 'x'), "no PNG");
}

TEST(PngImageTest, TheProgramsPicturesReadAsTheToolkitReadsThem)
{
    TestApp();
    RegisterProgramResources();
    int pictures = 0;
    for (QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (path.startsWith(QStringLiteral(":/qt-project.org")))
            continue;
        const QImage expected(path, "PNG");
        ASSERT_FALSE(expected.isNull()) << path.toStdString();
        const QImage read = ReadProgramPicture(path);
        EXPECT_EQ(read.format(), expected.format()) << path.toStdString();
        EXPECT_TRUE(read == expected) << path.toStdString();
        ++pictures;
    }
    EXPECT_GE(pictures, 28);
    EXPECT_TRUE(ReadProgramPicture(QStringLiteral(":/bitmaps/no-such-picture.png")).isNull());
}

}  // namespace png_image
