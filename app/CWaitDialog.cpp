/*
 * Shows a progress dialog beside the graph pane while long work runs. The constructor either
 * disables the main window or, with blockOnly, makes the dialog application modal, then shows it
 * at once. SetProgress moves the bar and pumps events so that Cancel can be clicked. Destruct
 * hides the dialog and undoes the disabling; it is reached from Cancel or from the destructor.
 */
#include "app/CWaitDialog.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "editor/EquationViewServices.h"

#include <QCoreApplication>
#include <QScreen>

#include <algorithm>

CWaitDialog::CWaitDialog(bool* keepGoing, const QString& title, const QString& text, QWidget* mainWindow,
                         bool blockOnly)
    : QProgressDialog(nullptr), m_keepGoing(keepGoing), m_mainWindow(mainWindow), m_blockOnly(blockOnly)
{
    CMainFrame* frame = GetMainFrame();
    if (!m_mainWindow)
        m_mainWindow = frame;
    // Not a child of the main window, which is disabled while this shows.
    setWindowFlag(Qt::Dialog);
    setWindowTitle(title.isEmpty() ? QStringLiteral("Working") : title);
    setLabelText(text.isEmpty() ? QStringLiteral("Click Cancel to cancel the operation") : text);
    setRange(0, 100);
    setValue(0);
    setAutoReset(false);
    setAutoClose(false);
    setMinimumDuration(0);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Cancel first tells the work to stop, then closes the dialog and enables the main window
    // again.
    connect(this, &QProgressDialog::canceled, this, [this] {
        if (m_keepGoing)
            *m_keepGoing = false;
        Destruct();
    });
    if (m_blockOnly)
        setWindowModality(Qt::ApplicationModal);
    else if (m_mainWindow)
        m_mainWindow->setEnabled(false);
    QWidget* pane = frame ? static_cast<QWidget*>(frame->GraphView()) : nullptr;
    // The dialog is sized before it is placed, so the frame size used below is final.
    adjustSize();
    if (pane && pane->isVisible()) {
        QRect paneRect(pane->mapToGlobal(QPoint(0, 0)), pane->size());
        QScreen* screen = pane->screen();
        QRect work = screen ? screen->availableGeometry() : paneRect;
        move(PlaceByPane(paneRect, frameGeometry().size(), work));
    }
    show();
}

CWaitDialog::~CWaitDialog()
{
    Destruct();
}

QPoint CWaitDialog::PlaceByPane(const QRect& pane, const QSize& dialog, const QRect& workArea)
{
    const int x = pane.left() + (pane.width() - dialog.width()) / 2;
    // For a pane from y 0 to 499, y is 508; a 100-pixel dialog in a work area ending at 599 would
    // reach 608, so it goes to -108, above the pane.
    int y = pane.bottom() + 1 + 8;
    if (y + dialog.height() > workArea.bottom() + 1)
        y = pane.top() - 8 - dialog.height();
    return {x, y};
}

void CWaitDialog::SetProgress(int32_t percent)
{
    if (!m_open)
        return;
    setValue(std::clamp(percent, 0, 100));
    QCoreApplication::processEvents();
}

void CWaitDialog::Destruct()
{
    // This guard lets Cancel and then the destructor both call here while the main window is
    // enabled only once.
    if (!m_open)
        return;
    m_open = false;
    if (m_mainWindow && !m_blockOnly)
        m_mainWindow->setEnabled(true);
    hide();
}
