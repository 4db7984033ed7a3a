#include "BaresipWire.h"

namespace {

// A JSON string literal of `text`; false for control characters, which no command needs and
// which would end the command line that baresip builds from "command params".
bool AppendJsonString(std::string* out, const std::string& text)
{
    out->push_back('"');
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return false;
        if (c == '"' || c == '\\') out->push_back('\\');
        out->push_back(static_cast<char>(c));
    }
    out->push_back('"');
    return true;
}

}  // namespace

bool CBaresipReader::Feed(const char* data, size_t size, std::vector<std::string>* out)
{
    if (m_broken) return false;
    // The rest of an oversized frame is read past without being held.
    while (size > 0 && (m_skipLeft > 0 || m_skipComma)) {
        if (m_skipLeft > 0) {
            const size_t n = m_skipLeft < size ? m_skipLeft : size;
            m_skipLeft -= n;
            data += n;
            size -= n;
            continue;
        }
        m_skipComma = false;
        if (*data != ',') {
            m_broken = true;
            return false;
        }
        ++m_skipped;
        ++data;
        --size;
    }
    m_pending.append(data, size);
    size_t at = 0;
    for (;;) {
        size_t colon = m_pending.find(':', at);
        size_t digits = (colon == std::string::npos ? m_pending.size() : colon) - at;
        // The length: decimal digits only, no sign, no spaces.
        for (size_t i = at; i < at + digits; ++i) {
            if (m_pending[i] < '0' || m_pending[i] > '9') {
                m_broken = true;
                return false;
            }
        }
        if (digits > kBaresipMaxLengthDigits || (colon != std::string::npos && digits == 0)) {
            m_broken = true;
            return false;
        }
        if (colon == std::string::npos) break;  // the length itself is not complete yet
        const size_t length = std::stoul(m_pending.substr(at, digits));
        if (length > kBaresipMaxFrame) {
            // Read past it: what has come of it now, the rest as it comes.
            const size_t body = colon + 1;
            const size_t here = m_pending.size() - body;
            if (here >= length + 1) {
                // The whole frame and more came at once: go on after it.
                if (m_pending[body + length] != ',') {
                    m_broken = true;
                    return false;
                }
                std::string rest = m_pending.substr(body + length + 1);
                m_pending.clear();
                ++m_skipped;
                return Feed(rest.data(), rest.size(), out);
            }
            m_pending.clear();
            m_skipLeft = length - here;
            m_skipComma = true;
            return true;
        }
        if (m_pending.size() < colon + 1 + length + 1) break;  // the body or its comma is still to come
        if (m_pending[colon + 1 + length] != ',') {
            m_broken = true;
            return false;
        }
        out->push_back(m_pending.substr(colon + 1, length));
        at = colon + 1 + length + 1;
    }
    m_pending.erase(0, at);
    return true;
}

void CBaresipReader::Reset()
{
    m_pending.clear();
    m_skipLeft = 0;
    m_skipComma = false;
    m_skipped = 0;
    m_broken = false;
}

std::string BaresipCommandFrame(const std::string& command, const std::string& params, const std::string& token)
{
    if (command.empty() || command.size() + 1 + params.size() > kBaresipMaxCommand) return std::string();
    std::string json = "{\"command\":";
    if (!AppendJsonString(&json, command)) return std::string();
    if (!params.empty()) {
        json += ",\"params\":";
        if (!AppendJsonString(&json, params)) return std::string();
    }
    if (!token.empty()) {
        json += ",\"token\":";
        if (!AppendJsonString(&json, token)) return std::string();
    }
    json += '}';
    return std::to_string(json.size()) + ":" + json + ",";
}
