// Putting a file written through QSaveFile in place of the old one.
#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;
class QSaveFile;

// Why a write to file failed, in the words every save and export shows:
// error is the errno the failing call left (0 when none). A write that
// stored only part of its bytes leaves the toolkit with no cause of its own
// ("Unknown error"), so the errno decides first; a full disk always reads
// "the disk is full".
QString WriteFailureCause(const QFileDevice& file, int error);
// The same for a failure the system alone reports.
QString SystemFailureCause(int error);

// The toolkit keeps small writes in a buffer that it writes out only while
// committing, and a failure there does not stop the rename over the old
// file. So the buffer is pushed out here first and the bytes forced onto the
// disk, and every failure is seen. Answers why the file could not be put in
// place, or an empty text once it is; on failure the old file is untouched
// and the new one is gone.
QString CommitSaveFile(QSaveFile& file);

// Writes bytes as the whole file at path, through a temporary name that takes
// the file's name only once every byte is on disk. Answers why it could not
// ("the disk is full", ...), or an empty text once it is in place.
QString SaveWholeFile(const QString& path, const QByteArray& bytes);
