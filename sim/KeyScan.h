// The handsets' keypad as the controller's key-scan register (chip register 0xC0) shows it,
// with a finger on the keys: a key goes down, stays down for a while, and comes up again.
// The register holds the scan code of the key that is down in its low six bits (0x3F: none);
// the two high bits are unused lines that read 1.
//
// Time here is the clock (SimClock), as for a person: a tapped key is down for its hold time
// (a person's tap, kDefaultTapMs, unless told otherwise) and then up for as long again before
// the next queued tap goes down. A host that does not look at the register while a key is
// down never sees that key. A key pressed with Down stays down until Up.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace vnsim {

class CSimKeyScan {
public:
    enum : uint8_t { kNoKey = 0x3F, kUnusedLines = 0xC0 };
    enum { kMaxQueued = 1000 };
    static constexpr unsigned kDefaultTapMs = 120;  // a person's tap
    static constexpr unsigned kMaxTapMs = 60000;

    // Scan code of a key by its name ("0".."9", "star", "hash", "answer", ...), -1 if none.
    static int CodeOf(const std::string& name);
    // The key names, space-separated (for help texts).
    static const char* Names();

    // Queues a press held for holdMs and a release of the same length; false when the queue
    // is full.
    bool Tap(uint8_t code, unsigned holdMs = kDefaultTapMs);
    // Queues a key that goes down and stays down; false when the queue is full.
    bool Down(uint8_t code);
    // Lets a key held by Down come up now (or, if taps queued before it are still running,
    // after a tap's time). No key held: nothing.
    void Up();
    // Back to no key, nothing queued.
    void Clear() { m_steps.clear(); }

    // One read of the register by the host: its value at this moment.
    uint8_t Read();
    // The register's value now, without counting as a scan.
    uint8_t Peek() const;
    // Steps of the finger not yet finished (each down and each up; 0 = at rest).
    size_t Pending() const;
    uint64_t Scans() const { return m_scans; }
    // When the key now down, or the last one down, went down (the clock's microseconds; 0:
    // none yet), so that an observer can time from the moment the finger pressed.
    uint64_t LastDownUs() const;

private:
    struct Step {
        uint8_t code;
        int64_t us;  // how long this step lasts; -1: held until Up
    };
    // Drops the steps that have ended by now.
    void Advance(uint64_t now) const;
    void Push(Step s);
    // Notes the front step's start when it is a key going down.
    void NoteDown() const;

    mutable std::deque<Step> m_steps;
    mutable uint64_t m_frontStart = 0;  // when the first step began
    mutable uint64_t m_lastDownUs = 0;
    uint64_t m_scans = 0;
};

}  // namespace vnsim
