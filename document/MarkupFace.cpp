#include "document/MarkupFace.h"

#include "document/DocumentParseContext.h"

std::string MarkupFace(const std::string& face)
{
    std::string out;
    for (char c : face) {
        if (c == '>' || c == '[' || c == '"' || c == '\r' || c == '\n' || c == 0)
            continue;
        out += c;
    }
    const size_t longest = kFaceNameBytes - 1;
    if (out.size() > longest) {
        size_t cut = longest;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}
