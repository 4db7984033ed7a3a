// Shared pieces of the device tests: a pause hook that records the waits instead of sleeping
// (and can change the hardware at that moment), and small trace helpers.
#pragma once

#include <functional>
#include <vector>

#include "FakeEntry.h"
#include "Sleep.h"

struct SleepRecorder {
    static std::vector<unsigned>& Waits()
    {
        static std::vector<unsigned> waits;
        return waits;
    }
    static std::function<void(unsigned)>& OnWait()
    {
        static std::function<void(unsigned)> f;
        return f;
    }
    static void Hook(unsigned ms)
    {
        Waits().push_back(ms);
        if (OnWait())
            OnWait()(ms);
    }
    static void Install()
    {
        Waits().clear();
        OnWait() = nullptr;
        VnSetSleepHook(&Hook);
    }
    static void Remove()
    {
        VnSetSleepHook(nullptr);
        OnWait() = nullptr;
    }
};

// Index of the first call matching `pred` at or after `from`, -1 if none.
inline int FindCall(const std::vector<FakeCall>& calls, std::function<bool(const FakeCall&)> pred, size_t from = 0)
{
    for (size_t i = from; i < calls.size(); ++i)
        if (pred(calls[i]))
            return (int)i;
    return -1;
}

inline bool IsWriteCall(const FakeCall& c)
{
    return c.op == VNOP_WRITE_DIRECT || c.op == VNOP_WRITE_INDIRECT ||
           (c.op == VNOP_VENDOR_REQUEST && c.setup.direction == VENDOR_DIR_WRITE);
}
