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

}  // namespace

StartRequest ReadCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Interactive mathematics: equations typed as typeset mathematics, transformed by symbolic algebra, "
        "evaluated, and graphed in 2D, 3D and 4D."));
    const QCommandLineOption help = parser.addHelpOption();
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
    // --help-all, which the parser adds, asks for the same text.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        Print(stdout, parser.helpText());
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
