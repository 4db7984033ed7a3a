#include "KeyScan.h"

#include "SimClock.h"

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

void CSimKeyScan::Advance(uint64_t now) const {
    while (!m_steps.empty() && m_steps.front().us >= 0 &&
           now >= m_frontStart + static_cast<uint64_t>(m_steps.front().us)) {
        m_frontStart += static_cast<uint64_t>(m_steps.front().us);
        m_steps.pop_front();
        NoteDown();
    }
    // A finger at rest starts the next step when it is queued, not in the past.
    if (m_steps.empty()) m_frontStart = now;
}

void CSimKeyScan::NoteDown() const {
    if (!m_steps.empty() && m_steps.front().code != kNoKey) m_lastDownUs = m_frontStart;
}

void CSimKeyScan::Push(Step s) {
    Advance(SimClock::NowUs());
    m_steps.push_back(s);
    if (m_steps.size() == 1) NoteDown();
}

uint64_t CSimKeyScan::LastDownUs() const {
    Advance(SimClock::NowUs());
    return m_lastDownUs;
}

bool CSimKeyScan::Tap(uint8_t code, unsigned holdMs) {
    if (m_steps.size() + 2 > kMaxQueued) return false;
    const int64_t us = static_cast<int64_t>(holdMs) * 1000;
    Push({code, us});
    Push({kNoKey, us});
    return true;
}

bool CSimKeyScan::Down(uint8_t code) {
    if (m_steps.size() + 1 > kMaxQueued) return false;
    Push({code, -1});
    return true;
}

void CSimKeyScan::Up() {
    const uint64_t now = SimClock::NowUs();
    Advance(now);
    for (size_t i = 0; i < m_steps.size(); ++i) {
        if (m_steps[i].us >= 0) continue;
        // The held key comes up now; one still waiting behind taps is down for a tap's time.
        m_steps[i].us = i == 0 ? static_cast<int64_t>(now - m_frontStart) : static_cast<int64_t>(kDefaultTapMs) * 1000;
        if (i + 1 == m_steps.size() || m_steps[i + 1].code != kNoKey)
            m_steps.insert(m_steps.begin() + static_cast<long>(i) + 1, Step{kNoKey, static_cast<int64_t>(kDefaultTapMs) * 1000});
        return;
    }
}

uint8_t CSimKeyScan::Peek() const {
    Advance(SimClock::NowUs());
    return static_cast<uint8_t>(kUnusedLines | (m_steps.empty() ? static_cast<uint8_t>(kNoKey) : m_steps.front().code));
}

size_t CSimKeyScan::Pending() const {
    Advance(SimClock::NowUs());
    return m_steps.size();
}

uint8_t CSimKeyScan::Read() {
    ++m_scans;
    return Peek();
}

}  // namespace vnsim
