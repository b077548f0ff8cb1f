// A document file written beside itself under a fixed temporary name and put
// in place of the old file only once every byte is on disk. The name being
// fixed, what a save killed before it finished left behind is found and
// removed by the next save, or when the document is opened again.
#pragma once

#include <QString>

#include <string>

#include <sys/stat.h>

class DocumentSaveFile {
public:
    explicit DocumentSaveFile(const QString& path);
    // A save not committed is cancelled.
    ~DocumentSaveFile();
    DocumentSaveFile(const DocumentSaveFile&) = delete;
    DocumentSaveFile& operator=(const DocumentSaveFile&) = delete;

    // Each answers why it failed ("the disk is full", ...) or an empty text;
    // on failure the old file is as it was, and no temporary file is left.
    QString Open();
    QString Write(const char* bytes, qint64 length);
    QString Commit();
    void Cancel();

    // Whether the file is written over in place: a file with other hard
    // links, or whose owner or group a new file could not take, or in a
    // folder where no new file can be made. Known once opened.
    bool InPlace() const { return inPlace_; }

private:
    QString Failure(int error);
    QString OpenInPlace();

    std::string target_;
    std::string temporary_;
    struct stat old_ {};
    bool existed_ = false;
    bool inPlace_ = false;
    bool committed_ = false;
    int fd_ = -1;
    qint64 written_ = 0;
};

// The name a save of path writes to before it takes the file's place.
QString TemporarySavePath(const QString& path);
// Removes what a save of path killed before it finished left behind.
void RemoveLeftoverSave(const QString& path);
