/*
 * Gives a graph its colour: a colour code becomes a solid colour, a pattern, the hidden mark or a
 * copy of the handed-over picture, and three formulas give a colour per point. The same object
 * draws its own swatch and its picture, evaluates the formulas on worker threads through
 * evaluators it makes, and on surfaces may turn its formulas into GPU programs. It shares kind,
 * savedKind, the formulas, the texture and the programs across these paths, with textureMode and
 * textureGLContext recording the context that made the texture or programs.
 * SetColorPictureHandover must come before SetColorCode(999), and BuildShader before ApplyShader.
 */
#include "graphmodel/AGraphColor.h"

#include "CoreUtilities/ThreadStorage.h"
#include "drawing/DrawingPort.h"
#include "drawing/Rasteriser.h"
#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "graphmodel/GpuProgram.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// Only held here, never freed: each picture colour takes its own duplicate of it.
PictureHandle PictureHandover = nullptr;

struct CodeColor {
    int32_t kind;
    RgbColor rgb;
};

// Codes 1-17; index 0 and 9 are not codes and give white.
constexpr CodeColor kCodeColors[] = {
    {ColorSolid, 0xFFFFFF},         {ColorSolid, 0xCE00CE},         {ColorSolid, 0xFF0000},
    {ColorSolid, 0x0000FF},         {ColorSolid, 0x00FF00},         {ColorSolid, 0x00FFFF},
    {ColorSolid, 0xFFFF00},         {ColorSolid, 0xCCCCCC},         {ColorSolid, kDarkGreyRgb},
    {ColorSolid, 0xFFFFFF},         {ColorCheckerboard, 0xCE00CE},  {ColorRowStripes, 0xCE00CE},
    {ColorColumnStripes, 0xCE00CE}, {ColorRowGradient, 0xCE00CE},   {ColorColumnGradient, 0xCE00CE},
    {ColorRowBands, 0xCE00CE},      {ColorColumnBands, 0xCE00CE},   {ColorHidden, 0xCE00CE},
};
// Eighteen entries, so any value in [0, 18) picks one after truncation: 16.7 gives index 16,
// column bands.
constexpr int32_t kCodeCount = static_cast<int32_t>(sizeof(kCodeColors) / sizeof(kCodeColors[0]));

constexpr RgbColor kWhite = 0xFFFFFF;
// The second colour of the swatch patterns, drawn against the port's default colours.
constexpr RgbColor kPatternGrey = 0xE5E5E5;

double Clamp01(double value)
{
    // NaN fails both tests and becomes 0.
    return value > 1 ? 1 : value >= 0 ? value : 0;
}

// Truncates rather than rounds: 0.5 gives 127, and only exactly 1 gives 255.
uint32_t Channel(double value)
{
    return static_cast<uint32_t>(Clamp01(value) * 255);
}

// Packs as 0x00RRGGBB; for example (1, 0.5, 0) gives 0xFF7F00.
RgbColor PackRgb(double r, double g, double b)
{
    return (Channel(r) << 16) | (Channel(g) << 8) | Channel(b);
}

bool IsFormulaKind(int32_t kind)
{
    return kind == ColorRgbFormulas || kind == ColorHsvFormulas;
}

// The pattern grey on odd 4-pixel cells, else the default colours.
void SetPatternColor(bool odd)
{
    if (odd)
        PortSetForeColor(kPatternGrey);
    else
        PortSetDefaultColors();
}

void DrawRow(const ShortRect& r, int v)
{
    // The rectangle's right edge is exclusive, so the line ends at right - 1 and includes that end
    // point.
    PortMoveTo(r.left, v);
    PortLineToIncludingEnd(r.right - 1, v);
}

void DrawColumn(const ShortRect& r, int h)
{
    PortMoveTo(h, r.top);
    PortLineToIncludingEnd(h, r.bottom - 1);
}

// Rows (along the vertical) or columns of a swatch, each in the colour the
// offset from the first gives.
template <typename ColorAt>
void DrawLines(const ShortRect& r, bool rows, ColorAt colorAt)
{
    // The callback gets the offset from the first line and the span; rows from top 10 to bottom 30
    // give offsets 0 to 19 with span 20.
    const int first = rows ? r.top : r.left;
    const int end = rows ? r.bottom : r.right;
    for (int i = first; i < end; ++i) {
        colorAt(i - first, end - first);
        if (rows)
            DrawRow(r, i);
        else
            DrawColumn(r, i);
    }
}

}  // namespace

void SetColorPictureHandover(PictureHandle picture)
{
    PictureHandover = picture;
}

PictureHandle GetColorPictureHandover()
{
    return PictureHandover;
}

// Needs n >= 2, since n = 1 makes the divisor 0. For n = 5 and k = 2, num = 104 + 148 = 252 and
// den = 400, so a 0xFF channel becomes 255 * 252 / 400 = 160.
RgbColor ShadeOfColor(RgbColor c, int32_t k, int32_t n)
{
    // In whole hundredths, so that the top shade is exactly the colour.
    const uint32_t num = static_cast<uint32_t>(26 * (n - 1) + 74 * k), den = static_cast<uint32_t>(100 * (n - 1));
    // Multiplying before dividing keeps the whole-hundredth factor exact; the result truncates.
    auto channel = [&](int shift) { return (((c >> shift) & 0xFF) * num / den) << shift; };
    return channel(16) | channel(8) | channel(0);
}

RgbColor HsvToRgbColor(double h, double s, double v)
{
    double r, g, b;
    HsvToRgb(h, s, v, r, g, b);
    return PackRgb(r, g, b);
}

AGraphColor::AGraphColor(RenderContext* context, DocState* doc) : context(context), doc(doc) {}

// The texture goes before the picture it was made from. Its release also needs the context
// recorded when it was made.
AGraphColor::~AGraphColor()
{
    DeleteFormulas();
    DeletePrograms();
    programConstants.DeleteCompiledFormulas();
    DeleteTexture();
    FreeGlobalHandle(picture);
}

void AGraphColor::DeleteFormulas()
{
    delete red;
    delete green;
    delete blue;
    red = green = blue = nullptr;
}

void AGraphColor::DeletePrograms()
{
    delete fragmentProgram;
    delete vertexProgram;
    fragmentProgram = vertexProgram = nullptr;
}

// The texture is released with the mode and OpenGL context recorded when it was made. Without a
// context the handle is only forgotten.
void AGraphColor::DeleteTexture()
{
    if (texture && context)
        context->DeleteTexture(texture, textureMode, textureGLContext);
    texture = nullptr;
}

void AGraphColor::RecordContextState()
{
    textureMode = context ? context->GetMode() : 0;
    textureGLContext = context ? context->GetGLContext() : nullptr;
}

AGraphColor* AGraphColor::Clone() const
{
    AGraphColor* copy = new (std::nothrow) AGraphColor(context, doc);
    if (!copy)
        return nullptr;
    const int32_t k = kind;
    // A colour running as a GPU program gives its copy the formula kind, so the copy computes on
    // the processor until it builds programs of its own.
    copy->kind = k == ColorGpuProgram ? savedKind : k;
    copy->savedKind = savedKind;
    copy->rgb = rgb.load();
    // Without a red formula the colour has no formulas, so only kind and rgb are copied.
    if (!red)
        return copy;
    copy->red = red->Clone();
    copy->green = green ? green->Clone() : nullptr;
    copy->blue = blue ? blue->Clone() : nullptr;
    // Any refused copy of a formula that exists discards the whole clone; its destructor frees the
    // formulas already cloned.
    if (!copy->red || (green && !copy->green) || (blue && !copy->blue)) {
        delete copy;
        return nullptr;
    }
    // Compiles only when the original's formulas are compiled.
    if (red->pointProgram)
        CompileFormulas3(copy->red, copy->green, copy->blue);
    return copy;
}

AGraphColor* AGraphColor::CloneFor(RenderContext* newContext) const
{
    AGraphColor* copy = Clone();
    if (copy)
        copy->context = newContext;
    return copy;
}

void AGraphColor::SetColorCode(double value)
{
    // Any value in [999, 1000) means the picture. The old picture and texture go first, so the
    // colour never keeps a texture of a picture it no longer holds.
    if (value >= kPictureColorCode && value < kPictureColorCode + 1) {
        FreeGlobalHandle(picture);
        picture = DuplicateGlobalHandle(PictureHandover);
        DeleteTexture();
        if (!picture) {
            // A line may name the picture colour without holding a picture:
            // drawing one would have nothing to draw.
            kind = ColorSolid;
            rgb = kWhite;
            return;
        }
        kind = ColorPicture;
        // Without a context no texture is made here; EnsureImageTexture can make one later.
        if (context)
            texture = context->CreateTextureFromPicture(picture);
        // Recorded even when no texture was made, so EnsureImageTexture compares against this
        // state before reusing.
        RecordContextState();
        if (!texture)
            rgb = kWhite;
        return;
    }
    // NaN and values beyond the table fail the range test before any
    // conversion.
    const bool inTable = value >= 0 && value < kCodeCount;
    // For example 3.9 gives index 3, solid blue, while -0.5 and 18 both give solid white.
    const CodeColor entry = inTable ? kCodeColors[static_cast<int32_t>(value)] : CodeColor{ColorSolid, kWhite};
    kind = entry.kind;
    rgb = entry.rgb;
}

// For example 0x804020 has red 128 as its largest channel: 128, 64 and 32 become 255, 127 and 63,
// giving 0xFF7F3F. On ties the earlier channel counts as the largest.
void AGraphColor::NormalizeBrightness()
{
    const RgbColor c = rgb;
    if (kind != ColorSolid || c == kDarkGreyRgb)
        return;
    uint32_t channels[3] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF};
    // The first largest channel, in the order red, green, blue.
    int top = 0;
    if (channels[1] > channels[top])
        top = 1;
    if (channels[2] > channels[top])
        top = 2;
    const uint32_t largest = channels[top];
    // Black has no hue to keep.
    if (largest == 0)
        return;
    for (uint32_t& channel : channels)
        channel = channel * 255 / largest;
    rgb = (channels[0] << 16) | (channels[1] << 8) | channels[2];
}

void AGraphColor::DrawSwatch(const ShortRect& r) const
{
    // The picture, formula and GPU kinds fall to the default and draw nothing here.
    switch (kind.load()) {
    case ColorSolid:
        PortSetForeColor(rgb);
        PortPaintRect(r);
        break;
    case ColorCheckerboard:
        for (int v = r.top; v < r.bottom; ++v) {
            for (int h = r.left; h < r.right; ++h) {
                // A 4-by-4 checkerboard: pixel offset (h 5, v 2) lies in cell column 1, row 0, and
                // 1 xor 0 is odd, so it is grey.
                SetPatternColor((((v - r.top) / 4) ^ ((h - r.left) / 4)) & 1);
                PortDrawDot(h, v);
            }
        }
        break;
    case ColorRowStripes:
    case ColorColumnStripes:
        // The pattern alternates every four lines, starting with the default colour.
        DrawLines(r, kind == ColorRowStripes, [](int c, int) { SetPatternColor((c / 4) & 1); });
        break;
    case ColorRowGradient:
    case ColorColumnGradient:
        // The hue runs from 0 towards one full turn across the swatch: offset c of n lines gets
        // hue c / n.
        DrawLines(r, kind == ColorRowGradient,
                  [](int c, int n) { PortSetForeColor(HsvToRgbColor(static_cast<double>(c) / n, 1, 1)); });
        break;
    case ColorRowBands:
    case ColorColumnBands:
        DrawLines(r, kind == ColorRowBands,
                  [](int c, int) { PortSetForeColor(HsvToRgbColor((c / 4) / 6.0, 1, 1)); });
        break;
    // The hidden mark is both diagonals and the frame, in default colours.
    case ColorHidden:
        PortSetDefaultColors();
        PortMoveTo(r.right - 1, r.top);
        PortLineTo(r.left, r.bottom - 1);
        PortMoveTo(r.left, r.top);
        PortLineTo(r.right - 1, r.bottom - 1);
        PortFrameRect(r);
        break;
    default:
        break;
    }
    // Resets the colours so that drawing after the swatch does not inherit its colour.
    PortSetDefaultColors();
}

bool AGraphColor::IsPerPointColor() const
{
    const int32_t k = kind;
    // The GPU kind is not counted, although its formulas still exist.
    return k == ColorRowGradient || k == ColorColumnGradient || IsFormulaKind(k);
}

bool AGraphColor::IsFormulaColor() const
{
    return IsFormulaKind(kind);
}

bool AGraphColor::IsTexturePattern() const
{
    switch (kind.load()) {
    case ColorCheckerboard:
    case ColorRowStripes:
    case ColorColumnStripes:
    case ColorRowBands:
    case ColorColumnBands:
        return true;
    default:
        return false;
    }
}

bool AGraphColor::HasFormulas() const
{
    return red != nullptr;
}

bool AGraphColor::DependsOn(uint32_t code) const
{
    const int32_t k = kind;
    // The GPU kind still keeps its formulas, so a program built from them depends on the same
    // variables.
    if (!IsFormulaKind(k) && k != ColorGpuProgram)
        return false;
    for (const CompiledFormula* f : {red, green, blue}) {
        if (f && f->DependsOn(code))
            return true;
    }
    return false;
}

void AGraphColor::InvalidateConstants()
{
    if (IsFormulaKind(kind))
        ::InvalidateConstants(nullptr, red, green, blue);
}

void AGraphColor::StopFormulas()
{
    if (IsFormulaKind(kind))
        ::StopFormulas(nullptr, red, green, blue);
}

void AGraphColor::ResumeFormulas()
{
    if (IsFormulaKind(kind))
        ::ResumeFormulas(nullptr, red, green, blue);
}

void AGraphColor::EvaluateChannels(double a, double b, double c, double& r, double& g, double& bl) const
{
    const int32_t k = kind;
    // Any other kind leaves the outputs as they were.
    if (k == ColorRgbFormulas) {
        r = Clamp01(a);
        g = Clamp01(b);
        bl = Clamp01(c);
    } else if (k == ColorHsvFormulas) {
        // The hue wraps rather than clamps; one that is not a number has no
        // sector.
        HsvToRgb(std::isfinite(a) ? a : 0, Clamp01(b), Clamp01(c), r, g, bl);
    }
}

GraphColorEvaluators AGraphColor::MakeEvaluators() const
{
    return {MakePointEvaluator(red), MakePointEvaluator(green), MakePointEvaluator(blue)};
}

void AGraphColor::EvaluateFormulas(const GraphColorEvaluators& at, double u, double v, double x, double y, double z, double w,
                                   double& r, double& g, double& b) const
{
    // Needs all three formulas; the GPU kind returns here without writing anything.
    if (!IsFormulaKind(kind) || !red || !green || !blue)
        return;
    EvaluateChannels(at.red.AtUVXYZW(u, v, x, y, z, w), at.green.AtUVXYZW(u, v, x, y, z, w),
                     at.blue.AtUVXYZW(u, v, x, y, z, w), r, g, b);
}

void AGraphColor::EvaluateFormulasForRow(const GraphColorEvaluators& at, int32_t row, double x, double y, double z, double& r,
                                         double& g, double& b) const
{
    if (!IsFormulaKind(kind) || !red || !green || !blue)
        return;
    EvaluateChannels(at.red.AtRow(row, x, y, z), at.green.AtRow(row, x, y, z), at.blue.AtRow(row, x, y, z), r, g,
                     b);
}

void AGraphColor::EvaluateConstantColor()
{
    if (!IsFormulaKind(kind) || !red || !green || !blue)
        return;
    double r = 0, g = 0, b = 0;
    EvaluateFormulas(MakeEvaluators(), 0, 0, 0, 0, 0, 0, r, g, b);
    // Atomic so the user-interface thread reads a whole value while a worker writes it.
    rgb.store(PackRgb(r, g, b), std::memory_order_relaxed);
}

int32_t AGraphColor::GetImageWidth() const
{
    if (!picture)
        return 0;
    ShortRect bounds;
    GetPictureBounds(picture, bounds);
    return ShortRectWidth(bounds);
}

void AGraphColor::DrawImageScaled(int h, int v, const ShortRect& clip, int32_t factor) const
{
    if (!picture)
        return;
    ShortRect bounds;
    GetPictureBounds(picture, bounds);
    const int width = ShortRectWidth(bounds), height = ShortRectHeight(bounds);
    // Centred on (h, v): a picture 40 pixels wide at factor 2 and h = 100 starts at 100 - 2 * 40 /
    // 2 = 60.
    DrawPictureScaled(picture, h - factor * width / 2, v - factor * height / 2, clip, factor);
}

void AGraphColor::DrawImageFitted(int h, int v, const ShortRect& clip, double size) const
{
    if (!picture)
        return;
    ShortRect bounds;
    GetPictureBounds(picture, bounds);
    const int width = ShortRectWidth(bounds), height = ShortRectHeight(bounds);
    // The longer side is fitted to size: a 200 by 100 picture with size 50 gets s = 0.25 and is
    // drawn 50 by 25, from h - 25 and v - 12.
    const int longer = std::max(width, height);
    if (longer <= 0 || !(size > 0) || !std::isfinite(size))
        return;
    const double s = size / longer;
    DrawPictureScaled(picture, h - static_cast<int>(s * width * 0.5), v - static_cast<int>(s * height * 0.5), clip,
                      s);
}

bool AGraphColor::EnsureImageTexture()
{
    if (!context)
        return false;
    const int32_t mode = context->GetMode();
    const GLContextHandle gl = context->GetGLContext();
    if (mode == RenderModeNone)
        return false;
    // The texture is reused only if it was made in the same mode and OpenGL context and the
    // context still says it is valid; otherwise it is made afresh.
    if (mode == textureMode && gl == textureGLContext && texture && context->IsTextureValid(texture))
        return true;
    DeleteTexture();
    textureMode = mode;
    textureGLContext = gl;
    texture = picture ? context->CreateTextureFromPicture(picture) : nullptr;
    return texture != nullptr;
}

void AGraphColor::MakePrograms(CompiledFormula* formula, int32_t mode, RenderContext* ctx)
{
    // A colour already on the GPU makes its text from its formula kind.
    const int32_t k = kind == ColorGpuProgram ? savedKind : kind.load();
    // Needs a formula colour or the graph's formula, and a mode other than 1.
    if (!(IsFormulaKind(k) || formula) || mode == 1)
        return;
    ProgramConstantTrees trees;
    std::string text;
    if (IsFormulaKind(k) && red && green && blue)
        text = MakeColorProgramText(red->tree, green->tree, blue->tree, formula ? formula->tree : nullptr,
                                    k == ColorHsvFormulas, &trees, ctx->HasHSVPostPass(), doc);
    else if (formula)
        text = MakeConstantColorProgramText(formula->tree, &trees, k == ColorPicture, doc);
    // With no program text the collected constant trees are freed, and the colour keeps its old
    // programs and constants.
    if (text.empty()) {
        for (FormulaNode* tree : trees)
            FreeTree(tree);
        trees.Clear();
        return;
    }
    programConstants.DeleteCompiledFormulas();
    for (FormulaNode* tree : trees) {
        CompiledFormula* constant = new (std::nothrow) CompiledFormula(tree, doc);
        if (!constant) {
            FreeTree(tree);
            continue;
        }
        CompileFormula(constant);
        // Push answers non-zero when it cannot store, and the constant is then freed here.
        if (programConstants.Push(constant))
            delete constant;
    }
    trees.Clear();
    DeletePrograms();
    vertexProgram = new (std::nothrow) GpuProgram{"vertex", FixedVertexProgramText(), GpuVertexProgram};
    fragmentProgram = new (std::nothrow) GpuProgram{"color", std::move(text), GpuFragmentProgram};
    // Recorded so that CheckRenderContext sees that the programs belong to this context.
    textureMode = ctx->GetMode();
    textureGLContext = ctx->GetGLContext();
    // Binding here tests that the programs can be used at all; they are unbound again at once, and
    // ApplyShader binds them for drawing.
    const bool bound = vertexProgram && fragmentProgram && ctx->BindColorPrograms(fragmentProgram, vertexProgram);
    ctx->UnbindColorPrograms();
    if (!bound) {
        // The colour stays one the processor computes.
        DeletePrograms();
        return;
    }
    savedKind = k;
    // Only a formula colour changes kind. A constant colour program leaves the kind as it was,
    // with savedKind equal to it.
    if (IsFormulaKind(k))
        kind = ColorGpuProgram;
}

int32_t AGraphColor::BuildShader(CompiledFormula* formula, int32_t mode, RenderContext* newContext)
{
    const bool gpu = newContext && newContext->CanUseGPUPrograms();
    // Programs are built when there are none or the mode wants some, but only for a context that
    // can run them. An existing program with mode 1, or with no usable context, is dropped, and
    // the formula kind comes back.
    if (!fragmentProgram || (mode != 1 && gpu)) {
        if (gpu)
            MakePrograms(formula, mode, newContext);
    } else {
        DeletePrograms();
        kind = savedKind;
    }
    const int32_t k = kind;
    // A colour left on the processor gets its formulas compiled for the per-point loop.
    if (IsFormulaKind(k)) {
        CompileFormulas3(red, green, blue);
        return 0;
    }
    return k;
}

bool AGraphColor::CheckRenderContext()
{
    if (!context)
        return false;
    const int32_t mode = context->GetMode();
    const GLContextHandle gl = context->GetGLContext();
    if (mode == RenderModeNone)
        return false;
    // A context that has changed drops the programs through BuildShader with mode 1 and answers
    // false once. The state just recorded makes the next call answer true.
    if (mode == textureMode && gl == textureGLContext)
        return true;
    textureMode = mode;
    textureGLContext = gl;
    BuildShader(nullptr, 1, context);
    return false;
}

void AGraphColor::ReleaseShader()
{
    // A null context cannot use programs, so any program is dropped and the formula kind restored.
    BuildShader(nullptr, 0, nullptr);
}

bool AGraphColor::ApplyShader(RenderContext* drawContext)
{
    if (!drawContext)
        return false;
    if (kind == ColorGpuProgram)
        drawContext->SetShinyColor(kWhite);
    if (!drawContext->BindColorPrograms(fragmentProgram, vertexProgram))
        return false;
    EnsureEvalFrame();
    std::vector<double> values;
    // Every constant is recomputed at each draw after its cached value is invalidated, so changed
    // variables reach the program.
    for (CompiledFormula* constant : programConstants) {
        ::InvalidateConstants(nullptr, constant);
        values.push_back(constant->EvaluateAt(0));
    }
    // Parameters go in groups of four: five constants are padded to eight and fill parameters 0
    // and 1, the second holding the fifth value and three zeros.
    while (values.size() % 4)
        values.push_back(0);
    for (size_t i = 0; i + 4 <= values.size(); i += 4) {
        const double group[4] = {values[i], values[i + 1], values[i + 2], values[i + 3]};
        drawContext->SetFragmentProgramParameter(static_cast<int32_t>(i / 4), group);
    }
    return true;
}
