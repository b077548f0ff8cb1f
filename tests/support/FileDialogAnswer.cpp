#include "support/FileDialogAnswer.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

void AnswerFileDialog(const QString& path)
{
    auto* poll = new QTimer(qApp);
    // Kept by the poll itself, which may end with the application before
    // any dialog shows.
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, path] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QLineEdit* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        const bool late = clock.elapsed() > 20000;
        if (!name && !late)
            return;
        poll->stop();
        poll->deleteLater();
        if (!name) {
            ADD_FAILURE() << "no file dialog";
            if (dialog)
                dialog->reject();
            return;
        }
        // A dialog that proposes an existing file selects it in its list
        // once it has read the folder, and a selection outweighs the name
        // typed: a person typing in the field leaves none behind.
        for (QAbstractItemView* list : dialog->findChildren<QAbstractItemView*>())
            if (list->selectionModel())
                list->selectionModel()->clearSelection();
        name->setFocus();
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        // Gone with the dialog, so that opens one after another leave no
        // timer behind for the heap's count.
        auto* guard = new QTimer(dialog);
        guard->setSingleShot(true);
        QObject::connect(guard, &QTimer::timeout, dialog, [dialog] {
            if (!dialog->isVisible())
                return;
            ADD_FAILURE() << "the file dialog stayed open";
            dialog->reject();
        });
        guard->start(20000);
    });
    poll->start(50);
}
