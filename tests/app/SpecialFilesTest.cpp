// The program started with a named pipe, a device or a link to one as its
// document, or with one standing where its settings file belongs, refuses it
// with a word and keeps its window alive: it answers another copy's
// hand-over, which a start stuck in a blocking open or an endless read never
// does.
#include "app/InstanceOpenRequest.h"
#include "app/InstanceServer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <sys/stat.h>

namespace {

#ifdef VL_PROGRAM_PATH
class SpecialFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(runtime.isValid());
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Kestrane")));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    void TearDown() override
    {
        for (QProcess* p : started) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
    }

    QString Home(const char* name) const { return QDir(home.path()).filePath(QLatin1String(name)); }

    QProcess* Start(const QString& document)
    {
        auto* p = new QProcess;
        started.push_back(p);
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(VL_PROGRAM_PATH), document.isEmpty() ? QStringList() : QStringList{document});
        return p->waitForStarted(10000) ? p : nullptr;
    }

    // Whether the copy answers a hand-over request before the deadline: its
    // event loop runs, with its window or a message box up.
    bool Answers(QProcess* p, int seconds = 60)
    {
        const QString socket = QDir(runtime.path()).filePath(InstanceServer::SocketName(p->processId()));
        const QByteArray record = MakeInstanceOpenRequest(Home("other.vlf"));
        QByteArray frame;
        for (int shift = 0; shift < 32; shift += 8)
            frame.append(static_cast<char>((record.size() >> shift) & 0xFF));
        frame += record;
        QDeadlineTimer deadline(seconds * 1000);
        while (!deadline.hasExpired() && p->state() == QProcess::Running) {
            QLocalSocket ask;
            ask.connectToServer(socket);
            if (!ask.waitForConnected(500)) {
                // Not listening yet: wait for the copy to change, not for a time.
                p->waitForReadyRead(200);
                continue;
            }
            ask.write(frame);
            ask.waitForBytesWritten(2000);
            if (ask.bytesAvailable() > 0 || ask.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return true;
        }
        return false;
    }

    QTemporaryDir home, runtime;
    QProcessEnvironment env;
    std::vector<QProcess*> started;
};

TEST_F(SpecialFilesTest, ADocumentThatIsNoFileIsRefusedAndTheWindowLives)
{
    const QString fifo = Home("pipe.vlf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, Home("to pipe.vlf")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Home("zero.vlf")));
    for (const char* name : {"pipe.vlf", "to pipe.vlf", "zero.vlf"}) {
        SCOPED_TRACE(name);
        QProcess* p = Start(Home(name));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(Answers(p));
        EXPECT_EQ(p->state(), QProcess::Running);
    }
}

// A second copy given the pipe while a first shows another file does not
// hand it over (no copy shows it) and refuses it itself.
TEST_F(SpecialFilesTest, ASecondCopyGivenAPipeRefusesItToo)
{
    const QString document = Home("a.vlf");
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Vellumor 4;\rExpr x;\r");
    }
    QProcess* first = Start(document);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Answers(first));
    const QString fifo = Home("pipe.vlf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess* second = Start(fifo);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Answers(second));
    EXPECT_TRUE(Answers(first, 10));
}

// A settings file that is a pipe or a link to a device is set aside unread,
// and the program starts with its default settings.
TEST_F(SpecialFilesTest, ASettingsFileThatIsNoFileIsSetAside)
{
    const QString settings = Home("Kestrane/Vellumor.conf");
    const struct {
        const char* what;
        std::function<bool()> make;
    } cases[] = {
        {"pipe", [&] { return ::mkfifo(QFile::encodeName(settings).constData(), 0600) == 0; }},
        {"link to a device", [&] { return QFile::link(QStringLiteral("/dev/zero"), settings); }},
        {"link to a pipe",
         [&] {
             return ::mkfifo(QFile::encodeName(Home("pipe")).constData(), 0600) == 0 &&
                    QFile::link(Home("pipe"), settings);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(settings);
        QFile::remove(settings + QStringLiteral(".damaged"));
        QFile::remove(Home("pipe"));
        ASSERT_TRUE(c.make());
        QProcess* p = Start(QString());
        ASSERT_NE(p, nullptr);
        // Set aside before the user is told, which the offscreen box waits on.
        const QFileInfo aside(settings + QStringLiteral(".damaged"));
        QDeadlineTimer deadline(60000);
        while (!QFileInfo(aside.filePath()).isSymLink() && !QFileInfo::exists(aside.filePath()) &&
               !deadline.hasExpired() && p->state() == QProcess::Running)
            p->waitForReadyRead(100);
        EXPECT_TRUE(QFileInfo(aside.filePath()).isSymLink() || QFileInfo::exists(aside.filePath()));
        EXPECT_EQ(p->state(), QProcess::Running);
        p->kill();
        p->waitForFinished(5000);
    }
}
// A settings file far larger than the program writes (50 MB), or one whose
// value the toolkit would decode as an object claiming gigabytes, is set
// aside before the user is told (the window follows: DamagedSettingsStart):
// the program's own file, and the organisation's beside it, whose values
// stand in for those the program's file lacks and which the toolkit read
// whole at every use, a minute before the window showed.
TEST_F(SpecialFilesTest, ASettingsFileTooLargeOrDamagedIsSetAsideAtTheStart)
{
    QByteArray large = "[General]\nSigFigs=6\n";
    for (int key = 0; large.size() < (50 << 20); ++key)
        large += "Key" + QByteArray::number(key) + "=" + QByteArray(60, 'x') + "\n";
    const QByteArray damaged = "[General]\nSigFigs=@Variant(\\0\\0\\0\\t5\\0\\0\\0\\ra.(\\\"x)\n";
    const struct {
        const char* file;
        const QByteArray& bytes;
    } cases[] = {{"Kestrane.conf", large}, {"Kestrane/Vellumor.conf", large}, {"Kestrane.conf", damaged}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString settings = Home(c.file);
        for (const char* name : {"Kestrane.conf", "Kestrane/Vellumor.conf"}) {
            QFile::remove(Home(name));
            QFile::remove(Home(name) + QStringLiteral(".damaged"));
        }
        {
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        }
        QProcess* p = Start(QString());
        ASSERT_NE(p, nullptr);
        const QString aside = settings + QStringLiteral(".damaged");
        QDeadlineTimer deadline(60000);
        while (!QFileInfo::exists(aside) && !deadline.hasExpired() && p->state() == QProcess::Running)
            p->waitForReadyRead(100);
        EXPECT_TRUE(QFileInfo::exists(aside));
        EXPECT_EQ(QFileInfo(aside).size(), c.bytes.size());
        EXPECT_EQ(p->state(), QProcess::Running);
        p->kill();
        p->waitForFinished(5000);
    }
}
#endif

}  // namespace
