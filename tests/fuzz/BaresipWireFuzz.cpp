// The control socket's reader and message parser on any bytes: the first input byte cuts the
// stream into pieces of that size (so frames split across reads are covered), every frame
// that comes out is parsed. Invariants: the frames are the same however the stream is cut, a
// frame is never longer than the limit, and a parse that fails leaves nothing believed.
#include <string>
#include <vector>

#include "BaresipContacts.h"
#include "BaresipMessage.h"
#include "BaresipWire.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t piece = data[0] % 16 + 1;
    const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    CBaresipReader whole, cut;
    std::vector<std::string> wholeFrames, cutFrames;
    const bool wholeOk = whole.Feed(stream.data(), stream.size(), &wholeFrames);
    bool cutOk = true;
    for (size_t at = 0; at < stream.size() && cutOk; at += piece)
        cutOk = cut.Feed(stream.data() + at, std::min(piece, stream.size() - at), &cutFrames);
    FUZZ_CHECK(wholeOk == cutOk);
    FUZZ_CHECK(wholeFrames == cutFrames);

    for (const std::string& frame : wholeFrames) {
        FUZZ_CHECK(frame.size() <= kBaresipMaxFrame);
        BaresipMessage m;
        if (!ParseBaresipMessage(frame, &m)) {
            FUZZ_CHECK(m.kind == BaresipKind::Unknown && m.type.empty() && m.id.empty() && m.data.empty());
        }
        // A contact list read from a response's text: every contact has a status and a URI, and
        // no line break or escape sequence is left in what the phone would show.
        for (const BaresipContact& c : ParseBaresipContacts(m.data)) {
            FUZZ_CHECK(!c.status.empty() && !c.uri.empty() && !c.name.empty());
            FUZZ_CHECK(c.name.find('\n') == std::string::npos && c.name.find("\x1b[") == std::string::npos);
        }
        // A command built from what came in is either refused or one whole frame.
        const std::string command = BaresipCommandFrame("dial", m.peerUri, m.token);
        if (!command.empty()) {
            CBaresipReader back;
            std::vector<std::string> frames;
            FUZZ_CHECK(back.Feed(command.data(), command.size(), &frames) && frames.size() == 1);
            BaresipMessage parsed;
            FUZZ_CHECK(ParseBaresipMessage(frames[0], &parsed));
        }
    }
    return 0;
}
