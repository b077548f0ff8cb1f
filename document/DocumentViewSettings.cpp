/*
 * Keeps a document's view record when no graph set has filled the hooks, and compares, checks and
 * copies such records. GetViewSettings and ApplyViewSettings go to the hooks when they are set,
 * and otherwise to the one static record that KeptSettings returns. Placed pictures move by
 * ownership: KeepViewSettings moves the record's pictures into the kept record, and
 * ApplyViewSettings empties the caller's lists once the views or the kept record hold them.
 * FreeViewPictures and ResetKeptViewSettings are the only functions here that free pictures.
 */
#include "document/DocumentViewSettings.h"

#include "CoreUtilities/PictureHandle.h"

#include <algorithm>
#include <cmath>

const double kDefaultViewRotation3D[9] = {
    0.82734566874501092,  0.29552020666133955, -0.47766824456280293,
    -0.25592800630034734, 0.95533648912560598, 0.14776010333066975,
    0.49999999999999994,  0,                   0.86602540378443871,
};

const double kIdentityRotation4D[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

constexpr double kMatrixTolerance = 8 * 2.220446049250313e-16;

// Without a graph set the settings live here, one document per process.
DocumentViewSettings& KeptSettings()
{
    // A function-local static is built on first use, so the kept record starts with the
    // constructor's default rotations and the fields' default values.
    static DocumentViewSettings kept;
    return kept;
}

// Copies every field; the target's picture lists borrow the source's.
void CopySettings(DocumentViewSettings* to, const DocumentViewSettings& from)
{
    for (int i = 0; i < 2; ++i) {
        // The picture lists are saved around the whole-struct assignment and put back, so
        // CopySettings leaves each target list as it was; the callers decide what the lists hold
        // afterwards.
        GrowArray<PlacedPictureRecord> kept = to->view2D[i].pictures;
        to->view2D[i] = from.view2D[i];
        to->view2D[i].pictures = kept;
    }
    for (int i = 0; i < 2; ++i)
        to->view3D[i] = from.view3D[i];
    to->view4D = from.view4D;
    to->active = from.active;
    to->second = from.second;
}

}  // namespace

DocumentViewSettings::DocumentViewSettings()
{
    // Both 3D views start at the default orientation and the 4D view at the identity, the same
    // references the writer compares against, so an untouched view writes no "View" line.
    for (View3DSettings& view : view3D)
        std::copy(std::begin(kDefaultViewRotation3D), std::end(kDefaultViewRotation3D), view.rotation);
    std::copy(std::begin(kIdentityRotation4D), std::end(kIdentityRotation4D), view4D.rotation);
}

namespace {

bool EntriesClose(const double* a, const double* b, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // Written as a negated <= so that a NaN entry counts as different. Example: entries 0.5
        // and 0.5 + 1e-15 differ by less than 8 × 2.22e-16 ≈ 1.78e-15, so they count as equal.
        if (!(std::fabs(a[i] - b[i]) <= kMatrixTolerance))
            return false;
    }
    return true;
}

}  // namespace

bool MatricesEqual3(const double* a, const double* b)
{
    return EntriesClose(a, b, 9);
}

bool MatricesEqual4(const double* a, const double* b)
{
    return EntriesClose(a, b, 16);
}

bool IsAxisUnits(double units)
{
    return std::isfinite(units) && units > 0;
}

bool IsTickKindCode(double kind)
{
    // Takes a double so that a file's number can be tested before it is narrowed: 1.0, 2.0 and 5.0
    // pass, while 1.5 or 3 fail.
    return kind == 1 || kind == 2 || kind == 5;
}

bool IsViewZoom(double zoom)
{
    // A NaN zoom fails both comparisons and so is rejected.
    return zoom >= kSmallestViewZoom && zoom <= kLargestViewZoom;
}

bool IsBoxSide(const ValueRange& r)
{
    // The width test rejects ends that are finite but too far apart: -1e308 to 1e308 gives an
    // infinite width and fails. The ends 25 and 3 give a finite width of -22 and pass.
    return std::isfinite(r.minimum) && std::isfinite(r.maximum) && r.minimum != r.maximum &&
           std::isfinite(r.maximum - r.minimum);
}

DocumentViewHooks& GetDocumentViewHooks()
{
    static DocumentViewHooks hooks;
    return hooks;
}

void GetViewSettings(DocState* doc, DocumentViewSettings* settings)
{
    if (const DocumentViewHooks& hooks = GetDocumentViewHooks(); hooks.getViewSettings) {
        hooks.getViewSettings(doc, settings);
        return;
    }
    GetKeptViewSettings(settings);
}

void GetKeptViewSettings(DocumentViewSettings* settings)
{
    const DocumentViewSettings& kept = KeptSettings();
    CopySettings(settings, kept);
    for (int i = 0; i < 2; ++i)
        settings->view2D[i].pictures = kept.view2D[i].pictures;
}

void ApplyViewSettings(DocState* doc, DocumentViewSettings* settings)
{
    if (const DocumentViewHooks& hooks = GetDocumentViewHooks(); hooks.applyViewSettings) {
        hooks.applyViewSettings(doc, settings);
    } else {
        KeepViewSettings(settings);
    }
    for (View2DSettings& view : settings->view2D)
        view.pictures.Clear();
}

void KeepViewSettings(DocumentViewSettings* settings)
{
    DocumentViewSettings& kept = KeptSettings();
    CopySettings(&kept, *settings);
    for (int i = 0; i < 2; ++i) {
        for (const PlacedPictureRecord& placed : settings->view2D[i].pictures) {
            // A nonzero result from Push means the kept list did not take the picture. The
            // caller's list is cleared below, so the picture is freed here; otherwise neither list
            // would still hold it.
            if (kept.view2D[i].pictures.Push(placed) != 0)
                FreeGlobalHandle(placed.picture);
        }
        settings->view2D[i].pictures.Clear();
    }
}

void FreeViewPictures(DocumentViewSettings* settings)
{
    for (View2DSettings& view : settings->view2D) {
        for (const PlacedPictureRecord& placed : view.pictures)
            FreeGlobalHandle(placed.picture);
        view.pictures.Clear();
    }
}

void ResetKeptViewSettings()
{
    DocumentViewSettings& kept = KeptSettings();
    FreeViewPictures(&kept);
    // FreeViewPictures has just emptied the kept lists, and CopySettings keeps the target's lists,
    // so the kept record ends with the defaults and no pictures.
    CopySettings(&kept, DocumentViewSettings());
}
