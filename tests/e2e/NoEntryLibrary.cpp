// A VnIpSys.dll that lacks the driver entry point: the program must report it and end.
extern "C" __declspec(dllexport) int VnIpSysVersion() { return 1; }
