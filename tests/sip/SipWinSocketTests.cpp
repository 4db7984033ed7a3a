// The Windows control socket against a plain listening socket of the test's own: the
// connection's events arrive as window messages and reach the link; a peer that closes or
// refuses leaves the link down, ready for the next attempt.
#include <gtest/gtest.h>

#include <cstdio>

#include <winsock2.h>
#include <ws2tcpip.h>

#include "SipWinSocket.h"

namespace {

const UINT WM_SIP_SOCKET = WM_APP + 40;

struct Recorder : ISipLinkEvents {
    void SipLinkChanged(bool up) override { linkUp = up; }
    void SipRingingChanged(bool on) override { ringing = on; }
    void SipContacts(const std::vector<BaresipContact>&) override {}
    bool linkUp = false, ringing = false;
};

class SipWinSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = CreateWindowExA(0, "STATIC", "sip test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, window);
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
        ASSERT_EQ(0, listen(listener, 1));
        int size = sizeof addr;
        ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size));
        port = ntohs(addr.sin_port);
    }
    void TearDown() override
    {
        if (peer != INVALID_SOCKET) closesocket(peer);
        closesocket(listener);
        DestroyWindow(window);
    }
    // Hands the socket's messages to the connection until until() holds.
    template <class Until>
    bool Pump(Until until)
    {
        for (DWORD start = GetTickCount(); !until();) {
            if (GetTickCount() - start > 10000) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageA(&msg, window, WM_SIP_SOCKET, WM_SIP_SOCKET, PM_REMOVE))
                connection.OnSocketMessage(msg.wParam, msg.lParam, link, GetTickCount64());
        }
        return true;
    }
    void SendFromPeer(const std::string& json)
    {
        const std::string frame = std::to_string(json.size()) + ":" + json + ",";
        ASSERT_EQ(static_cast<int>(frame.size()), send(peer, frame.data(), static_cast<int>(frame.size()), 0));
    }

    HWND window = nullptr;
    SOCKET listener = INVALID_SOCKET, peer = INVALID_SOCKET;
    unsigned port = 0;
    Recorder phone;
    CSipLink link{&phone};
    CSipWinSocket connection;
};

TEST_F(SipWinSocketTest, EventsComeInCommandsGoOutAndAClosedPeerDropsTheLink)
{
    SipAddress address;
    address.port = port;
    ASSERT_TRUE(connection.Connect(window, WM_SIP_SOCKET, address));
    peer = accept(listener, nullptr, nullptr);
    ASSERT_NE(INVALID_SOCKET, peer);
    ASSERT_TRUE(Pump([&] { return phone.linkUp; }));
    // Whether the system took the immediate acknowledgements or refused them (Wine does), the
    // connection goes on the same.
    printf("acknowledges every segment at once: %s\n", connection.AcksEverySegment() ? "yes" : "no");

    SendFromPeer(R"({"event":true,"class":"call","type":"CALL_INCOMING","id":"c1"})");
    ASSERT_TRUE(Pump([&] { return phone.ringing; }));
    ASSERT_TRUE(link.Answer(GetTickCount64()));
    // The call is selected first; the command goes once the peer confirmed the selection.
    std::string got;
    auto receiveUntil = [&](const char* text) {
        while (got.find(text) == std::string::npos) {
            char buffer[512];
            const int n = recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            got.append(buffer, static_cast<size_t>(n));
        }
        return true;
    };
    const std::string selection = R"({"command":"callfind","params":"c1","token":")";
    ASSERT_TRUE(receiveUntil("\"c1\",\"token\":\"") && receiveUntil("\"},")) << got;
    const size_t at = got.find(selection) + selection.size();
    const std::string token = got.substr(at, got.find('"', at) - at);
    EXPECT_EQ(std::string::npos, got.find("accept")) << "not before the selection is confirmed";
    SendFromPeer(R"({"response":true,"ok":true,"data":"setting current call: c1\n","token":")" + token + "\"}");
    // Until the command is there to read.
    ASSERT_TRUE(Pump([&] {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(peer, &readable);
        timeval now = {0, 0};
        return select(0, &readable, nullptr, nullptr, &now) > 0;
    }));
    ASSERT_TRUE(receiveUntil("accept")) << got;

    closesocket(peer);
    peer = INVALID_SOCKET;
    ASSERT_TRUE(Pump([&] { return !phone.linkUp; }));
    EXPECT_FALSE(phone.ringing);
    EXPECT_FALSE(connection.Connected());
    EXPECT_FALSE(link.Answer(GetTickCount64()));
}

TEST_F(SipWinSocketTest, ARefusedConnectionOrAnUnknownHostLeavesTheLinkDown)
{
    SipAddress address;
    address.port = port;
    closesocket(listener);  // nobody listens any more
    listener = INVALID_SOCKET;
    ASSERT_TRUE(connection.Connect(window, WM_SIP_SOCKET, address));
    ASSERT_TRUE(Pump([&] { return !connection.Connecting(); }));
    EXPECT_FALSE(phone.linkUp);

    SipAddress nowhere;
    nowhere.host = "no-such-host.invalid";
    EXPECT_FALSE(connection.Connect(window, WM_SIP_SOCKET, nowhere));
}

TEST_F(SipWinSocketTest, ABrokenStreamIsDropped)
{
    SipAddress address;
    address.port = port;
    ASSERT_TRUE(connection.Connect(window, WM_SIP_SOCKET, address));
    peer = accept(listener, nullptr, nullptr);
    ASSERT_TRUE(Pump([&] { return phone.linkUp; }));
    ASSERT_EQ(6, send(peer, "xx:{},", 6, 0));
    ASSERT_TRUE(Pump([&] { return !phone.linkUp; }));
    EXPECT_FALSE(connection.Connected());
}

}  // namespace
