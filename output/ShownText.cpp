/*
 * Makes outside text fit for one line of a message. The text is decoded one UTF-8 sequence at a
 * time; each is either copied unchanged or, if it is a control character or malformed, written as
 * escapes of its bytes. Decoding comes first because some control characters take several bytes,
 * which no test of single bytes would recognise.
 */
#include "ShownText.h"

#include <cstdint>

namespace {
const char HexDigits[] = "0123456789abcdef";

void AppendEscapedBytes(std::string& out, const std::string& text, size_t from, size_t count)
{
    for (size_t n = from; n < from + count; ++n) {
        const auto byte = static_cast<unsigned char>(text[n]);
        switch (byte) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\x";
            // The high half of the byte comes first: 0x1b gives \x1b.
            out += HexDigits[byte >> 4];
            out += HexDigits[byte & 15];
        }
    }
}

// Length of the well-formed UTF-8 sequence at text[at] (1 ... 4), with its
// code point; 0 if the bytes there are not one.
size_t DecodeUtf8(const std::string& text, size_t at, uint32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong forms, so
    // none of them is a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t n = 1; n < length; ++n) {
        const auto next = static_cast<unsigned char>(text[at + n]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each further byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate)
        return 0;
    return length;
}

// Characters that move the cursor, end a line or reorder what follows.
bool IsControl(uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
           c == 0x2028 || c == 0x2029 ||              // line and paragraph separators
           (c >= 0x202A && c <= 0x202E) ||            // bidirectional embeddings and overrides
           (c >= 0x2066 && c <= 0x2069);              // bidirectional isolates
}
}  // namespace

std::string Escaped(const std::string& text)
{
    std::string out;
    for (size_t n = 0; n < text.size();) {
        uint32_t codePoint = 0;
        const size_t length = DecodeUtf8(text, n, codePoint);
        if (length == 0) {
            AppendEscapedBytes(out, text, n, 1);
            // Only one byte is passed over, so a valid character right after a stray lead byte is
            // still shown.
            n += 1;
            continue;
        }
        // U+2028 is three bytes long and comes out as \xe2\x80\xa8.
        if (IsControl(codePoint))
            AppendEscapedBytes(out, text, n, length);
        else
            out.append(text, n, length);
        n += length;
    }
    return out;
}

std::string Shown(const std::string& text)
{
    return "'" + Escaped(text) + "'";
}
