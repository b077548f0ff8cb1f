/*
 * Reads a bitmap, from a BMP file or from a bare info header and its pixels, into a bottom-up
 * 32-bit buffer charged to the heap budget, and turns that buffer into a picture handle. Read and
 * ReadBytes first free any bitmap already held. Input with no file header gets a 14-byte file
 * header put in front of it, so every path ends in DibDecoder::Decode. Decode checks the size the
 * header claims against the budget before the toolkit's BMP reader runs, and Keep copies the
 * decoded rows into budget memory. Any refusal frees both blocks and sets failure_, which a
 * success clears.
 */
#include "platform/CDib.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstring>

namespace {

// The BMP file header: 'BM', the file's total size at bytes 2..5, and the offset of the pixels at
// bytes 10..13.
constexpr size_t kFileHeaderBytes = 14;
constexpr int kMegabyte = 1 << 20;

// What decoding a bitmap of width x height takes from the heap: the
// reader's image and our copy of it, 4 bytes a pixel each.
double DecodeBytes(int64_t width, int64_t height)
{
    // For example, 1000 x 1000 pixels gives 2 * 4 * 1,000,000 = 8,000,000 bytes.
    return 2.0 * 4.0 * static_cast<double>(width) * static_cast<double>(height);
}

uint32_t ReadU32(const uint8_t* p)
{
    // Little-endian. p[3] is widened before its shift, so a top byte of 0x80 or more does not
    // shift into the sign bit of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint32_t DibNumColors(const DibHeader& header)
{
    // Only bitmaps of 8 bits or fewer index a palette: 8 bits gives 256 entries. A nonzero
    // biClrUsed caps the count, so 300 at 8 bits gives 256. At 24 bits a biClrUsed of 10 gives 10,
    // and the count is never above 256.
    uint32_t indexable = header.biBitCount <= 8 ? 1u << header.biBitCount : 0;
    if (header.biClrUsed != 0)
        return indexable ? std::min(header.biClrUsed, indexable) : std::min(header.biClrUsed, 256u);
    return indexable;
}

// Decodes from a device whose bytes start with the file header.
struct DibDecoder {
    static bool Decode(CDib& dib, QIODevice& device)
    {
        // The size the header claims, before the toolkit looks: a claim the
        // budget cannot hold is refused as such.
        uint8_t head[26];
        // peek leaves the device where it was, so the reader later starts at the file header. The
        // 26 bytes are the 14-byte file header, biSize, and the width and height that follow it.
        if (device.peek(reinterpret_cast<char*>(head), sizeof head) != sizeof head)
            return Refuse(dib, FailureUnreadableFile);
        // The cast to int32_t keeps a negative height negative.
        int64_t width = static_cast<int32_t>(ReadU32(head + 18));
        int64_t height = static_cast<int32_t>(ReadU32(head + 22));
        // A 12-byte core header stores 16-bit width and height at bytes 18 and 20.
        if (ReadU32(head + 14) == 12) {  // the old core header: 16-bit sizes
            width = head[18] | head[19] << 8;
            height = head[20] | head[21] << 8;
        }
        height = height < 0 ? -height : height;  // rows stored top-down
        if (width < 1 || height < 1 || width > CDib::kMaxSide || height > CDib::kMaxSide)
            return Refuse(dib, FailureUnreadableFile);
        double bytes = DecodeBytes(width, height);
        if (bytes > HeapBudgetLimit() - MemoryBudgetCount())
            return Refuse(dib, FailureOutOfMemory);
        QImageReader reader(&device, "bmp");
        reader.setAutoDetectImageFormat(false);
        reader.setDecideFormatFromContent(false);
        QSize size(static_cast<int>(width), static_cast<int>(height));
        if (!reader.canRead())
            return Refuse(dib, FailureUnreadableFile);
        // The reader may not take more than the one image the budget allows for.
        reader.setAllocationLimit(static_cast<int>(bytes / 2 / kMegabyte) + 1);
        QImage image;
        // A decoded size other than the one checked against the budget is refused.
        if (!reader.read(&image) || image.size() != size)
            return Refuse(dib, FailureUnreadableFile);
        // Each RGB32 scan line is 4 * width bytes, which matches rowBytes in Keep.
        image = image.convertToFormat(QImage::Format_RGB32);
        if (image.isNull())
            return Refuse(dib, FailureOutOfMemory);
        return Keep(dib, image);
    }

    static bool Refuse(CDib& dib, int32_t failure)
    {
        dib.Free();
        dib.failure_ = failure;
        return false;
    }

    static bool Keep(CDib& dib, const QImage& image)
    {
        int width = image.width(), height = image.height();
        uint32_t rowBytes = 4u * static_cast<uint32_t>(width);
        dib.header_ = static_cast<DibHeader*>(BudgetMalloc(sizeof(DibHeader), true));
        dib.bits_ = static_cast<uint32_t*>(BudgetMalloc(rowBytes * static_cast<uint32_t>(height), false));
        // If only one allocation worked, Refuse frees that one too.
        if (!dib.header_ || !dib.bits_)
            return Refuse(dib, FailureOutOfMemory);
        DibHeader& h = *dib.header_;
        h = MakeDibHeader32(width, height);
        h.biSizeImage = rowBytes * static_cast<uint32_t>(height);
        h.biXPelsPerMeter = static_cast<int32_t>(image.dotsPerMeterX());
        h.biYPelsPerMeter = static_cast<int32_t>(image.dotsPerMeterY());
        // Row 0 of the image is its top row, and it goes to the last row of bits_. For a height of
        // 10, row 0 goes to bits_ row 9.
        for (int row = 0; row < height; ++row)
            std::memcpy(dib.bits_ + static_cast<size_t>(height - 1 - row) * width, image.constScanLine(row),
                        rowBytes);
        dib.failure_ = 0;
        return true;
    }
};

CDib::~CDib()
{
    Free();
}

size_t CDib::Read(const char* path, bool noFileHeader)
{
    Free();
    QFile file;
    if (!OpenRegularFile(file, QString::fromUtf8(path), nullptr)) {
        failure_ = FailureUnreadableFile;
        return 0;
    }
    size_t length = static_cast<size_t>(file.size());
    // A headerless file is read whole into memory and then goes through ReadBytes, which adds the
    // file header.
    if (noFileHeader) {
        // A header and its pixels are never larger than what decoding them takes.
        if (static_cast<double>(length) > HeapBudgetLimit() - MemoryBudgetCount()) {
            failure_ = FailureOutOfMemory;
            return 0;
        }
        QByteArray bytes = file.readAll();
        return ReadBytes(reinterpret_cast<const uint8_t*>(bytes.constData()),
                         static_cast<size_t>(bytes.size()), true) ? length : 0;
    }
    // Returns the file's length on success, and 0 after any failure.
    return DibDecoder::Decode(*this, file) ? length : 0;
}

size_t CDib::ReadBytes(const uint8_t* data, size_t size, bool noFileHeader)
{
    Free();
    // The limit leaves room for the 14-byte file header, so the total still fits in 32 bits.
    if (!data || size > static_cast<size_t>(INT32_MAX) - kFileHeaderBytes) {
        failure_ = FailureUnreadableFile;
        return 0;
    }
    QByteArray bytes;
    if (noFileHeader) {
        // Only the info header follows: put a file header before it that
        // points past the header and its colour table (or bit-field masks).
        if (size < sizeof(DibHeader) || ReadU32(data) < sizeof(DibHeader)) {
            failure_ = FailureUnreadableFile;
            return 0;
        }
        DibHeader info;
        std::memcpy(&info, data, sizeof info);
        // For a 40-byte header at 8 bits with biClrUsed 0, the offset is 14 + 40 + 4 * 256 = 1078.
        uint64_t offset = kFileHeaderBytes + uint64_t{info.biSize} + 4ull * DibNumColors(info);
        // A 40-byte header with bit fields is followed by three 4-byte masks before the pixels.
        if (info.biSize == sizeof(DibHeader) && info.biCompression == kDibBitFields)
            offset += 12;
        uint8_t head[kFileHeaderBytes] = {'B', 'M'};
        uint32_t total = static_cast<uint32_t>(size + kFileHeaderBytes);
        std::memcpy(head + 2, &total, 4);
        uint32_t offBits = static_cast<uint32_t>(std::min<uint64_t>(offset, UINT32_MAX));
        std::memcpy(head + 10, &offBits, 4);
        bytes.append(reinterpret_cast<const char*>(head), kFileHeaderBytes);
    }
    bytes.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Returns the caller's size, without the added file header.
    return DibDecoder::Decode(*this, buffer) ? size : 0;
}

uint32_t CDib::GetPixel(int32_t x, int32_t y) const
{
    // Out of range, or no bitmap, answers 0, the same value as black.
    if (!bits_ || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return 0;
    // y counts from the top, so with a height of 10, y 0 reads stored row 9. The mask drops the
    // top byte.
    return bits_[static_cast<size_t>(GetHeight() - 1 - y) * GetWidth() + x] & 0xFFFFFFu;
}

PictureHandle CDib::MakePicture() const
{
    if (!bits_) {
        PostFailure(FailureOutOfMemory);
        return nullptr;
    }
    ShortRect r;
    SetShortRect(r, 0, 0, GetHeight(), GetWidth());
    PictureHandle picture = NewPictureHandle(r);
    if (!picture)
        return nullptr;
    auto* header = static_cast<DibHeader*>(LockGlobalHandle(picture));
    auto* out = reinterpret_cast<uint32_t*>(GetPackedDibBits(header));
    // Both are bottom-up: the picture's first row is the bitmap's bottom row.
    size_t count = static_cast<size_t>(GetWidth()) * GetHeight();
    for (size_t i = 0; i < count; ++i)
        out[i] = bits_[i] | 0xFF000000u;
    UnlockGlobalHandle(picture);
    return picture;
}

void CDib::Free()
{
    BudgetFree(bits_);
    BudgetFree(header_);
    // Nulling the pointers keeps GetPixel and MakePicture off freed memory, and keeps a second
    // Free from releasing the same blocks again.
    bits_ = nullptr;
    header_ = nullptr;
}
