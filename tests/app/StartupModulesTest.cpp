// The program as a user starts it: its first window comes up without the
// libraries behind its modules, and the first use of one loads it.
#include "support/ProcessMaps.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

#ifdef VL_PROGRAM_PATH
// Long enough for a start on a loaded machine; a wait ends as soon as what
// it waits for has happened.
constexpr int kLimitMs = 60000;

// The program in folders of its own, off screen.
class Program {
public:
    Program(const QStringList& arguments, bool measure)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_RUNTIME_DIR"})
            env.insert(QString::fromLatin1(name), home_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (measure)
            env.insert(QStringLiteral("VELLUMOR_MEASURE_STARTUP"), QStringLiteral("1"));
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(VL_PROGRAM_PATH), arguments);
        process_.waitForStarted(kLimitMs);
    }
    ~Program()
    {
        process_.kill();
        process_.waitForFinished(kLimitMs);
    }
    pid_t Pid() const { return static_cast<pid_t>(process_.processId()); }
    // True once the program has said it painted its window.
    bool WaitForFirstPaint()
    {
        QDeadlineTimer limit(kLimitMs);
        while (!output_.contains("exposed ") && !limit.hasExpired()) {
            if (process_.state() != QProcess::Running && !process_.bytesAvailable())
                return false;
            process_.waitForReadyRead(100);
            output_ += process_.readAllStandardOutput();
        }
        return output_.contains("exposed ");
    }
    bool WaitForMapped(const char* fragment)
    {
        QDeadlineTimer limit(kLimitMs);
        while (!ProcessMapsFile(Pid(), fragment) && process_.state() == QProcess::Running && !limit.hasExpired())
            QThread::msleep(20);
        return ProcessMapsFile(Pid(), fragment);
    }
    QString Folder() const { return home_.path(); }

private:
    QTemporaryDir home_;
    QProcess process_;
    QByteArray output_;
};

TEST(StartupModulesTest, TheFirstWindowShowsWithoutTheModulesLibraries)
{
    Program program({}, true);
    ASSERT_TRUE(program.WaitForFirstPaint());
    // Nor the toolkit's image plugins, which a picture read by a guess at
    // its format loads, every one, to ask each whether it reads it.
    for (const char* library :
         {"vellumor-sound.so", "vellumor-lapack.so", "vellumor-network.so", "vellumor-print.so", "libQt6Multimedia",
          "libpulse", "liblapack", "libblas", "libgfortran", "libQt6Network", "libkrb5", "libQt6PrintSupport",
          "/imageformats/"})
        EXPECT_FALSE(ProcessMapsFile(program.Pid(), library)) << library;
}

TEST(StartupModulesTest, ADocumentThatInvertsAMatrixLoadsLapack)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("inverse.vlf"));
    QFile document(path);
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    // An element that is no plain number: plain ones are inverted in fractions.
    document.write("Vellumor 4;Expr y=matrix(2,2,1,2,3,sqrt(2))^(-1)*vector(x,1);\n");
    document.close();
    Program program({path}, false);
    EXPECT_TRUE(program.WaitForMapped("vellumor-lapack.so"));
    // The loader maps the module before the libraries it needs.
    EXPECT_TRUE(program.WaitForMapped("liblapack"));
    EXPECT_FALSE(ProcessMapsFile(program.Pid(), "vellumor-sound.so"));
}
#endif

}  // namespace
