/*
 * Loads numbered PNG pictures from the program's resources as 0xRRGGBB pixel arrays, recolours
 * three standard greys to the current palette, and packs a picture into a cached bottom-up 32-bit
 * DIB block. LockBitmapResource keeps each block until the process ends, so the header pointer it
 * returns stays usable and repeat calls with the same id return the same pointer.
 */
#include "platform/BitmapResource.h"

#include "platform/ProgramResources.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QString>

#include <cstring>
#include <map>
#include <mutex>

bool LoadBitmapResource(int id, BitmapPixels& out)
{
    QImage image = ReadProgramPicture(QStringLiteral(":/bitmaps/%1.png").arg(id));
    if (image.isNull())
        return false;
    // RGB32 stores each pixel as 0xffRRGGBB in one word, so masking off the top byte leaves the
    // colour.
    image = image.convertToFormat(QImage::Format_RGB32);
    out.width = image.width();
    out.height = image.height();
    // The product is taken in size_t so that large pictures do not overflow int.
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<size_t>(y) * out.width + x] = row[x] & 0xFFFFFF;
    }
    return true;
}

void MapButtonColours(BitmapPixels& bitmap)
{
    // Without a GUI application there is no palette to read, and the greys stay as they are.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QPalette palette = QGuiApplication::palette();
    auto colour = [&](QPalette::ColorRole role) { return palette.color(QPalette::Active, role).rgb() & 0xFFFFFF; };
    const struct {
        uint32_t grey, system;
    } map[] = {{0x808080, colour(QPalette::Dark)}, {0xC0C0C0, colour(QPalette::Button)},
               {0xDFDFDF, colour(QPalette::Midlight)}};
    for (uint32_t& pixel : bitmap.pixels)
        for (const auto& m : map)
            if (pixel == m.grey) {
                pixel = m.system;
                break;
            }
}

const DibHeader* LockBitmapResource(int id)
{
    // Blocks are never removed and map nodes do not move, so returned pointers stay valid; the
    // lock covers concurrent first loads of the same id.
    static std::mutex lock;
    static std::map<int, std::vector<uint32_t>> locked;
    std::lock_guard<std::mutex> hold(lock);
    auto found = locked.find(id);
    if (found != locked.end())
        return reinterpret_cast<const DibHeader*>(found->second.data());
    BitmapPixels bitmap;
    if (!LoadBitmapResource(id, bitmap))
        return nullptr;
    // One word vector holds the header, then the pixels, so the block is word aligned and sized as
    // sizeof(DibHeader) / 4 + width * height words.
    std::vector<uint32_t> block(sizeof(DibHeader) / 4 + bitmap.pixels.size());
    DibHeader header{};
    header.biSize = sizeof header;
    header.biWidth = bitmap.width;
    header.biHeight = bitmap.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    std::memcpy(block.data(), &header, sizeof header);
    uint32_t* bits = block.data() + sizeof(DibHeader) / 4;
    // DIB rows run bottom up: with height 3, source row 0 becomes block row 2.
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(bits + static_cast<size_t>(bitmap.height - 1 - y) * bitmap.width,
                    bitmap.pixels.data() + static_cast<size_t>(y) * bitmap.width,
                    static_cast<size_t>(bitmap.width) * 4);
    return reinterpret_cast<const DibHeader*>(locked.emplace(id, std::move(block)).first->second.data());
}
