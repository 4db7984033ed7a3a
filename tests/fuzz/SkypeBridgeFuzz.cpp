// The Skype bridge's whole state driven by notifications, attach statuses and phone keys, with
// the recording transport and host of the bridge tests. After every step the state must hold:
// counts within their arrays, the cursor inside the list of online friends, every name and the
// saved call terminated, and the buzzer ringing only while a call is saved.
//
// Input: lines, each one step.
//   !<bytes>   phone key codes, one per byte
//   ~<b>       attach status b & 3 (0xFF: API available), from Skype's window when b & 4
//   ^<b>       focus in background (b & 1), a device (b & 2) with own key tones (b & 4),
//              commands accepted, refused or timed out ((b >> 3) % 3), and a client that
//              answers searches and status queries from inside the send (b & 0x20)
//   @<names>   the client's friends: blank-separated name=STATUS
//   *          the client delivers the answers it has queued
//   other      a notification text from Skype's window (not terminated)
#include <sstream>

#include "FuzzSupport.h"
#include "SkypeFakes.h"

namespace {

const HWND kSkypeWindow = reinterpret_cast<HWND>(0x99);
const HWND kOtherWindow = reinterpret_cast<HWND>(0x77);

bool Terminated(const char* text, size_t size) { return memchr(text, '\0', size) != nullptr; }

// The value last written to the buzzer's control register: ringing or not.
bool BuzzerRinging()
{
    bool ringing = false;
    for (const DriverEvent& e : DriverLog())
        if (e.kind == DriverEvent::Reg && e.a == CHIP_BUZZER_CONTROL)
            ringing = e.b == BUZZER_CONTROL_RINGING;
    return ringing;
}

// The cheap checks, after every step.
void CheckBridge(const FakeTransport& transport, const FakeClient& client)
{
    const SkypeBridgeState& b = SkypeBridge;
    FUZZ_CHECK(b.userCount >= 0 && b.userCount <= SKYPE_MAX_USERS);
    FUZZ_CHECK(b.nextQuery >= 0 && b.nextQuery <= b.userCount);
    FUZZ_CHECK(b.onlineCount >= 0 && b.onlineCount <= SKYPE_MAX_ONLINE);
    FUZZ_CHECK(b.cursor >= 0 && (b.cursor < b.onlineCount || b.cursor == 0));
    FUZZ_CHECK(b.searchActive <= 1);
    FUZZ_CHECK(SkypeLink.linkUp <= 1);
    FUZZ_CHECK(dialling == 0 || dialling == 1);
    FUZZ_CHECK(!BuzzerRinging() || b.callNotification[0] != '\0');
    FUZZ_CHECK(client.maxDepth < 50);  // a reply inside a send must not nest without bound
    for (const FakeTransport::Sent& s : transport.sent) {
        FUZZ_CHECK(s.text != "<unterminated>");
        FUZZ_CHECK(s.text.size() <= SKYPE_TEXT_MAX);
    }
}

// The names and the saved call, once at the end (every name is written whole or not at all).
void CheckTexts()
{
    const SkypeBridgeState& b = SkypeBridge;
    for (int i = 0; i < SKYPE_MAX_USERS; ++i)
        FUZZ_CHECK(Terminated(b.users[i], SKYPE_NAME_SIZE));
    for (int i = 0; i < SKYPE_MAX_ONLINE; ++i)
        FUZZ_CHECK(Terminated(b.onlineUsers[i], SKYPE_NAME_SIZE));
    FUZZ_CHECK(Terminated(b.callNotification, sizeof b.callNotification));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FakeTransport transport;
    static FakeHost host;
    transport.sent.clear();
    transport.broadcasts.clear();
    transport.sendResult = SkypeDelivery::Accepted;
    host = FakeHost();
    FakeClient client(transport, kSkypeWindow);
    DriverLog().clear();
    SkypeResetState();
    SkypeSetTransport(&transport);
    SkypeSetEvents(&SkypeBridgeEvents());
    SkypeSetHost(&host);
    DrvBindEntry(nullptr, &RecordingEntry);
    SkypeInitialize();
    SkypeOnAttach(reinterpret_cast<WPARAM>(kSkypeWindow), SKYPE_ATTACH_SUCCESS);

    FuzzInput in(data, size);
    while (!in.Empty()) {
        const std::string line = in.Line();
        const uint8_t arg = line.size() > 1 ? static_cast<uint8_t>(line[1]) : 0;
        if (!line.empty() && line[0] == '!') {
            for (size_t i = 1; i < line.size(); ++i)
                OnPhoneKey(static_cast<BYTE>(line[i]));
        } else if (!line.empty() && line[0] == '~') {
            const HWND from = (arg & 4) ? kSkypeWindow : kOtherWindow;
            const LPARAM status = arg == 0xFF ? SKYPE_ATTACH_API_AVAILABLE : static_cast<LPARAM>(arg & 3);
            SkypeOnAttach(reinterpret_cast<WPARAM>(from), status);
        } else if (!line.empty() && line[0] == '^') {
            host.background = arg & 1;
            host.hasDevice = arg & 2;
            host.ownKeyTones = arg & 4;
            static const SkypeDelivery kDeliveries[] = {SkypeDelivery::Accepted, SkypeDelivery::Refused,
                                                         SkypeDelivery::TimedOut};
            transport.sendResult = kDeliveries[(arg >> 3) % 3];
            client.sync = arg & 0x20;
        } else if (!line.empty() && line[0] == '@') {
            client.friends.clear();
            client.order.clear();
            std::istringstream words(line.substr(1));
            std::string word;
            while (words >> word) {
                const size_t eq = word.find('=');
                const std::string name = word.substr(0, eq);
                client.friends[name] = eq == std::string::npos ? "OFFLINE" : word.substr(eq + 1);
                client.order.push_back(name);
            }
        } else if (line == "*") {
            client.Pump();
        } else {
            SkypeOnCopyData(reinterpret_cast<WPARAM>(kSkypeWindow), static_cast<DWORD>(line.size()), line.data());
        }
        CheckBridge(transport, client);
        transport.sent.clear();
        // The buzzer's last state is all the check needs from the driver log.
        const bool ringing = BuzzerRinging();
        DriverLog().clear();
        if (ringing)
            DriverLog().push_back(RegW(CHIP_BUZZER_CONTROL, BUZZER_CONTROL_RINGING));
    }
    CheckTexts();
    SkypeSetTransport(nullptr);
    SkypeSetEvents(nullptr);
    SkypeSetHost(nullptr);
    DrvUnbind();
    return 0;
}
