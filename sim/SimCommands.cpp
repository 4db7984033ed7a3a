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

std::string Fail(bool* ok, const std::string& why)
{
    *ok = false;
    return why;
}

// Commands the plugged model answers itself (CSimDevice::Command), in the help only.
const char* const kModelCommandHelp[] = {
    "  hook off|on | hook flash [ms] (down, then up after ms on the simulator's clock, default 400)",
    "  dtmf <keys> (0-9 * # A-D, up to 32, 200 ms apart) | glitch",
    "  handsets: key <k> [ms] (a tap held ms milliseconds, default 120, then up as long)\n"
    "    | keydown <k> | keyup, k one of 0-9 star hash delete answer hangup enter skype up down",
    "  PCI card (plug 1): hwid <text> | hook off|on|flash [ms] | dtmf <keys>",
};

const char kHelpNotes[] =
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

// One row a command: the words that name it, its line of the help, and what runs it.
struct CSimulator::CommandRow {
    const char* names[2];
    const char* help;
    std::string (CSimulator::*run)(const std::vector<std::string>&, const std::string&, bool*);
};

const CSimulator::CommandRow CSimulator::kCommands[] = {
    {{"plug"}, "  plug <pid>", &CSimulator::PlugCommand},
    {{"unplug"}, "  unplug", &CSimulator::UnplugCommand},
    {{"reset"}, "  reset", &CSimulator::ResetCommand},
    {{"suspend", "resume"}, "  suspend | resume", &CSimulator::PowerCommand},
    {{"input"}, "  input <code>", &CSimulator::InputCommand},
    {{"reg", "set"}, "  reg chip|direct|indirect <n> | set chip|direct <n> <v>", &CSimulator::RegisterCommand},
    {{"volume", "mute"}, "  volume speaker|mic <0-65535> | mute speaker|mic on|off", &CSimulator::MixerCommand},
    {{"serial"}, "  serial <text>", &CSimulator::SerialCommand},
    {{"eeprom"},
     "  eeprom | eeprom set <word 0-63> <value 0-0xFFFF> | eeprom erase | eeprom busy <ms>\n"
     "    (busy: the write cycle in milliseconds, default 5; a working part takes up to 10)",
     &CSimulator::EepromCommand},
    {{"refuse"}, "  refuse <op> [<op>...] | refuse none (those driver ops fail without effect)", &CSimulator::RefuseCommand},
    {{"state"}, "  state", &CSimulator::StateCommand},
    {{"trace"}, "  trace [--clear]", &CSimulator::TraceCommand},
    {{"help"}, "  help", &CSimulator::HelpCommand},
};

std::string CSimulator::DoCommand(const std::vector<std::string>& a, const std::string& line, bool* ok) {
    if (a.empty()) return Fail(ok, "empty command (try: help)");
    const std::string& cmd = a[0];
    for (const CommandRow& row : kCommands)
        for (const char* name : row.names)
            if (name && cmd == name) return (this->*row.run)(a, line, ok);

    // Commands the plugged model knows (hook, dtmf, glitch, product-specific ones).
    if (m_device) {
        SimCommandResult r = m_device->Command(a);
        if (r.handled) return r.ok ? r.reply : Fail(ok, r.reply);
    }
    if (cmd == "hook" || cmd == "dtmf" || cmd == "glitch")
        return Fail(ok, m_device ? "this product has no line circuit" : "no device plugged");
    return Fail(ok, "unknown command '" + cmd + "' (try: help)");
}

std::string CSimulator::HelpCommand(const std::vector<std::string>&, const std::string&, bool*) {
    std::string out = "commands:\n";
    for (const CommandRow& row : kCommands) out += std::string(row.help) + "\n";
    for (const char* help : kModelCommandHelp) out += std::string(help) + "\n";
    return out + kHelpNotes;
}

std::string CSimulator::PlugCommand(const std::vector<std::string>& a, const std::string&, bool* ok) {
    uint64_t n = 0;
    if (a.size() != 2 || !ParseNumber(a[1], 0xFFFF, &n) || n == 0)
        return Fail(ok, "usage: plug <product id 1..0xFFFF, hex 0x.. or decimal>");
    DoPlug(static_cast<uint16_t>(n));
    return "ok";
}

std::string CSimulator::RefuseCommand(const std::vector<std::string>& a, const std::string&, bool* ok) {
    if (a.size() == 2 && a[1] == "none") {
        m_refusedOps = 0;
        return "ok";
    }
    uint64_t ops = 0, n = 0;
    for (size_t i = 1; i < a.size(); ++i) {
        if (!ParseNumber(a[i], 63, &n)) return Fail(ok, "usage: refuse <op 0-63> [<op>...] | refuse none");
        ops |= uint64_t(1) << n;
    }
    if (!ops) return Fail(ok, "usage: refuse <op 0-63> [<op>...] | refuse none");
    m_refusedOps |= ops;
    return "ok";
}

std::string CSimulator::UnplugCommand(const std::vector<std::string>& a, const std::string&, bool* ok) {
    if (a.size() != 1) return Fail(ok, "usage: unplug");
    if (!m_device) return Fail(ok, "no device plugged");
    DoUnplug();
    return "ok";
}

std::string CSimulator::ResetCommand(const std::vector<std::string>& a, const std::string&, bool* ok) {
    if (a.size() != 1) return Fail(ok, "usage: reset");
    ISimSink* sink = m_sink;
    Reset();
    m_sink = sink;
    return "ok";
}

std::string CSimulator::StateCommand(const std::vector<std::string>& a, const std::string&, bool* ok) {
    if (a.size() != 1) return Fail(ok, "usage: state");
    return BuildState();
}

std::string CSimulator::TraceCommand(const std::vector<std::string>& a, const std::string&, bool* ok) {
    if (a.size() == 1) return TraceText(false);
    if (a.size() == 2 && a[1] == "--clear") return TraceText(true);
    return Fail(ok, "usage: trace [--clear]");
}

std::string CSimulator::SerialCommand(const std::vector<std::string>&, const std::string& line, bool* ok) {
    // The rest of the line, as typed (may contain spaces).
    const size_t at = line.find("serial") + 6;
    size_t from = line.find_first_not_of(" \t", at);
    std::string text = from == std::string::npos ? std::string() : line.substr(from);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    if (text.empty()) return Fail(ok, "usage: serial <text>");
    if (text.size() > kMaxSerial) return Fail(ok, "serial text longer than 255 characters");
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return Fail(ok, "serial text contains control characters");
    m_serial = text;
    return "ok";
}

std::string CSimulator::InputCommand(const std::vector<std::string>& a, const std::string&, bool* ok) {
    uint64_t n = 0;
    if (a.size() != 2 || !ParseNumber(a[1], 0xFFFF, &n)) return Fail(ok, "usage: input <code 0..0xFFFF>");
    if (!m_device) return Fail(ok, "no device plugged");
    Post(VNMSG_DEVICE_INPUT, n, 0);
    return "ok";
}

std::string CSimulator::PowerCommand(const std::vector<std::string>& a, const std::string&, bool* ok) {
    const std::string& cmd = a[0];
    if (a.size() != 1) return Fail(ok, "usage: " + cmd);
    if (cmd == "resume" && m_device) m_device->PowerCycle();
    Post(kWmPowerBroadcast, cmd == "suspend" ? kPbtApmSuspend : kPbtApmResumeSuspend, 0);
    return "ok";
}

std::string CSimulator::RegisterCommand(const std::vector<std::string>& a, const std::string&, bool* ok) {
    const bool set = a[0] == "set";
    const size_t want = set ? 4 : 3;
    const std::string usage = set ? "usage: set chip|direct <n> <v>" : "usage: reg chip|direct|indirect <n>";
    uint64_t n = 0, v = 0;
    if (a.size() != want) return Fail(ok, usage);
    const std::string& space = a[1];
    if (space != "chip" && space != "direct" && (set || space != "indirect")) return Fail(ok, usage);
    if (!ParseNumber(a[2], 255, &n)) return Fail(ok, "register number must be 0..255");
    if (set && !ParseNumber(a[3], 255, &v)) return Fail(ok, "value must be 0..255");
    if (!m_device) return Fail(ok, "no device plugged");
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
    if (!slic) return Fail(ok, "this product has no line circuit");
    if (set) {
        slic->PokeDirect(reg, static_cast<uint8_t>(v));
        return "ok";
    }
    if (space == "direct") return Hex(slic->PeekDirect(reg), 2);
    return Hex(slic->ReadIndirect(reg), 4);
}

std::string CSimulator::MixerCommand(const std::vector<std::string>& a, const std::string&, bool* ok) {
    const bool vol = a[0] == "volume";
    const std::string usage = vol ? "usage: volume speaker|mic <0-65535>" : "usage: mute speaker|mic on|off";
    uint64_t v = 0;
    if (a.size() != 3 || (a[1] != "speaker" && a[1] != "mic")) return Fail(ok, usage);
    const bool speaker = a[1] == "speaker";
    if (vol) {
        if (!ParseNumber(a[2], 0xFFFF, &v)) return Fail(ok, usage);
    } else if (a[2] != "on" && a[2] != "off") {
        return Fail(ok, usage);
    }
    if (!m_device) return Fail(ok, "no device plugged");
    if (vol) {
        (speaker ? m_mixer.speakerVolume : m_mixer.micVolume) = static_cast<uint32_t>(v);
        NotifyMixer(speaker ? kCtlSpeakerVolume : kCtlMicVolume);
    } else {
        (speaker ? m_mixer.speakerMute : m_mixer.micMute) = a[2] == "on";
        NotifyMixer(speaker ? kCtlSpeakerMute : kCtlMicMute);
    }
    return "ok";
}

std::string CSimulator::EepromCommand(const std::vector<std::string>& a, const std::string&, bool* ok) {
    const char* usage =
        "usage: eeprom | eeprom set <word 0-63> <value 0-0xFFFF> | eeprom erase | eeprom busy <write cycle ms>";
    uint64_t n = 0, v = 0;
    const bool list = a.size() == 1;
    const bool set = a.size() == 4 && a[1] == "set";
    const bool erase = a.size() == 2 && a[1] == "erase";
    const bool busy = a.size() == 3 && a[1] == "busy";
    if (!list && !set && !erase && !busy) return Fail(ok, usage);
    if (set && (!ParseNumber(a[2], CSimEeprom93C46::kWords - 1, &n) || !ParseNumber(a[3], 0xFFFF, &v)))
        return Fail(ok, usage);
    // A working 93C46 takes up to 10 ms; longer cycles model a failing part.
    if (busy && !ParseNumber(a[2], 600000, &n)) return Fail(ok, usage);
    if (!m_device) return Fail(ok, "no device plugged");
    CSimEeprom93C46* eeprom = m_device->Eeprom();
    if (!eeprom) return Fail(ok, "this product has no serial EEPROM");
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
