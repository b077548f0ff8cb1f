#include "document/DocState.h"
#include "document/DocumentReader.h"
#include "document/DocumentViewSettings.h"
#include "support/DocumentSections.h"
#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
