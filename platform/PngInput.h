// What libpng needs of a reader of PNG bytes held in memory, and of any
// caller that takes its errors back by the jump libpng makes: shared by the
// program's own pictures and the pictures of documents.
#pragma once

#include <png.h>

#include <cstddef>

struct PngMemorySource {
    const unsigned char* bytes;
    size_t count;
    size_t position;
};

// libpng's read function over a PngMemorySource (png_set_read_fn): a read
// past the end is libpng's error.
void PngReadFromMemory(png_structp png, png_bytep data, png_size_t length);
// Errors jump back to the caller's return point without a word on stderr;
// warnings pass unsaid.
void PngErrorJump(png_structp png, png_const_charp message);
void PngWarningIgnored(png_structp png, png_const_charp message);
