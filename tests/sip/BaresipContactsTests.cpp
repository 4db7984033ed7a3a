// The contact list read from baresip's "contacts" text (the first text is what Debian's
// baresip 1.0.0 printed for three contacts, escapes and all).
#include <gtest/gtest.h>

#include "BaresipContacts.h"

namespace {

TEST(BaresipContacts, StatusNameAndUriFromTheColouredText)
{
    const std::string text =
        "\n--- Contacts (4) ---\n"
        ">     \x1b[32mUnknown\x1b[;m Bob <sip:bob@127.0.0.1:5073>\n"
        "      \x1b[32mOnline\x1b[;m Carol C <sip:carol@127.0.0.1:5075>\n"
        "      \x1b[32mUnknown\x1b[;m  <sip:dave@127.0.0.1:5077>\n"
        "      \x1b[31mOffline\x1b[;m Eve <x> <sip:eve@127.0.0.1:5079>\n\x1b[2K\n";
    const std::vector<BaresipContact> c = ParseBaresipContacts(text);
    ASSERT_EQ(4u, c.size());
    EXPECT_EQ("Unknown", c[0].status);
    EXPECT_EQ("Bob", c[0].name);
    EXPECT_EQ("sip:bob@127.0.0.1:5073", c[0].uri);
    EXPECT_TRUE(c[1].Online());
    EXPECT_EQ("Carol C", c[1].name);
    EXPECT_EQ("dave", c[2].name) << "no display name: the user part";
    EXPECT_EQ("sip:eve@127.0.0.1:5079", c[3].uri) << "the last pair of brackets is the URI";
    EXPECT_FALSE(c[3].Online());
    EXPECT_EQ("Offline", c[3].status) << "a colour sequence ends at its upper- or lower-case letter";

    // A name with a quote and a backslash, as baresip prints it from its contacts file.
    const std::vector<BaresipContact> escaped =
        ParseBaresipContacts("      \x1b[32mUnknown\x1b[;m Esc\\\"aped \\\\ back <sip:e@127.0.0.1:5099>\n");
    ASSERT_EQ(1u, escaped.size());
    EXPECT_EQ("Esc\"aped \\ back", escaped[0].name);
}

TEST(BaresipContacts, LinesThatAreNoContactAreSkipped)
{
    for (const char* text : {"", "\n--- Contacts (0) ---\n\n", "Online\n", "Online <>\n", "<sip:a@b>\n",
                             "Online <sip:a@b\n", "\x1b[32m\x1b[;m\n", "\x1b[", "Online sip:a@b>\n"})
        EXPECT_TRUE(ParseBaresipContacts(text).empty()) << text;
}

}  // namespace
