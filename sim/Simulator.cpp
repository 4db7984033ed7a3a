// The simulator's life cycle: the recording sink, reset, and plugging and unplugging a model.
// The driver calls, the state snapshot and the control commands have a file each.
#include "Simulator.h"

#include "SimClock.h"

namespace vnsim {

namespace {

const char kDefaultSerial[] = "VN0000000001";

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

size_t CSimulator::TraceCapacityFrom(const std::string& setting) {
    if (setting.empty() || setting.size() > 8) return kDefaultTraceCapacity;
    size_t n = 0;
    for (char c : setting) {
        if (c < '0' || c > '9') return kDefaultTraceCapacity;
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    return n >= 1 && n <= kMaxTraceCapacity ? n : kDefaultTraceCapacity;
}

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
    m_unpluggedUs = 0;
    m_closedUs = 0;
    m_mixer = CSimMixer();
    m_serial = kDefaultSerial;
    m_audioDevice.clear();
    m_keysSent.clear();
    m_keyTones.clear();
    m_rejected = 0;
    m_lastRejection.clear();
    m_refusedOps = 0;
    m_unopenedCalls = 0;
    m_eepromStore.clear();
    m_calls = 0;
    m_trace.clear();
    m_traceHead = 0;
    m_traceDataBytes = 0;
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
    if (CSimEeprom93C46* eeprom = m_device->Eeprom()) {
        auto it = m_eepromStore.find(productId);
        if (it != m_eepromStore.end())
            for (int i = 0; i < CSimEeprom93C46::kWords; ++i) eeprom->SetWord(i, it->second[i]);
    }
    m_mixer = CSimMixer();
    m_opened = false;
    Post(VNMSG_DEVICE_ARRIVED, 0, productId);
}

void CSimulator::DoUnplug() {
    if (!m_device) return;
    const uint16_t pid = m_device->ProductId();
    if (CSimEeprom93C46* eeprom = m_device->Eeprom()) {
        std::vector<uint16_t>& words = m_eepromStore[pid];
        words.resize(CSimEeprom93C46::kWords);
        for (int i = 0; i < CSimEeprom93C46::kWords; ++i) words[i] = eeprom->Word(i);
    }
    m_device.reset();
    m_unpluggedUs = SimClock::NowUs();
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

uint64_t CSimulator::HistoryBytes() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return DoHistoryBytes();
}

uint64_t CSimulator::RejectedRequests() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_rejected;
}

}  // namespace vnsim
