#include "app/CommandLine.h"

#include "app/InstanceOpenRequest.h"
#include "platform/CDLLVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The program ends at once with the code.
StartRequest EndWith(int exitCode)
{
    StartRequest request;
    request.run = false;
    request.exitCode = exitCode;
    return request;
}

// The toolkit's own options, which it takes out of the arguments when its
// window system starts; read before that, they are passed over, with the
// value that those of the first group take.
constexpr const char* kToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",  "qmljsdebugger", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style", "stylesheet", "name",
    "title", "visual", "ncols"};
constexpr const char* kToolkitSwitches[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "cmap"};

template <size_t N>
bool Names(const char* const (&names)[N], const QString& name)
{
    for (const char* n : names) {
        if (name == QLatin1String(n))
            return true;
    }
    return false;
}

QStringList WithoutToolkitOptions(const QStringList& arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // After "--" every argument is a document's name.
        if (argument == QLatin1String("--")) {
            kept.append(arguments.mid(i));
            break;
        }
        if (i == 0 || !argument.startsWith(QLatin1Char('-'))) {
            kept.append(argument);
            continue;
        }
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool valueAttached = equals >= 0;
        if (valueAttached)
            name.truncate(equals);
        if (Names(kToolkitOptionsWithValue, name)) {
            if (!valueAttached)
                ++i;
            continue;
        }
        if (!Names(kToolkitSwitches, name))
            kept.append(argument);
    }
    return kept;
}

}  // namespace

StartRequest ReadCommandLine(const QStringList& allArguments)
{
    const QStringList arguments = WithoutToolkitOptions(allArguments);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Interactive mathematics: equations typed as typeset mathematics, transformed by symbolic algebra, "
        "evaluated, and graphed in 2D, 3D and 4D."));
    // Help of our own: the toolkit's would add --help-all, which could only
    // list options that a start reading its own arguments never takes.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption benchmark(QStringLiteral("benchmark"),
                                       QStringLiteral("Run the benchmark, print its report and quit."));
    parser.addOption(benchmark);
    parser.addPositionalArgument(QStringLiteral("document"),
                                 QStringLiteral("A Vellumor document (.vlf or .grf) to open."),
                                 QStringLiteral("[document]"));
    StartRequest request;
    if (!parser.parse(arguments)) {
        Print(stderr, QStringLiteral("vellumor: %1\nTry 'vellumor --help' for more information.\n")
                          .arg(parser.errorText()));
        return EndWith(2);
    }
    if (parser.isSet(help)) {
        // Read before an application object exists, the parser knows no
        // program name of its own.
        Print(stdout, parser.helpText().replace(QLatin1String("<executable_name>"), QLatin1String("vellumor")));
        return EndWith(0);
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("Vellumor %1\n")
                          .arg(QString::fromStdString(CDLLVersion::Program().versionText)));
        return EndWith(0);
    }
    request.benchmark = parser.isSet(benchmark);
    const QStringList documents = parser.positionalArguments();
    if (documents.size() > 1) {
        Print(stderr, QStringLiteral("vellumor: one document at a time\nTry 'vellumor --help' for more "
                                     "information.\n"));
        return EndWith(2);
    }
    if (!documents.isEmpty())
        request.document = StripPathQuotes(documents.front());
    return request;
}
