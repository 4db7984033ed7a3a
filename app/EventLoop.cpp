#include "EventLoop.h"

#include "AppMessages.h"
#include "PhoneDevice.h"

EventLoopEnd RunEventLoop(IEventLoopHost& host, int& burst)
{
    for (;;) {
        CPhoneDevice* device = host.Device();
        if (device && device->PollEvent()) {
            signed char key = (signed char)device->GetKey();
            host.PostPhoneEvent(PHONE_EVENT_KEY, (LPARAM)key);
            burst = kPollBurst;
        }
        if (burst != 0 && !host.StopRequested()) {
            --burst;
            continue;
        }
        LostWait wait = host.WaitDeviceLost(kPollIntervalMs);
        if (wait == LostWait::kFailed) return EventLoopEnd::kWaitFailed;
        if (wait == LostWait::kSignalled) {
            // The device went away: the UI thread tears it down once this thread has ended,
            // told by the posted message or, when that cannot be queued, by its teardown timer.
            if (host.PostPhoneEvent(PHONE_EVENT_LOST, 0)) return EventLoopEnd::kDeviceLost;
            host.RaiseDeviceLost();
            return EventLoopEnd::kLostNotPosted;
        }
        if (host.StopRequested()) return EventLoopEnd::kStopped;
    }
}
