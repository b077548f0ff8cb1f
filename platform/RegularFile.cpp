/*
 * Opens a user-named path for reading only when what it names is a regular file, and otherwise
 * says what kind of thing it is. Both functions classify a stat mode through KindOfMode, where an
 * empty text means a regular file.
 */
#include "platform/RegularFile.h"

#include "platform/PathText.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Empty only for a regular file; any mode none of the tests match still gets a nonempty wording.
QString KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    return QStringLiteral("no regular file");
}

}  // namespace

QString NonRegularFileKind(const QString& path)
{
    struct stat info {};
    // An empty path, a missing file or a failed stat all give empty text, so the caller cannot
    // tell them apart from a regular file.
    if (path.isEmpty() || ::stat(PathBytes(path).constData(), &info) != 0)
        return QString();
    return KindOfMode(info.st_mode);
}

bool OpenRegularFile(QFile& file, const QString& path, QString* notRegular)
{
    if (notRegular)
        notRegular->clear();
    // Without O_NONBLOCK the open itself waits for a pipe's writer; the
    // descriptor's own type is what counts, not a look at the name first.
    const int fd = ::open(PathBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const QString kind = ::fstat(fd, &info) == 0 ? KindOfMode(info.st_mode) : QStringLiteral("no regular file");
    if (!kind.isEmpty()) {
        ::close(fd);
        if (notRegular)
            *notRegular = kind;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the descriptor belongs to file, which closes it; only on failure is it closed
    // here. O_NONBLOCK was cleared just before, so later reads wait for data as usual.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}
