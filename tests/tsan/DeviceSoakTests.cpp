// Plug/unplug soak under ThreadSanitizer: the device stack on the in-process simulator with the
// threads of the running program. A UI-thread stand-in owns the device object as the attached
// phone does (it creates it on arrival, and on removal signals the event thread, waits for its
// end and deletes it), feeds phone keys to the Skype bridge and rings and plays tones on the
// device; the event thread runs the program's own event loop (RunEventLoop), which polls the
// device the UI thread stored and hands the loss back by message; a third thread is the world,
// plugging products in and out and storming them with key presses and hook changes.
//
// VN_SOAK_SECONDS (default 60) bounds the run. Built only by the native-tsan preset.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "AppMessages.h"
#include "EventLoop.h"
#include "PhoneDevice.h"
#include "ProductTable.h"
#include "Simulator.h"
#include "SkypeBridge.h"
#include "Sleep.h"
#include "Vn440Handset.h"
#include "VnIpApi.h"

namespace {

using Clock = std::chrono::steady_clock;

const auto kStepTimeout = std::chrono::seconds(20);

enum MsgKind { MSG_ARRIVED, MSG_REMOVED, MSG_KEY, MSG_LOST, MSG_QUIT };
struct Msg {
    MsgKind kind;
    int64_t value;
};

// The UI thread's message queue.
class MessageQueue {
public:
    void Post(MsgKind kind, int64_t value)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_queue.push_back({kind, value});
        m_ready.notify_one();
    }
    Msg Get()
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_ready.wait(g, [this] { return !m_queue.empty(); });
        Msg m = m_queue.front();
        m_queue.pop_front();
        return m;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<Msg> m_queue;
};

// An auto-reset event, as the device-lost event is: a wait that sees it set consumes it.
class Signal {
public:
    void Set()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_set = true;
        m_changed.notify_all();
    }
    void Reset()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_set = false;
    }
    bool WaitFor(std::chrono::milliseconds ms)
    {
        std::unique_lock<std::mutex> g(m_lock);
        const bool set = m_changed.wait_for(g, ms, [this] { return m_set; });
        m_set = false;
        return set;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_set = false;
};

MessageQueue g_ui;
vnsim::CSimulator* g_sim = nullptr;

int VNIPSYS_CALL SoakEntry(int op, VnArg p1, VnArg p2) { return g_sim->Call(op, p1, p2); }

// The library's notifications land in the UI thread's queue.
class QueueSink : public vnsim::ISimSink {
public:
    void PostToWindow(uint64_t, uint32_t msg, uint64_t, int64_t lParam) override
    {
        if (msg == VNMSG_DEVICE_ARRIVED)
            g_ui.Post(MSG_ARRIVED, lParam);
        else if (msg == VNMSG_DEVICE_REMOVED)
            g_ui.Post(MSG_REMOVED, lParam);
    }
    void SendKey(int, bool) override {}
};

// Skype's side: commands come from the UI thread and, through the handsets' FOCUS, from the
// event thread.
class CountingTransport : public ISkypeTransport {
public:
    UINT RegisterMessage(const char*) override { return 0xC100; }
    void Broadcast(UINT, WPARAM, LPARAM) override {}
    SkypeDelivery SendCopyData(HWND, WPARAM, UINT_PTR, DWORD, const void*) override
    {
        ++commands;
        return SkypeDelivery::Accepted;
    }
    std::atomic<int> commands{0};
};

class QuietHost : public ISkypeHost {
public:
    HWND MainWindow() override { return reinterpret_cast<HWND>(0x1234); }
    bool IsPhoneKeyInBackground() override { return true; }
    void KeyInputAppend(char) override {}
    void KeyInputDeleteLast() override {}
    void KeyInputClear() override {}
    void SetHookStatus(bool) override {}
    bool HasDevice() override { return true; }
    bool DeviceHasOwnKeyTones() override { return false; }
    void ShowMessageBox(UINT, UINT) override {}
};

// Waits of the register sequences and the FOCUS pause, kept short.
void ShortSleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms ? 1 : 0)); }

struct UiThread;

// The event thread's view of the UI thread, as the attached phone gives it to the loop: the device
// pointer the UI thread stored (read, never written, while the thread runs), the stop flag, the
// UI thread's queue and the device-lost signal.
class SoakLoopHost : public IEventLoopHost {
public:
    explicit SoakLoopHost(UiThread& ui) : m_ui(ui) {}
    CPhoneDevice* Device() override;
    bool StopRequested() override;
    bool PostPhoneEvent(WPARAM kind, LPARAM code) override
    {
        if (kind == PHONE_EVENT_KEY)
            g_ui.Post(MSG_KEY, code);
        else
            g_ui.Post(MSG_LOST, 0);
        return true;
    }
    LostWait WaitDeviceLost(DWORD ms) override;
    void RaiseDeviceLost() override;

private:
    UiThread& m_ui;
};

// The UI thread's state, as the attached phone keeps it.
struct UiThread {
    CPhoneDevice* device = nullptr;
    EventThreadStop stopThread;  // the program's own flag, under the sanitizer
    std::thread eventThread;
    Signal deviceLost;
    int burst = 0;  // the loop's carried burst count, used only by the event thread
    std::atomic<int> keys{0};
    std::atomic<int> opened{0};
    std::atomic<int> tornDown{0};
    std::mutex stepLock;
    std::condition_variable stepDone;

    void Arrived()
    {
        if (device)
            return;
        DWORD pid = 0;
        DrvOpen(&pid);
        const ProductRow* row = FindProduct(pid);
        if (row)
            device = CreateDevice(*row);
        if (device) {
            device->Open();
            stopThread.Clear();
            deviceLost.Reset();
            if (device->NeedsEventThread())
                eventThread = std::thread([this] {
                    SoakLoopHost host(*this);
                    RunEventLoop(host, burst);
                });
        }
        Step(opened);
    }

    // A polled device is torn down when its event thread hands the loss back; any other at once.
    void Removed()
    {
        if (device && eventThread.joinable())
            deviceLost.Set();
        else
            Teardown();
    }

    void Lost()
    {
        if (eventThread.joinable())
            eventThread.join();
        Teardown();
    }

    void Teardown()
    {
        if (device) {
            delete device;
            device = nullptr;
            DrvCloseMixer();
            DrvClose();
        }
        Step(tornDown);
    }

    void Key(BYTE code)
    {
        ++keys;
        OnPhoneKey(code);
        // The panel's buttons use the device from this thread while the event thread polls.
        if (device && keys % 8 == 0) {
            device->Ring(keys % 16 == 0);
            device->PlayTone(keys % 22, TRUE);
            device->PlayTone(0, FALSE);
        }
    }

    void Step(std::atomic<int>& counter)
    {
        std::lock_guard<std::mutex> g(stepLock);
        ++counter;
        stepDone.notify_all();
    }

    bool WaitFor(std::atomic<int>& counter, int value)
    {
        std::unique_lock<std::mutex> g(stepLock);
        return stepDone.wait_for(g, kStepTimeout, [&] { return counter >= value; });
    }

    void Run()
    {
        for (;;) {
            Msg m = g_ui.Get();
            if (m.kind == MSG_ARRIVED)
                Arrived();
            else if (m.kind == MSG_REMOVED)
                Removed();
            else if (m.kind == MSG_KEY)
                Key(static_cast<BYTE>(m.value));
            else if (m.kind == MSG_LOST)
                Lost();
            else
                break;
        }
        // Shutdown: stop the thread, wait for its end, then delete.
        stopThread.Raise();
        if (eventThread.joinable())
            eventThread.join();
        Teardown();
    }
};

CPhoneDevice* SoakLoopHost::Device() { return m_ui.device; }
bool SoakLoopHost::StopRequested() { return m_ui.stopThread.Raised(); }
LostWait SoakLoopHost::WaitDeviceLost(DWORD ms)
{
    return m_ui.deviceLost.WaitFor(std::chrono::milliseconds(ms)) ? LostWait::kSignalled : LostWait::kTimedOut;
}
void SoakLoopHost::RaiseDeviceLost() { m_ui.deviceLost.Set(); }

struct Product {
    const char* plug;
    const char* storm[6];
};

// A handset (key scan and the FOCUS command), the line-circuit phone and its second revision
// (hook and DTMF), and the line gateway with line circuit.
const Product kProducts[] = {
    {"plug 0x9310", {"key 5", "key answer", "key skype", "key up", "key hangup", "key 9"}},
    {"plug 0x651C", {"hook off", "dtmf 5", "dtmf #", "dtmf 1", "hook on", "glitch"}},
    {"plug 0xA51C", {"hook off", "dtmf 7", "dtmf *", "hook on", "dtmf 2", "hook off"}},
    {"plug 0xA59C", {"hook off", "dtmf 3", "hook on", "dtmf 4", "hook off", "hook on"}},
};

TEST(DeviceSoak, PlugAndUnplugUnderKeyStormsWithEveryThreadRunning)
{
    int seconds = 60;
    if (const char* s = std::getenv("VN_SOAK_SECONDS"))
        seconds = std::atoi(s) > 0 ? std::atoi(s) : seconds;

    QueueSink sink;
    vnsim::CSimulator sim(1000);
    sim.SetSink(&sink);
    g_sim = &sim;
    DrvBindEntry(nullptr, &SoakEntry);
    VnSetSleepHook(&ShortSleep);
    CountingTransport transport;
    QuietHost host;
    SkypeResetState();
    SkypeSetTransport(&transport);
    SkypeSetEvents(&SkypeBridgeEvents());
    SkypeSetHost(&host);
    SkypeInitialize();
    SkypeOnAttach(0x99, SKYPE_ATTACH_SUCCESS);
    SetHandsetNumberHook({SkypeNumberUnderWay, SkypeBringForward});
    sim.Call(VNOP_REGISTER_WINDOW, 0x1234, 0);

    UiThread ui;
    std::thread uiThread([&ui] { ui.Run(); });

    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    int cycles = 0, commands = 0;
    while (Clock::now() < end) {
        const Product& p = kProducts[cycles % (sizeof kProducts / sizeof kProducts[0])];
        ASSERT_EQ(sim.Command(p.plug), "ok");
        ASSERT_TRUE(ui.WaitFor(ui.opened, cycles + 1)) << "no arrival handled in cycle " << cycles;
        // The storm: key presses and hook changes while the event thread polls and the UI
        // thread answers. Every other cycle goes in rounds that wait (briefly) for the keys to
        // come through; the others unplug at once, racing arrival against removal. The last
        // round lands after the unplug has begun.
        const bool paced = cycles % 2 == 0;
        for (int round = 0; round < 10; ++round) {
            const int keys = ui.keys;
            for (int i = 0; i < 6; ++i, ++commands)
                sim.Command(p.storm[i]);
            const auto until = Clock::now() + std::chrono::milliseconds(50);
            while (paced && ui.keys == keys && Clock::now() < until)
                std::this_thread::yield();
        }
        ASSERT_EQ(sim.Command("unplug"), "ok");
        for (int i = 0; i < 6; ++i, ++commands)
            sim.Command(p.storm[i]);
        ASSERT_TRUE(ui.WaitFor(ui.tornDown, cycles + 1)) << "no teardown in cycle " << cycles;
        ++cycles;
    }
    g_ui.Post(MSG_QUIT, 0);
    uiThread.join();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("soak: %d plug/unplug cycles, %d world commands, %d keys to the bridge, %d Skype commands "
                "in %.1f s\n",
                cycles, commands, ui.keys.load(), transport.commands.load(), took);

    EXPECT_GT(cycles, 0);
    EXPECT_GT(ui.keys.load(), 0) << "the event thread never delivered a key";
    EXPECT_EQ(ui.device, nullptr);
    VnSetSleepHook(nullptr);
    SetHandsetNumberHook({nullptr, nullptr});
    SkypeSetTransport(nullptr);
    SkypeSetEvents(nullptr);
    SkypeSetHost(nullptr);
    SkypeResetState();
    DrvUnbind();
    g_sim = nullptr;
}

}  // namespace
