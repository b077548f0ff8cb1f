// Tells when the document's file changes on disk while it is open. The file
// is watched, and its folder only while the file is missing: a writer that
// replaces the file by rename ends the old file's watch, and the new file is
// watched in its place; one that removes it and writes it again later is
// seen from the folder. A folder of many entries costs the system a walk
// over them to watch, which a file's open need not wait for. A burst of
// writes is told once, after it settles.
#pragma once

#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

#include <functional>

class DocumentFileWatch {
public:
    explicit DocumentFileWatch(std::function<void()> changed);
    DocumentFileWatch(const DocumentFileWatch&) = delete;
    DocumentFileWatch& operator=(const DocumentFileWatch&) = delete;

    // Watches path from now on (an empty path: nothing).
    void Watch(const QString& path);

private:
    void Changed();
    // Watches the file, or the folder while the file is missing.
    void WatchFile();

    std::function<void()> m_changed;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_path;
};
