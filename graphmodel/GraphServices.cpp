/*
 * Keeps one process-wide table of shell and document callbacks and forwards each named call to its
 * entry. SetGraphServices replaces the whole table, so one struct must carry every entry wanted.
 * An entry left null turns its wrapper into a no-op, or into false for queries. The table is read
 * without a lock, including on worker threads through DocRequestRedraw and DocWakeSoon.
 */
#include "graphmodel/GraphServices.h"

namespace {

// Written at start-up (and by tests between runs) while no plot computes.
GraphServices Services;

}  // namespace

void SetGraphServices(const GraphServices& services)
{
    // Copies the whole struct: an entry left null in services is cleared here even if it was set
    // before.
    Services = services;
}

const GraphServices& GetGraphServices()
{
    // A reference to the one table, so a later SetGraphServices changes what the caller sees
    // through it.
    return Services;
}

void DocRequestRedraw(DocState* doc)
{
    if (doc && Services.requestRedraw)
        Services.requestRedraw(doc);
}

void DocWakeSoon(DocState* doc)
{
    if (doc && Services.wakeSoon)
        Services.wakeSoon(doc);
}

bool DocUsesAntialiasing(const DocState* doc)
{
    // False without a document or without the entry, before the callback is ever asked.
    return doc && Services.usesAntialiasing && Services.usesAntialiasing(doc);
}

void DocSetGraphWorkPending(DocState* doc)
{
    if (doc && Services.setGraphWorkPending)
        Services.setGraphWorkPending(doc);
}

void DocAddFreeVariables(DocState* doc, const FormulaNode* tree)
{
    // A null tree is not passed on either.
    if (doc && tree && Services.addFreeVariables)
        Services.addFreeVariables(doc, tree);
}

void ShellSetDocModified(bool modified)
{
    // Takes no document, so only the entry is checked.
    if (Services.setDocModified)
        Services.setDocModified(modified);
}

void ShellInvalidateGraphPane(DocState* doc)
{
    if (doc && Services.invalidateGraphPane)
        Services.invalidateGraphPane(doc);
}

void ShellUpdateGraphPaneCursor()
{
    if (Services.updateGraphPaneCursor)
        Services.updateGraphPaneCursor();
}

bool ShellIsBenchmarkRunning()
{
    return Services.isBenchmarkRunning && Services.isBenchmarkRunning();
}

namespace {

// The calls that take only the document, made when it and the call exist.
void CallWithDoc(void (*call)(DocState*), DocState* doc)
{
    // Shared by the wrappers whose callback takes nothing but the document.
    if (doc && call)
        call(doc);
}

}  // namespace

void ShellRedrawGraphPane(DocState* doc)
{
    CallWithDoc(Services.redrawGraphPane, doc);
}

void ShellDrawGraphViewsDetached(DocState* doc)
{
    CallWithDoc(Services.drawGraphViewsDetached, doc);
}

void ShellRedrawEquationPane(DocState* doc)
{
    CallWithDoc(Services.redrawEquationPane, doc);
}

void DocSetRangePanelRow(DocState* doc, int32_t slot, double min, double max)
{
    if (doc && Services.setRangePanelRow)
        Services.setRangePanelRow(doc, slot, min, max);
}

void DocResetRangePanel(DocState* doc)
{
    CallWithDoc(Services.resetRangePanel, doc);
}

void DocClearRangePanel(DocState* doc)
{
    CallWithDoc(Services.clearRangePanel, doc);
}

void ShellSetGraphPaneCursor(ShortPoint p)
{
    if (Services.setGraphPaneCursor)
        Services.setGraphPaneCursor(p);
}

void ShellSetDragCursor(int32_t cursor)
{
    if (Services.setDragCursor)
        Services.setDragCursor(cursor);
}

OffscreenSurface* ShellGraphPaneSurface(DocState* doc)
{
    // Null when there is no document, no entry, or the shell has no surface.
    return doc && Services.graphPaneSurface ? Services.graphPaneSurface(doc) : nullptr;
}

void ShellPresentGraphPane()
{
    if (Services.presentGraphPane)
        Services.presentGraphPane();
}

void ShellPlayClickSound()
{
    if (Services.playClickSound)
        Services.playClickSound();
}
