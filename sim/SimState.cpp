// The state snapshot and the trace as the control channel shows them (JSON).
#include "Simulator.h"

#include "SimJson.h"

#include <cstdio>

namespace vnsim {

std::string CSimulator::BuildState() {
    std::string o = "{";
    char buf[256];
    const unsigned pid = m_device ? m_device->ProductId() : 0;
    std::snprintf(buf, sizeof buf, "\"product\":%u,\"window\":%llu,\"opened\":%s", pid,
                  static_cast<unsigned long long>(m_window), JsonBool(m_opened));
    o += buf;
    std::snprintf(buf, sizeof buf, ",\"unplugged_us\":%llu,\"closed_us\":%llu",
                  static_cast<unsigned long long>(m_unpluggedUs), static_cast<unsigned long long>(m_closedUs));
    o += buf;
    const bool offhook = m_device && m_device->OffHook();
    const bool ringing = m_device && m_device->Ringing();
    const bool ringer = m_device && m_device->Ringer();
    std::snprintf(buf, sizeof buf, ",\"offhook\":%s,\"ringing\":%s,\"ringer\":%s", JsonBool(offhook), JsonBool(ringing),
                  JsonBool(ringer));
    o += buf;
    const ToneInfo t = m_device ? m_device->Tone() : ToneInfo();
    o += ",\"tone\":{\"on\":";
    o += JsonBool(t.on);
    o += ",\"f1\":";
    JsonAppendNumber(o, t.f1);
    o += ",\"f2\":";
    JsonAppendNumber(o, t.f2);
    o += ",\"on_s\":";
    JsonAppendNumber(o, t.on_s);
    o += ",\"off_s\":";
    JsonAppendNumber(o, t.off_s);
    o += '}';
    std::snprintf(buf, sizeof buf, ",\"rejected_requests\":%llu,\"calls_not_open\":%llu",
                  static_cast<unsigned long long>(m_rejected), static_cast<unsigned long long>(m_unopenedCalls));
    o += buf;
    o += ",\"last_rejection\":" + JsonString(m_lastRejection);
    std::snprintf(buf, sizeof buf,
                  ",\"mixer\":{\"speaker\":%u,\"mic\":%u,\"speaker_mute\":%s,\"mic_mute\":%s,\"open\":%s,"
                  "\"window\":%llu}",
                  m_mixer.speakerVolume, m_mixer.micVolume, JsonBool(m_mixer.speakerMute), JsonBool(m_mixer.micMute),
                  JsonBool(m_mixer.open), static_cast<unsigned long long>(m_mixer.notifyWindow));
    o += buf;
    o += ",\"text\":" + JsonString(m_device ? m_device->TextReceiver().LastText() : std::string());
    o += ",\"text_us\":" + std::to_string(m_device ? m_device->TextReceiver().LastTextUs() : 0);
    o += ",\"texts\":[";
    if (m_device) {
        bool first = true;
        for (const std::string& s : m_device->TextReceiver().Texts()) {
            if (!first) o += ',';
            first = false;
            JsonAppendString(o, s);
        }
    }
    o += ']';
    std::snprintf(buf, sizeof buf, ",\"buzzer\":{\"on\":%s,\"hz\":%u}", JsonBool(m_device && m_device->BuzzerOn()),
                  m_device ? static_cast<unsigned>(m_device->BuzzerHz()) : 0u);
    o += buf;
    o += ",\"keys_sent\":[";
    for (size_t i = 0; i < m_keysSent.size(); ++i) {
        if (i) o += ',';
        o += std::to_string(m_keysSent[i]);
    }
    o += "],\"key_tones\":[";
    for (size_t i = 0; i < m_keyTones.size(); ++i) {
        if (i) o += ',';
        o += std::to_string(m_keyTones[i]);
    }
    o += ']';
    o += ",\"serial\":" + JsonString(m_serial);
    o += ",\"audio_device\":" + JsonString(m_audioDevice);
    std::snprintf(buf, sizeof buf, ",\"calls\":%llu,\"history_bytes\":%llu", static_cast<unsigned long long>(m_calls),
                  static_cast<unsigned long long>(DoHistoryBytes()));
    o += buf;
    if (CSimEeprom93C46* eeprom = m_device ? m_device->Eeprom() : nullptr) {
        std::snprintf(buf, sizeof buf, ",\"eeprom_write_cycle_ms\":%u,\"eeprom_busy\":%s,\"eeprom_write_enabled\":%s",
                      eeprom->WriteCycleMs(), JsonBool(eeprom->Busy()), JsonBool(eeprom->WriteEnabled()));
        o += buf;
    }
    if (m_device) m_device->AppendStateJson(o);
    o += '}';
    return o;
}

void CSimulator::AppendTraceLine(std::string& out, const TraceEntry& e) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "{\"seq\":%llu,\"op\":%d,\"p1\":%lld,\"p2\":%lld,",
                  static_cast<unsigned long long>(e.seq), e.op, static_cast<long long>(e.p1),
                  static_cast<long long>(e.p2));
    out += buf;
    if (!e.data.empty()) {
        out += "\"data\":";
        out += e.data;
        out += ',';
    }
    out += "\"result\":";
    out += std::to_string(e.result);
    out += "}\n";
}

uint64_t CSimulator::HeapTextBytes(const std::string& text) {
    const char* inside = reinterpret_cast<const char*>(&text);
    const bool onHeap = text.data() < inside || text.data() >= inside + sizeof text;
    return onHeap ? text.capacity() + 1 : 0;
}

uint64_t CSimulator::DoHistoryBytes() const {
    uint64_t bytes = m_trace.size() * sizeof(TraceEntry) + m_traceDataBytes;
    bytes += (m_keysSent.size() + m_keyTones.size()) * sizeof(int);
    if (m_device) {
        const std::deque<std::string>& texts = m_device->TextReceiver().Texts();
        bytes += texts.size() * sizeof(std::string);
        for (const std::string& text : texts) bytes += HeapTextBytes(text);
    }
    return bytes;
}

std::string CSimulator::TraceText(bool clear) {
    std::string out;
    const size_t n = m_trace.size();
    out.reserve(n * 64);
    for (size_t k = 0; k < n; ++k) AppendTraceLine(out, m_trace[(m_traceHead + k) % n]);
    if (clear) {
        m_trace.clear();
        m_traceHead = 0;
        m_traceDataBytes = 0;
    }
    if (!out.empty()) out.pop_back();  // the reply carries no trailing newline
    return out;
}

}  // namespace vnsim
