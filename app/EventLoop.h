// The phone event thread's loop, apart from the windows and kernel objects it talks to, so that
// every way it can end is testable without them.
//
// Who consumes the device-lost signal: while the loop runs, only the loop. When it cannot hand
// the loss on (the post to the dialog failed), it raises the signal again before it ends, so that
// the user-interface thread's device-lost check (which acts once no event thread runs) tears
// the device down instead. A wait that fails ends the loop at once: with no signal to wait on,
// a time-critical thread would otherwise poll without pause.
#pragma once

#include <atomic>

#include "VnTypes.h"

class CPhoneDevice;

enum class LostWait { kTimedOut, kSignalled, kFailed };

enum class EventLoopEnd {
    kStopped,       // asked to stop
    kDeviceLost,    // the loss was posted to the dialog
    kLostNotPosted, // the loss could not be posted; the signal was raised again
    kWaitFailed,    // nothing to wait on
};

class IEventLoopHost {
public:
    virtual ~IEventLoopHost() = default;
    // The device to poll (null: none).
    virtual CPhoneDevice* Device() = 0;
    virtual bool StopRequested() = 0;
    // Posts WM_PHONE_EVENT to the dialog; false when the message was not queued.
    virtual bool PostPhoneEvent(WPARAM kind, LPARAM code) = 0;
    virtual LostWait WaitDeviceLost(DWORD ms) = 0;
    virtual void RaiseDeviceLost() = 0;
};

// The request to end the event thread: raised by the user-interface thread (at program end),
// read by the loop through its host; cleared before a new thread starts.
class EventThreadStop {
public:
    void Raise() { m_raised.store(true); }
    void Clear() { m_raised.store(false); }
    bool Raised() const { return m_raised.load(); }

private:
    std::atomic<bool> m_raised{false};
};

const int kPollBurst = 50;        // polls back to back after a key
const DWORD kPollIntervalMs = 5;  // idle poll interval: the wait on the device-lost signal

// Runs until stopped or the device is lost. `burst` is the count of polls still to make back to
// back, carried from pass to pass (and from one run to the next, as the program's one counter).
EventLoopEnd RunEventLoop(IEventLoopHost& host, int& burst);
