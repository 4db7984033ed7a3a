#include "SipWinSocket.h"

#include <mstcpip.h>
#include <ws2tcpip.h>

namespace {
// What waits unsent at most: commands are small, so a peer that leaves this much unread is
// not reading at all.
const size_t kMaxOutbox = 64 * 1024;

// baresip writes a command's events and its response as separate segments, and the kernel
// holds each one after the first until the one before is acknowledged (Nagle). Windows
// delays an acknowledgement by up to 200 ms, so the reply of an `accept` would wait that long
// whenever anything came just before it. Acknowledging every segment at once takes that wait
// away. A system without the control (older Windows, Wine) refuses it; the connection then
// works as before, with delayed acknowledgements.
bool AckEverySegment(SOCKET s)
{
    TCP_ACK_FREQUENCY_PARAMETERS every = {};
    every.TcpDelayedAckFrequency = 1;
    DWORD returned = 0;
    return WSAIoctl(s, SIO_TCP_SET_ACK_FREQUENCY, &every, sizeof every, nullptr, 0, &returned, nullptr, nullptr) == 0;
}
}  // namespace

CSipWinSocket::CSipWinSocket()
{
    WSADATA data;
    m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CSipWinSocket::~CSipWinSocket()
{
    Drop();
    if (m_winsock) WSACleanup();
}

void CSipWinSocket::Drop()
{
    if (m_socket != INVALID_SOCKET) closesocket(m_socket);  // also ends its window messages
    m_socket = INVALID_SOCKET;
    m_connected = false;
    m_acksEverySegment = false;
    m_outbox.clear();
}

bool CSipWinSocket::Connect(HWND window, UINT message, const SipAddress& address)
{
    Drop();
    m_refused = false;
    if (!m_winsock) return false;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) != 0 || !found)
        return false;
    m_socket = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    bool started = m_socket != INVALID_SOCKET &&
                   WSAAsyncSelect(m_socket, window, message, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) == 0;
    if (started && connect(m_socket, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0)
        started = WSAGetLastError() == WSAEWOULDBLOCK;
    freeaddrinfo(found);
    if (!started) Drop();
    return started;
}

void CSipWinSocket::OnSocketMessage(WPARAM wParam, LPARAM lParam, CSipLink& link, uint64_t nowMs)
{
    // A message of a socket closed since (or of another) is stale.
    if (m_socket == INVALID_SOCKET || static_cast<SOCKET>(wParam) != m_socket) return;
    const int error = WSAGETSELECTERROR(lParam);
    switch (WSAGETSELECTEVENT(lParam)) {
    case FD_CONNECT:
        m_refused = error == WSAECONNREFUSED;
        if (error) {
            Drop();  // refused or unreachable: the next attempt comes with the timer
            return;
        }
        m_connected = true;
        m_acksEverySegment = AckEverySegment(m_socket);
        link.Connected(this, nowMs);
        return;
    case FD_READ: {
        char buffer[4096];
        const int n = recv(m_socket, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (!link.Received(buffer, static_cast<size_t>(n), nowMs)) Close(link);  // a broken stream
        } else if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) {
            Close(link);
        }
        return;
    }
    case FD_WRITE:
        if (!Flush()) Close(link);
        return;
    case FD_CLOSE:
        Close(link);
        return;
    }
}

void CSipWinSocket::Close(CSipLink& link)
{
    const bool wasConnected = m_connected;
    Drop();
    if (wasConnected) link.Disconnected();
}

bool CSipWinSocket::WaitClosed(DWORD ms)
{
    if (!m_connected) {
        Drop();
        return true;
    }
    WSAAsyncSelect(m_socket, nullptr, 0, 0);
    u_long blocking = 0;
    ioctlsocket(m_socket, FIONBIO, &blocking);
    const ULONGLONG end = GetTickCount64() + ms;
    bool closed = false;
    for (ULONGLONG now = GetTickCount64(); now < end && !closed; now = GetTickCount64()) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_socket, &readable);
        const ULONGLONG left = end - now;
        timeval wait{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) break;
        char buffer[4096];
        closed = recv(m_socket, buffer, sizeof buffer, 0) <= 0;
    }
    m_connected = false;
    Drop();
    return closed;
}

bool CSipWinSocket::Send(const std::string& bytes)
{
    if (!m_connected || m_outbox.size() + bytes.size() > kMaxOutbox) return false;
    m_outbox += bytes;
    return Flush();
}

bool CSipWinSocket::Flush()
{
    while (!m_outbox.empty()) {
        const int n = send(m_socket, m_outbox.data(), static_cast<int>(m_outbox.size()), 0);
        if (n > 0) {
            m_outbox.erase(0, static_cast<size_t>(n));
        } else {
            return WSAGetLastError() == WSAEWOULDBLOCK;  // the rest goes with FD_WRITE
        }
    }
    return true;
}
