#include <gtest/gtest.h>

#include "SipAddress.h"

namespace {

TEST(SipAddress, WhatAPersonOrACommandLineWrites)
{
    const struct {
        const char* text;
        bool ok;
        const char* host;
        unsigned port;
        bool loopback;
    } rows[] = {
        {"127.0.0.1:4444", true, "127.0.0.1", 4444, true},
        {"5555", true, "127.0.0.1", 5555, true},
        {"localhost:4445", true, "localhost", 4445, true},
        {"[::1]:4444", true, "::1", 4444, true},
        {"desk-pc.example:4444", true, "desk-pc.example", 4444, false},
        {"192.168.1.20:4444", true, "192.168.1.20", 4444, false},
        {"", false}, {":4444", false}, {"host:", false}, {"host:0", false}, {"host:65536", false},
        {"host:44a", false}, {"host:-1", false}, {"ho st:4444", false}, {"host;calc:4444", false},
        {"[::1]4444", false}, {"[::1", false}, {"[zz]:1", false}, {"host:4444444", false},
    };
    for (const auto& row : rows) {
        SipAddress a;
        a.host = "unchanged";
        EXPECT_EQ(row.ok, ParseSipAddress(row.text, &a)) << row.text;
        if (!row.ok) {
            EXPECT_EQ("unchanged", a.host) << row.text;
            continue;
        }
        EXPECT_EQ(row.host, a.host) << row.text;
        EXPECT_EQ(row.port, a.port) << row.text;
        EXPECT_EQ(row.loopback, a.IsLoopback()) << row.text;
        SipAddress back;
        EXPECT_TRUE(ParseSipAddress(a.Text(), &back)) << a.Text();
        EXPECT_EQ(a.host, back.host);
    }
}

}  // namespace
