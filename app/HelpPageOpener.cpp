#include "app/HelpPageOpener.h"

#include "app/CommandTable.h"
#include "app/ProgramDataFolder.h"
#include "platform/MessageBox.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The page can still be read without a browser: say where it is.
void ReportNoBrowser(const QString& path)
{
    ShowMessageBox(QStringLiteral("No program to show web pages was found. The help page is:\n\n%1").arg(path)
                       .toStdU16String(),
                   u"Vellumor", MessageBoxIcon::Information);
}

}  // namespace

bool OpenHelpPage(int32_t id, const QString& folder)
{
    const char* page = HelpPageFor(id);
    if (!page)
        return false;
    const QString path = QDir::toNativeSeparators(
        QDir(folder.isEmpty() ? ProgramDataFolder(QStringLiteral("help")) : folder).filePath(QLatin1String(page)));
    if (!QFileInfo::exists(path)) {
        ShowMessageBox(QStringLiteral("The help page %1 is not installed.").arg(path).toStdU16String(), u"Vellumor",
                       MessageBoxIcon::Warning);
        return false;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            return true;
        ReportNoBrowser(path);
        return false;
    }
    // xdg-open says by its exit code whether anything showed the page. It
    // may wait for the browser it started: the process has no parent, so
    // that the program's end never ends the browser with it.
    auto* process = new QProcess;
    QObject::connect(process, &QProcess::finished, [process, path](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            ReportNoBrowser(path);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, [process, path](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        ReportNoBrowser(path);
        process->deleteLater();
    });
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(opener, {path});
    return true;
}
