// Files that tests hand to the program and read back from it.
#pragma once

#include <QByteArray>
#include <QString>

// Writes the bytes to the named file in the folder; its path.
QString WriteTestFile(const QString& folder, const char* name, const QByteArray& bytes);
// The file's bytes; empty when it cannot be read.
QByteArray TestFileBytes(const QString& path);
