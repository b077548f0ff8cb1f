/*
 * Writes test files into a folder, recording a test failure when one cannot be opened, and reads a
 * file's bytes back for comparison.
 */
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

QString WriteTestFile(const QString& folder, const char* name, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name;
    file.write(bytes);
    return path;
}

QByteArray TestFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
