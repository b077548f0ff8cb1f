// What the benchmarks that drive the real main window share: this
// process' processor time and memory, a folder for their documents, and
// the offscreen platform unless told otherwise.
#pragma once

#include <QString>

#include <string>

double ProcessCpuSeconds();
double ThreadCpuSeconds();
// The processor seconds of this process' threads of that name, as the
// system lists them (a thread that ended counts no more).
double NamedThreadsCpuSeconds(const char* name);
// A field of this process' status in megabytes: VmRSS now, VmHWM the peak
// since the last ResetPeakResident.
double StatusMegabytes(const char* field);
void ResetPeakResident();
// Before the application is made: the offscreen platform, unless
// QT_QPA_PLATFORM names another.
void UseOffscreenUnlessTold();
// The name's path in a folder that lasts as long as the process.
QString BenchFilePath(const QString& name);
// Writes the text to the path, replacing what was there; false when it
// cannot.
bool WriteBenchFile(const QString& path, const std::string& text);
