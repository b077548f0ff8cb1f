#include "platform/SaveFileCommit.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

QString CommitSaveFile(QSaveFile& file)
{
    QString failure;
    if (!file.flush() || file.error() != QFileDevice::NoError)
        failure = file.errorString();
    // A file system that cannot sync (EINVAL) has nothing more to write.
    else if (::fsync(file.handle()) != 0 && errno != EINVAL)
        failure = QString::fromLocal8Bit(std::strerror(errno));
    else if (!file.commit())
        failure = file.errorString();
    if (failure.isNull())
        return failure;
    file.cancelWriting();
    return failure.isEmpty() ? QStringLiteral("the file could not be written") : failure;
}

QString SaveWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString().isEmpty() ? QStringLiteral("Permission denied") : file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString cause = file.errorString();
        file.cancelWriting();
        return cause.isEmpty() ? QStringLiteral("No space left on device") : cause;
    }
    return CommitSaveFile(file);
}
