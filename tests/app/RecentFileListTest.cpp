// The recent-file list shared by every copy of the program: copies started
// together each add their file, and the list holds each file once.
#include "app/RecentFileList.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

class RecentFileListTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    }

    // The files the store lists, as written, duplicates and all.
    static QStringList Stored()
    {
        QSettings settings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
        settings.sync();
        QStringList files;
        for (int i = 1; i <= kRecentFileCount; ++i) {
            const QString file = settings.value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
            if (!file.isEmpty())
                files.append(file);
        }
        return files;
    }

    QTemporaryDir dir;
};

// Twenty copies at once, each adding one of six files (the same file from
// several copies) a few times over: every file is listed once.
TEST_F(RecentFileListTest, CopiesStartedTogetherListEachFileOnce)
{
    AddRecentFile(QStringLiteral("/docs/before.vlf"));
    constexpr int kCopies = 20;
    std::vector<pid_t> copies;
    for (int i = 0; i < kCopies; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int k = 0; k < 3; ++k)
                AddRecentFile(QStringLiteral("/docs/file%1.vlf").arg((i + k) % 6));
            _exit(0);
        }
        copies.push_back(pid);
    }
    for (const pid_t pid : copies) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    QStringList stored = Stored();
    EXPECT_EQ(stored.size(), 7) << stored.join(u' ').toStdString();
    EXPECT_EQ(stored.removeDuplicates(), 0) << stored.join(u' ').toStdString();
    EXPECT_EQ(stored.last(), QStringLiteral("/docs/before.vlf"));
}

// A list some earlier run wrote with a file twice reads with it once, and
// is written so at the next change; a file removed goes wherever it stood.
TEST_F(RecentFileListTest, AListWithAFileTwiceIsReadAndWrittenWithItOnce)
{
    {
        QSettings settings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
        const char* const files[] = {"/a.vlf", "/b.vlf", "/a.vlf", "/c.vlf", "/b.vlf"};
        for (int i = 0; i < 5; ++i)
            settings.setValue(QStringLiteral("Recent File List/File%1").arg(i + 1), QString::fromLatin1(files[i]));
    }
    const QStringList once = {QStringLiteral("/a.vlf"), QStringLiteral("/b.vlf"), QStringLiteral("/c.vlf")};
    EXPECT_EQ(ReadRecentFiles(), once);
    EXPECT_EQ(AddRecentFile(QStringLiteral("/b.vlf")),
              (QStringList{QStringLiteral("/b.vlf"), QStringLiteral("/a.vlf"), QStringLiteral("/c.vlf")}));
    EXPECT_EQ(RemoveRecentFile(QStringLiteral("/a.vlf")), (QStringList{QStringLiteral("/b.vlf"), QStringLiteral("/c.vlf")}));
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("/b.vlf"), QStringLiteral("/c.vlf")}));
}

}  // namespace
