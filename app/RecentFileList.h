// The recent-file list, which every copy of the program shares through the
// settings store: each reads, changes and writes it under a lock the others
// wait for, so that copies started together neither lose an entry nor list
// a file twice.
#pragma once

#include <QString>
#include <QStringList>

// At most this many files, the newest first.
constexpr int kRecentFileCount = 10;

// The list as the store holds it now, each file once.
QStringList ReadRecentFiles();
// The file first, once; the list as it is afterwards.
QStringList AddRecentFile(const QString& path);
// The list without the file, as it is afterwards.
QStringList RemoveRecentFile(const QString& path);
