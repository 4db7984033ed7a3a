#include "LineGateway.h"

#include "SimJson.h"

namespace vnsim {

bool CSimLineGateway::HandleOp(int op, VnArg p1, int* result) {
    const bool was = OffHook();
    // The gateway with a line circuit does nothing on the line until op 24 has started it.
    const bool stopped = m_hasPath && !m_started;
    if (stopped && (op == VNOP_LINE_ON_HOOK || op == VNOP_LINE_OFF_HOOK || op == VNOP_SET_PHONE_PATH)) {
        ++m_refusedStopped;
        *result = 0;
        return true;
    }
    switch (op) {
    case VNOP_LINE_ON_HOOK: m_hookRequested = false; break;
    case VNOP_LINE_OFF_HOOK: m_hookRequested = true; break;
    case VNOP_START_GATEWAY:
        if (!m_hasPath) return false;
        m_started = true;
        break;
    case VNOP_SET_PHONE_PATH:
        if (!m_hasPath) return false;
        m_path = p1 != 0 ? 1 : 0;
        break;
    default: return false;
    }
    Update(was);
    *result = 1;
    return true;
}

void CSimLineGateway::SetRelayPowered(bool on) {
    const bool was = OffHook();
    m_relayPowered = on;
    Update(was);
}

void CSimLineGateway::Update(bool wasOffHook) {
    // A new call on the line starts a new number.
    if (OffHook() && !wasOffHook) m_dialled.clear();
}

void CSimLineGateway::Dial(int key) {
    static const char kKeys[] = "0123456789*#";
    if (m_hasPath && !m_started) {
        ++m_refusedStopped;
        return;
    }
    if (!OffHook() || key < 0 || key > 11 || m_dialled.size() >= kMaxDialled) return;
    m_dialled += kKeys[key];
}

void CSimLineGateway::PowerCycle() {
    m_hookRequested = false;
    m_started = false;
    m_path = 0;
}

void CSimLineGateway::AppendStateJson(std::string& out) const {
    out += ",\"line\":{\"offhook\":";
    out += OffHook() ? "true" : "false";
    out += ",\"dialled\":" + JsonString(m_dialled) + "}";
    if (m_hasPath) {
        out += ",\"path\":" + std::to_string(m_path);
        out += ",\"gateway_started\":";
        out += m_started ? "true" : "false";
        out += ",\"gateway_refused\":" + std::to_string(m_refusedStopped);
    }
}

}  // namespace vnsim
