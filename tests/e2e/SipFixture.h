// Fixture for tests of the program with the SIP softphone as its client, against Debian's
// baresip itself: one instance as the desk phone's softphone (the program connects to its
// control socket, given on the command line), one or two as the far side (driven by the test
// over their own control sockets), a simulated phone. Each test has its own ports.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "BaresipPeer.h"
#include "ClientSettings.h"
#include "SkypeFixture.h"

namespace e2e {

class SipAppTest : public SkypeAppTest {
protected:
    void TearDown() override
    {
        // The program first: its link must not see the softphones go as part of the test.
        SkypeAppTest::TearDown();
        // What a test dialled is not the next test's redial.
        RegDeleteKeyValueA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, CLIENT_SETTINGS_REDIAL);
        other.Stop();
        remote.Stop();
        desk.Stop();
    }
    // The far side, the desk's softphone (with the far side as a contact), the program linked
    // to it with a handset plugged.
    void StartLinked(const char* pid = "0x9310")
    {
        ASSERT_TRUE(remote.Start("far", BaresipPortsFor(1))) << remote.Log();
        const std::vector<std::string> contacts = {"\"Far Side\" <" + remote.Uri() + ">;presence=p2p"};
        ASSERT_TRUE(desk.Start("desk", BaresipPortsFor(0), contacts)) << desk.Log();
        // After the last baresip started (see CBaresipClient::Connect).
        ASSERT_TRUE(remoteControl.Connect(remote.Ports().ctrl));
        StartApp("VnDevDemo.exe", "", "/client:sip=127.0.0.1:" + std::to_string(desk.Ports().ctrl));
        PlugNow(pid);
        ASSERT_TRUE(WaitUntil([&] { return JsonField(Sim("state"), "opened") == "true"; }, 8000));
        ASSERT_TRUE(TipSays(IDS_TIP_SIP_LINKED));
    }
    // A third softphone that calls the desk too; the far side's control connected anew after it
    // started (see CBaresipClient::Connect).
    void StartOther(const std::string& user = "other", const std::string& displayName = "")
    {
        other.SetDisplayName(displayName);
        ASSERT_TRUE(other.Start(user, BaresipPortsFor(2))) << other.Log();
        ASSERT_TRUE(otherControl.Connect(other.Ports().ctrl));
        if (remote.Running()) ASSERT_TRUE(remoteControl.Connect(remote.Ports().ctrl));
    }
    // The tray tip is the client's text around the hardware's.
    bool TipSays(UINT clientTip, DWORD ms = 8000)
    {
        std::string format = ProgramString(clientTip);
        const std::string tail = format.substr(format.find("%s") + 2);
        return WaitUntil([&] {
            TrayCall now;
            return m_tray->Current(&now, m_dialog) && now.tip.size() >= tail.size() &&
                   now.tip.compare(now.tip.size() - tail.size(), tail.size(), tail) == 0;
        }, ms);
    }
    bool Ringer() { return JsonField(Sim("state"), "ringer") == "true"; }
    void Press(const std::string& key) { ASSERT_EQ(Sim("key " + key + " 250"), "ok"); }
    // The far side calls the desk; returns once the phone rings. The call's Call-ID.
    std::string FarCalls(CBaresipClient& control)
    {
        BaresipMessage m;
        EXPECT_TRUE(control.Command("dial", desk.Uri(), &m));
        EXPECT_TRUE(control.WaitEvent("CALL_RINGING", &m)) << desk.Log();
        EXPECT_TRUE(WaitUntil([&] { return Ringer(); }, 5000)) << "the phone rings";
        return m.id;
    }
    bool DeskLogHas(const std::string& text, DWORD ms = 5000)
    {
        return WaitUntil([&] { return desk.Log().find(text) != std::string::npos; }, ms);
    }
    // The telephone on the line circuit: its bell, and the tone it hears (its first frequency,
    // rounded to the hertz; 0 for none).
    bool Bell() { return JsonField(Sim("state"), "ringing") == "true"; }
    int ToneHz()
    {
        const std::string tone = JsonField(Sim("state"), "tone");
        if (JsonField(tone, "on") != "true") return 0;
        return static_cast<int>(std::lround(std::stod(JsonField(tone, "f1"))));
    }
    bool Hears(int hz, DWORD ms = 5000) { return WaitUntil([&] { return ToneHz() == hz; }, ms); }

    CBaresipPeer desk, remote, other;
    CBaresipClient remoteControl, otherControl;
};

}  // namespace e2e
