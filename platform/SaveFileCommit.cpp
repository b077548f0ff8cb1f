/*
 * Turns errno values and the toolkit's file errors into the messages shown to the user, and puts a
 * QSaveFile in place with every step checked.
 */
#include "platform/SaveFileCommit.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

QString WriteFailureCause(const QFileDevice& file, int error)
{
    if (file.error() == QFileDevice::ResourceError)
        return SystemFailureCause(ENOSPC);
    // The toolkit's own text is used only when it reports an error and errno does not mean a full
    // disk or quota.
    if (error != ENOSPC && error != EDQUOT && file.error() != QFileDevice::NoError && !file.errorString().isEmpty())
        return file.errorString();
    return SystemFailureCause(error);
}

QString SystemFailureCause(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("the disk is full");
    if (error != 0)
        return QString::fromLocal8Bit(std::strerror(error));
    return QStringLiteral("the file could not be written");
}

QString CommitSaveFile(QSaveFile& file)
{
    QString failure;
    // Cleared before each step so that an errno left by earlier calls is not taken as this step's
    // cause.
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError)
        failure = WriteFailureCause(file, errno);
    // A file system that cannot sync (EINVAL) has nothing more to write.
    else if (::fsync(file.handle()) != 0 && errno != EINVAL)
        failure = WriteFailureCause(file, errno);
    else if (errno = 0; !file.commit())
        failure = WriteFailureCause(file, errno);
    // A null text means that no step failed.
    if (failure.isNull())
        return failure;
    // The temporary file is dropped, so the old file stays as it was.
    file.cancelWriting();
    return failure.isEmpty() ? QStringLiteral("the file could not be written") : failure;
}

QString SaveWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return WriteFailureCause(file, errno);
    errno = 0;
    // A short write, say 1000 of 4096 bytes, takes its cause from errno, or from the toolkit's
    // text when errno is 0.
    if (file.write(bytes) != bytes.size()) {
        const QString cause = WriteFailureCause(file, errno);
        file.cancelWriting();
        return cause;
    }
    return CommitSaveFile(file);
}
