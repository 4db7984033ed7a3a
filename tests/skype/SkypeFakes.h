// Test doubles for the Skype bridge: a recording transport, a scripted main dialog, and a
// recording driver entry that decodes the register writes, key presses and key tones.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CallerIdMessage.h"
#include "ChipRegisters.h"
#include "PhoneOutputs.h"
#include "SkypeBridge.h"
#include "SkypeLink.h"
#include "TextFrames.h"
#include "resource.h"
#include "VnIpApi.h"

struct FakeTransport : ISkypeTransport {
    std::map<std::string, UINT> numbers{{"SkypeControlAPIAttach", 0xC101}, {"SkypeControlAPIDiscover", 0xC102}};
    struct Broadcast { UINT msg; WPARAM wParam; LPARAM lParam; };
    struct Sent { HWND target; WPARAM sender; UINT_PTR dwData; DWORD cbData; std::string text; };
    std::vector<Broadcast> broadcasts;
    std::vector<Sent> sent;
    SkypeDelivery sendResult = SkypeDelivery::Accepted;
    // When set, how each command fares (instead of sendResult).
    std::function<SkypeDelivery(const std::string&)> resultFor;
    std::vector<HWND> goneWindows;  // windows WindowExists no longer finds
    // Runs inside SendCopyData after the command is recorded: a client that answers from
    // inside its WM_COPYDATA handler, or another thread acting while the send waits.
    std::function<void(const std::string&)> duringSend;

    UINT RegisterMessage(const char* name) override
    {
        auto it = numbers.find(name);
        return it == numbers.end() ? 0 : it->second;
    }
    void Broadcast(UINT msg, WPARAM wParam, LPARAM lParam) override { broadcasts.push_back({msg, wParam, lParam}); }
    SkypeDelivery SendCopyData(HWND target, WPARAM sender, UINT_PTR dwData, DWORD cbData, const void* lpData) override
    {
        // The text must arrive with its terminating zero inside cbData.
        const char* text = static_cast<const char*>(lpData);
        std::string s(text, cbData ? cbData - 1 : 0);
        if (cbData == 0 || text[cbData - 1] != '\0')
            s = "<unterminated>";
        sent.push_back({target, sender, dwData, cbData, s});
        if (duringSend)
            duringSend(s);
        return resultFor ? resultFor(s) : sendResult;
    }
    bool WindowExists(HWND window) override
    {
        return window && std::find(goneWindows.begin(), goneWindows.end(), window) == goneWindows.end();
    }
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        for (const Sent& s : sent)
            out.push_back(s.text);
        return out;
    }
};

// A scripted Skype client on a FakeTransport: answers SEARCH FRIENDS and GET USER ...
// ONLINESTATUS from `friends` (an unknown name gets an ERROR, as Skype answers), either from
// inside the send, as a client that replies within its WM_COPYDATA handler, or later, when
// Pump() delivers the queued replies one by one.
struct FakeClient {
    FakeTransport& transport;
    HWND window;
    std::map<std::string, std::string> friends;  // name -> ONLINESTATUS
    std::vector<std::string> order;              // the USERS reply's order
    bool sync = false;
    int depth = 0, maxDepth = 0;  // sends nested inside sends
    std::vector<std::string> queued;

    FakeClient(FakeTransport& t, HWND w) : transport(t), window(w)
    {
        transport.duringSend = [this](const std::string& command) { OnCommand(command); };
    }
    ~FakeClient() { transport.duringSend = nullptr; }
    void Friends(std::initializer_list<std::pair<const char*, const char*>> list)
    {
        friends.clear();
        order.clear();
        for (auto& f : list) {
            friends[f.first] = f.second;
            order.push_back(f.first);
        }
    }
    void Deliver(const std::string& text)
    {
        SkypeOnCopyData(reinterpret_cast<WPARAM>(window), static_cast<DWORD>(text.size() + 1), text.c_str());
    }
    std::string ReplyTo(const std::string& command)
    {
        if (command == "SEARCH FRIENDS") {
            std::string list;
            for (const std::string& name : order)
                list += (list.empty() ? "" : ", ") + name;
            return "USERS " + list;
        }
        const std::string get = "GET USER ", tail = " ONLINESTATUS";
        if (command.compare(0, get.size(), get) == 0 && command.size() > get.size() + tail.size() &&
            command.compare(command.size() - tail.size(), tail.size(), tail) == 0) {
            std::string name = command.substr(get.size(), command.size() - get.size() - tail.size());
            auto it = friends.find(name);
            return it == friends.end() ? "ERROR 26 Invalid user handle" : "USER " + name + " ONLINESTATUS " + it->second;
        }
        return std::string();
    }
    void OnCommand(const std::string& command)
    {
        std::string reply = ReplyTo(command);
        if (reply.empty())
            return;
        if (!sync) {
            queued.push_back(reply);
            return;
        }
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (depth < 50)  // a bridge that recursed without bound is caught here, not by the stack
            Deliver(reply);
        --depth;
    }
    void Pump()
    {
        while (!queued.empty()) {
            std::string next = queued.front();
            queued.erase(queued.begin());
            Deliver(next);
        }
    }
};

struct FakeHost : ISkypeHost {
    HWND mainWindow = reinterpret_cast<HWND>(0x1234);
    bool background = true;
    bool hasDevice = true;
    bool ownKeyTones = false;
    std::string keyInput;
    std::string hookStatus;
    int repaints = 0;
    std::vector<std::string> boxes;  // "<caption ID>: <text ID>"
    std::vector<int> linkUpWhenBoxShown;

    HWND MainWindow() override { return mainWindow; }
    bool IsPhoneKeyInBackground() override { return background; }
    void KeyInputAppend(char c) override { keyInput += c; ++repaints; }
    void KeyInputDeleteLast() override
    {
        if (!keyInput.empty())
            keyInput.pop_back();
        ++repaints;
    }
    void KeyInputClear() override { keyInput.clear(); ++repaints; }
    void SetHookStatus(bool offHook) override { hookStatus = offHook ? "Off Hook" : "On Hook"; }
    bool HasDevice() override { return hasDevice; }
    bool DeviceHasOwnKeyTones() override { return ownKeyTones; }
    void ShowMessageBox(UINT textId, UINT captionId) override
    {
        boxes.push_back(std::to_string(captionId) + ": " + std::to_string(textId));
        linkUpWhenBoxShown.push_back(SkypeLink.linkUp);
    }
    // The telephone: off unless a test gives the device one. What reached it, in order:
    // "bell on", "bell off", "caller <name>/<number>", "cancel".
    bool telephone = false;
    uint64_t now = 1000;
    std::vector<std::string> telephoneLog;
    bool RingsTelephone() override { return telephone; }
    void Bell(bool on) override { telephoneLog.push_back(on ? "bell on" : "bell off"); }
    void SendCallerId(const CallerIdentity& caller) override
    {
        telephoneLog.push_back("caller " + caller.name + "/" + caller.number);
    }
    void CancelCallerId() override { telephoneLog.push_back("cancel"); }
    uint64_t NowMs() override { return now; }
};

// What reached the driver, in order.
// A Skype link that is up, through a FakeTransport, for tests of what a device sends to Skype;
// the link's state is reset on both ends of its life.
struct AttachedSkype {
    FakeTransport transport;
    AttachedSkype()
    {
        SkypeResetState();
        SkypeSetTransport(&transport);
        SkypeSetEvents(&SkypeBridgeEvents());
        SkypeLink.apiWindow = reinterpret_cast<HWND>(0x99);
        SkypeLink.linkUp = 1;
    }
    ~AttachedSkype()
    {
        SkypeSetTransport(nullptr);
        SkypeSetEvents(nullptr);
        SkypeResetState();
    }
    AttachedSkype(const AttachedSkype&) = delete;
    AttachedSkype& operator=(const AttachedSkype&) = delete;
};

struct DriverEvent {
    enum Kind { Reg, Key, Tone } kind;
    int a;  // register / key code / tone index
    int b;  // value (Reg)
    bool operator==(const DriverEvent& o) const { return kind == o.kind && a == o.a && b == o.b; }
};
inline DriverEvent RegW(int reg, int value) { return {DriverEvent::Reg, reg, value}; }
inline DriverEvent KeyP(int code) { return {DriverEvent::Key, code, 0}; }
inline DriverEvent ToneP(int index) { return {DriverEvent::Tone, index, 0}; }

inline std::vector<DriverEvent>& DriverLog()
{
    static std::vector<DriverEvent> log;
    return log;
}

inline int VNIPSYS_CALL RecordingEntry(int op, VnArg p1, VnArg p2)
{
    if (op == VNOP_VENDOR_REQUEST) {
        const VendorRequestBlock* block = reinterpret_cast<const VendorRequestBlock*>(p2);
        if (block->setup.direction == VENDOR_DIR_WRITE && block->setup.length == 1)
            DriverLog().push_back(RegW(block->setup.index, *static_cast<const BYTE*>(block->data)));
    } else if (op == VNOP_SEND_KEY && p2 == 0) {
        DriverLog().push_back(KeyP(static_cast<BYTE>(p1)));
    } else if (op == VNOP_KEY_TONE) {
        DriverLog().push_back(ToneP(static_cast<int>(p1)));
    }
    return 1;
}

// The texts written to the phone's text receiver.
inline std::vector<std::string> PhoneTexts(const std::vector<DriverEvent>& log)
{
    RegisterWrites writes;
    for (const DriverEvent& e : log)
        if (e.kind == DriverEvent::Reg) writes.emplace_back(static_cast<uint8_t>(e.a), static_cast<uint8_t>(e.b));
    return DecodeTextFrames(writes);
}

// The log-out box as the fake hosts record it.
inline const std::vector<std::string> kLoggedOutBox = {std::to_string(IDS_SKYPE_MESSAGE) + ": " +
                                                       std::to_string(IDS_SKYPE_LOGGED_OUT)};

inline std::vector<DriverEvent> Without(const std::vector<DriverEvent>& log, int reg1, int reg2)
{
    std::vector<DriverEvent> out;
    for (const DriverEvent& e : log)
        if (!(e.kind == DriverEvent::Reg && (e.a == reg1 || e.a == reg2)))
            out.push_back(e);
    return out;
}
