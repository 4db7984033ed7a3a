// The telephone-line side of the Personal CallPort gateways: the line relay that takes the
// line off hook (driver ops 23 and 22, and on the model without echo canceller also a GPIO pin
// that powers the relay), the digits dialled on the line while it is off hook (key tones, op
// 21), the gateway start (op 24) and the path switch of the model with a line circuit (op 25:
// 1 = the attached telephone talks to the computer, 0 = to the line). On the model with the
// path switch, hook, path and dialling act only once op 24 has started the gateway; before
// that op 22, 23 and 25 fail and key tones do not reach the line.
#pragma once

#include "VnIpSysAbi.h"

#include <cstdint>
#include <string>

namespace vnsim {

class CSimLineGateway {
public:
    static constexpr size_t kMaxDialled = 256;  // digits kept per call

    explicit CSimLineGateway(bool hasPathSwitch) : m_hasPath(hasPathSwitch) {}

    // Ops 22-25; false for an op this gateway does not answer.
    bool HandleOp(int op, VnArg p1, int* result);
    // The relay's supply (always on where no pin switches it).
    void SetRelayPowered(bool on);
    // A key tone 0..11 (10 = *, 11 = #): dialled on the line if it is off hook.
    void Dial(int key);
    // Power lost: relay released, gateway stopped, path back to its rest position.
    void PowerCycle();

    bool OffHook() const { return m_hookRequested && m_relayPowered; }
    const std::string& Dialled() const { return m_dialled; }
    bool Started() const { return m_started; }
    int Path() const { return m_path; }
    void AppendStateJson(std::string& out) const;

private:
    void Update(bool wasOffHook);

    bool m_hasPath;
    bool m_hookRequested = false;
    bool m_relayPowered = true;
    bool m_started = false;
    int m_path = 0;
    std::string m_dialled;
    uint64_t m_refusedStopped = 0;  // hook, path and dial requests made before the start
};

}  // namespace vnsim
