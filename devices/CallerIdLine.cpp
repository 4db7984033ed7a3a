#include "CallerIdLine.h"

#include "DiagnosticLog.h"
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
            unsigned slowestUs = 0;
            m_outcome = device->SendCallerId(bits, modem, &m_cancel, &slowestUs);
            static const char* const kOutcomes[] = {"sent", "stopped: the telephone was lifted", "cancelled",
                                                    "failed: the line circuit stopped answering"};
            LogEvent("caller ID %s (longest wait for a bit %u us)", kOutcomes[static_cast<int>(m_outcome.load())],
                     slowestUs);
        }
        m_done = true;
    });
}

void CCallerIdLine::Cancel()
{
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
}
