#include "CallerIdLine.h"

#include "Sleep.h"
#include "ThreadPriority.h"

namespace {
const unsigned kWaitStepMs = 10;  // how soon a cancel ends the wait for the silence
}

void CCallerIdLine::Send(CPhoneDevice* device, std::vector<bool> bits, const CallerIdModem& modem, unsigned delayMs)
{
    Cancel();
    if (!device) return;
    m_cancel = false;
    m_done = false;
    m_outcome = CallerIdOutcome::Cancelled;
    m_thread = std::thread([this, device, bits = std::move(bits), modem, delayMs] {
        for (unsigned waited = 0; waited < delayMs && !m_cancel; waited += kWaitStepMs)
            VnSleep(delayMs - waited < kWaitStepMs ? delayMs - waited : kWaitStepMs);
        if (!m_cancel) {
            VnRunFirst();
            m_outcome = device->SendCallerId(bits, modem, &m_cancel);
        }
        m_done = true;
    });
}

void CCallerIdLine::Cancel()
{
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
}
