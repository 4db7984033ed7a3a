#include "SimHandset.h"

#include "SimJson.h"
#include "SimText.h"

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
    // key <k> [ms]: a tap held for ms milliseconds (a person's tap by default); keydown <k>.
    const bool tap = cmd == "key";
    const bool sized = args.size() == 2 || (tap && args.size() == 3);
    int code = sized ? CSimKeyScan::CodeOf(args[1]) : -1;
    uint64_t holdMs = CSimKeyScan::kDefaultTapMs;
    if (code >= 0 && args.size() == 3 && (!ParseNumber(args[2], CSimKeyScan::kMaxTapMs, &holdMs) || holdMs == 0))
        code = -1;
    if (code < 0) {
        r.ok = false;
        r.reply = tap ? std::string("usage: key <") + CSimKeyScan::Names() + "> [hold ms 1-60000, default 120]"
                      : std::string("usage: keydown <") + CSimKeyScan::Names() + ">";
        return r;
    }
    const bool queued = tap ? m_keys.Tap(static_cast<uint8_t>(code), static_cast<unsigned>(holdMs))
                            : m_keys.Down(static_cast<uint8_t>(code));
    if (!queued) {
        r.ok = false;
        r.reply = "too many key strokes waiting for the handset to read them";
        return r;
    }
    r.reply = "ok";
    return r;
}

void CSimHandset::AppendStateJson(std::string& out) {
    CSimDevice::AppendStateJson(out);
    out += ",\"keypad\":{\"scan\":";
    out += std::to_string(m_keys.Peek() & CSimKeyScan::kNoKey);
    out += ",\"pending\":";
    out += std::to_string(m_keys.Pending());
    out += ",\"scans\":";
    out += std::to_string(m_keys.Scans());
    out += ",\"down_us\":";
    out += std::to_string(m_keys.LastDownUs());
    out += '}';
}

std::unique_ptr<CSimDevice> MakeSimHandset(uint16_t productId) {
    return std::unique_ptr<CSimDevice>(new CSimHandset(productId));
}

}  // namespace vnsim
