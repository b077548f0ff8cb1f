/*
 * Builds the graph tool bar as one panel of fixed-height, hand-placed controls. It turns their
 * clicks, presses and slider moves into signals for the frame. The frame pushes state in through
 * setters, and every slider change runs through OnSliderMoved, which redraws the readout or grain
 * level and then emits SliderMoved. MakeSecondRow makes the per-view buttons once, the first time
 * two rows are set or one of them is asked for; they stay null until then. With two rows the main
 * row moves down one row height, and the second row is re-centred on each resize.
 */
#include "app/CNewGraphBar.h"

#include "app/COdSlider.h"
#include "app/DemoPlayer.h"
#include "app/ProgramButtons.h"
#include "editor/EquationViewServices.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// The second row's buttons of one view: id, picture, tip; the menu last.
struct RowButton {
    // One id per view: index 0 for the first view, 1 for the second. Button() searches this pair.
    int32_t id[2];
    int32_t picture;
    const char* tip;
};
// The order here is the column order in m_row2 (zoom out, zoom in, axes, paper); MakeSecondRow
// adds the menu button as column 4.
constexpr RowButton kRow2[4] = {
    {{CNewGraphBar::IdZoomOut1, CNewGraphBar::IdZoomOut2}, 199, "Zoom out"},
    {{CNewGraphBar::IdZoomIn1, CNewGraphBar::IdZoomIn2}, 200, "Zoom in"},
    {{CNewGraphBar::IdAxes1, CNewGraphBar::IdAxes2}, 269, "Show axes"},
    {{CNewGraphBar::IdPaper1, CNewGraphBar::IdPaper2}, 272, "Show graph paper"},
};
// Offsets of the second row's buttons from the centre of their view's half.
constexpr int kRow2Offsets[5] = {-86, -63, -35, -7, 23};

// Makes a picture button at a fixed place on the panel; callers connect its click themselves.
CDemoButton* NewBitmapButton(QWidget* panel, int32_t picture, const char* tip, QRect place)
{
    auto* button = new CDemoButton(panel);
    button->SetBitmapId(picture);
    button->setToolTip(QString::fromUtf8(tip));
    button->setGeometry(place);
    return button;
}

void MoveDown(QWidget* widget, int dy)
{
    widget->move(widget->x(), widget->y() + dy);
}

}  // namespace

// All controls sit at fixed pixel places on m_panel, so the panel's fixed height sets the bar's
// height. The 520 minimum width covers the right groove, whose edge is at 519.
CNewGraphBar::CNewGraphBar(QWidget* parent) : QToolBar(parent), m_panel(new QWidget(this))
{
    setObjectName(QStringLiteral("GraphBar"));
    setMovable(false);
    setFloatable(false);
    setContentsMargins(0, 0, 0, 0);
    m_panel->setFixedHeight(kRowHeight);
    m_panel->setMinimumWidth(520);
    m_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    addWidget(m_panel);

    // Etched grooves around the zoom group and the animation group.
    const QRect grooves[2] = {QRect(QPoint(4, 6), QPoint(108, 35)), QRect(QPoint(119, 6), QPoint(519, 35))};
    for (int i = 0; i < 2; ++i) {
        m_grooves[i] = new QFrame(m_panel);
        m_grooves[i]->setFrameStyle(QFrame::Box | QFrame::Sunken);
        m_grooves[i]->setGeometry(grooves[i]);
    }
    auto bitmapButton = [this](int32_t picture, const char* tip, QRect place) {
        return NewBitmapButton(m_panel, picture, tip, place);
    };
    m_zoomOut = bitmapButton(199, "Zoom out", QRect(10, 11, 23, 23));
    m_zoomIn = bitmapButton(200, "Zoom in", QRect(33, 11, 23, 23));
    m_grain = new CGrainButton(m_panel);
    m_grain->setToolTip(QStringLiteral("Change Resolution"));
    m_grain->setGeometry(81, 11, 23, 23);
    m_grain->setEnabled(false);
    m_variable = new COdNoFocusButton(QStringLiteral("n"), false, m_panel);
    m_variable->setToolTip(QStringLiteral("Change Parameter Range"));
    m_variable->setGeometry(125, 11, 23, 23);
    m_play = bitmapButton(201, "Play", QRect(152, 11, 23, 23));
    m_slider = new COdSlider(IdSlider, m_panel);
    m_slider->setToolTip(QStringLiteral("Drag Slider to Change Parameter Value"));
    m_slider->setGeometry(180, 10, 175, 25);
    m_readout = new QLabel(m_panel);
    m_readout->move(366, 14);
    m_graph = new COdNoFocusButton(QStringLiteral("Graph"), true, m_panel);
    m_graph->setGeometry(435, 11, 80, 23);
    // Graph and Stop Demo share the same right-hand spot; ShowStopDemo shows one and hides the
    // other.
    m_stopDemo = new COdNoFocusButton(QStringLiteral("Stop Demo"), false, m_panel);
    m_stopDemo->setGeometry(405, 11, 110, 23);
    m_stopDemo->hide();
    m_stopDemo->setEnabled(false);
    // The second row is made when the pane first shows two views.
    // As on any tool bar, the controls take no Tab stop: the keys reach
    // each command through its menu item.
    for (QWidget* control : m_panel->findChildren<QWidget*>())
        control->setFocusPolicy(Qt::NoFocus);
    SetSliderMinValue(0);
    SetSliderMaxValue(m_slider->maximum() - 1);

    auto forward = [this](QAbstractButton* button, int32_t id) {
        connect(button, &QAbstractButton::clicked, this, [this, id] { emit CommandClicked(id); });
    };
    forward(m_zoomOut, IdZoomOut);
    forward(m_zoomIn, IdZoomIn);
    forward(m_variable, IdVariable);
    connect(m_play, &QAbstractButton::clicked, this, [this] {
        // Modifiers are read at click time, so the frame learns whether Ctrl or Shift was held as
        // the animation starts.
        Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
        emit AnimateClicked(mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
    });
    connect(m_graph, &QAbstractButton::clicked, this, [this] {
        // Graph stays disabled after a click until the frame calls EnableGraphButton or
        // SetNavEnabled with true.
        m_graph->setEnabled(false);
        emit GraphClicked();
    });
    connect(m_stopDemo, &QAbstractButton::clicked, this, &CNewGraphBar::StopDemoClicked);
    // The grain button opens its slider on the press, so that the slider
    // follows the pointer until the release.
    connect(m_grain, &QAbstractButton::pressed, this, [this] {
        // Popping the button back up keeps it from looking held while its slider takes the drag.
        m_grain->setDown(false);
        OpenGrainSlider(m_panel->mapFromGlobal(QCursor::pos()).x());
    });
    connect(m_slider, &COdSlider::Moved, this, [this](int32_t id, int32_t position) {
        // Only a user drag stops the animation and asks for a redraw. The setters call
        // OnSliderMoved directly and emit neither.
        emit StopAnimationRequested();
        OnSliderMoved(id, position);
        emit DrawGraphRequested();
    });
}

void CNewGraphBar::MakeSecondRow()
{
    // The first slot doubles as the made-once flag, since one call fills all ten slots.
    if (m_row2[0][0])
        return;
    for (int32_t view = 0; view < 2; ++view) {
        for (int i = 0; i < 4; ++i) {
            // Placed at x 0 for now; LayoutSecondRow sets the real x once the row shows.
            CDemoButton* button = NewBitmapButton(m_panel, kRow2[i].picture, kRow2[i].tip, QRect(0, 11, 23, 23));
            const int32_t id = kRow2[i].id[view];
            connect(button, &QAbstractButton::clicked, this, [this, id] { emit CommandClicked(id); });
            m_row2[view][i] = button;
        }
        auto* menu = new CMenuBitmapButton(view, m_panel);
        menu->move(0, 11);
        connect(menu, &QAbstractButton::pressed, this, [this, menu] { ShowViewMenu(menu); });
        m_row2[view][4] = menu;
        for (QAbstractButton* button : m_row2[view]) {
            button->hide();
            // These buttons are made after the constructor gave each existing control NoFocus, so
            // they need it set here.
            button->setFocusPolicy(Qt::NoFocus);
        }
    }
}

QSize CNewGraphBar::CalcFixedLayout() const
{
    return {32767, m_twoRows ? 2 * kRowHeight : kRowHeight};
}

QAbstractButton* CNewGraphBar::Button(int32_t id)
{
    switch (id) {
    case IdZoomOut: return m_zoomOut;
    case IdZoomIn: return m_zoomIn;
    case IdGrain: return m_grain;
    case IdVariable: return m_variable;
    case IdPlay: return m_play;
    case IdGraph: return m_graph;
    case IdStopDemo: return m_stopDemo;
    // Asking for any second-row button makes the row, even while only one row shows.
    case IdMenu1: return (MakeSecondRow(), m_row2[0][4]);
    case IdMenu2: return (MakeSecondRow(), m_row2[1][4]);
    default:
        MakeSecondRow();
        // For example, IdAxes2 matches kRow2[2].id[1] and gives m_row2[1][2]. An id found in
        // neither row still makes the row, then yields null.
        for (int32_t view = 0; view < 2; ++view)
            for (const RowButton& row : kRow2)
                if (row.id[view] == id)
                    return m_row2[view][&row - kRow2];
        return nullptr;
    }
}

void CNewGraphBar::SetNavEnabled(bool enabled)
{
    // m_navEnabled starts at -1, which matches neither true nor false, so the first call always
    // applies.
    if (m_navEnabled == static_cast<int32_t>(enabled))
        return;
    m_navEnabled = enabled;
    for (QWidget* button : {static_cast<QWidget*>(m_zoomOut), static_cast<QWidget*>(m_zoomIn),
                            static_cast<QWidget*>(m_graph)})
        button->setEnabled(enabled);
}

void CNewGraphBar::EnableGraphButton(bool enabled)
{
    m_graph->setEnabled(enabled);
}

void CNewGraphBar::SetTwoRows(bool twoRows)
{
    if (twoRows == m_twoRows)
        return;
    m_twoRows = twoRows;
    MakeSecondRow();
    // The main row moves down by 45 to make room, and the second row takes the top at y 11. Going
    // back to one row moves it up by the same 45.
    const int dy = twoRows ? kRowHeight : -kRowHeight;
    for (QWidget* widget : {static_cast<QWidget*>(m_grooves[0]), static_cast<QWidget*>(m_grooves[1]),
                            static_cast<QWidget*>(m_grain), static_cast<QWidget*>(m_zoomIn),
                            static_cast<QWidget*>(m_zoomOut), static_cast<QWidget*>(m_play),
                            static_cast<QWidget*>(m_variable), static_cast<QWidget*>(m_graph),
                            static_cast<QWidget*>(m_stopDemo), static_cast<QWidget*>(m_slider),
                            static_cast<QWidget*>(m_readout)})
        MoveDown(widget, dy);
    for (auto& view : m_row2)
        for (QAbstractButton* button : view) {
            button->setVisible(twoRows);
            button->setEnabled(true);
        }
    m_panel->setFixedHeight(CalcFixedLayout().height());
    if (twoRows)
        LayoutSecondRow();
}

void CNewGraphBar::LayoutSecondRow()
{
    // Each view's group stays centred on its half of the frame.
    const int w = parentWidget() ? parentWidget()->width() : width();
    const int centres[2] = {w / 4, w / 4 + w / 2};
    for (int32_t view = 0; view < 2; ++view)
        for (int i = 0; i < 5; ++i)
            m_row2[view][i]->move(m_panel->mapFrom(this, QPoint(centres[view] + kRow2Offsets[i], 0)).x(), 11);
}

void CNewGraphBar::resizeEvent(QResizeEvent* event)
{
    QToolBar::resizeEvent(event);
    // Without this the groups would drift off centre as the frame widens or narrows.
    if (m_twoRows)
        LayoutSecondRow();
}

void CNewGraphBar::SetAnimateState(bool playing)
{
    if (playing == m_animating)
        return;
    m_animating = playing;
    m_play->SetBitmapIdOnly(playing ? 202 : 201);
    m_play->setToolTip(playing ? QStringLiteral("Stop animation") : QStringLiteral("Play"));
}

void CNewGraphBar::ShowStopDemo(bool running)
{
    m_graph->setVisible(!running);
    m_stopDemo->setVisible(running);
    m_stopDemo->setEnabled(running);
}

void CNewGraphBar::ShowReadout(bool shown)
{
    if (shown == m_readoutShown)
        return;
    m_readoutShown = shown;
    // The keyboard goes back to the document only from the bar's own
    // controls: a graph pane that has it keeps it.
    const bool barHadKeys = isAncestorOf(QApplication::focusWidget());
    m_slider->setEnabled(shown);
    DrawSliderReadout();
    if (barHadKeys && !IsDemoRunning())
        FocusCurrentEditor();
}

void CNewGraphBar::EnableGrain(bool enabled)
{
    m_grainEnabled = enabled;
    m_grain->setEnabled(enabled);
    m_grain->SetLevel(m_grain->Level(), true);
}

void CNewGraphBar::SetGrainValue(double grain)
{
    if (!std::isfinite(grain))
        return;
    // The stored position is the grain on a 0..12 scale, truncated: 0.5 gives 6 and 0.99 gives 11.
    // Values outside 0..1 are clamped first.
    m_grain->SetStoredPosition(static_cast<int32_t>(std::clamp(grain, 0.0, 1.0) * 12));
    m_grain->SetLevel(CGrainButton::LevelOfGrain(grain));
}

void CNewGraphBar::OpenGrainSlider(int32_t pointerX)
{
    // At most one pop-up at a time, and none while the button is disabled or a demonstration runs.
    if (!m_grain->isEnabled() || IsDemoRunning() || m_grain->Popup())
        return;
    auto* popup = new CGrainSlider(m_panel);
    m_grain->SetPopup(popup);
    // The current value lies under the pointer.
    const int x = pointerX - 10 - m_grain->StoredPosition() * 80 / 12;
    // Below the button: at 20, or at 65 once the main row has moved down 45.
    popup->setGeometry(x, m_twoRows ? 65 : 20, 100, 25);
    popup->setAutoFillBackground(true);
    connect(popup, &COdSlider::Moved, this, &CNewGraphBar::OnSliderMoved);
    connect(popup, &CGrainSlider::Finished, this, [this, popup] {
        m_grain->SetPopup(nullptr);
        // Uses deleteLater rather than delete, since this runs inside the pop-up's own signal.
        popup->deleteLater();
        FocusCurrentEditor();
    });
    popup->show();
    popup->raise();
    popup->SetPos(6, true);
    // Tracking lets the pop-up follow the pointer until the button's press is released.
    popup->BeginTracking();
}

void CNewGraphBar::OpenGrainSliderForKeys()
{
    // Where a press in the button's middle would open it.
    OpenGrainSlider(m_grain->geometry().center().x());
    // OpenGrainSlider may refuse and leave no pop-up. From the keys there is no press to track, so
    // tracking ends at once.
    if (CGrainSlider* popup = m_grain->Popup())
        popup->EndTracking();
}

void CNewGraphBar::OnSliderMoved(int32_t id, int32_t position)
{
    if (id == IdSlider)
        DrawSliderReadout();
    else if (id == CGrainSlider::kId)
        m_grain->SetLevel(CGrainButton::LevelOfGrain(position / 12.0));
    // Both sliders are reported to the frame after the bar's own update.
    emit SliderMoved(id, position);
}

void CNewGraphBar::SetSliderMinValue(double value)
{
    m_min = value;
    DrawSliderReadout();
}

void CNewGraphBar::SetSliderMaxValue(double value)
{
    m_max = value;
    DrawSliderReadout();
}

void CNewGraphBar::SetSliderSteps(int32_t count)
{
    const int32_t position = m_slider->GetPos();
    const int32_t steps = std::max(count, 0);
    {
        // Blocked so that the range change, which may clamp the position, emits no move of its
        // own. The single report comes from the OnSliderMoved call below.
        const QSignalBlocker quiet(m_slider);
        m_slider->setRange(0, steps);
    }
    // For example, position 30 with count 20 ends at 20; a negative count acts as 0.
    m_slider->SetPos(std::min(position, steps), false);
    OnSliderMoved(IdSlider, m_slider->GetPos());
}

int32_t CNewGraphBar::SliderSteps() const
{
    return m_slider->maximum();
}

void CNewGraphBar::SetSliderPos(int32_t position)
{
    // The range is only ever raised here: position 50 with maximum 40 quietly widens the range to
    // 0..50.
    if (position > m_slider->maximum()) {
        const QSignalBlocker quiet(m_slider);
        m_slider->setMaximum(position);
    }
    m_slider->SetPos(position, false);
    OnSliderMoved(IdSlider, m_slider->GetPos());
}

int32_t CNewGraphBar::GetSliderPos() const
{
    return m_slider->GetPos();
}

double CNewGraphBar::GetSliderValue() const
{
    const int32_t steps = SliderSteps();
    // With no steps the value is the minimum, which avoids a division by zero.
    if (steps <= 0)
        return m_min;
    // The value is linear in the position: min 0, max 10, 20 steps and position 5 give 2.5.
    return m_min + (m_max - m_min) * GetSliderPos() / steps;
}

void CNewGraphBar::SetSliderVariableText(const QString& text)
{
    m_variable->setText(text);
}

int32_t CNewGraphBar::ZoomPicture(bool in, bool ctrl, bool shift)
{
    // Ctrl wins over Shift when both are held.
    if (ctrl)
        return in ? 303 : 309;
    if (shift)
        return in ? 308 : 310;
    return in ? 200 : 199;
}

void CNewGraphBar::UpdateZoomButtons(bool ctrl, bool shift, bool shows2D, bool activeIs2D, bool secondIs2D)
{
    auto show = [&](QAbstractButton* out, QAbstractButton* in, bool modified) {
        // Only views that show 2D get the modified pictures; the others keep the plain ones.
        static_cast<COdXPStyleButton*>(in)->SetBitmapIdOnly(ZoomPicture(true, modified && ctrl, modified && shift));
        static_cast<COdXPStyleButton*>(out)->SetBitmapIdOnly(ZoomPicture(false, modified && ctrl, modified && shift));
    };
    show(m_zoomOut, m_zoomIn, shows2D);
    // A row not yet made has the plain pictures it would be given here.
    if (!m_row2[0][0])
        return;
    // The second-row views change only while two rows show.
    show(m_row2[0][0], m_row2[0][1], m_twoRows && activeIs2D);
    show(m_row2[1][0], m_row2[1][1], m_twoRows && secondIs2D);
}

int32_t CNewGraphBar::ReadoutDecimals(double minimum, double maximum, int32_t steps)
{
    const double span = maximum - minimum;
    // A step count of 0 (or a span no integer holds) cannot be tested for
    // multiples.
    if (steps <= 0 || !std::isfinite(span) || std::fabs(span) >= 1e15)
        return 2;
    const int64_t n = static_cast<int64_t>(span);
    // Whole numbers when the steps divide the span: 0..10 with 5 steps gives 0 decimals.
    if (span == static_cast<double>(n) && n % steps == 0)
        return 0;
    // One decimal when the steps divide ten times the span: 0..10 with 20 steps gives 1, for steps
    // of 0.5. 0..10 with 3 steps gives 2.
    if ((10 * n) % steps == 0)
        return 1;
    return 2;
}

QString CNewGraphBar::ReadoutText() const
{
    return QString::number(GetSliderValue(), 'f', ReadoutDecimals(m_min, m_max, SliderSteps()));
}

void CNewGraphBar::DrawSliderReadout()
{
    m_readout->setText(m_readoutShown ? ReadoutText() : QString());
    // The label is placed with move only, so it resizes to fit each new text, including the empty
    // text shown while hidden.
    m_readout->adjustSize();
}

QMenu* CNewGraphBar::BuildViewMenu(int32_t view, QWidget* parent) const
{
    // Without a state callback every flag is false, so Set Range, Copy Other Range and Save as
    // Movie are disabled and both checks are off.
    const GraphBarViewMenuState state = m_menuState ? m_menuState(view) : GraphBarViewMenuState{};
    auto* menu = new QMenu(parent);
    const struct {
        int32_t id;
        const char* text;
        bool enabled;
        int checked;  // -1 not checkable
    } items[] = {
        {IdResetGraph, "Reset graph", true, -1},
        {IdSetRange, "Set Range...", state.is2D, -1},
        {IdCopyOtherRange, "Copy Other Range", state.sameKindAsOther, -1},
        {IdCopyGraph, "Copy Graph", true, -1},
        {IdSaveMovie, "Save as Movie...", state.canSaveMovie, -1},
        {0, nullptr, false, -1},
        {IdDrawAxes, "Draw Axes", true, state.axesShown},
        {IdDrawPaper, "Draw Graph Paper", true, state.paperShown},
    };
    for (const auto& item : items) {
        if (!item.id) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        // The id rides on the action and is read back by ShowViewMenu.
        action->setData(item.id);
        action->setEnabled(item.enabled);
        if (item.checked >= 0) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
    }
    return menu;
}

void CNewGraphBar::ShowViewMenu(CMenuBitmapButton* button)
{
    // The menu opens on the button's press, so the button is released by hand first.
    button->setDown(false);
    // QPointer turns null if the menu is destroyed while exec runs, so the delete below then does
    // nothing.
    QPointer<QMenu> menu = BuildViewMenu(button->View(), this);
    // Centred on the button.
    const QPoint centre = button->mapToGlobal(button->rect().center());
    // Offsets the top-left corner by half the menu's size so that its centre meets the button's
    // centre.
    QAction* chosen = menu->exec(centre - QPoint(menu->sizeHint().width() / 2, menu->sizeHint().height() / 2));
    // Dismissing the menu yields null, which means id 0, so nothing is emitted.
    const int32_t id = chosen ? chosen->data().toInt() : 0;
    delete menu;
    if (id)
        emit ViewMenuCommand(button->View(), id);
}
