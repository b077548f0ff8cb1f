#include "platform/PngImage.h"

#include "platform/PngInput.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <csetjmp>
#include <vector>

// libpng reports errors by longjmp: the functions that set the return point
// hold only plain data, and what the reading allocates belongs to callers
// whose objects outlive the jump.

namespace {

// Larger sides go to the toolkit's reader, which has its own limits.
constexpr png_uint_32 kMaxDirectSide = 4096;

// The header of a picture the direct reading takes: 8-bit RGB, with or
// without alpha, and no chunk that tells a colour space or a transparent
// colour, which the toolkit's reader turns into more than the stored bytes.
bool ReadPlainHeader(png_structp png, png_infop info, PngMemorySource* in, png_uint_32* width, png_uint_32* height,
                     bool* alpha)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, in, PngReadFromMemory);
    png_read_info(png, info);
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, width, height, &depth, &colour, &interlace, nullptr, nullptr);
    constexpr png_uint_32 kColourChunks = PNG_INFO_gAMA | PNG_INFO_sRGB | PNG_INFO_iCCP | PNG_INFO_cHRM |
                                          PNG_INFO_sBIT | PNG_INFO_tRNS;
    if (depth != 8 || (colour != PNG_COLOR_TYPE_RGB && colour != PNG_COLOR_TYPE_RGB_ALPHA) ||
        png_get_valid(png, info, kColourChunks) || *width > kMaxDirectSide || *height > kMaxDirectSide)
        return false;
    *alpha = colour == PNG_COLOR_TYPE_RGB_ALPHA;
    // Each pixel as the 32-bit word 0xAARRGGBB, opaque where there is no alpha.
    png_set_bgr(png);
    if (!*alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t{*width} * 4;
}

bool ReadRows(png_structp png, png_infop info, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

// The picture read directly; null where the toolkit's reader must read it.
QImage ReadPlainPng(const QByteArray& bytes)
{
    PngMemorySource in{reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()), 0};
    if (in.count < 8 || png_sig_cmp(in.bytes, 0, 8) != 0)
        return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngWarningIgnored);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    QImage image;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool alpha = false;
    if (info && ReadPlainHeader(png, info, &in, &width, &height, &alpha)) {
        image = QImage(static_cast<int>(width), static_cast<int>(height),
                       alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        std::vector<png_bytep> rows(image.isNull() ? 0 : height);
        for (png_uint_32 y = 0; y < rows.size(); ++y)
            rows[y] = image.scanLine(static_cast<int>(y));
        if (rows.empty() || !ReadRows(png, info, rows.data()))
            image = QImage();
    }
    if (png)
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return image;
}

}  // namespace

QImage ReadPngImage(const QByteArray& png)
{
    QImage image = ReadPlainPng(png);
    if (!image.isNull())
        return image;
    // The toolkit's own PNG reader, named so that no plugin is asked.
    QBuffer buffer;
    buffer.setData(png);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
