// The account line baresip is given over its control socket. Each password row's line was given
// to Debian's baresip 1.0.0 against a registrar that checks the digest answer: baresip used
// exactly the password of the row.
#include <gtest/gtest.h>

#include "BaresipAccount.h"

namespace {

TEST(BaresipAccount, APasswordReachesBaresipIntactAndAddsNoParameter)
{
    const struct {
        const char* password;
        const char* lineEnd;  // after ";answermode=manual"
    } rows[] = {
        {"", ""},
        {"plain", ";auth_pass=\"plain\""},
        {"a b>d,e;", ";auth_pass=\"a b>d,e;\""},
        {"Zo\xC3\xAB", ";auth_pass=\"Zo\xC3\xAB\""},
        {"back\\slash", ";auth_pass=\"back\\slash\""},
        {" lead", ";auth_pass=\" lead\""},
        {"x\"y\"z", ";auth_pass=\"x\"y\"z\""},
        {"q\"w e r; ;", ";auth_pass=q\"w e r; ;"},
        {"\"ab;", ";auth_pass=\"ab;"},
        // Quotes that close: the quoted form keeps the ';' after them, the bare one would not.
        {"Zo\xC3\xAB \"q\"> s3cr;", ";auth_pass=\"Zo\xC3\xAB \"q\"> s3cr;\""},
        {"a\"b\"c;", ";auth_pass=\"a\"b\"c;\""},
        {"a\"b\"c\"d;", ";auth_pass=a\"b\"c\"d;"},
        {"\"a\"", ";auth_pass=\"\"a\"\""},
    };
    for (const auto& row : rows) {
        SipAccount account;
        account.address = "sip:alice@example.org";
        account.password = row.password;
        std::string line;
        ASSERT_EQ(SipAccountProblem::None, BaresipAccountLine(account, &line)) << row.password;
        EXPECT_EQ(std::string("<sip:alice@example.org>;answermode=manual") + row.lineEnd, line) << row.password;
    }
}

TEST(BaresipAccount, TheOtherFieldsAndWhatIsRefused)
{
    SipAccount full;
    full.address = " bob@pbx.example.org:5070 ";
    full.authUser = "bob 7";
    full.outboundProxy = "proxy.example.org";
    full.transport = "tcp";
    full.password = "pw";
    std::string line;
    ASSERT_EQ(SipAccountProblem::None, BaresipAccountLine(full, &line));
    EXPECT_EQ("<sip:bob@pbx.example.org:5070;transport=tcp>;auth_user=\"bob 7\";"
              "outbound=\"sip:proxy.example.org;transport=tcp\";answermode=manual;auth_pass=\"pw\"",
              line);

    const struct {
        const char* name;
        SipAccount account;
        SipAccountProblem problem;
    } refused[] = {
        {"no address", {" ", "", "", "", ""}, SipAccountProblem::NoAddress},
        {"no user", {"sip:example.org", "", "", "", ""}, SipAccountProblem::BadAddress},
        {"a parameter in the address", {"sip:a@h;auth_pass=x", "", "", "", ""}, SipAccountProblem::BadAddress},
        {"brackets in the address", {"a@h>;x=y", "", "", "", ""}, SipAccountProblem::BadAddress},
        {"a space in the user part", {"sip:a b@h", "", "", "", ""}, SipAccountProblem::BadAddress},
        {"another scheme", {"tel:+4930123", "", "", "", ""}, SipAccountProblem::BadAddress},
        {"a proxy with a parameter", {"a@h", "", "", "p;lr", ""}, SipAccountProblem::BadProxy},
        {"an unknown transport", {"a@h", "", "", "", "sctp"}, SipAccountProblem::BadTransport},
        {"a quote in the user name", {"a@h", "", "a\"b", "", ""}, SipAccountProblem::BadAuthUser},
        {"a line break in the password", {"a@h", "a\nb", "", "", ""}, SipAccountProblem::BadPassword},
        {"a password baresip cannot read back", {"a@h", "\"a; \"", "", "", ""}, SipAccountProblem::BadPassword},
        {"a blank before closed quotes and a ';'", {"a@h", "a b\"c;", "", "", ""}, SipAccountProblem::BadPassword},
        {"a parameter in the password", {"a@h", "x;regint=0", "", "", ""}, SipAccountProblem::BadPassword},
        {"a parameter flag in the password", {"a@h", "x; mwi", "", "", ""}, SipAccountProblem::BadPassword},
        {"a word after a semicolon", {"a@h", "a;b", "", "", ""}, SipAccountProblem::BadPassword},
        {"a parameter in the user name", {"a@h", "", "u;auth_pass=x", "", ""}, SipAccountProblem::BadAuthUser},
    };
    for (const auto& row : refused) {
        std::string unchanged = "before";
        EXPECT_EQ(row.problem, BaresipAccountLine(row.account, &unchanged)) << row.name;
        EXPECT_EQ("before", unchanged) << row.name;
    }
    std::string address;
    EXPECT_TRUE(CompleteSipAccountAddress("sips:carol@example.org", &address));
    EXPECT_EQ("sips:carol@example.org", address);
}

}  // namespace
