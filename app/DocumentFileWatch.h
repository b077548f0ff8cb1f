// Tells when the document's file changes on disk while it is open. The file
// and its folder are both watched: a writer that replaces the file by
// rename leaves the old file's watch behind, and the new file is watched
// again from the folder's change. A burst of writes is told once, after it
// settles.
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

    std::function<void()> m_changed;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_path;
};
