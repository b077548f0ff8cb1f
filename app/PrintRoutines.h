// What the module that links the toolkit's print support offers: the printer,
// its dialog and what only a printer knows. Loaded when the document is first
// printed, so that a start maps none of that library; the rest of printing
// draws on the printer as a paged paint device.
#pragma once

#include <cstdint>

class QPagedPaintDevice;
class QString;
class QWidget;

struct PrintRoutines {
    int32_t version;
    // A printer at its high resolution, on the system's default.
    QPagedPaintDevice* (*newPrinter)();
    // The print dialog over the parent; true to print as chosen.
    bool (*showDialog)(QPagedPaintDevice& printer, QWidget* parent);
    // The name the system's queue shows for the job.
    void (*setJobName)(QPagedPaintDevice& printer, const QString& name);
    // Dots per inch of the printed page.
    int (*resolution)(QPagedPaintDevice& printer);
    // Drops what the job has sent so far.
    void (*abort)(QPagedPaintDevice& printer);
};
constexpr int32_t kPrintRoutinesVersion = 1;

// Null, reported once, when the module cannot be loaded.
const PrintRoutines* GetPrintRoutines();
