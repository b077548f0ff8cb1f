// A text block as the document keeps it: its text with its formats, undo
// steps and layout, and where the pane last placed it. The box that shows
// and edits it (COurEdit) shares this text and is made only while the block
// is in sight or edited: a widget per block made a long document's read and
// memory cost many times what its text does. A block read from a file keeps
// the read's steps, and its text is made from them only when asked for
// (BlockText): the toolkit's document of even an empty text takes some 8 KB,
// many times what most blocks say.
#pragma once

#include <QRect>
#include <QTextCharFormat>

#include <cstdint>
#include <string>

class COurEdit;
class QTextDocument;

struct TextBlock {
    TextBlock();
    ~TextBlock();
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    // Owned, while the block has it; handed to a box still inside its own
    // event handler when the block goes, so that it outlives that handler.
    QTextDocument* document = nullptr;
    // The steps of the read that filled the block, which make its text
    // again once it went (empty for a block made by the user).
    std::string readSteps;
    // The document's revision when made from those steps: a text changed
    // since holds what the steps do not, and stays.
    int madeRevision = -1;
    // The markup the text as read is written as from the running format of
    // that face and size: kept once written, so that a save or an undo
    // step writes a block whose text was let go without making it again.
    std::string markup;
    std::string markupFace;
    int32_t markupPixels = 0;
    // The box while it has one.
    COurEdit* box = nullptr;
    // The last height asked for: the text's height at its width plus a margin.
    int32_t requestedHeight = 5;
    // The width last asked for and the width the text was laid out at for
    // it (0: not yet laid out).
    double askedWidth = 0;
    int32_t wrapWidth = 0;
    // Measured without a box at the text's revision, its layout let go
    // since: the requested height holds while width and revision stay.
    bool measured = false;
    int measuredRevision = 0;
    // Where the pane placed the block, scrolled as a box there would be.
    QRect place;
    // The format typing into the block starts with: the one it was made
    // with, or the running format at the end of its read.
    QTextCharFormat startFormat;
    // What the text a read put in the block takes of the toolkit's memory,
    // counted in the budget until the block is emptied or goes.
    double budgetCharge = 0;
    void ReleaseBudgetCharge();
};
