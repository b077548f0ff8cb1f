/*
 * Converts pictures to and from the base64 PNG text a document keeps them in. To write, the
 * picture is drawn on a white offscreen surface. If it has at most 256 colors its pixels are
 * packed as palette indices of 1, 2, 4 or 8 bits; otherwise it is written as 8-bit RGB. The
 * encoder's paged output is then copied into one block, the time stamp remembered for that picture
 * is put back, and the block is written as base64. To read, the base64 is decoded, the header's
 * size is checked, and the PNG becomes a bottom-up 32-bit picture; the stamp of every whole PNG
 * read is remembered. Text that cannot be decoded becomes a small frame picture that carries the
 * text, so saving writes it back unchanged.
 */
#include "document/PictureText.h"

#include "CoreUtilities/Base64.h"
#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/TextBufferStack.h"
#include "document/DocumentFileHooks.h"
#include "drawing/DrawingPort.h"
#include "drawing/OffscreenSurface.h"
#include "drawing/Rasteriser.h"
#include "platform/PngInput.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>

// libpng reports errors by longjmp: the functions that set the return point
// hold only plain data, and everything they allocate is freed by their
// callers from records that outlive the jump.

namespace {

// Slots in the palette's open-addressed hash table. SlotOf gives 0 to 1023 and a palette holds at
// most 256 colors, so a probe always reaches an empty slot.
constexpr uint32_t kPaletteSlots = 1024;
// The Software text chunk's value in each PNG written, naming the libpng and zlib versions built
// against.
constexpr char kSoftwareText[] = "Vellumor 4.0 (Linux; libpng " PNG_LIBPNG_VER_STRING "; zlib " ZLIB_VERSION ")";
// The largest chunk the decoder lets libpng allocate (text, profiles).
constexpr png_alloc_size_t kMaxPngChunkBytes = 8u << 20;

// The fourth, filler byte is masked off, so two pixels of the same color never differ by it. The
// palette code reads the low 24 bits as red above green above blue.
uint32_t PixelAt(const PngImage& image, int32_t x, int32_t y)
{
    uint32_t pixel;
    std::memcpy(&pixel, image.base + static_cast<size_t>(y) * image.pitch + 4 * static_cast<size_t>(x), 4);
    return pixel & 0xFFFFFF;
}

uint32_t SlotOf(uint32_t color)
{
    // Keeps the top 10 bits of the 32-bit product, a slot from 0 to 1023.
    return (color * 2654435761u) >> 22;
}

size_t PackedRowBytes(int32_t width, int32_t depth)
{
    // Rounded up to whole bytes: width 10 at depth 4 is (40 + 7) / 8 = 5 bytes.
    return (static_cast<size_t>(width) * depth + 7) / 8;
}

uint8_t* PackPaletteRows(const PngImage& image, const PngPalette& palette, int32_t depth)
{
    // Rows are rowBytes apart with no padding, the layout RunPngWrite's row pointers expect.
    size_t rowBytes = PackedRowBytes(image.width, depth);
    uint64_t total = static_cast<uint64_t>(rowBytes) * image.height;
    // Null for an empty image or more than 4 GB of rows.
    if (total == 0 || total > UINT32_MAX)
        return nullptr;
    auto* rows = static_cast<uint8_t*>(BudgetMalloc(static_cast<uint32_t>(total), true));
    if (!rows)
        return nullptr;
    // With depth 2, x 5: perByte is 4, the byte is 1, and shift = 8 - 2 * (1 + 1) = 4. The
    // leftmost pixel goes in a byte's high bits.
    const int32_t perByte = 8 / depth;
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* out = rows + rowBytes * y;
        for (int32_t x = 0; x < image.width; ++x) {
            auto index = static_cast<uint32_t>(PaletteIndex(palette, PixelAt(image, x, y)));
            int32_t shift = 8 - depth * (x % perByte + 1);
            // Indices are ORed in, so the block's bytes must start at zero. With a palette built
            // from the same image, every color is found.
            out[x / perByte] |= static_cast<uint8_t>(index << shift);
        }
    }
    return rows;
}

// Where the encoder's bytes go.
struct PngOutputTarget {
    PagedBuffer* buffer;
    // Bytes counted so far. A failed byte jumps away before the count is added.
    size_t written;
    // Set when a byte could not be stored. EncodePng then discards the buffer.
    bool failed;
};

void PngWriteToPagedBuffer(png_structp png, png_bytep data, png_size_t length)
{
    auto* target = static_cast<PngOutputTarget*>(png_get_io_ptr(png));
    for (png_size_t i = 0; i < length; ++i) {
        // On failure png_error does not return: it jumps to RunPngWrite's setjmp.
        if (target->buffer->PushByte(data[i]) != 0) {
            target->failed = true;
            png_error(png, "out of memory");
        }
    }
    target->written += length;
}

// Nothing to flush: the bytes are already in memory.
void PngFlushNothing(png_structp) {}

void SetPngTimeNow(png_structp png, png_infop info)
{
    png_time stamp;
    png_convert_from_time_t(&stamp, std::time(nullptr));
    // Each PNG written is stamped with the current time. RestoreStamp may later swap in the stamp
    // its picture was read with.
    png_set_tIME(png, info, &stamp);
}

// A picture read from a document keeps its time stamp when it is written
// again unchanged, so that saving an unchanged document gives the same
// bytes. Pictures are known by their PNG bytes apart from the stamp.
constexpr size_t kStampBytes = 7;
// At this many kept stamps, KeepStamp clears them all before adding another. This bounds the
// table's size.
constexpr size_t kMostKeptStamps = 256;

struct KeptStamps {
    std::mutex lock;
    // Keyed by HashWithoutStamp and shared by every reader and writer under the lock.
    std::unordered_map<uint64_t, std::array<uint8_t, kStampBytes>> stamps;
};

KeptStamps& Stamps()
{
    // Created on first use.
    static KeptStamps kept;
    return kept;
}

// Where the tIME chunk's data starts in the PNG, or 0 when it has none; and
// where the PNG ends (base64 text may bring a byte or two after it).
size_t TimeChunkData(const uint8_t* png, size_t count, size_t* end)
{
    size_t stamp = 0;
    // Chunks start after the 8-byte signature. Each is a 4-byte length, a 4-byte type, the data
    // and a 4-byte CRC, so the next one is 12 + length further on. An IHDR of 13 bytes at 8 puts
    // the next chunk at 33.
    for (size_t at = 8; at + 12 <= count;) {
        const size_t length = png_get_uint_32(png + at);
        // A length running past the bytes ends the walk with no stamp.
        if (length > count - at - 12)
            return 0;
        // Only a tIME of exactly 7 data bytes counts. A later one replaces an earlier one.
        if (std::memcmp(png + at + 4, "tIME", 4) == 0 && length == kStampBytes)
            stamp = at + 8;
        at += 12 + length;
        // at - length - 8 is the type field of the chunk just passed.
        if (std::memcmp(png + at - length - 8, "IEND", 4) == 0) {
            *end = at;
            return stamp;
        }
    }
    // Bytes with no IEND give no stamp, and end is left as it was.
    return 0;
}

// The PNG's bytes hashed with the stamp and its check sum left out.
uint64_t HashWithoutStamp(const uint8_t* png, size_t end, size_t stamp)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < end; ++i) {
        // Leaves out the 7 stamp bytes and the 4 CRC bytes after them, 11 in all.
        if (stamp && i >= stamp && i < stamp + kStampBytes + 4)
            continue;
        hash = (hash ^ png[i]) * 1099511628211ull;
    }
    return hash;
}

// The stamp's place in the PNG and the hash that knows its picture; false
// for a PNG without a stamp.
bool FindStamp(const uint8_t* png, size_t count, size_t* stamp, uint64_t* key)
{
    // Starts at count, but the hash is only taken when a stamp, and so an IEND, was found.
    size_t end = count;
    *stamp = TimeChunkData(png, count, &end);
    if (!*stamp)
        return false;
    *key = HashWithoutStamp(png, end, *stamp);
    return true;
}

void KeepStamp(const uint8_t* png, size_t count)
{
    size_t stamp = 0;
    uint64_t key = 0;
    if (!FindStamp(png, count, &stamp, &key))
        return;
    std::array<uint8_t, kStampBytes> bytes;
    std::memcpy(bytes.data(), png + stamp, kStampBytes);
    KeptStamps& kept = Stamps();
    std::lock_guard<std::mutex> hold(kept.lock);
    // Clearing everything, rather than evicting one entry, keeps this short. Pictures read earlier
    // then get fresh stamps when written.
    if (kept.stamps.size() >= kMostKeptStamps)
        kept.stamps.clear();
    kept.stamps[key] = bytes;
}

// A PNG just made gets the stamp its picture was read with, if it was.
void RestoreStamp(uint8_t* png, size_t count)
{
    size_t stamp = 0;
    uint64_t key = 0;
    if (!FindStamp(png, count, &stamp, &key))
        return;
    KeptStamps& kept = Stamps();
    std::lock_guard<std::mutex> hold(kept.lock);
    const auto found = kept.stamps.find(key);
    if (found == kept.stamps.end())
        return;
    std::memcpy(png + stamp, found->second.data(), kStampBytes);
    // The CRC covers the chunk's type, the 4 bytes before the data, and its data. It is stored
    // after the data so the PNG stays valid.
    const uLong sum = crc32(crc32(0, png + stamp - 4, 4), png + stamp, kStampBytes);
    png_save_uint_32(png + stamp + kStampBytes, static_cast<png_uint_32>(sum));
}

// Everything the encoder's return point may jump over.
struct PngEncodeJob {
    const PngImage* image;
    // Read only with packedRows; without them RunPngWrite writes 8 bits a channel.
    int32_t depth;
    const PngPalette* palette;
    const uint8_t* packedRows;
    // Three bytes, blue, green, red, of the color to mark transparent, or null.
    const uint8_t* transparentBgr;
    // One pointer per image row, filled in by RunPngWrite.
    png_bytep* rows;
    PngOutputTarget target;
    // Filled only for a palette image, with one entry per palette color.
    png_color plte[256];
    png_byte trans[256];
};

bool RunPngWrite(png_structp png, png_infop info, PngEncodeJob* job)
{
    // Every libpng error after this point lands here, and the encode answers false.
    if (setjmp(png_jmpbuf(png)))
        return false;
    const PngImage& image = *job->image;
    png_set_write_fn(png, &job->target, PngWriteToPagedBuffer, PngFlushNothing);
    int colorType = job->packedRows ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    // Without a palette the depth argument is ignored. EncodePng's 32 is never passed on.
    int depth = job->packedRows ? job->depth : 8;
    size_t packedBytes = PackedRowBytes(image.width, depth);
    // Palette rows point into the packed block. RGB rows point straight at the surface's rows,
    // pitch apart.
    for (int32_t y = 0; y < image.height; ++y)
        job->rows[y] = job->packedRows ? const_cast<png_bytep>(job->packedRows + packedBytes * y)
                                       : const_cast<png_bytep>(image.base + static_cast<size_t>(y) * image.pitch);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>("Software");
    text.text = const_cast<png_charp>(kSoftwareText);
    text.text_length = sizeof kSoftwareText - 1;
    png_set_text(png, info, &text, 1);
    SetPngTimeNow(png, info);
    png_set_gAMA_fixed(png, info, 40000);
    if (job->packedRows) {
        for (int32_t i = 0; i < job->palette->count; ++i) {
            uint32_t c = job->palette->colors[i];
            job->plte[i] = png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                                     static_cast<png_byte>(c)};
        }
        png_set_PLTE(png, info, job->plte, job->palette->count);
    }
    if (const uint8_t* t = job->transparentBgr) {
        // Rebuilt in the palette's layout, so a color the pixels hold can be found.
        uint32_t color = (uint32_t{t[2]} << 16) | (uint32_t{t[1]} << 8) | t[0];
        if (job->packedRows) {
            int32_t index = PaletteIndex(*job->palette, color);
            if (index >= 0) {
                // The trans table gets index + 1 entries, opaque except the transparent one: index
                // 2 gives {255, 255, 0}. A color that is not in the palette adds no tRNS.
                std::memset(job->trans, 255, sizeof job->trans);
                job->trans[index] = 0;
                png_set_tRNS(png, info, job->trans, index + 1, nullptr);
            }
        } else {
            png_color_16 value{};
            value.red = t[2];
            value.green = t[1];
            value.blue = t[0];
            png_set_tRNS(png, info, nullptr, 0, &value);
        }
    }
    png_write_info(png, info);
    if (!job->packedRows) {
        // Surface pixels are blue, green, red and a byte to drop.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    png_write_image(png, job->rows);
    png_write_end(png, info);
    return true;
}

struct PngDecodeJob {
    // The PNG bytes and the read position that PngReadFromMemory advances.
    PngMemorySource source;
    PictureHandle picture;
    // Row pointers into the locked picture, set up only once the picture exists.
    png_bytep* rows;
    // The image was readable but could not be held: too large or refused.
    bool notHeld;
    // Its pixels were read to the image's end, and nothing in them or after
    // them was found damaged.
    bool whole = false;
    // Set just before the pixels are read, so warnings about the header do not count as damage.
    bool readingPixels = false;
    bool damaged = false;
};

// A warning about the pixel data or what follows it (data cut short or
// left over, a bad check sum) means the pixels are not the ones written.
void PngWarningInPixels(png_structp png, png_const_charp)
{
    auto* job = static_cast<PngDecodeJob*>(png_get_error_ptr(png));
    if (job && job->readingPixels)
        job->damaged = true;
}

// An image the program can hold: within a picture's sides, and its pixels
// within the memory left.
bool PictureSizeAcceptable(png_uint_32 width, png_uint_32 height)
{
    // Refuses zero and overlong sides. The byte count is worked in double so that width times
    // height cannot overflow.
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return false;
    double bytes = sizeof(DibHeader) + 4.0 * width * height;
    return bytes <= GlobalBudgetLimit() - MemoryBudgetCount();
}

void RunPngRead(png_structp png, png_infop info, png_infop endInfo, PngDecodeJob* job)
{
    // An error in libpng returns from here with whole still false.
    if (setjmp(png_jmpbuf(png)))
        return;
    png_set_read_fn(png, &job->source, PngReadFromMemory);
    // libpng itself refuses larger sides, so HeaderTooLarge checks the size before this.
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    if (!PictureSizeAcceptable(width, height)) {
        job->notHeld = true;
        return;
    }
    double fileGamma = 0;
    // Only a PNG that states a gamma is corrected.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.5, fileGamma);
    // These transforms give every PNG 8-bit pixels of blue, green, red and a filler byte, four
    // bytes each. Palettes, grey, low depths and 16 bits are all converted, and interlace passes
    // are combined.
    png_set_expand(png);
    // Grey images are shown in grey rather than refused.
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    ShortRect bounds;
    SetShortRect(bounds, 0, 0, static_cast<int>(height), static_cast<int>(width));
    job->picture = NewPictureHandle(bounds);
    job->notHeld = !job->picture;
    // A row wider than 4 * width would overrun the picture's rows. Returning here leaves notHeld
    // false and whole false, so DecodePng frees the picture as damaged.
    if (!job->picture || png_get_rowbytes(png, info) > 4 * static_cast<size_t>(width))
        return;
    // The picture is locked only after this allocation succeeds. That is why DecodePng unlocks
    // only when both the picture and the rows are set.
    job->rows = static_cast<png_bytep*>(BudgetMalloc(static_cast<uint32_t>(height * sizeof(png_bytep)), false));
    job->notHeld = !job->rows;
    if (!job->rows)
        return;
    auto* header = static_cast<DibHeader*>(LockGlobalHandle(job->picture));
    uint8_t* bits = GetPackedDibBits(header);
    for (png_uint_32 i = 0; i < height; ++i)
        job->rows[i] = bits + static_cast<size_t>(height - 1 - i) * 4 * width;
    job->readingPixels = true;
    png_read_image(png, job->rows);
    png_read_end(png, endInfo);
    job->whole = !job->damaged;
}

}  // namespace

int32_t PaletteIndex(const PngPalette& palette, uint32_t color)
{
    // Linear probing. slotNumber holds the index plus one, so 0 marks an empty slot and answers
    // -1.
    for (uint32_t slot = SlotOf(color);; slot = (slot + 1) % kPaletteSlots) {
        if (palette.slotNumber[slot] == 0)
            return -1;
        if (palette.slotColor[slot] == color)
            return palette.slotNumber[slot] - 1;
    }
}

// Gives each new color the next index, in the order first met. The answer is null when memory is
// refused or a 257th color appears; in that case the palette is freed.
PngPalette* BuildPalette(const PngImage& image)
{
    auto* palette = static_cast<PngPalette*>(BudgetMalloc(sizeof(PngPalette), true));
    if (!palette)
        return nullptr;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            uint32_t color = PixelAt(image, x, y);
            uint32_t slot = SlotOf(color);
            // Empty slots are found by a slotNumber of 0, so the block must start zeroed.
            while (palette->slotNumber[slot] != 0 && palette->slotColor[slot] != color)
                slot = (slot + 1) % kPaletteSlots;
            if (palette->slotNumber[slot] != 0)
                continue;
            if (palette->count == 256) {
                BudgetFree(palette);
                return nullptr;
            }
            palette->colors[palette->count] = color;
            palette->slotColor[slot] = color;
            palette->slotNumber[slot] = static_cast<uint16_t>(++palette->count);
        }
    }
    return palette;
}

int32_t PaletteBitDepth(int32_t colors)
{
    // The fewest bits that can hold the indices: 2 colors give 1, 3 or 4 give 2, 5 to 16 give 4,
    // more give 8.
    return colors > 16 ? 8 : colors > 4 ? 4 : colors > 2 ? 2 : 1;
}

uint8_t* PackPaletteRows8(const PngImage& image, const PngPalette& palette)
{
    return PackPaletteRows(image, palette, 8);
}

uint8_t* PackPaletteRows4(const PngImage& image, const PngPalette& palette)
{
    return PackPaletteRows(image, palette, 4);
}

uint8_t* PackPaletteRows2(const PngImage& image, const PngPalette& palette)
{
    return PackPaletteRows(image, palette, 2);
}

uint8_t* PackPaletteRows1(const PngImage& image, const PngPalette& palette)
{
    return PackPaletteRows(image, palette, 1);
}

namespace {

using PackRows = uint8_t* (*)(const PngImage&, const PngPalette&);

PackRows PackRowsForDepth(int32_t depth)
{
    // Any depth other than 1, 2 or 4 packs 8 bits.
    switch (depth) {
    case 1: return PackPaletteRows1;
    case 2: return PackPaletteRows2;
    case 4: return PackPaletteRows4;
    default: return PackPaletteRows8;
    }
}

}  // namespace

void FreePngBuffer(PagedBuffer* buffer)
{
    // Frees the pages, then the buffer itself; null is ignored.
    if (buffer) {
        buffer->Free();
        BudgetFree(buffer);
    }
}

PagedBuffer* EncodePng(const PngImage& image, int32_t depth, const PngPalette* palette,
                       const uint8_t* packedRows, const uint8_t* transparentBgr)
{
    // Refuses an empty image, or packed rows that have no palette.
    if (image.width <= 0 || image.height <= 0 || (packedRows && !palette))
        return nullptr;
    // The job lives off the stack, so RunPngWrite's frame holds nothing that the jump has to clean
    // up.
    auto* job = static_cast<PngEncodeJob*>(BudgetMalloc(sizeof(PngEncodeJob), true));
    if (!job)
        return nullptr;
    job->image = &image;
    job->depth = depth;
    job->palette = palette;
    job->packedRows = packedRows;
    job->transparentBgr = transparentBgr;
    job->rows = static_cast<png_bytep*>(BudgetMalloc(static_cast<uint32_t>(image.height * sizeof(png_bytep)), true));
    job->target.buffer = static_cast<PagedBuffer*>(BudgetMalloc(sizeof(PagedBuffer), true));
    bool done = false;
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (job->rows && job->target.buffer) {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngWarningIgnored);
        info = png ? png_create_info_struct(png) : nullptr;
        // The write runs only when every allocation succeeded. A partial setup falls through to
        // the cleanup below.
        done = info && RunPngWrite(png, info, job);
    }
    if (png)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    PagedBuffer* result = job->target.buffer;
    // A failed write, or a byte the buffer refused, discards the output. The caller owns a
    // non-null result and frees it with FreePngBuffer.
    if (!done || job->target.failed) {
        FreePngBuffer(result);
        result = nullptr;
    }
    BudgetFree(job->rows);
    BudgetFree(job);
    return result;
}

PagedBuffer* WritePictureAsPng(PictureHandle picture, const uint8_t* transparentBgr)
{
    ShortRect bounds;
    GetPictureBounds(picture, bounds);
    OffscreenSurface* surface = NewOffscreenSurface(bounds);
    if (!surface)
        return nullptr;
    PagedBuffer* png = nullptr;
    {
        PortSaver port(surface);
        // Transparent parts of the picture come out white.
        if (LockSurface(surface)) {
            std::memset(GetSurfaceBaseAddress(surface), 255,
                        static_cast<size_t>(GetSurfaceRowBytes(surface)) * ShortRectHeight(bounds));
            UnlockSurface(surface);
            DrawPictureScaled(picture, 0, 0, bounds, 1.0);
        }
        if (LockSurfacePixels(surface)) {
            PngImage image{GetSurfaceBaseAddress(surface), GetSurfaceRowBytes(surface), ShortRectWidth(bounds),
                           ShortRectHeight(bounds)};
            // At most 256 colors gives a palette PNG; more colors, or no memory for the palette,
            // gives an RGB PNG.
            if (PngPalette* palette = BuildPalette(image)) {
                int32_t depth = PaletteBitDepth(palette->count);
                if (uint8_t* rows = PackRowsForDepth(depth)(image, *palette)) {
                    png = EncodePng(image, depth, palette, rows, transparentBgr);
                    BudgetFree(rows);
                }
                BudgetFree(palette);
            } else {
                png = EncodePng(image, 32, nullptr, nullptr, transparentBgr);
            }
            UnlockSurface(surface);
        }
    }
    DisposeOffscreenSurface(surface);
    return png;
}

bool WritePictureText(PictureHandle picture)
{
    PagedBuffer* png = WritePictureAsPng(picture, nullptr);
    if (!png)
        return false;
    bool written = false;
    auto count = static_cast<uint32_t>(png->count);
    if (auto* block = static_cast<uint8_t*>(BudgetMalloc(count, false))) {
        // The pages are copied into one block. The last one may be partial.
        for (uint32_t i = 0; i < count; i += kPageBytes) {
            uint32_t n = count - i < static_cast<uint32_t>(kPageBytes) ? count - i : kPageBytes;
            std::memcpy(block + i, png->ByteAt(static_cast<int32_t>(i)), n);
        }
        // The stamp is put back before encoding, so an unchanged picture gives the bytes it was
        // read from.
        RestoreStamp(block, count);
        written = WriteBase64(block, count);
        BudgetFree(block);
    }
    FreePngBuffer(png);
    return written;
}

namespace {

// An image too large to hold is told by its size; the IHDR is read here
// because libpng refuses such sides before the size check sees them.
bool HeaderTooLarge(const unsigned char* bytes, size_t count, PictureOutcome* outcome)
{
    // The IHDR sits right after the signature and its length field, at 12. Its width and height
    // follow at 16 and 20.
    if (count < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;
    outcome->width = png_get_uint_32(bytes + 16);
    outcome->height = png_get_uint_32(bytes + 20);
    // The product is taken in 64 bits, so large sides cannot overflow it.
    return outcome->width > kMaxPictureSide || outcome->height > kMaxPictureSide ||
        uint64_t{outcome->width} * outcome->height > kMaxPicturePixels;
}

PictureHandle DecodePng(const unsigned char* bytes, size_t count, PictureOutcome* outcome)
{
    // The outcome starts as not decoded, which covers bytes that are not a PNG and libpng errors
    // before the size is known.
    outcome->trouble = PictureNotDecoded;
    if (!bytes || count < 8 || png_sig_cmp(bytes, 0, 8) != 0)
        return nullptr;
    if (HeaderTooLarge(bytes, count, outcome)) {
        outcome->trouble = PictureTooLarge;
        return nullptr;
    }
    // Only the source, picture, rows and notHeld are given; the other flags take their defaults.
    PngDecodeJob job{{bytes, count, 0}, nullptr, nullptr, false};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngErrorJump, PngWarningInPixels);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
    if (endInfo)
        RunPngRead(png, info, endInfo, &job);
    if (png)
        png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
    // Unlocked only when it was locked, which RunPngRead does only after allocating the rows.
    if (job.picture && job.rows)
        UnlockGlobalHandle(job.picture);
    BudgetFree(job.rows);
    // A PNG read whole keeps its stamp and is shown. One read only in part is freed, because its
    // pixels differ from what was written.
    if (job.picture && !job.notHeld && job.whole) {
        KeepStamp(bytes, count);
        outcome->trouble = PictureShown;
    } else if (job.picture && !job.notHeld) {
        // Damaged pixel data would show, and save, as another picture.
        FreeGlobalHandle(job.picture);
        job.picture = nullptr;
        outcome->trouble = PictureDamaged;
    }
    if (job.notHeld) {
        // Dropped for its size, not its data.
        FreeGlobalHandle(job.picture);
        job.picture = nullptr;
        outcome->trouble = PictureTooLarge;
    }
    return job.picture;
}

// A picture that cannot be shown is kept as the text it was read from, after
// the pixels of a small grey frame that stands in for it: copies, undo and
// the views carry it as any picture, and saving writes the text back as it was.
constexpr int32_t kKeptSide = 32;
constexpr uint32_t kKeptTextMark = 0x4B545854;  // "TXTK"

// The last 8 bytes of a kept picture: the text's length and a mark.
struct KeptTextTail {
    uint32_t length;
    uint32_t mark;
};

uint32_t KeptPixelsEnd()
{
    // A 32-bit header followed by 32 * 32 * 4 = 4096 bytes of pixels.
    return sizeof(DibHeader) + 4u * kKeptSide * kKeptSide;
}

PictureHandle MakeKeptPicture(const char* text, uint32_t length)
{
    // The block is laid out as header, pixels, text, tail. It is refused beyond 4 GB or beyond the
    // memory budget left.
    uint64_t size = uint64_t{KeptPixelsEnd()} + length + sizeof(KeptTextTail);
    if (size > UINT32_MAX || static_cast<double>(size) > GlobalBudgetLimit() - MemoryBudgetCount())
        return nullptr;
    PictureHandle picture = BudgetGlobalAlloc(static_cast<uint32_t>(size));
    if (!picture)
        return nullptr;
    auto* block = static_cast<uint8_t*>(LockGlobalHandle(picture));
    const DibHeader header = MakeDibHeader32(kKeptSide, kKeptSide);
    std::memcpy(block, &header, sizeof header);
    auto* pixels = reinterpret_cast<uint32_t*>(block + sizeof header);
    for (int32_t y = 0; y < kKeptSide; ++y) {
        for (int32_t x = 0; x < kKeptSide; ++x) {
            bool edge = x == 0 || y == 0 || x == kKeptSide - 1 || y == kKeptSide - 1;
            // Border and both diagonals in the darker grey, the rest light.
            pixels[y * kKeptSide + x] = edge || x == y || x == kKeptSide - 1 - y ? 0x808080u : 0xE0E0E0u;
        }
    }
    std::memcpy(block + KeptPixelsEnd(), text, length);
    const KeptTextTail tail{length, kKeptTextMark};
    std::memcpy(block + KeptPixelsEnd() + length, &tail, sizeof tail);
    UnlockGlobalHandle(picture);
    return picture;
}

}  // namespace

bool KeptPictureText(PictureHandle picture, const char** text, uint32_t* length)
{
    // A block too small for pixels and tail cannot be a kept picture.
    uint32_t size = GlobalHandleSize(picture);
    if (size < KeptPixelsEnd() + sizeof(KeptTextTail))
        return false;
    const auto* block = static_cast<const uint8_t*>(LockGlobalHandle(picture));
    UnlockGlobalHandle(picture);
    KeptTextTail tail;
    std::memcpy(&tail, block + size - sizeof tail, sizeof tail);
    DibHeader header;
    std::memcpy(&header, block, sizeof header);
    // The mark, a length that matches the block's size and a 32 by 32 header must all agree. The
    // text is given by length, not terminated.
    if (tail.mark != kKeptTextMark || tail.length != size - KeptPixelsEnd() - sizeof tail ||
        header.biWidth != kKeptSide || header.biHeight != kKeptSide)
        return false;
    *text = reinterpret_cast<const char*>(block + KeptPixelsEnd());
    *length = tail.length;
    return true;
}

PictureHandle DecodePngPicture(const unsigned char* bytes, size_t count)
{
    PictureOutcome outcome;
    // Unlike ReadPictureText, no frame picture is made: an undecodable PNG gives null.
    PictureHandle picture = DecodePng(bytes, count, &outcome);
    // Dropped for its size, not its data: the user hears of it.
    if (outcome.trouble == PictureTooLarge)
        PostFailure(FailureOutOfMemory);
    return picture;
}

namespace {

PictureHandle DecodeText(const char* text, int32_t length, PictureOutcome* outcome)
{
    outcome->trouble = PictureNotDecoded;
    // Base64 comes in groups of 4 characters, so any other length is refused.
    if (!text || length <= 0 || length % 4 != 0)
        return nullptr;
    // 4 characters give 3 bytes: 8 characters give room for 6. Padding makes the count read back
    // smaller.
    uint32_t capacity = static_cast<uint32_t>(length) / 4 * 3;
    auto* bytes = static_cast<unsigned char*>(BudgetMalloc(capacity, true));
    if (!bytes) {
        outcome->trouble = PictureTooLarge;
        return nullptr;
    }
    size_t count = ReadBase64(text, static_cast<size_t>(length), bytes, capacity);
    PictureHandle picture = DecodePng(bytes, count, outcome);
    BudgetFree(bytes);
    return picture;
}

}  // namespace

PictureHandle DecodePictureText(const char* text, int32_t length)
{
    PictureOutcome outcome;
    // Only a size or memory refusal is reported; undecodable text just gives null.
    PictureHandle picture = DecodeText(text, length, &outcome);
    if (outcome.trouble == PictureTooLarge)
        PostFailure(FailureOutOfMemory);
    return picture;
}

PictureHandle ReadPictureText(const char* text, int32_t length, PictureOutcome* outcome)
{
    PictureOutcome local;
    outcome = outcome ? outcome : &local;
    // Reports nothing. Every failure on non-empty text, even one for size, keeps the text as a
    // frame picture.
    if (PictureHandle picture = DecodeText(text, length, outcome))
        return picture;
    return text && length > 0 ? MakeKeptPicture(text, static_cast<uint32_t>(length)) : nullptr;
}

bool WriteKeptOrPictureText(PictureHandle picture)
{
    const char* text = nullptr;
    uint32_t length = 0;
    // A picture that is not a kept one is encoded afresh. A kept one writes its text byte for
    // byte.
    if (!KeptPictureText(picture, &text, &length))
        return WritePictureText(picture);
    return PutTextBytes(text, length);
}

void RegisterPictureTextHooks()
{
    DocumentFileHooks& hooks = GetDocumentFileHooks();
    // The document code reads and writes picture text only through these hooks, so this must run
    // before a document with pictures is read or saved.
    hooks.decodePictureText = &ReadPictureText;
    hooks.writePictureText = &WriteKeptOrPictureText;
}
