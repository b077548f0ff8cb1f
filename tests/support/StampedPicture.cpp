/*
 * Encodes a picture as PNG and copies it out of the paged buffer. It then overwrites the data of
 * the tIME chunk with a fixed stamp and recomputes that chunk's CRC. Last, it base64-encodes the
 * bytes through the text buffer stack.
 */
#include "support/StampedPicture.h"

#include "CoreUtilities/Base64.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/TextBufferStack.h"
#include "document/PictureText.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <vector>

std::string OldStampedPictureText(PictureHandle picture)
{
    PagedBuffer* png = WritePictureAsPng(picture, nullptr);
    if (!png)
        return std::string();
    std::vector<uint8_t> bytes(static_cast<size_t>(png->count));
    for (int32_t i = 0; i < png->count; ++i)
        bytes[static_cast<size_t>(i)] = *png->ByteAt(i);
    FreePngBuffer(png);
    // Chunks start after the 8-byte signature; each holds a 4-byte length, a 4-byte type, its data
    // and a 4-byte CRC, hence 12 plus the length.
    size_t at = 8;
    while (at + 12 <= bytes.size() && std::memcmp(bytes.data() + at + 4, "tIME", 4) != 0)
        at += 12 + png_get_uint_32(bytes.data() + at);
    // A tIME chunk needs 8 header bytes, 7 data bytes and a 4-byte CRC, 19 in all; with no tIME
    // chunk the walk ends near the end and the result is empty.
    if (at + 19 > bytes.size())
        return std::string();
    const uint8_t old[7] = {0x07, 0xD1, 2, 3, 4, 5, 6};
    std::memcpy(bytes.data() + at + 8, old, sizeof old);
    // The CRC covers the type and data, 4 + 7 = 11 bytes, and sits right after the data.
    png_save_uint_32(bytes.data() + at + 15, static_cast<png_uint_32>(crc32(0, bytes.data() + at + 4, 11)));
    PushTextBuffer();
    WriteBase64(bytes.data(), bytes.size());
    int32_t length = 0;
    char* text = PopTextBuffer(&length);
    std::string out = text ? std::string(text, static_cast<size_t>(length)) : std::string();
    BudgetFree(text);
    return out;
}
