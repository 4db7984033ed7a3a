// The driver calls: every operation of VnIpSysCall, checked as the hardware and the kernel
// driver would check it, and recorded in the trace.
#include "Simulator.h"

#include "SimClock.h"
#include "SimJson.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace vnsim {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Copies a zero-terminated text of at most max bytes from the caller's memory.
std::string CallerText(const char* p, size_t max) {
    if (!p) return std::string();
    size_t n = 0;
    while (n < max && p[n]) ++n;
    return std::string(p, n);
}

}  // namespace

bool CSimulator::NeedsOpenDevice(int op) {
    switch (op) {
    case VNOP_VENDOR_REQUEST:
    case VNOP_READ_DIRECT:
    case VNOP_WRITE_DIRECT:
    case VNOP_WRITE_INDIRECT:
    case VNOP_GET_EVENT:
    case VNOP_GET_SERIAL:
    case VNOP_KEY_TONE:
    case VNOP_LINE_ON_HOOK:
    case VNOP_LINE_OFF_HOOK:
    case VNOP_START_GATEWAY:
    case VNOP_SET_PHONE_PATH:
    case VNOP_ENABLE_ECHO:
    case VNOP_RESET_ECHO:
    case VNOP_ENABLE_GAIN:
    case VNOP_GET_HARDWARE_ID:
        return true;
    default:
        return false;
    }
}

int CSimulator::Call(int op, VnArg p1, VnArg p2) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::string data;
    const bool refused = op >= 0 && op < 64 && ((m_refusedOps >> op) & 1);
    if (refused) data = "{\"refused\":true}";
    int result = 0;
    if (refused) {
    } else if (NeedsOpenDevice(op) && !m_opened) {
        // A driver library refuses traffic to a device it has not opened (or has closed).
        ++m_unopenedCalls;
        data = "{\"not_open\":true}";
    } else {
        result = DoCall(op, p1, p2, &data);
    }
    Record(op, p1, p2, result, std::move(data));
    return result;
}

void CSimulator::Record(int op, VnArg p1, VnArg p2, int result, std::string&& data) {
    ++m_calls;
    TraceEntry e{m_calls, op, static_cast<int64_t>(p1), static_cast<int64_t>(p2), result, std::move(data)};
    if (m_traceListener) {
        std::string line;
        AppendTraceLine(line, e);
        m_traceListener(line);
    }
    m_traceDataBytes += HeapTextBytes(e.data);
    if (m_trace.size() < m_traceCapacity) {
        m_trace.push_back(std::move(e));
    } else {
        m_traceDataBytes -= HeapTextBytes(m_trace[m_traceHead].data);
        m_trace[m_traceHead] = std::move(e);
        m_traceHead = (m_traceHead + 1) % m_traceCapacity;
    }
}

int CSimulator::Reject(const char* why, std::string* data) {
    ++m_rejected;
    m_lastRejection = why;
    *data += ",\"rejected\":";
    JsonAppendString(*data, why);
    *data += '}';
    return 0;
}

int CSimulator::VendorRequest(VnArg p2, std::string* data) {
    const VendorRequestBlock* block = reinterpret_cast<const VendorRequestBlock*>(p2);
    if (!block) {
        *data = "{\"req\":null";
        return Reject("null request block", data);
    }
    const VendorSetup& s = block->setup;
    char head[96];
    std::snprintf(head, sizeof head, "{\"req\":%u,\"dir\":\"%s\",\"reg\":%u,\"len\":%u", s.request,
                  s.direction == VENDOR_DIR_READ ? "r" : (s.direction == VENDOR_DIR_WRITE ? "w" : "?"),
                  static_cast<unsigned>(s.index), static_cast<unsigned>(s.length));
    *data = head;

    if (s.request != VENDOR_REQ_CHIP_REGS && s.request != VENDOR_REQ_BURST)
        return Reject("unknown request code", data);
    if (s.direction != VENDOR_DIR_READ && s.direction != VENDOR_DIR_WRITE)
        return Reject("bad direction", data);
    if (s.direction == VENDOR_DIR_WRITE && s.marker != VENDOR_WRITE_MARKER)
        return Reject("write without the write marker", data);
    if (s.direction == VENDOR_DIR_READ && s.marker == VENDOR_WRITE_MARKER)
        return Reject("read carrying the write marker", data);
    if (s.request == VENDOR_REQ_BURST && s.direction != VENDOR_DIR_WRITE)
        return Reject("burst must be a write", data);
    if (s.length != block->length) return Reject("length differs from block length", data);
    if (s.length == 0) return Reject("zero length", data);
    if (s.length > 255) return Reject("length above 255", data);
    if (s.index > 255) return Reject("register number above 255", data);
    if (!block->data) return Reject("null data pointer", data);

    if (!m_device) {
        *data += ",\"error\":\"no device\"}";
        return 0;
    }
    const uint8_t reg = static_cast<uint8_t>(s.index);
    uint8_t* bytes = static_cast<uint8_t*>(block->data);
    if (s.direction == VENDOR_DIR_READ) {
        // Every byte of a longer read comes from the one register named in the index.
        for (unsigned i = 0; i < s.length; ++i) bytes[i] = m_device->ChipRead(reg);
    } else if (s.request == VENDOR_REQ_BURST || s.length > 1) {
        m_device->ChipBurst(reg, bytes, s.length);
    } else {
        m_device->ChipWrite(reg, bytes[0]);
    }
    *data += ",\"bytes\":[";
    for (unsigned i = 0; i < s.length; ++i) {
        if (i) *data += ',';
        *data += std::to_string(bytes[i]);
    }
    *data += "]}";
    return 1;
}

int CSimulator::DoCall(int op, VnArg p1, VnArg p2, std::string* data) {
    char buf[160];
    switch (op) {
    case VNOP_OPEN: {
        DWORD* out = reinterpret_cast<DWORD*>(p2);
        const DWORD pid = m_device ? m_device->ProductId() : 0;
        if (out) *out = pid;
        std::snprintf(buf, sizeof buf, "{\"product\":%u}", static_cast<unsigned>(pid));
        *data = buf;
        m_opened = m_device != nullptr;
        return m_device ? 1 : 0;
    }
    case VNOP_CLOSE: {
        const bool had = m_opened;
        m_opened = false;
        m_closedUs = SimClock::NowUs();
        return had ? 1 : 0;
    }
    case VNOP_VENDOR_REQUEST:
        return VendorRequest(p2, data);
    case VNOP_READ_DIRECT: {
        BYTE* out = reinterpret_cast<BYTE*>(p2);
        uint8_t v = 0;
        if (!out || p1 < 0 || p1 > 255 || !m_device || !m_device->ReadDirect(static_cast<uint8_t>(p1), &v))
            return 0;
        *out = v;
        std::snprintf(buf, sizeof buf, "{\"reg\":%d,\"value\":%u}", static_cast<int>(p1), v);
        *data = buf;
        return 1;
    }
    case VNOP_WRITE_DIRECT:
        std::snprintf(buf, sizeof buf, "{\"reg\":%lld,\"value\":%lld}", static_cast<long long>(p1),
                      static_cast<long long>(p2));
        *data = buf;
        if (p1 < 0 || p1 > 255 || p2 < 0 || p2 > 255 || !m_device) return 0;
        return m_device->WriteDirect(static_cast<uint8_t>(p1), static_cast<uint8_t>(p2)) ? 1 : 0;
    case VNOP_WRITE_INDIRECT:
        std::snprintf(buf, sizeof buf, "{\"reg\":%lld,\"value\":%lld}", static_cast<long long>(p1),
                      static_cast<long long>(p2));
        *data = buf;
        if (p1 < 0 || p1 > 255 || p2 < 0 || p2 > 0xFFFF || !m_device) return 0;
        return m_device->WriteIndirect(static_cast<uint8_t>(p1), static_cast<uint16_t>(p2)) ? 1 : 0;
    case VNOP_SEND_KEY: {
        const int key = static_cast<signed char>(static_cast<uint8_t>(p1));
        const bool release = p2 != 0;
        std::snprintf(buf, sizeof buf, "{\"key\":%d,\"release\":%s}", key, JsonBool(release));
        *data = buf;
        if (!release) {
            m_keysSent.push_back(key);
            if (m_keysSent.size() > kMaxKeyLog) m_keysSent.pop_front();
        }
        if (m_sink) m_sink->SendKey(key, release);
        return 1;
    }
    case VNOP_REGISTER_WINDOW:
        m_window = static_cast<uint64_t>(static_cast<UINT_PTR>(p1));
        // A driver announces the devices already present as soon as a window registers.
        if (m_device) Post(VNMSG_DEVICE_ARRIVED, 0, m_device->ProductId());
        return 1;
    case VNOP_UNREGISTER_WINDOW:
        m_window = 0;
        return 1;
    case VNOP_DEVICE_CHANGE:
        return 1;
    case VNOP_GET_SERIAL: {
        char* out = reinterpret_cast<char*>(p2);
        if (!out || p1 <= 0) return 0;
        const size_t size = static_cast<size_t>(p1);
        if (!m_device) {
            out[0] = '\0';
            return 0;
        }
        // The text fills the caller's buffer; the terminator only where it fits.
        const size_t n = m_serial.size() < size ? m_serial.size() : size;
        std::memcpy(out, m_serial.data(), n);
        if (n < size) out[n] = '\0';
        *data = "{\"serial\":" + JsonString(std::string(out, n)) + "}";
        return 1;
    }
    case VNOP_SELECT_WAVE: {
        const std::string want = CallerText(reinterpret_cast<const char*>(p2), 1024);
        *data = "{\"name\":" + JsonString(want) + "}";
        if (want.empty() || !m_device) return 0;
        for (const std::string& name : m_device->AudioDeviceNames()) {
            if (Lower(name).find(Lower(want)) != std::string::npos) {
                m_audioDevice = name;
                return 1;
            }
        }
        return 0;
    }
    case VNOP_KEY_TONE:
        std::snprintf(buf, sizeof buf, "{\"key\":%lld}", static_cast<long long>(p1));
        *data = buf;
        if (p1 < 0 || p1 > 11 || !m_device) return 0;
        m_keyTones.push_back(static_cast<int>(p1));
        if (m_keyTones.size() > kMaxKeyLog) m_keyTones.pop_front();
        m_device->OnKeyTone(static_cast<int>(p1));
        return 1;
    case VNOP_OPEN_MIXER: {
        const MixerOpenBlock* block = reinterpret_cast<const MixerOpenBlock*>(p2);
        if (!block || !m_device) return 0;
        m_mixer.openedName = CallerText(block->deviceName, sizeof block->deviceName);
        m_mixer.notifyWindow = block->notifyWindow;
        m_mixer.open = true;
        std::snprintf(buf, sizeof buf, ",\"window\":%u}", static_cast<unsigned>(block->notifyWindow));
        *data = "{\"name\":" + JsonString(m_mixer.openedName) + buf;
        return 1;
    }
    case VNOP_CLOSE_MIXER: {
        const bool was = m_mixer.open;
        m_mixer.open = false;
        return was ? 1 : 0;
    }
    case VNOP_GET_MIC_VOLUME:
    case VNOP_GET_SPEAKER_VOLUME: {
        DWORD* out = reinterpret_cast<DWORD*>(p2);
        if (!out || !m_device) return 0;
        *out = op == VNOP_GET_MIC_VOLUME ? m_mixer.micVolume : m_mixer.speakerVolume;
        std::snprintf(buf, sizeof buf, "{\"volume\":%u}", static_cast<unsigned>(*out));
        *data = buf;
        return 1;
    }
    case VNOP_SET_MIC_VOLUME:
    case VNOP_SET_SPEAKER_VOLUME: {
        if (!m_device) return 0;
        // The mixer's range is 0..65535; larger values are taken as the maximum.
        const uint32_t v = (p2 < 0) ? 0 : (static_cast<uint64_t>(p2) > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(p2));
        (op == VNOP_SET_MIC_VOLUME ? m_mixer.micVolume : m_mixer.speakerVolume) = v;
        return 1;
    }
    case VNOP_GET_MIC_MUTE:
    case VNOP_GET_SPEAKER_MUTE: {
        BOOL* out = reinterpret_cast<BOOL*>(p2);
        if (!out || !m_device) return 0;
        *out = (op == VNOP_GET_MIC_MUTE ? m_mixer.micMute : m_mixer.speakerMute) ? TRUE : FALSE;
        std::snprintf(buf, sizeof buf, "{\"mute\":%s}", JsonBool(*out != 0));
        *data = buf;
        return 1;
    }
    case VNOP_SET_MIC_MUTE:
    case VNOP_SET_SPEAKER_MUTE:
        if (!m_device) return 0;
        (op == VNOP_SET_MIC_MUTE ? m_mixer.micMute : m_mixer.speakerMute) = p1 != 0;
        return 1;
    case VNOP_MIXER_CHANGE:
        return 1;
    default: {
        int result = 0;
        if (m_device && m_device->HandleOp(op, p1, p2, &result)) return result;
        return 0;
    }
    }
}

}  // namespace vnsim
