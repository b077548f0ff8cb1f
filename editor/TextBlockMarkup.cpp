// A text block's markup: its characters with a mark wherever the face, the
// size or an effect changes from the running format.
#include "editor/TextBlockFormats.h"
#include "editor/TextBlocks.h"

#include "CoreUtilities/TextBufferStack.h"
#include "document/DocState.h"
#include "document/DocumentParseContext.h"
#include "document/MarkupFace.h"
#include "editor/COurEdit.h"
#include "editor/TextBlock.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// The format the markup last stated; a fragment writes a mark only for what differs from it, so a
// run of equal fragments gets one set of marks.
struct RunningFormat {
    std::string face;
    int32_t pixels;
    int32_t effects;
};

void AppendCodePoint(std::string& out, char32_t c)
{
    // Doubling a quote or a '<' keeps it a character rather than the end of a string or the start
    // of a mark.
    if (c == '"') {
        out += "\"\"";
    } else if (c == '<') {
        out += "<<";
    } else if (c == 0) {
        // A NUL would end the document text early.
    } else {
        // Any other code point goes out as its UTF-8 bytes; U+00E9, for example, becomes the two
        // bytes C3 A9.
        QString one = QString::fromUcs4(&c, 1);
        out += one.toUtf8().toStdString();
    }
}

void AppendFormatChanges(std::string& out, RunningFormat& running, const QTextCharFormat& format, const QFont& base)
{
    std::string face = MarkupFace(EffectiveFace(format, base).toStdString());
    // A face with no markup name writes no mark and keeps the running face.
    if (!face.empty() && face != running.face) {
        out += "<font=" + face + ">";
        running.face = face;
    }
    // The size is clamped before the comparison, so sizes beyond the limits compare as the limit
    // they are clamped to.
    int32_t pixels = std::clamp(EffectivePixelSize(format, base), kSmallestTextSize, kLargestTextSize);
    if (pixels != running.pixels) {
        out += "<size=" + std::to_string(pixels) + ">";
        running.pixels = pixels;
    }
    static const char* const kOn[3] = {"<B>", "<I>", "<U>"};
    static const char* const kOff[3] = {"</B>", "</I>", "</U>"};
    int32_t effects = EffectsOf(format);
    // Bit i of the effects matches tag i; with bit 0 running and bit 1 in the fragment, "</B>" and
    // then "<I>" are written.
    for (int32_t i = 0; i < 3; ++i) {
        int32_t bit = 1 << i;
        if ((effects & bit) != (running.effects & bit))
            out += effects & bit ? kOn[i] : kOff[i];
    }
    running.effects = effects;
}

}  // namespace

std::string TextDocumentMarkup(const QTextDocument* text, const char* face, int32_t pixels)
{
    std::string out;
    // A null face leaves the running face empty, so the first fragment with a named face marks it.
    RunningFormat running{face ? face : "", pixels, 0};
    const QFont base = text->defaultFont();
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        // Paragraphs are joined by '\r', with none before the first.
        if (block != text->begin())
            out += '\r';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            // Code points, not units: a character outside the first plane is
            // one sequence.
            const QList<uint> points = fragment.text().toUcs4();
            // An empty fragment writes no marks, so a format with no text after it leaves no
            // trace.
            if (points.isEmpty())
                continue;
            AppendFormatChanges(out, running, fragment.charFormat(), base);
            for (uint c : points)
                AppendCodePoint(out, static_cast<char32_t>(c));
        }
    }
    return out;
}

void WriteTextBoxMarkup(TextBlock* block, DocState* doc)
{
    if (!block)
        return;
    // A block whose text was let go, last written with the document's current face and size,
    // writes its stored markup without making its text again.
    if (!block->document && block->markupPixels == doc->FontSizes && block->markupFace == doc->FontName) {
        PutTextString(block->markup.c_str());
        return;
    }
    // The box, if any, is only read; nothing it shows changes.
    COurEdit* box = block->box;
    // The old lock is put back rather than cleared, so a lock already set by a caller stays set.
    const int32_t lock = box ? box->paintLock : 0;
    if (box)
        box->paintLock = 1;
    std::string markup;
    {
        // The scope ends here so that a text made only for this write is let go before the block
        // is checked below.
        BorrowedBlockText text(block);
        markup = TextDocumentMarkup(text.get(), doc->FontName, doc->FontSizes);
    }
    PutTextString(markup.c_str());
    if (box)
        box->paintLock = lock;
    // A text let go stays as it was read.
    if (!block->document) {
        // The markup is stored with the face and size it was made against; a change to either
        // makes it stale.
        block->markup = std::move(markup);
        block->markupFace = doc->FontName;
        block->markupPixels = doc->FontSizes;
    }
}
