#include "platform/DocumentSaveFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DocumentSaveFileTest : public testing::Test {
protected:
    QString Path(const char* name) const { return QDir(folder.path()).filePath(QString::fromLatin1(name)); }

    static QString Save(const QString& path, const QByteArray& text)
    {
        DocumentSaveFile file(path);
        QString failure = file.Open();
        if (failure.isEmpty())
            failure = file.Write(text.constData(), text.size());
        return failure.isEmpty() ? file.Commit() : failure;
    }

    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    static void Write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }

    static struct stat Status(const QString& path)
    {
        struct stat s {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &s), 0);
        return s;
    }

    // The folder's names, the hidden ones among them.
    QStringList Names() const
    {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir folder;
};

// A save killed at the rename leaves its complete text under the temporary
// name: the next save of the file, or opening it, removes it.
TEST_F(DocumentSaveFileTest, ALeftoverOfAKilledSaveGoesAtTheNextSaveOrOpening)
{
    const QString path = Path("doc.vlf");
    Write(path, "old");
    const QString leftover = TemporarySavePath(path);
    EXPECT_EQ(QFileInfo(leftover).dir(), QFileInfo(path).dir());
    Write(leftover, "killed at the rename");
    ASSERT_EQ(Save(path, "new"), QString());
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(Names(), QStringList{QStringLiteral("doc.vlf")});
    Write(leftover, "killed again");
    RemoveLeftoverSave(path);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("doc.vlf")});
    // A save given up before its commit leaves nothing either.
    {
        DocumentSaveFile file(path);
        ASSERT_EQ(file.Open(), QString());
        ASSERT_EQ(file.Write("unfinished", 10), QString());
    }
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(Names(), QStringList{QStringLiteral("doc.vlf")});
}

// Any name the file system takes can be saved under, up to its longest,
// whose temporary name would be 8 bytes too long: that one is cut (not
// inside a character) and told apart by the whole name, so that two long
// names that begin alike save side by side and a killed save's leftover is
// still found.
TEST_F(DocumentSaveFileTest, NamesUpToTheLongestTheSystemTakesAreSaved)
{
    std::vector<QString> names;
    for (int length = 240; length <= 255; ++length)
        names.push_back(QString(length - 4, QLatin1Char('a')) + QStringLiteral(".vlf"));
    // 251 bytes: 124 two-byte letters and ".vlf"; two names alike but for their end.
    names.push_back(QString(124, QChar(0x00E9)) + QStringLiteral(".vlf"));
    names.push_back(QString(250, QLatin1Char('b')) + QStringLiteral("1.vlf"));
    names.push_back(QString(250, QLatin1Char('b')) + QStringLiteral("2.vlf"));
    for (const QString& name : names) {
        const QString path = QDir(folder.path()).filePath(name);
        SCOPED_TRACE(QFile::encodeName(name).size());
        EXPECT_LE(QFileInfo(TemporarySavePath(path)).fileName().toUtf8().size(), NAME_MAX);
        ASSERT_EQ(Save(path, "first"), QString());
        ASSERT_EQ(Save(path, "second " + name.toUtf8()), QString());
        EXPECT_EQ(Read(path), "second " + name.toUtf8());
        Write(TemporarySavePath(path), "killed");
        RemoveLeftoverSave(path);
    }
    EXPECT_EQ(Names().size(), static_cast<qsizetype>(names.size())) << Names().join(u'\n').toStdString();
    for (const QString& name : names)
        EXPECT_TRUE(Names().contains(name));
}

// A file with a second hard link is written over in place, so that both
// names show the new text; its permissions stay, and so does a symbolic link.
TEST_F(DocumentSaveFileTest, HardLinksPermissionsAndSymbolicLinksAreKept)
{
    const QString path = Path("doc.vlf"), other = Path("other.vlf"), link = Path("link.vlf");
    Write(path, "a longer old text");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const struct stat before = Status(path);
    ASSERT_EQ(Save(path, "new"), QString());
    const struct stat after = Status(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(Read(other), "new") << "written in place, cut to the new length";
    EXPECT_EQ(after.st_mode & 07777, 0640u);

    ASSERT_EQ(::unlink(QFile::encodeName(other).constData()), 0);
    ASSERT_EQ(::symlink("doc.vlf", QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(Save(link, "through the link"), QString());
    struct stat linked {};
    ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &linked), 0);
    EXPECT_TRUE(S_ISLNK(linked.st_mode));
    EXPECT_EQ(Read(path), "through the link");
    EXPECT_EQ(Status(path).st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("doc.vlf"), QStringLiteral("link.vlf")}));
}

// The file keeps its group: moved to a second group where this user may, or
// as it was.
TEST_F(DocumentSaveFileTest, TheFileKeepsItsGroup)
{
    const QString path = Path("doc.vlf");
    Write(path, "old");
    const QByteArray local = QFile::encodeName(path);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(0, ::getgroups(0, nullptr))));
    groups.resize(static_cast<size_t>(std::max(0, ::getgroups(static_cast<int>(groups.size()), groups.data()))));
    if (::geteuid() == 0) {
        for (const char* name : {"daemon", "users", "nogroup"}) {
            if (const group* g = ::getgrnam(name))
                groups.push_back(g->gr_gid);
        }
    }
    const gid_t own = Status(path).st_gid;
    for (gid_t g : groups) {
        if (g != own && ::chown(local.constData(), static_cast<uid_t>(-1), g) == 0)
            break;
    }
    const struct stat before = Status(path);
    ASSERT_EQ(Save(path, "new"), QString());
    EXPECT_EQ(Status(path).st_gid, before.st_gid) << (before.st_gid == own ? "no second group to try" : "");
    EXPECT_EQ(Status(path).st_uid, before.st_uid);
    EXPECT_EQ(Read(path), "new");
}

}  // namespace
