// The module that links the toolkit's print support: File > Print loads it
// when the document is first printed (app/PrintRoutines.h).
#include "app/PrintRoutines.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {

QPagedPaintDevice* NewPrinter()
{
    return new QPrinter(QPrinter::HighResolution);
}

bool ShowDialog(QPagedPaintDevice& device, QWidget* parent)
{
    auto* printer = dynamic_cast<QPrinter*>(&device);
    if (!printer)
        return false;
    QPrintDialog dialog(printer, parent);
    // Whole documents only; the page range and the selection mean nothing
    // here. Printing to a file stays offered: it is how a PDF is made.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    return dialog.exec() == QDialog::Accepted;
}

void SetJobName(QPagedPaintDevice& device, const QString& name)
{
    if (auto* printer = dynamic_cast<QPrinter*>(&device))
        printer->setDocName(name);
}

int Resolution(QPagedPaintDevice& device)
{
    auto* printer = dynamic_cast<QPrinter*>(&device);
    return printer ? printer->resolution() : device.logicalDpiX();
}

void Abort(QPagedPaintDevice& device)
{
    if (auto* printer = dynamic_cast<QPrinter*>(&device))
        printer->abort();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* VellumorModuleEntry()
{
    static const PrintRoutines routines{kPrintRoutinesVersion, &NewPrinter, &ShowDialog, &SetJobName, &Resolution, &Abort};
    return &routines;
}
