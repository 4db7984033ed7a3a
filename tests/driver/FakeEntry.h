// A recording stand-in for VnIpSysCall: one register file (chip, line-circuit direct and
// indirect registers) and a log of every call with the decoded vendor-request block.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "VnIpSysAbi.h"

struct FakeCall {
    int op;
    VnArg p1;
    VnArg p2;
    int result;
    std::thread::id thread;
    // Op 2 only: the block as it arrived, and the bytes written (writes) or returned (reads).
    VendorSetup setup;
    DWORD blockLength;
    std::vector<BYTE> data;

    bool IsChipWrite(BYTE reg) const { return op == VNOP_VENDOR_REQUEST && setup.direction == VENDOR_DIR_WRITE && setup.index == reg; }
    bool IsDirectWrite(BYTE reg) const { return op == VNOP_WRITE_DIRECT && p1 == reg; }
};

class FakeDriver {
public:
    static FakeDriver& Get();

    // Clears the log and the registers, results back to 1, and binds FakeEntry.
    void Reset();
    std::vector<FakeCall> Calls();
    void ClearCalls();

    std::recursive_mutex lock;
    BYTE chip[256];
    BYTE direct[256];
    WORD indirect[256];
    int result = 1;         // result of every call unless `hook` decides
    DWORD productId = 0;    // written by op 0
    bool yieldInCalls = false;  // give other threads a chance inside every call
    // When set, every call goes on to this entry (a simulator) instead of the register file.
    PFN_VnIpSysCall forward = nullptr;
    // Runs before the default handling; returning true means the call is done with `call.result`.
    std::function<bool(FakeCall& call)> hook;

private:
    friend int VNIPSYS_CALL FakeEntry(int, VnArg, VnArg);
    std::vector<FakeCall> m_calls;
};

int VNIPSYS_CALL FakeEntry(int op, VnArg p1, VnArg p2);

// Vendor-request writes to one chip register, in order.
std::vector<BYTE> ChipWrites(const std::vector<FakeCall>& calls, BYTE reg);
// Writes to one direct register, in order.
std::vector<BYTE> DirectWrites(const std::vector<FakeCall>& calls, BYTE reg);
