#pragma once

#include <QString>

// The folder of the program's own files called name ("Examples", "help"):
// beside the program in a build folder, else under the shared data folder of
// an installed program (share/vellumor beside bin/). When neither exists the
// path beside the program is given, so callers report a missing file there.
// programFolder stands for the program's own folder when not empty.
QString ProgramDataFolder(const QString& name, const QString& programFolder = QString());
