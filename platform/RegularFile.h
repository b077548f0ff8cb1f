// Opening a file the user named for reading. Only a regular file is opened:
// a named pipe, a device, a socket or a folder (or a link to one) is refused
// before any read could block on it or never end.
#pragma once

#include <QString>

class QFile;

// What path names when it is there and is no regular file ("a named pipe",
// "a device", ...), else an empty text. Links are followed.
QString NonRegularFileKind(const QString& path);
// Opens path read-only into file, which then has no file name of its own.
// False when it cannot be opened; notRegular
// then names what the path is when it is no regular file, and is left empty
// when the file is missing or unreadable.
bool OpenRegularFile(QFile& file, const QString& path, QString* notRegular);
