// The gateway to VnIpSysCall: the process-wide binding and one typed wrapper per operation.
//
// Two threads call through the binding (the user-interface thread and the phone event thread)
// while the user-interface thread binds and releases it, so the two fields are atomics of this
// file alone, published with release stores and read with acquire loads; each wrapper loads the
// entry point once and calls through that copy, so a concurrent release can never make it call
// a null pointer.
#include "VnIpApi.h"

#include "ChipRegisters.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<HMODULE> s_module{nullptr};
std::atomic<PFN_VnIpSysCall> s_entry{nullptr};

PFN_VnIpSysCall LoadEntry() { return s_entry.load(std::memory_order_acquire); }
HMODULE LoadModule() { return s_module.load(std::memory_order_acquire); }

int Call(int op, VnArg p1, VnArg p2)
{
    PFN_VnIpSysCall entry = LoadEntry();
    return entry ? entry(op, p1, p2) : 0;
}

VnArg Ptr(const void* p) { return (VnArg)(UINT_PTR)p; }

// Chip-register access: request 4, value 0, index = register, length = byte count.
void FillChipSetup(VendorSetup& s, BYTE reg, BYTE length, BYTE direction)
{
    std::memset(&s, 0, sizeof s);
    s.request = VENDOR_REQ_CHIP_REGS;
    s.value = 0;
    s.index = reg;
    s.length = length;
    s.direction = direction;
    s.marker = direction == VENDOR_DIR_WRITE ? VENDOR_WRITE_MARKER : 0;
}

}  // namespace

// Binding --------------------------------------------------------------------------------------

HMODULE DrvBoundModule() { return LoadModule(); }

PFN_VnIpSysCall DrvBoundEntry() { return LoadEntry(); }

void DrvBindEntry(HMODULE module, PFN_VnIpSysCall entry)
{
    // The module first: a thread that sees the entry also sees the module DrvOpen passes on.
    s_module.store(module, std::memory_order_release);
    s_entry.store(entry, std::memory_order_release);
}

void DrvUnbind()
{
    s_entry.store(nullptr, std::memory_order_release);
    s_module.store(nullptr, std::memory_order_release);
}

// Vendor requests and chip registers -------------------------------------------------------------

int DrvVendorRequest(const BYTE setup[10], DWORD length, void* data)
{
    VendorRequestBlock block;
    std::memset(&block, 0, sizeof block);
    std::memcpy(&block.setup, setup, sizeof block.setup);
    block.length = length;
    block.data = data;
    return Call(VNOP_VENDOR_REQUEST, 0, Ptr(&block));
}

int DrvVendorOut(BYTE index, const void* data, BYTE length, BYTE request, BOOL flag)
{
    VendorSetup s;
    FillChipSetup(s, index, length, VENDOR_DIR_WRITE);
    s.request = (BYTE)(request | (flag ? 0 : 1));
    return DrvVendorRequest((const BYTE*)&s, length, const_cast<void*>(data));
}

int DrvReadRegs(BYTE reg, void* data, BYTE length)
{
    VendorSetup s;
    FillChipSetup(s, reg, length, VENDOR_DIR_READ);
    return DrvVendorRequest((const BYTE*)&s, length, data);
}

int DrvWriteRegs(BYTE reg, const void* data, BYTE length)
{
    VendorSetup s;
    FillChipSetup(s, reg, length, VENDOR_DIR_WRITE);
    return DrvVendorRequest((const BYTE*)&s, length, const_cast<void*>(data));
}

int DrvGetReg(BYTE reg, BYTE* value) { return DrvReadRegs(reg, value, 1); }

int DrvSetReg(BYTE reg, BYTE value) { return DrvWriteRegs(reg, &value, 1); }

BOOL DrvSetGpio(BYTE mask, BOOL high)
{
    if (!LoadEntry())
        return FALSE;  // nothing was driven, so nothing is reported as done
    // Read, change one pin, write back: without both reads, writing would drive every other
    // pin to a level nobody chose.
    BYTE levels = 0;
    BYTE enables = 0;
    if (!DrvGetReg(CHIP_GPIO_DATA, &levels) || !DrvGetReg(CHIP_GPIO_ENABLE, &enables)) return FALSE;
    if (!DrvSetReg(CHIP_GPIO_DATA, high ? (BYTE)(levels | mask) : (BYTE)(levels & ~mask))) return FALSE;
    return DrvSetReg(CHIP_GPIO_ENABLE, (BYTE)(enables | mask)) ? TRUE : FALSE;
}

BYTE DrvTestGpio(BYTE mask)
{
    BYTE levels = 0;
    DrvGetReg(CHIP_GPIO_DATA, &levels);
    return (BYTE)(levels & mask);
}

// Line-circuit registers -------------------------------------------------------------------------

BYTE DrvReadDirect(BYTE reg)
{
    BYTE value = 0;
    Call(VNOP_READ_DIRECT, reg, Ptr(&value));
    return value;
}

int DrvWriteDirect(BYTE reg, BYTE value) { return Call(VNOP_WRITE_DIRECT, reg, value); }

int DrvWriteIndirect(BYTE reg, WORD value) { return Call(VNOP_WRITE_INDIRECT, reg, value); }

// Further operations -----------------------------------------------------------------------------

int DrvOpen(DWORD* productId)
{
    PFN_VnIpSysCall entry = LoadEntry();
    if (!entry)
        return 0;
    return entry(VNOP_OPEN, Ptr(LoadModule()), Ptr(productId));
}

int DrvClose() { return Call(VNOP_CLOSE, 0, 0); }

int DrvGetEvent(DWORD* code) { return Call(VNOP_GET_EVENT, 0, Ptr(code)); }

int DrvSendKey(BYTE key)
{
    // The key travels as a signed byte: the private codes 0x88..0x8F arrive negative.
    VnArg k = (VnArg)(signed char)key;
    if (!LoadEntry())
        return 0;
    Call(VNOP_SEND_KEY, k, 0);
    return Call(VNOP_SEND_KEY, k, 1);
}

int DrvRegisterWindow(HWND window) { return Call(VNOP_REGISTER_WINDOW, Ptr(window), 0); }

int DrvUnregisterWindow() { return Call(VNOP_UNREGISTER_WINDOW, 0, 0); }

int DrvDeviceChange(WPARAM w, LPARAM l) { return Call(VNOP_DEVICE_CHANGE, (VnArg)w, (VnArg)l); }

int DrvGetSerialNumber(char* buffer, int size) { return Call(VNOP_GET_SERIAL, size, Ptr(buffer)); }

int DrvSelectWaveDevice(const char* name) { return Call(VNOP_SELECT_WAVE, 0, Ptr(name)); }

int DrvPlayKeyTone(int key) { return Call(VNOP_KEY_TONE, key, 0); }

int DrvLineOnHook() { return Call(VNOP_LINE_ON_HOOK, 0, 0); }

int DrvLineOffHook() { return Call(VNOP_LINE_OFF_HOOK, 0, 0); }

int DrvStartGateway() { return Call(VNOP_START_GATEWAY, 0, 0); }

int DrvSetPhonePath(BOOL phone) { return Call(VNOP_SET_PHONE_PATH, phone, 0); }

int DrvOpenMixer(MixerOpenBlock* block) { return Call(VNOP_OPEN_MIXER, 0, Ptr(block)); }

int DrvCloseMixer() { return Call(VNOP_CLOSE_MIXER, 0, 0); }

int DrvGetMicVolume(DWORD* v) { return Call(VNOP_GET_MIC_VOLUME, 0, Ptr(v)); }

int DrvSetMicVolume(DWORD v) { return Call(VNOP_SET_MIC_VOLUME, 0, (VnArg)v); }

int DrvGetSpeakerVolume(DWORD* v) { return Call(VNOP_GET_SPEAKER_VOLUME, 0, Ptr(v)); }

int DrvSetSpeakerVolume(DWORD v) { return Call(VNOP_SET_SPEAKER_VOLUME, 0, (VnArg)v); }

int DrvGetMicMute(BOOL* m) { return Call(VNOP_GET_MIC_MUTE, 0, Ptr(m)); }

int DrvGetSpeakerMute(BOOL* m) { return Call(VNOP_GET_SPEAKER_MUTE, 0, Ptr(m)); }

int DrvSetMicMute(BOOL m) { return Call(VNOP_SET_MIC_MUTE, m, 0); }

int DrvSetSpeakerMute(BOOL m) { return Call(VNOP_SET_SPEAKER_MUTE, m, 0); }

int DrvMixerChange(WPARAM mixer, LPARAM control) { return Call(VNOP_MIXER_CHANGE, (VnArg)mixer, (VnArg)control); }

int DrvEnableEcho(BOOL on) { return Call(VNOP_ENABLE_ECHO, on, 0); }

int DrvEnableGain(BOOL on) { return Call(VNOP_ENABLE_GAIN, on, 0); }

int DrvResetEcho() { return Call(VNOP_RESET_ECHO, 0, 0); }

int DrvGetHardwareId(char* buffer, int size) { return Call(VNOP_GET_HARDWARE_ID, size, Ptr(buffer)); }
