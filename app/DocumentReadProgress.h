// The progress of reading a large document: a wait dialog beside the graph
// pane, whose Cancel stops the read. While it shows, the document's lines are
// half read, so the idle work waits and the main window does not paint.
#pragma once

#include <QtGlobal>

#include <memory>

class CWaitDialog;
class QWidget;

// Files above this size show the dialog while they are read.
constexpr qint64 kReadProgressFileBytes = qint64{2} << 20;

class DocumentReadProgress {
public:
    explicit DocumentReadProgress(qint64 fileBytes);
    ~DocumentReadProgress();
    DocumentReadProgress(const DocumentReadProgress&) = delete;
    DocumentReadProgress& operator=(const DocumentReadProgress&) = delete;

    // The user stopped the read.
    bool Cancelled() const { return !keepGoing_ && !outOfMemory_; }
    // The toolkit found no memory for the box, which stopped the read.
    bool OutOfMemory() const { return outOfMemory_; }

private:
    static bool Report(size_t done, size_t total);

    std::unique_ptr<CWaitDialog> dialog_;
    QWidget* frozen_ = nullptr;
    bool keepGoing_ = true;
    bool outOfMemory_ = false;
};
