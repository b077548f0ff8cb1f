/*
 * Tells the reader how many numbers each keyword's statement takes, and which keywords style the
 * next equation or table line.
 */
#include "document/DocumentKeywords.h"

int32_t KeywordArity(DocKeyword keyword)
{
    switch (keyword) {
    case KwTextEncodingUTF8: case KwTextEncodingMacOS:
        // The text encoding switches take no numbers.
        return 0;
    case KwSlider: case KwT: case KwU: case KwV: case KwR: case KwTheta: case KwPhi:
    case Kw2DT: case Kw2DR: case Kw2DTheta: case Kw2DBottomLeft: case Kw2DpBottomLeft:
    case Kw3DT: case Kw3DU: case Kw3DV: case Kw3DX: case Kw3DY: case Kw3DZ: case Kw3DpX: case Kw3DpY:
    case Kw3DpZ: case Kw3DR: case Kw3DTheta: case Kw3DPhi: case Kw4DT: case Kw4DU: case Kw4DV: case Kw4DX:
    case Kw4DY: case Kw4DZ: case Kw4DW:
        return 2;
    case KwBackgroundColor: case Kw3DAxis: case Kw3DpAxis: case Kw4DAxis1: case Kw4DAxis2:
        return 3;
    case KwWindow: case KwPageMargins: case Kw2DScale: case Kw2DpScale:
        return 4;
    case Kw3DView: case Kw3DRotation: case Kw3DpView: case Kw3DpRotation:
        // A 3×3 view or rotation matrix, nine numbers.
        return 9;
    case Kw4DView: case Kw4DRotation:
        // A 4×4 matrix, sixteen numbers.
        return 16;
    default:
        // Every other keyword, the header among them, takes one number.
        return 1;
    }
}

bool KeywordTakesCount(DocKeyword keyword, int32_t count)
{
    // FontSizes takes its arity of one, or the older three-number form: a count of 3 passes here
    // though KeywordArity gives 1.
    return count == KeywordArity(keyword) || (keyword == KwFontSizes && count == 3);
}

bool KeywordStylesLine(DocKeyword keyword)
{
    switch (keyword) {
    case KwColor: case KwGrain: case KwOpacity: case KwPlottingMode: case KwXYType: case KwMathPaneSlider:
    case KwTableFontSize: case KwTableDisplayRows:
        return true;
    default:
        return false;
    }
}
