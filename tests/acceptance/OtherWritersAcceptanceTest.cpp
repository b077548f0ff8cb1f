// Another program writing the open document's file, as a second copy of
// this one or an editor does: in place or by writing a new file and
// renaming it over the old. The window offers to reload each new version
// once, never drops its own changes unless the user says so, and its own
// saves raise no offer.
#include "support/MainWindowDriver.h"

#include "app/CMainFrame.h"
#include "document/DocState.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class Writer { InPlace, ByRename };

// A document of the number of lines given, each a different equation.
QByteArray DocumentOfLines(int lines)
{
    QByteArray text("Vellumor 4;\r");
    for (int i = 1; i <= lines; ++i)
        text += "Expr y=" + QByteArray::number(i) + "*x;\r";
    return text;
}

void WriteAs(Writer writer, const QString& path, const QByteArray& bytes)
{
    if (writer == Writer::InPlace) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        return;
    }
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    ASSERT_TRUE(file.commit());
}

QByteArray WrittenContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every box the window shows, answered Yes or No as the test says; the
// questions the save asks answered Cancel.
struct Boxes {
    std::vector<std::u16string> shown;
    std::vector<std::u16string> asked;
    bool answer = false;
    // After the window starts, whose own hook it replaces.
    void Install()
    {
        SetMessageBoxHook([this](const std::u16string& text, const std::u16string&, MessageBoxIcon,
                                 MessageBoxButtons) {
            shown.push_back(text);
            return answer;
        });
        SetMessageChoiceHook([this](const std::u16string& text) {
            asked.push_back(text);
            return MessageBoxAnswer::Cancel;
        });
    }
    ~Boxes()
    {
        SetMessageBoxHook(nullptr);
        SetMessageChoiceHook(nullptr);
    }
};

const std::u16string kOffer = u"\"shared.vlf\" was changed by another program. Reload it?";
const std::u16string kOfferOverChanges =
    u"\"shared.vlf\" was changed by another program. Reload it and lose the changes made here?";

// A window on a one-line document the writer of the test's parameter wrote.
class OtherWriters : public testing::TestWithParam<Writer> {
protected:
    bool Open()
    {
        if (!folder.isValid())
            return false;
        WriteAs(writer, path, DocumentOfLines(1));
        if (!window.Start(path))
            return false;
        boxes.Install();
        return true;
    }

    const Writer writer = GetParam();
    testing::ScopedTrace trace{__FILE__, __LINE__, writer == Writer::InPlace ? "in place" : "by rename"};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shared.vlf"));
    MainWindowDriver window;
    Boxes boxes;
};

// An unchanged document: each new version is offered; Yes shows it, No
// keeps what the window shows, and a save after No still asks before it
// overwrites the other writer's file. The file stays watched after every
// kind of write.
TEST_P(OtherWriters, AnUnchangedDocumentIsOfferedEachNewVersion)
{
    ASSERT_TRUE(Open());
    ASSERT_EQ(window.Doc()->Lines.count, 1);

    boxes.answer = true;
    WriteAs(writer, path, DocumentOfLines(3));
    ASSERT_TRUE(window.RunUntil([&] { return window.Doc()->Lines.count == 3; }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], kOffer);
    EXPECT_FALSE(window.Frame()->isWindowModified());

    boxes.answer = false;
    const QByteArray theirs = DocumentOfLines(2);
    WriteAs(writer, path, theirs);
    ASSERT_TRUE(window.RunUntil([&] { return boxes.shown.size() == 2; }));
    EXPECT_EQ(boxes.shown[1], kOffer);
    EXPECT_EQ(window.Doc()->Lines.count, 3);

    window.TypeEquation("+1");
    window.Type("{C-s}");
    ASSERT_EQ(boxes.asked.size(), 1u) << "the save asks before overwriting";
    EXPECT_EQ(WrittenContents(path), theirs);
    EXPECT_TRUE(window.Frame()->isWindowModified());
}

// A changed document: the offer says the changes would be lost; No keeps
// them and the changed mark, Yes on a later version reads that one.
TEST_P(OtherWriters, AChangedDocumentIsKeptUnlessTheUserReloads)
{
    ASSERT_TRUE(Open());
    window.TypeEquation("+7");
    ASSERT_EQ(window.Doc()->Lines.count, 1);
    ASSERT_TRUE(window.Frame()->isWindowModified());

    WriteAs(writer, path, DocumentOfLines(4));
    ASSERT_TRUE(window.RunUntil([&] { return !boxes.shown.empty(); }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], kOfferOverChanges);
    window.Pass();
    EXPECT_EQ(window.Doc()->Lines.count, 1) << "the user's document stays";
    EXPECT_TRUE(window.Frame()->isWindowModified());

    boxes.answer = true;
    WriteAs(writer, path, DocumentOfLines(5));
    ASSERT_TRUE(window.RunUntil([&] { return window.Doc()->Lines.count == 5; }));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1], kOfferOverChanges);
    EXPECT_FALSE(window.Frame()->isWindowModified());
}

// The window's own saves, whichever way the file was last written, raise
// no offer: the one offer that comes is for the other writer's version,
// which is written after them.
TEST_P(OtherWriters, OwnSavesRaiseNoOffer)
{
    ASSERT_TRUE(Open());
    for (int i = 0; i < 3; ++i) {
        window.TypeEquation("+1");
        window.Type("{C-s}");
        ASSERT_FALSE(window.Frame()->isWindowModified());
    }
    // Past the time the window lets a burst of writes settle: an offer for
    // its own saves would come now.
    window.Run(600);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(boxes.asked.empty());
    WriteAs(writer, path, DocumentOfLines(2));
    ASSERT_TRUE(window.RunUntil([&] { return !boxes.shown.empty(); }));
    window.Pass();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], kOffer);
}

INSTANTIATE_TEST_SUITE_P(Writers, OtherWriters, testing::Values(Writer::InPlace, Writer::ByRename));

}  // namespace
