// skypectl.exe: the control tool of the Skype client stand-in (run through tools/skypesim).
//
//   skypesim start [--refuse|--pending|--unavailable] [--realistic] [--client-pid <pid>]
//                  [--first-call <id>]        start SkypeSim.exe detached (--client-pid: serve
//                                             only that process's windows); it announces its
//                                             interface (0x8001) to every window
//   skypesim stop
//   skypesim restart                          end the running stand-in's process at once, as a
//                                             crash would (no word to the programs), and start
//                                             a new one: same manner and friends, a new window,
//                                             new call ids
//   skypesim friends <name>=<STATUS> ...      set the friend list, in order
//   skypesim status <name> <STATUS>           change one friend (USER notification)
//   skypesim mood <name> <text>               USER <name> MOOD_TEXT <text>
//   skypesim fullname <name> [<text>]         the name a user shows (its calls' PARTNER_DISPNAME,
//                                             its FULLNAME); without a text, none again
//   skypesim ring <name>                      incoming call; prints its id
//   skypesim hangup <id> | answer <id>        the far side ends / answers a call
//   skypesim busy|refuse|fail <id>            the far side is busy / declines; the call fails
//   skypesim cancel <id> | pickup <id>        the client's own window cancels (or refuses) /
//                                             answers a call
//   skypesim hold <id> | resume <id>          the far side holds / resumes (resume also takes
//                                             back a call held on this side)
//   skypesim logout | login                   log out (CONNSTATUS LOGGEDOUT; the calls end
//                                             silently, attachments are taken back, discovery
//                                             is answered 3 and commands ERROR) / log in again
//                                             (the interface is announced, 0x8001)
//   skypesim notify <text>                    any notification text to the attached clients
//   skypesim allow | deny                     grant / refuse attachment to clients left pending
//                                             (deny also refuses the next ones, until allow)
//   skypesim detach | announce                attach status 3 to the attached clients /
//                                             0x8001 (the API is available) to every window
//   skypesim mode sync|slow <ms>|lag <ms>|drop|mute|hang|normal
//                                             reply from inside the client's messages / handle
//                                             each command late / answer GET USER ms late /
//                                             refuse commands (WM_COPYDATA returns 0) / ignore
//                                             discovery / stop the message loop (the window
//                                             stays, nothing is answered) / polite again
//   skypesim realistic on|off                 by default the client speaks protocol 1 (holds are
//                                             ONHOLD); realistic adds its richer chatter: UNPLACED, TYPE,
//                                             PARTNER_HANDLE, PSTN_STATUS, DURATION each second,
//                                             statuses after attach and login, errors for
//                                             unknown users, LOCALHOLD/REMOTEHOLD
//   skypesim chaos <seed> <count>             a seeded random stream of <count> notifications
//   skypesim transcript [--clear]             commands received: "<ms since start> <text>"
//   skypesim state                            one JSON object
//
// Exit codes: 0 done, 1 refused (message on stderr), 2 no stand-in running.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ProgramFolder.h"
#include "SkypeSimPipe.h"

namespace {

int StartWith(const std::string& options);

int Start(int argc, char** argv)
{
    std::string options;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--client-pid" || a == "--first-call") && i + 1 < argc) {
            options += " " + a + " " + argv[++i];
            continue;
        }
        if (a != "--late" && a != "--refuse" && a != "--pending" && a != "--unavailable" && a != "--realistic") {
            fprintf(stderr, "skypesim start: unknown option %s\n", a.c_str());
            return 1;
        }
        options += " " + a;
    }
    return StartWith(options);
}

int StartWith(const std::string& options)
{
    std::string reply;
    if (SkypeSimCall("ping", &reply, 500) != SKYPESIM_NOT_RUNNING) {
        fprintf(stderr, "skypesim start: a stand-in is already running (pipe %s)\n", SkypeSimPipePath().c_str());
        return 1;
    }
    std::string exe = ProgramFolderPath("SkypeSim.exe");
    std::string command = "\"" + exe + "\"" + options;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &si, &pi)) {
        fprintf(stderr, "skypesim start: cannot start %s (error %lu)\n", exe.c_str(), GetLastError());
        return 1;
    }
    CloseHandle(pi.hThread);
    ULONGLONG deadline = GetTickCount64() + 20000;
    while (GetTickCount64() < deadline) {
        DWORD code = 0;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(pi.hProcess, &code)) {
            fprintf(stderr, "skypesim start: SkypeSim.exe ended at once with code %lu\n", code);
            CloseHandle(pi.hProcess);
            return 1;
        }
        if (SkypeSimCall("ping", &reply, 200) == SKYPESIM_OK) {
            CloseHandle(pi.hProcess);
            return 0;
        }
        Sleep(20);
    }
    CloseHandle(pi.hProcess);
    fprintf(stderr, "skypesim start: SkypeSim.exe did not become ready\n");
    return 1;
}

// After stop: wait until the process has gone, so that a following start finds the pipe free.
void WaitForExit(const std::string& pid)
{
    DWORD id = static_cast<DWORD>(strtoul(pid.c_str(), nullptr, 10));
    HANDLE process = id ? OpenProcess(SYNCHRONIZE, FALSE, id) : nullptr;
    if (process) {
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
}

// Ends the running stand-in's process without letting it say anything, and starts its
// successor with the same friends.
int Restart()
{
    std::string state, successor;
    if (SkypeSimCall("state", &state) != SKYPESIM_OK || SkypeSimCall("successor", &successor) != SKYPESIM_OK) {
        fprintf(stderr, "skypesim restart: no stand-in running\n");
        return 2;
    }
    size_t at = state.find("\"pid\":");
    DWORD pid = at == std::string::npos ? 0 : static_cast<DWORD>(strtoul(state.c_str() + at + 6, nullptr, 10));
    HANDLE process = pid ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid) : nullptr;
    if (!process || !TerminateProcess(process, 1)) {
        fprintf(stderr, "skypesim restart: cannot end process %lu (error %lu)\n", pid, GetLastError());
        if (process)
            CloseHandle(process);
        return 1;
    }
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
    size_t newline = successor.find('\n');
    int code = StartWith(" " + successor.substr(0, newline));
    if (code != 0)
        return code;
    std::string reply;
    if (newline != std::string::npos && SkypeSimCall(successor.substr(newline + 1), &reply) != SKYPESIM_OK) {
        fprintf(stderr, "skypesim restart: the friends were not taken: %s\n", reply.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr,
                "usage: skypesim start [--refuse|--pending|--unavailable] [--realistic] [--client-pid <pid>]\n"
                "                      [--first-call <id>] |\n"
                "       stop | restart | friends <name>=<STATUS>... | status <name> <STATUS> | mood <name> <text> |\n"
                "       fullname <name> [<text>] | ring <name> | hangup|answer|busy|refuse|fail|cancel|pickup|hold|resume <id> |\n"
                "       logout | login | notify <text> | allow | deny | detach | announce |\n"
                "       mode sync|slow <ms>|lag <ms>|drop|mute|hang|normal | realistic on|off | chaos <seed> <count> |\n"
                "       transcript [--clear] | state\n");
        return 1;
    }
    if (std::string(argv[1]) == "start")
        return Start(argc, argv);
    if (std::string(argv[1]) == "restart" && argc == 2)
        return Restart();

    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    std::string reply;
    SkypeSimResult result = SkypeSimCall(line, &reply);
    if (result == SKYPESIM_NOT_RUNNING) {
        fprintf(stderr, "skypesim: %s\n", reply.c_str());
        return 2;
    }
    if (result == SKYPESIM_REFUSED) {
        fprintf(stderr, "skypesim: %s\n", reply.c_str());
        return 1;
    }
    if (std::string(argv[1]) == "stop") {
        WaitForExit(reply);
        return 0;
    }
    if (!reply.empty())
        printf("%s\n", reply.c_str());
    return 0;
}
