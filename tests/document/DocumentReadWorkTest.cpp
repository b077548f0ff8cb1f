#include "document/DocState.h"
#include "document/DocumentFileHooks.h"
#include "document/DocumentReader.h"
#include "document/DocumentViewSettings.h"
#include "support/DocumentSections.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Reading a document costs work in proportion to its size, whatever the size
// of its longest token: the counts here are bytes, never seconds.
class DocumentReadWorkTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        ResetKeptViewSettings();
        doc.Init(nullptr);
    }
    void TearDown() override
    {
        doc.FreeLines();
        ResetKeptViewSettings();
        TreeTest::TearDown();
    }

    // The bytes the scanner matched, counting those it matched again.
    size_t ScannedBytes(const std::string& text)
    {
        DocumentReader reader(&doc, DocInputDocument, text.data(), text.size());
        reader.Run();
        return text.size() + reader.scan.rescannedBytes;
    }

    DocState doc;
    DocumentSectionStandIns standIns;
};

TEST_F(DocumentReadWorkTest, LongTokensAreMatchedOnce)
{
    struct Case {
        const char* what;
        const char* before;
        char filler;
        const char* after;
    };
    const Case cases[] = {
        {"number", "Window ", '7', ";\r"},
        {"spaces", "Window", ' ', "1;\r"},
        {"text block", "Text \"", 'x', "\";\r"},
        {"picture", "Picture \"", 'A', "\";\r"},
        {"print record", "PrintRecord \"", '0', "\";\r"},
        {"quoted formula text", "Expr \"", 'q', "\";\r"},
        {"formula name", "Expr ", 'n', ";\r"},
        {"table cell", "Table\r\t", 'c', "\rEndOfTable;\r"},
        {"font name", "FontName \"", 'f', "\";\r"},
    };
    constexpr size_t kLength = size_t{1} << 17;
    for (const Case& c : cases) {
        size_t scanned[2];
        for (size_t twice : {0, 1}) {
            std::string text = "Vellumor 4;\r" + std::string(c.before) + std::string(kLength << twice, c.filler) + c.after;
            scanned[twice] = ScannedBytes(text);
            EXPECT_LE(scanned[twice], text.size() + 64) << c.what << ": a refill matched the token again";
        }
        EXPECT_LE(scanned[1], 2 * scanned[0] + 64) << c.what << ": doubling the token more than doubled the work";
    }
}

// A long read tells how far it has come in steps of its size, through the
// sections that reach the grammar as one token too, and stops when told to,
// changing nothing.
TEST_F(DocumentReadWorkTest, LongReadsReportProgressAndStop)
{
    static std::vector<size_t> reports;
    static size_t stopAt = SIZE_MAX;
    GetDocumentFileHooks().readProgress = [](size_t done, size_t total) {
        EXPECT_TRUE(reports.empty() || done > reports.back());
        EXPECT_LE(done, total);
        reports.push_back(done);
        return done < stopAt;
    };
    auto document = [](size_t rows) {
        std::string text = "Vellumor 4;\rExpr x;\rTable\r\th";
        for (size_t i = 0; i < rows; ++i)
            text += "\t12345";
        return text + "\rEndOfTable;\rExpr y;\r";
    };
    constexpr size_t kRows = 200000;
    size_t counts[2];
    for (size_t twice : {0, 1}) {
        const std::string text = document(kRows << twice);
        reports.clear();
        doc.Reset(nullptr);
        ASSERT_TRUE(ReadDocumentText(&doc, text.data(), text.size()));
        EXPECT_EQ(doc.Lines.count, 3);
        counts[twice] = reports.size();
    }
    EXPECT_GE(counts[0], 4u) << "the table alone is a megabyte";
    EXPECT_LE(counts[1], 2 * counts[0] + 1);

    const std::string text = document(kRows);
    stopAt = text.size() / 2;
    reports.clear();
    EXPECT_FALSE(ReadDocumentText(&doc, text.data(), text.size()));
    EXPECT_LT(reports.back(), text.size() * 3 / 4) << "the read stopped where it was told to";
    EXPECT_EQ(doc.Lines.count, 3) << "the lines read before stay as they were";
    EXPECT_EQ(LiveStandIns(), 1) << "the table under way was freed, the one read before kept";
    stopAt = SIZE_MAX;
    GetDocumentFileHooks().readProgress = nullptr;
}

// The lines' array takes room at once for the equation lines a text holds,
// and keeps none of it for a keyword that stands elsewhere, in a text block
// or past what the text's length could hold: a short file cannot make the
// read hold megabytes it never fills.
TEST_F(DocumentReadWorkTest, TheLinesTakeTheRoomTheTextHoldsAndNoMore)
{
    auto lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "Expr y=" + std::to_string(i) + "*x;\r";
        return text;
    };
    auto repeated = [](const char* word, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += word;
        return text;
    };
    struct Case {
        const char* what;
        std::string body;
        int32_t lines;
    };
    const Case cases[] = {
        {"equation lines", lines(3000), 3000},
        {"keywords in a text block", "Text \"" + repeated("Expr ", 60000) + "\";\r" + lines(2), 3},
        // The statement it cannot read is kept as a line of its own.
        {"keywords alone", repeated("Expr", 60000) + ";\r" + lines(1), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "Vellumor 4;\r" + c.body;
        doc.FreeLines();
        ReadDocumentText(&doc, text.data(), text.size());
        EXPECT_EQ(doc.Lines.count, c.lines);
        EXPECT_GE(doc.Lines.capacity, doc.Lines.count);
        EXPECT_LE(doc.Lines.capacity, 2 * doc.Lines.count + 16);
    }
}

}  // namespace
