#include "app/DocumentReadProgress.h"

#include "app/CMainFrame.h"
#include "app/CWaitDialog.h"
#include "app/IdleTimer.h"
#include "document/DocState.h"
#include "document/DocumentFileHooks.h"
#include "editor/EquationViewServices.h"

#include <new>

namespace {

DocumentReadProgress* CurrentRead = nullptr;

}  // namespace

DocumentReadProgress::DocumentReadProgress(qint64 fileBytes)
{
    if (fileBytes <= kReadProgressFileBytes || CurrentRead)
        return;
    CurrentRead = this;
    StopIdleTimer(GetDocState());
    frozen_ = GetMainFrame();
    if (frozen_)
        frozen_->setUpdatesEnabled(false);
    // The toolkit's allocations are not budgeted and throw when the system
    // has none: the read then goes on without the box.
    try {
        // The window does not paint while the read goes on, so it is kept
        // from input without being disabled: enabling it again afterwards
        // would visit every widget of every text block read.
        dialog_ = std::make_unique<CWaitDialog>(&keepGoing_, QStringLiteral("Opening"),
                                                QStringLiteral("Click Cancel to stop opening the file"), nullptr,
                                                true);
    } catch (const std::bad_alloc&) {
        dialog_.reset();
    }
    GetDocumentFileHooks().readProgress = &Report;
}

DocumentReadProgress::~DocumentReadProgress()
{
    if (CurrentRead != this)
        return;
    GetDocumentFileHooks().readProgress = nullptr;
    try {
        if (dialog_)
            dialog_->Destruct();
    } catch (const std::bad_alloc&) {
        // Hidden or not, the box goes with this object.
    }
    CurrentRead = nullptr;
    if (frozen_)
        frozen_->setUpdatesEnabled(true);
    UpdateIdleTimer(GetDocState());
}

bool DocumentReadProgress::Report(size_t done, size_t total)
{
    if (!CurrentRead)
        return true;
    if (total > 0 && CurrentRead->dialog_) {
        // Drawing the box and running the events allocate through the
        // toolkit, outside the budget. Where the system has no memory left
        // for them, the read has none either: it stops, as a read the
        // budget refused.
        try {
            CurrentRead->dialog_->SetProgress(
                static_cast<int32_t>(static_cast<double>(done) * 100 / static_cast<double>(total)));
        } catch (const std::bad_alloc&) {
            CurrentRead->outOfMemory_ = true;
        }
    }
    return CurrentRead->keepGoing_ && !CurrentRead->outOfMemory_;
}
