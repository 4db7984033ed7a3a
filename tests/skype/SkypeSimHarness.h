// Windows test harness for the Skype stand-in: start and stop SkypeSim.exe on a pipe of its
// own, and a hidden top-level client window that records what the stand-in sends.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "E2e.h"
#include "HiddenWindow.h"
#include "SkypeSimPipe.h"

// Pumps this thread's messages until done() or the deadline (generous: machines are shared).
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// One SkypeSim.exe on a pipe named for this process and instance.
class CSkypeSimProcess {
public:
    bool Start(const std::string& options = std::string())
    {
        static int instance = 0;
        m_pipe = "skypesim-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++instance);
        SetEnvironmentVariableA("SKYPESIM_PIPE", m_pipe.c_str());
        // Only this process's windows: other tests in the same Wine session stay apart.
        if (!m_process.Start("SkypeSim.exe", "--client-pid " + std::to_string(GetCurrentProcessId()) + " " + options,
                             "", DETACHED_PROCESS))
            return false;
        std::string reply;
        for (int i = 0; i < 500; ++i) {
            if (SkypeSimCall("ping", &reply, 200) == SKYPESIM_OK) {
                SkypeSimCommand("state", &reply);
                m_apiWindow = reinterpret_cast<HWND>(
                    static_cast<UINT_PTR>(strtoull(e2e::JsonField(reply, "api_window").c_str(), nullptr, 10)));
                // The stand-in announced itself (0x8001) to our windows before its control
                // channel opened: take that in now, before anything this thread sends.
                PumpUntil([] { return true; });
                return m_apiWindow != nullptr;
            }
            if (m_process.WaitExit(20))
                return false;
        }
        return false;
    }
    void Stop()
    {
        if (!m_process.Running())
            return;
        std::string reply;
        SetEnvironmentVariableA("SKYPESIM_PIPE", m_pipe.c_str());
        SkypeSimCommand("stop", &reply);
        // Keep our own window answering while the stand-in finishes its sends.
        PumpUntil([&] { return !m_process.Running(); }, 10000);
        m_process.Kill();
    }
    ~CSkypeSimProcess() { Stop(); }
    // Ends the process at once, as a crash would.
    void Kill() { m_process.Kill(); }
    HWND ApiWindow() const { return m_apiWindow; }
    // A control line to this stand-in (several may run side by side).
    std::string Control(const std::string& line)
    {
        SetEnvironmentVariableA("SKYPESIM_PIPE", m_pipe.c_str());
        std::string reply;
        return SkypeSimCommand(line, &reply) ? reply : "refused: " + reply;
    }

private:
    e2e::Process m_process;
    HWND m_apiWindow = nullptr;
    std::string m_pipe;
};

// A client of Skype's messaging API: a hidden top-level window (broadcasts reach it).
class CSkypeTestClient {
public:
    struct Attach {
        WPARAM wParam;
        LPARAM status;
    };
    struct Text {
        WPARAM sender;
        std::string text;
        bool duringOwnSend;  // arrived while this client was inside its own SendMessage
    };

    HWND Window() const { return m_window.Get(); }
    void Discover()
    {
        DWORD_PTR ignored;
        SendMessageTimeoutA(HWND_BROADCAST, m_discoverMsg, reinterpret_cast<WPARAM>(m_window.Get()), 0,
                            SMTO_NORMAL | SMTO_ABORTIFHUNG, 1000, &ignored);
    }
    LRESULT Send(HWND to, const std::string& text)
    {
        COPYDATASTRUCT cds = {0, static_cast<DWORD>(text.size() + 1), const_cast<char*>(text.c_str())};
        m_inSend = true;
        LRESULT r = SendMessageA(to, WM_COPYDATA, reinterpret_cast<WPARAM>(m_window.Get()), reinterpret_cast<LPARAM>(&cds));
        m_inSend = false;
        return r;
    }
    // Attach statuses sent by `from` (other stand-ins in the same session are ignored).
    std::vector<LPARAM> StatusesFrom(HWND from) const
    {
        std::vector<LPARAM> out;
        for (const Attach& a : attaches)
            if (a.wParam == reinterpret_cast<WPARAM>(from))
                out.push_back(a.status);
        return out;
    }
    std::vector<std::string> TextsFrom(HWND from) const
    {
        std::vector<std::string> out;
        for (const Text& t : texts)
            if (t.sender == reinterpret_cast<WPARAM>(from))
                out.push_back(t.text);
        return out;
    }
    bool WaitTexts(HWND from, size_t count, DWORD timeoutMs = 10000)
    {
        return PumpUntil([&] { return TextsFrom(from).size() >= count; }, timeoutMs);
    }

    std::vector<Attach> attaches;
    std::vector<Text> texts;
    std::function<void(const std::string&)> onText;  // runs inside the WM_COPYDATA handler

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        CHiddenWindow::Remember(hwnd, msg, lParam);
        CSkypeTestClient* self = CHiddenWindow::OwnerOf<CSkypeTestClient>(hwnd);
        if (self && msg == self->m_attachMsg) {
            self->attaches.push_back({wParam, lParam});
            return 1;
        }
        if (self && msg == WM_COPYDATA) {
            const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            std::string text(static_cast<const char*>(cds->lpData), strnlen(static_cast<const char*>(cds->lpData), cds->cbData));
            self->texts.push_back({wParam, text, self->m_inSend});
            if (self->onText)
                self->onText(text);
            return 1;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }

    UINT m_attachMsg = RegisterWindowMessageA("SkypeControlAPIAttach");
    UINT m_discoverMsg = RegisterWindowMessageA("SkypeControlAPIDiscover");
    bool m_inSend = false;
    CHiddenWindow m_window{"SkypeTestClient", Proc, this, "Skype test client"};  // last: it reads the above
};
