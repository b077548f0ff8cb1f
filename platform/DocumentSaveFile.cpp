#include "platform/DocumentSaveFile.h"

#include "CoreUtilities/TextEncoding.h"
#include "platform/PathText.h"
#include "platform/SaveFileCommit.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The file a save of path writes: a symbolic link's target, so that the
// link stays a link.
std::string TargetOf(const QString& path)
{
    const QByteArray local = PathBytes(path);
    char resolved[PATH_MAX];
    struct stat link {};
    if (::lstat(local.constData(), &link) == 0 && S_ISLNK(link.st_mode) && ::realpath(local.constData(), resolved))
        return resolved;
    return local.toStdString();
}

std::string TemporaryOf(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    constexpr size_t kMarks = sizeof ".saving";  // and the leading '.'
    if (name.size() + kMarks <= NAME_MAX)
        return folder + "." + name + ".saving";
    // A name the file system can take must leave room for the temporary
    // name beside it: a long one is cut and told apart by its whole name's
    // hash, the same at every save.
    uint64_t hash = 14695981039346656037u;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    char tail[18];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
    const size_t kept = Utf8KeptBytes(name.data(), name.size(), NAME_MAX - kMarks - (sizeof tail - 1));
    return folder + "." + name.substr(0, kept) + tail + ".saving";
}

}  // namespace

DocumentSaveFile::DocumentSaveFile(const QString& path) : target_(TargetOf(path)), temporary_(TemporaryOf(target_)) {}

DocumentSaveFile::~DocumentSaveFile()
{
    Cancel();
}

QString DocumentSaveFile::Failure(int error)
{
    Cancel();
    return SystemFailureCause(error);
}

QString DocumentSaveFile::Open()
{
    existed_ = ::stat(target_.c_str(), &old_) == 0;
    // A save killed before it finished left this behind.
    ::unlink(temporary_.c_str());
    // Another hard link would keep the old text under its name.
    if (existed_ && old_.st_nlink > 1)
        return OpenInPlace();
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return existed_ && (errno == EACCES || errno == EPERM) ? OpenInPlace() : Failure(errno);
    if (!existed_)
        return QString();
    // The new file takes the old one's permissions, owner and group; where
    // it cannot, the old file is written over instead.
    struct stat made {};
    ::fchmod(fd_, old_.st_mode & 07777);
    if (::fstat(fd_, &made) != 0 ||
        ((made.st_uid != old_.st_uid || made.st_gid != old_.st_gid) && ::fchown(fd_, old_.st_uid, old_.st_gid) != 0)) {
        Cancel();
        return OpenInPlace();
    }
    return QString();
}

QString DocumentSaveFile::OpenInPlace()
{
    inPlace_ = true;
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    return fd_ < 0 ? Failure(errno) : QString();
}

QString DocumentSaveFile::Write(const char* bytes, qint64 length)
{
    if (fd_ < 0)
        return Failure(EBADF);
    // Written over in place, the file has the room the text takes before a
    // byte of the old text goes: a full disk then fails the save early.
    if (inPlace_ && length > old_.st_size) {
        const int error = ::posix_fallocate(fd_, 0, static_cast<off_t>(length));
        if (error == ENOSPC || error == EDQUOT)
            return Failure(error);
    }
    while (length > 0) {
        const ssize_t n = ::write(fd_, bytes, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Failure(n < 0 ? errno : ENOSPC);
        bytes += n;
        length -= n;
        written_ += n;
    }
    return QString();
}

QString DocumentSaveFile::Commit()
{
    if (fd_ < 0)
        return Failure(EBADF);
    if (inPlace_ && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0)
        return Failure(errno);
    // A file system that cannot sync (EINVAL) has nothing more to write.
    if (::fsync(fd_) != 0 && errno != EINVAL)
        return Failure(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        if (!inPlace_)
            ::unlink(temporary_.c_str());
        return SystemFailureCause(error);
    }
    if (!inPlace_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        return SystemFailureCause(error);
    }
    committed_ = true;
    return QString();
}

void DocumentSaveFile::Cancel()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!inPlace_ && !committed_)
        ::unlink(temporary_.c_str());
}

QString TemporarySavePath(const QString& path)
{
    return PathFromBytes(QByteArray::fromStdString(TemporaryOf(TargetOf(path))));
}

void RemoveLeftoverSave(const QString& path)
{
    if (!path.isEmpty())
        ::unlink(TemporaryOf(TargetOf(path)).c_str());
}
