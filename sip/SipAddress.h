// The softphone's control address as a person or a command line writes it: "HOST:PORT"
// (an IPv6 literal in brackets, "[::1]:4444"), or just a port for the loopback address.
#pragma once

#include <string>

constexpr const char* kSipDefaultHost = "127.0.0.1";
constexpr unsigned kSipDefaultPort = 4444;

struct SipAddress {
    std::string host = kSipDefaultHost;
    unsigned port = kSipDefaultPort;
    // Whether it stays on this machine: baresip's control socket has no authentication.
    bool IsLoopback() const;
    std::string Text() const;
};

// False (out unchanged) for an empty host, a port that is not 1..65535, or characters no host
// name or address has.
bool ParseSipAddress(const std::string& text, SipAddress* out);
