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
    m_pending.append(data, size);
    size_t at = 0;
    for (;;) {
        size_t colon = m_pending.find(':', at);
        size_t digits = (colon == std::string::npos ? m_pending.size() : colon) - at;
        // The length: one to five digits (kBaresipMaxFrame has five), no sign, no spaces.
        for (size_t i = at; i < at + digits; ++i) {
            if (m_pending[i] < '0' || m_pending[i] > '9') {
                m_broken = true;
                return false;
            }
        }
        if (digits > 5 || (colon != std::string::npos && digits == 0)) {
            m_broken = true;
            return false;
        }
        if (colon == std::string::npos) break;  // the length itself is not complete yet
        size_t length = std::stoul(m_pending.substr(at, digits));
        if (length > kBaresipMaxFrame) {
            m_broken = true;
            return false;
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
