// The control socket's framing and messages, as baresip writes them (the texts below are what
// Debian's baresip 1.0.0 sends) and as a broken or foreign peer might.
#include <gtest/gtest.h>

#include "BaresipMessage.h"
#include "BaresipWire.h"

namespace {

std::vector<std::string> FeedInPieces(const std::string& stream, size_t piece, bool* ok)
{
    CBaresipReader reader;
    std::vector<std::string> frames;
    *ok = true;
    for (size_t at = 0; at < stream.size() && *ok; at += piece)
        *ok = reader.Feed(stream.data() + at, std::min(piece, stream.size() - at), &frames);
    return frames;
}

TEST(BaresipWire, FramesComeOutWholeHoweverTheStreamIsCut)
{
    const std::string a = R"({"event":true,"type":"CALL_INCOMING"})";
    const std::string b = R"({"response":true,"ok":true,"data":"","token":"t1"})";
    const std::string stream = std::to_string(a.size()) + ":" + a + "," + std::to_string(b.size()) + ":" + b + ",0:,";
    for (size_t piece : {size_t(1), size_t(2), size_t(7), stream.size()}) {
        bool ok = false;
        std::vector<std::string> frames = FeedInPieces(stream, piece, &ok);
        EXPECT_TRUE(ok) << piece;
        ASSERT_EQ(3u, frames.size()) << piece;
        EXPECT_EQ(a, frames[0]);
        EXPECT_EQ(b, frames[1]);
        EXPECT_EQ("", frames[2]);
    }
}

TEST(BaresipWire, ABrokenStreamStopsTheReaderForGood)
{
    const struct {
        const char* stream;
        size_t framesBefore;
    } rows[] = {
        {"5:hello;", 0},          // not closed by a comma
        {"x:{},", 0},             // no length
        {":{},", 0},              // empty length
        {"-1:{},", 0},            // a sign
        {"2:{},1234567890:", 1},  // a length no control socket writes
        {"2:{},9999999999", 1},   // the same before its colon has come
        {"2:{}, 2:{},", 1},       // a space before a length
    };
    for (const auto& row : rows) {
        CBaresipReader reader;
        std::vector<std::string> frames;
        EXPECT_FALSE(reader.Feed(row.stream, strlen(row.stream), &frames)) << row.stream;
        EXPECT_EQ(row.framesBefore, frames.size()) << row.stream;
        EXPECT_TRUE(reader.Broken());
        EXPECT_FALSE(reader.Feed("2:{},", 5, &frames)) << "a broken stream took more";
        reader.Reset();
        frames.clear();
        EXPECT_TRUE(reader.Feed("2:{},", 5, &frames));
        EXPECT_EQ(1u, frames.size());
    }
}

TEST(BaresipWire, AFrameTooLargeToHoldIsReadPastAndTheStreamGoesOn)
{
    // A frame of five length digits comes out whole; one above the bound is skipped, however
    // the stream is cut, and the frame after it comes out.
    const std::string mid = "{\"data\":\"" + std::string(12345, 'm') + "\"}";
    const std::string big = "{\"data\":\"" + std::string(kBaresipMaxFrame, 'b') + "\"}";
    const std::string after = R"({"event":true})";
    const std::string stream = std::to_string(mid.size()) + ":" + mid + "," + std::to_string(big.size()) + ":" + big + "," +
                               std::to_string(after.size()) + ":" + after + ",";
    for (size_t piece : {size_t(1), size_t(4096), size_t(big.size() - 3), stream.size()}) {
        CBaresipReader reader;
        std::vector<std::string> frames;
        for (size_t at = 0; at < stream.size(); at += piece)
            ASSERT_TRUE(reader.Feed(stream.data() + at, std::min(piece, stream.size() - at), &frames)) << piece;
        ASSERT_EQ(2u, frames.size()) << piece;
        EXPECT_EQ(mid, frames[0]);
        EXPECT_EQ(after, frames[1]);
        EXPECT_EQ(1u, reader.Skipped());
    }
    // A skipped frame not closed by its comma breaks the stream as any other.
    CBaresipReader reader;
    std::vector<std::string> frames;
    const std::string bad = std::to_string(big.size()) + ":" + big + ";";
    EXPECT_FALSE(reader.Feed(bad.data(), bad.size(), &frames));
}

TEST(BaresipWire, CommandsCarryStringsOnlyAndNothingThatEndsTheLine)
{
    EXPECT_EQ(R"(20:{"command":"accept"},)", BaresipCommandFrame("accept", "", ""));
    EXPECT_EQ(R"(64:{"command":"dial","params":"sip:bob@127.0.0.1:5073","token":"7"},)",
              BaresipCommandFrame("dial", "sip:bob@127.0.0.1:5073", "7"));
    EXPECT_EQ(R"(49:{"command":"dial","params":"a\"b\\c","token":"t"},)", BaresipCommandFrame("dial", "a\"b\\c", "t"));
    // A number typed as digits still goes as a string.
    EXPECT_NE(std::string::npos, BaresipCommandFrame("sndcode", "123", "").find(R"("params":"123")"));
    EXPECT_EQ("", BaresipCommandFrame("dial", "sip:x\nquit", ""));
    EXPECT_EQ("", BaresipCommandFrame("dial", std::string(kBaresipMaxCommand, 'a'), ""));
    EXPECT_EQ("", BaresipCommandFrame("", "", ""));
}

TEST(BaresipMessage, EventsAndResponsesAsBaresipWritesThem)
{
    BaresipMessage m;
    ASSERT_TRUE(ParseBaresipMessage(
        R"({"event":true,"type":"CALL_INCOMING","class":"call","accountaor":"sip:alice@127.0.0.1:5071",)"
        R"("direction":"incoming","peeruri":"sip:bob@127.0.0.1:5073","peerdisplayname":"Bob Builder",)"
        R"("id":"0e1b2c3d4e5f","param":"sip:bob@127.0.0.1:5073"})",
        &m));
    EXPECT_EQ(BaresipKind::Event, m.kind);
    EXPECT_EQ("call", m.eventClass);
    EXPECT_EQ("CALL_INCOMING", m.type);
    EXPECT_EQ("0e1b2c3d4e5f", m.id);
    EXPECT_EQ("sip:bob@127.0.0.1:5073", m.peerUri);
    EXPECT_EQ("incoming", m.direction);

    ASSERT_TRUE(ParseBaresipMessage(
        R"({"event":true,"type":"CALL_RTCP","class":"call","id":"x","rtcp_stats":{"tx":{"sent":0,"lost":0,"jit":0},)"
        R"("rx":{"sent":0,"lost":0,"jit":0},"rtt":0}})",
        &m));
    EXPECT_EQ("CALL_RTCP", m.type) << "a nested object is skipped, not taken for the end";

    ASSERT_TRUE(ParseBaresipMessage(
        R"({"response":true,"ok":false,"data":"command not found (nosuch)\n","token":"a"})", &m));
    EXPECT_EQ(BaresipKind::Response, m.kind);
    EXPECT_FALSE(m.ok);
    EXPECT_EQ("command not found (nosuch)\n", m.data);
    EXPECT_EQ("a", m.token);

    ASSERT_TRUE(ParseBaresipMessage(R"({"response":true,"ok":true,"data":"\u001b[32mOnline\u001b[;m \u00e9\ud83d\ude00"})", &m));
    EXPECT_EQ("\x1b[32mOnline\x1b[;m \xc3\xa9\xf0\x9f\x98\x80", m.data);

    // What the bridge reads of the fields it keeps, whatever else the object holds.
    const struct {
        const char* name;
        const char* json;
        const char* type;
        const char* field;  // the kept text the row is about
        std::string BaresipMessage::*member;
    } rows[] = {
        {"a known key with a null value", R"({"event":true,"class":"call","type":"CALL_CLOSED","id":"a","param":null})",
         "CALL_CLOSED", "", &BaresipMessage::param},
        {"a known key with a number", R"({"event":true,"type":"CALL_CLOSED","param":-12.5e+3})", "CALL_CLOSED", "",
         &BaresipMessage::param},
        {"negative numbers elsewhere", R"({"event":true,"type":"CALL_RTCP","rtt":-1,"jit":[-0,-3]})", "CALL_RTCP", "CALL_RTCP",
         &BaresipMessage::type},
        {"\\u0000 is dropped", R"({"event":true,"type":"X","param":"a\u0000b"})", "X", "ab", &BaresipMessage::param},
        {"\\u0800 is three bytes", R"({"event":true,"type":"X","param":"\u0800"})", "X", "\xE0\xA0\x80",
         &BaresipMessage::param},
        {"the account the event is about", R"({"event":true,"class":"register","type":"REGISTER_OK","accountaor":"sips:a@h"})",
         "REGISTER_OK", "sips:a@h", &BaresipMessage::account},
        {"a display name's escapes undone", R"({"event":true,"type":"CALL_INCOMING","peerdisplayname":"Esc\\\"aped \\\\ b"})",
         "CALL_INCOMING", "Esc\"aped \\ b", &BaresipMessage::peerName},
    };
    for (const auto& row : rows) {
        BaresipMessage parsed;
        ASSERT_TRUE(ParseBaresipMessage(row.json, &parsed)) << row.name;
        EXPECT_EQ(BaresipKind::Event, parsed.kind) << row.name;
        EXPECT_EQ(row.type, parsed.type) << row.name;
        EXPECT_EQ(row.field, parsed.*row.member) << row.name;
    }
}

TEST(BaresipMessage, ForeignOrBrokenJsonIsNeverHalfBelieved)
{
    const char* unknown[] = {R"({})", R"({"event":false,"type":"CALL_INCOMING"})",
                             R"({"event":true,"response":true})", R"({"event":"true","type":"X"})"};
    for (const char* json : unknown) {
        BaresipMessage m;
        EXPECT_TRUE(ParseBaresipMessage(json, &m)) << json;
        EXPECT_EQ(BaresipKind::Unknown, m.kind) << json;
    }
    const char* broken[] = {"", "[]", R"({"event":true,"type":"CALL_INCOMING")", R"({"event":true} x)",
                            R"({"event":tru})", R"({"type":"a\q"})", R"({"type":"\ud83d"})", "{\"type\":\"a\nb\"}",
                            R"({"type":"CALL_CLOSED","event":true,})", R"({"a":[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]})",
                            R"({"event":true,"rtt":-})", R"({"event":true,"rtt":-,"type":"X"})"};
    for (const char* json : broken) {
        BaresipMessage m;
        m.type = "stale";
        EXPECT_FALSE(ParseBaresipMessage(json, &m)) << json;
        EXPECT_EQ(BaresipKind::Unknown, m.kind) << json;
        EXPECT_EQ("", m.type) << json;
    }
}

}  // namespace
