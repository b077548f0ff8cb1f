// What the document text writer and reader ask of the layers that own text
// boxes, tables, pictures, the main window and the animation slider. Each
// owner fills its entries at start-up. An entry left null answers as a
// program without that part: text blocks and tables are then neither written
// nor read (their sections are still scanned and skipped), pictures are
// dropped, and the window rectangle and slider value are the document's own.
#pragma once

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/ShortRect.h"

#include <cstddef>
#include <cstdint>

struct TextBlock;
struct DataTable;
struct DocState;

// Why a picture read from text is not shown: its data is not an image the
// program can decode, or the image is too large (width x height) to hold.
enum PictureTrouble : int32_t { PictureShown = 0, PictureNotDecoded = 1, PictureTooLarge = 2, PictureDamaged = 3 };
struct PictureOutcome {
    int32_t trouble = PictureShown;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct DocumentFileHooks {
    // Text blocks. The reader makes a box in the face and size the file has
    // set so far, then inserts runs and switches formats at the box's
    // insertion point while it scans the markup.
    TextBlock* (*createTextBox)(DocState* doc, const char* face, int32_t pixels) = nullptr;
    // Bytes in UTF-8 when utf8 is set, else in the Macintosh code page.
    void (*replaceTextBoxSelection)(TextBlock* box, const char* bytes, int32_t length, bool utf8) = nullptr;
    void (*insertTextBoxChar)(TextBlock* box, char byte) = nullptr;
    void (*insertTextBoxLineBreak)(TextBlock* box) = nullptr;
    // effect: 0 bold, 1 italic, 2 underline.
    void (*setTextBoxEffect)(TextBlock* box, int32_t effect, bool on) = nullptr;
    void (*setTextBoxSelectionFace)(TextBlock* box, const char* face) = nullptr;
    void (*setTextBoxSelectionSize)(TextBlock* box, int32_t pixels) = nullptr;
    // The block's text is all in: the box lays it out as a whole.
    void (*finishTextBox)(TextBlock* box) = nullptr;
    // Appends the box's text as document markup to the top text buffer.
    void (*writeTextBoxMarkup)(TextBlock* box, DocState* doc) = nullptr;

    // Tables.
    DataTable* (*newDataTable)(DocState* doc) = nullptr;
    // Appends a cell of bytes (UTF-8 when utf8 is set, else in the Macintosh
    // code page) to the last column, first appending a column when newColumn
    // is set.
    void (*appendCellBytes)(DataTable* table, const char* bytes, int32_t length, bool newColumn, bool utf8) = nullptr;
    // Appends the column lines of the table to the top text buffer.
    void (*writeTableText)(DataTable* table) = nullptr;
    void (*setTableFontSize)(DataTable* table, int32_t size) = nullptr;
    int32_t (*tableFontSize)(const DataTable* table) = nullptr;
    void (*setTableDisplayRows)(DataTable* table, int32_t rows) = nullptr;
    int32_t (*tableDisplayRows)(const DataTable* table) = nullptr;
    // After a read: header texts that are formulas become header formulas,
    // and numeric cells take the user's decimal separator.
    void (*prepareTableAfterRead)(DataTable* table, DocState* doc) = nullptr;

    // Pictures: base64 PNG text to a picture, and a picture appended to the
    // top text buffer as its text (false when it could not be encoded). A
    // text that gives no picture to show may still give one that keeps the
    // text; outcome then says why it is not shown.
    GlobalHandle (*decodePictureText)(const char* text, int32_t length, PictureOutcome* outcome) = nullptr;
    bool (*writePictureText)(GlobalHandle picture) = nullptr;

    // A document read's progress, bytes read of all, now and then; false
    // stops the read, which then fails and changes nothing.
    bool (*readProgress)(size_t done, size_t total) = nullptr;

    // The main window's rectangle in screen coordinates.
    bool (*getMainWindowRect)(ShortRect* rect) = nullptr;
    // The tool bar's animation slider.
    int32_t (*getAnimationSliderValue)() = nullptr;
    void (*setAnimationSliderPos)(int32_t value) = nullptr;
};

// The hooks every layer fills; one set for the process.
DocumentFileHooks& GetDocumentFileHooks();
