/*
 * Installs document hooks under which text boxes are StandInTextBox objects (one UTF-8 character
 * and one format per entry) and data tables are StandInTable objects (columns of strings).
 * Document reading and writing then run on these. The constructor nulls the real table hooks and
 * sets lambdas that create, fill, format, write and free these objects. The destructor resets the
 * file hooks and registers the real table hooks again. A live count rises in each New function and
 * falls in the destroy and free hooks, so a test can check that all it made was freed. These
 * objects travel as TextBlock and DataTable pointers and are read back through the same
 * reinterpret_casts.
 */
#include "support/DocumentSections.h"

#include "document/DataTable.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/PictureHandle.h"
#include "CoreUtilities/TextBufferStack.h"
#include "CoreUtilities/TextEncoding.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "document/DocumentFileHooks.h"
#include "document/DocumentHooks.h"
#include "document/MarkupFace.h"

#include <cstring>

namespace {

// Rises with each NewStandInBox and NewStandInTable and falls in destroyTextBox and freeDataTable;
// zero means every one made was freed.
int live = 0;

StandInTextBox* Box(TextBlock* box) { return reinterpret_cast<StandInTextBox*>(box); }
StandInTable* Table(DataTable* table) { return reinterpret_cast<StandInTable*>(table); }

// Length of a UTF-8 sequence from its first byte: 0xC3 gives 2, 0xE2 gives 3, 0xF0 and above give
// 4. Bytes below 0xC0, continuation bytes included, give 1.
int SequenceLength(unsigned char lead)
{
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Bytes in the Macintosh code page as UTF-8, as the program holds and writes
// them: the file names the code page only where its own text is read.
std::string Utf8OfMacBytes(const char* bytes, int32_t length)
{
    // A length of zero or below decodes nothing.
    const std::u16string wide = DecodeFileText(bytes, length > 0 ? static_cast<size_t>(length) : 0, false);
    // The buffer is sized by NarrowSizeOfWide and then cut at the first NUL, so only the converted
    // text remains.
    std::string utf8(NarrowSizeOfWide(wide.c_str(), kTextUtf8), '\0');
    WideToNarrow(wide.c_str(), utf8.data(), utf8.size(), kTextUtf8);
    utf8.resize(std::strlen(utf8.c_str()));
    return utf8;
}

void Insert(TextBlock* box, const std::string& character)
{
    Box(box)->characters.push_back(character);
    // Each character keeps a copy of the format in force when it was inserted.
    Box(box)->formats.push_back(Box(box)->current);
}

void PutString(const std::string& text)
{
    for (char c : text)
        PutTextChar(c);
}

// The markup writer's rules: a mark wherever the format changes from the
// running one, which starts at the document's face and size.
void WriteMarkup(TextBlock* box, DocState* doc)
{
    // The running format starts at the document's face and size with no effects on.
    StandInFormat running{doc->FontName, doc->FontSizes, {false, false, false}};
    const StandInTextBox* b = Box(box);
    static const char* const kOn[3] = {"<B>", "<I>", "<U>"};
    static const char* const kOff[3] = {"</B>", "</I>", "</U>"};
    for (size_t i = 0; i < b->characters.size(); ++i) {
        const StandInFormat& f = b->formats[i];
        // MarkupFace may give an empty face; then no font mark is written and the running face
        // stays.
        std::string face = MarkupFace(f.face);
        if (!face.empty() && face != running.face)
            PutString("<font=" + face + ">");
        if (f.size != running.size)
            PutString("<size=" + std::to_string(f.size) + ">");
        // Effects are, in order, bold, italic, underline; each change from the running state
        // writes its opening or closing tag.
        for (int e = 0; e < 3; ++e) {
            if (f.effects[e] != running.effects[e])
                PutString(f.effects[e] ? kOn[e] : kOff[e]);
        }
        // The running format takes this character's size and effects, but its face only when
        // MarkupFace gave one.
        std::string runningFace = face.empty() ? running.face : face;
        running = f;
        running.face = runningFace;
        const std::string& c = b->characters[i];
        // A quote and a less-than sign are written doubled.
        if (c == "\"")
            PutString("\"\"");
        else if (c == "<")
            PutString("<<");
        else
            PutString(c);
    }
}

void WriteTable(DataTable* table)
{
    // One line per column, with a tab before each cell and a carriage return after the column:
    // {"1", "2"} gives "\t1\t2\r".
    for (const auto& column : Table(table)->columns) {
        for (const std::string& cell : column) {
            PutTextChar('\t');
            PutString(cell);
        }
        PutTextChar('\r');
    }
}

}  // namespace

DocumentSectionStandIns::DocumentSectionStandIns()
{
    // Stand-in tables take the place of real ones: nothing may treat them
    // as real tables meanwhile.
    DocumentHooks& document = GetDocumentHooks();
    // With these hooks null, no document code treats a StandInTable as a real table.
    document.tableColumnCount = nullptr;
    document.tableHeaderFormula = nullptr;
    document.tableColumnIsFormula = nullptr;
    document.isTableDragging = nullptr;
    document.setTableDragging = nullptr;
    document.isTableRowEmpty = nullptr;
    document.isTableCellHidden = nullptr;
    document.markColumnsForRecompute = nullptr;
    document.prepareTableFormulas = nullptr;
    document.computeFormulaColumns = nullptr;
    document.computeTableColumnKinds = nullptr;
    document.beginTableCellEdit = nullptr;
    document.rebuildTableFunctions = nullptr;
    document.tableValue = nullptr;
    DocumentFileHooks& hooks = GetDocumentFileHooks();
    hooks.prepareTableAfterRead = nullptr;
    hooks.createTextBox = [](DocState*, const char* face, int32_t pixels) {
        TextBlock* box = NewStandInBox();
        // A box's character format holds at most 31 bytes of a face, cut
        // between characters.
        const size_t bytes = Utf8KeptBytes(face, std::strlen(face), 31);
        Box(box)->current = {std::string(face, bytes), pixels, {false, false, false}};
        return box;
    };
    hooks.replaceTextBoxSelection = [](TextBlock* box, const char* bytes, int32_t length, bool utf8) {
        for (int32_t i = 0; i < length;) {
            // In UTF-8 mode each step takes a whole sequence, capped at the bytes left so a
            // cut-off sequence at the end stays in range. Otherwise each byte is converted on its
            // own.
            int n = utf8 ? std::min(SequenceLength(static_cast<unsigned char>(bytes[i])), length - i) : 1;
            Insert(box, utf8 ? std::string(bytes + i, n) : Utf8OfMacBytes(bytes + i, 1));
            i += n;
        }
    };
    hooks.insertTextBoxChar = [](TextBlock* box, char c) { Insert(box, std::string(1, c)); };
    hooks.insertTextBoxLineBreak = [](TextBlock* box) { Insert(box, "\r"); };
    hooks.setTextBoxEffect = [](TextBlock* box, int32_t effect, bool on) { Box(box)->current.effects[effect] = on; };
    hooks.setTextBoxSelectionFace = [](TextBlock* box, const char* face) { Box(box)->current.face = face; };
    hooks.setTextBoxSelectionSize = [](TextBlock* box, int32_t size) { Box(box)->current.size = size; };
    hooks.finishTextBox = nullptr;
    hooks.writeTextBoxMarkup = &WriteMarkup;
    hooks.newDataTable = [](DocState*) { return NewStandInTable({}); };
    hooks.appendCellBytes = [](DataTable* table, const char* bytes, int32_t length, bool newColumn, bool utf8) {
        // The first cell, or any cell flagged newColumn, opens a column; the rest append to the
        // last one.
        if (newColumn || Table(table)->columns.empty())
            Table(table)->columns.emplace_back();
        Table(table)->columns.back().push_back(utf8 ? std::string(bytes, length) : Utf8OfMacBytes(bytes, length));
    };
    hooks.writeTableText = &WriteTable;
    hooks.setTableFontSize = [](DataTable* table, int32_t size) { Table(table)->fontSize = size; };
    hooks.tableFontSize = [](const DataTable* table) { return int32_t(AsStandInTable(table)->fontSize); };
    hooks.setTableDisplayRows = [](DataTable* table, int32_t rows) { Table(table)->displayRows = rows; };
    hooks.tableDisplayRows = [](const DataTable* table) { return int32_t(AsStandInTable(table)->displayRows); };
    hooks.decodePictureText = [](const char* text, int32_t length, PictureOutcome*) -> GlobalHandle {
        // As a picture decoder would, an empty text gives no picture.
        if (length <= 0)
            return nullptr;
        // The text's bytes are copied as they are into a budgeted handle; a failed allocation
        // returns null.
        GlobalHandle picture = BudgetGlobalAlloc(static_cast<uint32_t>(length));
        if (picture && length > 0) {
            std::memcpy(LockGlobalHandle(picture), text, length);
            UnlockGlobalHandle(picture);
        }
        return picture;
    };
    hooks.writePictureText = [](GlobalHandle picture) {
        uint32_t size = GlobalHandleSize(picture);
        const char* bytes = static_cast<const char*>(LockGlobalHandle(picture));
        for (uint32_t i = 0; i < size; ++i)
            PutTextChar(bytes[i]);
        UnlockGlobalHandle(picture);
        // True only when the handle held at least one byte.
        return size > 0;
    };
    DocumentHooks& documentHooks = GetDocumentHooks();
    documentHooks.destroyTextBox = [](TextBlock* box) {
        --live;
        delete Box(box);
    };
    documentHooks.freeDataTable = [](DataTable* table) {
        --live;
        delete Table(table);
    };
}

DocumentSectionStandIns::~DocumentSectionStandIns()
{
    // The file hooks go back to defaults, and the two document hooks set here are cleared.
    GetDocumentFileHooks() = DocumentFileHooks{};
    GetDocumentHooks().destroyTextBox = nullptr;
    GetDocumentHooks().freeDataTable = nullptr;
    // The real tables again.
    RegisterDataTableHooks();
}

std::string StandInText(const TextBlock* box)
{
    // Characters are joined in order and formats are dropped.
    std::string text;
    for (const std::string& c : AsStandInBox(box)->characters)
        text += c;
    return text;
}

const StandInTextBox* AsStandInBox(const TextBlock* box)
{
    return reinterpret_cast<const StandInTextBox*>(box);
}

const StandInTable* AsStandInTable(const DataTable* table)
{
    return reinterpret_cast<const StandInTable*>(table);
}

TextBlock* NewStandInBox()
{
    ++live;
    return reinterpret_cast<TextBlock*>(new StandInTextBox);
}

DataTable* NewStandInTable(const std::vector<std::vector<std::string>>& columns)
{
    ++live;
    auto* table = new StandInTable;
    // The table takes a copy of the given columns.
    table->columns = columns;
    return reinterpret_cast<DataTable*>(table);
}

int LiveStandIns()
{
    return live;
}
