#include "support/DocumentPrecision.h"

#include "support/MainWindowDriver.h"

#include "app/CPrefDialog.h"
#include "document/DocState.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

bool SetDocumentPrecision(MainWindowDriver& window, int digits)
{
    bool seen = false;
    // Looked for until the dialog is up: it may take more than one turn of
    // the event loop to come.
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        CPrefDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* settings = dynamic_cast<CPrefDialog*>(widget); settings && settings->isVisible())
                dialog = settings;
        }
        if (!dialog || seen)
            return;
        seen = true;
        look.stop();
        dialog->m_digits->setFocus();
        dialog->m_digits->selectAll();
        QTest::keyClick(dialog->m_digits, Qt::Key_Backspace);
        QTest::keyClicks(dialog->m_digits, QString::number(digits));
        QTest::keyClick(dialog->m_digits, Qt::Key_Tab);
        dialog->OnOK();
        // Digits it refused must not leave the dialog waiting for a person.
        if (dialog->isVisible())
            dialog->reject();
    });
    look.start();
    const bool chosen = window.ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Document Settings..."));
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(window.ActivateFrame());
    EXPECT_TRUE(seen);
    EXPECT_EQ(window.Doc()->SignificantDigits, digits);
    return chosen && seen && window.Doc()->SignificantDigits == digits;
}
