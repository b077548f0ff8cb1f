// The pictures and sounds built into the program (resources/vellumor.qrc).
#pragma once

class QImage;
class QString;

// Makes them reachable under ":/"; once is enough, later calls do nothing.
void RegisterProgramResources();
// One of their pictures, all PNG, by its ":/" path; null when missing or
// unreadable. Read as PNG without the toolkit's asking each of its image
// plugins whether it reads the file: the first such question loads them all.
QImage ReadProgramPicture(const QString& path);
