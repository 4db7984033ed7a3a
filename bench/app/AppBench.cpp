// Figures of the running program on the simulated phone: how long a start takes until the tray
// icon is there, how long a removal takes until the device is torn down, how much CPU an idle
// program with a polling phone uses, and how many driver calls it makes per second; beside them
// the same for a bare program under the same Wine (bare_program.exe). Prints figures, and
// "figure <name> <value>" lines for bench/run-all.sh; asserts nothing.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>
#include <tlhelp32.h>

#include "E2e.h"
#include "SkypeSimPipe.h"
#include "vnsim_client.h"
#include "resource.h"

using namespace e2e;

namespace {


double FileTimeSeconds(const FILETIME& ft)
{
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    return (double)v.QuadPart / 1e7;
}

double CpuSeconds(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
    return FileTimeSeconds(kernel) + FileTimeSeconds(user);
}

// Wine does not report the times of another process, so the figure comes from the Linux side:
// the process whose command line names the program, read through Wine's view of / (Z:). Other
// engineers' copies of the program may run on the same machine: when the Linux environment of
// this benchmark carries VN_BENCH_RUN (bench/run-app-bench.sh sets it), only processes whose
// Linux environment has the same value count. (Wine hands its own Linux environment on to the
// programs it starts; variables set later with SetEnvironmentVariable stay on the Windows side.)
std::string ReadWholeFile(const std::string& path)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(f);
    return text;
}

std::string g_runMarker;  // "VN_BENCH_RUN=<value>" or empty

std::string RunMarker()
{
    char value[256];
    DWORD n = GetEnvironmentVariableA("VN_BENCH_RUN", value, sizeof value);
    return n > 0 && n < sizeof value ? std::string("VN_BENCH_RUN=") + value : std::string();
}

double LinuxCpuSeconds(const char* programName)
{
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA("Z:\\proc\\*", &fd);
    if (find == INVALID_HANDLE_VALUE) return -1;
    double seconds = -1;
    do {
        if (fd.cFileName[0] < '0' || fd.cFileName[0] > '9') continue;
        std::string dir = std::string("Z:\\proc\\") + fd.cFileName;
        std::string cmdline = ReadWholeFile(dir + "\\cmdline");
        if (cmdline.find(programName) == std::string::npos) continue;
        if (!g_runMarker.empty() &&
            ReadWholeFile(dir + "\\environ").find(g_runMarker + '\0') == std::string::npos)
            continue;
        // The scheduler's own count of each thread's time on a CPU, in nanoseconds: the process
        // times below count whole 10 ms ticks, and an idle program earns only a few of them in
        // a short run (two ticks against one reads as twice the CPU).
        double onCpu = 0;
        bool counted = false;
        WIN32_FIND_DATAA task;
        HANDLE tasks = FindFirstFileA((dir + "\\task\\*").c_str(), &task);
        if (tasks != INVALID_HANDLE_VALUE) {
            do {
                if (task.cFileName[0] < '0' || task.cFileName[0] > '9') continue;
                std::string schedstat = ReadWholeFile(dir + "\\task\\" + task.cFileName + "\\schedstat");
                if (schedstat.empty()) continue;
                onCpu += atof(schedstat.c_str()) / 1e9;
                counted = true;
            } while (FindNextFileA(tasks, &task));
            FindClose(tasks);
        }
        if (counted) {
            seconds = onCpu;
            break;
        }
        std::string stat = ReadWholeFile(dir + "\\stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // Fields after the command name: state is field 3; utime and stime are fields 14 and 15.
        std::vector<std::string> fields;
        size_t at = close + 2;
        while (at < stat.size()) {
            size_t end = stat.find(' ', at);
            if (end == std::string::npos) end = stat.size();
            fields.push_back(stat.substr(at, end - at));
            at = end + 1;
        }
        if (fields.size() > 12) seconds = (atof(fields[11].c_str()) + atof(fields[12].c_str())) / 100.0;
        break;
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    return seconds;
}

long long Calls() { return atoll(JsonField(SimReply("state"), "calls").c_str()); }

double Median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// When the first tray icon came to the stand-in since it was cleared (0: none within 20 s).
double TrayIconAt(TrayStandIn& tray)
{
    TrayCall added{};
    if (!tray.WaitFor([&](const TrayCall& c) { return c.message == NIM_ADD && (added = c, true); }, 20000)) return 0;
    return added.at;
}

// From CreateProcess to the tray icon of VnDevDemo.exe, and of a bare program that shows one
// as soon as its window is there, both by the stand-in's stamp of the icon's arrival. (The
// stand-in is looked at every 20 ms, and the bare program's window used to be looked for every
// millisecond: the two were not timed alike.)
void StartTimes(TrayStandIn& tray, int rounds)
{
    std::vector<double> program, bare;
    for (int i = 0; i < rounds; ++i) {
        tray.Clear();
        Process app;
        double t0 = NowSeconds(), at = 0;
        if (app.Start("VnDevDemo.exe") && (at = TrayIconAt(tray)) >= t0) program.push_back((at - t0) * 1000.0);
        SendQuitRequest();
        app.WaitExit(10000);

        tray.Clear();
        Process plain;
        t0 = NowSeconds();
        if (plain.Start("bare_program.exe", "--tray") && (at = TrayIconAt(tray)) >= t0) bare.push_back((at - t0) * 1000.0);
        PostMessageA(FindWindowA("VnBareWindow", nullptr), WM_CLOSE, 0, 0);
        plain.WaitExit(10000);
    }
    printf("start to tray icon: n=%zu median %.0f ms; a bare Win32 program's start to its tray icon: median %.0f ms\n",
           program.size(), Median(program), Median(bare));
    printf("figure start_to_tray_ms %.0f\nfigure bare_start_ms %.0f\n", Median(program), Median(bare));
}

// The ids of a process's threads.
std::vector<DWORD> ThreadIds(DWORD pid)
{
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 te = {};
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == pid) ids.push_back(te.th32ThreadID);
    CloseHandle(snap);
    return ids;
}

// Handles of the threads a process runs now and did not run when `before` was taken.
std::vector<HANDLE> NewThreads(DWORD pid, const std::vector<DWORD>& before)
{
    std::vector<HANDLE> threads;
    for (DWORD id : ThreadIds(pid)) {
        if (std::find(before.begin(), before.end(), id) != before.end()) continue;
        if (HANDLE h = OpenThread(SYNCHRONIZE, FALSE, id)) threads.push_back(h);
    }
    return threads;
}

unsigned long long StateMicroseconds(const std::string& state, const char* field)
{
    return strtoull(JsonField(state, field).c_str(), nullptr, 10);
}

bool PlugAndDetect(HWND dialog)
{
    SimReply("plug 0x651C");
    WaitUntil([&] { return ItemText(dialog, IDC_DEVICE_INFO) == "Opening VOIP device..."; }, 3000, 1);
    PostMessageA(dialog, WM_TIMER, TIMER_DETECT, 0);
    return WaitUntil([&] { return ItemText(dialog, IDC_DEVICE_INFO) == "Varnic 440 USB Phone"; }, 5000, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    int idleSeconds = argc > 1 ? atoi(argv[1]) : 30;
    int rounds = argc > 2 ? atoi(argv[2]) : 20;
    int starts = argc > 3 ? atoi(argv[3]) : 5;
    UseFreshSimulatorPipe("bench");
    g_runMarker = RunMarker();
    TrayStandIn tray;
    StartTimes(tray, starts);
    tray.Clear();
    Process app;
    if (!app.Start("VnDevDemo.exe") ||
        !tray.WaitFor([](const TrayCall& c) { return c.message == NIM_MODIFY; }, 20000)) {
        printf("the program did not start\n");
        return 1;
    }
    HWND dialog = nullptr;
    WaitUntil([&] { return (dialog = FindMainDialog(app.Pid())) != nullptr; }, 5000);
    const std::vector<DWORD> baseThreads = ThreadIds(app.Pid());

    // Unplug to teardown complete: from the device going away in the simulator to the
    // program's close of it, the last step of its teardown, both on the simulator's clock (the
    // performance counter), read once it is over. Nothing looks at the program meanwhile: the
    // threads the phone brought (its event thread) are waited for on their handles. (Watching
    // the thread count and the panel's text every millisecond, as this once did, took the
    // program's CPU and saw the end 13 to 23 ms late under Wine; the pipe's "unplug" also
    // reaches the simulator some 5 ms after it is sent.)
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        if (!PlugAndDetect(dialog)) continue;
        Sleep(100);
        std::vector<HANDLE> phoneThreads = NewThreads(app.Pid(), baseThreads);
        SimReply("unplug");
        bool ended = !phoneThreads.empty() &&
                     WaitForMultipleObjects((DWORD)phoneThreads.size(), phoneThreads.data(), TRUE, 5000) < WAIT_OBJECT_0 + phoneThreads.size();
        for (HANDLE h : phoneThreads) CloseHandle(h);
        std::string state;
        unsigned long long unplugged = 0, closed = 0;
        bool done = ended && WaitUntil([&] {
            state = SimReply("state");
            unplugged = StateMicroseconds(state, "unplugged_us");
            closed = StateMicroseconds(state, "closed_us");
            return unplugged != 0 && closed >= unplugged;
        }, 5000, 10);
        if (done && ItemText(dialog, IDC_DEVICE_INFO) == "Not found" && ThreadIds(app.Pid()).size() == baseThreads.size())
            ms.push_back((double)(closed - unplugged) / 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        printf("unplug to teardown complete: n=%zu median %.1f ms, p90 %.1f ms, max %.1f ms\n", ms.size(),
               ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 9 / 10)], ms.back());
        printf("figure teardown_p50_ms %.1f\nfigure teardown_p90_ms %.1f\n", ms[ms.size() / 2],
               ms[std::min(ms.size() - 1, ms.size() * 9 / 10)]);
    }

    // An idle program with a polling phone.
    // Beside it, over the same seconds, a bare program that only waits 5 ms at a time, on an
    // event as the program's event thread does between its polls.
    PlugAndDetect(dialog);
    Process bare;
    bare.Start("bare_program.exe", "--wait5 " + std::to_string(idleSeconds + 5));
    Sleep(1000);
    double cpu0 = CpuSeconds(app.Handle()), t0 = NowSeconds();
    double linux0 = LinuxCpuSeconds("VnDevDemo.exe"), bare0 = LinuxCpuSeconds("bare_program.exe");
    long long calls0 = Calls();
    Sleep((DWORD)idleSeconds * 1000);
    double cpu1 = CpuSeconds(app.Handle()), t1 = NowSeconds();
    double linux1 = LinuxCpuSeconds("VnDevDemo.exe"), bare1 = LinuxCpuSeconds("bare_program.exe");
    long long calls1 = Calls();
    double wall = t1 - t0;
    bare.WaitExit(10000);
    if (linux0 >= 0 && linux1 >= 0) {
        printf("idle with a polling phone over %.0f s: CPU %.3f s = %.2f %% of one core (Linux scheduler times)\n", wall,
               linux1 - linux0, 100.0 * (linux1 - linux0) / wall);
        printf("figure idle_cpu_pct %.2f\n", 100.0 * (linux1 - linux0) / wall);
    }
    if (bare0 >= 0 && bare1 >= 0) {
        printf("a bare program waiting 5 ms at a time on an event, same seconds: CPU %.3f s = %.2f %% of one core\n", bare1 - bare0,
               100.0 * (bare1 - bare0) / wall);
        printf("figure bare_wait_cpu_pct %.2f\n", 100.0 * (bare1 - bare0) / wall);
    }
    else if (cpu0 >= 0 && cpu1 >= 0)
        printf("idle with a polling phone over %.0f s: CPU %.2f s = %.1f %% of one core\n", wall, cpu1 - cpu0,
               100.0 * (cpu1 - cpu0) / wall);
    printf("driver calls while idle: %.0f per second (%.1f polls per second at 3 calls a poll)\n",
           (double)(calls1 - calls0) / wall, (double)(calls1 - calls0) / wall / 3.0);
    printf("figure idle_calls_per_s %.0f\n", (double)(calls1 - calls0) / wall);

    // Friend search over 200 friends (only the last one online, so every status is asked):
    // from the Skype key to the first name on the phone's display.
    Process skype;
    std::string reply;
    if (skype.Start("SkypeSim.exe") &&
        WaitUntil([&] { return SkypeSimCall("ping", &reply, 200) == SKYPESIM_OK; }, 10000)) {
        // The program's link is armed and does not broadcast by itself: the "Skype Test" button
        // discovers the stand-in.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(1063, BN_CLICKED), 0);
        WaitUntil([&] { SkypeSimCommand("state", &reply); return JsonField(reply, "attached") == "true"; }, 10000);
        std::string friends = "friends";
        // Three-character names (a00..b99), so that the USERS reply of 200 names fits in 1023 characters.
        for (int i = 0; i < 200; ++i) {
            char name[8];
            snprintf(name, sizeof name, "%c%02d", 'a' + i / 100, i % 100);
            friends += std::string(" ") + name + (i == 199 ? "=ONLINE" : "=OFFLINE");
        }
        SkypeSimCommand(friends, &reply);
        std::vector<double> search;
        for (int i = 0; i < 5; ++i) {
            // Another text first, so that the name's arrival can be seen.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1066, BN_CLICKED), 0);
            WaitUntil([&] { return JsonField(SimReply("state"), "text") == "\"Lumetrix\""; }, 5000, 2);
            // The name's arrival is read from the simulator's clock once it is there: asking the
            // simulator for its state every 2 ms, as this once did, took the program's own CPU
            // (the simulator answers inside the program's process) while it searched.
            std::string state;
            double s0 = NowSeconds();
            PostMessageA(dialog, WM_PHONE_EVENT, PHONE_EVENT_KEY, 47);
            bool shown = WaitUntil([&] { return JsonField(state = SimReply("state"), "text") == "\"b99\""; }, 20000, 50);
            const double shownAt = atof(JsonField(state, "text_us").c_str()) / 1e6;
            if (shown && shownAt >= s0) search.push_back((shownAt - s0) * 1000.0);
            SimReply("trace --clear");
            Sleep(200);
        }
        std::sort(search.begin(), search.end());
        if (!search.empty()) {
            printf("friend search over 200 friends, Skype key to first name on the phone: n=%zu median %.0f ms, max %.0f ms\n",
                   search.size(), search[search.size() / 2], search.back());
            printf("figure friend_search_app_ms %.0f\n", search[search.size() / 2]);
        }
        SkypeSimCommand("stop", &reply);
        skype.WaitExit(5000);
    }

    SendQuitRequest();
    app.WaitExit(10000);
    return 0;
}
