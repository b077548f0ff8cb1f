// File names as text: every byte string a name can be reads back as its
// bytes, UTF-8 reads as the text it is, and what is no UTF-8 is shown as
// replacement characters.
#include "platform/PathText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(PathTextTest, EveryNameReadsBackAsItsBytes)
{
    const struct {
        QByteArray bytes;
        bool utf8;
    } cases[] = {
        {"plain.vlf", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.vlf", true},
        {"\xF0\x90\x82\x80", true},  // U+10080: its low surrogate is DC80
        {"\xEF\xBB\xBF.vlf", true},     // a byte order mark begins the name
        {"\xEF\xBF\xBF", true},         // U+FFFF
        {"caf\xE9.vlf", false},      // Latin-1
        {"\xFF\xFE", false},
        {"\xC3", false},             // cut short at the end
        {"\xC3(", false},
        {"\xE2\x82", false},
        {"\xED\xA0\x80", false},     // an encoded surrogate
        {"\xC0\xAF", false},         // overlong
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\x80\x80\xBF", false},     // continuation bytes alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const QString path = PathFromBytes(c.bytes);
        EXPECT_EQ(PathBytes(path), c.bytes);
        EXPECT_EQ(path.toUtf8() == c.bytes, c.utf8) << "UTF-8 reads as the text it is";
        EXPECT_EQ(ShownPath(path) == path, c.utf8);
        EXPECT_EQ(PathBytes(ShownPath(path)), ShownPath(path).toUtf8()) << "shown as text alone";
    }
    // Every byte alone, and every pair of bytes.
    for (int a = 1; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            QByteArray bytes(1, static_cast<char>(a));
            if (b > 0)
                bytes += static_cast<char>(b);
            ASSERT_EQ(PathBytes(PathFromBytes(bytes)), bytes) << bytes.toHex().toStdString();
        }
    }
}

TEST(PathTextTest, AFileOfANameThatIsNoUtf8IsThere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = PathFromBytes(PathBytes(folder.path()) + "/\xFF.vlf");
    EXPECT_FALSE(PathExists(path));
    const QByteArray bytes = PathBytes(path);
    FILE* file = std::fopen(bytes.constData(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(PathExists(path));
    EXPECT_FALSE(PathExists(QString()));
}

}  // namespace
