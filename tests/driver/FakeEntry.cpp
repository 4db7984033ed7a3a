/*
 * Stands in for the driver library's entry point, so tests can check what the program sends and
 * choose what it gets back. Reset binds FakeEntry, which turns each call into a FakeCall, lets the
 * hook, the forward entry or the register arrays answer it, in that order, and then logs it.
 * ChipWrites and DirectWrites filter a copy of that log. The state lives in one shared instance,
 * so a test calls Reset first and sets hook, forward or result afterwards, because Reset clears
 * them.
 */
#include "FakeEntry.h"

#include <cstring>

#include "VnIpApi.h"

FakeDriver& FakeDriver::Get()
{
    static FakeDriver instance;
    return instance;
}

void FakeDriver::Reset()
{
    std::lock_guard<std::recursive_mutex> g(lock);
    std::memset(chip, 0, sizeof chip);
    std::memset(direct, 0, sizeof direct);
    std::memset(indirect, 0, sizeof indirect);
    result = 1;
    productId = 0;
    yieldInCalls = false;
    hook = nullptr;
    forward = nullptr;
    m_calls.clear();
    DrvBindEntry((HMODULE)(UINT_PTR)0x5A5A0000, FakeEntry);
}

std::vector<FakeCall> FakeDriver::Calls()
{
    std::lock_guard<std::recursive_mutex> g(lock);
    return m_calls;
}

void FakeDriver::ClearCalls()
{
    std::lock_guard<std::recursive_mutex> g(lock);
    m_calls.clear();
}

int VNIPSYS_CALL FakeEntry(int op, VnArg p1, VnArg p2)
{
    FakeDriver& f = FakeDriver::Get();
    // Yields before taking the lock, so another thread can get in first; yielding with the lock
    // held would only keep the others waiting.
    if (f.yieldInCalls)
        std::this_thread::yield();
    // The hook runs with this lock held. Being recursive, it lets a hook read Calls or enter the
    // driver again on the same thread without a deadlock.
    std::lock_guard<std::recursive_mutex> g(f.lock);
    FakeCall call{};
    call.op = op;
    call.p1 = p1;
    call.p2 = p2;
    call.thread = std::this_thread::get_id();
    call.result = f.result;
    VendorRequestBlock* block = nullptr;
    if (op == VNOP_VENDOR_REQUEST && p2) {
        block = (VendorRequestBlock*)p2;
        call.setup = block->setup;
        call.blockLength = block->length;
        // Written bytes are copied before the hook or forward runs, so the log keeps them as they
        // arrived.
        if (block->setup.direction == VENDOR_DIR_WRITE && block->data)
            call.data.assign((const BYTE*)block->data, (const BYTE*)block->data + block->length);
    }
    // A hook may change call.result and still return false: a 0 then skips the register arrays,
    // but a forward entry replaces the result.
    bool done = f.hook && f.hook(call);
    if (!done && f.forward) {
        call.result = f.forward(op, p1, p2);
        if (block && block->setup.direction == VENDOR_DIR_READ && block->data && call.result)
            call.data.assign((const BYTE*)block->data, (const BYTE*)block->data + block->length);
        done = true;
    }
    // A result of 0 plays a refused call: registers and the caller's buffer stay untouched, yet
    // the call is still logged.
    if (!done && call.result) {
        switch (op) {
        case VNOP_OPEN:
            if (p2)
                *(DWORD*)p2 = f.productId;
            break;
        case VNOP_VENDOR_REQUEST:
            if (block && block->data) {
                BYTE* data = (BYTE*)block->data;
                for (DWORD i = 0; i < block->length; ++i) {
                    // The register number wraps within the 256 entries: index 0xFE with length 3
                    // touches 0xFE, 0xFF and 0x00.
                    BYTE& reg = f.chip[(block->setup.index + i) & 0xFF];
                    if (block->setup.direction == VENDOR_DIR_READ) {
                        data[i] = reg;
                        call.data.push_back(reg);
                    } else {
                        reg = data[i];
                    }
                }
            }
            break;
        case VNOP_READ_DIRECT:
            if (p2)
                *(BYTE*)p2 = f.direct[p1 & 0xFF];
            break;
        case VNOP_WRITE_DIRECT:
            f.direct[p1 & 0xFF] = (BYTE)p2;
            break;
        case VNOP_WRITE_INDIRECT:
            f.indirect[p1 & 0xFF] = (WORD)p2;
            break;
        default:
            break;
        }
    }
    if (op == VNOP_READ_DIRECT && p2)
        call.data.assign(1, *(const BYTE*)p2);
    // Logged last, so the entry carries the final result and data; calls made from inside a hook
    // therefore stand before the outer one.
    f.m_calls.push_back(call);
    return call.result;
}

// A block write counts only under its first register, with its first byte: two bytes written at
// 0x0A appear for 0x0A, not for 0x0B. Refused writes are included, as the result is not looked at.
std::vector<BYTE> ChipWrites(const std::vector<FakeCall>& calls, BYTE reg)
{
    std::vector<BYTE> out;
    for (const FakeCall& c : calls)
        if (c.IsChipWrite(reg) && !c.data.empty())
            out.push_back(c.data[0]);
    return out;
}

std::vector<BYTE> DirectWrites(const std::vector<FakeCall>& calls, BYTE reg)
{
    std::vector<BYTE> out;
    for (const FakeCall& c : calls)
        if (c.IsDirectWrite(reg))
            out.push_back((BYTE)c.p2);
    return out;
}
