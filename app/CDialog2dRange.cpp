/*
 * Lays the four edge fields round a picture in a grid and fills them from m_values. On OK it
 * parses each field, asks the optional edge check about each axis, and only then stores the
 * numbers and closes. Values() therefore holds the last set or accepted values, never half-typed
 * ones; the defaults are -10 to 10 on both axes.
 */
#include "app/CDialog2dRange.h"

#include "app/ProgramButtons.h"
#include "platform/MessageBox.h"
#include "platform/NumberText.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

CDialog2dRange::CDialog2dRange(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("2D Range"));
    for (QLineEdit*& edit : m_edits) {
        edit = new QLineEdit(this);
        edit->setMaximumWidth(90);
    }
    auto* picture = new QLabel(this);
    picture->setPixmap(LoadButtonPicture(267, 0x1000000));
    picture->setAlignment(Qt::AlignCenter);
    auto* grid = new QGridLayout(this);
    // Each edge's field under the name its access key reaches it by.
    const struct {
        int edge;
        const char* name;
        int row;
        int column;
    } fields[] = {
        {Above, "&Top", 0, 1}, {Left, "&Left", 1, 0}, {Right, "&Right", 1, 2}, {Below, "&Bottom", 2, 1},
    };
    for (const auto& field : fields) {
        auto* label = new QLabel(QString::fromLatin1(field.name), this);
        label->setBuddy(m_edits[field.edge]);
        auto* cell = new QVBoxLayout;
        cell->addWidget(label, 0, Qt::AlignHCenter);
        cell->addWidget(m_edits[field.edge], 0, Qt::AlignHCenter);
        grid->addLayout(cell, field.row, field.column, Qt::AlignCenter);
    }
    // The picture fills the centre cell that the four fields surround; the buttons stand in column
    // 3 across all three rows.
    grid->addWidget(picture, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDialog2dRange::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDialog2dRange::reject);
    grid->addWidget(buttons, 0, 3, 3, 1);
    // Tab takes the fields in reading order: top, left, right, bottom.
    setTabOrder(m_edits[Above], m_edits[Left]);
    setTabOrder(m_edits[Left], m_edits[Right]);
    setTabOrder(m_edits[Right], m_edits[Below]);
    // Fills the fields with the defaults -10, 10, -10, 10.
    SetValues(m_values);
}

void CDialog2dRange::SetValues(const double values[4])
{
    for (int i = 0; i < 4; ++i) {
        m_values[i] = values[i];
        // Up to 15 significant digits are shown: -10 shows as "-10" and 0.1 as "0.1".
        m_edits[i]->setText(QString::number(values[i], 'g', 15));
    }
}

void CDialog2dRange::accept()
{
    double read[4];
    // Fields are checked in index order (left, right, top, bottom), not in Tab order; the first
    // field that holds no number gets the warning, focus and selection, and nothing is stored.
    for (int i = 0; i < 4; ++i) {
        if (!ReadTypedNumber(m_edits[i]->text().toStdU16String().c_str(), &read[i])) {
            ShowMessageBox("Please enter a number.", "Vellumor", MessageBoxIcon::Warning);
            m_edits[i]->setFocus();
            m_edits[i]->selectAll();
            return;
        }
    }
    // Left and right, then above and below; the second field of a pair
    // takes the correction.
    for (const bool vertical : {false, true}) {
        const int first = vertical ? Above : Left, second = vertical ? Below : Right;
        // Without a check, every span passes. The horizontal axis goes first, so when both axes
        // are at fault only left and right are reported. If the check answers Same for a top and
        // bottom of 5, the message reads "Please enter a top and a bottom edge that differ." and
        // the bottom field is selected.
        const EdgeSpanFault fault = m_check ? m_check(read[first], read[second], vertical) : EdgeSpanFault::None;
        if (fault == EdgeSpanFault::None)
            continue;
        const QString edges = vertical ? QStringLiteral("a top and a bottom edge") : QStringLiteral("a left and a right edge");
        const QString why = fault == EdgeSpanFault::Same    ? QStringLiteral("Please enter %1 that differ.")
                            : fault == EdgeSpanFault::Wider ? QStringLiteral("Please enter %1 closer together: the "
                                                                             "distance between them is beyond the "
                                                                             "largest number, about 1.8e308.")
                                                            : QStringLiteral("Please enter %1 that differ by more "
                                                                             "than the precision of the numbers "
                                                                             "allows across the view.");
        ShowMessageBox(why.arg(edges).toStdString(), "Vellumor", MessageBoxIcon::Warning);
        m_edits[second]->setFocus();
        m_edits[second]->selectAll();
        return;
    }
    // Reached only when every field parsed and every span passed.
    std::copy(read, read + 4, m_values);
    QDialog::accept();
}
