#include "SimHandset.h"

#include "ProductIds.h"

#include "SimJson.h"

namespace vnsim {

uint8_t CSimHandset::ChipRead(uint8_t reg) {
    if (reg == kChipKeyScan) return m_keys.Read();
    return CSimDevice::ChipRead(reg);
}

bool CSimHandset::Ringer() const { return CSimBuzzer::Sounding(m_chip[kChipBuzzerControl]); }

SimCommandResult CSimHandset::Command(const std::vector<std::string>& args) {
    SimCommandResult r;
    if (args.empty()) return r;
    const std::string& cmd = args[0];
    if (cmd != "key" && cmd != "keydown" && cmd != "keyup") return r;
    r.handled = true;
    if (cmd == "keyup") {
        if (args.size() != 1) {
            r.ok = false;
            r.reply = "usage: keyup";
            return r;
        }
        m_keys.Up();
        r.reply = "ok";
        return r;
    }
    const int code = args.size() == 2 ? CSimKeyScan::CodeOf(args[1]) : -1;
    if (code < 0) {
        r.ok = false;
        r.reply = "usage: " + cmd + " <" + CSimKeyScan::Names() + ">";
        return r;
    }
    const bool queued = cmd == "key" ? m_keys.Tap(static_cast<uint8_t>(code)) : m_keys.Down(static_cast<uint8_t>(code));
    if (!queued) {
        r.ok = false;
        r.reply = "too many key strokes waiting for the handset to read them";
        return r;
    }
    r.reply = "ok";
    return r;
}

void CSimHandset::AppendStateJson(std::string& out) {
    out += ",\"keypad\":{\"scan\":";
    out += std::to_string(m_keys.Peek() & CSimKeyScan::kNoKey);
    out += ",\"pending\":";
    out += std::to_string(m_keys.Pending());
    out += ",\"scans\":";
    out += std::to_string(m_keys.Scans());
    out += '}';
    if (m_productId == PID_VN440_HANDSET_SWITCH) {
        const uint8_t dir = m_chip[kChipGpioDirection];
        const bool on = (dir & kGpioLineSwitch) && (m_chip[kChipGpioData] & kGpioLineSwitch);
        out += ",\"line_switch\":";
        out += on ? "true" : "false";
    }
}

std::unique_ptr<CSimDevice> MakeSimHandset(uint16_t productId) {
    return std::unique_ptr<CSimDevice>(new CSimHandset(productId));
}

}  // namespace vnsim
