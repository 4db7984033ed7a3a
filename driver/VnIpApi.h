// The gateway to the driver-interface library: binding, one typed wrapper per operation,
// and the chip-register, GPIO and line-circuit helpers the device classes are built on.
// The only code that calls VnIpSysCall. Every wrapper returns 0 and calls nothing while the
// library is not bound; read helpers then return their preset 0.
#pragma once

#include "VnIpSysAbi.h"

// Binding ------------------------------------------------------------------------------
// The bound module and entry point; null while the library is not bound.
HMODULE DrvBoundModule();
PFN_VnIpSysCall DrvBoundEntry();

#ifdef _WIN32
// Loads VnIpSys.dll from the program's own folder or the system folders only (never the
// current directory) and binds VnIpSysCall. On failure: message box string 1, FALSE.
BOOL DrvLoadLibrary();
// Releases the library and clears the binding; the FreeLibrary result, FALSE when unbound.
BOOL DrvFreeLibrary();
#endif
// Binds an entry point directly (in-process simulator in tests, benchmarks).
void DrvBindEntry(HMODULE module, PFN_VnIpSysCall entry);
void DrvUnbind();

// Vendor requests and chip registers (op 2) ----------------------------------------------
int DrvVendorRequest(const BYTE setup[10], DWORD length, void* data);
int DrvVendorOut(BYTE index, const void* data, BYTE length, BYTE request, BOOL flag);
int DrvReadRegs(BYTE reg, void* data, BYTE length);
int DrvWriteRegs(BYTE reg, const void* data, BYTE length);
int DrvGetReg(BYTE reg, BYTE* value);
int DrvSetReg(BYTE reg, BYTE value);
BOOL DrvSetGpio(BYTE mask, BOOL high);
BYTE DrvTestGpio(BYTE mask);

// Line-circuit registers (ops 3, 4, 6) ---------------------------------------------------
BYTE DrvReadDirect(BYTE reg);
int DrvWriteDirect(BYTE reg, BYTE value);
int DrvWriteIndirect(BYTE reg, WORD value);

// Further operations ---------------------------------------------------------------------
int DrvOpen(DWORD* productId);
int DrvClose();
int DrvGetEvent(DWORD* code);
int DrvSendKey(BYTE key);
int DrvRegisterWindow(HWND window);
int DrvUnregisterWindow();
int DrvDeviceChange(WPARAM w, LPARAM l);
int DrvGetSerialNumber(char* buffer, int size);
int DrvSelectWaveDevice(const char* name);
int DrvPlayKeyTone(int key);
int DrvLineOnHook();
int DrvLineOffHook();
int DrvStartGateway();
int DrvSetPhonePath(BOOL phone);
int DrvOpenMixer(MixerOpenBlock* block);
int DrvCloseMixer();
int DrvGetMicVolume(DWORD* v);
int DrvSetMicVolume(DWORD v);
int DrvGetSpeakerVolume(DWORD* v);
int DrvSetSpeakerVolume(DWORD v);
int DrvGetMicMute(BOOL* m);
int DrvGetSpeakerMute(BOOL* m);
int DrvSetMicMute(BOOL m);
int DrvSetSpeakerMute(BOOL m);
int DrvMixerChange(WPARAM mixer, LPARAM control);
int DrvEnableEcho(BOOL on);
int DrvEnableGain(BOOL on);
int DrvResetEcho();
int DrvGetHardwareId(char* buffer, int size);
