/*
 * Reads a file's device, inode, nanosecond modification time and size with stat, after making the
 * path absolute so that two relative spellings of one path give equal stamps; an empty path or a
 * failed stat leaves exists false and size -1.
 */
#include "platform/FileStamp.h"

#include "platform/PathText.h"

#include <QFileInfo>

#include <sys/stat.h>

FileStamp StampOfFile(const QString& path)
{
    FileStamp stamp;
    if (path.isEmpty())
        return stamp;
    stamp.path = QFileInfo(path).absoluteFilePath();
    struct stat info {};
    if (::stat(PathBytes(stamp.path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    // Whole seconds scaled to nanoseconds plus the nanosecond part: 5 s and 250 ns give
    // 5000000250.
    stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.size = static_cast<int64_t>(info.st_size);
    return stamp;
}

bool SameFileVersion(const FileStamp& a, const FileStamp& b)
{
    return a.path == b.path && a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
           a.modifiedNs == b.modifiedNs && a.size == b.size;
}
