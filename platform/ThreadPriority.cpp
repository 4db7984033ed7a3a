#include "ThreadPriority.h"

#ifdef _WIN32
#include <windows.h>

void VnRunFirst() { ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }
#else
void VnRunFirst() {}
#endif
