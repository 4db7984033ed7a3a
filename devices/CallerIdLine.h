// The thread that sends one caller-ID message to a telephone: it waits for the moment in the
// ring's silence (a display listens only some time after a ring has ended), then has the device
// send the bits while it alone decides their timing. One message at a time: a new one, or
// Cancel, ends the one waiting or under way first.
//
// Who owns what: the owner of the device owns this line too, and cancels it before the device
// goes (the thread calls into the device until it has ended). Send and Cancel are called from
// one thread (the user-interface thread); the sending thread only reads what Send gave it.
// Window-free.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "PhoneDevice.h"

class CCallerIdLine {
public:
    // A display listens from half a second after the ring: the message starts a little later.
    static constexpr unsigned kDelayAfterRingMs = 600;

    CCallerIdLine() = default;
    ~CCallerIdLine() { Cancel(); }
    CCallerIdLine(const CCallerIdLine&) = delete;
    CCallerIdLine& operator=(const CCallerIdLine&) = delete;

    void Send(CPhoneDevice* device, std::vector<bool> bits, const CallerIdModem& modem, unsigned delayMs);
    // Ends what is waiting or under way and returns once the thread has ended.
    void Cancel();
    // The last message's outcome once its thread has ended (Cancelled while it runs or waits).
    CallerIdOutcome LastOutcome() const { return m_outcome.load(); }
    bool Done() const { return m_done.load(); }
    bool Cancelling() const { return m_cancel.load(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_done{true};
    std::atomic<CallerIdOutcome> m_outcome{CallerIdOutcome::Cancelled};
};
