// A SIP account as the person enters it, and the line that gives it to a running baresip over its
// control socket ("uanew <line>"): "<sip:user@domain;transport=tcp>;auth_user="...";
// outbound="...";answermode=manual;auth_pass="..."". No file ever holds it.
//
// How baresip 1.0.0 reads a parameter's value (measured against a registrar that checks the
// digest answer, so the password baresip used is known exactly): a quoted stretch ('"' to the
// next '"') is taken whole, with ';', blanks, '>', ',', backslashes (no escapes are undone) and
// UTF-8; a '"' without its closing one takes the rest of the whole line; outside quotes the value
// ends at ';' or a blank; a value that begins and ends with '"' then loses those two. And every
// value, quoted or not, is also searched for parameters: a password "x;regint=0" stops the
// registration and "x;auth_user=evil" changes the user name (both seen), whatever stands before
// them in the line.
// So the password goes last, quoted, or as it is when only that reads back intact ('q"w e r;');
// one that no form gives back (a blank before a quote that closes and a ';' after it: 'a b"c;')
// is refused, as are a ';' followed by anything but blanks (baresip reads any word there as a
// parameter's name; a ';' at the end stays the password's) and control characters anywhere. The
// other values are not last: they may hold no '"' either. Window-free.
#pragma once

#include <string>

struct SipAccount {
    std::string address;        // "sip:user@domain"; "user@domain" is completed
    std::string password;       // may be empty: an account without authentication
    std::string authUser;       // optional: the name to authenticate with, when not the user part
    std::string outboundProxy;  // optional: "sip:proxy.example.org" (completed like the address)
    std::string transport;      // optional: "udp", "tcp" or "tls"
};

enum class SipAccountProblem {
    None,
    NoAddress,        // the address is empty
    BadAddress,       // not sip:user@domain (or sips:)
    BadProxy,         // the outbound proxy is no SIP address
    BadTransport,     // not udp, tcp or tls
    BadAuthUser,      // a quote, a control character or a parameter in the user name
    BadPassword,      // a control character, a parameter, or a form baresip cannot read back
};

// The address as baresip takes it ("sip:" added where no scheme is given), or false.
bool CompleteSipAccountAddress(const std::string& text, std::string* address);

// The parameter text of "uanew" for `account`, answered calls left to the phone (answermode=manual).
SipAccountProblem BaresipAccountLine(const SipAccount& account, std::string* line);
