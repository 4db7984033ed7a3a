// SkypeSim.exe: a stand-in for the Skype desktop client on its public Windows messaging API.
//
//   SkypeSim.exe [--refuse|--pending|--unavailable] [--realistic] [--client-pid <pid>]
//                [--first-call <id>]
//
// Starting logs the user in, and the client announces its interface (attach status 0x8001) to
// every window as the real one does: a program already running learns of it whoever started
// the client. (--late, which once asked for this, is still accepted.)
// --first-call numbers the calls from id on, so that a client started after another one ended
// gives its calls new ids.
// --client-pid limits the stand-in to the windows of one process: discoveries from other
// processes are not answered and announcements go only to that process's windows, so that
// tests running side by side in one Wine session do not meet each other.
// --realistic starts with the real client's chatter on (skypesim realistic on|off).
//
// A hidden top-level window (broadcasts do not reach message-only windows) answers the
// discovery broadcast with attach statuses and takes commands by WM_COPYDATA. In the normal
// timing, replies and notifications are never sent from inside the handler of the client's
// message: they are queued and a posted WM_APP_FLUSH sends them once the client's SendMessage
// has returned. The other timings (skypesim mode ...) act out what other clients do: send
// from inside the handler (sync), handle a command late (slow), refuse it (drop), or ignore
// discovery (mute), stop its message loop altogether (hang), or answer user look-ups late
// (lag). The control pipe is served on its own thread, so a client blocked in a
// message box while we wait on it cannot stall the control channel.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PipeChannel.h"
#include "SkypeSimCore.h"
#include "SkypeSimPipe.h"

using skypesim::AttachMode;
using skypesim::CSkypeSimCore;
using skypesim::Outgoing;
using skypesim::Timing;

namespace {

const UINT WM_APP_FLUSH = WM_APP + 1;
const UINT_PTR kTickTimer = 1;
const UINT_PTR kLagTimer = 2;
const UINT kTickMs = 1000;
const UINT kSendTimeoutMs = 120000;
const size_t kMaxControlLine = 65535;

CSkypeSimCore* g_core = nullptr;
HWND g_window = nullptr;
UINT g_discoverMsg = 0;
UINT g_attachMsg = 0;
ULONGLONG g_start = 0;
DWORD g_clientPid = 0;  // 0: every process
HANDLE g_controlled = nullptr;  // set after each control line: a hung loop looks at its mode again

bool FromOurClient(HWND window)
{
    if (!g_clientPid)
        return true;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid == g_clientPid;
}

BOOL CALLBACK AnnounceTo(HWND window, LPARAM)
{
    if (FromOurClient(window))
        PostMessageA(window, g_attachMsg, reinterpret_cast<WPARAM>(g_window), skypesim::kAttachApiAvailable);
    return TRUE;
}

void Flush()
{
    Outgoing out;
    while (g_core->PopOutgoing(&out)) {
        HWND client = reinterpret_cast<HWND>(static_cast<UINT_PTR>(out.client));
        if (out.kind != Outgoing::Announce && !IsWindow(client)) {
            g_core->ClientGone(out.client);
            g_core->Delivered();
            continue;
        }
        DWORD_PTR result = 0;
        if (out.kind == Outgoing::Announce) {
            if (g_clientPid)
                EnumWindows(AnnounceTo, 0);
            else
                PostMessageA(HWND_BROADCAST, g_attachMsg, reinterpret_cast<WPARAM>(g_window), skypesim::kAttachApiAvailable);
        } else if (out.kind == Outgoing::Attach) {
            SendMessageTimeoutA(client, g_attachMsg, reinterpret_cast<WPARAM>(g_window), out.status,
                                SMTO_NORMAL | SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
        } else {
            COPYDATASTRUCT cds;
            cds.dwData = 0;
            cds.cbData = static_cast<DWORD>(out.text.size() + 1);
            cds.lpData = const_cast<char*>(out.text.c_str());
            SendMessageTimeoutA(client, WM_COPYDATA, reinterpret_cast<WPARAM>(g_window),
                                reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL | SMTO_ABORTIFHUNG, kSendTimeoutMs,
                                &result);
        }
        g_core->Delivered();
    }
}

// Lagging replies due now go out; the timer is set for the next one.
void ReleaseLagging(HWND hwnd)
{
    uint64_t wait = g_core->ReleaseDue(GetTickCount64() - g_start);
    if (wait)
        SetTimer(hwnd, kLagTimer, static_cast<UINT>(wait), nullptr);
    else
        KillTimer(hwnd, kLagTimer);
}

// Hang: the window thread stops taking messages - no GetMessage, so the system counts it hung
// after a few seconds - until a control line sets another mode.
void HangWhileTold()
{
    while (g_core->CurrentTiming(nullptr) == Timing::Hang && !g_core->StopRequested())
        WaitForSingleObject(g_controlled, INFINITE);
}

// Sync timing sends from inside the client's message; the others once it has returned.
void FlushNowOrLater(HWND hwnd)
{
    if (g_core->CurrentTiming(nullptr) == Timing::Sync)
        Flush();
    else
        PostMessageA(hwnd, WM_APP_FLUSH, 0, 0);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == g_discoverMsg && g_discoverMsg != 0) {
        HWND client = reinterpret_cast<HWND>(wParam);
        if (client && client != hwnd && IsWindow(client) && FromOurClient(client)) {
            g_core->OnDiscover(reinterpret_cast<UINT_PTR>(client));
            FlushNowOrLater(hwnd);
        }
        return 0;
    }
    switch (msg) {
    case WM_COPYDATA: {
        // A command that arrives once the mode is set gets no answer, even when the window
        // thread takes it while waiting on its own send to the client (a thread waiting in
        // SendMessage still takes messages sent to it).
        HangWhileTold();
        unsigned slowMs = 0;
        if (g_core->CurrentTiming(&slowMs) == Timing::Slow)
            Sleep(slowMs);  // busy elsewhere: the client's send may time out, the command is still done
        const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        std::string text;
        if (cds && cds->lpData) {
            const char* data = static_cast<const char*>(cds->lpData);
            text.assign(data, strnlen(data, cds->cbData));
        }
        bool accepted = g_core->OnCommand(wParam, text, GetTickCount64() - g_start);
        ReleaseLagging(hwnd);
        FlushNowOrLater(hwnd);
        return accepted ? 1 : 0;
    }
    case WM_TIMER:
        if (wParam == kLagTimer) {
            ReleaseLagging(hwnd);
            Flush();
        }
        if (wParam == kTickTimer) {
            g_core->Tick();
            PostMessageA(hwnd, WM_APP_FLUSH, 0, 0);
        }
        return 0;
    case WM_APP_FLUSH:
        HangWhileTold();
        Flush();
        // A chaos stream goes out one event per turn, so that commands and control lines
        // are served between its notifications.
        if (g_core->ChaosStep())
            PostMessageA(hwnd, WM_APP_FLUSH, 0, 0);
        if (g_core->StopRequested())
            DestroyWindow(hwnd);
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The control channel: one client after the other (the core is also driven by the window
// thread, and a control line is small work). The core answers "OK", "OK\n<payload>" or
// "ERR <message>"; the channel carries the payload or the message with its status byte.
DWORD WINAPI PipeThread(void* param)
{
    const std::string path = SkypeSimPipePath();
    auto handle = [](const std::string& line, bool* ok) {
        const std::string answer = g_core->Control(line);
        *ok = answer.compare(0, 2, "OK") == 0;
        if (*ok) return answer.size() > 3 ? answer.substr(3) : std::string();
        return answer.compare(0, 4, "ERR ") == 0 ? answer.substr(4) : answer;
    };
    auto after = [] {
        SetEvent(g_controlled);
        PostMessageA(g_window, WM_APP_FLUSH, 0, 0);
        return !g_core->StopRequested();
    };
    // Returns once stopped, with the pipe closed: gone from the namespace before the process
    // ends, so a new stand-in can start.
    PipeChannelServe(static_cast<HANDLE>(param), path, handle, kMaxControlLine, false, after);
    SetEvent(g_controlled);
    PostMessageA(g_window, WM_APP_FLUSH, 0, 0);
    // The window thread may be waiting on a client that is blocked (a message box): do not let
    // that keep a stopped stand-in alive.
    Sleep(3000);
    ExitProcess(0);
}

void Usage()
{
    fprintf(stderr,
            "usage: SkypeSim.exe [--refuse|--pending|--unavailable] [--realistic] [--client-pid <pid>]\n"
            "                    [--first-call <id>]\n");
}

}  // namespace

int main(int argc, char** argv)
{
    bool realistic = false;
    int firstCall = 1001;
    AttachMode mode = AttachMode::Success;
    int modes = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--late") {
            // announcing is what every start does
        } else if (a == "--first-call" && i + 1 < argc && strtoul(argv[i + 1], nullptr, 10) > 0 &&
                   strtoul(argv[i + 1], nullptr, 10) < 1000000000UL) {
            firstCall = static_cast<int>(strtoul(argv[++i], nullptr, 10));
        } else if (a == "--realistic") {
            realistic = true;
        } else if (a == "--refuse") {
            mode = AttachMode::Refuse;
            ++modes;
        } else if (a == "--pending") {
            mode = AttachMode::Pending;
            ++modes;
        } else if (a == "--unavailable") {
            mode = AttachMode::Unavailable;
            ++modes;
        } else if (a == "--client-pid" && i + 1 < argc && strtoul(argv[i + 1], nullptr, 10) > 0) {
            g_clientPid = static_cast<DWORD>(strtoul(argv[++i], nullptr, 10));
        } else {
            fprintf(stderr, "SkypeSim: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }
    if (modes > 1) {
        fprintf(stderr, "SkypeSim: --refuse, --pending and --unavailable exclude each other\n");
        return 2;
    }
    g_start = GetTickCount64();

    std::string path = SkypeSimPipePath();
    HANDLE pipe = PipeChannelCreate(path, false);
    if (pipe == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "SkypeSim: cannot create %s (another stand-in running?), error %lu\n", path.c_str(),
                GetLastError());
        return 3;
    }

    static CSkypeSimCore core(mode, firstCall);
    g_core = &core;
    core.SetRealistic(realistic);
    core.SetClientPid(g_clientPid);
    g_controlled = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_discoverMsg = RegisterWindowMessageA("SkypeControlAPIDiscover");
    g_attachMsg = RegisterWindowMessageA("SkypeControlAPIAttach");

    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SkypeSimApiWindow";
    RegisterClassA(&wc);
    g_window = CreateWindowExA(0, wc.lpszClassName, "SkypeSim API", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               wc.hInstance, nullptr);
    if (!g_window || !g_discoverMsg || !g_attachMsg) {
        fprintf(stderr, "SkypeSim: cannot create the API window (error %lu)\n", GetLastError());
        return 4;
    }
    core.SetProcessInfo(reinterpret_cast<UINT_PTR>(g_window), GetCurrentProcessId());
    SetTimer(g_window, kTickTimer, kTickMs, nullptr);

    // Started (and so logged in): tell every window that the interface is now available.
    if (g_clientPid)
        EnumWindows(AnnounceTo, 0);
    else
        PostMessageA(HWND_BROADCAST, g_attachMsg, reinterpret_cast<WPARAM>(g_window), skypesim::kAttachApiAvailable);

    // The control channel opens last: a tool that reaches it finds the stand-in ready.
    HANDLE thread = CreateThread(nullptr, 0, PipeThread, pipe, 0, nullptr);
    if (!thread) {
        fprintf(stderr, "SkypeSim: cannot start the control thread\n");
        return 4;
    }
    CloseHandle(thread);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
