// The binary interface of the driver-interface library VnIpSys.dll: its one entry point,
// the operation numbers, and the blocks that travel through it. Shared by the program's
// gateway (VnIpApi) and by the stand-in library in sim/, so both agree byte for byte.
#pragma once

#include "VnTypes.h"

#ifdef _WIN32
#define VNIPSYS_CALL __stdcall
#else
#define VNIPSYS_CALL
#endif

// p1 and p2 carry pointers: 32-bit values in the 32-bit build (as the library expects), and
// pointer-sized in the 64-bit build so that pointers survive the call.
typedef INT_PTR VnArg;
typedef int(VNIPSYS_CALL* PFN_VnIpSysCall)(int op, VnArg p1, VnArg p2);

#define VNIPSYS_DLL_NAME "VnIpSys.dll"
#define VNIPSYS_ENTRY_NAME "VnIpSysCall"

enum VnOp {
    VNOP_OPEN = 0,
    VNOP_CLOSE = 1,
    VNOP_VENDOR_REQUEST = 2,
    VNOP_READ_DIRECT = 3,
    VNOP_WRITE_DIRECT = 4,
    VNOP_WRITE_INDIRECT = 6,
    VNOP_GET_EVENT = 7,
    VNOP_SEND_KEY = 14,
    VNOP_REGISTER_WINDOW = 16,
    VNOP_UNREGISTER_WINDOW = 17,
    VNOP_DEVICE_CHANGE = 18,
    VNOP_GET_SERIAL = 19,
    VNOP_SELECT_WAVE = 20,
    VNOP_KEY_TONE = 21,
    VNOP_LINE_ON_HOOK = 22,
    VNOP_LINE_OFF_HOOK = 23,
    VNOP_START_GATEWAY = 24,
    VNOP_SET_PHONE_PATH = 25,
    VNOP_OPEN_MIXER = 31,
    VNOP_CLOSE_MIXER = 32,
    VNOP_GET_MIC_VOLUME = 33,
    VNOP_SET_MIC_VOLUME = 34,
    VNOP_GET_SPEAKER_VOLUME = 35,
    VNOP_SET_SPEAKER_VOLUME = 36,
    VNOP_GET_MIC_MUTE = 39,
    VNOP_SET_MIC_MUTE = 40,
    VNOP_GET_SPEAKER_MUTE = 41,
    VNOP_SET_SPEAKER_MUTE = 42,
    VNOP_MIXER_CHANGE = 45,
    VNOP_ENABLE_ECHO = 48,
    VNOP_RESET_ECHO = 49,
    VNOP_ENABLE_GAIN = 50,
    VNOP_GET_HARDWARE_ID = 51,
};

// Notifications the library posts to the window registered with op 16.
enum {
    VNMSG_DEVICE_ARRIVED = 1424,  // lParam = product ID
    VNMSG_DEVICE_REMOVED = 1425,  // lParam = product ID
    VNMSG_DEVICE_INPUT = 1426,    // low 16 bits of wParam = raw input code
    VNMSG_MIXER_CONTROL_CHANGE = 977,  // MM_MIXM_CONTROL_CHANGE: wParam mixer, lParam control
};

// Setup packet of a vendor request on the USB chip: 10 bytes, little-endian.
#pragma pack(push, 1)
struct VendorSetup {
    BYTE request;    // 4 = chip-register access; bit 0 set = the general form without its flag
    BYTE reserved;
    WORD value;      // always 0
    WORD index;      // register number
    WORD length;     // number of data bytes
    BYTE direction;  // 1 = device to host (read), 0 = host to device (write)
    BYTE marker;     // VENDOR_WRITE_MARKER on every write, 0 on reads
};
#pragma pack(pop)
static_assert(sizeof(VendorSetup) == 10, "VendorSetup is 10 bytes");

enum : BYTE {
    VENDOR_REQ_CHIP_REGS = 4,
    VENDOR_REQ_BURST = 5,  // request 4 sent through the general form with its flag FALSE
    VENDOR_DIR_WRITE = 0,
    VENDOR_DIR_READ = 1,
    VENDOR_WRITE_MARKER = 0xA5,
};

// The argument of op 2: 20 bytes in the 32-bit build (the data pointer is pointer-sized).
struct VendorRequestBlock {
    VendorSetup setup;
    BYTE pad[2];
    DWORD length;  // same byte count as setup.length
    void* data;    // read target or write source
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(VendorRequestBlock) == 20, "VendorRequestBlock is 20 bytes in the 32-bit build");
#endif
static_assert(offsetof(VendorRequestBlock, length) == 12, "length follows setup and padding");
static_assert(offsetof(VendorRequestBlock, data) == 16, "data pointer follows the length");

// The argument of op 31. The window handle is 32 bits wide in the library's interface.
struct MixerOpenBlock {
    char deviceName[256];
    DWORD notifyWindow;
};
static_assert(sizeof(MixerOpenBlock) == 260, "MixerOpenBlock is 256 + 4 bytes");
