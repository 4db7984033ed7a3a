// The framing of baresip's control socket (its ctrl_tcp module): every message, both ways, is a
// netstring - "<decimal byte count>:<bytes>," - carrying one JSON object. The socket is a byte
// stream, so a read may hold several messages or a part of one: the reader keeps what is
// incomplete for the next read. A frame that breaks the format cannot be resynchronised (there
// is no marker to look for), so the reader stops and the link must be opened again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Largest message taken from the peer. baresip's replies are small (a command's text output,
// the contact list); anything larger is treated as a broken stream.
constexpr size_t kBaresipMaxFrame = 64 * 1024;
// Longest command baresip reads: it truncates a command line at this many characters.
constexpr size_t kBaresipMaxCommand = 1024;

class CBaresipReader {
public:
    // Adds received bytes; complete messages are appended to `out`. False once the stream is
    // broken (a length that is not a number, too long, or a frame not closed by ','): nothing
    // more is taken until Reset.
    bool Feed(const char* data, size_t size, std::vector<std::string>* out);
    bool Broken() const { return m_broken; }
    void Reset();

private:
    std::string m_pending;
    bool m_broken = false;
};

// One command as baresip takes it. `params` and `token` always go as JSON strings (baresip
// crashes on any other type); an empty `params` or `token` is left out. Returns an empty
// string when the command would not fit baresip's line or a field holds a control character
// that would end its command line.
std::string BaresipCommandFrame(const std::string& command, const std::string& params, const std::string& token);
