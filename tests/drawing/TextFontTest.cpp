#include "drawing/DrawingPort.h"
#include "drawing/TextFont.h"
#include "drawing/TypesetDCScope.h"
#include "editor/EquationViewServices.h"
#include "platform/FontData.h"
#include "platform/PortDC.h"
#include "platform/SystemFont.h"
#include "support/PortFixture.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <memory>
#include <numeric>
#include <vector>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <thread>

namespace {

class TextFontTest : public PortFixture {
protected:
    static void SetUpTestSuite() { TestApp(); }
};

TEST_F(TextFontTest, SizeTruncatesToCharacterHeightAndFacesResolve)
{
    struct Case {
        const char* face;
        float size;
        int32_t height;
        const char* family;
    };
    const Case cases[] = {
        {"Times New Roman", 12.7f, -12, "Liberation Serif"},
        {"Arial", 30.99f, -30, "Liberation Sans"},
        {"arial", 9.0f, -9, "Liberation Sans"},
        {"Symbol", 24.5f, -24, "DejaVu Serif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        TextFont font(c.face, c.size, false, false);
        ASSERT_NE(font.handle, nullptr);
        EXPECT_EQ(SystemFontHeight(font.handle), c.height);
        EXPECT_STREQ(SystemFontFamily(font.handle), c.family);
        // The cell is the character height plus the internal leading.
        EXPECT_EQ(font.metrics.height - font.metrics.internalLeading, -c.height);
        EXPECT_EQ(font.Height(), font.Ascent() + font.Descent());
        EXPECT_GT(font.Ascent(), font.Descent());
        EXPECT_EQ(font.metrics.weight, 400);
    }
    TextFont bold("Times New Roman", 12.7f, true, true, 450);
    EXPECT_EQ(bold.metrics.weight, 700);
    EXPECT_EQ(bold.metrics.italic, 1);
    EXPECT_EQ(SystemFontEscapement(bold.handle), 450);
    EXPECT_EQ(FontAscentOf(u"ignored", bold), bold.Ascent());
}

TEST_F(TextFontTest, FontThatCannotBeMadeHasZeroMetricsAndMeasuresInTheContextsFont)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* face;
        float size;
    };
    const Case cases[] = {
        {"A face name far longer than any the system knows", 12.0f},
        {nullptr, 12.0f},
        {"Arial", nan},
        {"Arial", 1e12f},
        {"Arial", 40000.0f},
    };
    TextFont stockLike("Arial", 13.0f, false, false);
    float stockWidth = MeasureTextWidth(u"Wide text", stockLike);
    ASSERT_GT(stockWidth, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TextFont font(c.face, c.size, false, false);
        EXPECT_EQ(font.handle, nullptr);
        EXPECT_EQ(font.Height(), 0);
        EXPECT_EQ(font.metrics.aveCharWidth, 0);
        EXPECT_EQ(font.metrics.weight, 0);
        // Without a typesetting context the borrowed screen context measures
        // in its stock font.
        EXPECT_EQ(MeasureTextWidth(u"Wide text", font), stockWidth);
    }

    // In the typesetting context, a failed font measures in whatever font
    // the context holds.
    TextFont big("Times New Roman", 40.0f, false, false);
    std::unique_ptr<PortDC> dc(PortDC::NewForMeasuring());
    dc->SelectFont(big.handle);
    PortDC* saved = TypesetDC;
    TypesetDC = dc.get();
    TextFont failed(nullptr, 12.0f, false, false);
    EXPECT_EQ(MeasureTextWidth(u"Wide text", failed), MeasureTextWidth(u"Wide text", big));
    EXPECT_GT(MeasureTextWidth(u"Wide text", big), stockWidth);
    TypesetDC = saved;
}

TEST_F(TextFontTest, WidthsAddUpAndAstralCodePointsMeasureAsTheirPair)
{
    TextFont font("Times New Roman", 20.0f, false, false);
    float whole = MeasureTextWidth(u"fifl AV", font);
    float sum = 0;
    for (char16_t c : std::u16string(u"fifl AV"))
        sum += MeasureCodePointWidth(c, font);
    // No ligatures and no kerning: the caret's cells add up to the width.
    EXPECT_EQ(whole, sum);
    EXPECT_EQ(MeasureCodePointWidth(0x1D49C, font), MeasureTextWidth(u"\xD835\xDC9C", font));
    EXPECT_GT(MeasureCodePointWidth(0x1D49C, font), 0);
    EXPECT_EQ(MeasureCodePointWidth(0x110000, font), 0);
    EXPECT_EQ(MeasureTextWidth(u"", font), 0);
    EXPECT_EQ(MeasureTextWidth(nullptr, font), 0);

    // Symbol-font characters are measured as the characters they stand for.
    TextFont symbol("Symbol", 20.0f, false, false);
    TextFont serif("DejaVu Serif", 20.0f, false, false);
    EXPECT_EQ(MeasureTextWidth(u"apS\xF0E5", symbol), MeasureTextWidth(u"\u03B1\u03C0\u03A3\u2211", serif));
}

TEST_F(TextFontTest, DrawTextAtPenPutsTheBaselineOnThePenAndMovesIt)
{
    MakePort(80, 40);
    PortDC* dc = GetPortDC();
    ASSERT_NE(dc, nullptr);
    dc->SetBackgroundMode(BackgroundMode::Transparent);
    dc->SetTextColor(0x000000);
    dc->SetTextAlign(0);
    TextFont font("Arial", 20.0f, false, false);
    FontHandle before = dc->SelectFont(nullptr);
    dc->SelectFont(before);

    dc->MoveTo(10, 30);
    DrawTextAtPen(u"HH", font, nullptr);
    int width = static_cast<int>(MeasureTextWidth(u"HH", font));
    EXPECT_EQ(dc->CurrentPosition().x, 10 + width);
    EXPECT_EQ(dc->CurrentPosition().y, 30);
    EXPECT_EQ(dc->TextAlign(), 0u);
    EXPECT_EQ(dc->SelectFont(before), before);

    // H stands on the baseline: dark ink down to the row above the pen,
    // nothing below it, and its top near the cap height above.
    int lowest = -1, highest = 40, leftmost = 80, rightmost = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            if ((Colour(x, y) & 0xFF) < 0x80) {
                lowest = std::max(lowest, y);
                highest = std::min(highest, y);
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    EXPECT_EQ(lowest, 29);
    EXPECT_GE(highest, 30 - static_cast<int>(font.Ascent()));
    EXPECT_LE(highest, 30 - 12);
    EXPECT_GE(leftmost, 10);
    EXPECT_LT(rightmost, 10 + width);

    // A quarter-turn escapement runs the text upward, and the pen with it.
    TextFont up("Arial", 20.0f, false, false, 900);
    dc->MoveTo(5, 35);
    DrawTextAtPen(u"HH", up, dc);
    EXPECT_EQ(dc->CurrentPosition().x, 5);
    EXPECT_EQ(dc->CurrentPosition().y, 35 - width);

    // A font without a handle draws in the context's font and still moves the pen.
    TextFont failed(nullptr, 20.0f, false, false);
    dc->MoveTo(0, 20);
    DrawTextAtPen(u"HH", failed, dc);
    EXPECT_EQ(dc->CurrentPosition().x, static_cast<int>(MeasureTextWidth(u"HH", failed)));
}

TEST_F(TextFontTest, OpaqueBackgroundFillsTheTextCell)
{
    MakePort(40, 30, 0xFFFFFF);
    PortDC* dc = GetPortDC();
    dc->SetBackgroundMode(BackgroundMode::Opaque);
    dc->SetBackColor(0x0000FF);  // red in the system's colour order
    dc->SetTextColor(0x000000);
    TextFont font("Arial", 12.0f, false, false);
    dc->MoveTo(2, 20);
    DrawTextAtPen(u"i", font, dc);
    int width = static_cast<int>(MeasureTextWidth(u"i", font));
    EXPECT_EQ(Colour(2, 20 - static_cast<int>(font.Ascent())), 0xFF0000u);
    EXPECT_EQ(Colour(2 + width - 1, 20 + static_cast<int>(font.Descent()) - 1), 0xFF0000u);
    EXPECT_EQ(Colour(2 + width, 20), 0xFFFFFFu);
    EXPECT_EQ(Colour(1, 20), 0xFFFFFFu);
}

TEST_F(TextFontTest, DeletedFontStaysUntilItsContextsLetItGo)
{
    MakePort(60, 30);
    PortDC* dc = GetPortDC();
    auto font = std::make_unique<TextFont>("Arial", 20.0f, false, false);
    TextMetrics made = font->metrics;
    FontHandle stock = dc->SelectFont(font->handle);
    PortDC* measuring = PortDC::NewForMeasuring();
    ASSERT_NE(measuring, nullptr);
    measuring->SelectFont(font->handle);
    font.reset();

    // Both contexts still measure and draw with it (the address sanitizer
    // checks that its memory is still theirs).
    TextMetrics now{};
    dc->GetTextMetrics(now);
    EXPECT_EQ(now.ascent, made.ascent);
    EXPECT_GT(measuring->GetTextExtent(u"Wide", 4), 0);
    dc->SetBackgroundMode(BackgroundMode::Opaque);
    dc->SetBackColor(0x0000FF);
    dc->TextOut(2, 2, u"W", 1);
    EXPECT_EQ(Colour(3, 3), 0xFF0000u);

    // The last context to let go frees it; the replaced font is then gone.
    delete measuring;
    EXPECT_EQ(stock, nullptr);
    EXPECT_EQ(dc->SelectFont(stock), nullptr);
    dc->GetTextMetrics(now);
    EXPECT_NE(now.ascent, made.ascent);
}

// Widths and bearings are remembered per font: asked again, and asked of
// fonts of other faces and sizes in between, each font answers with its own
// glyphs as the toolkit measures them (the symbol font's 'p' is its pi).
TEST_F(TextFontTest, EachFontMeasuresItsOwnGlyphsWhenAskedAgain)
{
    TextFont small("Times New Roman", 13.0f, false, false);
    TextFont large("Times New Roman", 37.0f, false, true);
    TextFont sans("Arial", 20.0f, true, false);
    TextFont symbol("Symbol", 24.0f, false, false);
    const std::u16string text = u"1234.125 f(x)";
    struct Expected {
        const TextFont* font;
        std::u16string drawn;  // what the font draws for the text
        float width;
        int32_t left, right;  // of the text's first unit
    };
    std::vector<Expected> expected;
    for (const TextFont* font : {&small, &large, &sans, &symbol}) {
        ASSERT_NE(font->handle, nullptr);
        Expected e{font, text, 0, 0, 0};
        if (font == &symbol)
            e.drawn = u"1234.125 \u03C6(\u03BE)";
        QFontMetricsF metrics(font->handle->font);
        for (char16_t unit : e.drawn)
            e.width += static_cast<float>(qRound(metrics.horizontalAdvance(QChar(unit))));
        e.left = qRound(metrics.leftBearing(QChar(e.drawn[0])));
        e.right = qRound(metrics.rightBearing(QChar(e.drawn[0])));
        expected.push_back(e);
    }
    for (int round = 0; round < 2; ++round) {
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.font->Height());
            EXPECT_EQ(MeasureTextWidth(text.c_str(), *e.font), e.width);
            int32_t left = 0, right = 0;
            MeasureCharacterBearings(text[0], *e.font, left, right);
            EXPECT_EQ(left, e.left);
            EXPECT_EQ(right, e.right);
        }
    }
}

// A face already loaded at one size is scaled to another, not loaded again:
// each font so made measures and draws exactly as the toolkit's font of that
// face and size does, for the tick labels' characters of every kind
// (negative, exponent, decimal, multiples of pi) and for characters the face
// lacks, which still show, found in another face.
TEST_F(TextFontTest, FacesScaledFromAnotherSizeMeasureAndDrawAsTheFontOfThatSize)
{
    struct Case {
        const char* face;
        const char* family;  // what the system draws the face from
        float loaded, size;
        bool bold, italic;
    };
    const Case cases[] = {
        {"Lucida Grande", "DejaVu Sans", 13, 9, false, false},
        {"Lucida Grande", "DejaVu Sans", 9, 18, false, false},
        {"Times New Roman", "Liberation Serif", 24, 17, false, false},
        {"Times New Roman", "Liberation Serif", 17, 37, false, true},
        {"Arial", "Liberation Sans", 20, 11, true, false},
        {"DejaVu Serif", "DejaVu Serif", 30, 7, false, false},
    };
    // Ends with characters some of the faces lack: a circled plus, an
    // integral's top, a letter of another script.
    const std::u16string text = u"-0.125 \u22123\u00D710\u207B\u00B9\u2074 2\u03C0/3 e? Wfj \u2295\u2320\u0416";
    const int length = static_cast<int>(text.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.size));
        TextFont loaded(c.face, c.loaded, c.bold, c.italic);
        TextFont font(c.face, c.size, c.bold, c.italic);
        ASSERT_NE(font.handle, nullptr);
        EXPECT_STREQ(SystemFontFamily(font.handle), c.family);

        QFont toolkit(QString::fromUtf8(c.family));
        toolkit.setPixelSize(static_cast<int>(c.size));
        toolkit.setWeight(c.bold ? QFont::Bold : QFont::Normal);
        toolkit.setItalic(c.italic);
        toolkit.setKerning(false);
        const QFontMetrics whole(toolkit);
        EXPECT_EQ(font.metrics.ascent, whole.ascent());
        EXPECT_EQ(font.metrics.descent, whole.descent());
        EXPECT_EQ(font.metrics.externalLeading, std::max(0, whole.leading()));
        EXPECT_EQ(font.metrics.aveCharWidth, whole.averageCharWidth());
        EXPECT_EQ(font.metrics.maxCharWidth, whole.maxWidth());

        const QFontMetricsF fine(toolkit);
        std::vector<int32_t> advances(text.size());
        GetSystemFontAdvances(font.handle, text.c_str(), length, advances.data());
        for (int i = 0; i < length; ++i) {
            const QChar unit(text[static_cast<size_t>(i)]);
            SCOPED_TRACE(static_cast<int>(unit.unicode()));
            EXPECT_EQ(advances[static_cast<size_t>(i)], qRound(fine.horizontalAdvance(unit)));
            int32_t left = 0, right = 0;
            GetSystemFontBearings(font.handle, unit.unicode(), &left, &right);
            EXPECT_EQ(left, qRound(fine.leftBearing(unit)));
            EXPECT_EQ(right, qRound(fine.rightBearing(unit)));
        }

        // The same pixels as the toolkit's font draws at the same pens.
        const int width = 40 + std::accumulate(advances.begin(), advances.end(), 0);
        const int height = 3 * static_cast<int>(c.size) + 10;
        const int baseline = 2 * static_cast<int>(c.size);
        MakePort(width, height);
        PortDC* dc = GetPortDC();
        ASSERT_NE(dc, nullptr);
        dc->SetBackgroundMode(BackgroundMode::Transparent);
        dc->SetTextColor(0x000000);
        dc->SetTextAlign(kTextAlignBaseline);
        FontHandle before = dc->SelectFont(font.handle);
        dc->TextOut(10, baseline, text.c_str(), length);
        dc->SelectFont(before);
        QImage expected(width, height, QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.setFont(toolkit);
            painter.setPen(Qt::black);
            int pen = 10;
            for (int i = 0; i < length; ++i) {
                painter.drawText(QPoint(pen, baseline), QString(QChar(text[static_cast<size_t>(i)])));
                pen += qRound(fine.horizontalAdvance(QChar(text[static_cast<size_t>(i)])));
            }
        }
        int differing = 0, inked = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                differing += Colour(x, y) != (expected.pixel(x, y) & 0xFFFFFFu);
                inked += Colour(x, y) != 0xFFFFFFu;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 0);
        // The last characters, some found in another face, show.
        int lastInk = 0;
        const int lastPen = 10 + std::accumulate(advances.begin(), advances.end() - 3, 0);
        for (int y = 0; y < height; ++y)
            for (int x = lastPen; x < width; ++x)
                lastInk += Colour(x, y) != 0xFFFFFFu;
        EXPECT_GT(lastInk, 3 * static_cast<int>(c.size));
    }
}

// A font made on the interface thread measures the same on another thread,
// where the toolkit loads the face for itself, and may be deleted there.
TEST_F(TextFontTest, FontMadeOnOneThreadMeasuresAndGoesOnAnother)
{
    TextFont("Lucida Grande", 12.0f, false, false);
    auto* font = new TextFont("Lucida Grande", 9.0f, false, false);
    const std::u16string text = u"-0.5\u03C0\u2295";
    std::vector<int32_t> here(text.size()), there(text.size());
    int32_t leftHere = 0, rightHere = 0, leftThere = 0, rightThere = 0;
    // Remembered advances are kept per font: a fresh font answers each thread.
    auto* other = new TextFont("Lucida Grande", 9.0f, false, false);
    GetSystemFontAdvances(font->handle, text.c_str(), static_cast<int32_t>(text.size()), here.data());
    GetSystemFontBearings(font->handle, u'\u2295', &leftHere, &rightHere);
    std::thread([&] {
        GetSystemFontAdvances(other->handle, text.c_str(), static_cast<int32_t>(text.size()), there.data());
        GetSystemFontBearings(other->handle, u'\u2295', &leftThere, &rightThere);
        delete other;
        delete font;
    }).join();
    EXPECT_EQ(here, there);
    EXPECT_EQ(leftHere, leftThere);
    EXPECT_EQ(rightHere, rightThere);
    QCoreApplication::processEvents();
}

// A cache keeps its fonts past the application's end, as the formula
// drawing's does between test suites: the faces they hold go with the
// application's own, and the fonts measure on without them as fonts made
// afresh measure with theirs.
TEST_F(TextFontTest, FontsKeptPastTheirApplicationLetItsFacesGoAndMeasureAlike)
{
    const struct {
        const char* face;
        float size;
        bool bold;
        bool italic;
    } cases[] = {
        {"Times New Roman", 12.7f, false, false},
        {"Arial", 30.0f, true, false},
        {"Symbol", 24.5f, false, true},
        {"Lucida Grande", 9.0f, false, false},
    };
    const std::u16string text = u"-0.5\u03C0\u2295";
    const auto n = static_cast<int32_t>(text.size());
    std::vector<std::unique_ptr<TextFont>> kept;
    for (const auto& c : cases) {
        kept.push_back(std::make_unique<TextFont>(c.face, c.size, c.bold, c.italic));
        ASSERT_NE(FaceHere(*kept.back()->handle), nullptr) << c.face;
    }
    ReleaseLoadedFaces();
    for (size_t k = 0; k < kept.size(); ++k) {
        SCOPED_TRACE(cases[k].face);
        const TextFont& old = *kept[k];
        EXPECT_EQ(FaceHere(*old.handle), nullptr);
        TextFont fresh(cases[k].face, cases[k].size, cases[k].bold, cases[k].italic);
        ASSERT_NE(FaceHere(*fresh.handle), nullptr);
        std::vector<int32_t> without(text.size()), with(text.size());
        GetSystemFontAdvances(old.handle, text.c_str(), n, without.data());
        GetSystemFontAdvances(fresh.handle, text.c_str(), n, with.data());
        EXPECT_EQ(without, with);
        int32_t left[2] = {}, right[2] = {};
        GetSystemFontBearings(old.handle, u'\u2295', &left[0], &right[0]);
        GetSystemFontBearings(fresh.handle, u'\u2295', &left[1], &right[1]);
        EXPECT_EQ(left[0], left[1]);
        EXPECT_EQ(right[0], right[1]);
        EXPECT_EQ(old.Ascent(), fresh.Ascent());
        EXPECT_EQ(old.Descent(), fresh.Descent());
    }
    kept.clear();
}

}  // namespace
