// The one place that knows every softphone client: it makes the chosen one, tells which tray
// menu item chooses which client, and gives the handsets a number hook that asks the client
// made last. A further client is one row in the table of ClientFactory.cpp.
#pragma once

#include <memory>

#include "ClientChoice.h"
#include "SoftphoneClient.h"
#include "Vn440Handset.h"

// The client the choice names, seeing the main dialog through `host` (which outlives it); not
// started yet (ISoftphoneClient::Start, once the caller holds it).
std::unique_ptr<ISoftphoneClient> MakeClient(const ClientChoice& choice, ISoftphoneHost& host);

// The client a tray menu item chooses; false for an item that chooses none.
bool ClientOfMenuItem(UINT item, PhoneClient* client);
// The tray menu's client items form one radio group from the first to the last.
UINT FirstClientMenuItem();
UINT LastClientMenuItem();

// The handsets' hook (installed once at start): it asks the client made last. Before any
// client is made, and with a client that has no window, the keys go on at once.
HandsetNumberHook ClientNumberHook();
