// Who a telephone's caller-ID display is told calls, from the peer address and display name
// baresip reports for a ringing call.
#include <gtest/gtest.h>

#include "SipCallerId.h"

TEST(SipCallerIdTest, TheUserPartIsTheNumberAndAWithheldIdentityIsPrivate)
{
    struct Row {
        const char* uri;
        const char* name;
        const char* number;
        bool withheld;
    } rows[] = {
        {"sip:+1-555-0100@example.com;user=phone", "Bob", "+1-555-0100", false},
        {"tel:+15550100;phone-context=example.com", "", "+15550100", false},
        {"sips:alice@example.com", "Alice", "alice", false},
        {"<sip:%2B4930123@example.com>", "", "+4930123", false},
        {"SIP:5551234:secret@example.com:5060", "", "5551234", false},
        {"sip:example.com", "", "", false},
        {"", "", "", false},
        {"sip:anonymous@anonymous.invalid", "Anonymous", "", true},
        {"sip:Anonymous@example.com", "", "", true},
        {"sip:5551234@anonymous.invalid", "Bob", "", true},
        {"sip:%61nonymous@example.com", "", "", true},
    };
    for (const Row& row : rows) {
        const CallerIdentity caller = SipCallerIdentity(row.uri, row.name);
        EXPECT_EQ(row.number, caller.number) << row.uri;
        EXPECT_EQ(row.withheld, caller.withheld) << row.uri;
        EXPECT_EQ(row.withheld ? "" : row.name, caller.name) << row.uri;
    }
}
