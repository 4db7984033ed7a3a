// Fixture for tests that run VnDevDemo.exe with the simulator library beside it and a tray
// stand-in, each test with its own simulator pipe.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "E2e.h"
#include "resource.h"

#include <commctrl.h>

namespace e2e {

// Strings of the program's string table, read from the program file.
std::string ProgramString(int id);

// The caller-ID display's date of this minute, quoted as the simulator's state gives it
// ("MMDDhhmm", local time).
std::string CallerIdDateNow();

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program and waits until it shows its tray icon (its initialisation is done).
    void StartApp(const std::string& exe = "VnDevDemo.exe", const std::string& cwd = "", const std::string& args = "");
    // Asks the program to quit and waits for its end; true when it ended.
    bool QuitApp(DWORD timeoutMs = 10000);
    // Runs a simulator command through the program's simulator; the reply.
    std::string Sim(const std::string& line);
    // Plugs a product and lets detection run at once instead of 3 s later.
    void PlugNow(const char* pid);
    // Gives the programs started from now on a local application-data folder of this test's
    // own (their log and crash reports land there); TearDown puts the old one back.
    void UseOwnAppData();
    // The program's diagnostic log in that folder ("" when there is none).
    std::string ProgramLog() const;
    // Wine 8 passes no thread priority on to Linux, so a thread the program makes time-critical
    // (the caller-ID line's) runs here as any other, where Windows would let it preempt every
    // normal thread. Where this machine allows it, the running program's threads get that from
    // Linux itself: first in, first out at the lowest real-time priority (threads it makes later
    // inherit it). The number of threads given it; 0 when the machine refused. It starts a
    // program of this machine: call it before connecting to a baresip's control socket.
    int GiveProgramTimeCriticalScheduling();
    // Caller ID on the telephone's display, as the simulator's state reads it (`shown`), the
    // program's log saying when it went out. Waits (up to 15 s) for the program's nth (from 1)
    // caller-ID line, which also says the longest its sending thread waited for a bit. The log,
    // not the simulator: its state taken over and over would hold the library's lock while the
    // bits go out. False when the line did not come.
    bool WaitForCallerIdSent(size_t nth, unsigned long* longestWaitUs);
    // A caller shown is shown right: Bell 202, the name and number (as the state quotes them),
    // dated between `before` and `after` (CallerIdDateNow). None is shown only when the thread
    // was held up for more than a bit and a half (a hold-up while the mark goes out only
    // lengthens the mark: the caller is then still shown), which is told.
    void ExpectCallerShownRight(const std::string& shown, unsigned long longestWaitUs, const std::string& name,
                                const std::string& number, const std::string& before, const std::string& after);

    std::unique_ptr<TrayStandIn> m_tray;
    Process m_app;
    HWND m_dialog = nullptr;
    std::string m_pipe;
    std::string m_appData;          // UseOwnAppData's folder
    std::string m_savedAppData;     // the variable's value before it
    bool m_hadAppData = false;
};

}  // namespace e2e
