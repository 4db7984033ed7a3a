// The Skype link alone, without the call bridge: what it tells through ISkypeLinkEvents, heard
// by a recording fake. The program links the link library only, so the link cannot reach the
// bridge behind the interface's back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "DiagnosticLog.h"
#include "SkypeLink.h"

namespace {

const HWND kSkype = reinterpret_cast<HWND>(0x5150);
const HWND kOther = reinterpret_cast<HWND>(0x6160);

struct RecordingEvents : ISkypeLinkEvents {
    struct Notice {
        std::string text;
        bool cut;
        bool operator==(const Notice& o) const { return text == o.text && cut == o.cut; }
    };
    std::vector<Notice> notices;
    int gone = 0;
    void OnNotification(const char* text, bool cut) override { notices.push_back({text, cut}); }
    void OnClientGone() override { ++gone; }
};

struct LinkTransport : ISkypeTransport {
    std::vector<HWND> goneWindows;
    SkypeDelivery sendResult = SkypeDelivery::Accepted;
    int broadcasts = 0;
    UINT RegisterMessage(const char* name) override { return std::string(name) == "SkypeControlAPIAttach" ? 0xC101 : 0xC102; }
    void Broadcast(UINT, WPARAM, LPARAM) override { ++broadcasts; }
    SkypeDelivery SendCopyData(HWND, WPARAM, UINT_PTR, DWORD, const void*) override { return sendResult; }
    bool WindowExists(HWND window) override
    {
        for (HWND gone : goneWindows)
            if (gone == window)
                return false;
        return window != nullptr;
    }
};

class SkypeLinkAlone : public ::testing::Test {
protected:
    RecordingEvents events;
    LinkTransport transport;

    void SetUp() override
    {
        SkypeResetLink();
        SkypeSetTransport(&transport);
        SkypeSetEvents(&events);
        ASSERT_TRUE(SkypeInitialize());
        SkypeOnAttach(reinterpret_cast<WPARAM>(kSkype), SKYPE_ATTACH_SUCCESS);
        events.gone = 0;
    }
    void TearDown() override
    {
        SkypeSetEvents(nullptr);
        SkypeSetTransport(nullptr);
        SkypeResetLink();
    }
    void Notify(const std::string& text, HWND from = kSkype)
    {
        SkypeOnCopyData(reinterpret_cast<WPARAM>(from), static_cast<DWORD>(text.size() + 1), text.c_str());
    }
};

TEST_F(SkypeLinkAlone, NotificationsReachTheEventsBoundedAndMarkedWhenCut)
{
    Notify("CALL 5 STATUS RINGING", kOther);  // not the attached window: nobody hears it
    Notify("CALL 5 STATUS RINGING");
    // An unterminated block ends with the block; no data is an empty text.
    const char raw[] = {'U', 'S', 'E', 'R', 'S', ' ', 'a', 'X', 'Y'};
    SkypeOnCopyData(reinterpret_cast<WPARAM>(kSkype), 7, raw);
    SkypeOnCopyData(reinterpret_cast<WPARAM>(kSkype), 10, nullptr);
    // Longer than the buffer: cut to SKYPE_TEXT_MAX characters, and told so.
    Notify("USERS " + std::string(2000, 'n'));
    Notify(std::string(SKYPE_TEXT_MAX, 'm'));  // exactly full is no cut
    const std::vector<RecordingEvents::Notice> expected = {
        {"CALL 5 STATUS RINGING", false},
        {"USERS a", false},
        {"", false},
        {"USERS " + std::string(SKYPE_TEXT_MAX - 6, 'n'), true},
        {std::string(SKYPE_TEXT_MAX, 'm'), false},
    };
    EXPECT_EQ(expected, events.notices);
    EXPECT_EQ(0, events.gone);

    // Without a receiver the link still takes the text and tells nobody.
    SkypeSetEvents(nullptr);
    Notify("CALL 6 STATUS RINGING");
    EXPECT_EQ(expected.size(), events.notices.size());
}

// Every way the client can go away is told once; the same client staying is not.
TEST_F(SkypeLinkAlone, EachWayTheClientGoesIsToldAndNoOther)
{
    struct Row {
        const char* what;
        std::function<void()> event;
        int told;
    };
    const Row rows[] = {
        {"client (re)started: 0x8001", [] { SkypeOnAttach(0, SKYPE_ATTACH_API_AVAILABLE); }, 1},
        {"attachment refused", [] { SkypeOnAttach(0, SKYPE_ATTACH_REFUSED); }, 1},
        {"attachment not available", [] { SkypeOnAttach(0, SKYPE_ATTACH_NOT_AVAILABLE); }, 1},
        {"a new window attaches", [] { SkypeOnAttach(reinterpret_cast<WPARAM>(kOther), SKYPE_ATTACH_SUCCESS); }, 1},
        {"window gone, noticed by the timer",
         [this] {
             transport.goneWindows.push_back(kSkype);
             SkypeDiscoverIfDown();
         },
         1},
        {"a refused command forgot the window; the timer tells",
         [this] {
             transport.sendResult = SkypeDelivery::Refused;
             EXPECT_FALSE(SkypeSendCommand("FOCUS"));
             EXPECT_EQ(0, events.gone) << "not on the sending thread";
             transport.sendResult = SkypeDelivery::Accepted;
             SkypeDiscoverIfDown();
         },
         1},
        {"the same window attaches again", [] { SkypeOnAttach(reinterpret_cast<WPARAM>(kSkype), SKYPE_ATTACH_SUCCESS); }, 0},
        {"attach pending", [] { SkypeOnAttach(reinterpret_cast<WPARAM>(kSkype), SKYPE_ATTACH_PENDING); }, 0},
        {"timer with the window there", [] { SkypeDiscoverIfDown(); }, 0},
        {"a command that timed out", [this] {
             transport.sendResult = SkypeDelivery::TimedOut;
             SkypeSendCommand("PING");
             transport.sendResult = SkypeDelivery::Accepted;
             SkypeDiscoverIfDown();
         }, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        transport.goneWindows.clear();
        SetUp();
        r.event();
        EXPECT_EQ(r.told, events.gone);
        EXPECT_TRUE(events.notices.empty());
    }
}

// Skype answers every discovery (every 2 s while the link is down) with its status: the log
// tells each change once, not each answer, and a lost link makes the next status news again.
TEST_F(SkypeLinkAlone, TheLogTellsEachAttachStatusChangeOnce)
{
    const std::string path = ::testing::TempDir() + "vn-skype-link.log";
    std::remove(path.c_str());
    ASSERT_TRUE(LogOpen(path));
    for (int i = 0; i < 3; ++i) SkypeOnAttach(0, SKYPE_ATTACH_NOT_AVAILABLE);
    for (int i = 0; i < 3; ++i) SkypeOnAttach(0, SKYPE_ATTACH_PENDING);
    SkypeOnAttach(reinterpret_cast<WPARAM>(kSkype), SKYPE_ATTACH_SUCCESS);
    transport.goneWindows.push_back(kSkype);
    SkypeDiscoverIfDown();
    SkypeOnAttach(0, SKYPE_ATTACH_PENDING);
    LogClose();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> events;
    std::string line;
    while (std::getline(text, line)) events.push_back(line.size() > 25 ? line.substr(24, line.size() - 25) : line);
    EXPECT_EQ(events, (std::vector<std::string>{"Skype not available (logged out?)",
                                                "Skype found: waiting for the user to allow the program",
                                                "Skype attached", "Skype lost: its window is gone",
                                                "Skype found: waiting for the user to allow the program"}));
    std::remove(path.c_str());
}

}  // namespace
