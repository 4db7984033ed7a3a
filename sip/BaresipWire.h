// The framing of baresip's control socket (its ctrl_tcp module): every message, both ways, is a
// netstring - "<decimal byte count>:<bytes>," - carrying one JSON object. The socket is a byte
// stream, so a read may hold several messages or a part of one: the reader keeps what is
// incomplete for the next read. A frame larger than the reader holds is read past, not kept:
// its length is known, so the stream goes on at the frame after it (baresip's answer to
// "contacts" grows with the contact list). A frame that breaks the format cannot be
// resynchronised (there is no marker to look for), so the reader stops and the link must be
// opened again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Largest message held from the peer: a contact list of a few thousand entries fits (baresip
// writes about 95 bytes a contact). A larger one is skipped whole.
constexpr size_t kBaresipMaxFrame = 256 * 1024;
// Most digits a length may have: anything longer is no netstring of a control socket.
constexpr size_t kBaresipMaxLengthDigits = 9;
// Longest command baresip reads: it truncates a command line at this many characters.
constexpr size_t kBaresipMaxCommand = 1024;

class CBaresipReader {
public:
    // Adds received bytes; complete messages are appended to `out`. False once the stream is
    // broken (a length that is not a number or has more than kBaresipMaxLengthDigits digits,
    // or a frame not closed by ','): nothing more is taken until Reset.
    bool Feed(const char* data, size_t size, std::vector<std::string>* out);
    bool Broken() const { return m_broken; }
    // Frames read past since the last Reset because they were larger than kBaresipMaxFrame.
    size_t Skipped() const { return m_skipped; }
    void Reset();

private:
    std::string m_pending;
    size_t m_skipLeft = 0;     // bytes of an oversized frame's body still to read past
    bool m_skipComma = false;  // its closing comma is still to come
    size_t m_skipped = 0;
    bool m_broken = false;
};

// One command as baresip takes it. `params` and `token` always go as JSON strings (baresip
// crashes on any other type); an empty `params` or `token` is left out. Returns an empty
// string when the command would not fit baresip's line or a field holds a control character
// that would end its command line.
std::string BaresipCommandFrame(const std::string& command, const std::string& params, const std::string& token);
