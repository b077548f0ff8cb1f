#include "app/CPrefDialog.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/CVLSplitterWnd.h"
#include "app/COndrelApp.h"
#include "app/Preferences.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "editor/EquationViewServices.h"
#include "graphs2d/GraphSet.h"
#include "rendering/GLProbe.h"
#include "platform/MessageBox.h"
#include "rendering/ViewRenderContext.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cstring>

namespace {

enum BackgroundItem { Black, White, Gray, Room, Floor, Other };

// The plain colours with an item of their own: grey levels.
const int kGreyOfItem[] = {0, 255, 128};

int BackgroundItemOf(const CPrefDialog::Values& v)
{
    if (v.backgroundType == 1)
        return Room;
    if (v.backgroundType == 2)
        return Floor;
    for (int item : {Black, White, Gray}) {
        if (std::all_of(v.background, v.background + 3, [&](uint8_t c) { return c == kGreyOfItem[item]; }))
            return item;
    }
    return Other;
}

// The ranges of the number boxes: digits from 1 (a 0 would be stored and
// then refused at the next start) to 14; font sizes from 6 to 72.
constexpr int kDigitsLow = 1, kDigitsHigh = 14;
constexpr int kFontLow = 6, kFontHigh = 72;

bool InRange(const QLineEdit* box, int low, int high, int* value)
{
    bool ok = false;
    const int n = box->text().trimmed().toInt(&ok);
    if (!ok || n < low || n > high)
        return false;
    *value = n;
    return true;
}

// A number typed in a box; out of range keeps the last good value.
int ReadBox(const QLineEdit* box, int low, int high, int value)
{
    InRange(box, low, high, &value);
    return value;
}

}  // namespace

CPrefDialog::CPrefDialog(DocState* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Document Settings"));
    m_current.significantDigits = doc->SignificantDigits;
    m_current.fontSize = doc->FontSizes;
    m_current.typeface = doc->FontName;
    m_current.backgroundType = doc->BackgroundType;
    std::memcpy(m_current.background, doc->BackgroundColor, 3);
    m_current.graphsToTheRight = doc->StackPanes;
    m_current.useSoftwareRenderer = GetHardwareAcceleration() == 1;
    m_start = m_current;
    m_applied = m_current;
    if (CMainFrame* frame = GetApp() ? GetApp()->MainFrame() : nullptr; frame && frame->Splitter())
        m_paneExtent = frame->Splitter()->FirstPaneExtent();

    auto* form = new QFormLayout(this);
    // Made in the order they show, which is the order Tab takes.
    m_digits = new QLineEdit(this);
    m_showGraph = new QComboBox(this);
    m_showGraph->addItems({QStringLiteral("Below equations"), QStringLiteral("To the right")});
    m_background = new QComboBox(this);
    m_background->addItems({QStringLiteral("Black"), QStringLiteral("White"), QStringLiteral("Gray"),
                            QStringLiteral("Room"), QStringLiteral("Floor"), QStringLiteral("Other...")});
    m_font = new QComboBox(this);
    m_font->addItems(QFontDatabase::families());
    m_fontSize = new QLineEdit(this);
    m_software = new QCheckBox(QStringLiteral("Use Software &Renderer"), this);
    // Without the OpenGL extensions every view draws in software anyway.
    m_software->setEnabled(AreGLExtensionsAvailable());
    auto* restore = new QPushButton(QStringLiteral("Restore &Defaults"), this);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    // Return is OK, as in every dialog: the first button made would take it.
    restore->setAutoDefault(false);
    cancel->setAutoDefault(false);
    ok->setDefault(true);
    form->addRow(QStringLiteral("&Precision (Significant Digits):"), m_digits);
    form->addRow(QStringLiteral("Show &Graph"), m_showGraph);
    form->addRow(QStringLiteral("3D &Background"), m_background);
    form->addRow(QStringLiteral("&Font"), m_font);
    form->addRow(QStringLiteral("Font &Size"), m_fontSize);
    form->addRow(m_software);
    form->addRow(restore);
    form->addRow(ok, cancel);
    FillControls();

    connect(m_showGraph, &QComboBox::activated, this, [this] { OnSettingChanged(); });
    connect(m_font, &QComboBox::activated, this, [this] { OnSettingChanged(); });
    connect(m_digits, &QLineEdit::editingFinished, this, [this] { OnSettingChanged(); });
    connect(m_fontSize, &QLineEdit::editingFinished, this, [this] { OnSettingChanged(); });
    connect(m_background, &QComboBox::activated, this, [this](int item) { OnSelchangeBackground(item); });
    connect(restore, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

void CPrefDialog::FillControls()
{
    m_digits->setText(QString::number(m_current.significantDigits));
    m_fontSize->setText(QString::number(m_current.fontSize));
    m_showGraph->setCurrentIndex(m_current.graphsToTheRight ? 1 : 0);
    m_background->setCurrentIndex(BackgroundItemOf(m_current));
    QString face = QString::fromStdString(m_current.typeface);
    if (m_font->findText(face) < 0)
        m_font->addItem(face);
    m_font->setCurrentText(face);
    m_software->setChecked(m_current.useSoftwareRenderer);
}

void CPrefDialog::OnSettingChanged()
{
    m_current.significantDigits = ReadBox(m_digits, kDigitsLow, kDigitsHigh, m_current.significantDigits);
    m_current.fontSize = ReadBox(m_fontSize, kFontLow, kFontHigh, m_current.fontSize);
    m_current.graphsToTheRight = m_showGraph->currentIndex() == 1;
    m_current.useSoftwareRenderer = m_software->isChecked();
    ApplySettings();
}

void CPrefDialog::OnSelchangeBackground(int item)
{
    if (item >= Black && item <= Gray) {
        m_current.backgroundType = 0;
        std::fill(m_current.background, m_current.background + 3, static_cast<uint8_t>(kGreyOfItem[item]));
    } else if (item == Room || item == Floor) {
        m_current.backgroundType = item == Room ? 1 : 2;
    } else {
        m_current.backgroundType = 0;
        QColor start(m_current.background[0], m_current.background[1], m_current.background[2]);
        QColor chosen = QColorDialog::getColor(start, this);
        if (chosen.isValid()) {
            m_current.background[0] = static_cast<uint8_t>(chosen.red());
            m_current.background[1] = static_cast<uint8_t>(chosen.green());
            m_current.background[2] = static_cast<uint8_t>(chosen.blue());
        }
    }
    ApplySettings();
}

void CPrefDialog::ApplySettings()
{
    // The typeface must fit the document's field and never carry a quote
    // into a saved document.
    std::string face = m_font->currentText().toStdString();
    if (!face.empty() && face.size() < 64 && face.find('"') == std::string::npos)
        m_current.typeface = face;
    // Only what differs from what the document shows is applied: a field
    // left, a Cancel with nothing previewed, changes nothing on the screen
    // (a layout or a redraw for nothing moved the pane divider).
    const Values& was = m_applied;
    const Values& now = m_current;
    if (now == was)
        return;
    const bool panes = now.graphsToTheRight != was.graphsToTheRight;
    const bool font = now.fontSize != was.fontSize || now.typeface != was.typeface;
    // Every value shown takes the new digits at once.
    const bool digitsChanged = m_doc->SignificantDigits != now.significantDigits;
    // The formulas' layouts were measured in the font they had.
    if (font)
        MarkLinesForLayout(m_doc);
    StoreInDocument(now);
    if (digitsChanged)
        m_doc->QueueDigitsRefresh();
    CMainFrame* frame = GetApp() ? GetApp()->MainFrame() : nullptr;
    if (frame && panes)
        frame->ApplyPaneLayout(now.graphsToTheRight);
    if (frame && frame->EquationView() && font)
        frame->EquationView()->InvalidateLayout();
    RedrawGraphs(frame ? frame->GraphView() : nullptr);
    m_applied = m_current;
}

void CPrefDialog::StoreInDocument(const Values& v)
{
    m_doc->BackgroundType = v.backgroundType;
    std::memcpy(m_doc->BackgroundColor, v.background, 3);
    m_doc->StackPanes = v.graphsToTheRight;
    m_doc->SetSignificantDigits(static_cast<int16_t>(v.significantDigits));
    m_doc->FontSizes = static_cast<int16_t>(v.fontSize);
    std::snprintf(m_doc->FontName, sizeof m_doc->FontName, "%s", v.typeface.c_str());
}

void CPrefDialog::PutValuesInDocument(bool previewed)
{
    StoreInDocument(previewed ? m_applied : m_start);
}

void CPrefDialog::RedrawGraphs(CGraphView* graphView)
{
    // The graphs are made again in the new look and the render mode asked
    // for; what was shown or animated is shown or animated again.
    const bool shown = m_doc->DrawGraph;
    const bool animating = m_doc->IsAnimating();
    if (graphView)
        graphView->ClearGraphsAndRedraw();
    else if (m_doc->Graphs)
        m_doc->Graphs->ClearAllGraphs();
    if (auto* graphs = dynamic_cast<GraphSet*>(m_doc->Graphs)) {
        graphs->ReleaseRenderResources();
        graphs->SetRenderMode(m_current.useSoftwareRenderer || !AreGLExtensionsAvailable() ? 1 : 2);
        graphs->UpdateViewports();
    }
    if (!graphView)
        return;
    if (shown) {
        graphView->DrawGraph();
        // A preview is no edit: whether the document changed is the
        // dialog's answer to say.
        if (m_doc->GraphBuildPhase == 1)
            m_doc->justLoaded = true;
    }
    if (animating)
        m_doc->StartAnimation();
    graphView->update();
}

bool CPrefDialog::CheckRanges()
{
    const struct {
        QLineEdit* box;
        int low, high;
    } boxes[] = {{m_digits, kDigitsLow, kDigitsHigh}, {m_fontSize, kFontLow, kFontHigh}};
    for (const auto& b : boxes) {
        int value = 0;
        if (InRange(b.box, b.low, b.high, &value))
            continue;
        ShowMessageBox(QStringLiteral("Please enter an integer between %1 and %2.").arg(b.low).arg(b.high).toStdU16String(),
                       u"Vellumor", MessageBoxIcon::Warning);
        b.box->setFocus();
        b.box->selectAll();
        return false;
    }
    return true;
}

void CPrefDialog::OnOK()
{
    if (!CheckRanges())
        return;
    OnSettingChanged();
    // Only the fields changed here become preferences: another window may
    // have stored the others since this one read them.
    DocumentPreferences& p = GetPreferences();
    const Values& was = m_start;
    const Values& now = m_current;
    if (now.backgroundType != was.backgroundType) {
        p.backgroundType = now.backgroundType;
        ForgetStoredPreference("BackType");
    }
    const char* const components[3] = {"BackR", "BackG", "BackB"};
    for (int i = 0; i < 3; ++i) {
        if (now.background[i] != was.background[i]) {
            p.backgroundColor[i] = now.background[i];
            ForgetStoredPreference(components[i]);
        }
    }
    if (now.graphsToTheRight != was.graphsToTheRight) {
        p.graphsToTheRight = now.graphsToTheRight;
        ForgetStoredPreference("GraphsToRight");
    }
    if (now.typeface != was.typeface) {
        std::snprintf(p.typeface, sizeof p.typeface, "%s", now.typeface.c_str());
        ForgetStoredPreference("Typeface");
    }
    if (now.fontSize != was.fontSize) {
        p.mainFontSize = static_cast<int16_t>(now.fontSize);
        ForgetStoredPreference("SubMainFontSize");
    }
    if (now.significantDigits != was.significantDigits) {
        p.significantDigits = static_cast<int16_t>(now.significantDigits);
        ForgetStoredPreference("SigFigs");
    }
    SavePreferences();
    accept();
}

void CPrefDialog::OnCancel()
{
    reject();
}

void CPrefDialog::reject()
{
    m_current = m_start;
    FillControls();
    // Nothing previewed, nothing to take back: the panes and graphs stay
    // as they are.
    if (!(m_applied == m_start)) {
        ApplySettings();
        // A larger font previewed grew the equation pane; the divider goes
        // back after the growth asked for during the preview.
        CMainFrame* frame = GetApp() ? GetApp()->MainFrame() : nullptr;
        if (frame && frame->Splitter() && m_paneExtent > 0) {
            QPointer<CVLSplitterWnd> splitter = frame->Splitter();
            const int extent = m_paneExtent;
            QMetaObject::invokeMethod(
                splitter, [splitter, extent] { splitter->SetFirstPaneExtent(extent); }, Qt::QueuedConnection);
        }
    }
    QDialog::reject();
}

void CPrefDialog::OnRestoreDefaults()
{
    m_current = Values();
    FillControls();
    ApplySettings();
}
