// Who calls, as a telephone's caller-ID display is told it: from a SIP call's peer address
// and display name. The number is the address's user part ("sip:+1-555-0100@host;user=phone",
// "tel:+15550100"), percent-escapes undone; whether it is a telephone number the message's
// builder decides. A caller who withholds their identity (RFC 3323: the user "anonymous" or
// the host "anonymous.invalid") is private, name and number. Window-free.
#pragma once

#include <string>

#include "CallerIdMessage.h"

CallerIdentity SipCallerIdentity(const std::string& peerUri, const std::string& peerName);
