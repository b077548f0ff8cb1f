// The program's one document: New, Open, Save and Save As over the one
// document state, the text reader and the text writer. Saving chooses the
// output by the file name's extension.
#pragma once

#include "document/DocumentReader.h"
#include "platform/FileStamp.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CGraphView;
class DocumentFileWatch;
struct DocState;
class COndrelView;
class QFile;

enum class DocumentSaveKind { Text, Rtf, Movie };
// ".avi" and ".rtf" in any case choose the movie and the RTF export; any
// other name the document text.
DocumentSaveKind SaveKindForPath(const QString& path);

// Places the tests replace: the file dialogs, and a stage of writing a file
// that is to fail (a folder that refuses the file, a disk that fills up).
enum class DocumentWriteStage { Open, Write, Commit };
using FileDialogHook = std::function<QString(bool save, const QString& filter, const QString& initial)>;
using DocumentWriteHook = std::function<bool(DocumentWriteStage)>;
void SetFileDialogHook(FileDialogHook hook);
void SetDocumentWriteHook(DocumentWriteHook hook);
// The name the user chooses in the open or save dialog; empty when cancelled.
QString ChooseDocumentFile(bool save, const QString& filter, const QString& initial, const QString& title = QString());
// The name a save proposes: the document's own, in its folder, with the
// ending given (".vlf", ".avi", ".html"); "Untitled" and the ending for a
// document without a file.
QString ProposedSaveName(const QString& documentPath, const QString& ending);

// Files above the largest text the reader takes are refused before they are read.
constexpr int64_t kMaxDocumentFileBytes = static_cast<int64_t>(kMaxDocumentTextBytes);

class COndrelDoc {
public:
    COndrelDoc();
    ~COndrelDoc();
    COndrelDoc(const COndrelDoc&) = delete;
    COndrelDoc& operator=(const COndrelDoc&) = delete;
    static COndrelDoc* CreateObject();

    bool OnNewDocument();
    // False, with failure 41 or 47 posted and an empty equation shown, when
    // the file is not a document this version reads.
    bool OnOpenDocument(const QString& path);
    bool OnSaveDocument(const QString& path) { return SaveToPath(path, 2); }
    // Save: to the document's path, or through Save As when it has none. A
    // file that could not be read whole is replaced only when the user says
    // so; No goes through Save As.
    bool OnFileSave();
    bool OnFileSaveAs() { return SaveAsWithDialog(false, 2); }
    // Before the document is closed: a changed one asks "Save changes to
    // ...?"; Yes saves it. False when the user cancels or the save fails.
    bool SaveModified();
    bool SaveAsWithDialog(bool movieOnly, int32_t kind);
    // True when the file was written; the previous file stays whole and the
    // modified flag stays set otherwise.
    bool SaveToPath(const QString& path, int32_t kind);
    // The file opened from path (a descriptor's file carries no name).
    void LoadDocument(QFile& file, const QString& path);
    void InitDocState();
    void DeleteContents();

    // Documents from the program's examples folder stay untitled, so that
    // saving one asks for a new name and none enters the recent-file list.
    void SetPathName(const QString& path, bool addToRecentList);
    const QString& PathName() const { return m_path; }
    const QString& Title() const { return m_title; }
    // The title a demonstration gives its document; the path stays.
    void SetTitle(const QString& title);
    // Marked, or in a look around the views that changed one.
    bool IsModified() const { return m_modified || m_viewChanged; }
    // A file is being read into the document, which holds part of it.
    bool IsReading() const { return m_reading > 0; }
    // While set, a document read leaves the window where it is.
    void KeepWindowPlace(bool keep) { m_keepWindowPlace = keep; }
    void SetModifiedFlag(bool modified = true);
    // Only a change of what the file would hold marks the document. A look
    // around the views (a press, a turn of the wheel, a key or a command)
    // begins: the text of the document as last saved or opened is kept
    // while no edit marked it.
    void BeginLook();
    // A view changed: within a look the mark waits for its end; without
    // one the document is marked at once.
    void NoteViewChange();
    // The look ends: unless an edit marked it, the document is marked when
    // what it would write differs from what it was saved as, and unmarked
    // when it is the same again.
    void EndLook();
    // Reads the document's file again in place of what the window holds;
    // when it cannot be read, says so and the document stays marked as
    // changed.
    bool Reload();

    COndrelView* equationView = nullptr;
    CGraphView* graphView = nullptr;

private:
    void ShowTitle();
    bool ReadDocumentFile(const QString& path);
    bool WriteToPath(const QString& path, int32_t kind);

    QString m_path;
    QString m_title = QStringLiteral("Untitled");
    bool m_modified = false;
    // The text of the document as last saved or opened (its window's place
    // left out), kept at the first look since; whether only looks marked
    // it; whether a view changed in the look under way.
    QByteArray m_savedText;
    bool m_markedByLooks = false;
    bool m_looking = false;
    bool m_viewChanged = false;
    void ShowMark();
    // The file last opened when it could not be read whole, until it is
    // written again: saving over it asks first.
    QString m_cutFile;
    bool m_keepWindowPlace = false;
    // The file as this copy last read or wrote it: another writer's change
    // since is not overwritten without asking, and is offered for reloading
    // while the document is open (once for each version of the file).
    FileStamp m_stamp;
    FileStamp m_offered;
    std::unique_ptr<DocumentFileWatch> m_watch;
    // Reads and writes under way; the file changes they make are no one
    // else's.
    int m_fileWork = 0;
    int m_reading = 0;
    bool m_offering = false;
    void StampFile(const QString& path);
    bool ChangedSinceStamped() const;
    void OfferReload();
};

// The document state back to its defaults; the panes keep their places,
// which only a resize would tell them again.
void ResetDocumentState(DocState* doc);

// The document of the running program; null before the frame makes it.
COndrelDoc* GetDocument();
void SetDocument(COndrelDoc* doc);
// The folder whose documents open untitled.
QString ExamplesFolder();
