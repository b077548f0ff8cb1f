// File names as text. A name is bytes, most often UTF-8; the bytes of a name
// that are no UTF-8 are held each as the unpaired surrogate U+DC80 + byte,
// so that every name the system can give reads back as the same bytes (the
// toolkit's own conversion makes each a replacement character and names
// another file).
#pragma once

#include <QByteArray>
#include <QString>

QString PathFromBytes(const QByteArray& bytes);
QByteArray PathBytes(const QString& path);
// The name as shown to a person: each byte that is no UTF-8 a replacement
// character.
QString ShownPath(const QString& path);
// Something of that name is there (a link to nothing counts).
bool PathExists(const QString& path);
