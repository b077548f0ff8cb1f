#include "app/COndrelDoc.h"

#include "app/RtfExport.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "app/DemoPlayer.h"
#include "app/DocumentFileWatch.h"
#include "app/DocumentReadProgress.h"
#include "app/FrameDocumentCalls.h"
#include "app/GraphPaneServices.h"
#include "app/MovieRecorder.h"
#include "app/ProgramDataFolder.h"
#include "app/RtfExport.h"
#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "document/DocumentGraphSet.h"
#include "document/DocumentHooks.h"
#include "document/DocumentReader.h"
#include "document/DocumentWriter.h"
#include "editor/EquationViewServices.h"
#include "editor/TypedCharacters.h"
#include "formula/EditorState.h"
#include "platform/MessageBox.h"
#include "platform/PathText.h"
#include "platform/RegularFile.h"
#include "platform/DocumentSaveFile.h"
#include "platform/SaveFileCommit.h"
#include "platform/WindowQueries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QPixmapCache>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

COndrelDoc* CurrentDocument = nullptr;

FileDialogHook& DialogHook()
{
    static FileDialogHook hook;
    return hook;
}

DocumentWriteHook& WriteHook()
{
    static DocumentWriteHook hook;
    return hook;
}

bool StageAllowed(DocumentWriteStage stage)
{
    return !WriteHook() || WriteHook()(stage);
}

const QString kDocumentFilter = QStringLiteral(
    "Vellumor Document (*.vlf);;Rich Text Format (*.rtf);;All Files (*)");
const QString kDocumentAndMovieFilter = QStringLiteral(
    "Vellumor Document (*.vlf);;Rich Text Format (*.rtf);;AVI Movie (*.avi);;All Files (*)");

// The settings a file may leave out take the document's own defaults, not
// the user's preferences.
void SetFileDefaults(DocState* doc)
{
    doc->SignificantDigits = 6;
    doc->FontSizes = 24;
    doc->BackgroundType = 1;
    std::memset(doc->BackgroundColor, 0, sizeof doc->BackgroundColor);
    doc->SliderThrottle = 30;
    doc->SliderVariable = 'n';
    doc->StackPanes = false;
    std::strcpy(doc->FontName, "Times New Roman");
}

CMainFrame* Frame()
{
    COndrelApp* app = GetApp();
    return app ? app->MainFrame() : nullptr;
}

void ShowSaveFailure(const QString& cause)
{
    ShowMessageBox(QStringLiteral("File could not be saved: %1").arg(cause).toStdU16String(),
                   u"Vellumor", MessageBoxIcon::Error);
}

// The document text, written next to the file and moved over it only once
// every byte is on disk: a failure anywhere leaves the old file as it was.
bool WriteDocumentFile(const QString& path)
{
    int32_t length = 0;
    char* text = WriteDocumentText(GetDocState(), &length);
    if (!text) {
        ShowSaveFailure(QStringLiteral("out of memory"));
        return false;
    }
    DocumentSaveFile file(path);
    // A stage held back stands for the system's usual refusal there.
    QString failure;
    if (!StageAllowed(DocumentWriteStage::Open))
        failure = SystemFailureCause(EACCES);
    else if (failure = file.Open(); failure.isEmpty() && !StageAllowed(DocumentWriteStage::Write))
        failure = SystemFailureCause(ENOSPC);
    else if (failure.isEmpty() && (failure = file.Write(text, length)).isEmpty() &&
             !StageAllowed(DocumentWriteStage::Commit))
        failure = SystemFailureCause(ENOSPC);
    else if (failure.isEmpty())
        failure = file.Commit();
    BudgetFree(text);
    if (failure.isEmpty())
        return true;
    file.Cancel();
    ShowSaveFailure(failure);
    return false;
}

const char* CutBlockName(CutBlock block)
{
    switch (block) {
    case CutBlock::Text: return "text block";
    case CutBlock::Table: return "table";
    case CutBlock::Picture: return "picture";
    case CutBlock::PrintRecord: return "page setup";
    case CutBlock::None: break;
    }
    return "";
}

// Names the first picture a read kept without showing it, says why, and
// how many more there were.
QString UnshownPicturesText(const UnshownPictures& unshown)
{
    const QString place = unshown.line > 0
        ? QStringLiteral("of line %1").arg(unshown.line)
        : QStringLiteral("at (%1, %2) in the %3 2D view")
              .arg(QString::number(unshown.x, 'g', 6), QString::number(unshown.y, 'g', 6),
                   unshown.view ? QStringLiteral("second") : QStringLiteral("first"));
    const PictureOutcome& first = unshown.first;
    QString text;
    if (first.trouble == PictureTooLarge && first.width > 0 && first.height > 0)
        text = QStringLiteral("The picture %1 is too large to show (%2 x %3 pixels).")
                   .arg(place).arg(first.width).arg(first.height);
    else if (first.trouble == PictureTooLarge)
        text = QStringLiteral("The picture %1 is too large to show in the memory left.").arg(place);
    else if (first.trouble == PictureDamaged)
        text = QStringLiteral("The picture %1 could not be shown: its image data is damaged or cut short.").arg(place);
    else
        text = QStringLiteral("The picture %1 could not be shown: its data is not an image Vellumor can read.")
                   .arg(place);
    if (unshown.count == 1)
        return text + QStringLiteral(" It is kept as it was and saved with the document.");
    return text + QStringLiteral(" %1 more pictures could not be shown either. All are kept as they were and saved "
                                 "with the document.")
                      .arg(unshown.count - 1);
}

// A statement's text as a message shows it: on one line, blanks joined.
// Outside quoted text a statement is plain ASCII, so any other character
// there is one that looks like another or shows nothing; inside it, one
// that shows nothing. Each is named by its code, as a pasted one is.
QString StatementExcerpt(const char* text, size_t length)
{
    constexpr qsizetype kShown = 60;
    const QString held = QString::fromUtf8(text, static_cast<qsizetype>(std::min<size_t>(length, 4 * kShown)));
    QString shown;
    qsizetype count = 0;
    bool quoted = false;
    bool blank = false;
    for (const char32_t c : held.toUcs4()) {
        if (c == U' ' || c == U'\t' || c == U'\r' || c == U'\n') {
            blank = !shown.isEmpty();
            continue;
        }
        if (count == kShown) {
            shown += QChar(0x2026);
            break;
        }
        if (blank)
            shown += QLatin1Char(' ');
        blank = false;
        ++count;
        quoted = quoted != (c == U'"');
        const QChar::Category kind = QChar::category(c);
        const bool invisible = kind == QChar::Other_Format || kind == QChar::Other_Control ||
            kind == QChar::Separator_Space || kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph ||
            kind == QChar::Mark_NonSpacing || kind == QChar::Mark_Enclosing || kind == QChar::Other_NotAssigned;
        if ((c < 0x20 || c >= 0x7F) && (invisible || !quoted))
            shown += QString::fromStdU16String(CharacterWithCode(c));
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}

// How many statements a read could not make sense of, where the first was
// and what it held (on one line), and that they are kept.
QString SkippedStatementsText(const QString& file, const SkippedStatements& skipped)
{
    const QString held = StatementExcerpt(skipped.text, skipped.length);
    if (skipped.count == 1)
        return QStringLiteral("One statement of \"%1\" could not be read; on line %2, it holds: %3\n\nWhat it holds is "
                              "not shown. It is kept as it was and saved with the document.")
            .arg(file, QString::number(skipped.line), held);
    return QStringLiteral("%1 statements of \"%2\" could not be read; the first, on line %3, holds: %4\n\nWhat they "
                          "hold is not shown. It is kept as it was and saved with the document.")
        .arg(QString::number(skipped.count), file, QString::number(skipped.line), held);
}

// A read refused for memory says so as a read. The allocations it met on the
// way posted the graph's memory message, which would not be true here and,
// being the lower code, would win: it is taken back unshown.
void PostReadMemoryFailure()
{
    const int32_t pending = TakePendingFailure();
    if (pending != 0 && pending != FailureOutOfMemory) {
        RearmFailure(pending);
        PostFailure(pending);
    }
    RearmFailure(FailureOutOfMemory);
    PostFailure(FailureDocumentMemory);
}

}  // namespace

DocumentSaveKind SaveKindForPath(const QString& path)
{
    QString ending = path.right(4).toLower();
    if (ending == QLatin1String(".avi"))
        return DocumentSaveKind::Movie;
    if (ending == QLatin1String(".rtf"))
        return DocumentSaveKind::Rtf;
    return DocumentSaveKind::Text;
}

void SetFileDialogHook(FileDialogHook hook)
{
    DialogHook() = std::move(hook);
}

void SetDocumentWriteHook(DocumentWriteHook hook)
{
    WriteHook() = std::move(hook);
}

QString ProposedSaveName(const QString& documentPath, const QString& ending)
{
    if (documentPath.isEmpty())
        return QStringLiteral("Untitled") + ending;
    const QFileInfo file(documentPath);
    return file.absoluteDir().filePath(file.completeBaseName() + ending);
}

namespace {

void WidenForColumns(QFileDialog& dialog)
{
    auto* list = dialog.findChild<QTreeView*>();
    if (!list)
        return;
    QHeaderView* header = list->header();
    // Each column as wide as its title and the entries it shows ("115
    // bytes", "plain text document", a whole date); the names take what
    // they need up to some forty characters, and give up room first where
    // the screen has too little: a name cut shows more of itself on a hover.
    const int longestName = list->fontMetrics().averageCharWidth() * 40;
    const int nameColumn = header->logicalIndex(0);
    int others = 0, name = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        const int before = header->sectionSize(i);
        list->resizeColumnToContents(i);
        const int entries = header->sectionSize(i);
        if (i == nameColumn) {
            name = std::max(header->sectionSizeHint(i), std::min(entries, longestName));
            continue;
        }
        const int size = std::max({before, header->sectionSizeHint(i), entries});
        header->resizeSection(i, size);
        others += size;
    }
    const QRect room = dialog.screen() ? dialog.screen()->availableGeometry() : QRect();
    const int more = others + name - list->viewport()->width();
    if (more > 0) {
        const int width = room.isEmpty() ? dialog.width() + more : std::min(dialog.width() + more, room.width());
        dialog.resize(width, dialog.height());
        // Within the screen, its left edge moved as far as the width needs.
        if (!room.isEmpty() && dialog.frameGeometry().right() > room.right())
            dialog.move(std::max(room.left(), dialog.x() - (dialog.frameGeometry().right() - room.right())), dialog.y());
    }
    // The names have the rest of the list's width, however little.
    if (nameColumn >= 0)
        header->resizeSection(nameColumn, std::max(header->sectionSizeHint(nameColumn), list->viewport()->width() - others));
}

}  // namespace

QString ChooseDocumentFile(bool save, const QString& filter, const QString& initial, const QString& title)
{
    if (DialogHook())
        return DialogHook()(save, filter, initial);
    QFileDialog dialog(Frame(), title, initial, filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) {
        dialog.setDefaultSuffix(QFileInfo(initial).suffix());
        // A name typed without its ending takes the one of the type chosen.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
            const QRegularExpressionMatch ending =
                QRegularExpression(QStringLiteral("\\*\\.([A-Za-z0-9]+)")).match(chosen);
            if (ending.hasMatch())
                dialog.setDefaultSuffix(ending.captured(1));
        });
    }
    // Once shown, the dialog grows to show its list's columns side by side,
    // each with its whole title, within the screen: its own first size cut
    // off the last of them.
    QTimer::singleShot(0, &dialog, [&dialog] { WidenForColumns(dialog); });
    // The entries come once the folder is read, after the dialog shows.
    if (auto* files = dialog.findChild<QFileSystemModel*>())
        QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog, [&dialog] { WidenForColumns(dialog); });
    // The toolkit would cache the pictures it draws for the dialog (its
    // icons, its style's pieces) under keys of the dialog's own, never asked
    // for again once it is gone: some 15 kB stayed after every open, up to
    // the cache's limit of megabytes, and emptying the cache afterwards still
    // left each key's name for half a minute. The dialog's few pictures are
    // drawn uncached; what the window shows is cached again at its next paint.
    const int cacheLimit = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(0);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    const QString path = chosen ? dialog.selectedFiles().first() : QString();
    dialog.hide();
    QPixmapCache::setCacheLimit(cacheLimit);
    return path;
}

COndrelDoc* GetDocument()
{
    return CurrentDocument;
}

void SetDocument(COndrelDoc* doc)
{
    CurrentDocument = doc;
}

void ResetDocumentState(DocState* doc)
{
    const ShortRect equationPane = doc->equationPaneRect;
    const ShortRect graphPane = doc->graphPaneRect;
    doc->Reset(doc->GraphPaneWindow);
    doc->equationPaneRect = equationPane;
    doc->graphPaneRect = graphPane;
}

QString ExamplesFolder()
{
    return ProgramDataFolder(QStringLiteral("Examples"));
}

COndrelDoc::COndrelDoc() = default;

COndrelDoc* COndrelDoc::CreateObject()
{
    return new (std::nothrow) COndrelDoc;
}

COndrelDoc::~COndrelDoc()
{
    DocState* doc = GetDocState();
    if (doc->Graphs) {
        doc->Graphs->ClearAllGraphs();
        doc->ClearUndoHistory();
        doc->FreeLines();
    }
    if (CurrentDocument == this)
        CurrentDocument = nullptr;
}

void COndrelDoc::InitDocState()
{
    DocState* doc = GetDocState();
    CMainFrame* frame = Frame();
    doc->Init(frame && frame->GraphView() ? static_cast<WindowHandle>(frame->GraphView()) : nullptr);
    ApplyPreferencesToDocument(doc);
    doc->documentReady = true;
}

void COndrelDoc::DeleteContents()
{
    DocState* doc = GetDocState();
    if (doc->Graphs)
        doc->Graphs->ClearAllGraphs();
    doc->FreeLines();
    SetCurrentEditorState(nullptr);
}

bool COndrelDoc::OnNewDocument()
{
    DeleteContents();
    InitDocState();
    DocState* doc = GetDocState();
    if (CMainFrame* frame = Frame())
        frame->ApplyDocumentPaneLayout(DocPanesSideBySide(doc));
    doc->InsertEquationLine();
    doc->BeginFirstLine();
    doc->SetAnimationSliderPosition(kSliderPositionDefault);
    SyncGraphBarSlider();
    SetPathName(QString(), false);
    m_cutFile.clear();
    StampFile(QString());
    SetModifiedFlag(false);
    return true;
}

bool COndrelDoc::OnOpenDocument(const QString& path)
{
    ++m_fileWork;
    ++m_reading;
    const bool read = ReadDocumentFile(path);
    --m_reading;
    --m_fileWork;
    return read;
}

bool COndrelDoc::ReadDocumentFile(const QString& path)
{
    DocState* doc = GetDocState();
    if (doc->Graphs) {
        doc->Graphs->ClearAllGraphs();
        doc->EndEditing();
        ResetDocumentState(doc);
    } else {
        InitDocState();
    }
    SetFileDefaults(doc);
    m_cutFile.clear();
    QFile file;
    QString notRegular;
    bool opened = OpenRegularFile(file, path, &notRegular);
    if (opened) {
        DeleteContents();
        LoadDocument(file, path);
    } else if (!notRegular.isEmpty()) {
        ShowMessageBox(QStringLiteral("\"%1\" is %2, not a document: Vellumor opens only files.")
                           .arg(QDir::toNativeSeparators(ShownPath(path)), notRegular)
                           .toStdU16String(),
                       u"Vellumor", MessageBoxIcon::Warning);
    } else if (!PathExists(path)) {
        // A mistyped name is no damaged file: say which name was not found.
        ShowMessageBox(QStringLiteral("The file \"%1\" does not exist.")
                           .arg(QDir::toNativeSeparators(ShownPath(path)))
                           .toStdU16String(),
                       u"Vellumor", MessageBoxIcon::Warning);
    } else {
        PostFailure(FailureUnreadableFile);
    }
    if (opened && doc->readSucceeded) {
        if (!IsDemoRunning())
            doc->BeginFirstLine();
        return true;
    }
    // The window shows a fresh empty equation, which holds no change.
    doc->InsertEquationLine();
    SetModifiedFlag(false);
    return false;
}

void COndrelDoc::LoadDocument(QFile& file, const QString& path)
{
    // A save of this file killed before it finished left its text beside it.
    RemoveLeftoverSave(path);
    DocState* doc = GetDocState();
    doc->readSucceeded = false;
    qint64 size = file.size();
    // A huge file is refused before a byte of it is read.
    if (size < 0 || size > kMaxDocumentFileBytes) {
        PostFailure(FailureUnreadableFile);
        return;
    }
    if (static_cast<double>(size) + 1 > HeapBudgetLimit() - MemoryBudgetCount()) {
        PostReadMemoryFailure();
        return;
    }
    auto* block = static_cast<char*>(BudgetMalloc(static_cast<uint32_t>(size) + 1, false));
    if (!block) {
        PostReadMemoryFailure();
        return;
    }
    qint64 got = size > 0 ? file.read(block, size) : 0;
    bool binary = got == size &&
        CheckBinaryDocumentSignature(reinterpret_cast<const unsigned char*>(block), static_cast<size_t>(got)) == 10;
    bool cancelled = false;
    bool boxOutOfMemory = false;
    const uint32_t refusals = RefusalsOnThisThread();
    if (got == size && !binary) {
        DocumentReadProgress progress(size);
        ReadDocumentText(doc, block, static_cast<size_t>(got));
        cancelled = progress.Cancelled();
        boxOutOfMemory = progress.OutOfMemory();
    }
    const bool refused = boxOutOfMemory || RefusalsOnThisThread() != refusals;
    const UnshownPictures unshown = LastUnshownPictures();
    const SkippedStatements skipped = LastSkippedStatements();
    const MovedPictures moved = LastMovedPictures();
    BudgetFree(block);
    // A read the user stopped is no damaged file.
    if (!doc->readSucceeded && cancelled)
        return;
    if (!doc->readSucceeded) {
        // Only a header that was read can say the file is newer.
        bool newer = got == size && !binary && LastDocumentFormatVersion() > kDocumentFormatVersion;
        if (refused)
            PostReadMemoryFailure();
        else
            PostFailure(newer ? FailureNewerDocument : FailureUnreadableFile);
        return;
    }
    CMainFrame* frame = Frame();
    if (frame) {
        const ShortRect& r = doc->windowRect;
        if (!IsDemoRunning() && !m_keepWindowPlace && ShortRectWidth(r) > 0 && ShortRectHeight(r) > 0)
            frame->RestoreWindowRect(QRect(r.left, r.top, ShortRectWidth(r), ShortRectHeight(r)));
        frame->ApplyDocumentPaneLayout(DocPanesSideBySide(doc));
        frame->ApplyStoredPaneSize();
    }
    bool sliderMoving = doc->SliderMoving;
    doc->Recompute();
    SyncGraphBarSlider();
    doc->UpdateMathPaneSliderValues();
    doc->documentReady = true;
    // Every line is new: the pane lays them out afresh, whatever it laid out
    // before (a window already painted, behind a question at start or as a
    // document is opened in its place).
    InvalidateEquationLayout();
    if (doc->drawGraphAsRead) {
        doc->BeginGraphing();
        doc->justLoaded = true;
    }
    doc->SliderMoving = sliderMoving;
    if (!sliderMoving)
        doc->StopAnimation();
    if (frame && frame->GraphView())
        frame->GraphView()->RebuildSurfaces(true, GetWindowClientRect(frame->GraphView()));
    // A file cut short opens with what it held up to the cut, as a changed
    // document whose first save asks before it replaces the file.
    const DocumentShortfall cut = LastDocumentShortfall();
    if (cut.block != CutBlock::None)
        m_cutFile = QFileInfo(path).absoluteFilePath();
    StampFile(path);
    SetModifiedFlag(cut.block != CutBlock::None);
    RedrawGraphPane();
    if (cut.block != CutBlock::None) {
        const QString block = QLatin1String(CutBlockName(cut.block));
        ShowMessageBox(QStringLiteral("\"%1\" ends inside the %2 that begins on line %3: the %2 and everything "
                                      "after it could not be read.")
                           .arg(QFileInfo(path).fileName(), block)
                           .arg(cut.line)
                           .toStdU16String(),
                       u"Vellumor", MessageBoxIcon::Warning);
    }
    if (unshown.count > 0)
        ShowMessageBox(UnshownPicturesText(unshown).toStdU16String(), u"Vellumor", MessageBoxIcon::Warning);
    if (skipped.count > 0)
        ShowMessageBox(SkippedStatementsText(QFileInfo(path).fileName(), skipped).toStdU16String(), u"Vellumor",
                       MessageBoxIcon::Warning);
    if (moved.count > 0)
        ShowMessageBox(QStringLiteral("%1 in the %2 2D view of \"%3\" had a place that is not a number; %4 now at "
                                      "the origin's coordinate instead.")
                           .arg(moved.count == 1 ? QStringLiteral("A picture")
                                                 : QStringLiteral("%1 pictures").arg(moved.count),
                                moved.view ? QStringLiteral("second") : QStringLiteral("first"),
                                QFileInfo(path).fileName(),
                                moved.count == 1 ? QStringLiteral("it is") : QStringLiteral("they are"))
                           .toStdU16String(),
                       u"Vellumor", MessageBoxIcon::Warning);
}

void COndrelDoc::SetPathName(const QString& path, bool addToRecentList)
{
    // A name handed over by the shell may still carry its opening quote.
    QString bare = path.startsWith(QLatin1Char('"')) ? path.mid(1) : path;
    QString absolute = bare.isEmpty() ? QString() : QFileInfo(bare).absoluteFilePath();
    bool example = absolute.startsWith(ExamplesFolder() + QLatin1Char('/'), Qt::CaseInsensitive);
    if (path.isEmpty() || path.compare(QLatin1String("Untitled"), Qt::CaseInsensitive) == 0 || example) {
        m_path.clear();
        m_title = QStringLiteral("Untitled");
    } else {
        m_path = absolute;
        m_title = ShownPath(QFileInfo(absolute).fileName());
        // The settings file holds text: a name that is no UTF-8 would come
        // back as another.
        if (addToRecentList && GetApp() && ShownPath(absolute) == absolute)
            GetApp()->AddToRecentFileList(absolute);
    }
    ShowTitle();
}

void COndrelDoc::SetTitle(const QString& title)
{
    m_title = title;
    ShowTitle();
}

namespace {

// What the document would write, but for the window's place, which a look
// around the views does not move.
QByteArray TextWithoutWindowPlace()
{
    int32_t length = 0;
    char* text = WriteDocumentText(GetDocState(), &length);
    if (!text)
        return QByteArray();
    QByteArray bytes(text, length);
    BudgetFree(text);
    static const QRegularExpression windowPlace(QStringLiteral("(^|[\r\n;])Window [^;]*;"));
    return QString::fromUtf8(bytes).replace(windowPlace, QStringLiteral("\\1")).toUtf8();
}

}  // namespace

void COndrelDoc::BeginLook()
{
    if (m_looking)
        return;
    m_looking = true;
    m_viewChanged = false;
    if (!m_modified && m_savedText.isEmpty())
        m_savedText = TextWithoutWindowPlace();
}

void COndrelDoc::NoteViewChange()
{
    if (m_looking)
        m_viewChanged = true;
    else if (!m_modified)
        SetModifiedFlag(true);
}

void COndrelDoc::EndLook()
{
    if (!m_looking)
        return;
    m_looking = false;
    const bool changed = m_viewChanged;
    m_viewChanged = false;
    if (!changed || (m_modified && !m_markedByLooks))
        return;
    m_modified = m_savedText.isEmpty() || TextWithoutWindowPlace() != m_savedText;
    m_markedByLooks = m_modified;
    ShowMark();
}

void COndrelDoc::SetModifiedFlag(bool modified)
{
    m_markedByLooks = false;
    m_savedText.clear();
    m_viewChanged = false;
    m_modified = modified;
    ShowMark();
}

void COndrelDoc::ShowMark()
{
    if (CMainFrame* frame = Frame())
        frame->setWindowModified(m_modified);
}

void COndrelDoc::ShowTitle()
{
    if (CMainFrame* frame = Frame())
        frame->setWindowTitle(m_title + QStringLiteral("[*] - Vellumor"));
}

bool COndrelDoc::SaveToPath(const QString& path, int32_t kind)
{
    ++m_fileWork;
    const bool written = WriteToPath(path, kind);
    --m_fileWork;
    return written;
}

bool COndrelDoc::WriteToPath(const QString& path, int32_t kind)
{
    switch (SaveKindForPath(path)) {
    case DocumentSaveKind::Movie:
        return SaveMovie(path, kind, graphView);
    case DocumentSaveKind::Rtf:
        if (const QString failure = WriteDocumentRtf(GetDocState(), graphView, path); !failure.isEmpty()) {
            ShowSaveFailure(failure);
            return false;
        }
        return true;
    case DocumentSaveKind::Text:
        break;
    }
    if (!WriteDocumentFile(path))
        return false;
    StampFile(path);
    if (!m_cutFile.isEmpty() && QFileInfo(path).absoluteFilePath() == m_cutFile)
        m_cutFile.clear();
    SetModifiedFlag(false);
    return true;
}

bool COndrelDoc::OnFileSave()
{
    if (m_path.isEmpty())
        return OnFileSaveAs();
    if (m_path == m_cutFile) {
        const QString text = QStringLiteral("\"%1\" could not be read whole. Replace it with the document as it "
                                            "was read? Choose No to save it under another name.")
                                 .arg(QFileInfo(m_path).fileName());
        switch (AskYesNoCancel(text.toStdU16String(), u"Vellumor")) {
        case MessageBoxAnswer::Yes: break;
        case MessageBoxAnswer::No: return OnFileSaveAs();
        case MessageBoxAnswer::Cancel: return false;
        }
    } else if (ChangedSinceStamped()) {
        const QString text = QStringLiteral("\"%1\" was changed by another program since it was opened or last "
                                            "saved here. Replace it with this document? Choose No to save it "
                                            "under another name.")
                                 .arg(QFileInfo(m_path).fileName());
        switch (AskYesNoCancel(text.toStdU16String(), u"Vellumor")) {
        case MessageBoxAnswer::Yes: break;
        case MessageBoxAnswer::No: return OnFileSaveAs();
        case MessageBoxAnswer::Cancel: return false;
        }
    }
    return OnSaveDocument(m_path);
}

void COndrelDoc::StampFile(const QString& path)
{
    m_stamp = StampOfFile(path);
    m_offered = FileStamp();
    if (!m_watch)
        m_watch = std::make_unique<DocumentFileWatch>([this] { OfferReload(); });
    m_watch->Watch(path);
}

bool COndrelDoc::ChangedSinceStamped() const
{
    if (m_stamp.path.isEmpty() || m_path.isEmpty() || QFileInfo(m_path).absoluteFilePath() != m_stamp.path)
        return false;
    // Another file under the name, or another time or size. A file that is
    // gone holds no one's work that the save could overwrite: it is simply
    // written again.
    const FileStamp now = StampOfFile(m_stamp.path);
    return now.exists && !SameFileVersion(now, m_stamp);
}

void COndrelDoc::OfferReload()
{
    if (m_offering || m_fileWork > 0 || IsDemoRunning() || !ChangedSinceStamped())
        return;
    const FileStamp now = StampOfFile(m_stamp.path);
    if (SameFileVersion(now, m_offered))
        return;
    m_offered = now;
    const QString name = QFileInfo(m_path).fileName();
    const QString text =
        m_modified ? QStringLiteral("\"%1\" was changed by another program. Reload it and lose the changes made "
                                    "here?")
                         .arg(name)
                   : QStringLiteral("\"%1\" was changed by another program. Reload it?").arg(name);
    m_offering = true;
    const bool reload = ShowMessageBox(text.toStdU16String(), u"Vellumor", MessageBoxIcon::Question,
                                       MessageBoxButtons::YesNo);
    m_offering = false;
    if (reload)
        Reload();
}

bool COndrelDoc::Reload()
{
    const QString title = QStringLiteral("\"%1\"").arg(m_title);
    SetModifiedFlag(false);
    // A file that cannot be opened leaves the document as it is.
    QFile file;
    bool read = OpenRegularFile(file, m_path, nullptr);
    if (read) {
        file.close();
        KeepWindowPlace(true);
        read = OnOpenDocument(m_path);
        KeepWindowPlace(false);
    }
    if (!read) {
        ShowMessageBox(QStringLiteral("Unable to reload %1").arg(title).toStdU16String(), u"Vellumor",
                       MessageBoxIcon::Warning);
        SetModifiedFlag(true);
    }
    return read;
}

bool COndrelDoc::SaveModified()
{
    if (!m_modified)
        return true;
    const QString text = QStringLiteral("Save changes to %1?").arg(m_title);
    switch (AskYesNoCancel(text.toStdU16String(), u"Vellumor")) {
    case MessageBoxAnswer::Yes: return OnFileSave();
    case MessageBoxAnswer::No: return true;
    case MessageBoxAnswer::Cancel: break;
    }
    return false;
}

bool COndrelDoc::SaveAsWithDialog(bool movieOnly, int32_t kind)
{
    // A movie is offered whenever one can be made: an animation, or a
    // spinning view whose graphs are complete.
    const QString filter = movieOnly        ? QStringLiteral("AVI Movie (*.avi)")
                           : CanSaveMovie() ? kDocumentAndMovieFilter
                                            : kDocumentFilter;
    const QString path = ChooseDocumentFile(true, filter, ProposedSaveName(m_path, movieOnly ? ".avi" : ".vlf"));
    if (path.isEmpty() || !SaveToPath(path, kind))
        return false;
    // Exports leave the document's own name alone.
    if (QFileInfo(path).suffix().compare(QLatin1String("vlf"), Qt::CaseInsensitive) == 0)
        SetPathName(path, true);
    return true;
}
