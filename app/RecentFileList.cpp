/*
 * Keeps the shared recent-file list in the settings store. Reads go straight to the store, while
 * each change reads, edits, trims and rewrites the whole list under a lock file beside the store.
 * Every entry point returns the list as stored afterwards.
 */
#include "app/RecentFileList.h"

#include "platform/SettingsWrite.h"

#include <QLockFile>
#include <QSettings>

namespace {

QSettings SharedStore()
{
    return QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
}

QStringList ReadFrom(QSettings& settings)
{
    // What another copy wrote since this one last looked.
    settings.sync();
    QStringList files;
    // Keys run File1 to File10; blanks and repeats are skipped, so a list with gaps comes back
    // packed.
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString file = settings.value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
        if (!file.isEmpty() && !files.contains(file))
            files.append(file);
    }
    return files;
}

template <typename Change>
QStringList ChangeList(Change change)
{
    QSettings settings = SharedStore();
    // A copy that died holding the lock leaves it stale; one that cannot be
    // had in time is gone without, as before.
    QLockFile lock(settings.fileName() + QStringLiteral(".recent-lock"));
    lock.setStaleLockTime(10000);
    const bool locked = lock.tryLock(5000);
    QStringList files = ReadFrom(settings);
    change(files);
    // Adding to a full list of 10 gives 11, and the oldest drops off the end.
    while (files.size() > kRecentFileCount)
        files.removeLast();
    settings.beginGroup(QStringLiteral("Recent File List"));
    // Every key is rewritten or removed, so entries past the new length do not linger.
    for (int i = 0; i < kRecentFileCount; ++i) {
        const QString key = QStringLiteral("File%1").arg(i + 1);
        if (i < files.size())
            settings.setValue(key, files.at(i));
        else
            settings.remove(key);
    }
    settings.endGroup();
    WriteSettings(settings);
    if (locked)
        lock.unlock();
    return files;
}

}  // namespace

QStringList ReadRecentFiles()
{
    QSettings settings = SharedStore();
    return ReadFrom(settings);
}

QStringList AddRecentFile(const QString& path)
{
    // removeAll then prepend moves an entry already listed to the front rather than listing it
    // twice.
    return ChangeList([&](QStringList& files) {
        files.removeAll(path);
        files.prepend(path);
    });
}

QStringList RemoveRecentFile(const QString& path)
{
    return ChangeList([&](QStringList& files) { files.removeAll(path); });
}
