/*
 * Builds the 4D panel's widgets and sends their actions to the document's graph set as 4D view
 * options through SendViewOption, which does nothing while the document or its graph set is
 * absent. The menu is rebuilt on each press of its button and shows m_mouseMode, which
 * OnMenuCommand keeps in step with the button's label. FitToHeight runs at construction and on
 * every resize, trading spacing, cross size and font size for height. AnimateSpinningSlider steps
 * the slider of the plane the document spins.
 */
#include "app/C4DControls.h"

#include "CoreUtilities/Clock.h"
#include "app/C4DAxes.h"
#include "app/CGraphView.h"
#include "app/GraphPaneServices.h"
#include "app/Slider4D.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "editor/EquationViewServices.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Each code is both the Slider4D's plane code and the value AnimateSpinningSlider compares with
// the document's rotation plane (32 to 37); rows do not follow code order, since yu, shown third,
// is 35 and xv, shown fourth, is 34.
struct PlaneRow {
    const char* label;
    int32_t code;
    const char* tip;
};

// Rows top to bottom.
const PlaneRow kRows[6] = {
    {"xy:", 32, "Rotate xy Plane"}, {"xu:", 33, "Rotate xu Plane"}, {"yu:", 35, "Rotate yu Plane"},
    {"xv:", 34, "Rotate xv Plane"}, {"yv:", 36, "Rotate yv Plane"}, {"uv:", 37, "Rotate uv Plane"},
};

struct MenuItem {
    int32_t command;
    const char* text;
};

// Order matters: entries 0 and 1 are the mouse modes, found as kMenu[m_mouseMode - 1], and
// MakeMenu puts a separator before entry 2, the first of the four preset views.
const MenuItem kMenu[6] = {
    {MenuMouseXYU, "Mouse: (xyu)'"},          {MenuMouseXYV, "Mouse: (xyv)'"},
    {MenuViewXYU, "View xyu (Re f(x+iy))"},   {MenuViewXYV, "View xyv (Im f(x+iy))"},
    {MenuViewXUV, "View xuv"},                {MenuViewYUV, "View yuv"},
};

// View option codes of the 4D view.
constexpr int32_t kOptionAxes = 14, kOptionGrid = 15, kOptionMouse = 16;

void SendViewOption(int32_t code, double value)
{
    DocState* doc = GetDocState();
    if (doc && doc->Graphs)
        doc->Graphs->Set4DViewOption(code, value);
}

}  // namespace

C4DControls::C4DControls(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FourDPanel"));
    setAutoFillBackground(true);
    setFixedWidth(kWidth);
    // Kept as the unshrunk size, so each fit shrinks from it rather than from a font an earlier
    // fit already reduced.
    m_fontPixels = QFontInfo(font()).pixelSize();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    m_axes = new C4DAxes(this);
    m_axes->setFixedSize(kWidth - 20, kWidth - 20);
    layout->addWidget(m_axes, 0, Qt::AlignHCenter);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("MouseMenuButton"));
    m_menuButton->setText(QString::fromLatin1(kMenu[0].text));
    m_menuButton->setArrowType(Qt::NoArrow);
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_menuButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_menuButton, &QToolButton::clicked, this, &C4DControls::OnMenuButton);
    layout->addWidget(m_menuButton);

    auto* frame = new QGroupBox(this);
    m_rows = new QGridLayout(frame);
    m_rows->setContentsMargins(6, 6, 6, 6);
    for (int row = 0; row < 6; ++row) {
        m_rows->addWidget(new QLabel(QString::fromLatin1(kRows[row].label), frame), row, 0);
        m_sliders[row] = new Slider4D(kRows[row].code, frame);
        m_sliders[row]->setToolTip(QString::fromLatin1(kRows[row].tip));
        m_rows->addWidget(m_sliders[row], row, 1);
    }
    layout->addWidget(frame);

    m_gridBox = new QCheckBox(QStringLiteral("Show xy grid"), this);
    m_axesBox = new QCheckBox(QStringLiteral("Show axes"), this);
    m_gridBox->setChecked(true);
    m_axesBox->setChecked(true);
    connect(m_gridBox, &QCheckBox::toggled, this, &C4DControls::OnShowXYGrid);
    connect(m_axesBox, &QCheckBox::toggled, this, &C4DControls::OnShowAxes);
    layout->addWidget(m_gridBox);
    layout->addWidget(m_axesBox);
    layout->addStretch(1);
    // A first guess made before the panel is placed; resizeEvent refits to the real height.
    FitToHeight(kWidth + 300);
}

void C4DControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitToHeight(height());
}

void C4DControls::FitToHeight(int available)
{
    // The graph pane may be short (a tall equation above it): the panel
    // gives up, in turn, room around the cross, the rows' spacing, the
    // cross itself and then font size, so that every label shows whole
    // rather than being squeezed.
    struct Fit {
        int rowGap, fontShrink, outerGap;
    };
    // Fits run from roomiest to tightest; with the cross shown, only the first three, which keep
    // the full font, are tried.
    static const Fit kFits[] = {{8, 0, 6}, {3, 0, 4}, {1, 0, 2}, {1, 1, 2}, {0, 2, 1}, {0, 3, 1}, {0, 4, 0}, {0, 5, 0}};
    // Smaller, the cross would hardly show its arms beside its letters.
    constexpr int kSmallestCross = 70;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto apply = [&](const Fit& fit, bool cross) {
        QFont small = font();
        small.setPixelSize(std::max(7, m_fontPixels - fit.fontShrink));
        for (QWidget* child : findChildren<QWidget*>())
            if (child != m_axes)
                child->setFont(small);
        m_rows->setVerticalSpacing(fit.rowGap);
        layout->setSpacing(fit.outerGap);
        // The vertical margins follow the gap: an outerGap of 6 or 4 gives 10, 2 gives 6, 1 gives
        // 4 and 0 gives 2.
        const int margin = std::min(10, 2 + 2 * fit.outerGap);
        layout->setContentsMargins(10, margin, 10, margin);
        m_axes->setVisible(cross);
        // What the controls below the cross take, the cross left out.
        m_axes->setFixedSize(0, 0);
        layout->invalidate();
        return layout->minimumSize().height();
    };
    // If the first fit's controls need 300 pixels and 360 are available, side is 60, under 70, so
    // the next fit is tried; with 460 available, side is min(126, 160) = 126 and the cross is
    // sized 126 by 126. When no fit passes, the tightest fit stays applied with the cross hidden.
    for (bool cross : {true, false}) {
        for (const Fit& fit : kFits) {
            if (cross && fit.fontShrink)
                break;
            const int controls = apply(fit, cross);
            const int side = std::min(kWidth - 20, available - controls);
            if (!cross ? controls <= available : side >= kSmallestCross) {
                if (cross)
                    m_axes->setFixedSize(side, side);
                return;
            }
        }
    }
}

std::vector<QWidget*> C4DControls::KeyStops() const
{
    std::vector<QWidget*> stops{m_menuButton};
    stops.insert(stops.end(), std::begin(m_sliders), std::end(m_sliders));
    stops.push_back(m_gridBox);
    stops.push_back(m_axesBox);
    return stops;
}

QString C4DControls::MenuButtonText() const
{
    return m_menuButton->text();
}

void C4DControls::SetCheckStates(bool axes, bool grid)
{
    m_showAxes = axes;
    m_showGrid = grid;
    // Only the user's clicks are sent on to the view.
    const QSignalBlocker blockAxes(m_axesBox), blockGrid(m_gridBox);
    m_axesBox->setChecked(axes);
    m_gridBox->setChecked(grid);
}

void C4DControls::OnShowAxes(bool checked)
{
    m_showAxes = checked;
    SendViewOption(kOptionAxes, checked ? 1 : 0);
}

void C4DControls::OnShowXYGrid(bool checked)
{
    m_showGrid = checked;
    SendViewOption(kOptionGrid, checked ? 1 : 0);
}

QMenu* C4DControls::MakeMenu()
{
    auto* menu = new QMenu(this);
    for (int i = 0; i < 6; ++i) {
        if (i == 2)
            menu->addSeparator();
        QAction* action = menu->addAction(QString::fromLatin1(kMenu[i].text));
        action->setData(kMenu[i].command);
        if (i < 2) {
            action->setCheckable(true);
            action->setChecked(m_mouseMode == i + 1);
        }
    }
    return menu;
}

void C4DControls::OnMenuButton()
{
    // A dismissed menu gives command 0, which changes nothing; the menu opens at the button's
    // top-left corner.
    QMenu* menu = MakeMenu();
    QAction* chosen = menu->exec(m_menuButton->mapToGlobal(QPoint(0, 0)));
    const int32_t command = chosen ? chosen->data().toInt() : 0;
    menu->deleteLater();
    if (command)
        OnMenuCommand(command);
}

void C4DControls::OnMenuCommand(int32_t command)
{
    switch (command) {
    case MenuMouseXYU:
    case MenuMouseXYV:
        // MenuMouseXYU gives mode 1 and MenuMouseXYV gives mode 2; the mode is both the value sent
        // and, less one, the kMenu index of the button's label.
        m_mouseMode = command == MenuMouseXYU ? 1 : 2;
        SendViewOption(kOptionMouse, m_mouseMode);
        m_menuButton->setText(QString::fromLatin1(kMenu[m_mouseMode - 1].text));
        break;
    // MenuViewXYU sends 4, MenuViewXYV 5, MenuViewXUV 6 and MenuViewYUV 7, which relies on the
    // four commands being consecutive; unknown commands return before the pane is invalidated.
    case MenuViewXYU:
    case MenuViewXYV:
    case MenuViewXUV:
    case MenuViewYUV:
        // Presets 4-7; the mouse mode stays.
        SendViewOption(kOptionMouse, 4 + (command - MenuViewXYU));
        break;
    default: return;
    }
    InvalidateGraphPane();
}

void C4DControls::AnimateSpinningSlider()
{
    DocState* doc = GetDocState();
    if (!doc)
        return;
    const int32_t plane = doc->rotationPlane4D;
    const double period = doc->rotationPeriod4D;
    // Only planes that have a slider (codes 32 to 37) and a nonzero, finite period spin; the
    // period's sign picks the direction.
    if (plane < 32 || plane > 37 || period == 0 || !std::isfinite(period))
        return;
    const uint64_t now = ClockMicroseconds();
    // A step comes once the seconds since the last step reach the period's magnitude: with a
    // period of -0.5, it comes after 500000 microseconds and lowers the slider's value by one.
    if ((now - m_lastSliderStep) * 1e-6 < std::fabs(period))
        return;
    for (Slider4D* slider : m_sliders) {
        if (slider->PlaneCode() == plane)
            slider->SetValue(slider->Value() + (period > 0 ? 1 : -1));
    }
    m_lastSliderStep = now;
    update();
}

void Set4DPanelChecks(bool axes, bool grid)
{
    if (CGraphView* pane = GetGraphView(); pane && pane->FourDPanel())
        pane->FourDPanel()->SetCheckStates(axes, grid);
}

void Animate4DPanelSliders()
{
    if (CGraphView* pane = GetGraphView(); pane && pane->FourDPanel())
        pane->FourDPanel()->AnimateSpinningSlider();
}
