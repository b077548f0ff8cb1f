#include "platform/SettingsWrite.h"

#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Reported = false;
// Every store of a file shares what it holds unwritten while one of them
// lives; the toolkit forgets it with the last one when the file does not
// exist (its folder cannot be made). This one lives for the run.
std::unique_ptr<QSettings> Keeper;

QString SystemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes each missing folder of the path; the refusal's errno, or 0.
int MakeFolders(const QString& folder)
{
    QString made;
    for (const QString& part : QDir::cleanPath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        made += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(made);
        struct stat info = {};
        if (::stat(name.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return ENOTDIR;
            continue;
        }
        if (errno != ENOENT)
            return errno;
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

// A file of about the settings' size written, forced to the disk and taken
// away again: a full disk refuses it where an empty file would pass.
int TryFileIn(const QString& folder)
{
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.settings-probe-XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return errno;
    const QByteArray bytes(4096, '\n');
    int error = 0;
    if (::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        error = errno ? errno : ENOSPC;
    ::close(fd);
    ::unlink(name.constData());
    return error;
}

}  // namespace

QString SettingsWriteFailureCause(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    int error = MakeFolders(folder);
    if (!error)
        error = TryFileIn(folder);
    if (!error && QFileInfo::exists(path) && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        error = errno;
    return error ? SystemWords(error) : QString();
}

bool WriteSettings(QSettings& settings)
{
    if (settings.isWritable()) {
        settings.sync();
        if (settings.status() == QSettings::NoError)
            return true;
    }
    if (!Keeper)
        Keeper = std::make_unique<QSettings>(settings.fileName(), settings.format());
    if (Reported)
        return false;
    Reported = true;
    QString cause = SettingsWriteFailureCause(settings.fileName());
    if (cause.isEmpty())
        cause = QStringLiteral("the file could not be written");
    const QString message = QStringLiteral("Vellumor cannot save its settings in \"%1\" (%2). The settings changed "
                                           "now are kept until Vellumor ends.")
                                .arg(settings.fileName(), cause);
    ShowMessageBox(message.toStdU16String(), u"Vellumor", MessageBoxIcon::Warning);
    return false;
}

void ResetSettingsWriteReport()
{
    Reported = false;
    Keeper.reset();
}
