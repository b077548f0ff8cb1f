// What tells one version of a file from the next: the file itself (a file
// replaced by rename is another one), its modification time to the
// nanosecond and its size. A document keeps the stamp of the file as it last
// read or wrote it; any other writer's change since shows as another stamp.
#pragma once

#include <QString>

#include <cstdint>

struct FileStamp {
    QString path;  // absolute; empty for no file
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0;
    int64_t size = -1;
};

// The file at path as it is now (exists false when it is not there).
FileStamp StampOfFile(const QString& path);
// True when both name the same file in the same version.
bool SameFileVersion(const FileStamp& a, const FileStamp& b);
