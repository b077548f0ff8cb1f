#include "platform/PathText.h"

#include "CoreUtilities/TextEncoding.h"

#include <sys/stat.h>

namespace {

constexpr char16_t kFirstHeldByte = 0xDC80;
constexpr char16_t kLastHeldByte = 0xDCFF;

// The length of the UTF-8 sequence its lead byte begins, 0 for no lead.
int SequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

// A held byte: a low surrogate in the range, not after a high one.
bool IsHeldByte(const QString& path, qsizetype i)
{
    const char16_t c = path.at(i).unicode();
    return c >= kFirstHeldByte && c <= kLastHeldByte && (i == 0 || !path.at(i - 1).isHighSurrogate());
}

}  // namespace

QString PathFromBytes(const QByteArray& bytes)
{
    QString path;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = at + bytes.size();
    while (at < end) {
        const int length = SequenceLength(*at);
        if (length > 0 && end - at >= length && IsLegalUtf8Sequence(at, length)) {
            // Decoded here: the toolkit's decoders drop a byte order mark at
            // the start of what they are given, a character of the name.
            char32_t code = length == 1 ? *at : *at & (0x7F >> length);
            for (int k = 1; k < length; ++k)
                code = code << 6 | (at[k] & 0x3F);
            if (QChar::requiresSurrogates(code)) {
                path += QChar(QChar::highSurrogate(code));
                path += QChar(QChar::lowSurrogate(code));
            } else {
                path += QChar(static_cast<char16_t>(code));
            }
            at += length;
        } else {
            path += QChar(static_cast<char16_t>(0xDC00 + *at++));
        }
    }
    return path;
}

QByteArray PathBytes(const QString& path)
{
    QByteArray bytes;
    qsizetype run = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsHeldByte(path, i))
            continue;
        bytes += path.mid(run, i - run).toUtf8();
        if (i < path.size())
            bytes += static_cast<char>(path.at(i).unicode() - 0xDC00);
        run = i + 1;
    }
    return bytes;
}

bool PathExists(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::lstat(PathBytes(path).constData(), &info) == 0;
}

QString ShownPath(const QString& path)
{
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (IsHeldByte(path, i))
            shown[i] = QChar(0xFFFD);
    }
    return shown;
}
