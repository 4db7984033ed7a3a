// Fixture for tests that run the program with the simulator and the Skype stand-in: starting
// both, reading Skype's transcript and state, and what the simulated phone shows and sounds.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "AppFixture.h"
#include "SkypeSimPipe.h"

namespace e2e {

class SkypeAppTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        char name[96];
        snprintf(name, sizeof name, "skypesim-%s-%lu", m_pipe.c_str(), (unsigned long)GetTickCount());
        SetEnvironmentVariableA("SKYPESIM_PIPE", name);
    }
    void TearDown() override
    {
        m_skype.Kill();
        AppTest::TearDown();
    }

    // Starts the stand-in and waits until its control channel answers.
    void StartSkype(const std::string& options = "")
    {
        ASSERT_TRUE(m_skype.Start("SkypeSim.exe", options));
        ASSERT_TRUE(WaitUntil([] { std::string r; return SkypeSimCall("ping", &r, 200) == SKYPESIM_OK; }, 10000));
    }
    // Ends the stand-in's process at once, as a crash would (no word to the program), and
    // starts its successor: the same manner and friends, a new window, new call ids. The new
    // stand-in announces itself to the program as it starts.
    void RestartSkype()
    {
        std::string successor = Skype("successor");
        size_t newline = successor.find('\n');
        ASSERT_NE(newline, std::string::npos) << successor;
        m_skype.Kill();
        StartSkype(successor.substr(0, newline));
        Skype(successor.substr(newline + 1));
    }
    // Logs the stand-in's user out and in again: the program's log-out box is pressed away.
    void LogOutAndIn()
    {
        Skype("logout");
        HWND box = WaitMessageBox(m_app.Pid(), 5000);
        ASSERT_NE(box, nullptr);
        PressOk(box);
        Skype("login");
    }
    std::string Skype(const std::string& line)
    {
        std::string reply;
        SkypeSimCommand(line, &reply);
        return reply;
    }
    std::string SkypeState(const char* key) { return JsonField(Skype("state"), key); }
    bool Attached(DWORD ms = 8000)
    {
        return WaitUntil([&] { return SkypeState("attached") == "true"; }, ms);
    }
    int Discoveries() { return atoi(SkypeState("discoveries").c_str()); }
    std::string Transcript() { return Skype("transcript"); }
    bool TranscriptHas(const std::string& text, DWORD ms = 5000)
    {
        return WaitUntil([&] { return (Transcript() + "\n").find(" " + text + "\n") != std::string::npos; }, ms);
    }
    // The discovery timer's tick, posted instead of waited for.
    void DiscoveryTick() { PostMessageA(m_dialog, WM_TIMER, TIMER_CLIENT, 0); }
    // Returns once the program has handled every message posted to it so far: a show request
    // posted now comes after them, and a hide request puts the dialog back.
    void DrainPosted()
    {
        PostMessageA(m_dialog, WM_SHOW_MAIN, 1, 0);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(m_dialog) != FALSE; }, 5000));
        PostMessageA(m_dialog, WM_SHOW_MAIN, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(m_dialog); }, 5000));
    }
    // A key code posted the way the event thread posts it.
    void Key(int code) { PostMessageA(m_dialog, WM_PHONE_EVENT, PHONE_EVENT_KEY, (LPARAM)(signed char)code); }
    std::string PhoneText() { return JsonField(Sim("state"), "text"); }
    bool PhoneShows(const std::string& text, DWORD ms = 5000)
    {
        return WaitUntil([&] { return PhoneText() == "\"" + text + "\""; }, ms);
    }
    bool Buzzing() { return JsonField(JsonField(Sim("state"), "buzzer"), "on") == "true"; }
    // The telephone's bell (the line circuit rings it).
    bool Bell() { return JsonField(Sim("state"), "ringing") == "true"; }
    std::string Chip(int reg) { return Sim("reg chip " + std::to_string(reg)); }
    // Starts the program and plugs a product; returns once the program has opened it.
    void StartWithPhone(const char* pid = "0x651C")
    {
        StartApp();
        PlugNow(pid);
        ASSERT_TRUE(WaitUntil([&] { return JsonField(Sim("state"), "opened") == "true"; }, 8000));
    }

    Process m_skype;
};

inline std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace e2e
