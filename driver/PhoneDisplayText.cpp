#include "PhoneDisplayText.h"

#include <cstdint>

namespace {

// U+00C0..U+00FF and U+0100..U+017F: the base letter, or 0 for a sign (shown as '?') or a
// ligature (below).
const char kLatin1[] = "AAAAAA\0CEEEEIIIIDNOOOOO\0OUUUUY\0\0aaaaaa\0ceeeeiiiidnooooo\0ouuuuy\0y";
const char kLatinExtendedA[] = "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOo"
                               "\0\0RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof kLatin1 - 1 == 64, "one entry per code point of U+00C0..U+00FF");
static_assert(sizeof kLatinExtendedA - 1 == 128, "one entry per code point of U+0100..U+017F");

// The next code point of `s` from `at` (moved past it); false for a byte that starts none
// (at moves one byte on).
bool NextCodePoint(const std::string& s, size_t* at, uint32_t* cp)
{
    const unsigned char c = static_cast<unsigned char>(s[*at]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || *at + length > s.size()) {
        ++*at;
        return false;
    }
    uint32_t v = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char k = static_cast<unsigned char>(s[*at + i]);
        if ((k & 0xC0) != 0x80) {
            ++*at;
            return false;
        }
        v = (v << 6) | (k & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kSmallest[length] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        ++*at;  // overlong or no character
        return false;
    }
    *at += length;
    *cp = v;
    return true;
}

// Characters that separate words without a glyph of their own: a tab, the line breaks (CR, LF,
// NEL, the line and paragraph separators) and every kind of space.
bool IsSpacing(uint32_t cp)
{
    return cp == '\t' || cp == '\n' || cp == '\r' || cp == 0x0B || cp == 0x0C || cp == 0x85 || cp == 0xA0 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Format characters that are never seen: the soft hyphen, zero-width space, non-joiner and
// joiner, the direction marks and embeddings, the word joiner and invisible operators, and the
// byte-order mark (a zero-width no-break space).
bool IsInvisible(uint32_t cp)
{
    return cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
}

// What the receiver shows for one code point ("" for nothing).
std::string Shown(uint32_t cp)
{
    if (cp >= 0x20 && cp < 0x7F) return std::string(1, static_cast<char>(cp));
    if (IsSpacing(cp)) return " ";
    if (IsInvisible(cp)) return "";
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return "";  // control characters
    if (cp >= 0x300 && cp <= 0x36F) return "";                            // combining accents
    switch (cp) {
    case 0x2026: return "...";
    case 0xC6: return "AE";
    case 0xE6: return "ae";
    case 0xDE: return "Th";
    case 0xFE: return "th";
    case 0xDF: return "ss";
    case 0x152: return "OE";
    case 0x153: return "oe";
    case 0x132: return "IJ";
    case 0x133: return "ij";
    case 0x2018: case 0x2019: case 0x201A: return "'";
    case 0x201C: case 0x201D: case 0x201E: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: return "-";
    default: break;
    }
    if (cp >= 0xC0 && cp <= 0xFF && kLatin1[cp - 0xC0]) return std::string(1, kLatin1[cp - 0xC0]);
    if (cp >= 0x100 && cp <= 0x17F && kLatinExtendedA[cp - 0x100]) return std::string(1, kLatinExtendedA[cp - 0x100]);
    return "?";
}

}  // namespace

std::string PhoneDisplayText(const std::string& utf8, size_t width)
{
    std::string out;
    for (size_t at = 0; at < utf8.size() && out.size() < width;) {
        uint32_t cp = 0;
        const bool isChar = NextCodePoint(utf8, &at, &cp);
        // CR LF is one line break, so one space.
        if (isChar && cp == '\r' && at < utf8.size() && utf8[at] == '\n') ++at;
        out += isChar ? Shown(cp) : "?";
    }
    if (out.size() > width) out.resize(width);
    return out;
}
