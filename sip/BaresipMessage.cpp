#include "BaresipMessage.h"

#include "BaresipReplies.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// A reader of one JSON text, strict enough that a broken text is never half-believed.
class CJsonReader {
public:
    explicit CJsonReader(const std::string& text) : m_s(text) {}

    bool AtEnd()
    {
        SkipSpace();
        return m_at == m_s.size();
    }
    bool Take(char c)
    {
        SkipSpace();
        if (m_at < m_s.size() && m_s[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool Peek(char c)
    {
        SkipSpace();
        return m_at < m_s.size() && m_s[m_at] == c;
    }
    bool String(std::string* out)
    {
        if (!Take('"')) return false;
        out->clear();
        while (m_at < m_s.size()) {
            unsigned char c = static_cast<unsigned char>(m_s[m_at++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out->push_back(static_cast<char>(c));
                continue;
            }
            if (m_at >= m_s.size()) return false;
            char e = m_s[m_at++];
            switch (e) {
            case '"': case '\\': case '/': out->push_back(e); break;
            case 'b': out->push_back('\b'); break;
            case 'f': out->push_back('\f'); break;
            case 'n': out->push_back('\n'); break;
            case 'r': out->push_back('\r'); break;
            case 't': out->push_back('\t'); break;
            case 'u': {
                uint32_t cp = 0;
                if (!Hex4(&cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {  // a surrogate pair
                    uint32_t low = 0;
                    if (m_at + 1 >= m_s.size() || m_s[m_at] != '\\' || m_s[m_at + 1] != 'u') return false;
                    m_at += 2;
                    if (!Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return false;
                }
                AppendUtf8(out, cp);
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    // Any value; a boolean's value in *flag when it is one.
    bool Value(bool* isTrue, int depth = 0)
    {
        if (depth > 16) return false;
        SkipSpace();
        if (m_at >= m_s.size()) return false;
        char c = m_s[m_at];
        if (c == '"') {
            std::string ignored;
            return String(&ignored);
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++m_at;
            if (Take(close)) return true;
            do {
                if (c == '{') {
                    std::string key;
                    if (!String(&key) || !Take(':')) return false;
                }
                if (!Value(nullptr, depth + 1)) return false;
            } while (Take(','));
            return Take(close);
        }
        for (const char* word : {"true", "false", "null"}) {
            size_t n = strlen(word);
            if (m_s.compare(m_at, n, word) == 0) {
                m_at += n;
                if (isTrue) *isTrue = word[0] == 't';
                return true;
            }
        }
        size_t start = m_at;
        if (m_s[m_at] == '-') ++m_at;
        while (m_at < m_s.size() && (isdigit(static_cast<unsigned char>(m_s[m_at])) || m_s[m_at] == '.' ||
                                     m_s[m_at] == 'e' || m_s[m_at] == 'E' || m_s[m_at] == '+' || m_s[m_at] == '-'))
            ++m_at;
        return m_at > start && isdigit(static_cast<unsigned char>(m_s[m_at - 1]));
    }

private:
    void SkipSpace()
    {
        while (m_at < m_s.size() && (m_s[m_at] == ' ' || m_s[m_at] == '\t' || m_s[m_at] == '\n' || m_s[m_at] == '\r'))
            ++m_at;
    }
    bool Hex4(uint32_t* out)
    {
        if (m_at + 4 > m_s.size()) return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char h = m_s[m_at++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= h - '0';
            else if (h >= 'a' && h <= 'f') v |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') v |= h - 'A' + 10;
            else return false;
        }
        *out = v;
        return true;
    }
    static void AppendUtf8(std::string* out, uint32_t cp)
    {
        if (cp == 0) return;
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    const std::string& m_s;
    size_t m_at = 0;
};

}  // namespace

bool ParseBaresipMessage(const std::string& json, BaresipMessage* out)
{
    *out = BaresipMessage();
    BaresipMessage m;
    bool isEvent = false, isResponse = false;
    CJsonReader r(json);
    if (!r.Take('{')) return false;
    if (!r.Take('}')) {
        do {
            std::string key;
            if (!r.String(&key) || !r.Take(':')) return false;
            std::string* text = key == "class"       ? &m.eventClass
                                : key == "type"      ? &m.type
                                : key == "id"        ? &m.id
                                : key == "peeruri"   ? &m.peerUri
                                : key == "peerdisplayname" ? &m.peerName
                                : key == "accountaor" ? &m.account
                                : key == "direction" ? &m.direction
                                : key == "param"     ? &m.param
                                : key == "data"      ? &m.data
                                : key == "token"     ? &m.token
                                                     : nullptr;
            if (text && r.Peek('"')) {
                if (!r.String(text)) return false;
                continue;
            }
            bool flag = false;
            if (!r.Value(&flag)) return false;
            if (key == "event") isEvent = flag;
            else if (key == "response") isResponse = flag;
            else if (key == "ok") m.ok = flag;
        } while (r.Take(','));
        if (!r.Take('}')) return false;
    }
    if (!r.AtEnd()) return false;
    m.peerName = BaresipUnescapedName(m.peerName);
    m.kind = isEvent && !isResponse ? BaresipKind::Event : isResponse && !isEvent ? BaresipKind::Response
                                                                                    : BaresipKind::Unknown;
    *out = m;
    return true;
}
