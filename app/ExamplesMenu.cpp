/*
 * Builds the list of example documents, and optionally the Examples menu, by walking the examples
 * folder tree. A file counts as an example only when its first bytes equal the keyword. Folders
 * become submenus, and each folder's entries are sorted by the UTF-8 bytes of their names. Each
 * example gets a running number that is both its place in the frame's list and its command id past
 * kExampleCommandBase. The frame builds the list on demand for counting and tours, rebuilds it
 * with the menu the first time the menu opens, and opens a chosen example here with Ctrl held or
 * else in a new instance.
 */
#include "app/ExamplesMenu.h"

#include "app/CMainFrame.h"
#include "app/COndrelApp.h"
#include "app/COndrelDoc.h"
#include "app/DemoPlayer.h"
#include "app/InstanceHandOver.h"
#include "document/DocState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QSet>

#include <algorithm>

namespace {

constexpr char kKeyword[] = "Vellumor";
// Depth 0 is the examples folder itself; a folder deeper than this is left out with all it holds.
constexpr int kDeepestFolder = 8;

bool StartsWithKeyword(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // sizeof counts the closing null, so one is taken off; a file shorter than the keyword reads
    // fewer bytes and fails the compare.
    const qint64 length = static_cast<qint64>(sizeof kKeyword) - 1;
    return file.read(length) == QByteArray(kKeyword, length);
}

QString ExampleName(const QString& fileName)
{
    // A name that is only ".vlf" is kept whole rather than emptied.
    if (fileName.size() > 4 && fileName.endsWith(QLatin1String(".vlf"), Qt::CaseInsensitive))
        return fileName.left(fileName.size() - 4);
    return fileName;
}

// The name shown in a menu with an access letter of its own there: the
// first letter or digit of the name that no item above it took.
QString WithAccessLetter(const QString& name, QString& taken)
{
    QString shown = name;
    // A literal ampersand is doubled so the menu shows it instead of taking it as the access
    // marker.
    shown.replace(u'&', QStringLiteral("&&"));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c == u'&') {
            // The second ampersand of a pair is skipped too, so it never becomes the access
            // letter.
            ++i;
            continue;
        }
        // Letters are compared in lower case: "Area" then "apple" gives "&Area" and "a&pple".
        if (c.isLetterOrNumber() && !taken.contains(c.toLower())) {
            taken += c.toLower();
            return shown.insert(i, u'&');
        }
    }
    return shown;
}

void BuildFolder(const QString& folder, int32_t* number, QList<ExampleListEntry>* list, QMenu* menu,
                 QSet<QString>* visited, int depth)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // An empty canonical path means the folder does not exist; the visited set of canonical paths
    // keeps a link loop from walking a folder twice.
    if (canonical.isEmpty() || visited->contains(canonical) || depth > kDeepestFolder)
        return;
    visited->insert(canonical);
    QList<DirectoryEntry> entries;
    const QFileInfoList found =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : found) {
        DirectoryEntry entry{info.absoluteFilePath(), ExampleName(info.fileName()), info.isDir()};
        // Every folder is kept, so a folder with no examples still gets an empty submenu.
        if (entry.isFolder || (info.isFile() && StartsWithKeyword(entry.path)))
            entries.append(entry);
    }
    // Byte order of the names: capitals before small letters.
    std::stable_sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        // Byte order puts "Zeta" before "alpha"; the stable sort keeps the listing's order for
        // equal names.
        return a.name.toUtf8() < b.name.toUtf8();
    });
    QString taken;
    for (const DirectoryEntry& entry : entries) {
        if (entry.isFolder) {
            // With no menu the walk still recurses, so the list and its numbering come out the
            // same either way.
            QMenu* sub = menu ? menu->addMenu(WithAccessLetter(entry.name, taken)) : nullptr;
            BuildFolder(entry.path, number, list, sub, visited, depth + 1);
            continue;
        }
        // The number runs on across subfolders, so numbers follow menu order, depth first.
        list->append({entry.name, entry.path, *number});
        if (menu)
            menu->addAction(WithAccessLetter(entry.name, taken))->setData(kExampleCommandBase + *number);
        ++*number;
    }
}

}  // namespace

void BuildExamplesMenu(const QString& folder, int32_t* number, QList<ExampleListEntry>* list, QMenu* menu)
{
    // A fresh visited set for each build, so a rebuild walks every folder again.
    QSet<QString> visited;
    BuildFolder(folder, number, list, menu, &visited, 0);
}

int32_t CountExamples()
{
    CMainFrame* frame = GetApp() ? GetApp()->MainFrame() : nullptr;
    return frame ? frame->GetExampleCount() : 0;
}

void OpenCurrentTourExample()
{
    if (CMainFrame* frame = GetApp() ? GetApp()->MainFrame() : nullptr)
        frame->OpenTourExample(GetDemoPlayerState().currentType - ScriptCount - 1);
}

QString ExampleCaption(const QString& examplesFolder, const QString& path)
{
    QString caption = QStringLiteral("Examples menu");
    // "Sub/Curve.vlf" gives "Examples menu", then "   Sub", then "      Curve.vlf" on lines of
    // their own, each piece indented three spaces more.
    QString relative = QDir(examplesFolder).relativeFilePath(path);
    const QStringList pieces = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString indent;
    for (const QString& piece : pieces) {
        indent += QStringLiteral("   ");
        caption += QStringLiteral("\r\n") + indent + piece;
    }
    // The caption ends with the last piece, so only its extension is removed.
    if (caption.endsWith(QLatin1String(".vlf"), Qt::CaseInsensitive))
        caption.chop(4);
    return caption;
}

QString CMainFrame::GetExamplesFolder() const
{
    return ExamplesFolder();
}

int32_t CMainFrame::GetExampleCount()
{
    // The flag keeps later calls from walking the folders again; the menu's first opening still
    // rebuilds.
    if (!m_examplesBuilt) {
        m_examplesBuilt = true;
        m_examples.clear();
        int32_t number = 1;
        BuildExamplesMenu(GetExamplesFolder(), &number, &m_examples, nullptr);
    }
    return static_cast<int32_t>(m_examples.size());
}

void CMainFrame::OnUpdateExample(QMenu* menu)
{
    QAction* placeholder = CommandAction(kExampleCommandBase);
    // The clear removes the placeholder, so later openings skip this block and the triggered
    // handler below is connected only once.
    if (placeholder && menu->actions().contains(placeholder)) {
        // Once per process: the menu and the list are read afresh.
        menu->clear();
        m_examples.clear();
        m_examplesBuilt = true;
        int32_t number = 1;
        BuildExamplesMenu(GetExamplesFolder(), &number, &m_examples, menu);
        connect(menu, &QMenu::triggered, this, [this](QAction* action) {
            const int32_t id = action->data().toInt();
            // Ids from base plus 1 to base plus 999 open examples; submenu actions carry no data
            // and read as 0.
            if (id > kExampleCommandBase && id < kExampleCommandBase + 1000)
                OnExample(id);
        });
    }
    // During a demonstration every example item is disabled; submenus stay enabled, as only leaf
    // actions are touched.
    const bool enabled = !IsDemoRunning();
    QList<QMenu*> menus = {menu};
    while (!menus.isEmpty()) {
        for (QAction* action : menus.takeFirst()->actions()) {
            if (action->menu())
                menus.append(action->menu());
            else
                action->setEnabled(enabled);
        }
    }
}

void CMainFrame::OnExample(int32_t id)
{
    if (IsDemoRunning())
        StartDemo(0, 0);
    // Id base plus 1 is index 0.
    const int32_t index = id - kExampleCommandBase - 1;
    if (index < 0 || index >= m_examples.size())
        return;
    const QString path = m_examples.at(index).path;
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)
        GetApp()->OpenDocumentFile(path);
    else
        StartNewInstance({path});
}

void CMainFrame::OpenTourExample(int32_t index)
{
    COndrelApp* app = GetApp();
    if (!app || !app->Document())
        return;
    // The modified flag is cleared even when the index then proves invalid.
    app->Document()->SetModifiedFlag(false);
    // GetExampleCount builds the list if nothing has yet.
    if (index < 0 || index >= GetExampleCount())
        return;
    app->OpenDocumentFile(m_examples.at(index).path);
    DocState* doc = GetDocState();
    // An opened document that is set to animate starts playing.
    if (doc->IsAnimating())
        doc->PlayAnimation();
}

QString CMainFrame::GetTourExampleCaption(int32_t index)
{
    if (index < 0 || index >= GetExampleCount())
        return QString();
    return ExampleCaption(GetExamplesFolder(), m_examples.at(index).path);
}
