/*
 * Builds a document's text file in the top buffer of the text-buffer stack: a version line, the
 * settings, the view settings, the parameters, each line's statements, the page margins, and any
 * statements kept from the file it was read from, at their places. Most values go through the
 * *IfChanged helpers, which write a statement only when the value differs from its default or is
 * NaN, so that a default document gives a short file. Each statement ends in ';' and a carriage
 * return. When a piece cannot be written (an unencodable letter or picture), TopLength and
 * CutTopTo remove the partial text.
 */
#include "document/DocumentWriter.h"

#include "CoreUtilities/TextBufferStack.h"
#include "document/DocLine.h"
#include "document/DocState.h"
#include "document/DocumentFileHooks.h"
#include "document/DocumentParseContext.h"
#include "document/DocumentViewSettings.h"
#include "formula/EditorState.h"
#include "formula/LinearFormulaText.h"
#include "formula/NameRegistry.h"
#include "formula/NumberNodes.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace {

constexpr char kDefaultFontName[] = "Times New Roman";

void EndLine()
{
    // Every statement ends this way, including the number lines, picture lines and expression
    // lines; "Table" and "EndOfTable;" write their endings directly instead.
    PutTextChar(';');
    PutTextChar('\r');
}

void WriteNumbersLine(const char* keyword, const double* values, int32_t count)
{
    PutTextString(keyword);
    for (int32_t i = 0; i < count; ++i)
        WriteDocNumber(values[i]);
    EndLine();
}

bool Differs(double value, double fallback)
{
    // The isnan test means a NaN value is always written, whatever its fallback.
    return std::isnan(value) || value != fallback;
}

bool AnyDiffers(const double* values, const double* fallbacks, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (Differs(values[i], fallbacks[i]))
            return true;
    }
    return false;
}

void WriteRangeIfChanged(const char* keyword, const ValueRange& range, double minimum, double maximum)
{
    WriteKeyword2IfChanged(keyword, range.minimum, range.maximum, minimum, maximum);
}

// The top buffer's length, to go back to when a piece cannot be written.
int32_t TopLength()
{
    const TextBufferStack& stack = TheTextBufferStack;
    // With no valid top level the mark is 0, and CutTopTo then does nothing for the same invalid
    // top.
    if (stack.top < 0 || stack.top >= kTextBufferLevels)
        return 0;
    return stack.levels[stack.top].length;
}

void CutTopTo(int32_t length)
{
    TextBufferStack& stack = TheTextBufferStack;
    // A length beyond the current one is ignored, so CutTopTo only shortens the buffer and never
    // exposes stale bytes.
    if (stack.top >= 0 && stack.top < kTextBufferLevels && length <= stack.levels[stack.top].length)
        stack.levels[stack.top].length = length;
}

// "Picture", the quoted picture text and the numbers. A picture that cannot
// be encoded writes its keyword and numbers alone, which the reader skips.
void WritePictureLine(GlobalHandle picture, const double* numbers, int32_t count)
{
    const DocumentFileHooks& hooks = GetDocumentFileHooks();
    PutTextString("Picture ");
    // The mark is taken after "Picture ", so when encoding fails the cut removes only the opening
    // quote and whatever the hook wrote; the keyword and numbers remain.
    int32_t mark = TopLength();
    PutTextChar('"');
    if (hooks.writePictureText && hooks.writePictureText(picture))
        PutTextChar('"');
    else
        CutTopTo(mark);
    for (int32_t i = 0; i < count; ++i)
        WriteDocNumber(numbers[i]);
    EndLine();
}

void WriteSettings(DocState* doc)
{
    const DocumentFileHooks& hooks = GetDocumentFileHooks();
    ShortRect window = doc->windowRect;
    // The hook's live window rectangle, when present, takes the place of the one stored in the
    // document; the rectangle is written as top, left, bottom, right.
    if (hooks.getMainWindowRect)
        hooks.getMainWindowRect(&window);
    WriteKeywordLine4("Window", window.top, window.left, window.bottom, window.right);
    WriteKeywordIfChanged("PaneDivider", doc->PaneDivider, kPaneDividerDefault);
    WriteKeywordIfChanged("SignificantDigits", doc->SignificantDigits, 6);
    WriteKeywordIfChanged("DrawGraph", doc->DrawGraph, 1);
    WriteFontNameLine(doc->FontName);
    WriteKeywordIfChanged("FontSizes", doc->FontSizes, 24);
    WriteKeywordIfChanged("BackgroundType", doc->BackgroundType, 1);
    // The color is written only for background type 0 and compared against black, so a black
    // background of that type adds no line.
    if (doc->BackgroundType == 0) {
        const double color[3] = {double(doc->BackgroundColor[0]), double(doc->BackgroundColor[1]),
                                 double(doc->BackgroundColor[2])};
        const double black[3] = {0, 0, 0};
        WriteKeyword3IfChanged("BackgroundColor", color, black);
    }
    WriteKeywordIfChanged("StackPanes", doc->StackPanes, 0);
    WriteKeyword2IfChanged("Slider", doc->SliderMin, doc->SliderMax, 0, 10);
    WriteKeywordIfChanged("SliderSteps", doc->SliderSteps, 100);
    if (hooks.getAnimationSliderValue)
        WriteKeywordIfChanged("SliderControlValue", hooks.getAnimationSliderValue(), kSliderPositionDefault);
    WriteKeywordIfChanged("SliderMoving", doc->SliderMoving, 0);
    WriteKeywordIfChanged("SliderThrottle", doc->SliderThrottle, 30);
    WriteKeywordIfChanged("SliderOneDirection", doc->SliderOneDirection, 0);
    // 'n' is the variable left unwritten. If the code cannot be put as a letter, the text is cut
    // back to the mark so that no "SliderVariable " statement is left without a value or ending.
    if (doc->SliderVariable != 'n') {
        int32_t mark = TopLength();
        PutTextString("SliderVariable ");
        if (PutLetterCode(doc->SliderVariable))
            EndLine();
        else
            CutTopTo(mark);
    }
    // The direction is written only while the slider moves; a stopped slider keeps no direction in
    // the file.
    if (doc->SliderDirection != 1 && doc->SliderMoving)
        WriteKeywordLine("SliderDirection", doc->SliderDirection);
    WriteKeywordIfChanged("UseAntialiasing", doc->UseAntialiasing, 1);
}

void Write2DView(const View2DSettings& view, const char* prefix, bool second)
{
    char keyword[32];
    // Each call overwrites the same 32-byte buffer and returns it, which is sound only because
    // each keyword is used before the next call. With prefix "2Dp", "GraphPaper" becomes
    // "2Dp.GraphPaper".
    auto named = [&](const char* name) {
        std::snprintf(keyword, sizeof keyword, "%s.%s", prefix, name);
        return keyword;
    };
    const double scale[4] = {view.unitsX, view.unitsY, double(view.tickKindX), double(view.tickKindY)};
    const double scaleDefault[4] = {0.25, 0.25, 1, 1};
    WriteKeyword4IfChanged(named("Scale"), scale, scaleDefault);
    // The bottom-left corner is written as y first, then x.
    WriteKeyword2IfChanged(named("BottomLeft"), view.yMin, view.xMin, -2, -2);
    WriteKeywordIfChanged(named("Axes"), view.showAxes, 1);
    WriteKeywordIfChanged(named("GraphPaper"), view.showGraphPaper, 1);
    for (const PlacedPictureRecord& placed : view.pictures) {
        const double numbers[3] = {placed.x, placed.y, 1};
        // Pictures of the second 2D view carry a third number, always 1; those of the first view
        // carry only x and y.
        WritePictureLine(placed.picture, numbers, second ? 3 : 2);
    }
}

void Write3DView(const View3DSettings& view, const char* prefix)
{
    char keyword[32];
    auto named = [&](const char* name) {
        std::snprintf(keyword, sizeof keyword, "%s.%s", prefix, name);
        return keyword;
    };
    static const char* const kBoxNames[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i)
        WriteRangeIfChanged(named(kBoxNames[i]), view.box[i], -2, 2);
    WriteKeywordIfChanged(named("Axes"), view.showAxes, 1);
    WriteKeywordIfChanged(named("Depth"), view.zoom, kDefaultViewZoom);
    WriteMatrix3IfChanged(view.rotation, kDefaultViewRotation3D, named("View"));
    WriteKeywordIfChanged(named("Speed"), view.spinSpeed, 0.8);
    // The spin axis is written only while the view spins; at speed 0 any axis is left out, even
    // one that is not the default.
    if (view.spinSpeed != 0) {
        const double axisDefault[3] = {0, 0, 1};
        WriteKeyword3IfChanged(named("Axis"), view.spinAxis, axisDefault);
    }
}

void Write4DView(const View4DSettings& view)
{
    static const char* const kBoxNames[4] = {"4D.X", "4D.Y", "4D.Z", "4D.W"};
    for (int i = 0; i < 4; ++i)
        WriteRangeIfChanged(kBoxNames[i], view.box[i], -2, 2);
    WriteKeywordIfChanged("4D.Show4DxyPlane", view.showXYPlane, 1);
    WriteKeywordIfChanged("4D.Show4Daxes", view.showAxes, 1);
    // Left out only where reading leaves the view as it starts: at 1.77309
    // a view would come back at the starting zoom.
    WriteKeywordIfChanged("4D.Depth", view.zoom, kDefaultViewZoom);
    WriteMatrix4IfChanged(view.rotation, kIdentityRotation4D, "4D.View");
    WriteKeywordIfChanged("4D.Speed1", view.spinSpeed[0], 0);
    WriteKeywordIfChanged("4D.Speed2", view.spinSpeed[1], 0);
    // As in 3D, both axes are written only when either speed is nonzero; each axis is compared
    // with all zeros.
    if (view.spinSpeed[0] != 0 || view.spinSpeed[1] != 0) {
        const double axisDefault[3] = {0, 0, 0};
        WriteKeyword3IfChanged("4D.Axis1", view.spinAxis[0], axisDefault);
        WriteKeyword3IfChanged("4D.Axis2", view.spinAxis[1], axisDefault);
    }
}

void WriteViews(DocState* doc)
{
    DocumentViewSettings views;
    GetViewSettings(doc, &views);
    const View3DSettings& first3D = views.view3D[0];
    // The shared ranges are taken from the first 3D view, and each view's own range below is
    // compared with them rather than with a fixed default. Example: with T at 0 to 1 and the first
    // 2D view's t at 0 to 5, no "T" line is written but "2D.T 0 5" is.
    WriteRangeIfChanged("T", first3D.t, 0, 1);
    WriteRangeIfChanged("U", first3D.u, 0, 1);
    WriteRangeIfChanged("V", first3D.v, 0, 1);
    WriteRangeIfChanged("R", first3D.r, 0, 2);
    WriteRangeIfChanged("Theta", first3D.theta, 0, 6.283185307179586);
    WriteRangeIfChanged("Phi", first3D.phi, 0, 3.141592653589793);
    // Those set every view's range; a view's own statement follows where
    // its range differs, so that it comes back (the second 2D and 3D views
    // have none).
    const View2DSettings& first2D = views.view2D[0];
    const View4DSettings& view4D = views.view4D;
    const struct {
        const char* keyword;
        const ValueRange& range;
        const ValueRange& shared;
    } ownRanges[] = {{"2D.T", first2D.t, first3D.t},         {"2D.R", first2D.r, first3D.r},
                     {"2D.Theta", first2D.theta, first3D.theta}, {"4D.T", view4D.t, first3D.t},
                     {"4D.U", view4D.u, first3D.u},          {"4D.V", view4D.v, first3D.v}};
    for (const auto& own : ownRanges)
        WriteRangeIfChanged(own.keyword, own.range, own.shared.minimum, own.shared.maximum);
    // The 2D views hold the placed pictures, which live on while another
    // view is shown: both are written whatever is shown, in their old place.
    Write2DView(views.view2D[0], "2D", false);
    Write2DView(views.view2D[1], "2Dp", true);
    // The 3D views are written only when shown, first as active and second as the second view, and
    // the 4D view only when it is active.
    if (views.active == ActiveFirst3D)
        Write3DView(views.view3D[0], "3D");
    if (views.second == SecondView3DShown)
        Write3DView(views.view3D[1], "3Dp");
    if (views.active == Active4D)
        Write4DView(views.view4D);
    // The lists only borrow the views' pictures.
    for (View2DSettings& view : views.view2D)
        view.pictures = GrowArray<PlacedPictureRecord>{};
}

void WriteEquationLine(const DocLine& line)
{
    WriteKeywordIfChanged("Color", line.Color, 1);
    WriteKeywordIfChanged("Grain", line.Grain, 0.5);
    WriteKeywordIfChanged("Opacity", line.Opacity, 1);
    WriteKeywordIfChanged("PlottingMode", line.PlottingMode, 2);
    WriteKeywordIfChanged("XYType", line.XYType, 1);
    // An equation's picture line carries no numbers.
    if (line.picture)
        WritePictureLine(line.picture, nullptr, 0);
    WriteKeywordIfChanged("MathPaneSlider", line.sliderPosition, 0);
    PutTextString("Expr ");
    const FormulaNode* root = line.formula ? line.formula->root : nullptr;
    // With no formula, or no root, "Expr ?" is written, so every equation line still has its
    // expression statement.
    if (root)
        WriteFormulaText(root, true);
    else
        PutTextChar('?');
    EndLine();
}

void WriteTextLine(DocState* doc, const DocLine& line)
{
    const DocumentFileHooks& hooks = GetDocumentFileHooks();
    // Without a text box or the markup hook, nothing at all is written for the line, not even its
    // keyword.
    if (!line.textBox || !hooks.writeTextBoxMarkup)
        return;
    PutTextString("Text \"");
    hooks.writeTextBoxMarkup(line.textBox, doc);
    PutTextChar('"');
    EndLine();
}

void WriteTableLine(const DocLine& line)
{
    const DocumentFileHooks& hooks = GetDocumentFileHooks();
    if (!line.table || !hooks.writeTableText)
        return;
    // Each table setting is written only when its hook exists and the value differs from its
    // default (12 for the font size, 0 for the rows).
    if (hooks.tableFontSize)
        WriteKeywordIfChanged("TableFontSize", hooks.tableFontSize(line.table), 12);
    if (hooks.tableDisplayRows)
        WriteKeywordIfChanged("TableDisplayRows", hooks.tableDisplayRows(line.table), 0);
    PutTextString("Table\r");
    hooks.writeTableText(line.table);
    PutTextString("EndOfTable;\r");
}

// The statements kept from the file that come before line (all that are
// left at the end), each as it stood, on a line of its own.
void WriteKeptStatements(const DocState* doc, int32_t line, bool last)
{
    for (const KeptStatement& kept : doc->keptStatements) {
        if (kept.line == line || (last && kept.line > line && kept.line != kKeptAtEnd)) {
            PutTextBytes(kept.text, kept.length);
            PutTextChar('\r');
        }
    }
}

void WriteLines(DocState* doc)
{
    for (int32_t i = 0; i < doc->Lines.count; ++i) {
        // Each line's kept statements come before the line itself. A line of any other kind writes
        // only them.
        WriteKeptStatements(doc, i, false);
        const DocLine& line = doc->Lines[i];
        switch (line.kind) {
        case DocLineEquation: WriteEquationLine(line); break;
        case DocLineText: WriteTextLine(doc, line); break;
        case DocLineTable: WriteTableLine(line); break;
        default: break;
        }
    }
    WriteKeptStatements(doc, doc->Lines.count, true);
}

}  // namespace

void WriteDocNumber(double x)
{
    char text[32];
    // The number goes into a 32-byte buffer and is written after a space, which keeps it apart
    // from the keyword or the number before it.
    size_t length = FormatFileDoubleBytes(text, x);
    PutTextChar(' ');
    PutTextBytes(text, length);
}

void WriteKeywordLine(const char* keyword, double x)
{
    WriteNumbersLine(keyword, &x, 1);
}

void WriteKeywordLine2(const char* keyword, double a, double b)
{
    const double values[2] = {a, b};
    WriteNumbersLine(keyword, values, 2);
}

void WriteKeywordLine3(const char* keyword, double a, double b, double c)
{
    const double values[3] = {a, b, c};
    WriteNumbersLine(keyword, values, 3);
}

void WriteKeywordLine4(const char* keyword, double a, double b, double c, double d)
{
    const double values[4] = {a, b, c, d};
    WriteNumbersLine(keyword, values, 4);
}

void WriteMatrix3Line(const char* keyword, const double* matrix)
{
    WriteNumbersLine(keyword, matrix, 9);
}

void WriteMatrix4Line(const char* keyword, const double* matrix)
{
    WriteNumbersLine(keyword, matrix, 16);
}

void WriteKeywordIfChanged(const char* keyword, double value, double fallback)
{
    if (Differs(value, fallback))
        WriteKeywordLine(keyword, value);
}

void WriteKeyword2IfChanged(const char* keyword, double a, double b, double fallbackA, double fallbackB)
{
    if (Differs(a, fallbackA) || Differs(b, fallbackB))
        WriteKeywordLine2(keyword, a, b);
}

void WriteKeyword3IfChanged(const char* keyword, const double* values, const double* fallbacks)
{
    if (AnyDiffers(values, fallbacks, 3))
        WriteNumbersLine(keyword, values, 3);
}

void WriteKeyword4IfChanged(const char* keyword, const double* values, const double* fallbacks)
{
    if (AnyDiffers(values, fallbacks, 4))
        WriteNumbersLine(keyword, values, 4);
}

void WriteMatrix3IfChanged(const double* matrix, const double* reference, const char* keyword)
{
    if (!MatricesEqual3(matrix, reference))
        WriteMatrix3Line(keyword, matrix);
}

void WriteMatrix4IfChanged(const double* matrix, const double* reference, const char* keyword)
{
    if (!MatricesEqual4(matrix, reference))
        WriteMatrix4Line(keyword, matrix);
}

bool PutLetterCode(uint32_t code)
{
    // ASCII letters are written as themselves; any other code below 0x80 that is not a one-letter
    // name fails.
    if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) {
        PutTextChar(static_cast<char>(code));
        return true;
    }
    // A name of one letter beyond ASCII (é, Cyrillic а), as its character.
    if (IsOneLetterName(code)) {
        const char16_t letter = SymbolName(code)[0];
        // Surrogate halves and ASCII characters are refused, so only a character from 0x80 up that
        // is not a surrogate is encoded.
        if (letter < 0x80 || (letter >= 0xD800 && letter <= 0xDFFF))
            return false;
        code = letter;
    }
    // Two-byte UTF-8. Example: é, U+00E9, gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    if (code >= 0x80 && code <= 0x7FF) {
        PutTextChar(static_cast<char>(0xC0 | (code >> 6)));
        PutTextChar(static_cast<char>(0x80 | (code & 0x3F)));
        return true;
    }
    // Three-byte UTF-8 for the rest of the 16-bit range; codes above 0xFFFF return false.
    if (code >= 0x800 && code <= 0xFFFF) {
        PutTextChar(static_cast<char>(0xE0 | (code >> 12)));
        PutTextChar(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        PutTextChar(static_cast<char>(0x80 | (code & 0x3F)));
        return true;
    }
    return false;
}

// The decimal the panel took for a value, with '.' as its point, where it
// says more than the value's double and the reader takes it whole (it ends
// in a digit, and has no more digits than a setting's number); else empty.
std::string TypedDecimalText(const ParameterValue& entry)
{
    std::string decimal = DecimalBeyondDouble(entry.typed, std::size(entry.typed), entry.value);
    // The last character must be a digit, and the digit count may not exceed kMostFieldDigits;
    // anything else falls back to the double.
    if (decimal.empty() || decimal.back() < '0' || decimal.back() > '9' ||
        SignificantDigitCount(decimal) > kMostFieldDigits)
        return {};
    return decimal;
}

void WriteParameterLine(const ParameterValue& entry)
{
    const std::string typed = TypedDecimalText(entry);
    // A value of exactly 1 with no typed decimal writes no statement.
    if (entry.value == 1 && typed.empty())
        return;
    int32_t mark = TopLength();
    PutTextString("Parameter ");
    // If the key cannot be written as a letter, the text goes back to before "Parameter ", so
    // nothing of this parameter remains.
    if (!PutLetterCode(static_cast<uint32_t>(entry.key))) {
        CutTopTo(mark);
        return;
    }
    PutTextString(" =");
    // When a typed decimal was kept, it is written after a space in place of the double's own
    // formatting.
    if (typed.empty()) {
        WriteDocNumber(entry.value);
    } else {
        PutTextChar(' ');
        PutTextBytes(typed.data(), typed.size());
    }
    EndLine();
}

void WriteFontNameLine(const char* name)
{
    // The default font writes no statement; any other name is written between quotes as it stands.
    if (std::strcmp(name, kDefaultFontName) == 0)
        return;
    PutTextString("FontName \"");
    PutTextString(name);
    PutTextChar('"');
    EndLine();
}

char* WriteDocumentText(DocState* doc, int32_t* length)
{
    PushTextBuffer();
    WriteKeywordLine("Vellumor", kDocumentFormatVersion);
    WriteKeptStatements(doc, kKeptBeforeSettings, false);
    WriteSettings(doc);
    WriteViews(doc);
    // Parameters are written only when the document has a list.
    if (doc->Parameters) {
        for (const ParameterValue& entry : *doc->Parameters)
            WriteParameterLine(entry);
    }
    WriteLines(doc);
    if (doc->pageMargins) {
        const int32_t* m = doc->pageMargins;
        // The margins are 16.16 fixed-point values: 72 × 65536 is written as 72. They are written
        // in the order m[2], m[0], m[3], m[1].
        WriteKeywordLine4("PageMargins", m[2] / 65536.0, m[0] / 65536.0, m[3] / 65536.0, m[1] / 65536.0);
    }
    WriteKeptStatements(doc, kKeptAtEnd, false);
    // The length is taken before the terminating zero, so it does not count it. If the popped
    // buffer is null, the length reported is 0.
    int32_t written = TopLength();
    PutTextChar(0);
    char* text = PopTextBuffer();
    if (length)
        *length = text ? written : 0;
    return text;
}
