#include "SimPciPhone.h"

#include "SimJson.h"

#include <cstring>

namespace vnsim {

const char CSimPciPhone::kDefaultHardwareId[] = "PCI\\VEN_0B5E&DEV_0210&SUBSYS_00030B5E&REV_01";

namespace {
const uint8_t kRingOscillatorOn = 0x18;
const uint8_t kLinefeedForwardActive = 0x11;
}

CSimPciPhone::CSimPciPhone(uint16_t productId)
    : CSimProSlicPhone(productId, false), m_hardwareId(kDefaultHardwareId) {
    BringUpLine();
}

void CSimPciPhone::BringUpLine() {
    // The card's driver brings the line circuit up: line active, ringing oscillator set up.
    m_slic.PokeDirect(CSimProSlic::kRegRingOscControl, kRingOscillatorOn);
    m_slic.PokeDirect(CSimProSlic::kRegLinefeed, kLinefeedForwardActive);
}

void CSimPciPhone::PowerCycle() {
    CSimProSlicPhone::PowerCycle();
    // The card's driver runs again at resume and brings the line up; the events queued
    // before the power loss are gone. The driver keeps its echo and gain settings.
    m_events.clear();
    BringUpLine();
}

bool CSimPciPhone::QueueEvent(int code) {
    if (m_events.size() >= kMaxEvents) {
        ++m_eventsLost;
        return false;
    }
    m_events.push_back(code);
    return true;
}

bool CSimPciPhone::HandleOp(int op, VnArg p1, VnArg p2, int* result) {
    switch (op) {
    case VNOP_GET_EVENT: {
        CatchUpLine();  // the end of a hook flash is an event of its own, once its time has come
        DWORD* out = reinterpret_cast<DWORD*>(p2);
        *result = 0;
        if (!out || m_events.empty()) return true;
        *out = static_cast<DWORD>(m_events.front());
        m_events.pop_front();
        *result = 1;
        return true;
    }
    case VNOP_ENABLE_ECHO:
        m_echo = p1 != 0;
        *result = 1;
        return true;
    case VNOP_RESET_ECHO:
        ++m_echoResets;
        *result = 1;
        return true;
    case VNOP_ENABLE_GAIN:
        m_gain = p1 != 0;
        *result = 1;
        return true;
    case VNOP_GET_HARDWARE_ID: {
        char* out = reinterpret_cast<char*>(p2);
        *result = 0;
        if (!out || p1 <= 0) return true;
        const size_t size = static_cast<size_t>(p1);
        // As the card's driver: the text fills the buffer; the terminator only where it fits.
        const size_t n = m_hardwareId.size() < size ? m_hardwareId.size() : size;
        std::memcpy(out, m_hardwareId.data(), n);
        if (n < size) out[n] = '\0';
        *result = 1;
        return true;
    }
    default:
        return false;
    }
}

SimCommandResult CSimPciPhone::Command(const std::vector<std::string>& args) {
    SimCommandResult r;
    if (args.empty()) return r;
    const std::string& cmd = args[0];
    if (cmd == "hwid") {
        r.handled = true;
        // The ID is one word (hardware IDs carry no spaces).
        if (args.size() != 2 || args[1].size() > kMaxHardwareId) {
            r.ok = false;
            r.reply = "usage: hwid <text of at most 256 characters, no spaces>";
            return r;
        }
        for (char c : args[1]) {
            if (static_cast<unsigned char>(c) < 0x20) {
                r.ok = false;
                r.reply = "hardware ID contains control characters";
                return r;
            }
        }
        m_hardwareId = args[1];
        r.reply = "ok";
        return r;
    }
    if (cmd == "hook" || cmd == "dtmf") {
        // The line circuit takes the change (loop status, ring trip); the card's driver turns
        // it into an event.
        CatchUpLine();
        const bool wasOffHook = m_slic.OffHook();
        r = CSimProSlicPhone::Command(args);
        if (!r.handled || !r.ok) return r;
        if (cmd == "hook") {
            if (m_slic.OffHook() != wasOffHook) QueueEvent(m_slic.OffHook() ? kEventOffHook : kEventOnHook);
        } else {
            QueueEvent(CSimProSlic::DtmfCode(args[1][0]));  // the first key; the others as they come
        }
        return r;
    }
    return CSimProSlicPhone::Command(args);
}

void CSimPciPhone::AppendStateJson(std::string& out) {
    out += ",\"echo\":";
    out += m_echo ? "true" : "false";
    out += ",\"gain\":";
    out += m_gain ? "true" : "false";
    out += ",\"echo_resets\":" + std::to_string(m_echoResets);
    out += ",\"hwid\":" + JsonString(m_hardwareId);
    out += ",\"events_queued\":" + std::to_string(m_events.size());
    out += ",\"events_lost\":" + std::to_string(m_eventsLost);
    AppendCallerIdJson(out);
}

std::vector<std::string> CSimPciPhone::AudioDeviceNames() const { return {"PCI Internet Phone by Varnic"}; }

std::unique_ptr<CSimDevice> MakeSimPciPhone(uint16_t productId) {
    return std::unique_ptr<CSimDevice>(new CSimPciPhone(productId));
}

}  // namespace vnsim
