// The window keeps the desktop's conventions, driven as a person drives it:
// Escape and a dialog's close button cancel what the dialog previewed; OK
// with a value out of range says the range and keeps the dialog; the usual
// keys quit, close, fill the screen and zoom the graph; message boxes sit on
// their window; the settings are kept key by key, so that windows sharing
// them never undo each other, and a file of settings that cannot be read is
// left as it is.
#include "support/FileDialogAnswer.h"
#include "support/LinearText.h"
#include "support/MainWindowDriver.h"
#include "support/ModalAnswer.h"
#include "support/TestFiles.h"

#include "app/CGraphView.h"
#include "app/CKeyPalette.h"
#include "app/ProgramButtons.h"
#include "app/CMainFrame.h"
#include "app/CNewGraphBar.h"
#include "app/COdSlider.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "app/CVLSplitterWnd.h"
#include "app/CPrefDialog.h"
#include "app/CSliderDialog.h"
#include "document/DataTable.h"
#include "document/DocState.h"
#include "editor/COndrelView.h"
#include "formula/EditorState.h"
#include "graphmodel/A3DGraphView.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "platform/MessageBox.h"
#include "platform/WindowNote.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QPushButton* ButtonNamed(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text().remove(u'&') == text)
            return button;
    }
    return nullptr;
}

void TypeInto(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// What a save dialog offered before it was cancelled.
struct Offered {
    bool shown = false;
    QString title, name, folder;
    QStringList filters;
    // Each column of the list of files shows its whole title and, but for
    // the names, each entry whole ("115 bytes", a whole date), all of them
    // side by side within the list, once the folder is read.
    bool columnsShown = false;
};

bool ColumnsShown(QFileDialog* dialog, MainWindowDriver& window)
{
    auto* list = dialog->findChild<QTreeView*>();
    auto* files = dialog->findChild<QFileSystemModel*>();
    if (!list || !files)
        return false;
    const QModelIndex folder = list->rootIndex();
    if (!window.RunUntil([&] { return files->rowCount(folder) > 0 && !files->canFetchMore(folder); }, 60))
        return false;
    window.Pass();
    QHeaderView* header = list->header();
    int used = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        if (header->sectionSize(i) < header->sectionSizeHint(i))
            return false;
        for (int row = 0; row < files->rowCount(folder) && header->logicalIndex(0) != i; ++row) {
            const QString entry = files->data(files->index(row, i, folder)).toString();
            if (header->sectionSize(i) < list->fontMetrics().horizontalAdvance(entry))
                return false;
        }
        used += header->sectionSize(i);
    }
    return used <= list->viewport()->width();
}

// The file dialog of the menu item, looked at and cancelled.
Offered LookAtSaveDialog(MainWindowDriver& window, const char* item)
{
    Offered offered;
    WhenShown<QFileDialog>(
        [&](QFileDialog* d) {
            offered.title = d->windowTitle();
            offered.filters = d->nameFilters();
            offered.folder = d->directory().absolutePath();
            offered.columnsShown = ColumnsShown(d, window);
            if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                offered.name = name->text();
            d->reject();
        },
        &offered.shown);
    EXPECT_TRUE(window.ChooseMenuItem("File", item)) << item;
    return offered;
}

class DesktopConventions : public testing::Test {
protected:
    MainWindowDriver window;
};

// The settings are previewed on the document as they are typed; Escape, the
// close button and Cancel take the preview back, whether or not anything was
// changed: the document is not marked modified, the divider stays where it
// was and the settings file is not written.
TEST_F(DesktopConventions, EscapeAndTheCloseButtonCancelTheDocumentSettingsPreview)
{
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder.path(), "d1.vlf", "Vellumor 4;DrawGraph 1;Expr y=x^2;");
    ASSERT_TRUE(window.Start(path));
    ASSERT_TRUE(window.WaitForGraphs());
    DocState* doc = window.Doc();
    CMainFrame* frame = window.Frame();
    const int16_t digits = doc->SignificantDigits;
    const bool right = doc->StackPanes;
    const int divider = frame->Splitter()->FirstPaneExtent();
    const QString settingsPath = QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).fileName();
    const QByteArray settings = TestFileBytes(settingsPath);
    ASSERT_FALSE(frame->isWindowModified());
    const struct {
        const char* name;
        std::function<void(QDialog*)> close;
    } ways[] = {
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close button", [](QDialog* d) { d->close(); }},
        {"Cancel", [](QDialog* d) { QTest::mouseClick(ButtonNamed(d, QStringLiteral("Cancel")), Qt::LeftButton); }},
    };
    for (bool change : {false, true}) {
        for (const auto& way : ways) {
            SCOPED_TRACE(testing::Message() << way.name << (change ? " after changes" : " at once"));
            bool previewed = false, shown = false, closed = false;
            WhenShown<CPrefDialog>(
                [&](CPrefDialog* d) {
                    if (change) {
                        TypeInto(d->m_digits, QStringLiteral("3"));
                        QTest::keyClick(d->m_digits, Qt::Key_Tab);
                        // A larger font grows the equation pane.
                        TypeInto(d->m_fontSize, QStringLiteral("60"));
                        QTest::keyClick(d->m_fontSize, Qt::Key_Tab);
                        // Down in the layout box picks "To the right".
                        d->m_showGraph->setFocus();
                        QTest::keyClick(d->m_showGraph, right ? Qt::Key_Up : Qt::Key_Down);
                    }
                    previewed = !change || (doc->SignificantDigits == 3 && doc->StackPanes != right);
                    way.close(d);
                    closed = !d->isVisible();
                },
                &shown);
            ASSERT_TRUE(window.ChooseMenuItem("File", "Document Settings..."));
            ASSERT_TRUE(shown);
            EXPECT_TRUE(previewed) << "the settings were not previewed";
            EXPECT_TRUE(closed);
            window.Run(100);
            EXPECT_EQ(doc->SignificantDigits, digits);
            EXPECT_EQ(doc->StackPanes, right);
            EXPECT_FALSE(frame->isWindowModified()) << frame->windowTitle().toStdString();
            EXPECT_FALSE(window.App()->Document()->IsModified());
            EXPECT_EQ(frame->Splitter()->FirstPaneExtent(), divider) << "the divider moved";
            EXPECT_EQ(TestFileBytes(settingsPath), settings) << "the settings file was written";
        }
    }
    EXPECT_TRUE(window.messages.empty());
}

// OK with a number out of range says the range and keeps the dialog open,
// the field selected; the document keeps its value.
TEST_F(DesktopConventions, OkOutOfRangeSaysTheRangeAndKeepsTheDialogOpen)
{
    ASSERT_TRUE(window.Start());
    DocState* doc = window.Doc();
    const int16_t digits = doc->SignificantDigits;
    const struct {
        const char* precision;
        const char* fontSize;
        const char* message;
    } cases[] = {
        {"abc", "24", "Please enter an integer between 1 and 14."},
        {"0", "24", "Please enter an integer between 1 and 14."},
        {"100", "24", "Please enter an integer between 1 and 14."},
        {"1e400", "24", "Please enter an integer between 1 and 14."},
        {"", "24", "Please enter an integer between 1 and 14."},
        {"6", "500", "Please enter an integer between 6 and 72."},
        {"1e400", "24", "Please enter an integer between 1 and 14."},
    };
    for (const auto& c : cases) {
        window.messages.clear();
        bool shown = false, stayed = false, selected = false;
        WhenShown<CPrefDialog>(
            [&](CPrefDialog* d) {
                TypeInto(d->m_digits, QString::fromUtf8(c.precision));
                TypeInto(d->m_fontSize, QString::fromUtf8(c.fontSize));
                // The last case presses Return in the field instead, which is OK too.
                if (&c == &cases[std::size(cases) - 1]) {
                    TypeInto(d->m_digits, QString::fromUtf8(c.precision));
                    QTest::keyClick(d->m_digits, Qt::Key_Return);
                } else {
                    QTest::mouseClick(ButtonNamed(d, QStringLiteral("OK")), Qt::LeftButton);
                }
                stayed = d->isVisible();
                const QLineEdit* wrong = *c.precision == '6' ? d->m_fontSize : d->m_digits;
                selected = wrong->hasSelectedText() && wrong->selectedText() == wrong->text();
                QTest::keyClick(d, Qt::Key_Escape);
            },
            &shown);
        ASSERT_TRUE(window.ChooseMenuItem("File", "Document Settings..."));
        ASSERT_TRUE(shown);
        EXPECT_TRUE(stayed) << c.precision << ": the dialog closed";
        EXPECT_TRUE(selected || !*c.precision) << c.precision;
        ASSERT_EQ(window.messages.size(), 1u) << c.precision;
        EXPECT_EQ(QString::fromStdU16String(window.messages[0]), QString::fromUtf8(c.message)) << c.precision;
        EXPECT_EQ(doc->SignificantDigits, digits) << c.precision;
    }

    // Slider Values without a variable name.
    window.messages.clear();
    bool shown = false, stayed = false;
    WhenShown<CSliderDialog>(
        [&](CSliderDialog* d) {
            TypeInto(d->Field(1035), QString());
            QTest::keyClick(d, Qt::Key_Return);
            stayed = d->isVisible();
            QTest::keyClick(d, Qt::Key_Escape);
        },
        &shown);
    ASSERT_TRUE(window.ChooseMenuItem("Graph", "Slider Values..."));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(stayed) << "the slider dialog closed without a variable";
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_TRUE(QString::fromStdU16String(window.messages[0]).contains(QStringLiteral("variable name")));
    EXPECT_EQ(window.Doc()->SliderVariable, 'n');
}

TEST_F(DesktopConventions, SquareRootZoomAndFullScreenKeys)
{
    ASSERT_TRUE(window.Start());
    DocState* doc = window.Doc();
    // Ctrl+Shift+R, as the Math menu shows it, in a formula.
    window.TypeEquation("y={CS-r}x");
    const std::string typed = EditorText(doc->Lines[0].formula);
    EXPECT_NE(typed.find("sqrt"), std::string::npos) << typed;
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());

    // Ctrl++ and Ctrl+- while the graph pane has the keyboard: the view
    // zooms, the formula is left alone.
    CGraphView* pane = window.GraphWindow();
    pane->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(window.RunUntil([&] { return pane->hasFocus(); }));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers held;
        bool in;
    } zooms[] = {
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, true},
        {Qt::Key_Equal, Qt::ControlModifier, true},
        {Qt::Key_Minus, Qt::ControlModifier, false},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, false},
    };
    const int lines = doc->Lines.count;
    for (const auto& z : zooms) {
        const double units = window.View2D()->unitsX;
        QTest::keyClick(pane, z.key, z.held);
        window.Pass();
        if (z.in) {
            EXPECT_LT(window.View2D()->unitsX, units) << "key " << z.key << " did not zoom in";
        } else {
            EXPECT_GT(window.View2D()->unitsX, units) << "key " << z.key << " did not zoom out";
        }
    }
    EXPECT_EQ(doc->Lines.count, lines);
    EXPECT_EQ(EditorText(doc->Lines[0].formula), typed) << "the keys edited the formula";

    // F11 fills the screen, and again gives the window back.
    CMainFrame* frame = window.Frame();
    QTest::keyClick(window.EquationWindow(), Qt::Key_F11);
    EXPECT_TRUE(window.RunUntil([&] { return frame->isFullScreen(); }));
    QTest::keyClick(window.EquationWindow(), Qt::Key_F11);
    EXPECT_TRUE(window.RunUntil([&] { return !frame->isFullScreen(); }));
}

// Ctrl+W and Ctrl+Q close the window, asking first for a modified document.
TEST_F(DesktopConventions, CtrlWAndCtrlQCloseTheWindowAskingForChanges)
{
    for (const char key : {'W', 'Q'}) {
        ASSERT_TRUE(window.Start());
        CMainFrame* frame = window.Frame();
        window.TypeEquation("y=x");
        ASSERT_TRUE(window.App() && frame->isVisible());
        int asked = 0;
        SetMessageChoiceHook([&](const std::u16string&) {
            ++asked;
            return MessageBoxAnswer::Cancel;
        });
        QTest::keyClick(window.EquationWindow(), key, Qt::ControlModifier);
        window.Pass();
        EXPECT_EQ(asked, 1) << "Ctrl+" << key << " asked nothing";
        EXPECT_TRUE(frame->isVisible()) << "Ctrl+" << key << " closed over the changes";
        SetMessageChoiceHook([&](const std::u16string&) {
            ++asked;
            return MessageBoxAnswer::No;
        });
        QTest::keyClick(window.EquationWindow(), key, Qt::ControlModifier);
        EXPECT_TRUE(window.RunUntil([&] { return !frame->isVisible(); })) << "Ctrl+" << key;
        EXPECT_EQ(asked, 2);
        SetMessageChoiceHook(nullptr);
        window.Stop();
    }
}

// A real message box, not the recorded one: it stands over the middle of
// the window that asked, wherever that window is.
TEST_F(DesktopConventions, AMessageBoxIsCentredOnItsWindow)
{
    ASSERT_TRUE(window.Start(QString(), 480, 360));
    CMainFrame* frame = window.Frame();
    frame->move(0, 0);
    ASSERT_TRUE(window.RunUntil([&] { return frame->pos() == QPoint(0, 0); }));
    SetMessageBoxHook(nullptr);
    QRect box;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        box = shown->frameGeometry();
        shown->done(QMessageBox::Ok);
    });
    poll->start(20);
    // From a place where the window is not the active one.
    QApplication::setActiveWindow(nullptr);
    ShowMessageBox(std::string("A message."), std::string("Vellumor"), MessageBoxIcon::Information);
    ASSERT_TRUE(box.isValid());
    const QPoint middle = frame->frameGeometry().center();
    EXPECT_LE((box.center() - middle).manhattanLength(), 4)
        << "box at " << box.center().x() << "," << box.center().y() << ", window middle " << middle.x() << ","
        << middle.y();
}

// Another copy of the program stores a setting while this one runs: this
// one's Document Settings OK and its exit keep it, and write only what was
// changed here. So on a first start, before any settings file exists, and
// for a document whose own settings differ from the stored ones.
TEST(DesktopSettings, SettingsAreWrittenKeyByKey)
{
    QTemporaryDir folder;
    const QString fourDigits = WriteTestFile(folder.path(), "four.vlf", "Vellumor 4;SigFigs 4;Expr y=x;");
    const struct {
        const char* name;
        bool runBefore;
        QString document;
    } cases[] = {
        {"first start", false, QString()},
        {"after a run", true, QString()},
        {"document of 4 digits", true, fourDigits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowDriver window;
        if (c.runBefore) {
            ASSERT_TRUE(window.Start());
            window.Stop();
        }
        ASSERT_TRUE(window.Start(c.document));
        {
            // The other copy's Document Settings OK.
            QSettings other(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
            other.setValue(QStringLiteral("SigFigs"), 9);
            other.setValue(QStringLiteral("Typeface"), QStringLiteral("Liberation Sans"));
        }
        bool shown = false;
        WhenShown<CPrefDialog>(
            [&](CPrefDialog* d) {
                TypeInto(d->m_fontSize, QStringLiteral("30"));
                QTest::mouseClick(ButtonNamed(d, QStringLiteral("OK")), Qt::LeftButton);
            },
            &shown);
        ASSERT_TRUE(window.ChooseMenuItem("File", "Document Settings..."));
        ASSERT_TRUE(shown);
        {
            QSettings stored(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
            EXPECT_EQ(stored.value(QStringLiteral("SigFigs")).toInt(), 9) << "OK undid the other copy's precision";
            EXPECT_EQ(stored.value(QStringLiteral("SubMainFontSize")).toInt(), 30);
        }
        window.Stop();
        QSettings stored(QStringLiteral("Kestrane"), QStringLiteral("Vellumor"));
        EXPECT_EQ(stored.value(QStringLiteral("SigFigs")).toInt(), 9) << "the exit undid the other copy's precision";
        EXPECT_EQ(stored.value(QStringLiteral("Typeface")).toString(), QStringLiteral("Liberation Sans"));
        EXPECT_EQ(stored.value(QStringLiteral("SubMainFontSize")).toInt(), 30);
    }
}

// A window that ends maximised opens at its normal place again, its border's
// corner where it was.
TEST_F(DesktopConventions, TheNormalPlaceComesBackAfterAMaximisedSession)
{
    ASSERT_TRUE(window.Start(QString(), 520, 420));
    CMainFrame* frame = window.Frame();
    frame->move(90, 70);
    ASSERT_TRUE(window.RunUntil([&] { return frame->pos() == QPoint(90, 70); }));
    const QRect normal = frame->frameGeometry();
    frame->showMaximized();
    ASSERT_TRUE(window.RunUntil([&] { return frame->isMaximized(); }));
    window.Stop();
    ASSERT_TRUE(window.Start(QString(), 0, 0));
    frame = window.Frame();
    frame->showNormal();
    ASSERT_TRUE(window.RunUntil([&] { return !frame->isMaximized(); }));
    window.Pass();
    EXPECT_EQ(frame->frameGeometry().topLeft(), normal.topLeft());
}

// A settings file behind a loop of links cannot be read: the user is told
// once, and the links are still there after the run.
TEST_F(DesktopConventions, AnUnreadableSettingsFileIsReportedAndLeftAlone)
{
    ASSERT_TRUE(window.Start());
    window.Stop();
    const QString path = QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).fileName();
    const QString other = path + QStringLiteral(".loop");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::symlink(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_TRUE(window.Start());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_TRUE(QString::fromStdU16String(window.messages[0])
                    .startsWith(QStringLiteral("The settings file \"%1\" cannot be read").arg(path)));
    // Settings that change during the run.
    ASSERT_TRUE(window.ChooseMenuItem("Math", "Show Keypad"));
    window.Stop();
    EXPECT_EQ(QFile::symLinkTarget(path), other) << "the link was replaced";
    EXPECT_EQ(QFile::symLinkTarget(other), path);
    QFile::remove(path);
    QFile::remove(other);
}

// A folder that refuses new files, whoever asks: no write permission, and
// for the superuser, whom permissions do not stop, the immutable flag too.
bool MakeFolderReadOnly(const QString& folder, bool readOnly)
{
    const QByteArray name = QFile::encodeName(folder);
    bool done = true;
    if (::geteuid() == 0) {
        // An immutable folder refuses a change of its mode too: the flag
        // goes last and comes off first.
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = readOnly ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        if (!readOnly)
            done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        done = ::chmod(name.constData(), readOnly ? 0555 : 0755) == 0 && done;
        if (readOnly)
            done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    }
    return ::chmod(name.constData(), readOnly ? 0555 : 0755) == 0;
}

// Settings that cannot be written are said once, with the cause, and stay
// with the run: a read-only folder, a file where the folder should be.
TEST_F(DesktopConventions, SettingsThatCannotBeWrittenAreReportedOnceAndKeptForTheRun)
{
    for (const bool folderIsAFile : {false, true}) {
        SCOPED_TRACE(folderIsAFile ? "a file in place of the folder" : "a read-only folder");
        ASSERT_TRUE(window.Start());
        window.Stop();
        const QString path = QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).fileName();
        const QString folder = QFileInfo(path).absolutePath();
        const QByteArray before = TestFileBytes(path);
        if (folderIsAFile) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
            WriteTestFile(QFileInfo(folder).absolutePath(), "Kestrane", "not a folder");
        } else {
            ASSERT_TRUE(MakeFolderReadOnly(folder, true)) << "the folder could not be made read-only";
        }
        // Whatever fails below, the folder can be taken away after the test.
        const std::unique_ptr<void, std::function<void(void*)>> writable(
            &window, [&](void*) { MakeFolderReadOnly(folder, false); });
        ASSERT_TRUE(window.Start());
        ASSERT_TRUE(window.ChooseMenuItem("Math", "Show Keypad"));
        bool shown = false;
        WhenShown<CPrefDialog>(
            [&](CPrefDialog* d) {
                TypeInto(d->m_digits, QStringLiteral("9"));
                QTest::mouseClick(ButtonNamed(d, QStringLiteral("OK")), Qt::LeftButton);
            },
            &shown);
        ASSERT_TRUE(window.ChooseMenuItem("File", "Document Settings..."));
        ASSERT_TRUE(shown);
        ASSERT_EQ(window.messages.size(), 1u);
        const QString said = QString::fromStdU16String(window.messages[0]);
        EXPECT_TRUE(said.startsWith(QStringLiteral("Vellumor cannot save its settings in \"%1\"").arg(path))) << said.toStdString();
        const QString cause = folderIsAFile ? QStringLiteral("Not a directory")
                                            : QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EPERM : EACCES));
        EXPECT_TRUE(said.contains(QStringLiteral("(%1)").arg(cause))) << said.toStdString();
        // Kept for the run: a store made now reads what was set.
        EXPECT_EQ(QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).value("KeypadVisible").toInt(), 1);
        EXPECT_EQ(QSettings(QStringLiteral("Kestrane"), QStringLiteral("Vellumor")).value("SigFigs").toInt(), 9);
        ASSERT_TRUE(window.ChooseMenuItem("Math", "Show Keypad"));
        window.Stop();
        EXPECT_EQ(window.messages.size(), 1u) << "said more than once";
        if (folderIsAFile) {
            ASSERT_TRUE(QFile::remove(folder));
        } else {
            EXPECT_EQ(TestFileBytes(path), before);
        }
    }
}

// The bar's resolution button has a menu item: the keys open its slider,
// move it and close it, and the typing goes on in the equation.
TEST_F(DesktopConventions, TheResolutionIsChangedFromTheKeyboard)
{
    ASSERT_TRUE(window.Start());
    window.TypeEquation("z=xy");
    ASSERT_TRUE(window.Draw());
    DocState* doc = window.Doc();
    CGrainButton* grain = window.Frame()->GraphBar()->GrainButton();
    for (const Qt::Key close : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(close == Qt::Key_Return ? "Return" : "Escape");
        ASSERT_TRUE(window.ChooseMenuItem("Graph", "Change Resolution..."));
        CGrainSlider* popup = grain->Popup();
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(window.RunUntil([&] { return popup->hasFocus(); }));
        QTest::keyClick(popup, Qt::Key_Right);
        QTest::keyClick(popup, Qt::Key_Right);
        EXPECT_DOUBLE_EQ(doc->Lines[doc->currentLine].Grain, 8 / 12.0);
        QTest::keyClick(popup, close);
        ASSERT_TRUE(window.RunUntil([&] { return grain->Popup() == nullptr; }));
        EXPECT_TRUE(window.RunUntil([&] { return window.EquationWindow()->hasFocus(); }));
    }
    // Without a graph that has a resolution the item is off.
    window.TypeEquation("{END}{RET}");
    window.TypeEquation("{C-a}{DEL}y=x");
    ASSERT_TRUE(window.Draw());
    EXPECT_FALSE(window.ChooseMenuItem("Graph", "Change Resolution..."));
}

// A named document's Save As proposes its own name and folder; a spinning
// view can be saved as a movie, which leaves the view spinning as fast as
// before; Save As Web Page asks for a page, and the page frames its graph.
TEST_F(DesktopConventions, SaveAsOffersTheDocumentsNameAMovieAndAWebPage)
{
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder.path(), "turning.vlf", "Vellumor 4;DrawGraph 1;3D.Speed 3;Expr z=xy;");
    // A page of before, so that each dialog lists an entry to measure.
    WriteTestFile(folder.path(), "earlier page.html", "<html><body>2</body></html>");
    ASSERT_TRUE(window.Start(path));
    DocState* doc = window.Doc();
    auto* graphs = static_cast<GraphSet*>(doc->Graphs);
    ASSERT_TRUE(window.RunUntil([&] { return graphs->IsSpinning() && graphs->AreAllComplete(); }, 60));
    A3DGraphView* view = graphs->views3D[0];
    const double speed = view->spinSpeed;
    ASSERT_GT(speed, 0);

    const Offered saveAs = LookAtSaveDialog(window, "Save As...");
    ASSERT_TRUE(saveAs.shown);
    EXPECT_EQ(saveAs.name, QStringLiteral("turning.vlf"));
    EXPECT_TRUE(saveAs.columnsShown) << "the dialog opened too small for its list's columns";
    EXPECT_EQ(QDir(saveAs.folder), QDir(folder.path()));
    EXPECT_TRUE(saveAs.filters.contains(QStringLiteral("AVI Movie (*.avi)"))) << saveAs.filters.join(';').toStdString();

    const Offered page = LookAtSaveDialog(window, "Save As Web Page...");
    ASSERT_TRUE(page.shown);
    EXPECT_EQ(page.title, QStringLiteral("Save As Web Page"));
    EXPECT_EQ(page.name, QStringLiteral("turning.html"));
    EXPECT_TRUE(page.columnsShown) << "the dialog opened too small for its list's columns";
    EXPECT_EQ(QDir(page.folder), QDir(folder.path()));
    ASSERT_FALSE(page.filters.isEmpty());
    EXPECT_TRUE(page.filters[0].startsWith(QStringLiteral("HTML files"))) << page.filters.join(';').toStdString();

    // The movie of one turn.
    const QString movie = QDir(folder.path()).filePath(QStringLiteral("turn.avi"));
    AnswerFileDialog(movie);
    bool asked = false;
    WhenShown<QInputDialog>([](QInputDialog* ask) { ask->accept(); }, &asked);
    ASSERT_TRUE(window.ChooseMenuItem("File", "Save As..."));
    ASSERT_TRUE(window.RunUntil([&] { return asked && QFile::exists(movie) && !QApplication::activeModalWidget(); }, 120));
    EXPECT_DOUBLE_EQ(view->spinSpeed, speed) << "the movie changed the spin rate";
    EXPECT_TRUE(graphs->IsSpinning());

    // The page, under the name typed without its ending.
    const QString pageFolder = QDir(folder.path()).filePath(QStringLiteral("page"));
    AnswerFileDialog(pageFolder);
    ASSERT_TRUE(window.ChooseMenuItem("File", "Save As Web Page..."));
    const QString index = QDir(pageFolder).filePath(QStringLiteral("index.html"));
    ASSERT_TRUE(window.RunUntil([&] { return QFile::exists(index); }, 60));
    QFile html(index);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    const QRegularExpressionMatch graph = QRegularExpression(QStringLiteral("<img src=\"graph.png\"[^>]*>")).match(text);
    ASSERT_TRUE(graph.hasMatch());
    EXPECT_TRUE(graph.captured(0).contains(QStringLiteral(" border=\"1\""))) << graph.captured(0).toStdString();
    EXPECT_TRUE(window.messages.empty());
}

// The middle of a 2D view as its stored numbers place it (left and bottom
// edges, units per 16 pixels, the rectangle), worked out here.
QPointF ViewMiddle(const A2DGraphView& view)
{
    const double width = view.rect.right - view.rect.left - 1, height = view.rect.bottom - view.rect.top - 1;
    return {view.xMin + width * view.unitsX / 32, view.yMin + height * view.unitsY / 32};
}

// Show Graph "To the right" and back: the view keeps the world point at its
// middle, so that the graphs in view stay in view.
TEST_F(DesktopConventions, TurningTheLayoutKeepsTheViewsMiddle)
{
    ASSERT_TRUE(window.Start(QString(), 760, 560));
    window.TypeEquation("y=2x");
    window.Type("{RET}");
    ASSERT_TRUE(window.WaitForGraphs());
    for (const bool right : {true, false}) {
        const A2DGraphView* view = window.View2D();
        const QPointF before = ViewMiddle(*view);
        const QSize shape(view->rect.right - view->rect.left, view->rect.bottom - view->rect.top);
        bool shown = false;
        WhenShown<CPrefDialog>(
            [&](CPrefDialog* d) {
                d->m_showGraph->setFocus();
                QTest::keyClick(d->m_showGraph, right ? Qt::Key_Down : Qt::Key_Up);
                QTest::mouseClick(ButtonNamed(d, QStringLiteral("OK")), Qt::LeftButton);
            },
            &shown);
        ASSERT_TRUE(window.ChooseMenuItem("File", "Document Settings..."));
        ASSERT_TRUE(shown);
        ASSERT_EQ(window.Doc()->StackPanes, right);
        ASSERT_TRUE(window.WaitForGraphs());
        view = window.View2D();
        ASSERT_NE(QSize(view->rect.right - view->rect.left, view->rect.bottom - view->rect.top), shape)
            << "the pane kept its shape";
        const QPointF after = ViewMiddle(*view);
        EXPECT_NEAR(after.x(), before.x(), view->unitsX / 16) << (right ? "to the right" : "below");
        EXPECT_NEAR(after.y(), before.y(), view->unitsY / 16) << (right ? "to the right" : "below");
    }
}

// The key palette beside a window at the top of the screen opens wholly on
// the screen, its title bar wide enough for its title; a drag of it goes on
// when the program stops being the active one (as a window manager's move
// makes it), and ends where the pointer let go.
TEST_F(DesktopConventions, TheKeyPaletteOpensOnScreenReadableAndKeepsMoving)
{
    ASSERT_TRUE(window.Start(QString(), 560, 420));
    CMainFrame* frame = window.Frame();
    frame->move(60, 0);
    ASSERT_TRUE(window.RunUntil([&] { return frame->pos() == QPoint(60, 0); }));
    ASSERT_TRUE(window.ChooseMenuItem("Math", "Show Keypad"));
    CKeyPalette* palette = frame->KeyPalette();
    ASSERT_TRUE(window.RunUntil([&] { return palette->isVisible(); }));
    window.Pass();
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(palette->frameGeometry()))
        << "at " << palette->frameGeometry().x() << "," << palette->frameGeometry().y();
    // The title in bold, beside a window icon and a close box of some 24
    // pixels each and their margins.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int title = QFontMetrics(bold).horizontalAdvance(palette->windowTitle());
    EXPECT_GE(palette->width(), title + 2 * 24 + 16) << "title " << title << " in " << palette->width();
    // Every key within the window.
    for (int32_t i = 0; i < kKeyPaletteKeys; ++i)
        EXPECT_TRUE(palette->rect().contains(palette->Key(i)->geometry())) << "key " << i;

    const QPoint start = palette->pos();
    const QPoint grip(palette->width() / 2, 84);
    QTest::mousePress(palette, Qt::LeftButton, {}, grip);
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    window.Pass();
    EXPECT_TRUE(palette->isVisible()) << "the palette went away in the middle of its move";
    QTest::mouseMove(palette, grip + QPoint(30, 50));
    QTest::mouseRelease(palette, Qt::LeftButton, {}, grip);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(window.RunUntil([&] { return palette->pos() == start + QPoint(30, 50); }))
        << "at " << palette->pos().x() << "," << palette->pos().y();
    EXPECT_TRUE(palette->isVisible());
}

// The room behind a graph in space: each wall is one flat colour, at every
// size of the pane; no pattern on it.
TEST_F(DesktopConventions, TheRoomsWallsAreFlatAtEverySize)
{
    QTemporaryDir folder;
    const QString path = WriteTestFile(folder.path(), "room.vlf",
                                       "Vellumor 4;DrawGraph 1;3D.Speed 0;3D.Axes 0;BackgroundType 1;"
                                       "Expr x^2+y^2+z^2=0.01;");
    for (const QSize size : {QSize(560, 420), QSize(700, 560), QSize(790, 590)}) {
        ASSERT_TRUE(window.Start(path, size.width(), size.height()));
        ASSERT_TRUE(window.WaitForGraphs());
        const QImage pane = window.GraphPane();
        MainWindowDriver::Keep(pane, QStringLiteral("room-%1").arg(size.width()));
        // A patch of each wall near the top corners, clear of the floor's
        // slope and of the seam in the middle.
        for (const int left : {8, pane.width() - 8 - 48}) {
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int y = 4; y < 4 + 12; ++y)
                for (int x = left; x < left + 48; ++x) {
                    const QRgb p = pane.pixel(x, y);
                    const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], c[k]);
                        hi[k] = std::max(hi[k], c[k]);
                    }
                }
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(hi[k], lo[k]) << "a pattern on the wall at " << left << " in a pane of " << pane.width()
                                        << " x " << pane.height();
        }
        window.Stop();
    }
}

// The range panel of a 4D surface names its four axes' ranges and its two
// parameters' apart: both groups hold a u and a v. A 3D surface's letters
// differ already and get no names.
TEST_F(DesktopConventions, TheRangePanelNamesAxesAndParametersApart)
{
    const struct {
        const char* keys;
        bool named;
    } cases[] = {
        {"(x,y,u,v)=(2u,2v,u^2{R}-v^2{R},2uv)", true},
        {"(x,y,z)=(u,v,uv)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(window.Start(QString(), 760, 560));
        window.TypeEquation(QString::fromUtf8(c.keys));
        ASSERT_TRUE(window.Draw(1));
        window.Pass();
        DocState* doc = window.Doc();
        ASSERT_TRUE(doc->panels.rangeRows[11].used && doc->panels.rangeRows[12].used) << "no parameter ranges";
        const int rows = doc->CountRangePanelRows();
        const int lines = rows + (c.named ? 2 : 0);
        const ShortRect& panel = doc->panels.rangePanelRect;
        EXPECT_EQ(panel.bottom - panel.top, lines * doc->panels.rowHeight + 2);
        if (!c.named) {
            window.Stop();
            continue;
        }
        // Ink on the line above the first axis row and on the line above
        // the first parameter row: the two names.
        const QImage pane = window.EquationWindow()->grab().toImage();
        MainWindowDriver::Keep(pane, QStringLiteral("range-panel-names"));
        const double ratio = window.EquationWindow()->devicePixelRatioF();
        for (const int row : {0, 11}) {
            const ShortRect& cell = doc->panels.rangeRows[row].cellRect[0];
            int ink = 0;
            for (int y = cell.top - doc->panels.rowHeight; y < cell.top; ++y)
                for (int x = panel.left; x < panel.right; ++x)
                    ink += qGray(pane.pixel(static_cast<int>(x / ratio), static_cast<int>(y / ratio))) < 128;
            EXPECT_GT(ink, 10) << "no name above row " << row;
        }
        window.Stop();
    }
}

// A heading typed into a new table keeps every character typed, in the
// document, in the file and in the document read back from it. One that is
// no name says so: the box while it is typed, and a red note under the
// table for as long as the heading stays, read back or not.
TEST_F(DesktopConventions, AHeadingThatIsNoNameIsKeptAsTypedAndSaidSo)
{
    const struct {
        const char* heading;
        bool isName;
    } cases[] = {
        {"U=T^2", false}, {"time(s)", false}, {"x1", false}, {"=x", false}, {"speed", true}, {"flow rate", true},
    };
    // The heading of the document's table, and how much red ink the
    // equation pane shows below the table's top.
    auto heading = [&] {
        for (const DocLine& line : window.Doc()->Lines)
            if (line.kind == DocLineTable && line.table && line.table->GetCell(0, 0))
                return QString::fromUtf16(line.table->GetCell(0, 0));
        return QStringLiteral("(none)");
    };
    auto redInk = [&] {
        int top = 0;
        for (const DocLine& line : window.Doc()->Lines)
            if (line.kind == DocLineTable && line.table)
                top = line.table->top;
        const QImage pane = window.EquationWindow()->grab().toImage();
        const double ratio = pane.devicePixelRatio();
        int ink = 0;
        for (int y = static_cast<int>(top * ratio); y < pane.height(); ++y)
            for (int x = 0; x < pane.width(); ++x) {
                const QRgb p = pane.pixel(x, y);
                ink += qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) < 90;
            }
        return ink;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const QString typed = QString::fromUtf8(c.heading);
        ASSERT_TRUE(window.Start());
        window.TypeEquation(QStringLiteral("{CS-t}"));
        QWidget* box = QApplication::focusWidget();
        ASSERT_NE(qobject_cast<QLineEdit*>(box), nullptr) << "no cell box";
        QTest::keyClicks(box, typed);
        EXPECT_EQ(qobject_cast<QLineEdit*>(box)->text(), typed);
        if (!c.isName && !typed.startsWith(u'=')) {
            EXPECT_TRUE(ShownWindowNote().contains(QStringLiteral("\"%1\" is not a name").arg(typed)))
                << ShownWindowNote().toStdString();
        }
        QTest::keyClick(box, Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        window.Pass();
        EXPECT_EQ(heading(), typed);
        EXPECT_EQ(redInk() > 20, !c.isName) << redInk();
        MainWindowDriver::Keep(window.EquationWindow()->grab().toImage(),
                               QStringLiteral("heading-%1").arg(&c - cases));

        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("heading.vlf"));
        const QByteArray saved = window.Save(path);
        EXPECT_TRUE(saved.contains("\t" + typed.toUtf8() + "\t")) << saved.toStdString();
        window.Stop();

        ASSERT_TRUE(window.Start(path));
        window.Pass();
        EXPECT_EQ(heading(), typed);
        EXPECT_EQ(redInk() > 20, !c.isName) << redInk();
        QFile::remove(path);
        EXPECT_EQ(window.Save(path), saved);
        window.Stop();
    }
}

}  // namespace
