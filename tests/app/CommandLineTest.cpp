// The command line as a terminal user meets it: --help and --version print
// and end without a window, a mistake is named on standard error, and a
// document name that does not exist is reported by that name.
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "app/CommandLine.h"
#include "document/DocState.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CommandLineTest, DocumentAndBenchmarkAreRead)
{
    const struct {
        QStringList arguments;
        bool benchmark;
        QString document;
    } cases[] = {
        {{"vellumor"}, false, {}},
        {{"vellumor", "/a b/c.vlf"}, false, "/a b/c.vlf"},
        {{"vellumor", "\"/q.vlf\""}, false, "/q.vlf"},
        {{"vellumor", "--benchmark"}, true, {}},
        {{"vellumor", "--benchmark", "d.vlf"}, true, "d.vlf"},
        {{"vellumor", "--", "--odd-name.vlf"}, false, "--odd-name.vlf"},
    };
    for (const auto& c : cases) {
        const StartRequest request = ReadCommandLine(c.arguments);
        EXPECT_TRUE(request.run) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(request.benchmark, c.benchmark) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(request.document, c.document) << c.arguments.join(' ').toStdString();
    }
}

#ifdef VL_PROGRAM_PATH
struct ProgramRun {
    int exitCode = -1;
    QString out, err;
};

// With display false the program runs as over a plain terminal: no window
// system named at all.
ProgramRun RunProgram(const QStringList& arguments, bool display = true)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    if (display) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VL_PROGRAM_PATH), arguments);
    ProgramRun run;
    // A start that opened a window would never end by itself.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

TEST(CommandLineTest, HelpVersionAndMistakesEndWithoutAWindow)
{
    const struct {
        QStringList arguments;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--help"}, 0, "Usage: vellumor [options] [document]", ""},
        {{"-h"}, 0, "[document]", ""},
        // Only options the program reads are offered.
        {{"--help-all"}, 2, "", "help-all"},
        {{"--version"}, 0, "Vellumor 4.", ""},
        {{"-v"}, 0, "Vellumor 4.", ""},
        {{"--no-such-option"}, 2, "", "no-such-option"},
        {{"a.vlf", "b.vlf"}, 2, "", "one document"},
        // The toolkit's own options are its business, before or after ours.
        {{"-platform", "offscreen", "--version"}, 0, "Vellumor 4.", ""},
        {{"--version", "-style=fusion", "-reverse"}, 0, "Vellumor 4.", ""},
    };
    // Answered the same with no window system at all: a terminal user over
    // the network gets the text, not a crash.
    for (const bool display : {true, false}) {
        for (const auto& c : cases) {
            const std::string name =
                c.arguments.join(' ').toStdString() + (display ? "" : " (no display)");
            const ProgramRun run = RunProgram(c.arguments, display);
            EXPECT_EQ(run.exitCode, c.exitCode) << name << ": " << run.err.toStdString();
            EXPECT_TRUE(run.out.contains(QLatin1String(c.out))) << name << ": " << run.out.toStdString();
            EXPECT_TRUE(run.err.contains(QLatin1String(c.err))) << name << ": " << run.err.toStdString();
            if (!*c.out) {
                EXPECT_TRUE(run.out.isEmpty()) << name;
            }
        }
    }
}

// A start that needs a window where there is no window system says so and
// ends with an error, with or without a document: no abort, no core dump.
TEST(CommandLineTest, NoDisplayIsAPlainFailureToStart)
{
    QTemporaryDir dir;
    const QString document = QDir(dir.path()).filePath(QStringLiteral("a.vlf"));
    for (const QStringList& arguments : {QStringList{document}, QStringList{}}) {
        const ProgramRun run = RunProgram(arguments, false);
        const std::string name = arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, 1) << name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("vellumor: cannot open the display"))) << run.err.toStdString();
    }
}
#endif

// A name that is not there is reported as missing, by that name, and the
// window shows a new document.
TEST(CommandLineTest, AMissingDocumentIsNamed)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QStringList boxes;
    SetMessageBoxHook([&](const std::u16string& text, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
        boxes.append(QString::fromStdU16String(text));
        return true;
    });
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("Nowhere.vlf"));
    std::string arg = missing.toStdString();
    int argc = 2;
    char name[] = "vellumor";
    char* argv[] = {name, arg.data(), nullptr};
    COndrelApp app(argc, argv);
    ASSERT_TRUE(app.InitInstance());
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_EQ(boxes[0], QStringLiteral("The file \"%1\" does not exist.").arg(missing));
    EXPECT_EQ(GetDocState()->Lines.count, 1);
    EXPECT_FALSE(app.Document()->IsModified());
    app.ExitInstance(0);
    SetMessageBoxHook(nullptr);
}

}  // namespace
