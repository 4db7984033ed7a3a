#include "SkypeLink.h"

#include <cstring>

#include "DiagnosticLog.h"

SkypeLinkState SkypeLink;

namespace {

std::atomic<ISkypeTransport*> g_transport{nullptr};
std::atomic<ISkypeHost*> g_host{nullptr};
std::atomic<ISkypeLinkEvents*> g_events{nullptr};

// The one process-wide receive buffer (user-interface thread only).
char g_receiveBuffer[SKYPE_TEXT_MAX + 1];
// The attach status the log last told: Skype repeats its answer to every discovery (every 2 s
// while the link is down), the log tells a change once.
std::atomic<LPARAM> g_loggedAttach{-1};

HWND MainWindow()
{
    ISkypeHost* host = g_host.load();
    return host ? host->MainWindow() : nullptr;
}

void LinkDown() { SkypeLink.linkUp = 0; }

void ClientGone()
{
    if (ISkypeLinkEvents* events = g_events.load())
        events->OnClientGone();
}

}  // namespace

void SkypeSetTransport(ISkypeTransport* transport) { g_transport = transport; }
void SkypeSetHost(ISkypeHost* host) { g_host = host; }
ISkypeHost* SkypeGetHost() { return g_host.load(); }
void SkypeSetEvents(ISkypeLinkEvents* events) { g_events = events; }

bool SkypeInitialize()
{
    ISkypeTransport* transport = g_transport.load();
    UINT attach = transport ? transport->RegisterMessage("SkypeControlAPIAttach") : 0;
    UINT discover = transport ? transport->RegisterMessage("SkypeControlAPIDiscover") : 0;
    SkypeLink.attachMsg = attach;
    SkypeLink.discoverMsg = discover;
    if (attach == 0 || discover == 0)
        return false;
    SkypeLink.linkUp = 1;
    return true;
}

void SkypeDiscover()
{
    ISkypeTransport* transport = g_transport.load();
    UINT msg = SkypeLink.discoverMsg;
    // Without a registered number there is nothing Skype would recognise: message 0 is
    // WM_NULL, and broadcasting it would only wake every window in the session.
    if (!transport || msg == 0)
        return;
    transport->Broadcast(msg, reinterpret_cast<WPARAM>(MainWindow()), 0);
}

void SkypeDiscoverIfDown()
{
    ISkypeTransport* transport = g_transport.load();
    HWND api = SkypeLink.apiWindow;
    if (api && transport && !transport->WindowExists(api)) {
        // Gone without a word: nothing is sent now, so no failed command would tell.
        if (SkypeLink.apiWindow.compare_exchange_strong(api, nullptr)) {
            LogEvent("Skype lost: its window is gone");
            g_loggedAttach = -1;
            LinkDown();
            ClientGone();
        }
    } else if (!api) {
        // A refused command (perhaps on the phone's thread) forgot the window: forget here, on
        // this thread, what that window had told.
        ClientGone();
    }
    if (!SkypeLink.linkUp)
        SkypeDiscover();
}

bool SkypeIsAttachMessage(UINT msg)
{
    UINT attach = SkypeLink.attachMsg;
    return attach != 0 && msg == attach;
}

void SkypeOnAttach(WPARAM wParam, LPARAM lParam)
{
    const bool changed = lParam != g_loggedAttach;
    g_loggedAttach = lParam;
    switch (lParam) {
    case SKYPE_ATTACH_SUCCESS:
        if (changed) LogEvent("Skype attached");
        // Another window: another client, which knows nothing of the calls of the one before.
        if (SkypeLink.apiWindow.load() != reinterpret_cast<HWND>(wParam))
            ClientGone();
        SkypeLink.apiWindow = reinterpret_cast<HWND>(wParam);
        // Goes out only when the link was already up (as after SkypeInitialize).
        SkypeSendCommand("SEARCH FRIENDS");
        SkypeLink.linkUp = 1;
        break;
    case SKYPE_ATTACH_REFUSED:
        if (changed) LogEvent("Skype refused the attachment");
        LinkDown();
        SkypeLink.apiWindow = nullptr;
        ClientGone();
        break;
    case SKYPE_ATTACH_NOT_AVAILABLE:
    case SKYPE_ATTACH_API_AVAILABLE:  // a client (re)started: the one before it is gone
        if (changed) LogEvent(lParam == SKYPE_ATTACH_NOT_AVAILABLE ? "Skype not available (logged out?)" : "Skype started: attaching anew");
        LinkDown();
        ClientGone();
        break;
    case SKYPE_ATTACH_PENDING:
        if (changed) LogEvent("Skype found: waiting for the user to allow the program");
        break;
    default:  // unknown statuses: nothing
        break;
    }
}

bool SkypeSendCommand(const char* text) { return SkypeSend(text) == SkypeDelivery::Accepted; }

SkypeDelivery SkypeSend(const char* text)
{
    if (!SkypeLink.linkUp)
        return SkypeDelivery::Refused;
    HWND api = SkypeLink.apiWindow;
    if (!api) {
        LinkDown();
        return SkypeDelivery::Refused;
    }
    if (!text)
        return SkypeDelivery::Refused;
    size_t length = strnlen(text, SKYPE_TEXT_MAX + 1);
    if (length > SKYPE_TEXT_MAX)
        return SkypeDelivery::Refused;
    char buffer[SKYPE_TEXT_MAX + 1];
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    if (length == 0)
        return SkypeDelivery::Accepted;
    ISkypeTransport* transport = g_transport.load();
    SkypeLink.commandsSent++;
    SkypeDelivery delivery = transport ? transport->SendCopyData(api, reinterpret_cast<WPARAM>(MainWindow()), 0,
                                                                 static_cast<DWORD>(length + 1), buffer)
                                       : SkypeDelivery::Refused;
    // A slow Skype keeps its link (its late reply is still heard), and so does a hung one
    // (its window is still there; the discovery timer notices when it goes).
    if (delivery != SkypeDelivery::Refused)
        return delivery;
    // Refused: forget the window that refused, unless another thread has meanwhile stored a
    // new one (a new attachment), which this failure says nothing about.
    if (SkypeLink.apiWindow.compare_exchange_strong(api, nullptr)) {
        LogEvent("Skype lost: a command was refused");
        g_loggedAttach = -1;
        LinkDown();
    }
    return SkypeDelivery::Refused;
}

void SkypeOnCopyData(WPARAM sender, DWORD cbData, const void* lpData)
{
    HWND api = SkypeLink.apiWindow;
    if (!api || sender != reinterpret_cast<WPARAM>(api))
        return;
    const char* data = static_cast<const char*>(lpData);
    size_t available = data ? cbData : 0;
    // The text ends at its zero or at the end of the block; a sender need not terminate it.
    size_t length = data ? strnlen(data, available) : 0;
    bool cut = length > SKYPE_TEXT_MAX;
    if (cut)
        length = SKYPE_TEXT_MAX;
    memcpy(g_receiveBuffer, data ? data : "", length);
    g_receiveBuffer[length] = '\0';
    if (ISkypeLinkEvents* events = g_events.load())
        events->OnNotification(g_receiveBuffer, cut);
}

void SkypeResetLink()
{
    g_loggedAttach = -1;
    SkypeLink.discoverMsg = 0;
    SkypeLink.attachMsg = 0;
    SkypeLink.apiWindow = nullptr;
    SkypeLink.linkUp = 0;
    SkypeLink.commandsSent = 0;
    memset(g_receiveBuffer, 0, sizeof(g_receiveBuffer));
}
