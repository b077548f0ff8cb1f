/*
 * Drops each character that would end a mark or the text, then trims the rest at a UTF-8 character
 * boundary to the face-name limit less one byte.
 */
#include "document/MarkupFace.h"

#include "CoreUtilities/TextEncoding.h"
#include "document/DocumentParseContext.h"

std::string MarkupFace(const std::string& face)
{
    std::string out;
    for (char c : face) {
        if (c == '>' || c == '[' || c == '"' || c == '\r' || c == '\n' || c == 0)
            continue;
        out += c;
    }
    out.resize(Utf8KeptBytes(out.data(), out.size(), kFaceNameBytes - 1));
    return out;
}
