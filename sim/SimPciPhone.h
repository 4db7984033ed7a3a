// The PCI card (pseudo product 1): a ProSLIC line circuit on a PCI board whose driver decodes
// the line itself and hands the program events through op 7 (digits 1..9, 10 for 0, 11 star,
// 12 pound; 256 on hook, 257 off hook), and which carries an echo canceller and a gain control
// (ops 48..50) and a hardware ID text (op 51). The card's driver has the ringing oscillator
// set up and the line active, so writing the linefeed's ringing state rings the telephone.
#pragma once

#include "SimDevice.h"

#include <deque>
#include <string>

namespace vnsim {

class CSimPciPhone : public CSimProSlicPhone {
public:
    enum : int { kEventOnHook = 256, kEventOffHook = 257 };
    static constexpr size_t kMaxEvents = 1000;
    static constexpr size_t kMaxHardwareId = 256;  // the program's whole buffer, without terminator room
    static const char kDefaultHardwareId[];

    explicit CSimPciPhone(uint16_t productId);

    bool HandleOp(int op, VnArg p1, VnArg p2, int* result) override;
    void PowerCycle() override;
    SimCommandResult Command(const std::vector<std::string>& args) override;
    void AppendStateJson(std::string& out) override;
    std::vector<std::string> AudioDeviceNames() const override;

    // Queues one card event; false when the queue is full (the event is lost, as on the card).
    bool QueueEvent(int code);
    void HookChanged() override { QueueEvent(m_slic.OffHook() ? kEventOffHook : kEventOnHook); }
    void KeyDialled(char key) override { QueueEvent(CSimProSlic::DtmfCode(key)); }

private:
    void BringUpLine();

    std::deque<int> m_events;
    uint64_t m_eventsLost = 0;
    std::string m_hardwareId;
    bool m_echo = false;
    bool m_gain = false;
    uint64_t m_echoResets = 0;
};

std::unique_ptr<CSimDevice> MakeSimPciPhone(uint16_t productId);

}  // namespace vnsim
