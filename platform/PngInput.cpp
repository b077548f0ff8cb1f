/*
 * Feeds libpng PNG bytes from memory, copying what remains and raising libpng's error on a short
 * read; errors jump back, and warnings are dropped.
 */
#include "platform/PngInput.h"

#include <cstring>

void PngReadFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* source = static_cast<PngMemorySource*>(png_get_io_ptr(png));
    size_t left = source->count - source->position;
    // Copies no more than remains: 8 bytes asked with 5 left copies 5, then errors.
    size_t n = length < left ? length : left;
    std::memcpy(data, source->bytes + source->position, n);
    source->position += n;
    if (n < length)
        png_error(png, "unexpected end of data");
}

void PngErrorJump(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarningIgnored(png_structp, png_const_charp) {}
