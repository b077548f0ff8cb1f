#include "app/CVLSplitterWnd.h"

#include "document/DocState.h"

#include <QEvent>

#include <algorithm>

CVLSplitterWnd::CVLSplitterWnd(QWidget* parent) : CHVSplitterWnd(parent)
{
    connect(this, &QSplitter::splitterMoved, this, [this](int, int) { OnDividerMoved(); });
}

void CVLSplitterWnd::ApplyStoredPaneSize(int paneDivider)
{
    // A size stored in a larger window would leave the graphs a strip: the
    // graph pane keeps at least its share whatever was stored.
    const int total = SharedExtent();
    if (total > 0)
        paneDivider = std::min(paneDivider, total - std::min(kGraphPaneUsable, total / 2));
    SetFirstPaneExtent(paneDivider);
}

void CVLSplitterWnd::resizeEvent(QResizeEvent* event)
{
    const QList<int> before = sizes();
    const bool graphsShown = before.size() < 2 || before[1] > 0;
    CHVSplitterWnd::resizeEvent(event);
    const int total = SharedExtent();
    const QList<int> after = sizes();
    if (!graphsShown || after.size() < 2 || total <= 0)
        return;
    const int usable = std::min(kGraphPaneUsable, total / 2);
    if (after[1] < usable)
        SetFirstPaneExtent(total - usable);
}

void CVLSplitterWnd::StartTracking()
{
    m_trackingStarted = true;
}

void CVLSplitterWnd::StopTracking()
{
    if (!m_trackingStarted)
        return;
    m_trackingStarted = false;
    update();
    // Once the splitter has placed the divider where the drag let it go.
    QMetaObject::invokeMethod(this, &CVLSplitterWnd::CollapseSmallPane, Qt::QueuedConnection);
}

void CVLSplitterWnd::CollapseSmallPane()
{
    const DocState* doc = GetDocState();
    if (!CollapseFirstPane(doc->IsMathPaneShown()))
        CollapseSecondPane(doc->IsGraphPaneShown());
}

void CVLSplitterWnd::OnDividerMoved()
{
    // A handler that lays out again can move the divider once more.
    if (m_inMouseMove)
        return;
    m_inMouseMove = true;
    if (m_dragStep)
        m_dragStep();
    m_inMouseMove = false;
}

QSplitterHandle* CVLSplitterWnd::createHandle()
{
    QSplitterHandle* handle = CHVSplitterWnd::createHandle();
    handle->installEventFilter(this);
    return handle;
}

bool CVLSplitterWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        m_movedByUser = true;
        StartTracking();
    }
    else if (event->type() == QEvent::MouseButtonRelease)
        StopTracking();
    return CHVSplitterWnd::eventFilter(watched, event);
}
