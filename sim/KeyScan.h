// The handsets' keypad as the controller's key-scan register (chip register 0xC0) shows it,
// with a finger on the keys: a key goes down, stays down for a while, and comes up again.
// The register holds the scan code of the key that is down in its low six bits (0x3F: none);
// the two high bits are unused lines that read 1.
//
// Time here is the host's scans: a tapped key stays down for kTapScans reads of the register
// and then up for kGapScans reads before the next queued tap goes down, so every tap is seen
// by a host that polls, however slowly, and two taps of the same key are two presses. A key
// pressed with Down stays down until Up.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace vnsim {

class CSimKeyScan {
public:
    enum : uint8_t { kNoKey = 0x3F, kUnusedLines = 0xC0 };
    enum { kTapScans = 3, kGapScans = 2, kMaxQueued = 1000 };

    // Scan code of a key by its name ("0".."9", "star", "hash", "answer", ...), -1 if none.
    static int CodeOf(const std::string& name);
    // The key names, space-separated (for help texts).
    static const char* Names();

    // Queues a press and release; false when the queue is full.
    bool Tap(uint8_t code);
    // Queues a key that goes down and stays down; false when the queue is full.
    bool Down(uint8_t code);
    // Lets a key held by Down come up (after the taps queued before it). No key held: nothing.
    void Up();
    // Back to no key, nothing queued.
    void Clear() { m_steps.clear(); }

    // One read of the register by the host: its value; the finger moves on.
    uint8_t Read();
    // The register's value now, without counting as a scan.
    uint8_t Peek() const;
    // Steps of the finger not yet finished (each down and each up; 0 = at rest).
    size_t Pending() const { return m_steps.size(); }
    uint64_t Scans() const { return m_scans; }

private:
    struct Step {
        uint8_t code;
        int scans;  // reads left in this step; -1: held until Up
    };
    std::deque<Step> m_steps;
    uint64_t m_scans = 0;
};

}  // namespace vnsim
