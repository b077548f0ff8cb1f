#include "app/DocumentFileWatch.h"

#include <QFileInfo>

namespace {

// Long enough for a writer's few writes to end before the file is looked at.
constexpr int kSettleMilliseconds = 150;

}  // namespace

DocumentFileWatch::DocumentFileWatch(std::function<void()> changed) : m_changed(std::move(changed))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMilliseconds);
    QObject::connect(&m_settle, &QTimer::timeout, &m_watcher, [this] { m_changed(); });
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher, [this] { Changed(); });
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_watcher, [this] { Changed(); });
}

void DocumentFileWatch::Watch(const QString& path)
{
    // Watched afresh each time: after a save by rename the old watch may
    // still follow the file that was replaced.
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_settle.stop();
    m_path = absolute;
    if (!m_path.isEmpty())
        WatchFile();
}

void DocumentFileWatch::WatchFile()
{
    if (m_watcher.files().contains(m_path))
        return;
    // The folder first, so that a file written after the look below is seen.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QFileInfo::exists(m_path) && !m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
    if (QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
}

void DocumentFileWatch::Changed()
{
    // A file replaced by rename (or removed) is no longer watched; the one
    // now under its name is.
    if (!m_path.isEmpty())
        WatchFile();
    m_settle.start();
}
