// What the bridge knows of Skype's live calls, kept per call identifier, so that a notice about
// one call never erases what is known of another.
//
// Skype reports each call's life as "CALL <id> STATUS <status>" notices. A call the client
// places goes through UNPLACED/ROUTING before the far side rings (its RINGING is not ours to
// ring); an incoming call first shows up RINGING. Any final status (FINISHED, MISSED, REFUSED,
// BUSY, FAILED, CANCELLED, ...) ends the call. The phone's buzzer sounds while at least one
// incoming call rings; the answer key answers the incoming call that rang last, and the
// hang-up key ends the call whose RINGING or INPROGRESS notice came last (its text is kept in
// SkypeBridge.callNotification, as before there was more than one call to keep).
//
// Window-free; everything runs on the user-interface thread.
#pragma once

#include "VnTypes.h"

enum {
    SKYPE_MAX_CALLS = 8,          // live calls remembered; the least recent makes room (ringing ones last)
    SKYPE_CALL_TEXT_SIZE = 1024,  // a call notice keeps at most 1023 characters
    SKYPE_PARTNER_SIZE = 64,      // a partner's handle or display name keeps at most 63 characters
};

struct SkypeCallEntry {
    char text[SKYPE_CALL_TEXT_SIZE];  // the call's last status notice; "" = free slot
    BYTE saved;     // text is a RINGING or INPROGRESS notice (what the keys build from)
    BYTE outgoing;  // placed from this side: seen before it rang, or typed OUTGOING
    BYTE ringing;   // an incoming call that rings the phone
    unsigned order; // when its text was last saved; the largest is the most recent
    // Who is at the other end, as the replies to "GET CALL <id> PARTNER_HANDLE" and
    // "... PARTNER_DISPNAME" told it ("" until then, or when Skype has no display name).
    char partnerHandle[SKYPE_PARTNER_SIZE];
    char partnerName[SKYPE_PARTNER_SIZE];
    BYTE partnerAsked;  // those two questions have gone out for this call
};

struct SkypeCallTable {
    SkypeCallEntry calls[SKYPE_MAX_CALLS];
    unsigned clock;  // last order given out
};

// What a call notice asks of the phone's buzzer.
enum class BuzzerChange { None, On, Off };

// One call notice (the whole text, beginning with "CALL "). PARTNER_HANDLE and PARTNER_DISPNAME
// of a known call are kept (the rest of the text, cut to 63 characters); properties other than
// those, STATUS and TYPE change nothing.
BuzzerChange SkypeCallNotice(SkypeCallTable& table, const char* text);

// The saved text of the call the hang-up key ends (most recent RINGING/INPROGRESS notice of a
// live call), or "" when there is none.
const char* SkypeCallToEnd(const SkypeCallTable& table);
// The saved RINGING notice of the incoming call the answer key answers, or "" when none rings.
const char* SkypeCallToAnswer(const SkypeCallTable& table);
// The incoming call a telephone's bell rings for: the one that rang last, while no other call is
// live (a call that comes during another, or while one is placed from here, waits: the buzzer
// alone tells of it). Null when none.
const SkypeCallEntry* SkypeCallToRingBell(const SkypeCallTable& table);
