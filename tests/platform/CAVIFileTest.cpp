/*
 * Writes small movies through CAVIFile and reads the files back with a chunk walker of its own,
 * checking headers, index, frame bytes and key frames rather than trusting the writer's report.
 * Each test fixture installs hooks in SetUp that record message-box texts and answer the
 * compression-options prompt with the fixture's compressor and acceptOptions, and clears them in
 * TearDown. Every movie is closed or destroyed in an inner scope before its file is read. Where
 * ffprobe is on the path, its view of the movie is compared as well. Error texts for writer codes
 * are checked separately.
 */
#include "platform/CAVIFile.h"

#include "platform/MessageBox.h"

#include <QDir>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads a little-endian 32-bit value; out of range it returns a fixed sentinel, so a short or
// damaged file yields a value no expectation matches instead of reading past the buffer.
uint32_t Read32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0xDEADBEEF;
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    // The top byte is widened before its shift so that a high bit does not shift into the sign of
    // an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// An out-of-range read gives an empty string, which never equals a four-character chunk code.
std::string Code(const QByteArray& b, qsizetype at)
{
    return at >= 0 && at + 4 <= b.size() ? std::string(b.constData() + at, 4) : std::string();
}

// What a player needs of the file, found by walking its chunks rather than
// by fixed offsets.
struct ParsedMovie {
    // True only when the file opens with RIFF and the AVI form type and the RIFF size field, which
    // counts every byte after the first 8, matches the file's length.
    bool riffOk = false;
    uint32_t totalFrames = 0, streamLength = 0, rate = 0, scale = 0, width = 0, height = 0;
    std::string streamType, handler, compression;
    std::vector<uint32_t> frameSizes;
    std::vector<uint32_t> keyFrames;
    std::vector<std::string> framePixels;
};

// Walks chunks by their own size fields, so padding or extra chunks the writer adds do not shift
// what is found; lists are pushed onto spans and walked after the level they sit in.
ParsedMovie Parse(const QByteArray& b)
{
    ParsedMovie m;
    m.riffOk = Code(b, 0) == "RIFF" && Code(b, 8) == "AVI " && Read32(b, 4) + 8 == static_cast<uint32_t>(b.size());
    // Offset of the movi list's type code, or -1 until one is seen; idx1 offsets are counted from
    // it.
    qsizetype moviType = -1;
    // Chunks and lists, depth first.
    std::vector<std::pair<qsizetype, qsizetype>> spans = {{12, b.size()}};
    while (!spans.empty()) {
        auto [at, end] = spans.back();
        spans.pop_back();
        while (at + 8 <= end) {
            const std::string id = Code(b, at);
            const uint32_t size = Read32(b, at + 4);
            const qsizetype data = at + 8;
            if (id == "LIST") {
                // Recorded when the LIST header is met, not when its children are walked: idx1
                // follows movi at the same level and is read before any pushed list is popped.
                if (Code(b, data) == "movi")
                    moviType = data;
                // A LIST's size includes its 4-byte type, so its children run from data + 4 to
                // data + size.
                spans.push_back({data + 4, data + size});
            } else if (id == "avih") {
                // Main header fields: total frames at 16, width at 32, height at 36.
                m.totalFrames = Read32(b, data + 16);
                m.width = Read32(b, data + 32);
                m.height = Read32(b, data + 36);
            } else if (id == "strh") {
                // Stream header fields: type and handler codes first, then scale at 20, rate at 24
                // and length at 32; a rate of 15 over a scale of 1 is 15 frames a second.
                m.streamType = Code(b, data);
                m.handler = Code(b, data + 4);
                m.scale = Read32(b, data + 20);
                m.rate = Read32(b, data + 24);
                m.streamLength = Read32(b, data + 32);
            } else if (id == "strf") {
                // The bitmap header's compression code sits 16 bytes into the stream format.
                m.compression = Code(b, data + 16);
            } else if (id == "idx1") {
                // Each index entry is 16 bytes (code, flags, offset, length); a trailing partial
                // entry is skipped, and e / 16 is the frame number.
                for (uint32_t e = 0; e + 16 <= size; e += 16) {
                    const uint32_t offset = Read32(b, data + e + 8);
                    const uint32_t length = Read32(b, data + e + 12);
                    // The key-frame flag bit of the entry's flags.
                    if ((Read32(b, data + e + 4) & 0x10) != 0)
                        m.keyFrames.push_back(e / 16);
                    m.frameSizes.push_back(length);
                    const qsizetype frame = moviType + offset;
                    const std::string chunk = Code(b, frame);
                    // Frame bytes are kept only when the chunk at the indexed offset is a video
                    // chunk whose own size equals the index length, so framePixels.size() shows
                    // how many index entries agree with the file.
                    if (moviType >= 0 && (chunk == "00db" || chunk == "00dc") && Read32(b, frame + 4) == length)
                        m.framePixels.emplace_back(b.constData() + frame + 8, length);
                }
            }
            // Chunks are padded to even length: a chunk of size 5 at at makes the next start at
            // data + 6.
            at = data + size + (size & 1);
        }
    }
    return m;
}

// Builds an uncompressed 24-bit bottom-up frame header; rows are padded to 4 bytes, so 5 by 3
// gives (15 + 3) & ~3 = 18 bytes a row and 54 in all.
DibHeader Frame24(int32_t width, int32_t height)
{
    DibHeader h = {};
    h.biSize = sizeof(DibHeader);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = static_cast<uint32_t>(height * ((width * 3 + 3) & ~3));
    return h;
}

class CAVIFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records each message and answers true, so a test can prove silence by messages staying
        // empty.
        SetMessageBoxHook([this](const std::u16string& text, const std::u16string&, MessageBoxIcon, MessageBoxButtons) {
            messages.push_back(text);
            return true;
        });
        // Stands in for the user's compression choice: false is a cancel.
        SetAviOptionsHook([this](AviCompressor& choice) {
            choice = compressor;
            return acceptOptions;
        });
        // The movie lives in the temporary folder, so FilesInFolder sees any leftover the writer
        // makes beside it.
        path = dir.filePath(QStringLiteral("movie.avi")).toStdString();
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        SetAviOptionsHook(nullptr);
    }
    bool MovieExists() const { return QFile::exists(QString::fromStdString(path)); }
    // Only the movie itself may be in the folder: no temporary file stays.
    int FilesInFolder() const { return static_cast<int>(QDir(dir.path()).entryList(QDir::Files).size()); }

    QTemporaryDir dir;
    std::string path;
    bool acceptOptions = true;
    AviCompressor compressor = AviCompressor::FullFrames;
    std::vector<std::u16string> messages;
};

// A recorder's movie: 15 frames a second, every 45th frame a key frame,
// frames read back whole and in order.
TEST_F(CAVIFileTest, AMovieReadsBackWithItsHeadersIndexAndFrames)
{
    const DibHeader format = Frame24(5, 3); // odd width: rows are padded
    {
        CAVIFile movie(path, 15);
        ASSERT_TRUE(movie.CreateStream(format));
        std::vector<uint8_t> bits(format.biSizeImage);
        for (int32_t frame = 0; frame < 91; ++frame) {
            // Each frame's bytes equal its index, so a frame read back tells which one it is and
            // whether order held.
            std::memset(bits.data(), frame, bits.size());
            // Asks for key frames at 0, 45 and 90.
            ASSERT_TRUE(movie.WriteFrame(format, bits.data(), frame % 45 == 0));
        }
        // Closed inside the scope so the file is complete before it is read.
        movie.Close();
    }
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ParsedMovie m = Parse(file.readAll());
    EXPECT_TRUE(m.riffOk);
    EXPECT_EQ(m.streamType, "vids");
    EXPECT_EQ(m.totalFrames, 91u);
    EXPECT_EQ(m.streamLength, 91u);
    EXPECT_EQ(m.rate, 15u);
    EXPECT_EQ(m.scale, 1u);
    EXPECT_EQ(m.width, 5u);
    EXPECT_EQ(m.height, 3u);
    EXPECT_EQ(m.keyFrames, (std::vector<uint32_t>{0, 45, 90}));
    ASSERT_EQ(m.framePixels.size(), 91u);
    for (int32_t frame : {0, 1, 44, 90})
        EXPECT_EQ(m.framePixels[frame], std::string(format.biSizeImage, static_cast<char>(frame)));
    EXPECT_TRUE(messages.empty());
    // Only the movie remains: no temporary file beside it.
    EXPECT_EQ(FilesInFolder(), 1);

    // A player's reader, where one is installed, sees the same movie.
    const QString probe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    // Without ffprobe the check of an outside reader is skipped, not failed.
    if (probe.isEmpty())
        return;
    QProcess p;
    p.start(probe, {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=width,height,r_frame_rate,nb_read_frames", "-of", "csv=p=0",
                    QString::fromStdString(path)});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("5,3,15/1,91"));
    EXPECT_TRUE(p.readAllStandardError().isEmpty());
}

// Motion JPEG: every frame a JPEG picture of the frame the right way up, each
// a key frame, far smaller than the full frames.
TEST_F(CAVIFileTest, AMotionJpegMovieHoldsOnePicturePerFrame)
{
    compressor = AviCompressor::MotionJpeg;
    const DibHeader format = Frame24(64, 48);
    // 64 pixels by 3 bytes is already a multiple of 4, so rows have no padding and biSizeImage is
    // 48 * 192 = 9216.
    const int32_t rowBytes = 64 * 3;
    {
        CAVIFile movie(path, 15);
        ASSERT_TRUE(movie.CreateStream(format));
        std::vector<uint8_t> bits(format.biSizeImage);
        for (int32_t frame = 0; frame < 20; ++frame) {
            // Bottom rows first: the top half of the picture is red, the
            // bottom half blue (bytes run blue, green, red).
            for (int32_t y = 0; y < 48; ++y) {
                for (int32_t x = 0; x < 64; ++x) {
                    uint8_t* p = bits.data() + y * rowBytes + x * 3;
                    // Rows are stored bottom first, so rows 24 to 47 are the top half of the
                    // picture.
                    const bool top = y >= 24;
                    p[0] = top ? 0 : 255;
                    p[1] = static_cast<uint8_t>(frame * 10);
                    p[2] = top ? 255 : 0;
                }
            }
            // Only frame 0 asks to be a key frame, yet 20 are expected below: in this mode every
            // frame is one.
            ASSERT_TRUE(movie.WriteFrame(format, bits.data(), frame % 45 == 0));
        }
        movie.Close();
    }
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const ParsedMovie m = Parse(bytes);
    EXPECT_TRUE(m.riffOk);
    EXPECT_EQ(m.handler, "MJPG");
    EXPECT_EQ(m.compression, "MJPG");
    EXPECT_EQ(m.totalFrames, 20u);
    EXPECT_EQ(m.width, 64u);
    EXPECT_EQ(m.height, 48u);
    EXPECT_EQ(m.keyFrames.size(), 20u);
    ASSERT_EQ(m.framePixels.size(), 20u);
    // 20 * 9216 / 4 = 46080 bytes: the whole file must be under a quarter of the raw frames.
    EXPECT_LT(bytes.size(), 20 * static_cast<qsizetype>(format.biSizeImage) / 4);
    for (int32_t frame : {0, 19}) {
        const std::string& jpeg = m.framePixels[frame];
        QImage picture;
        ASSERT_TRUE(picture.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size()), "JPG"));
        ASSERT_EQ(picture.size(), QSize(64, 48));
        // QImage counts rows from the top, so y = 5 is in the red half and y = 42 in the blue,
        // which holds only if the writer turned the bottom-up rows over.
        const QColor top = picture.pixelColor(32, 5), bottom = picture.pixelColor(32, 42);
        EXPECT_GT(top.red(), 200);
        EXPECT_LT(top.blue(), 60);
        EXPECT_GT(bottom.blue(), 200);
        EXPECT_LT(bottom.red(), 60);
        // Green was frame * 10, so 190 for frame 19; JPEG loss is allowed 24 either way.
        EXPECT_NEAR(top.green(), frame * 10, 24);
    }
    EXPECT_TRUE(messages.empty());

    const QString probe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (probe.isEmpty())
        return;
    QProcess p;
    p.start(probe, {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0",
                    QString::fromStdString(path)});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("mjpeg,64,48,20"));
}

// Cancelling the compression choice is silent and leaves no file; a bad
// format or a frame of another size shows its error, leaves no file, and the
// writer then refuses quietly.
TEST_F(CAVIFileTest, RefusedAndFailedMoviesLeaveNoFile)
{
    // A cancelled options prompt must fail CreateStream without any message.
    acceptOptions = false;
    {
        CAVIFile movie(path, 15);
        EXPECT_FALSE(movie.CreateStream(Frame24(4, 4)));
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(MovieExists());

    acceptOptions = true;
    DibHeader lying = Frame24(4, 4);
    // 7 disagrees with the 48 bytes a 4 by 4 frame needs.
    lying.biSizeImage = 7;
    {
        CAVIFile movie(path, 15);
        EXPECT_FALSE(movie.CreateStream(lying));
        // After the failure the writer refuses again without a second message.
        EXPECT_FALSE(movie.CreateStream(Frame24(4, 4)));
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], u"AVI: Bad param");
    EXPECT_FALSE(MovieExists());

    messages.clear();
    {
        const DibHeader format = Frame24(4, 4);
        // Four frames' worth is 192 bytes, exactly what an 8 by 8 frame claims, so the mismatched
        // write below has whole data to read.
        std::vector<uint8_t> bits(format.biSizeImage * 4);
        CAVIFile movie(path, 15);
        ASSERT_TRUE(movie.CreateStream(format));
        ASSERT_TRUE(movie.WriteFrame(format, bits.data(), true));
        EXPECT_FALSE(movie.WriteFrame(Frame24(8, 8), bits.data(), false));
        EXPECT_FALSE(movie.WriteFrame(format, bits.data(), false));
    }
    EXPECT_EQ(messages.size(), 1u);
    // The failed movie's partial file is removed, not left behind.
    EXPECT_FALSE(MovieExists());
    EXPECT_EQ(FilesInFolder(), 0);
}

// A movie the user stops early keeps the frames written so far, even when
// the writer is destroyed without being closed.
TEST_F(CAVIFileTest, AMovieStoppedEarlyKeepsItsFrames)
{
    const DibHeader format = Frame24(2, 2);
    std::vector<uint8_t> bits(format.biSizeImage, 7);
    {
        CAVIFile movie(path, 15);
        ASSERT_TRUE(movie.CreateStream(format));
        // No Close: the destructor has to finish the file.
        ASSERT_TRUE(movie.WriteFrame(format, bits.data(), true));
        ASSERT_TRUE(movie.WriteFrame(format, bits.data(), false));
    }
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ParsedMovie m = Parse(file.readAll());
    EXPECT_TRUE(m.riffOk);
    EXPECT_EQ(m.totalFrames, 2u);
    EXPECT_EQ(m.framePixels.size(), 2u);
}

TEST(AviErrorTextTest, CodesGiveTheirTexts)
{
    // Codes 102 and 104 share one text.
    EXPECT_EQ(AviErrorText(AviError(102)), AviErrorText(AviError(104)));
    EXPECT_EQ(AviErrorText(AviError(113)), u"A suitable compressor cannot be found");
    EXPECT_EQ(AviErrorText(-1),
              u"An internal error occurred while writing the file. Please try another compression type.");
    // A bare 113 differs from AviError(113), so AviError maps a code to another value before
    // lookup.
    for (int32_t unknown : {AviError(100), AviError(118), AviError(200), 0, 113})
        EXPECT_TRUE(AviErrorText(unknown).empty()) << unknown;
}

} // namespace
