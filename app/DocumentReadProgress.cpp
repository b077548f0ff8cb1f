#include "app/DocumentReadProgress.h"

#include "app/CMainFrame.h"
#include "app/CWaitDialog.h"
#include "app/IdleTimer.h"
#include "document/DocState.h"
#include "document/DocumentFileHooks.h"
#include "editor/EquationViewServices.h"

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
    dialog_ = std::make_unique<CWaitDialog>(&keepGoing_, QStringLiteral("Opening"),
                                            QStringLiteral("Click Cancel to stop opening the file"));
    GetDocumentFileHooks().readProgress = &Report;
}

DocumentReadProgress::~DocumentReadProgress()
{
    if (CurrentRead != this)
        return;
    GetDocumentFileHooks().readProgress = nullptr;
    dialog_->Destruct();
    CurrentRead = nullptr;
    if (frozen_)
        frozen_->setUpdatesEnabled(true);
    UpdateIdleTimer(GetDocState());
}

bool DocumentReadProgress::Report(size_t done, size_t total)
{
    if (!CurrentRead)
        return true;
    if (total > 0)
        CurrentRead->dialog_->SetProgress(static_cast<int32_t>(static_cast<double>(done) * 100 / static_cast<double>(total)));
    return CurrentRead->keepGoing_;
}
