#include "Simulator.h"

#include "SimJson.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace vnsim {

namespace {

const char kDefaultSerial[] = "VN0000000001";
const size_t kMaxSerial = 255;

// Messages the program's main window understands besides the device notifications.
const uint32_t kWmPowerBroadcast = 0x0218;
const uint64_t kPbtApmSuspend = 4;
const uint64_t kPbtApmResumeSuspend = 7;

// Number in hex (0x..) or decimal, no sign, at most max.
bool ParseNumber(const std::string& s, uint64_t max, uint64_t* out) {
    if (s.empty()) return false;
    size_t i = 0;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    }
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * base + d;
        if (v > max) return false;
    }
    *out = v;
    return true;
}

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

std::string Hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const char* Bool(bool b) { return b ? "true" : "false"; }

// Copies a zero-terminated text of at most max bytes from the caller's memory.
std::string CallerText(const char* p, size_t max) {
    if (!p) return std::string();
    size_t n = 0;
    while (n < max && p[n]) ++n;
    return std::string(p, n);
}

std::string ErrorText(const std::string& what) { return "error: " + what; }

const char kHelp[] =
    "commands:\n"
    "  plug <pid> | unplug | reset\n"
    "  hook off|on | dtmf <0-9|*|#|A|B|C|D> | glitch | suspend | resume | input <code>\n"
    "  reg chip|direct|indirect <n> | set chip|direct <n> <v>\n"
    "  volume speaker|mic <0-65535> | mute speaker|mic on|off | serial <text>\n"
    "  eeprom | eeprom set <word 0-63> <value 0-0xFFFF> | eeprom erase | eeprom busy <polls>\n"
    "  handsets: key <k> (press and release) | keydown <k> | keyup, k one of\n"
    "    0-9 star hash delete answer hangup enter skype up down\n"
    "  PCI card (plug 1): hwid <text> | hook off|on | dtmf <key>\n"
    "  refuse <op> [<op>...] | refuse none (those driver ops fail without effect)\n"
    "  state | trace [--clear] | help";

}  // namespace

// CSimRecordingSink ----------------------------------------------------------------------

void CSimRecordingSink::PostToWindow(uint64_t hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_messages.push_back({hwnd, msg, wParam, lParam});
}

void CSimRecordingSink::SendKey(int key, bool release) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_keys.emplace_back(key, release);
}

std::vector<SimPostedMessage> CSimRecordingSink::Messages() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages;
}

std::vector<std::pair<int, bool>> CSimRecordingSink::Keys() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_keys;
}

void CSimRecordingSink::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_messages.clear();
    m_keys.clear();
}

// CSimulator -----------------------------------------------------------------------------

CSimulator::CSimulator(size_t traceCapacity)
    : m_serial(kDefaultSerial), m_traceCapacity(traceCapacity ? traceCapacity : 1) {}

CSimulator::~CSimulator() = default;

void CSimulator::SetSink(ISimSink* sink) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_sink = sink;
}

void CSimulator::SetTraceListener(std::function<void(const std::string& line)> listener) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_traceListener = std::move(listener);
}

void CSimulator::Reset() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_device.reset();
    m_window = 0;
    m_opened = false;
    m_mixer = CSimMixer();
    m_serial = kDefaultSerial;
    m_audioDevice.clear();
    m_keysSent.clear();
    m_keyTones.clear();
    m_rejected = 0;
    m_lastRejection.clear();
    m_refusedOps = 0;
    m_calls = 0;
    m_trace.clear();
    m_traceHead = 0;
}

void CSimulator::Post(uint32_t msg, uint64_t wParam, int64_t lParam) {
    if (m_sink && m_window) m_sink->PostToWindow(m_window, msg, wParam, lParam);
}

void CSimulator::NotifyMixer(uint32_t control) {
    if (m_sink && m_mixer.open && m_mixer.notifyWindow)
        m_sink->PostToWindow(m_mixer.notifyWindow, VNMSG_MIXER_CONTROL_CHANGE, kMixerHandle, control);
}

void CSimulator::DoPlug(uint16_t productId) {
    if (m_device) DoUnplug();
    m_device = SimCreateDevice(productId);
    m_mixer = CSimMixer();
    m_opened = false;
    Post(VNMSG_DEVICE_ARRIVED, 0, productId);
}

void CSimulator::DoUnplug() {
    if (!m_device) return;
    const uint16_t pid = m_device->ProductId();
    m_device.reset();
    m_opened = false;
    m_mixer.open = false;
    Post(VNMSG_DEVICE_REMOVED, 0, pid);
}

bool CSimulator::Plug(uint16_t productId) {
    bool ok = false;
    Command("plug " + std::to_string(productId), &ok);
    return ok;
}

bool CSimulator::Unplug() {
    bool ok = false;
    Command("unplug", &ok);
    return ok;
}

std::string CSimulator::StateJson() { return Command("state"); }

uint64_t CSimulator::RejectedRequests() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_rejected;
}

// Driver calls ---------------------------------------------------------------------------

int CSimulator::Call(int op, VnArg p1, VnArg p2) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::string data;
    const bool refused = op >= 0 && op < 64 && ((m_refusedOps >> op) & 1);
    if (refused) data = "{\"refused\":true}";
    const int result = refused ? 0 : DoCall(op, p1, p2, &data);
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
    if (m_trace.size() < m_traceCapacity) {
        m_trace.push_back(std::move(e));
    } else {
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
        std::snprintf(buf, sizeof buf, "{\"key\":%d,\"release\":%s}", key, Bool(release));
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
        const size_t n = m_serial.size() < size - 1 ? m_serial.size() : size - 1;
        std::memcpy(out, m_serial.data(), n);
        out[n] = '\0';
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
        std::snprintf(buf, sizeof buf, "{\"mute\":%s}", Bool(*out != 0));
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

// State and trace ------------------------------------------------------------------------

std::string CSimulator::BuildState() {
    std::string o = "{";
    char buf[256];
    const unsigned pid = m_device ? m_device->ProductId() : 0;
    std::snprintf(buf, sizeof buf, "\"product\":%u,\"window\":%llu,\"opened\":%s", pid,
                  static_cast<unsigned long long>(m_window), Bool(m_opened));
    o += buf;
    const bool offhook = m_device && m_device->OffHook();
    const bool ringing = m_device && m_device->Ringing();
    const bool ringer = m_device && m_device->Ringer();
    std::snprintf(buf, sizeof buf, ",\"offhook\":%s,\"ringing\":%s,\"ringer\":%s", Bool(offhook), Bool(ringing),
                  Bool(ringer));
    o += buf;
    const ToneInfo t = m_device ? m_device->Tone() : ToneInfo();
    o += ",\"tone\":{\"on\":";
    o += Bool(t.on);
    o += ",\"f1\":";
    JsonAppendNumber(o, t.f1);
    o += ",\"f2\":";
    JsonAppendNumber(o, t.f2);
    o += ",\"on_s\":";
    JsonAppendNumber(o, t.on_s);
    o += ",\"off_s\":";
    JsonAppendNumber(o, t.off_s);
    o += '}';
    std::snprintf(buf, sizeof buf, ",\"rejected_requests\":%llu", static_cast<unsigned long long>(m_rejected));
    o += buf;
    o += ",\"last_rejection\":" + JsonString(m_lastRejection);
    std::snprintf(buf, sizeof buf,
                  ",\"mixer\":{\"speaker\":%u,\"mic\":%u,\"speaker_mute\":%s,\"mic_mute\":%s,\"open\":%s,"
                  "\"window\":%llu}",
                  m_mixer.speakerVolume, m_mixer.micVolume, Bool(m_mixer.speakerMute), Bool(m_mixer.micMute),
                  Bool(m_mixer.open), static_cast<unsigned long long>(m_mixer.notifyWindow));
    o += buf;
    o += ",\"text\":" + JsonString(m_device ? m_device->TextReceiver().LastText() : std::string());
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
    std::snprintf(buf, sizeof buf, ",\"buzzer\":{\"on\":%s,\"hz\":%u}", Bool(m_device && m_device->BuzzerOn()),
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
    std::snprintf(buf, sizeof buf, ",\"calls\":%llu", static_cast<unsigned long long>(m_calls));
    o += buf;
    if (CSimEeprom93C46* eeprom = m_device ? m_device->Eeprom() : nullptr) {
        std::snprintf(buf, sizeof buf, ",\"eeprom_busy_polls\":%d", eeprom->BusyPolls());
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

std::string CSimulator::TraceText(bool clear) {
    std::string out;
    const size_t n = m_trace.size();
    out.reserve(n * 64);
    for (size_t k = 0; k < n; ++k) AppendTraceLine(out, m_trace[(m_traceHead + k) % n]);
    if (clear) {
        m_trace.clear();
        m_traceHead = 0;
    }
    if (!out.empty()) out.pop_back();  // the reply carries no trailing newline
    return out;
}

// Control commands -----------------------------------------------------------------------

std::string CSimulator::Command(const std::string& line, bool* ok) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    bool good = true;
    const std::string reply = DoCommand(SplitWords(line), line, &good);
    if (ok) *ok = good;
    return good ? reply : ErrorText(reply);
}

std::string CSimulator::DoCommand(const std::vector<std::string>& a, const std::string& line, bool* ok) {
    auto fail = [ok](const std::string& why) {
        *ok = false;
        return why;
    };
    if (a.empty()) return fail("empty command (try: help)");
    const std::string& cmd = a[0];
    uint64_t n = 0, v = 0;

    if (cmd == "help") return kHelp;
    if (cmd == "plug") {
        if (a.size() != 2 || !ParseNumber(a[1], 0xFFFF, &n) || n == 0)
            return fail("usage: plug <product id 1..0xFFFF, hex 0x.. or decimal>");
        DoPlug(static_cast<uint16_t>(n));
        return "ok";
    }
    if (cmd == "refuse") {
        if (a.size() == 2 && a[1] == "none") {
            m_refusedOps = 0;
            return "ok";
        }
        uint64_t ops = 0;
        for (size_t i = 1; i < a.size(); ++i) {
            if (!ParseNumber(a[i], 63, &n)) return fail("usage: refuse <op 0-63> [<op>...] | refuse none");
            ops |= uint64_t(1) << n;
        }
        if (!ops) return fail("usage: refuse <op 0-63> [<op>...] | refuse none");
        m_refusedOps |= ops;
        return "ok";
    }
    if (cmd == "unplug") {
        if (a.size() != 1) return fail("usage: unplug");
        if (!m_device) return fail("no device plugged");
        DoUnplug();
        return "ok";
    }
    if (cmd == "reset") {
        if (a.size() != 1) return fail("usage: reset");
        ISimSink* sink = m_sink;
        Reset();
        m_sink = sink;
        return "ok";
    }
    if (cmd == "state") {
        if (a.size() != 1) return fail("usage: state");
        return BuildState();
    }
    if (cmd == "trace") {
        if (a.size() == 1) return TraceText(false);
        if (a.size() == 2 && a[1] == "--clear") return TraceText(true);
        return fail("usage: trace [--clear]");
    }
    if (cmd == "serial") {
        // The rest of the line, as typed (may contain spaces).
        const size_t at = line.find("serial") + 6;
        size_t from = line.find_first_not_of(" \t", at);
        std::string text = from == std::string::npos ? std::string() : line.substr(from);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        if (text.empty()) return fail("usage: serial <text>");
        if (text.size() > kMaxSerial) return fail("serial text longer than 255 characters");
        for (char c : text)
            if (static_cast<unsigned char>(c) < 0x20) return fail("serial text contains control characters");
        m_serial = text;
        return "ok";
    }
    if (cmd == "input") {
        if (a.size() != 2 || !ParseNumber(a[1], 0xFFFF, &n)) return fail("usage: input <code 0..0xFFFF>");
        if (!m_device) return fail("no device plugged");
        Post(VNMSG_DEVICE_INPUT, n, 0);
        return "ok";
    }
    if (cmd == "suspend" || cmd == "resume") {
        if (a.size() != 1) return fail("usage: " + cmd);
        if (cmd == "resume" && m_device) m_device->PowerCycle();
        Post(kWmPowerBroadcast, cmd == "suspend" ? kPbtApmSuspend : kPbtApmResumeSuspend, 0);
        return "ok";
    }

    if (cmd == "reg" || cmd == "set") {
        const bool set = cmd == "set";
        const size_t want = set ? 4 : 3;
        const std::string usage =
            set ? "usage: set chip|direct <n> <v>" : "usage: reg chip|direct|indirect <n>";
        if (a.size() != want) return fail(usage);
        const std::string& space = a[1];
        if (space != "chip" && space != "direct" && (set || space != "indirect")) return fail(usage);
        if (!ParseNumber(a[2], 255, &n)) return fail("register number must be 0..255");
        if (set && !ParseNumber(a[3], 255, &v)) return fail("value must be 0..255");
        if (!m_device) return fail("no device plugged");
        const uint8_t reg = static_cast<uint8_t>(n);
        if (space == "chip") {
            if (set) {
                m_device->ChipPoke(reg, static_cast<uint8_t>(v));
                return "ok";
            }
            // The GPIO data register is shown as the host would read it.
            return Hex(reg == CSimDevice::kChipGpioData ? m_device->ChipRead(reg) : m_device->ChipStored(reg), 2);
        }
        CSimProSlic* slic = m_device->LineCircuit();
        if (!slic) return fail("this product has no line circuit");
        if (set) {
            slic->PokeDirect(reg, static_cast<uint8_t>(v));
            return "ok";
        }
        if (space == "direct") return Hex(slic->PeekDirect(reg), 2);
        return Hex(slic->ReadIndirect(reg), 4);
    }

    if (cmd == "eeprom") return EepromCommand(a, ok);

    if (cmd == "volume" || cmd == "mute") {
        const bool vol = cmd == "volume";
        const std::string usage = vol ? "usage: volume speaker|mic <0-65535>" : "usage: mute speaker|mic on|off";
        if (a.size() != 3 || (a[1] != "speaker" && a[1] != "mic")) return fail(usage);
        const bool speaker = a[1] == "speaker";
        if (vol) {
            if (!ParseNumber(a[2], 0xFFFF, &v)) return fail(usage);
        } else if (a[2] != "on" && a[2] != "off") {
            return fail(usage);
        }
        if (!m_device) return fail("no device plugged");
        if (vol) {
            (speaker ? m_mixer.speakerVolume : m_mixer.micVolume) = static_cast<uint32_t>(v);
            NotifyMixer(speaker ? kCtlSpeakerVolume : kCtlMicVolume);
        } else {
            (speaker ? m_mixer.speakerMute : m_mixer.micMute) = a[2] == "on";
            NotifyMixer(speaker ? kCtlSpeakerMute : kCtlMicMute);
        }
        return "ok";
    }

    // Commands the plugged model knows (hook, dtmf, glitch, product-specific ones).
    if (m_device) {
        SimCommandResult r = m_device->Command(a);
        if (r.handled) return r.ok ? r.reply : fail(r.reply);
    }
    if (cmd == "hook" || cmd == "dtmf" || cmd == "glitch")
        return fail(m_device ? "this product has no line circuit" : "no device plugged");
    return fail("unknown command '" + cmd + "' (try: help)");
}

std::string CSimulator::EepromCommand(const std::vector<std::string>& a, bool* ok) {
    auto fail = [ok](const std::string& why) {
        *ok = false;
        return why;
    };
    const char* usage = "usage: eeprom | eeprom set <word 0-63> <value 0-0xFFFF> | eeprom erase | eeprom busy <polls>";
    uint64_t n = 0, v = 0;
    const bool list = a.size() == 1;
    const bool set = a.size() == 4 && a[1] == "set";
    const bool erase = a.size() == 2 && a[1] == "erase";
    const bool busy = a.size() == 3 && a[1] == "busy";
    if (!list && !set && !erase && !busy) return fail(usage);
    if (set && (!ParseNumber(a[2], CSimEeprom93C46::kWords - 1, &n) || !ParseNumber(a[3], 0xFFFF, &v)))
        return fail(usage);
    if (busy && !ParseNumber(a[2], 1000000, &n)) return fail(usage);
    if (!m_device) return fail("no device plugged");
    CSimEeprom93C46* eeprom = m_device->Eeprom();
    if (!eeprom) return fail("this product has no serial EEPROM");
    if (set) {
        eeprom->SetWord(static_cast<int>(n), static_cast<uint16_t>(v));
    } else if (erase) {
        eeprom->Erase();
    } else if (busy) {
        eeprom->SetBusyPolls(static_cast<int>(n));
    } else {
        // The 64 words, eight to a line.
        std::string out;
        for (int i = 0; i < CSimEeprom93C46::kWords; ++i) {
            if (i) out += (i % 8) ? ' ' : '\n';
            out += Hex(eeprom->Word(i), 4);
        }
        return out;
    }
    return "ok";
}

}  // namespace vnsim
