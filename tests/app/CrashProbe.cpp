// A program that crashes on purpose, with the crash report installed: "read" reads through a
// null pointer two calls deep, "throw" ends with an exception nobody catches, "overflow"
// recurses on a thread until its stack is gone, "two" has two threads read through null at the same moment.
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "CrashReport.h"

namespace {
volatile int* volatile g_nowhere = nullptr;

__attribute__((noinline)) int ReadNowhere() { return *g_nowhere; }
__attribute__((noinline)) int CallsReadNowhere() { return ReadNowhere() + 1; }

volatile bool g_deeper = true;
__attribute__((noinline)) int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return (g_deeper ? Recurse(depth + 1) : 0) + frame[0];
}

// On a thread of its own: its stack grows page by page behind a guard page, as every thread's
// does on Windows (Wine commits its first thread's stack whole, with no guard page to hit).
DWORD WINAPI RecurseForever(void*) { return static_cast<DWORD>(Recurse(0)); }

int OverflowOnAThread()
{
    HANDLE thread = CreateThread(nullptr, 0, RecurseForever, nullptr, 0, nullptr);
    if (!thread) return 1;
    WaitForSingleObject(thread, INFINITE);  // the overflow ends the process
    return 0;
}

HANDLE g_go = nullptr;
DWORD WINAPI FaultWhenTold(void*)
{
    WaitForSingleObject(g_go, INFINITE);
    return static_cast<DWORD>(CallsReadNowhere() + 1);  // a frame of its own, not a tail call
}

int TwoThreadsFault()
{
    g_go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE threads[2] = {CreateThread(nullptr, 0, FaultWhenTold, nullptr, 0, nullptr),
                         CreateThread(nullptr, 0, FaultWhenTold, nullptr, 0, nullptr)};
    if (!g_go || !threads[0] || !threads[1]) return 1;
    SetEvent(g_go);
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);  // the first fault ends the process
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    InstallCrashReport("CrashProbe");
    if (argc > 1 && strcmp(argv[1], "read") == 0) return CallsReadNowhere();
    if (argc > 1 && strcmp(argv[1], "throw") == 0) throw std::runtime_error("nobody catches this");
    if (argc > 1 && strcmp(argv[1], "overflow") == 0) return OverflowOnAThread();
    if (argc > 1 && strcmp(argv[1], "two") == 0) return TwoThreadsFault();
    return 0;
}
