// File names as text: any bytes, as the system may give a name, read back as
// the same bytes, and the name as shown is text alone. Any text, as a name
// typed or read from settings, gives bytes that read back as that text where
// it holds no unpaired surrogate.
#include "fuzz/FuzzCheck.h"
#include "platform/PathText.h"

#include <cstdint>

namespace path_text_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = PathFromBytes(bytes);
    FuzzRequire(PathBytes(path) == bytes, "a name's bytes read back");
    const QString shown = ShownPath(path);
    FuzzRequire(PathBytes(shown) == shown.toUtf8(), "a name is shown as text alone");
    FuzzRequire(shown.size() == path.size(), "each byte held is shown as one character");
    // The bytes as UTF-16 units: text from elsewhere.
    const QString text(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2));
    if (QString::fromUtf8(text.toUtf8()) == text)
        FuzzRequire(PathFromBytes(PathBytes(text)) == text, "text that is UTF-8 reads back");
    return 0;
}

}  // namespace path_text_fuzz
