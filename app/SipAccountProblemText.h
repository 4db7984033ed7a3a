// The string-table text that tells the person what is wrong with a SIP account (0: nothing).
#pragma once

#include "BaresipAccount.h"
#include "resource.h"

inline unsigned SipAccountProblemText(SipAccountProblem problem)
{
    switch (problem) {
    case SipAccountProblem::None: return 0;
    case SipAccountProblem::NoAddress: return IDS_SIP_ACCOUNT_NO_ADDRESS;
    case SipAccountProblem::BadAddress: return IDS_SIP_ACCOUNT_BAD_ADDRESS;
    case SipAccountProblem::BadProxy: return IDS_SIP_ACCOUNT_BAD_PROXY;
    case SipAccountProblem::BadTransport: return IDS_SIP_ACCOUNT_BAD_TRANSPORT;
    case SipAccountProblem::BadAuthUser: return IDS_SIP_ACCOUNT_BAD_AUTH_USER;
    case SipAccountProblem::BadPassword: return IDS_SIP_ACCOUNT_BAD_PASSWORD;
    }
    return IDS_SIP_ACCOUNT_BAD_ADDRESS;
}
