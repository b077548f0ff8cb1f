/*
 * Runs File > Print as one job: OnFilePrint gets a printer and the user's choices from the print
 * module, or from the dialog hook when one is set, then PrintDocument raises the document's
 * printing flag, names the job and draws the equation pane's pages followed by the graph pane's.
 * Every page comes from one PrintedPages object, which begins the painter for the first page and
 * feeds a new page for each later one, through the page-feed hook when set. Once a page fails, no
 * further page is handed out and the graph pages are skipped. Finish then aborts the job through
 * the module before ending the painter. The two hooks are file-wide state, set by the Set
 * functions and read at each print.
 */
#include "app/PrintJob.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/COndrelDoc.h"
#include "app/PrintRoutines.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/EquationPanePrinting.h"
#include "editor/EquationViewServices.h"
#include "platform/MessageBox.h"

#include <QPainter>
#include <QPagedPaintDevice>

#include <memory>

namespace {

// The page feed used whenever no hook is set.
bool FeedPage(QPagedPaintDevice& printer)
{
    return printer.newPage();
}

PrintDialogHook DialogHook = nullptr;
PageFeedHook FeedHook = nullptr;

// The job's pages: the painter begins with the first page, so that a job
// without pages leaves no output.
class PrintedPages {
public:
    PrintedPages(QPagedPaintDevice& printer, const PrintRoutines& routines) : printer_(printer), routines_(routines) {}
    ~PrintedPages() { Finish(); }

    // A new page to draw on; null when the job failed.
    QPainter* NextPage()
    {
        if (!good_)
            return nullptr;
        if (!started_) {
            started_ = true;
            // The first page needs no feed: beginning the painter opens the job, and a failure to
            // begin marks the whole job failed.
            good_ = painter_.begin(&printer_);
            return good_ ? &painter_ : nullptr;
        }
        good_ = (FeedHook ? FeedHook : &FeedPage)(printer_);
        return good_ ? &painter_ : nullptr;
    }
    bool Good() const { return good_; }
    void Finish()
    {
        // When nothing was begun (no page was asked for, or begin failed), there is nothing to
        // abort or end; this also makes the destructor's call harmless after PrintDocument has
        // already called Finish.
        if (!painter_.isActive())
            return;
        if (!good_)
            routines_.abort(printer_);
        painter_.end();
    }

private:
    QPagedPaintDevice& printer_;
    const PrintRoutines& routines_;
    QPainter painter_;
    bool started_ = false;
    bool good_ = true;
};

}  // namespace

void SetPrintDialogHook(PrintDialogHook hook)
{
    DialogHook = hook;
}

void SetPageFeedHook(PageFeedHook hook)
{
    FeedHook = hook;
}

QString PrintJobName()
{
    COndrelDoc* document = GetEquationView() ? GetDocument() : nullptr;
    return document ? document->Title() : QStringLiteral("Vellumor");
}

bool PrintDocument(QPagedPaintDevice& printer, COndrelView* equations, CGraphView* graph)
{
    const PrintRoutines* routines = GetPrintRoutines();
    if (!routines)
        return false;
    DocState* doc = GetDocState();
    doc->printing = true;
    routines->setJobName(printer, PrintJobName());
    PrintedPages pages(printer, *routines);
    if (equations) {
        CPrintInfo info;
        equations->OnBeginPrinting(printer, info);
        // The equation view can stop the loop early by clearing continuePrinting.
        for (int32_t page = info.minPage; page <= info.maxPage && info.continuePrinting; ++page) {
            QPainter* painter = pages.NextPage();
            if (!painter)
                break;
            info.currentPage = page;
            equations->OnPrint(*painter, info);
        }
        equations->OnEndPrinting(info);
    }
    // A failed equation page leaves every graph page undrawn.
    if (graph && pages.Good()) {
        const int32_t count = graph->OnBeginPrinting();
        const int dpi = routines->resolution(printer);
        const QSize area = printer.pageLayout().paintRectPixels(dpi).size();
        for (int32_t page = 1; page <= count; ++page) {
            QPainter* painter = pages.NextPage();
            if (!painter)
                break;
            graph->OnPrint(*painter, area, dpi);
        }
        graph->OnEndPrinting();
    }
    const bool good = pages.Good();
    pages.Finish();
    doc->printing = false;
    return good;
}

void CMainFrame::OnFilePrint()
{
    // Without the module the user has been told why nothing prints.
    const PrintRoutines* routines = GetPrintRoutines();
    if (!routines)
        return;
    std::unique_ptr<QPagedPaintDevice> printer(routines->newPrinter());
    const bool chosen = DialogHook ? DialogHook(*printer) : routines->showDialog(*printer, GetMainFrame());
    if (!chosen)
        return;
    if (!PrintDocument(*printer, m_equationView, m_graphView))
        ShowMessageBox(u"The document could not be printed.", u"Vellumor", MessageBoxIcon::Warning);
}
