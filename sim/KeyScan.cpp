#include "KeyScan.h"

namespace vnsim {

namespace {

struct NamedKey {
    const char* name;
    uint8_t code;
};

// The handset's keys by the labels on them.
const NamedKey kKeys[] = {
    {"0", 0x1F},      {"1", 0x1E},      {"2", 0x1D},         {"3", 0x1C},      {"4", 0x1B},
    {"5", 0x1A},      {"6", 0x19},      {"7", 0x18},         {"8", 0x17},      {"9", 0x16},
    {"star", 0x15},   {"delete", 0x14}, {"hash", 0x13},      {"answer", 0x12}, {"enter", 0x11},
    {"hangup", 0x10}, {"skype", 0x35},  {"up", 0x30},        {"down", 0x31},
};

}  // namespace

int CSimKeyScan::CodeOf(const std::string& name) {
    for (const NamedKey& k : kKeys)
        if (name == k.name) return k.code;
    return -1;
}

const char* CSimKeyScan::Names() {
    return "0-9 star hash delete answer hangup enter skype up down";
}

bool CSimKeyScan::Tap(uint8_t code) {
    if (m_steps.size() + 2 > kMaxQueued) return false;
    m_steps.push_back({code, kTapScans});
    m_steps.push_back({kNoKey, kGapScans});
    return true;
}

bool CSimKeyScan::Down(uint8_t code) {
    if (m_steps.size() + 1 > kMaxQueued) return false;
    m_steps.push_back({code, -1});
    return true;
}

void CSimKeyScan::Up() {
    for (size_t i = 0; i < m_steps.size(); ++i) {
        if (m_steps[i].scans >= 0) continue;
        // The held key comes up once it has been seen down at least once more, and is seen
        // up before anything queued behind it goes down.
        m_steps[i].scans = 1;
        if (i + 1 == m_steps.size() || m_steps[i + 1].code != kNoKey)
            m_steps.insert(m_steps.begin() + static_cast<long>(i) + 1, Step{kNoKey, kGapScans});
        return;
    }
}

uint8_t CSimKeyScan::Peek() const {
    return static_cast<uint8_t>(kUnusedLines | (m_steps.empty() ? static_cast<uint8_t>(kNoKey) : m_steps.front().code));
}

uint8_t CSimKeyScan::Read() {
    ++m_scans;
    const uint8_t value = Peek();
    if (!m_steps.empty()) {
        Step& s = m_steps.front();
        if (s.scans > 0 && --s.scans == 0) m_steps.pop_front();
    }
    return value;
}

}  // namespace vnsim
