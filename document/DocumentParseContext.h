// What the document scanner, the grammar and the reader share during one
// parse: the input, the scanner's sections under construction, and the
// reader that the grammar's reductions call. Only these three include it.
#pragma once

#include "CoreUtilities/MemoryBudget.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct TextBlock;
struct DataTable;
struct DocState;
struct FormulaNode;
class DocumentReader;

// A formula under construction and how deep its tree is.
struct ParsedExpr {
    FormulaNode* node;
    int32_t depth;
};

// A section of bytes collected by the scanner (picture text, print record).
struct ByteRun {
    char* bytes;  // malloc'd
    int32_t length;
};

// The grammar's first token says which input follows.
enum DocInputKind : int32_t { DocInputDocument = 1, DocInputFormula = 2 };

// A block of a document that holds lines of its own (and so may hold any
// statement): a text that ends inside one lost that block and what follows.
enum class CutBlock : int32_t { None, Text, Table, Picture, PrintRecord };

// Font names hold at most 255 bytes; typefaces in marks at most 31.
constexpr int32_t kFontNameBytes = 256;
// A setting's number is a double, written with at most this many
// significant digits.
constexpr size_t kMostFieldDigits = 17;
constexpr int32_t kFaceNameBytes = 32;
// Sizes a "<size=" mark may set, in pixels.
constexpr int32_t kSmallestTextSize = 1;
constexpr int32_t kLargestTextSize = 1000;

struct DocScanState {
    const char* input = nullptr;
    size_t length = 0;
    size_t position = 0;
    // Bytes of unfinished tokens the scanner carried across a refill and
    // matched again; kept to check that reading stays linear.
    size_t rescannedBytes = 0;
    // Where the read next reports its progress; set once it was told to stop.
    size_t nextProgress = 0;
    bool stopped = false;
    DocInputKind kind = DocInputDocument;
    bool startTokenSent = false;
    // Text blocks are UTF-8 (else the Macintosh code page).
    bool utf8 = true;
    DocState* doc = nullptr;
    TextBlock* textBox = nullptr;
    DataTable* table = nullptr;
    bool newColumn = false;
    ByteRun picture{nullptr, 0};
    int32_t pictureCapacity = 0;
    ByteRun print{nullptr, 0};
    int32_t printCapacity = 0;
    // A run outgrew the memory it may take; its section gives no value.
    bool runFailed = false;
    char fontName[kFontNameBytes] = {};
    // Where the block being scanned began (a byte offset into the input), and
    // the block the input ended inside.
    size_t blockStart = 0;
    CutBlock cutBlock = CutBlock::None;
    // The offset just past the last ';' that ended a statement.
    size_t semicolonEnd = 0;
    // The end of the text cut a statement off: it is closed as one that
    // cannot be read, by a bad character and then a ';' (the steps sent).
    int32_t cutStatementSteps = 0;
    // The statement being scanned holds what the reader would not take as
    // it stands: a number no double holds, a byte dropped or changed.
    bool statementDamaged = false;
    // The "<font=" mark being scanned has named a face.
    bool faceNamed = false;
    // The text of the formula number scanned last, when short enough to
    // be a typed number's.
    char numberText[32] = {};
    size_t numberLength = 0;
    // The power of ten the formula number scanned last is written with,
    // when the number itself is past the doubles (1e400 is 1 with 400).
    bool tenPowerPending = false;
    int64_t tenPower = 0;
    // The text of the setting's number scanned last (a Parameter's value,
    // as the panel took it).
    std::string fieldNumberText;
};

// Appends bytes to a run that grows in steps; false (the run marked failed)
// when it would pass the document size limit or memory is refused.
bool AppendToRun(ByteRun* run, int32_t* capacity, const char* bytes, size_t count);
void FreeRun(ByteRun* run, int32_t* capacity);
// Frees whatever sections the scanner still holds (an aborted parse).
void ReleaseScanSections(DocScanState* scan);
