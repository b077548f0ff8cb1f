/*
 * Edits a slider's lowest and highest values, its number of steps and a one-letter variable name.
 * SetValues fills both the members and the four fields. accept runs ReadFields, which checks the
 * fields in order and copies them into the members only when all pass, then puts a reversed range
 * in order before the dialog closes. CSingleAlphaEdit holds the variable field to at most one
 * ASCII letter.
 */
#include "app/CSliderDialog.h"

#include "CoreUtilities/SmallNumerics.h"
#include "platform/MessageBox.h"
#include "platform/NumberText.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QFormLayout>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

#include <cmath>

CSingleAlphaEdit::CSingleAlphaEdit(QWidget* parent) : QLineEdit(parent)
{
    setMaxLength(1);
    // Pasted text obeys the same rule as typed text.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]?")), this));
}

// A printable key the edit does not accept is consumed here, so it never reaches the text. Keys
// with no text or with several characters, such as arrows or Backspace, go on to the line edit.
void CSingleAlphaEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool character = text.size() == 1 && text[0].isPrint();
    if (character && !IsAccepted(text[0]))
        return event->accept();
    QLineEdit::keyPressEvent(event);
}

namespace {

// The value of a field as a number; false when it holds none.
bool ReadNumber(const QLineEdit* edit, double& value)
{
    return ReadTypedNumber(edit->text().toStdU16String().c_str(), &value);
}

QString Shown(double value)
{
    // Fifteen significant digits in the shorter of fixed or exponent form, so 0.1 shows as 0.1.
    return QString::number(value, 'g', 15);
}

}  // namespace

CSliderDialog::CSliderDialog(QWidget* parent)
    : QDialog(parent),
      m_lowestEdit(new QLineEdit(this)),
      m_highestEdit(new QLineEdit(this)),
      m_stepsEdit(new QLineEdit(this)),
      m_variableEdit(new CSingleAlphaEdit(this))
{
    setWindowTitle(QStringLiteral("Slider Values"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Lowest Value"), m_lowestEdit);
    form->addRow(QStringLiteral("&Highest Value"), m_highestEdit);
    form->addRow(QStringLiteral("Number of &Steps"), m_stepsEdit);
    form->addRow(QStringLiteral("&Variable name"), m_variableEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSliderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSliderDialog::reject);
    form->addRow(buttons);
    // The members' initial values fill the fields.
    SetValues(m_steps, m_lowest, m_highest, m_variable);
}

void CSliderDialog::SetValues(int32_t steps, double lowest, double highest, const QString& variable)
{
    m_steps = steps;
    m_lowest = lowest;
    m_highest = highest;
    // Only the first character is kept, to match the one-character field.
    m_variable = variable.left(1);
    m_stepsEdit->setText(QString::number(steps));
    m_lowestEdit->setText(Shown(lowest));
    m_highestEdit->setText(Shown(highest));
    m_variableEdit->setText(m_variable);
    m_lowestEdit->setFocus();
    // Focus starts in the lowest value, with the cursor at its end and nothing selected.
    m_lowestEdit->end(false);
}

QLineEdit* CSliderDialog::Field(int32_t id) const
{
    // Any other id gives null.
    switch (id) {
    case 1027: return m_lowestEdit;
    case 1030: return m_highestEdit;
    case 1033: return m_stepsEdit;
    case 1035: return m_variableEdit;
    default: return nullptr;
    }
}

bool CSliderDialog::ReadFields()
{
    // At the first field that fails, the warning is shown and that field gets focus with its text
    // selected; the members stay as they were.
    auto refuse = [](QLineEdit* edit, const char* text) {
        ShowMessageBox(text, "Vellumor", MessageBoxIcon::Warning);
        edit->setFocus();
        edit->selectAll();
        return false;
    };
    bool ok = false;
    const int steps = m_stepsEdit->text().trimmed().toInt(&ok);
    if (!ok || steps < kMinSteps || steps > kMaxSteps)
        return refuse(m_stepsEdit, "Please enter an integer between 1 and 500.");
    double lowest = 0;
    double highest = 0;
    if (!ReadNumber(m_lowestEdit, lowest) || std::fabs(lowest) > kValueLimit)
        return refuse(m_lowestEdit, "Please enter a number between -500 and 500.");
    if (!ReadNumber(m_highestEdit, highest) || std::fabs(highest) > kValueLimit)
        return refuse(m_highestEdit, "Please enter a number between -500 and 500.");
    // A slider with no width, or steps too small for its values, would hold
    // its variable still.
    if (!IsDrawableRange(lowest, highest, steps))
        return refuse(m_highestEdit, "Please enter a highest value that differs from the lowest value by more than "
                                     "the precision of the numbers allows at each step.");
    // The slider moves a variable: without one it would move nothing.
    if (m_variableEdit->text().isEmpty())
        return refuse(m_variableEdit, "Please enter a letter from A to Z or a to z as the variable name.");
    // The members change only here, after every check has passed.
    m_steps = steps;
    m_lowest = lowest;
    m_highest = highest;
    m_variable = m_variableEdit->text().left(1);
    return true;
}

void CSliderDialog::accept()
{
    if (!ReadFields())
        return;
    // A reversed range is accepted and put in order, with the fields rewritten to match; for
    // example, lowest 5 and highest -2 become lowest -2 and highest 5.
    if (m_highest < m_lowest) {
        std::swap(m_lowest, m_highest);
        m_lowestEdit->setText(Shown(m_lowest));
        m_highestEdit->setText(Shown(m_highest));
    }
    QDialog::accept();
}
