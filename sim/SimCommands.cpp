// The control commands with which tests and tools act as the user and the world.
#include "Simulator.h"

#include "SimText.h"

#include <cstdio>

namespace vnsim {

namespace {

const size_t kMaxSerial = 255;

// Messages the program's main window understands besides the device notifications.
const uint32_t kWmPowerBroadcast = 0x0218;
const uint64_t kPbtApmSuspend = 4;
const uint64_t kPbtApmResumeSuspend = 7;

std::string Hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

std::string ErrorText(const std::string& what) { return "error: " + what; }

const char kHelp[] =
    "commands:\n"
    "  plug <pid> | unplug | reset\n"
    "  hook off|on | hook flash [ms] (down, then up after ms on the simulator's clock, default 400)\n"
    "  dtmf <keys> (0-9 * # A-D, up to 32, 200 ms apart) | glitch | suspend | resume | input <code>\n"
    "  reg chip|direct|indirect <n> | set chip|direct <n> <v>\n"
    "  volume speaker|mic <0-65535> | mute speaker|mic on|off | serial <text>\n"
    "  eeprom | eeprom set <word 0-63> <value 0-0xFFFF> | eeprom erase | eeprom busy <ms>\n"
    "    (busy: the write cycle in milliseconds, default 5; a working part takes up to 10)\n"
    "  handsets: key <k> [ms] (a tap held ms milliseconds, default 120, then up as long)\n"
    "    | keydown <k> | keyup, k one of 0-9 star hash delete answer hangup enter skype up down\n"
    "  PCI card (plug 1): hwid <text> | hook off|on|flash [ms] | dtmf <keys>\n"
    "  refuse <op> [<op>...] | refuse none (those driver ops fail without effect)\n"
    "  state | trace [--clear] | help\n"
    "as the hardware: device ops need op 0 first (refused before it and after op 1);\n"
    "  resume and plug bring every part of the board up at its power-up values;\n"
    "  keys and the EEPROM's write cycle run on the clock; serial and hwid texts may fill\n"
    "  the caller's buffer with no terminator; the line circuit runs only after the program's\n"
    "  reset and run (chip 0x00 bit 0); a CallPort with line circuit acts after op 24";

}  // namespace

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
    const char* usage =
        "usage: eeprom | eeprom set <word 0-63> <value 0-0xFFFF> | eeprom erase | eeprom busy <write cycle ms>";
    uint64_t n = 0, v = 0;
    const bool list = a.size() == 1;
    const bool set = a.size() == 4 && a[1] == "set";
    const bool erase = a.size() == 2 && a[1] == "erase";
    const bool busy = a.size() == 3 && a[1] == "busy";
    if (!list && !set && !erase && !busy) return fail(usage);
    if (set && (!ParseNumber(a[2], CSimEeprom93C46::kWords - 1, &n) || !ParseNumber(a[3], 0xFFFF, &v)))
        return fail(usage);
    // A working 93C46 takes up to 10 ms; longer cycles model a failing part.
    if (busy && !ParseNumber(a[2], 600000, &n)) return fail(usage);
    if (!m_device) return fail("no device plugged");
    CSimEeprom93C46* eeprom = m_device->Eeprom();
    if (!eeprom) return fail("this product has no serial EEPROM");
    if (set) {
        eeprom->SetWord(static_cast<int>(n), static_cast<uint16_t>(v));
    } else if (erase) {
        eeprom->Erase();
    } else if (busy) {
        eeprom->SetWriteCycleMs(static_cast<unsigned>(n));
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
