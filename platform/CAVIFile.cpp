/*
 * Writes an AVI 1.0 movie with one video stream, of uncompressed DIB frames or Motion JPEG, to a
 * QSaveFile that replaces the target only when the whole movie is committed. The constructor opens
 * the file; CreateStream checks the format, asks for the compressor and writes provisional
 * headers; WriteFrame appends one chunk per frame and records its index entry; Close appends the
 * idx1 index, rewrites the headers in place with the final counts and commits. The good flag is
 * shared by every step: the first failure shows one message and clears it, after which later calls
 * do nothing and the file is cancelled.
 */
#include "platform/CAVIFile.h"

#include "platform/MessageBox.h"
#include "platform/SaveFileCommit.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QInputDialog>
#include <QSaveFile>
#include <QString>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// Guards OptionsHook, which SetAviOptionsHook sets and AskOptions reads, possibly from different
// threads.
std::mutex HookLock;
AviOptionsHook OptionsHook;

// The avih flag saying an idx1 index follows the movi list, and the index flag marking a key
// frame.
constexpr uint32_t kAviHasIndex = 0x10;
constexpr uint32_t kIndexKeyFrame = 0x10;
// The headers before the first frame: RIFF, hdrl with avih, strl with strh
// and strf, and the movi list's header.
constexpr int32_t kHeaderBytes = 224;
// Position of the movi type code: index offsets count from here, and the movi list's size counts
// from here to the end of the frames.
constexpr int32_t kMoviTypeOffset = 220;
// Readers of 1.0 files take the RIFF size as signed.
constexpr int64_t kLargestFile = 0x7FFFFFFF;

struct ErrorText {
    int32_t n;
    const char16_t* text;
};

// Each n is turned into a code through AviErrorText's call to AviError; a code not listed gives
// empty text.
constexpr ErrorText kErrorTexts[] = {
    {101, u"Compression is not supported for this type of data. Please try another compression type."},
    {102, u"The AVI file could not be created. Please try another compression format."},
    {103, u"AVI: Memory"},
    {104, u"The AVI file could not be created. Please try another compression format."},
    {105, u"AVI: Bad flags"},
    {106, u"AVI: Bad param"},
    {107, u"AVI: Bad size"},
    {108, u"AVI: bad handle"},
    {109, u"AVI: file read"},
    {110, u"AVI: file write"},
    {111, u"AVI: file open"},
    {112, u"AVI: compressor"},
    {113, u"A suitable compressor cannot be found"},
    {114, u"AVI: read only"},
    {115, u"AVI: no data"},
    {116, u"AVI: buffer too small"},
    {117, u"AVI: can't compress"},
    {198, u"AVI: user abort"},
    {199, u"A problem occurred while compressing the data."},
};

// Little endian: low byte first, as every RIFF field is stored.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The literal's fifth char is its terminator and is not written.
void PutCode(std::vector<uint8_t>& out, const char (&code)[5])
{
    // Byte by byte: GCC's instrumented builds take a range insert into the
    // empty index for an overflow and warn.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(code[i]));
}

int32_t RowBytes(const DibHeader& f)
{
    // DIB rows are padded to a multiple of four bytes: width 3 at 24 bits gives 9 bytes, stored as
    // 12.
    return ((f.biWidth * (f.biBitCount / 8)) + 3) & ~3;
}

// What the writer can store: an uncompressed bottom-up frame of 24 or 32
// bits whose image size matches its rows.
bool IsWritableFormat(const DibHeader& f)
{
    // Width and height are bounded to fit the 16-bit frame rectangle in strh; positive height
    // means bottom-up rows. A 3 by 2 frame at 24 bits must state 12 * 2 = 24 image bytes.
    return f.biSize == sizeof(DibHeader) && f.biWidth > 0 && f.biHeight > 0 && f.biWidth <= 32767 &&
           f.biHeight <= 32767 && f.biPlanes == 1 && (f.biBitCount == 24 || f.biBitCount == 32) &&
           f.biCompression == kDibRgb && f.biClrUsed == 0 &&
           static_cast<int64_t>(f.biSizeImage) == static_cast<int64_t>(RowBytes(f)) * f.biHeight;
}

// JPEG quality of Motion JPEG frames: graphs keep their thin lines sharp.
constexpr int kJpegQuality = 90;

bool ShowOptionsDialog(AviCompressor& choice)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // No dialog without a widget application or off its thread: true keeps the full-frame choice
    // AskOptions set before.
    if (!app || QThread::currentThread() != app->thread())
        return true;
    const QStringList names = {QStringLiteral("Full Frames (Uncompressed)"),
                               QStringLiteral("Motion JPEG (smaller, for most players)")};
    bool ok = false;
    const QString picked =
        QInputDialog::getItem(nullptr, QStringLiteral("Video Compression"), QStringLiteral("Compressor:"), names, 0,
                              false, &ok);
    // Cancelling returns ok false, and the choice falls back to full frames either way.
    choice = picked == names[1] ? AviCompressor::MotionJpeg : AviCompressor::FullFrames;
    return ok;
}

bool AskOptions(AviCompressor& choice)
{
    // Set first so that a hook, and the no-dialog path, start from full frames.
    choice = AviCompressor::FullFrames;
    {
        std::lock_guard<std::mutex> hold(HookLock);
        // The hook runs under the lock, so calling SetAviOptionsHook from inside it would deadlock
        // on this non-recursive mutex.
        if (OptionsHook)
            return OptionsHook(choice);
    }
    return ShowOptionsDialog(choice);
}

uint32_t FourCC(const char (&code)[5])
{
    // The first char becomes the lowest byte, so the code reads in order in the file; code[3] is
    // widened before the shift so a byte above 127 stays clear of int's sign bit.
    return static_cast<uint8_t>(code[0]) | (static_cast<uint8_t>(code[1]) << 8) |
           (static_cast<uint8_t>(code[2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}

} // namespace

std::u16string AviErrorText(int32_t code)
{
    if (code == -1)
        return u"An internal error occurred while writing the file. Please try another compression type.";
    for (const ErrorText& e : kErrorTexts) {
        if (code == AviError(e.n))
            return e.text;
    }
    return {};
}

void SetAviOptionsHook(AviOptionsHook hook)
{
    std::lock_guard<std::mutex> hold(HookLock);
    OptionsHook = std::move(hook);
}

CAVIFile::CAVIFile(const std::string& utf8Path, int32_t rate) : path(utf8Path), frameRate(rate)
{
    // A rate below 1 fails before any file is opened, leaving file null, so CreateStream, Close
    // and Discard do nothing further.
    if (frameRate < 1) {
        Fail(AviError(106));
        return;
    }
    file = std::make_unique<QSaveFile>(QString::fromStdString(path));
    // Cleared so that WriteFailureCause sees only this open's error.
    errno = 0;
    if (!file->open(QIODevice::WriteOnly))
        FailFile(WriteFailureCause(*file, errno));
}

CAVIFile::~CAVIFile()
{
    Destruct();
}

bool CAVIFile::Fail(int32_t code)
{
    // Only the first failure shows a message; good is false from then on.
    if (good)
        ShowMessageBox(AviErrorText(code), u"Vellumor", MessageBoxIcon::Error);
    good = false;
    return false;
}

bool CAVIFile::FailFile(const QString& cause)
{
    // The file's own cause, in the words a document save uses.
    if (good)
        ShowMessageBox(QStringLiteral("File could not be saved: %1")
                           .arg(cause.isEmpty() ? QStringLiteral("the file could not be written") : cause)
                           .toStdU16String(),
                       u"Vellumor", MessageBoxIcon::Error);
    good = false;
    return false;
}

bool CAVIFile::WriteBytes(const void* data, int64_t size)
{
    errno = 0;
    // A short write counts as a failure; FailFile runs only then, and returns false.
    return file->write(static_cast<const char*>(data), size) == size || FailFile(WriteFailureCause(*file, errno));
}

bool CAVIFile::WriteHeaders(uint32_t moviBytes)
{
    // Called twice with the same layout, from CreateStream and from Close after seek(0), so the
    // second call overwrites exactly the first's bytes.
    const uint32_t frames = static_cast<uint32_t>(frameIndex);
    const uint32_t indexBytes = 8 + 16 * frames;
    std::vector<uint8_t> h;
    h.reserve(kHeaderBytes);
    PutCode(h, "RIFF");
    // The file size less the RIFF header's 8 bytes: two frames of 100 bytes give moviBytes 4 + 2 *
    // 108 = 220 and 220 + 220 + 40 - 8 = 472, for a 480-byte file.
    Put32(h, static_cast<uint32_t>(kMoviTypeOffset + moviBytes + indexBytes - 8));
    PutCode(h, "AVI ");
    PutCode(h, "LIST");
    Put32(h, 192);
    PutCode(h, "hdrl");
    PutCode(h, "avih");
    Put32(h, 56);
    const bool jpeg = compressor == AviCompressor::MotionJpeg;
    // Motion JPEG frames vary in size, so the suggested buffer is the largest written;
    // uncompressed frames all take biSizeImage bytes.
    const uint32_t buffer = jpeg ? largestFrame : format.biSizeImage;
    // Microseconds per frame: 30 frames a second give 33333.
    Put32(h, static_cast<uint32_t>(1000000 / frameRate));
    Put32(h, buffer * static_cast<uint32_t>(frameRate));
    // Padding granularity, then the flags, the frame count, no initial frames, one stream and the
    // buffer size.
    Put32(h, 0);
    Put32(h, kAviHasIndex);
    Put32(h, frames);
    Put32(h, 0);
    Put32(h, 1);
    Put32(h, buffer);
    Put32(h, static_cast<uint32_t>(format.biWidth));
    Put32(h, static_cast<uint32_t>(format.biHeight));
    for (int32_t i = 0; i < 4; ++i)
        Put32(h, 0);
    PutCode(h, "LIST");
    Put32(h, 116);
    PutCode(h, "strl");
    PutCode(h, "strh");
    Put32(h, 56);
    PutCode(h, "vids");
    Put32(h, jpeg ? FourCC("MJPG") : 0); // handler
    Put32(h, 0);                  // flags
    Put32(h, 0);                  // priority and language
    Put32(h, 0);                  // initial frames
    Put32(h, 1);                  // scale
    // The rate over a scale of 1 gives frames per second.
    Put32(h, static_cast<uint32_t>(frameRate));
    Put32(h, 0);                  // start
    Put32(h, frames);             // length
    Put32(h, buffer);             // suggested buffer size
    Put32(h, 0xFFFFFFFF);         // quality: the default
    Put32(h, 0);                  // sample size
    // The frame rectangle: left and top 0, right and bottom the size.
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, static_cast<uint32_t>(format.biWidth));
    Put16(h, static_cast<uint32_t>(format.biHeight));
    PutCode(h, "strf");
    Put32(h, sizeof(DibHeader));
    DibHeader stored = format;
    if (jpeg) {
        // What the decoder gives back: 24-bit frames of the same size.
        stored.biCompression = FourCC("MJPG");
        stored.biBitCount = 24;
        stored.biSizeImage = static_cast<uint32_t>(format.biWidth * format.biHeight * 3);
    }
    const size_t at = h.size();
    h.resize(at + sizeof(DibHeader));
    std::memcpy(h.data() + at, &stored, sizeof(DibHeader));
    PutCode(h, "LIST");
    Put32(h, moviBytes);
    PutCode(h, "movi");
    return WriteBytes(h.data(), static_cast<int64_t>(h.size()));
}

bool CAVIFile::CreateStream(const DibHeader& f)
{
    // Only one stream per file, and only while the file is open and nothing has failed.
    if (!good || !file || streamCreated)
        return false;
    if (!IsWritableFormat(f))
        return Fail(AviError(106));
    if (!AskOptions(compressor)) {
        // A cancelled choice is not an error: no message.
        good = false;
        return false;
    }
    format = f;
    // Resolution and important colours are cleared whatever the caller passed.
    format.biXPelsPerMeter = format.biYPelsPerMeter = 0;
    format.biClrImportant = 0;
    // The counts and sizes are written again when the movie is closed.
    if (!WriteHeaders(4))
        return false;
    streamCreated = true;
    return true;
}

bool CAVIFile::WriteFrame(const DibHeader& f, const void* bits, bool keyFrame)
{
    if (!good || !streamCreated)
        return false;
    // Every frame must match the stream's format exactly; uncompressed frames are written as
    // given.
    if (!bits || f.biSizeImage != format.biSizeImage || f.biWidth != format.biWidth || f.biHeight != format.biHeight)
        return Fail(AviError(106));
    const bool jpeg = compressor == AviCompressor::MotionJpeg;
    std::vector<uint8_t> picture;
    if (jpeg && !EncodeFrame(bits, picture))
        return Fail(AviError(199));
    const void* data = jpeg ? static_cast<const void*>(picture.data()) : bits;
    const uint32_t length = jpeg ? static_cast<uint32_t>(picture.size()) : f.biSizeImage;
    // Chunks are padded to even length: 101 bytes take 8 + 101 + 1 = 110.
    const int64_t chunk = 8 + static_cast<int64_t>(length) + (length & 1);
    // The index Close will append, 16 bytes per frame, is counted now so that the finished file
    // stays within the limit.
    const int64_t indexBytes = 8 + 16 * (static_cast<int64_t>(frameIndex) + 1);
    if (file->pos() + chunk + indexBytes > kLargestFile)
        return FailFile(QStringLiteral("the movie has reached the largest size a movie file holds"));
    // The first frame, written at 224, has offset 4.
    const uint32_t offset = static_cast<uint32_t>(file->pos() - kMoviTypeOffset);
    std::vector<uint8_t> head;
    // Stream 0's chunk code: db for uncompressed frames, dc for compressed ones.
    PutCode(head, jpeg ? "00dc" : "00db");
    Put32(head, length);
    const uint8_t pad = 0;
    if (!WriteBytes(head.data(), 8) || !WriteBytes(data, length) || ((length & 1) && !WriteBytes(&pad, 1)))
        return false;
    // Every JPEG picture stands alone.
    index.push_back({keyFrame || jpeg ? kIndexKeyFrame : 0, offset, length});
    largestFrame = std::max(largestFrame, length);
    ++frameIndex;
    return true;
}

bool CAVIFile::EncodeFrame(const void* bits, std::vector<uint8_t>& jpeg) const
{
    // The DIB's rows run bottom up, in blue, green, red order.
    const QImage::Format layout = format.biBitCount == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888;
    // dib only borrows the caller's bits; mirrored makes an owned top-down copy for the encoder.
    const QImage dib(static_cast<const uchar*>(bits), format.biWidth, format.biHeight, RowBytes(format), layout);
    const QImage upright = dib.mirrored(false, true);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (upright.isNull() || !buffer.open(QIODevice::WriteOnly) || !upright.save(&buffer, "JPG", kJpegQuality))
        return false;
    jpeg.assign(bytes.begin(), bytes.end());
    // An empty encoding counts as a failure too.
    return !jpeg.empty();
}

void CAVIFile::Close()
{
    // No file: the constructor failed on the rate, or the movie was already closed or discarded.
    if (!file)
        return;
    if (good && streamCreated) {
        std::vector<uint8_t> idx;
        PutCode(idx, "idx1");
        Put32(idx, static_cast<uint32_t>(16 * index.size()));
        for (const IndexEntry& e : index) {
            PutCode(idx, compressor == AviCompressor::MotionJpeg ? "00dc" : "00db");
            Put32(idx, e.flags);
            Put32(idx, e.offset);
            Put32(idx, e.length);
        }
        // Taken before the index is written: the movi list runs from the movi code to here.
        const int64_t moviEnd = file->pos();
        // Each step runs only if the one before succeeded, and any failure goes through FailFile
        // and clears good.
        if (WriteBytes(idx.data(), static_cast<int64_t>(idx.size())) &&
            (file->seek(0) || FailFile(WriteFailureCause(*file, errno))) &&
            WriteHeaders(static_cast<uint32_t>(moviEnd - kMoviTypeOffset)))
            if (const QString cause = CommitSaveFile(*file); !cause.isEmpty())
                FailFile(cause);
    }
    // A movie that is not whole never takes the movie's name.
    if (file && !good)
        file->cancelWriting();
    // A QSaveFile destroyed without commit discards its temporary file, as with a good movie that
    // never got a stream.
    file.reset();
    // With file null and good false, a second Close, Discard or Destruct does nothing.
    good = false;
}

void CAVIFile::Discard()
{
    if (file)
        file->cancelWriting();
    file.reset();
    good = false;
}

// Called from the destructor, so a movie left open is finished or thrown away when its object
// goes.
void CAVIFile::Destruct()
{
    // A good movie closed early keeps its frames; a failed one leaves
    // nothing.
    if (good)
        Close();
    else
        Discard();
}
