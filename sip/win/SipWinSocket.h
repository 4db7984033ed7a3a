// The control socket to the SIP softphone on Windows: a non-blocking TCP connection whose
// events (connected, data, closed, room to write) come to the program's window as one message
// (WSAAsyncSelect), so that everything of the link runs on the window's thread and nothing
// blocks it. A connection that fails or ends is not retried here: the window's timer starts
// the next attempt (every 2 s), as it goes on discovering Skype.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

#include "SipAddress.h"
#include "SipLink.h"

class CSipWinSocket : public ISipSocket {
public:
    CSipWinSocket();
    ~CSipWinSocket() override;
    CSipWinSocket(const CSipWinSocket&) = delete;
    CSipWinSocket& operator=(const CSipWinSocket&) = delete;

    // Starts connecting; the outcome comes as `message` to `window`. False when no attempt
    // could start (no network layer, a name that does not resolve).
    bool Connect(HWND window, UINT message, const SipAddress& address);
    // The window's `message`: hands data to the link, tells it of the connection's coming and
    // going.
    void OnSocketMessage(WPARAM wParam, LPARAM lParam, CSipLink& link, uint64_t nowMs);
    // Drops the connection (the link is told when it was up).
    void Close(CSipLink& link);
    bool Connecting() const { return m_socket != INVALID_SOCKET && !m_connected; }
    bool Connected() const { return m_connected; }
    // The last attempt was refused: nothing listens at the address.
    bool Refused() const { return m_refused; }
    // Stops the window's messages and waits up to `ms` for the peer to close the connection
    // (reading and dropping what still comes); true when it closed. The connection is dropped
    // either way; the link is not told (its owner is going).
    bool WaitClosed(DWORD ms);
    // Whether the system acknowledges each segment of this connection at once (see the
    // implementation); false where it keeps delaying acknowledgements.
    bool AcksEverySegment() const { return m_acksEverySegment; }

    bool Send(const std::string& bytes) override;

private:
    bool Flush();
    void Drop();

    bool m_winsock = false;
    SOCKET m_socket = INVALID_SOCKET;
    bool m_connected = false;
    bool m_refused = false;
    bool m_acksEverySegment = false;
    std::string m_outbox;  // what the socket could not take yet
};
