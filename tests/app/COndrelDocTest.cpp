#include "app/COndrelDoc.h"
#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/PictureHandle.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "editor/TextBlock.h"
#include "editor/TextBlocks.h"
#include "formula/FormulaEngine.h"
#include "platform/DocumentSaveFile.h"
#include "platform/MessageBox.h"
#include "platform/PathText.h"
#include "platform/RegularFile.h"
#include "support/FailingWrites.h"
#include "support/PicturePixels.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

class COndrelDocTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        static const bool engine = InitFormulaEngine();
        ASSERT_TRUE(engine);
        ResetFailureRegister();
        SetMessageBoxHook([this](const std::u16string& text, const std::u16string&, MessageBoxIcon,
                                 MessageBoxButtons) {
            messages.push_back(QString::fromStdU16String(text));
            return true;
        });
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(doc.OnNewDocument());
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        SetFileDialogHook(nullptr);
        SetMessageChoiceHook(nullptr);
        SetDocumentWriteHook(nullptr);
        StopFailingWrites();
        ResetFailureRegister();
    }

    QString Path(const char* name) const { return QDir(folder.path()).filePath(QLatin1String(name)); }

    static QByteArray Contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A save over an old file that fails once arm has set the failure up:
    // the old file stays byte for byte, the user is told, the document stays
    // changed, and no half-written copy is left beside it.
    // A cause given is the one the message must name.
    void ExpectFailedSaveKeepsTheOldFile(const QString& path, const std::function<void()>& arm,
                                         const QString& cause = QString())
    {
        const QByteArray old("Vellumor 4;\rExpr \"y=x\";\r");
        Write(path, old);
        messages.clear();
        doc.SetModifiedFlag(true);
        arm();
        EXPECT_FALSE(doc.SaveToPath(path, 2));
        SetDocumentWriteHook(nullptr);
        StopFailingWrites();
        EXPECT_EQ(Contents(path), old);
        EXPECT_TRUE(doc.IsModified());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("File could not be saved: ")));
        if (!cause.isEmpty()) {
            EXPECT_EQ(messages[0], QStringLiteral("File could not be saved: ") + cause);
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    }

    QTemporaryDir folder;
    COndrelDoc doc;
    std::vector<QString> messages;
};

TEST(SaveKindTest, ExtensionChoosesTheOutputInAnyCase)
{
    struct Case {
        const char* path;
        DocumentSaveKind kind;
    } cases[] = {{"/a/b.avi", DocumentSaveKind::Movie},   {"/a/b.AvI", DocumentSaveKind::Movie},
                 {"b.RTF", DocumentSaveKind::Rtf},        {"b.rTf", DocumentSaveKind::Rtf},
                 {"b.vlf", DocumentSaveKind::Text},       {"b.avi.vlf", DocumentSaveKind::Text},
                 {"b_avi", DocumentSaveKind::Text},       {"rtf", DocumentSaveKind::Text},
                 {"", DocumentSaveKind::Text}};
    for (const Case& c : cases)
        EXPECT_EQ(SaveKindForPath(QString::fromUtf8(c.path)), c.kind) << c.path;
}

// Any name the system can give is opened and saved by its own bytes: names
// with bytes that are no UTF-8 and names of the longest length, whose
// bytes the window's title shows with a replacement character.
TEST_F(COndrelDocTest, NamesThatAreNoUtf8OrOfTheLongestLengthOpenAndSave)
{
    const QByteArray folderBytes = QFile::encodeName(folder.path()) + '/';
    const QByteArray names[] = {
        QByteArray("caf\xE9.vlf"),                  // Latin-1, no UTF-8
        QByteArray("\xFF\xFE\xC3(\xED\xA0\x80.vlf"),  // lone bytes, a cut sequence, a surrogate
        QByteArray(251, 'n') + ".vlf",              // 255 bytes
        QByteArray(245, 'n') + "\xE9\xE9.vlf",      // 251 bytes, no UTF-8
    };
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toHex().toStdString());
        const QByteArray bytes = folderBytes + name;
        const QByteArray text = "Vellumor 4;\rExpr y=x;\r";
        {
            const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, text.constData(), static_cast<size_t>(text.size())), text.size());
            ::close(fd);
        }
        const QString path = PathFromBytes(bytes);
        ASSERT_TRUE(doc.OnOpenDocument(path));
        EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
        EXPECT_EQ(GetDocState()->Lines.count, 1);
        doc.SetModifiedFlag(true);
        ASSERT_TRUE(doc.SaveToPath(path, 2));
        EXPECT_FALSE(doc.IsModified());
        QFile saved;
        ASSERT_TRUE(OpenRegularFile(saved, path, nullptr));
        EXPECT_TRUE(saved.readAll().startsWith("Vellumor 4;")) << "saved under its own bytes";
    }
    // Each name once: no other file was made beside them (counted by the
    // system, which lists names that are no UTF-8 as the toolkit does not).
    size_t files = 0;
    if (DIR* dir = ::opendir(QFile::encodeName(folder.path()).constData())) {
        while (const dirent* entry = ::readdir(dir))
            files += entry->d_name[0] != '.' || (entry->d_name[1] != 0 && std::strcmp(entry->d_name, "..") != 0);
        ::closedir(dir);
    }
    EXPECT_EQ(files, std::size(names));
}

TEST_F(COndrelDocTest, SavedDocumentOpensAgainUnmodified)
{
    QString path = Path("Spiral.vlf");
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.SaveToPath(path, 2));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(Contents(path).startsWith("Vellumor 4"));

    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_TRUE(GetDocState()->readSucceeded);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(GetDocState()->Lines.count, 1);
    EXPECT_EQ(TakePendingFailure(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(COndrelDocTest, DocumentSavedWithItsGraphsShownBuildsThemWhenOpened)
{
    // Every recompute clears the shown-graphs flag, so the open must go by
    // what the file says.
    const struct {
        const char* text;
        int32_t phase;
    } cases[] = {{"Vellumor 4;\rDrawGraph 1;\rExpr y=x;\r", 1}, {"Vellumor 4;\rDrawGraph 0;\rExpr y=x;\r", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString path = Path("Shown.vlf");
        Write(path, c.text);
        ASSERT_TRUE(doc.OnOpenDocument(path));
        EXPECT_EQ(GetDocState()->GraphBuildPhase, c.phase);
        GetDocState()->GraphBuildPhase = 0;
    }
}

TEST_F(COndrelDocTest, LinePictureIsSavedAsTextAndReadBack)
{
    ShortRect r;
    SetShortRect(r, 0, 0, 6, 11);
    PictureHandle pic = NewPictureHandle(r);
    auto* bits = reinterpret_cast<uint32_t*>(GetPackedDibBits(static_cast<DibHeader*>(LockGlobalHandle(pic))));
    for (int i = 0; i < 66; ++i)
        bits[i] = 0x203040u * static_cast<uint32_t>(i % 7) + 0x11;
    UnlockGlobalHandle(pic);
    const std::vector<uint32_t> pixels = PicturePixels(pic);
    GetDocState()->Lines[0].picture = pic;

    QString path = Path("picture.vlf");
    ASSERT_TRUE(doc.SaveToPath(path, 2));
    EXPECT_TRUE(Contents(path).contains("Picture \"iVBORw0KGgo"));  // a PNG's first bytes in base64
    ASSERT_TRUE(doc.OnOpenDocument(path));
    PictureHandle back = GetDocState()->Lines[0].picture;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(PicturePixels(back), pixels);
}

TEST_F(COndrelDocTest, UnreadableFilesPostTheirFailureAndLeaveAnEmptyEquation)
{
    ASSERT_TRUE(doc.SaveToPath(Path("good.vlf"), 2));
    QByteArray good = Contents(Path("good.vlf"));
    QByteArray newer = good;
    newer.replace("Vellumor 4", "Vellumor 5");
    newer.append("Expr (x");  // a formula the text ends inside
    QByteArray binary(28, '\0');
    const char signature[16] = {0, 1, 2, 3, 4, 'O', 'N', 'D', 'R', 'E', 'L', 4, 3, 2, 1, 0};
    binary.replace(0, 16, QByteArray(signature, 16));
    binary[16] = 32;
    binary[24] = 10;
    struct Case {
        const char* name;
        QByteArray bytes;
        int32_t failure;
    } cases[] = {{"garbage.vlf", QByteArray("\x01\x02garbage (((", 13), FailureUnreadableFile},
                 {"binary.vlf", binary, FailureUnreadableFile},
                 {"empty.vlf", QByteArray(), FailureUnreadableFile}};
    // A newer document whose last formula the text ends inside opens: the
    // formula is kept as written and named, and nothing is refused.
    Write(Path("newer.vlf"), newer);
    ResetFailureRegister();
    EXPECT_TRUE(doc.OnOpenDocument(Path("newer.vlf")));
    EXPECT_EQ(TakePendingFailure(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(Path(c.name), c.bytes);
        ResetFailureRegister();
        EXPECT_FALSE(doc.OnOpenDocument(Path(c.name)));
        EXPECT_EQ(TakePendingFailure(), c.failure);
        ASSERT_EQ(GetDocState()->Lines.count, 1);
        EXPECT_EQ(GetDocState()->Lines[0].kind, DocLineEquation);
    }
    // A name that is not there is no damaged file: the message names it.
    ResetFailureRegister();
    messages.clear();
    EXPECT_FALSE(doc.OnOpenDocument(Path("missing.vlf")));
    EXPECT_EQ(TakePendingFailure(), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("missing.vlf")) && messages[0].contains(QStringLiteral("does not exist")))
        << messages[0].toStdString();
}

TEST_F(COndrelDocTest, HugeFileIsRefusedBeforeItIsRead)
{
    QString path = Path("huge.vlf");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kMaxDocumentFileBytes + 1));  // sparse: costs no disk
    }
    // Were a block made for the text the budget would have to grant the
    // whole file; it is refused as unreadable (41) with the budget untouched.
    const double before = MemoryBudgetCount();
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_LT(MemoryBudgetCount() - before, static_cast<double>(kMaxDocumentFileBytes) / 2);
    EXPECT_EQ(TakePendingFailure(), FailureUnreadableFile);
}

TEST_F(COndrelDocTest, FailedWriteKeepsTheOldFileAndTheModifiedFlag)
{
    for (DocumentWriteStage failing :
         {DocumentWriteStage::Open, DocumentWriteStage::Write, DocumentWriteStage::Commit}) {
        SCOPED_TRACE(static_cast<int>(failing));
        ExpectFailedSaveKeepsTheOldFile(Path("keep.vlf"), [failing] {
            SetDocumentWriteHook([failing](DocumentWriteStage stage) { return stage != failing; });
        });
    }
}

// The disk fills up at each write of a save in turn, or the writes land and
// the sync fails, for documents below the toolkit's write buffer, across its
// half and above it.
TEST_F(COndrelDocTest, DiskFullAtAnyWriteOfASaveKeepsTheOldFile)
{
    QTemporaryDir sources;
    ASSERT_TRUE(sources.isValid());
    const QString path = Path("keep.vlf");
    struct Size {
        int lines;
        qint64 low, high;  // bytes the document takes when saved
    } sizes[] = {{1, 1, 4096}, {700, 8192, 16383}, {2600, 32768, 65535}, {12000, 100000, 400000}};
    for (const Size& size : sizes) {
        QByteArray text("Vellumor 4;\r");
        for (int i = 0; i < size.lines; ++i)
            text += "Expr y=x+" + QByteArray::number(i) + ";\r";
        const QString source = QDir(sources.path()).filePath(QStringLiteral("source.vlf"));
        Write(source, text);
        ASSERT_TRUE(doc.OnOpenDocument(source));
        // A save that meets no failure, to count its writes.
        FailWritesUnder(folder.path(), 0, DiskFault::Full);
        ASSERT_TRUE(doc.SaveToPath(path, 2));
        const int writes = WatchedWrites();
        StopFailingWrites();
        const qint64 saved = QFileInfo(path).size();
        ASSERT_GE(saved, size.low);
        ASSERT_LE(saved, size.high);
        ASSERT_GT(writes, 0);
        for (DiskFault fault : {DiskFault::Full, DiskFault::PartFull, DiskFault::SyncLost}) {
            for (int n = 1; n <= (fault == DiskFault::SyncLost ? 1 : writes); ++n) {
                SCOPED_TRACE(testing::Message() << saved << " bytes, fault " << static_cast<int>(fault)
                                                << " at write " << n << " of " << writes);
                ExpectFailedSaveKeepsTheOldFile(
                    path, [this, n, fault] { FailWritesUnder(folder.path(), n, fault); },
                    fault == DiskFault::SyncLost ? QString::fromLocal8Bit(std::strerror(EIO))
                                                 : QStringLiteral("the disk is full"));
            }
        }
    }
    // A small document saved as rich text, the same.
    QFile::remove(path);
    ASSERT_TRUE(doc.OnNewDocument());
    for (DiskFault fault : {DiskFault::Full, DiskFault::PartFull})
        ExpectFailedSaveKeepsTheOldFile(
            Path("keep.rtf"), [this, fault] { FailWritesUnder(folder.path(), 1, fault); },
            QStringLiteral("the disk is full"));
}

// A file whose block lost its closing mark ends inside it: the statements
// before the block open, the message names the block and its line, and the
// document is changed. Its first save asks: Cancel writes nothing, No saves
// beside it through Save As, Yes replaces it, and the next save asks no more.
TEST_F(COndrelDocTest, FileEndingInsideABlockSaysWhatWasLostAndAsksBeforeItIsReplaced)
{
    // A block that begins past the scanner's first refills of the text.
    QByteArray longer("Vellumor 4;\rExpr y=x;\r");
    for (int i = 0; i < 1000; ++i)
        longer += "SignificantDigits 6;\r";
    longer += "Table\r\tx\t1\r";
    struct Case {
        const char* file;
        QByteArray text;
        const char* said;
    } cases[] = {
        {"text.vlf", "Vellumor 4;\rExpr y=x;\rText \"Hello <B>there\rExpr y=2*x;\r",
         "\"text.vlf\" ends inside the text block that begins on line 3"},
        {"face.vlf", "Vellumor 4;\rExpr y=x;\r\rText \"Hi <font=Arial", "text block that begins on line 4"},
        {"table.vlf", "Vellumor 4;\nExpr y=x;\n\nTable\n\tx\t1\t2\n\ty\t3\t4\nExpr y=3;\n",
         "the table that begins on line 4"},
        {"crlf.vlf", "Vellumor 4;\r\nExpr y=x;\r\nTable\r\n\tx\t1\r\n", "the table that begins on line 3"},
        {"picture.vlf", "Vellumor 4;\rExpr y=x;\rPicture \"iVBORw0KGgo\rExpr y=3;\r",
         "the picture that begins on line 3"},
        {"print.vlf", "Vellumor 4;\rExpr y=x;\rPrintRecord \"00ff10\rExpr y=3;\r",
         "the page setup that begins on line 3"},
        {"long.vlf", longer, "the table that begins on line 1003"},
    };
    std::vector<QString> questions;
    MessageBoxAnswer answer = MessageBoxAnswer::Cancel;
    SetMessageChoiceHook([&](const std::u16string& text) {
        questions.push_back(QString::fromStdU16String(text));
        return answer;
    });
    QString chosen = Path("beside.vlf");
    SetFileDialogHook([&chosen](bool, const QString&, const QString&) { return chosen; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = Path(c.file);
        const QByteArray original = c.text;
        Write(path, original);
        messages.clear();
        questions.clear();
        ASSERT_TRUE(doc.OnOpenDocument(path));
        doc.SetPathName(path, false);
        ASSERT_EQ(GetDocState()->Lines.count, 1);
        EXPECT_EQ(GetDocState()->Lines[0].kind, DocLineEquation);
        EXPECT_TRUE(doc.IsModified());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.said))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].endsWith(QLatin1String("and everything after it could not be read.")));

        answer = MessageBoxAnswer::Cancel;
        EXPECT_FALSE(doc.OnFileSave());
        answer = MessageBoxAnswer::No;
        EXPECT_TRUE(doc.OnFileSave());
        EXPECT_EQ(Contents(path), original);
        EXPECT_TRUE(Contents(chosen).startsWith("Vellumor 4"));
        ASSERT_EQ(questions.size(), 2u);
        EXPECT_TRUE(questions[0].startsWith(QStringLiteral("\"%1\" could not be read whole.").arg(c.file)));

        doc.SetPathName(path, false);
        answer = MessageBoxAnswer::Yes;
        EXPECT_TRUE(doc.OnFileSave());
        EXPECT_NE(Contents(path), original);
        EXPECT_TRUE(doc.OnFileSave());
        EXPECT_EQ(questions.size(), 3u);
        EXPECT_FALSE(doc.IsModified());
        QFile::remove(chosen);
    }
}

TEST_F(COndrelDocTest, ExamplesOpenUntitledAndSaveAsNamesOnlyDocuments)
{
    for (QString examples : {ExamplesFolder(), ExamplesFolder().toUpper(), QLatin1Char('"') + ExamplesFolder()}) {
        doc.SetPathName(examples + QStringLiteral("/Torus.vlf"), true);
        EXPECT_TRUE(doc.PathName().isEmpty()) << examples.toStdString();
        EXPECT_EQ(doc.Title(), QStringLiteral("Untitled"));
    }
    doc.SetPathName(QStringLiteral("untitled"), false);
    EXPECT_TRUE(doc.PathName().isEmpty());

    QString chosen = Path("Mine.VLF");
    SetFileDialogHook([&chosen](bool save, const QString&, const QString&) {
        EXPECT_TRUE(save);
        return chosen;
    });
    // Save with no name asks for one.
    ASSERT_TRUE(doc.OnFileSave());
    EXPECT_EQ(doc.PathName(), chosen);
    EXPECT_EQ(doc.Title(), QStringLiteral("Mine.VLF"));
    // An export writes its file and leaves the document's name alone.
    chosen = Path("export.rtf");
    EXPECT_TRUE(doc.OnFileSaveAs());
    EXPECT_EQ(doc.PathName(), Path("Mine.VLF"));
    EXPECT_TRUE(Contents(chosen).startsWith("{\\rtf1"));
    // A cancelled dialog saves nothing.
    chosen.clear();
    EXPECT_FALSE(doc.OnFileSaveAs());
}


// A PNG of the chunks given, each with its length and checksum.
QByteArray Png(const std::vector<std::pair<QByteArray, QByteArray>>& chunks)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    auto put32 = [&png](uint32_t n) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.append(static_cast<char>((n >> shift) & 0xFF));
    };
    for (const auto& [type, data] : chunks) {
        put32(static_cast<uint32_t>(data.size()));
        const QByteArray body = type + data;
        png += body;
        put32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()),
                                          static_cast<uInt>(body.size()))));
    }
    return png;
}

QByteArray Ihdr(uint32_t width, uint32_t height, char colourType)
{
    QByteArray data;
    for (uint32_t n : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            data.append(static_cast<char>((n >> shift) & 0xFF));
    return data + QByteArray("\x08", 1) + QByteArray(1, colourType) + QByteArray(3, '\0');
}

// A picture the program cannot show is kept as the text it was read from:
// saving writes that text back byte for byte, the document opens unchanged,
// and the user is told once which picture it is and why.
TEST_F(COndrelDocTest, PicturesThatCannotBeShownAreKeptByteForByteAndNamedOnce)
{
    const QByteArray idat = Png({{"IDAT", QByteArray::fromHex("789c63000000010001")}}).mid(8);
    const QByteArray end = Png({{"IEND", {}}}).mid(8);
    const QString unreadable = QStringLiteral(": its data is not an image Vellumor can read.");
    const struct {
        const char* what;
        QByteArray png;
        QString why;
    } cases[] = {
        {"IHDR only", Png({{"IHDR", Ihdr(4, 4, 2)}}), unreadable},
        {"no width", Png({{"IHDR", Ihdr(0, 4, 2)}}) + end, unreadable},
        {"colour type 5", Png({{"IHDR", Ihdr(4, 4, 5)}}) + idat + end, unreadable},
        {"palette without PLTE", Png({{"IHDR", Ihdr(4, 4, 3)}}) + idat + end, unreadable},
        {"too large", Png({{"IHDR", Ihdr(40000, 10, 2)}}) + idat + end,
         QStringLiteral(" is too large to show (40000 x 10 pixels).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray text = c.png.toBase64();
        const QByteArray placed = "Picture \"" + text + "\" 1.5 -2;\r";
        const QByteArray onLine = "Picture \"" + text + "\";\r";
        const QString path = Path("pictures.vlf");
        Write(path, "Vellumor 4;\r" + placed + placed + "Expr y=x;\r" + onLine + "Expr y=2*x;\r");
        messages.clear();
        ASSERT_TRUE(doc.OnOpenDocument(path));
        EXPECT_FALSE(doc.IsModified());
        ASSERT_EQ(messages.size(), 1u);
        const QString first = c.why.startsWith(QLatin1Char(':'))
                                  ? QStringLiteral("The picture at (1.5, -2) in the first 2D view could not be shown")
                                  : QStringLiteral("The picture at (1.5, -2) in the first 2D view");
        EXPECT_EQ(messages[0], first + c.why + QStringLiteral(" 2 more pictures could not be shown either. All are "
                                                              "kept as they were and saved with the document."));
        EXPECT_NE(GetDocState()->Lines[1].picture, nullptr);
        EXPECT_EQ(TakePendingFailure(), 0);

        ASSERT_TRUE(doc.SaveToPath(path, 2));
        const QByteArray saved = Contents(path);
        EXPECT_EQ(saved.count(placed), 2) << saved.toStdString();
        EXPECT_TRUE(saved.contains(onLine + "Expr y=2*x;\r"));
        ASSERT_TRUE(doc.OnOpenDocument(path));
        ASSERT_TRUE(doc.SaveToPath(path, 2));
        EXPECT_EQ(Contents(path).toStdString(), saved.toStdString());
    }
    // A picture on an equation line is named by its line.
    const QByteArray text = cases[0].png.toBase64();
    Write(Path("line.vlf"), "Vellumor 4;\rExpr y=x;\rPicture \"" + text + "\";\rExpr y=2*x;\r");
    messages.clear();
    ASSERT_TRUE(doc.OnOpenDocument(Path("line.vlf")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("The picture of line 2 could not be shown") + unreadable +
                               QStringLiteral(" It is kept as it was and saved with the document."));
}

// Table cells read their text as text blocks do: well-formed UTF-8, and
// after the older encoding statement bytes in the Macintosh code page. A NUL
// or an ill-formed byte would be dropped or become U+FFFD: the block or
// table holding one is named on opening and kept as it was. Saved and opened
// again, the document writes the same bytes.
TEST_F(COndrelDocTest, TableCellsKeepTheirTextAsTextBlocksDo)
{
    const struct {
        const char* what;
        QByteArray encoding;
        QByteArray bytes;
        std::u16string text;  // empty: kept unread
    } cases[] = {
        {"NUL", "", QByteArray("ab\0cd", 5), u""},
        {"lone continuation byte", "", "x\x80y", u""},
        {"cut sequence", "", "\xCF", u""},
        {"overlong form", "", "\xC0\xAF!", u""},
        {"encoded surrogate", "", "\xED\xA0\x80", u""},
        {"well formed", "", "\xCF\x80\xF0\x9D\x91\xA5", u"\u03C0\U0001D465"},
        {"replacement character as written", "", "\xEF\xBF\xBD", u"\uFFFD"},
        {"Macintosh code page", "TextEncodingMacOS;\r", "caf\x8E \xB9", u"caf\u00E9 \u03C0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Path("cells.vlf");
        const QByteArray statements = "Text \"" + c.bytes + "\";\rTable\r\th\t" + c.bytes + "\t1\rEndOfTable;";
        Write(path, "Vellumor 4;\r" + c.encoding + statements + "\r");
        ASSERT_TRUE(doc.OnOpenDocument(path));
        const DocState* state = GetDocState();
        if (c.text.empty()) {
            EXPECT_EQ(state->Lines.count, 0);
            EXPECT_EQ(state->keptStatements.count, 1) << "the two statements are one run of text";
            ASSERT_FALSE(messages.empty());
            EXPECT_TRUE(messages.back().startsWith(QStringLiteral("2 statements of \"cells.vlf\" could not be read")))
                << messages.back().toStdString();
            ASSERT_TRUE(doc.SaveToPath(path, 2));
            const QByteArray saved = Contents(path);
            EXPECT_TRUE(saved.contains(statements + "\r")) << saved.toStdString();
            ASSERT_TRUE(doc.OnOpenDocument(path));
            ASSERT_TRUE(doc.SaveToPath(path, 2));
            EXPECT_EQ(Contents(path).toStdString(), saved.toStdString());
            continue;
        }
        ASSERT_EQ(state->Lines.count, 2);
        const char16_t* cell = state->Lines[1].table->GetCell(1, 0);
        EXPECT_EQ(cell ? std::u16string(cell) : std::u16string(), c.text);
        EXPECT_EQ(BlockText(state->Lines[0].textBox)->toPlainText().toStdU16String(), c.text) << "as the text block reads them";

        ASSERT_TRUE(doc.SaveToPath(path, 2));
        const QByteArray saved = Contents(path);
        const QByteArray utf8 = QString::fromStdU16String(c.text).toUtf8();
        EXPECT_TRUE(saved.contains("\th\t" + utf8 + "\t1\r")) << saved.toStdString();
        ASSERT_TRUE(doc.OnOpenDocument(path));
        ASSERT_TRUE(doc.SaveToPath(path, 2));
        EXPECT_EQ(Contents(path).toStdString(), saved.toStdString());
    }
}

// A save killed at its rename left its text beside the file: opening the
// document removes it.
TEST_F(COndrelDocTest, OpeningADocumentRemovesWhatAKilledSaveLeft)
{
    const QString path = Path("left.vlf");
    Write(path, "Vellumor 4;\rExpr y=x;\r");
    Write(TemporarySavePath(path), "Vellumor 4;\rExpr y=2*x;\r");
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_FALSE(QFile::exists(TemporarySavePath(path)));
    EXPECT_EQ(Contents(path), QByteArray("Vellumor 4;\rExpr y=x;\r"));
}

// Only regular files open as documents: a named pipe, a device, a folder or a
// link to one is refused with a word before anything waits on it.
TEST_F(COndrelDocTest, SpecialFilesAreRefusedBeforeAnyRead)
{
    const QString fifo = Path("pipe.vlf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, Path("to pipe.vlf")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Path("zero.vlf")));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.vlf")));
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {{"pipe.vlf", "a named pipe"}, {"to pipe.vlf", "a named pipe"}, {"zero.vlf", "a device"},
                 {"folder.vlf", "a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        ResetFailureRegister();
        EXPECT_FALSE(doc.OnOpenDocument(Path(c.name)));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], QStringLiteral("\"%1\" is %2, not a document: Vellumor opens only files.")
                                   .arg(Path(c.name), QLatin1String(c.kind)));
        EXPECT_EQ(TakePendingFailure(), 0);
        EXPECT_EQ(GetDocState()->Lines.count, 1);
    }
}

// An RTF export onto a disk that fills up leaves nothing behind and names the
// cause as a document save does.
TEST_F(COndrelDocTest, AnRtfExportOntoAFullDiskLeavesNothingAndSaysWhy)
{
    const QString path = Path("export.rtf");
    for (const DiskFault fault : {DiskFault::Full, DiskFault::PartFull})
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(testing::Message() << (fault == DiskFault::Full ? "full" : "part full") << " at " << failing);
        messages.clear();
        FailWritesUnder(folder.path(), failing, fault);
        const bool saved = doc.SaveToPath(path, 2);
        const int writes = WatchedWrites();
        StopFailingWrites();
        if (saved) {
            EXPECT_LT(writes, failing) << "the export was written whole before the disk filled";
            QFile::remove(path);
            continue;
        }
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], QStringLiteral("File could not be saved: the disk is full"));
    }
}

}  // namespace
