// The pictures and sounds built into the program (resources/vellumor.qrc).
#pragma once

class QImage;
class QString;

// Makes them reachable under ":/"; once is enough, later calls do nothing.
void RegisterProgramResources();
// One of their pictures, all PNG, by its ":/" path, as the toolkit reads it
// but without its image plugins (platform/PngImage.h); null when missing or
// unreadable.
QImage ReadProgramPicture(const QString& path);
