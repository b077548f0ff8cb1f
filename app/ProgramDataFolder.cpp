/*
 * Picks the named folder beside the program, else under the installed share folder reached from
 * it, else the path beside.
 */
#include "app/ProgramDataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef VL_DATA_FROM_BIN
#define VL_DATA_FROM_BIN "../share/vellumor"
#endif

QString ProgramDataFolder(const QString& name, const QString& programFolder)
{
    const QDir program(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);
    const QString beside = program.filePath(name);
    if (QFileInfo(beside).isDir())
        return beside;
    // From /opt/x/bin with name help, cleanPath folds the ".." to give /opt/x/share/vellumor/help.
    const QString installed = QDir::cleanPath(program.filePath(QStringLiteral(VL_DATA_FROM_BIN "/") + name));
    return QFileInfo(installed).isDir() ? installed : beside;
}
