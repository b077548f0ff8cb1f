// Writing the settings store to its file. A store that cannot be written (a
// read-only folder, a full disk, a file where its folder should be) is
// reported to the user once a run, with its cause; what was set stays with
// the run, which the toolkit keeps in memory for every store of the file.
#pragma once

#include <QString>

class QSettings;

// Writes what the store holds unwritten now; false, and the user told (the
// first time), when it cannot.
bool WriteSettings(QSettings& settings);

// Why no settings file can be written at path: the system's words for the
// first refusal met making its folder or writing a file there; empty when
// one can be written.
QString SettingsWriteFailureCause(const QString& path);

// A new run: the next failure is reported again, and what the last run could
// not write is let go.
void ResetSettingsWriteReport();
