/*
 * Gives the base graph set its answers for a set with no graphs or views. Drawing, clearing,
 * option, picture and upload calls do nothing, and hit regions come back empty. Questions about
 * spinning, busyness, shown views or resolution answer false, while completeness and mesh waits
 * answer true. Keeping graphs fails and restoring answers -1, so callers fall back to clearing
 * every graph. A graph model derived from this class overrides these answers.
 */
#include "document/DocumentGraphSet.h"

// A set without views draws nothing, offers no zones, never spins and has
// no graph to tell anything.
DocumentGraphSet::~DocumentGraphSet() = default;

void DocumentGraphSet::Draw(int32_t, int32_t) {}

bool DocumentGraphSet::DrawsInParts() const
{
    return false;
}

bool DocumentGraphSet::DrawsOnWorkers() const
{
    return false;
}

void DocumentGraphSet::GetAxisHitRegion(Region g, int32_t)
{
    // An empty region leaves the pane with no axis zone to drag.
    SetRegionEmpty(g);
}

void DocumentGraphSet::GetGraphHitRegion(Region g, int32_t, ShortPoint)
{
    SetRegionEmpty(g);
}

bool DocumentGraphSet::IsSpinning() const
{
    return false;
}

void DocumentGraphSet::ClearAllGraphs() {}

bool DocumentGraphSet::KeepGraphsExcept(const int32_t*, int32_t)
{
    // False tells the caller to clear every graph itself.
    return false;
}

int32_t DocumentGraphSet::RestoreKeptGraphs()
{
    // -1 means no graphs were held, so every graph counts as cleared.
    return -1;
}

void DocumentGraphSet::DrawRowsInOrder(const int32_t*, int32_t) {}

void DocumentGraphSet::NoteBuildFinished() {}

bool DocumentGraphSet::FreeClearedGraphs(int32_t)
{
    // False: no cleared graphs remain to be freed.
    return false;
}

void DocumentGraphSet::SetEquationOption(int32_t, int32_t, double) {}

bool DocumentGraphSet::WaitAndUploadMeshes(int32_t, bool)
{
    // True: nothing is left to wait for, so SetLineGrain counts the graphs complete.
    return true;
}

void DocumentGraphSet::MarkRenderContextsDirty() {}

void DocumentGraphSet::SetCurrentPicture(GlobalHandle) {}

void DocumentGraphSet::DropPicture(int32_t, GlobalHandle, ShortPoint) {}

bool DocumentGraphSet::EquationHasResolution(const int32_t*, int32_t)
{
    return false;
}

void DocumentGraphSet::SetViewCodes(int32_t) {}

bool DocumentGraphSet::IsViewShown(int32_t, ShortRect*)
{
    // The rectangle is left untouched, so PastePicture's zero rectangles stay zero and no view
    // takes the picture.
    return false;
}

bool DocumentGraphSet::IsLineMainGraph(const int32_t*, int32_t, int32_t)
{
    return false;
}

void DocumentGraphSet::AllVariableChanged(uint32_t) {}

void DocumentGraphSet::BuildComplexMapViews(bool, bool, bool, bool, const TransformRecord*, DocState*) {}

bool DocumentGraphSet::AreAllComplete() const
{
    // True, so a build never seems to be waiting on graphs.
    return true;
}

bool DocumentGraphSet::IsBusy() const
{
    return false;
}

void DocumentGraphSet::UpdateViewports() {}

void DocumentGraphSet::ReleaseRenderResources() {}

void DocumentGraphSet::UploadFinishedMeshes() {}

void DocumentGraphSet::UploadPartialMeshes() {}

void DocumentGraphSet::UploadAllMeshes() {}

void DocumentGraphSet::ReportUsedRanges() {}

int32_t DocumentGraphSet::GetEquationStatus(int32_t) const
{
    // 0 means the row reports no message.
    return 0;
}

bool DocumentGraphSet::IsEquationComplete(int32_t) const
{
    return true;
}

bool DocumentGraphSet::Shows2DView() const
{
    return false;
}

bool DocumentGraphSet::Shows4DView() const
{
    return false;
}

bool DocumentGraphSet::HasSecondView() const
{
    return false;
}

void DocumentGraphSet::SetViewOption(int32_t, int32_t) {}

void DocumentGraphSet::Set4DViewOption(int32_t, double) {}

bool DocumentGraphSet::IsGraphPaperShown(int32_t) const
{
    return false;
}

void DocumentGraphSet::Zoom(int32_t, int32_t) {}

bool DocumentGraphSet::Shows3DOr4DView() const
{
    return false;
}

bool DocumentGraphSet::AnyShownViewSoftware() const
{
    return false;
}
