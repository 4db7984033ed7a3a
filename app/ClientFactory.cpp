#include "ClientFactory.h"

#include <atomic>

#include "AppMessages.h"
#include "SipClient.h"
#include "SkypeClient.h"

namespace {

struct ClientKind {
    PhoneClient client;
    UINT menuItem;
    std::unique_ptr<ISoftphoneClient> (*make)(const ClientChoice& choice, ISoftphoneHost& host);
};

// One row per client, in the order of the tray menu's items.
const ClientKind kClients[] = {
    {PhoneClient::Skype, CSkypeClient::kMenuItem,
     [](const ClientChoice&, ISoftphoneHost& host) -> std::unique_ptr<ISoftphoneClient> {
         return std::make_unique<CSkypeClient>(host);
     }},
    {PhoneClient::Sip, CSipClient::kMenuItem,
     [](const ClientChoice& choice, ISoftphoneHost& host) -> std::unique_ptr<ISoftphoneClient> {
         return std::make_unique<CSipClient>(host, WM_SIP_SOCKET, choice);
     }},
};

// The number hook of the client made last (null: none, or one without a window).
std::atomic<const HandsetNumberHook*> g_numberHook{nullptr};

bool NumberUnderWay()
{
    const HandsetNumberHook* hook = g_numberHook.load();
    return !hook || hook->numberUnderWay();
}

void BeforeFirstKey()
{
    if (const HandsetNumberHook* hook = g_numberHook.load()) hook->beforeFirstKey();
}

}  // namespace

std::unique_ptr<ISoftphoneClient> MakeClient(const ClientChoice& choice, ISoftphoneHost& host)
{
    const ClientKind* kind = &kClients[0];  // the default client for a choice no row names
    for (const ClientKind& k : kClients)
        if (k.client == choice.client) kind = &k;
    std::unique_ptr<ISoftphoneClient> client = kind->make(choice, host);
    g_numberHook = client->NumberHook();
    return client;
}

bool ClientOfMenuItem(UINT item, PhoneClient* client)
{
    for (const ClientKind& k : kClients) {
        if (k.menuItem == item) {
            *client = k.client;
            return true;
        }
    }
    return false;
}

UINT FirstClientMenuItem() { return kClients[0].menuItem; }
UINT LastClientMenuItem() { return kClients[sizeof kClients / sizeof kClients[0] - 1].menuItem; }

HandsetNumberHook ClientNumberHook() { return {NumberUnderWay, BeforeFirstKey}; }
